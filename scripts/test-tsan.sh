#!/usr/bin/env bash
# Runs the tests that start threads under ThreadSanitizer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
# ccache keys on paths relative to the checkout, so fresh clones reuse the cache.
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
scripts/setup.sh
scripts/configure.sh build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DENGINE_TSAN=ON -DENGINE_BENCH=OFF -DENGINE_RELEASE_FLAVOUR=OFF
ninja -C build-tsan
ctest --test-dir build-tsan --output-on-failure -j "$(nproc)" -R 'Thread|Lock|DVD|cFileHandle|cFileSystem|Concurrent|Block'
