#!/usr/bin/env bash
# Fuzzes the graphics-processor stand-in: random state, textures and geometry drawn,
# then copied out.
#   scripts/fuzz-gx.sh [seconds]     (default 120)
source "$(dirname "$0")/fuzz-common.sh"
fuzz_install libpng-dev libsdl2-dev
fuzz_build fuzz_gx tests/fuzz/fuzz_gx.cpp sdk/*.cpp sdk/gx/*.cpp
fuzz_run fuzz_gx "${1:-120}" 4096
