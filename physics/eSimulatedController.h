// The simulated (rigid-body) controller: the physics integrates its bodies. Its
// stages and state come with the simulation; here it is the registered class that
// the rigid-body controller template names.
#pragma once
#include "physics/ePhysicsController.h"

class eSimulatedController : public ePhysicsController {
    cDECLARE_TYPE(eSimulatedController)

    explicit eSimulatedController(cBase* owner) : ePhysicsController(owner) {}
    ~eSimulatedController() override;
};
