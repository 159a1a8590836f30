#!/usr/bin/env bash
# Builds the development and release flavours (both programs and the tests; the
# benchmarks are scripts/bench.sh's), checks the engine's layers
# (scripts/check-layers.sh) and runs the tests. The sanitizer runs are
# scripts/test-sanitize.sh and scripts/test-tsan.sh.
source "$(dirname "$0")/prelude.sh"

start=$SECONDS
step() { echo "== $1 (at $((SECONDS - start)) s)"; }

step "development and release builds, layer check, development tests"
scripts/configure.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo
# The layer check's objects are built with the rest, so that its compiles fill the
# processors while the last programs link.
targets=(all)
if ninja -C build -t query layer_objects >/dev/null 2>&1; then targets+=(layer_objects); fi
step "build"
ninja -C build "${targets[@]}"
# Before the tests: its batches are then ready for the check's own test.
step "layer check"
scripts/check-layers.sh build
step "tests"
ctest --test-dir build --output-on-failure -j "$jobs"
step "done"
