#!/usr/bin/env bash
# Builds both programs and runs the development game on the demo disc folder.
source "$(dirname "$0")/prelude.sh"

scripts/configure.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo
ninja -C build game game-release
exec build/game "$@"
