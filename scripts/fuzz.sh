#!/usr/bin/env bash
# Fuzzes the bit-stream reader: a random field sequence read from random bytes.
#   scripts/fuzz.sh [seconds]     (default 120)
source "$(dirname "$0")/fuzz-common.sh"
fuzz_install
# The whole engine core: a hand-picked list goes stale as the value types grow.
mapfile -t units < <(fuzz_engine_units)
fuzz_build fuzz_instream tests/fuzz/fuzz_instream.cpp "${units[@]}"
fuzz_run fuzz_instream "${1:-120}" 2048
