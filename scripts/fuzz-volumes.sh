#!/usr/bin/env bash
# Fuzzes the readers of BSP volumes and query volumes, and the walks over what they
# read; the target seeds its corpus with well-formed blocks of both.
#   scripts/fuzz-volumes.sh [seconds]     (default 120)
source "$(dirname "$0")/fuzz-common.sh"
fuzz_install
mapfile -t units < <(fuzz_engine_units "${fuzz_engine_dirs[@]}")
mapfile -t writers < <(fuzz_writer_units)
fuzz_build fuzz_volumes tests/fuzz/fuzz_volumes.cpp tests/support/BspData.cpp tests/support/DiscFolder.cpp \
    "${writers[@]}" "${units[@]}"
fuzz_run fuzz_volumes "${1:-120}" 4096
