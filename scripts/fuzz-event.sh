#!/usr/bin/env bash
# Fuzzes scripts: random bytes as an event block (read, copied, visited and, with at
# most one loop, run; every registered node class is reachable by its type id), then
# random bits as the stream forms of the two run records; each target seeds or
# checks itself.
#   scripts/fuzz-event.sh [seconds per target]     (default 120)
source "$(dirname "$0")/fuzz-common.sh"
fuzz_install
mapfile -t units < <(fuzz_engine_units "${fuzz_engine_dirs[@]}")
mapfile -t writers < <(fuzz_writer_units)
fuzz_build fuzz_event tests/fuzz/fuzz_event.cpp tests/support/DiscFolder.cpp "${writers[@]}" "${units[@]}"
fuzz_build fuzz_eventstream tests/fuzz/fuzz_eventstream.cpp "${units[@]}"
status=0
fuzz_run fuzz_event "${1:-120}" 4096 || status=$?
fuzz_run fuzz_eventstream "${1:-120}" 1024 || status=$?
exit "$status"
