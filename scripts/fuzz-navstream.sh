#!/usr/bin/env bash
# Fuzzes the navigation mesh's save-stream record lists: random bytes read back by a
# region whose two box obstacles are cut into a floor; the target seeds its corpus.
#   scripts/fuzz-navstream.sh [seconds]     (default 120)
source "$(dirname "$0")/fuzz-common.sh"
fuzz_install
mapfile -t units < <(fuzz_engine_units "${fuzz_engine_dirs[@]}")
fuzz_build fuzz_navstream tests/fuzz/fuzz_navstream.cpp "${units[@]}"
fuzz_run fuzz_navstream "${1:-120}" 256
