#!/usr/bin/env bash
# Builds both programs and plays the demo game in the development program: the demo
# disc folder, with the demo's walk as controller input unless ENGINE_INPUT_SCRIPT is
# set (set and empty: no script). In a window the walk is an attract mode: a person's
# first key, mouse button or controller press takes controller 0 from it.
source "$(dirname "$0")/prelude.sh"

scripts/configure.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo
ninja -C build game game-release
export ENGINE_INPUT_SCRIPT="${ENGINE_INPUT_SCRIPT-$PWD/tools/demo/walk.input}"
exec build/game "$@"
