#!/usr/bin/env bash
# Fuzzes the game's, the loading screen's, the map's and a region's data blocks: random
# bytes as a game file (read into a fresh game), a loading screen's or a map's file
# (loaded through the game) or a region's (loaded into a map, added to its world and
# taken out); the target seeds its corpus with files of every kind of version.
#   scripts/fuzz-game.sh [seconds]     (default 120)
source "$(dirname "$0")/fuzz-common.sh"
fuzz_install
mapfile -t units < <(fuzz_engine_units "${fuzz_engine_dirs[@]}")
mapfile -t writers < <(fuzz_writer_units)
fuzz_build fuzz_game tests/fuzz/fuzz_game.cpp tests/support/DiscFolder.cpp tests/support/ObjectFiles.cpp \
    "${writers[@]}" "${units[@]}"
fuzz_run fuzz_game "${1:-120}" 8192
