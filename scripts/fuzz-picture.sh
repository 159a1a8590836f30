#!/usr/bin/env bash
# Fuzzes the picture readers: random bytes as the health-and-safety pages, the Home
# Button's "not available" icon and the save banner's pictures; the target seeds
# its corpus.
#   scripts/fuzz-picture.sh [seconds]     (default 120)
source "$(dirname "$0")/fuzz-common.sh"
fuzz_install
mapfile -t units < <(fuzz_engine_units "${fuzz_engine_dirs[@]}")
mapfile -t writers < <(fuzz_writer_units)
fuzz_build fuzz_picture tests/fuzz/fuzz_picture.cpp tests/support/DiscFolder.cpp "${writers[@]}" "${units[@]}"
fuzz_run fuzz_picture "${1:-120}" 8192
