#!/usr/bin/env bash
# Runs the tests under AddressSanitizer and UndefinedBehaviorSanitizer.
source "$(dirname "$0")/prelude.sh"

echo "== sanitizer build and tests"
scripts/configure.sh build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DENGINE_SANITIZE=ON -DENGINE_BENCH=OFF -DENGINE_RELEASE_FLAVOUR=OFF
ninja -C build-asan
# The program tests' own time limits stretch with the sanitized programs' pace.
TEST_TIME_SCALE=4 ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1 \
  LSAN_OPTIONS=suppressions="$root/scripts/lsan.supp" \
  ctest --test-dir build-asan --output-on-failure -j "$jobs"
