#!/usr/bin/env bash
# Runs the tests that start threads under ThreadSanitizer.
source "$(dirname "$0")/prelude.sh"

scripts/configure.sh build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DENGINE_TSAN=ON -DENGINE_BENCH=OFF -DENGINE_RELEASE_FLAVOUR=OFF -DENGINE_TEST_SHARDS=OFF
ninja -C build-tsan
ctest --test-dir build-tsan --output-on-failure -j "$jobs" -R 'Thread|Lock|DVD|cFileHandle|cFileSystem|Concurrent|Block|AI|THP|eMovie|Audio|Sound|Facade|GXDraw|EnvironmentMapCompressor|BackgroundSave|cMinWait|Loader|gcSystemUI|DrawCopy|MapFrame|MapPixels'
