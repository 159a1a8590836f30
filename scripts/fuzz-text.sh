#!/usr/bin/env bash
# Fuzzes the text printer: random marked-up texts through the tag parser and both
# passes of the printer; the target seeds its corpus.
#   scripts/fuzz-text.sh [seconds]     (default 120)
source "$(dirname "$0")/fuzz-common.sh"
fuzz_install
mapfile -t units < <(fuzz_engine_units "${fuzz_engine_dirs[@]}")
fuzz_build fuzz_text tests/fuzz/fuzz_text.cpp "${units[@]}"
fuzz_run fuzz_text "${1:-120}" 4096
