#!/usr/bin/env bash
# Builds the development and release flavours (both programs, tests, benchmarks)
# and runs the tests. The sanitizer runs are scripts/test-sanitize.sh and
# scripts/test-tsan.sh.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
# ccache keys on paths relative to the checkout, so fresh clones reuse the cache.
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
jobs=$(nproc)
scripts/setup.sh

echo "== development and release builds, development tests"
scripts/configure.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo
ninja -C build
ctest --test-dir build --output-on-failure -j "$jobs"
