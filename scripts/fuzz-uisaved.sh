#!/usr/bin/env bash
# Fuzzes the interface's saved-game forms: random bits read as a layer's dynamic
# forms (dialogs recreated, then restored) and its own form (focus order, counts,
# faders); the target seeds its corpus with real captures.
#   scripts/fuzz-uisaved.sh [seconds]     (default 120)
source "$(dirname "$0")/fuzz-common.sh"
fuzz_install
mapfile -t units < <(fuzz_engine_units "${fuzz_engine_dirs[@]}")
mapfile -t writers < <(fuzz_writer_units)
fuzz_build fuzz_uisaved tests/fuzz/fuzz_uisaved.cpp tests/support/DiscFolder.cpp "${writers[@]}" "${units[@]}"
fuzz_run fuzz_uisaved "${1:-120}" 8192
