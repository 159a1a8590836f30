#!/usr/bin/env bash
# Fuzzes the path search over region blocks read from random bytes, and the
# navigation-path stream form; the target seeds its corpus.
#   scripts/fuzz-navpath.sh [seconds]     (default 120)
source "$(dirname "$0")/fuzz-common.sh"
fuzz_install
mapfile -t units < <(fuzz_engine_units "${fuzz_engine_dirs[@]}")
mapfile -t writers < <(fuzz_writer_units)
fuzz_build fuzz_navpath tests/fuzz/fuzz_navpath.cpp tests/support/DiscFolder.cpp "${writers[@]}" "${units[@]}"
fuzz_run fuzz_navpath "${1:-120}" 4096
