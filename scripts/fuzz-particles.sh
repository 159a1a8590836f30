#!/usr/bin/env bash
# Fuzzes particle system templates with their owned initializer and modifier records, then
# simulates systems made from them; the target seeds its corpus.
#   scripts/fuzz-particles.sh [seconds]     (default 120)
source "$(dirname "$0")/fuzz-common.sh"
fuzz_install
mapfile -t units < <(fuzz_engine_units "${fuzz_engine_dirs[@]}")
mapfile -t writers < <(fuzz_writer_units)
fuzz_build fuzz_particles tests/fuzz/fuzz_particles.cpp tests/support/DiscFolder.cpp "${writers[@]}" \
    "${units[@]}"
fuzz_run fuzz_particles "${1:-120}" 8192
