#!/usr/bin/env bash
# Fuzzes state machines: random bytes as a machine file, run by a runtime, then as the
# runtime's bit-stream form; the target seeds and checks itself.
#   scripts/fuzz-statemachine.sh [seconds]     (default 120)
source "$(dirname "$0")/fuzz-common.sh"
fuzz_install
mapfile -t units < <(fuzz_engine_units "${fuzz_engine_dirs[@]}")
mapfile -t writers < <(fuzz_writer_units)
fuzz_build fuzz_statemachine tests/fuzz/fuzz_statemachine.cpp tests/support/DiscFolder.cpp "${writers[@]}" \
    "${units[@]}"
fuzz_run fuzz_statemachine "${1:-120}" 4096
