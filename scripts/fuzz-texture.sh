#!/usr/bin/env bash
# Fuzzes the graphics stand-in's texture unit: random textures of every drawn format
# at exactly their buffer size, sampled at random float bits; the target seeds its
# corpus.
#   scripts/fuzz-texture.sh [seconds]     (default 120)
source "$(dirname "$0")/fuzz-common.sh"
fuzz_install
mapfile -t units < <(fuzz_engine_units)
mapfile -t writers < <(fuzz_writer_units)
fuzz_build fuzz_texture tests/fuzz/fuzz_texture.cpp "${writers[@]}" "${units[@]}"
fuzz_run fuzz_texture "${1:-120}" 70000
