#!/usr/bin/env bash
# Fuzzes planner task data: random bytes as a compound and as a primitive task's
# blocks (read, copied, visited and, unless it names itself or loops, planned for);
# the target seeds itself.
#   scripts/fuzz-planner.sh [seconds]     (default 120)
source "$(dirname "$0")/fuzz-common.sh"
fuzz_install
mapfile -t units < <(fuzz_engine_units "${fuzz_engine_dirs[@]}")
mapfile -t writers < <(fuzz_writer_units)
fuzz_build fuzz_planner tests/fuzz/fuzz_planner.cpp tests/support/DiscFolder.cpp "${writers[@]}" "${units[@]}"
fuzz_run fuzz_planner "${1:-120}" 4096
