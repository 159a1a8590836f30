#!/usr/bin/env bash
# Fuzzes the navigation-mesh region block: random bytes read by a region's mesh
# into the walkable container, which must be whole and then empty again.
#   scripts/fuzz-navmesh.sh [seconds]     (default 120)
source "$(dirname "$0")/fuzz-common.sh"
fuzz_install
mapfile -t units < <(fuzz_engine_units "${fuzz_engine_dirs[@]}")
mapfile -t writers < <(fuzz_writer_units)
fuzz_build fuzz_navmesh tests/fuzz/fuzz_navmesh.cpp tests/support/DiscFolder.cpp "${writers[@]}" "${units[@]}"
fuzz_run fuzz_navmesh "${1:-120}" 4096
