#!/usr/bin/env bash
# Fuzzes an entity's planning state in its stream form: random bytes read as the
# state, then planned with (update, advance, execution) and written back; the target
# seeds itself.
#   scripts/fuzz-planning-state.sh [seconds]     (default 120)
source "$(dirname "$0")/fuzz-common.sh"
fuzz_install
mapfile -t units < <(fuzz_engine_units "${fuzz_engine_dirs[@]}")
fuzz_build fuzz_planning_state tests/fuzz/fuzz_planning_state.cpp "${units[@]}"
fuzz_run fuzz_planning_state "${1:-120}" 1024
