#!/usr/bin/env bash
# Fuzzes the sound readers: random bytes as a sound data file (read, then played) or
# as a stream file (filled by its reader and played); the target seeds its corpus.
#   scripts/fuzz-sound.sh [seconds]     (default 120)
source "$(dirname "$0")/fuzz-common.sh"
fuzz_install
mapfile -t units < <(fuzz_engine_units "${fuzz_engine_dirs[@]}")
mapfile -t writers < <(fuzz_writer_units)
fuzz_build fuzz_sound tests/fuzz/fuzz_sound.cpp tests/support/DiscFolder.cpp "${writers[@]}" "${units[@]}"
fuzz_run fuzz_sound "${1:-120}" 65536
