// A moved dynamic fluid wakes the bodies sleeping in its box, wherever they were
// before: the scene's wake hook, installed before the program's entry point.
#include "physics/ePhysics.h"
#include "scene/eSceneHooks.h"

namespace {

void FluidWakeBox(const mBox& box) {
    if (ePhysics* physics = ePhysics::Get()) physics->AddWakeBox(box, true);
}

struct eFluidWakeInstall {
    eFluidWakeInstall() { eSceneHooks::s_fluidWakeBox = &FluidWakeBox; }
};
const eFluidWakeInstall s_fluidWakeInstall;

}  // namespace
