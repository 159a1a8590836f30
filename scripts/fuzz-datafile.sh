#!/usr/bin/env bash
# Fuzzes data files: random bytes opened as a data file (or container) and read as
# nested blocks with owned records; the target seeds its corpus with well-formed files.
#   scripts/fuzz-datafile.sh [seconds]     (default 120)
source "$(dirname "$0")/fuzz-common.sh"
fuzz_install
mapfile -t units < <(fuzz_engine_units)
mapfile -t writers < <(fuzz_writer_units)
fuzz_build fuzz_datafile tests/fuzz/fuzz_datafile.cpp tests/support/ContainerWriter.cpp "${writers[@]}" \
    "${units[@]}"
fuzz_run fuzz_datafile "${1:-120}" 4096
