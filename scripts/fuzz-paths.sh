#!/usr/bin/env bash
# Fuzzes the readers of paths (blocks and streams), points and the path follower's
# stream, and the evaluations over what they read; the target seeds its corpus.
#   scripts/fuzz-paths.sh [seconds]     (default 120)
source "$(dirname "$0")/fuzz-common.sh"
fuzz_install
mapfile -t units < <(fuzz_engine_units "${fuzz_engine_dirs[@]}")
mapfile -t writers < <(fuzz_writer_units)
fuzz_build fuzz_paths tests/fuzz/fuzz_paths.cpp tests/support/PathData.cpp tests/support/DiscFolder.cpp \
    tests/support/ObjectFiles.cpp "${writers[@]}" "${units[@]}"
fuzz_run fuzz_paths "${1:-120}" 4096
