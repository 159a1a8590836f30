// Entities light their models from the baked lighting of the region they belong
// to, which the game layer hands the entity layer through its hook.
#include <gtest/gtest.h>

#include "core/cManager.h"
#include "entity/gcEntity.h"
#include "entity/gcEntityTemplate.h"
#include "game/gcRegion.h"
#include "physics/eDynamicModel.h"
#include "physics/eDynamicModelTemplate.h"
#include "scene/eMesh.h"
#include "scene/eMeshInstanceDataManager.h"
#include "tests/physics/ModelFixture.h"

namespace {

// The region's lighting is read from its data; the test sets it in place.
struct tRegionLightingAccess : gcRegion {
    static cHandleT<eMeshInstanceDataManager> gcRegionBase::*Field() { return &tRegionLightingAccess::m_lightingData; }
};

constexpr uint32_t kLitMeshId = 0x11D0A7u;

class gcEntityRegionLightingTest : public modeltest::PhysicsWorldTest {
protected:
    void SetUp() override {
        PhysicsWorldTest::SetUp();
        fixture::DynamicMeshData m = modeltest::Skeleton(1);
        m.mesh.lightingMode = 2;  // lit by baked per-instance data
        m.mesh.meshId = kLitMeshId;
        m.states.resize(1);
        Mesh(m, 1);
        modelTemplate = Template({modeltest::kMeshType, 1}, 0);
        modelTemplate->SetGUID(cGUID(0x7E5F, 1));
        cManager::Add(modelTemplate);

        t = static_cast<gcEntityTemplate*>(gcEntityTemplate::New(&pool, nullptr));
        t->SetGUID(cGUID(0x7E5F, 2));
        cManager::Add(t);
        t->m_geomTemplate = cHandleT<eGeomTemplate>(modelTemplate);

        region = static_cast<gcRegion*>(gcRegion::New(&regionPool, nullptr));
        lighting = static_cast<eMeshInstanceDataManager*>(eMeshInstanceDataManager::New(&pool, nullptr));
        lighting->SetGUID(cGUID(0x7E5F, 3));
        cManager::Add(lighting);
        // A record of another instance first, so that a lookup that ignores the GUID
        // finds the wrong one.
        for (uint32_t instance : {0x999u, 0x500u}) {
            auto* record = static_cast<eMeshInstanceData*>(eMeshInstanceData::New(&pool, lighting));
            record->SetInstanceGUID(cGUID(0x7E60, instance));
            record->SetMeshId(kLitMeshId);
            lighting->AddRecord(record);
        }
        region->*tRegionLightingAccess::Field() = cHandleT<eMeshInstanceDataManager>(lighting);
    }
    void TearDown() override {
        for (gcEntity* e : entities) delete e;
        delete region;
        delete lighting;
        delete t;
        PhysicsWorldTest::TearDown();
    }
    gcEntity* Entity(cBase* owner, const cGUID& guid) {
        gcEntity* e = static_cast<gcEntity*>(gcEntity::New(&pool, owner));
        e->SetGUID(guid);
        e->SetTemplate(t);
        e->Reset(&pool, true);
        entities.push_back(e);
        return e;
    }

    cDynamicMemPool regionPool{"LitRegion", 1u << 22, 0, 1.0f};
    eDynamicModelTemplate* modelTemplate = nullptr;
    gcEntityTemplate* t = nullptr;
    gcRegion* region = nullptr;
    eMeshInstanceDataManager* lighting = nullptr;
    std::vector<gcEntity*> entities;
};

TEST_F(gcEntityRegionLightingTest, AnEntityLightsItsModelFromItsRegionsBakedData) {
    // Its instance's record is the second one.
    gcEntity* lit = Entity(region, cGUID(0x7E60, 0x500));
    const eMeshInstanceDataHandle& h = lit->GetModel().GetInstanceLighting();
    EXPECT_EQ(h.Get(), lighting);
    ASSERT_NE(h.GetSubObject(0), nullptr);
    EXPECT_EQ(h.GetSubObject(0), lighting->GetRecord(1));

    // An instance the data has no record of: the region's data, no record.
    const eMeshInstanceDataHandle& none = Entity(region, cGUID(0x7E60, 0x501))->GetModel().GetInstanceLighting();
    EXPECT_EQ(none.Get(), lighting);
    EXPECT_EQ(none.GetSubObject(0), nullptr);

    // Outside any region there is no baked lighting at all.
    EXPECT_TRUE(Entity(nullptr, cGUID(0x7E60, 0x500))->GetModel().GetInstanceLighting().IsEmpty());
}

}  // namespace
