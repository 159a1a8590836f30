#!/usr/bin/env bash
# Fuzzes factory loading: random bytes as a factory's file and one object's file,
# loaded with their references (geom, trail, curve and model templates with their
# controller templates, skins, renderers, textures,
# materials, room sets, fonts, sprites, meshes, lighting, animation clips, blend-node
# configurations, transition tables, animations, paths and points, skies, environments,
# environment maps and probe trees, particle templates with their modifiers and
# curves, string tables, state machines, interface templates with widgets of every
# kind (list boxes with their sources among them) and properties, and joints among
# them), cleaned and deleted; the target seeds its corpus.
#   scripts/fuzz-factory.sh [seconds]     (default 120)
source "$(dirname "$0")/fuzz-common.sh"
fuzz_install
mapfile -t units < <(fuzz_engine_units "${fuzz_engine_dirs[@]}")
mapfile -t writers < <(fuzz_writer_units)
fuzz_build fuzz_factory tests/fuzz/fuzz_factory.cpp tests/support/TestGeoms.cpp \
    tests/support/ContainerWriter.cpp tests/support/ObjectFiles.cpp tests/support/AnimationOwner.cpp \
    tests/support/PathData.cpp "${writers[@]}" "${units[@]}"
fuzz_run fuzz_factory "${1:-120}" 8192
