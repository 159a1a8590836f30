#!/usr/bin/env bash
# Fuzzes the game camera's save form (masks, motions, handles, the state stack and
# its counts and modes); the target seeds its corpus.
#   scripts/fuzz-game-camera.sh [seconds]     (default 120)
source "$(dirname "$0")/fuzz-common.sh"
fuzz_install
mapfile -t units < <(fuzz_engine_units "${fuzz_engine_dirs[@]}")
fuzz_build fuzz_game_camera tests/fuzz/fuzz_game_camera.cpp "${units[@]}"
fuzz_run fuzz_game_camera "${1:-120}" 4096
