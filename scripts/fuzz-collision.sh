#!/usr/bin/env bash
# Fuzzes the collision readers: random bytes as a shape (multi-sphere, triangle,
# cylinder, mesh, constrained and compound shapes too; a compound that reads is then
# collided piece by piece), collision mask, mask set, surface property, pair,
# surface-property table, surface set or skin, read inside a fresh data set; the
# target seeds its corpus with well-formed files of every reader.
#   scripts/fuzz-collision.sh [seconds]     (default 120)
source "$(dirname "$0")/fuzz-common.sh"
fuzz_install
mapfile -t units < <(fuzz_engine_units "${fuzz_engine_dirs[@]}")
mapfile -t writers < <(fuzz_writer_units)
fuzz_build fuzz_collision tests/fuzz/fuzz_collision.cpp tests/collision/CollisionData.cpp \
    tests/support/DiscFolder.cpp tests/support/ObjectFiles.cpp "${writers[@]}" "${units[@]}"
fuzz_run fuzz_collision "${1:-120}" 4096
