#!/usr/bin/env bash
# Fuzzes the saved and replicated state of run-time sounds (the 2-D table, one
# sound's replication form, the whole audio state); the target seeds its corpus.
#   scripts/fuzz-sound-state.sh [seconds]     (default 120)
source "$(dirname "$0")/fuzz-common.sh"
fuzz_install
mapfile -t units < <(fuzz_engine_units "${fuzz_engine_dirs[@]}")
fuzz_build fuzz_sound_state tests/fuzz/fuzz_sound_state.cpp "${units[@]}"
fuzz_run fuzz_sound_state "${1:-120}" 8192
