#!/usr/bin/env bash
# Builds both programs and runs the development game on the demo disc folder.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
# ccache keys on paths relative to the checkout, so fresh clones reuse the cache.
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
scripts/setup.sh
scripts/configure.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo
ninja -C build game game-release
exec build/game "$@"
