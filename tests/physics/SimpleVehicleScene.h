// Simple ground vehicles in the simulated box scenes: a chassis box of half size 0.5
// (so 0.5 of chassis below its origin) on node 0, facing +Y, its controller made from
// data, current, active and awake.
#pragma once
#include <vector>

#include "physics/eSimpleGroundVehicleController.h"
#include "tests/physics/SimulatedScene.h"
#include "tools/lib/SimpleVehicleWriter.h"

namespace scenetest {

class SimpleVehicleSceneTest : public SimulatedSceneTest {
protected:
    // A template whose configs are the given ones, hit and drive mask the floor's
    // bit 0x1, no clamp mask.
    static fixture::SimpleVehicleTemplateData VehicleTemplate(std::vector<fixture::SimpleVehicleConfigData> configs);
    // The template of such a vehicle (its mesh made now).
    eDynamicModelTemplate* VehicleModelTemplate(const fixture::SimpleVehicleTemplateData& data, int nodes = 1);
    // The vehicle's chassis at the position; nodes n1 to n(nodes - 1) stand for wheels.
    eDynamicModel* VehicleModel(const mVec3& at, const fixture::SimpleVehicleTemplateData& data, int nodes = 1);
    eDynamicModel* VehicleModel(const mVec3& at, const fixture::SimpleVehicleConfigData& config = {}) {
        return VehicleModel(at, VehicleTemplate({config}));
    }
    static eSimpleGroundVehicleController* VehicleOf(const eDynamicModel* model);
    // Places the model (and so the chassis and its cast box) without motion.
    static void Place(eDynamicModel* model, const mVec3& at);
};

}  // namespace scenetest
