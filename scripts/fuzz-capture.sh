#!/usr/bin/env bash
# Fuzzes restoring the running game: random bytes after a real capture's header, as a
# whole capture buffer, or as a region's saved state, restored into a small real map
# (a region with timers and a trigger, run-time spawned entities); the target seeds
# its corpus with that map's own capture and region state.
#   scripts/fuzz-capture.sh [seconds]     (default 120)
source "$(dirname "$0")/fuzz-common.sh"
fuzz_install
mapfile -t units < <(fuzz_engine_units "${fuzz_engine_dirs[@]}")
mapfile -t writers < <(fuzz_writer_units)
fuzz_build fuzz_capture tests/fuzz/fuzz_capture.cpp tests/support/DiscFolder.cpp tests/support/ObjectFiles.cpp \
    "${writers[@]}" "${units[@]}"
fuzz_run fuzz_capture "${1:-120}" 4200
