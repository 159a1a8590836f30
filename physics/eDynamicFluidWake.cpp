// A moved dynamic fluid wakes the bodies sleeping in its box, wherever they were
// before.
#include "physics/ePhysics.h"
#include "scene/eDynamicFluid.h"

void eDynamicFluid::AddWakeBox(const mBox& box) {
    if (ePhysics* physics = ePhysics::Get()) physics->AddWakeBox(box, true);
}
