// The simple vehicle scenes.
#include "tests/physics/SimpleVehicleScene.h"

#include "physics/eDynamicModel.h"

namespace scenetest {

fixture::SimpleVehicleTemplateData SimpleVehicleSceneTest::VehicleTemplate(
    std::vector<fixture::SimpleVehicleConfigData> configs) {
    fixture::SimpleVehicleTemplateData t;
    for (fixture::SimpleVehicleConfigData& c : configs) {
        // The simulated part is found by the same collider as the vehicle part, so the chassis
        // name replaces any name set there. The configs came in by value, and the caller's are not
        // changed.
        c.simulated.name = c.chassis;
        t.simulated.base.configs.push_back(fixture::SimpleVehicleConfigRecord(c));
    }
    t.simulated.base.hitMask = 0x1;
    t.simulated.base.ignoreMask = 0;
    t.simulated.base.contactReportMask = 0;
    t.driveMask = 0x1;
    t.clampMask = 0;
    return t;
}

eDynamicModelTemplate* SimpleVehicleSceneTest::VehicleModelTemplate(const fixture::SimpleVehicleTemplateData& data,
                                                                    int nodes) {
    modeltest::Collider box{"chassis", 0, -1};
    box.typeId = 553;
    // The half sizes stay 0, so the record writer takes this radius each way and makes a cube of
    // side 1.
    box.radius = 0.5f;
    box.mass = 1.0f;
    box.invMass = 1.0f;
    // A solid cube has I = m (side)^2 / 6, here 1/6, whose inverse is 6.
    box.invInertia = {6.0f, 6.0f, 6.0f};
    box.linearAir = 1.0f;
    box.angularAir = 1.0f;
    box.containedRadius = 0.5f;
    // The mesh comes first because MakeTemplate() refers to the one made last.
    MakeMesh({box}, {}, 1, nodes);
    return MakeTemplate({fixture::SimpleVehicleTemplateRecord(data)});
}

eDynamicModel* SimpleVehicleSceneTest::VehicleModel(const mVec3& at, const fixture::SimpleVehicleTemplateData& data,
                                                    int nodes) {
    // This fixture's own Place (a move) hides the scene's placing ones.
    eDynamicModel* model = SimulatedSceneTest::Place(Model(VehicleModelTemplate(data, nodes)), Frame(at),
                                                     eSimpleGroundVehicleController::Type());
    eSimpleGroundVehicleController* vehicle = VehicleOf(model);
    EXPECT_TRUE(vehicle && vehicle->IsActive());
    // Waking comes after placing and activating, so the first update already moves the vehicle.
    if (vehicle) vehicle->SetSleepState(false, true);
    return model;
}

eSimpleGroundVehicleController* SimpleVehicleSceneTest::VehicleOf(const eDynamicModel* model) {
    return dcast<eSimpleGroundVehicleController*>(model->GetCurrentPhysicsController());
}

void SimpleVehicleSceneTest::Place(eDynamicModel* model, const mVec3& at) {
    mOCS frame = mOCS::Identity();
    frame.position = at;
    model->SetLocalToWorld(frame);
    // The snap brings the chassis collider along to the new frame. The model is not added to the
    // world again, so it must have been placed in the scene before.
    model->HandleSnap();
}

}  // namespace scenetest
