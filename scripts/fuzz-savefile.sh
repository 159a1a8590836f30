#!/usr/bin/env bash
# Fuzzes save files: random bytes as a save file in the flash folder, loaded through
# the save service, found and deleted; the target seeds its corpus with real saves.
#   scripts/fuzz-savefile.sh [seconds]     (default 120)
source "$(dirname "$0")/fuzz-common.sh"
fuzz_install
mapfile -t units < <(fuzz_engine_units "${fuzz_engine_dirs[@]}")
fuzz_build fuzz_savefile tests/fuzz/fuzz_savefile.cpp tests/support/DiscFolder.cpp tests/support/NandFolder.cpp \
    "${units[@]}"
fuzz_run fuzz_savefile "${1:-120}" 40000
