// Biped scenes for the biped controller's tests: a sphere collider (mass 1, no
// damping) with a simulated biped controller made from data, standing in the
// simulated scene's room over its stone statics.
#pragma once
#include <vector>

#include "physics/eSimulatedBipedController.h"
#include "tests/physics/SimulatedScene.h"
#include "tools/lib/ModelTemplateWriter.h"

namespace scenetest {

class BipedSceneTest : public SimulatedSceneTest {
protected:
    // One sub-step of gravity 9.8 per update.
    void SetUp() override;

    // An active biped of the sphere's radius at the position, its config named
    // "biped"; the template's report mask 0x1, the hit and wall-walk masks as given.
    eDynamicModel* BipedModel(const mVec3& at, fixture::BipedConfigData config = {}, uint32_t wallWalkMask = 0,
                              float radius = 0.5f, uint32_t hitMask = 0x1);
    static eSimulatedBipedController* BipedOf(const eDynamicModel* model);
    // A static plane of stone through the origin, 40 units square, tilted up by the
    // angle toward +Y (its up normal (0, -sin a, cos a)).
    eStaticModel* Slope(float degrees);
};

}  // namespace scenetest
