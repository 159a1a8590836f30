#!/usr/bin/env bash
# Fuzzes interface templates: random bytes as a template file with widgets of every
# kind (list boxes with their sources among them) and properties, instances made, sized, copied, hit and reset, then the rest as the widget
# tree's stream form; the target seeds its corpus.
#   scripts/fuzz-uitemplate.sh [seconds]     (default 120)
source "$(dirname "$0")/fuzz-common.sh"
fuzz_install
mapfile -t units < <(fuzz_engine_units "${fuzz_engine_dirs[@]}")
mapfile -t writers < <(fuzz_writer_units)
fuzz_build fuzz_uitemplate tests/fuzz/fuzz_uitemplate.cpp tests/support/DiscFolder.cpp "${writers[@]}" \
    "${units[@]}"
fuzz_run fuzz_uitemplate "${1:-120}" 8192
