#!/usr/bin/env bash
# Fuzzes the sound asset readers (effects with their tracks, graphs, groups, reverbs,
# filters) and the saved state of busses and group instances; the target seeds its
# corpus.
#   scripts/fuzz-sound-assets.sh [seconds]     (default 120)
source "$(dirname "$0")/fuzz-common.sh"
fuzz_install
mapfile -t units < <(fuzz_engine_units "${fuzz_engine_dirs[@]}")
mapfile -t writers < <(fuzz_writer_units)
fuzz_build fuzz_sound_assets tests/fuzz/fuzz_sound_assets.cpp tests/support/DiscFolder.cpp "${writers[@]}" \
    "${units[@]}"
fuzz_run fuzz_sound_assets "${1:-120}" 8192
