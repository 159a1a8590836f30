#!/usr/bin/env bash
# Fuzzes the fluid volume's readers (the current block and the old one inside a
# room's) with buoyancy and drag over what they read, and the keyframed
# controller's, template's and config's blocks; the target seeds its corpus.
#   scripts/fuzz-fluids.sh [seconds]     (default 120)
source "$(dirname "$0")/fuzz-common.sh"
fuzz_install
mapfile -t units < <(fuzz_engine_units "${fuzz_engine_dirs[@]}")
mapfile -t writers < <(fuzz_writer_units)
fuzz_build fuzz_fluids tests/fuzz/fuzz_fluids.cpp tests/support/DiscFolder.cpp tests/support/ObjectFiles.cpp \
    "${writers[@]}" "${units[@]}"
fuzz_run fuzz_fluids "${1:-120}" 4096
