#!/usr/bin/env bash
# Fuzzes the body controllers' movement streams: random bytes read as the saved-game,
# network or full-state movement of a rigid body, an air, a ground or a simple ground
# vehicle or a biped standing in the physics tests' scene; the target seeds its corpus with each
# controller's own streams.
#   scripts/fuzz-movement.sh [seconds]     (default 120)
source "$(dirname "$0")/fuzz-common.sh"
fuzz_install libgtest-dev
mapfile -t units < <(fuzz_engine_units "${fuzz_engine_dirs[@]}")
mapfile -t writers < <(fuzz_writer_units)
fixtures=(tests/entity/ControllerScene.cpp tests/physics/SimulatedScene.cpp tests/physics/BipedScene.cpp
          tests/physics/VehicleScene.cpp tests/physics/SimpleVehicleScene.cpp tests/physics/ModelFixture.cpp
          tests/scene/MeshFixture.cpp tests/scene/AnimationFixture.cpp tests/collision/CollisionData.cpp tests/support/ObjectFiles.cpp
          tests/support/DiscFolder.cpp tests/support/RoomBuilder.cpp)
fuzz_build fuzz_movement tests/fuzz/fuzz_movement.cpp "${fixtures[@]}" "${writers[@]}" "${units[@]}" -lgtest
fuzz_run fuzz_movement "${1:-120}" 1024
