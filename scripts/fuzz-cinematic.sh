#!/usr/bin/env bash
# Fuzzes the cinematic readers (cinematics with their events, external cinematics,
# voice-overs, streamed-cinematic configuration groups) and the cinematic instance's
# stream form; the target seeds its corpus.
#   scripts/fuzz-cinematic.sh [seconds]     (default 120)
source "$(dirname "$0")/fuzz-common.sh"
fuzz_install
mapfile -t units < <(fuzz_engine_units "${fuzz_engine_dirs[@]}")
mapfile -t writers < <(fuzz_writer_units)
fuzz_build fuzz_cinematic tests/fuzz/fuzz_cinematic.cpp tests/support/DiscFolder.cpp "${writers[@]}" \
    "${units[@]}"
fuzz_run fuzz_cinematic "${1:-120}" 8192
