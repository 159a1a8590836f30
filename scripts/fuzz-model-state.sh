#!/usr/bin/env bash
# Fuzzes a dynamic model's state streams (animation controllers and blend-node
# weights, whole and reduced, and IK controllers) on a small data set; the target
# seeds its corpus.
#   scripts/fuzz-model-state.sh [seconds]     (default 120)
source "$(dirname "$0")/fuzz-common.sh"
fuzz_install
mapfile -t units < <(fuzz_engine_units "${fuzz_engine_dirs[@]}")
mapfile -t writers < <(fuzz_writer_units)
fuzz_build fuzz_model_state tests/fuzz/fuzz_model_state.cpp tests/support/DiscFolder.cpp "${writers[@]}" \
    "${units[@]}"
fuzz_run fuzz_model_state "${1:-120}" 4096
