#!/usr/bin/env bash
# Fuzzes the movie player: random bytes as a movie file, opened, preloaded and
# decoded for a few frames with their sound mixed; the target seeds its corpus.
#   scripts/fuzz-movie.sh [seconds]     (default 120)
source "$(dirname "$0")/fuzz-common.sh"
fuzz_install
mapfile -t units < <(fuzz_engine_units)
mapfile -t writers < <(fuzz_writer_units)
fuzz_build fuzz_movie tests/fuzz/fuzz_movie.cpp platform/THPSimple_wii.cpp tests/support/DiscFolder.cpp \
    "${writers[@]}" "${units[@]}"
fuzz_run fuzz_movie "${1:-120}" 16384
