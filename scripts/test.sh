#!/usr/bin/env bash
# Builds the development and release flavours (both programs and the tests; the
# benchmarks are scripts/bench.sh's) and runs the tests, the check of the engine's
# layers among them (scripts/check-layers.sh on the tree, in the test
# tools.check_layers_catches_planted_call). The sanitizer runs are
# scripts/test-sanitize.sh and scripts/test-tsan.sh.
source "$(dirname "$0")/prelude.sh"

start=$SECONDS
step() { echo "== $1 (at $((SECONDS - start)) s)"; }

step "development and release builds, development tests and layer check"
scripts/configure.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo
# The layer check's objects are built with the rest, so that its compiles fill the
# processors while the last programs link.
targets=(all)
if ninja -C build -t query layer_objects >/dev/null 2>&1; then targets+=(layer_objects); fi
step "build"
ninja -C build "${targets[@]}"
# The layer check runs once, as a test beside the others: its own test checks the
# tree first, against the allow-list, before it plants its calls.
step "tests"
ctest --test-dir build --output-on-failure -j "$jobs"
step "done"
