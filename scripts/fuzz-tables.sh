#!/usr/bin/env bash
# Fuzzes data tables: random bytes as a table file, queried and copied, then as a
# table's bit-stream form; the target seeds and checks itself.
#   scripts/fuzz-tables.sh [seconds]     (default 120)
source "$(dirname "$0")/fuzz-common.sh"
fuzz_install
mapfile -t units < <(fuzz_engine_units "${fuzz_engine_dirs[@]}")
mapfile -t writers < <(fuzz_writer_units)
fuzz_build fuzz_tables tests/fuzz/fuzz_tables.cpp tests/support/DiscFolder.cpp "${writers[@]}" "${units[@]}"
fuzz_run fuzz_tables "${1:-120}" 4096
