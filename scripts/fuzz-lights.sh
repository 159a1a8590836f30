#!/usr/bin/env bash
# Fuzzes the light readers (type templates of the six kinds, light templates, light
# instances with their owned light) and a light's bit-stream state; the target
# seeds its corpus.
#   scripts/fuzz-lights.sh [seconds]     (default 120)
source "$(dirname "$0")/fuzz-common.sh"
fuzz_install
mapfile -t units < <(fuzz_engine_units "${fuzz_engine_dirs[@]}")
mapfile -t writers < <(fuzz_writer_units)
fuzz_build fuzz_lights tests/fuzz/fuzz_lights.cpp tests/support/DiscFolder.cpp "${writers[@]}" "${units[@]}"
fuzz_run fuzz_lights "${1:-120}" 4096
