#!/usr/bin/env bash
# Builds the development and release flavours (both programs, tests, benchmarks)
# and runs the tests. The sanitizer runs are scripts/test-sanitize.sh and
# scripts/test-tsan.sh.
source "$(dirname "$0")/prelude.sh"

echo "== development and release builds, development tests"
scripts/configure.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo
ninja -C build
ctest --test-dir build --output-on-failure -j "$jobs"
