#!/usr/bin/env bash
# Fuzzes the camera's effect slots read from a bit stream (weights, directions,
# fade times and effect keys); the target seeds its corpus.
#   scripts/fuzz-camera-effects.sh [seconds]     (default 120)
source "$(dirname "$0")/fuzz-common.sh"
fuzz_install
mapfile -t units < <(fuzz_engine_units "${fuzz_engine_dirs[@]}")
fuzz_build fuzz_camera_effects tests/fuzz/fuzz_camera_effects.cpp "${units[@]}"
fuzz_run fuzz_camera_effects "${1:-120}" 512
