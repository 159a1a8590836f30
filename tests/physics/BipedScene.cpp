// The biped scenes.
#include "tests/physics/BipedScene.h"

#include "math/mMath.h"
#include "physics/ePhysics.h"

namespace scenetest {

void BipedSceneTest::SetUp() {
    SimulatedSceneTest::SetUp();
    // The base SetUp has to run first, since it starts the physics world that ePhysics::Get()
    // hands back here.
    ePhysics::Get()->SetSubStepCount(1);
    ePhysics::Get()->SetGravity(9.8f);
}

eDynamicModel* BipedSceneTest::BipedModel(const mVec3& at, fixture::BipedConfigData config, uint32_t wallWalkMask,
                                          float radius, uint32_t hitMask) {
    modeltest::Collider sphere{"biped", 0, -1};
    sphere.radius = radius;
    sphere.mass = 1.0f;
    sphere.invMass = 1.0f;
    sphere.linearAir = 1.0f;
    sphere.angularAir = 1.0f;
    sphere.containedRadius = radius;
    // Whatever name the caller's config carried is overwritten, so that it matches the collider's
    // name set above.
    config.base.name = "biped";
    fixture::BipedTemplateData tmpl;
    tmpl.base.base.configs = {fixture::BipedConfigRecord(config)};
    tmpl.base.base.hitMask = hitMask;
    tmpl.base.base.ignoreMask = 0;
    tmpl.base.base.contactReportMask = 0x1;
    tmpl.wallWalkMask = wallWalkMask;
    return ActiveModel(sphere, fixture::BipedTemplateRecord(tmpl), at, eSimulatedBipedController::Type());
}

eSimulatedBipedController* BipedSceneTest::BipedOf(const eDynamicModel* model) {
    return dcast<eSimulatedBipedController*>(model->GetCurrentPhysicsController());
}

eStaticModel* BipedSceneTest::Slope(float degrees) {
    float s, c;
    mSinCos(degrees, &s, &c);
    // Corners along the tilted Y axis: (x, y c, y s).
    auto at = [&](float x, float y) { return std::array<float, 3>{x, y * c, y * s}; };
    // Scaling y by the cosine keeps the square 40 units long along the slope: at 30 degrees the
    // corner y = 20 lands at (x, 17.32, 10).
    std::vector<fixture::MeshSourceTriangle> tris(2);
    tris[0].a = at(-20, -20);
    tris[0].b = at(20, -20);
    tris[0].c = at(20, 20);
    // Both triangles share the diagonal from (-20, -20) to (20, 20) and wind counterclockwise seen
    // from above, so their normals agree.
    tris[1].a = at(-20, -20);
    tris[1].b = at(20, 20);
    tris[1].c = at(-20, 20);
    return statics->Add(tris);
}

}  // namespace scenetest
