// Ground vehicle models in the simulated scenes.
#include "tests/physics/VehicleScene.h"

#include <string>
#include <vector>

#include "physics/eDynamicModel.h"
#include "tools/lib/VehicleWriter.h"

namespace vehicletest {

// The mesh is made before the controller's config because the config refers to it by name:
// "chassis" for the collider, "n1" to "n4" for the support nodes. MakeTemplate is handed only the
// controller's record, so the mesh must already have been made by then.
eDynamicModelTemplate* VehicleSceneTest::GroundVehicleTemplate(const VehicleSpec& spec) {
    modeltest::Collider chassis{"chassis", 0, -1};
    chassis.typeId = 553;  // a box
    chassis.radius = spec.half;
    chassis.mass = spec.mass;
    chassis.invMass = 1.0f / spec.mass;
    chassis.invInertia = spec.invInertia;
    chassis.linearAir = 1.0f;
    chassis.angularAir = 1.0f;
    chassis.containedRadius = spec.half;

    // Node 0 carries the chassis; nodes 1 to 4 the supports: front left, front
    // right, rear left, rear right.
    fixture::DynamicMeshData mesh = modeltest::Skeleton(5);
    // Row i places node i + 1. The second number is read again below, where a positive value marks
    // a front support.
    const float corners[4][2] = {{-1.0f, 1.5f}, {1.0f, 1.5f}, {-1.0f, -1.5f}, {1.0f, -1.5f}};
    for (int i = 0; i < 4; ++i)
        mesh.nodes[i + 1].frame = fixture::IdentityFrame(corners[i][0], corners[i][1], spec.supportZ);
    mesh.shapes = {modeltest::Write(chassis)};
    mesh.states.resize(1);
    MakeMeshFrom(mesh);

    fixture::GroundVehicleConfigData config;
    config.simulated.name = "chassis";
    config.simulated.options = eSimulatedControllerConfig::kNeverSleep;
    config.chassisName = "chassis";
    config.maxSpeed = spec.maxSpeed;
    for (int i = 0; i < 4; ++i) {
        fixture::GroundVehicleSupportData s;
        s.supportNode = "n" + std::to_string(i + 1);
        s.radius = spec.radius;
        if (spec.powered) s.flags |= eGroundVehicleSupportConfig::kPowered;
        // Only rows 0 and 1 have a positive second number (1.5), so a steerable vehicle steers
        // with n1 and n2.
        if (spec.steerable && corners[i][1] > 0.0f) s.flags |= eGroundVehicleSupportConfig::kSteerable;
        if (spec.sphereCast) s.flags |= eGroundVehicleSupportConfig::kSphereCast;
        config.supports.push_back(s);
    }
    fixture::VehicleTemplateData tmpl;
    tmpl.simulated.base.configs = {fixture::GroundVehicleConfigRecord(config)};
    // Stone's bit, so that the vehicle meets the scene's floor.
    tmpl.simulated.base.hitMask = 0x1;
    tmpl.simulated.base.ignoreMask = 0;
    tmpl.simulated.base.contactReportMask = 0;
    return MakeTemplate({fixture::GroundVehicleTemplateRecord(tmpl)});
}

eDynamicModel* VehicleSceneTest::GroundVehicle(const mVec3& at, const VehicleSpec& spec) {
    mOCS frame = mOCS::Identity();
    frame.position = at;
    eDynamicModel* model = Place(Model(GroundVehicleTemplate(spec)), frame, eGroundVehicleController::Type());
    eGroundVehicleController* c = Controller(model);
    // ASSERT_NE cannot be used in a function that returns a value, so the failure is only recorded
    // and the call below needs its own null check.
    EXPECT_NE(c, nullptr);
    // Activation leaves a model at rest asleep, so it is woken here.
    if (c) c->SetSleepState(false, true);
    return model;
}

// Null when the current controller is of another type; the model itself must not be null.
eGroundVehicleController* VehicleSceneTest::Controller(const eDynamicModel* model) {
    return dcast<eGroundVehicleController*>(model->GetCurrentPhysicsController());
}

}  // namespace vehicletest
