#!/usr/bin/env bash
# Builds the development and release flavours (both programs and the tests; the
# benchmarks are scripts/bench.sh's), checks the engine's layers
# (scripts/check-layers.sh) and runs the tests. The sanitizer runs are
# scripts/test-sanitize.sh and scripts/test-tsan.sh.
source "$(dirname "$0")/prelude.sh"

echo "== development and release builds, layer check, development tests"
scripts/configure.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo
ninja -C build
# Before the tests: its batches are then ready for the check's own test.
scripts/check-layers.sh build
ctest --test-dir build --output-on-failure -j "$jobs"
