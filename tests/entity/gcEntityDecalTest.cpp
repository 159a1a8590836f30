// Decals on entities: an entity whose model carries a mesh collider takes a decal
// spawned onto dynamic surfaces, the decal lies on that collider in the model's
// frame, and it goes when the entity is freed while another entity's stays.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include "core/cManager.h"
#include "effects/eDecalSystem.h"
#include "entity/gcEntity.h"
#include "entity/gcEntityHooks.h"
#include "entity/gcEntityTemplate.h"
#include "physics/ePhysics.h"
#include "physics/eRigidBodyState.h"
#include "render/eMaterial.h"
#include "render/eMaterialProperty.h"
#include "render/eRendererConfig.h"
#include "render/eSpriteSimple.h"
#include "render/eTexture.h"
#include "physics/eDynamicModel.h"
#include "physics/eDynamicModelTemplate.h"
#include "tests/collision/StaticModelFixture.h"
#include "tests/physics/ModelFixture.h"
#include "tools/lib/ShapeWriter.h"

namespace {

cMemPool* s_decalDynamicPool = nullptr;
cMemPool* DecalDynamicPool() { return s_decalDynamicPool; }

// The model's mesh collider, in its own space: a 4 x 4 floor at z = 0 of two
// triangles that meet on the diagonal y = x.
std::vector<fixture::MeshSourceTriangle> ModelFloor() {
    return {{{-2, -2, 0}, {2, -2, 0}, {2, 2, 0}, 0}, {{-2, -2, 0}, {2, 2, 0}, {-2, 2, 0}, 0}};
}

// Turned a quarter about Z: model x runs along world +Y and model y along world -X.
mOCS Placement(float x, float y, float z) {
    mOCS f = mOCS::Identity();
    f.basis.X = mVec3(0, 1, 0);
    f.basis.Y = mVec3(-1, 0, 0);
    f.basis.Z = mVec3(0, 0, 1);
    f.position = mVec3(x, y, z);
    return f;
}

// Projects straight down: Y (projection) -Z, X along world +X, Z along world +Y.
mOCS DownAt(float x, float y, float z) {
    mOCS f = mOCS::Identity();
    f.basis.X = mVec3(1, 0, 0);
    f.basis.Y = mVec3(0, 0, -1);
    f.basis.Z = mVec3(0, 1, 0);
    f.position = mVec3(x, y, z);
    return f;
}

class gcEntityDecalTest : public modeltest::PhysicsModelTest {
protected:
    void SetUp() override {
        PhysicsModelTest::SetUp();
        statics.emplace(*this);
        s_decalDynamicPool = &dynamicPool;
        savedPool = gcEntityHooks::s_dynamicInstancesPool;
        gcEntityHooks::s_dynamicInstancesPool = &DecalDynamicPool;

        fixture::MeshShapeData mesh = fixture::BuildMeshShape(ModelFloor());
        mesh.shape.node = 0;
        mesh.shape.meshState = -1;
        mesh.shape.parent = -1;
        mesh.shape.sub = false;
        mesh.shape.surface = 0;
        fixture::DynamicMeshData m = modeltest::Skeleton(1);
        m.shapes = {[mesh](fixture::DataFileWriter& w) { fixture::WriteMeshShapeRecord(w, mesh); }};
        m.states.resize(1);
        Mesh(m, 1);
        fixture::DynamicModelTemplateData d;
        d.meshType = modeltest::kMeshType;
        d.mesh = {modeltest::kMeshType, 1};
        d.secondaryControllers = 0;
        d.defaultController = fixture::KeyframedTemplateRecord(fixture::PhysicsTemplateData());
        d.reserved = false;  // takes decals
        bool ok = false;
        modelTemplate = ReadBlock<eDynamicModelTemplate>(
            [&](fixture::DataFileWriter& w) { fixture::WriteDynamicModelTemplate(w, d); }, &ok);
        ASSERT_TRUE(ok);
        modelTemplate->SetGUID(cGUID(0x7E5D, 2));
        cManager::Add(modelTemplate);

        t = static_cast<gcEntityTemplate*>(gcEntityTemplate::New(&pool, nullptr));
        t->SetGUID(cGUID(0x7E5D, 1));
        cManager::Add(t);
        t->SetFlags(cObject::kLoaded);
        t->m_nInstanceBlockSize = 1u << 18;
        t->m_geomTemplate = cHandleT<eGeomTemplate>(modelTemplate);

        // The decal system, reached as the renderer configuration's.
        config = static_cast<eRendererConfig*>(eRendererConfig::New(&configPool, nullptr));
        ASSERT_EQ(eRendererConfig::s_pRendererConfig, config);
        decals = static_cast<eDecalSystem*>(eDecalSystem::New(&pool, nullptr));
        decals->Reset(&pool, true);
        config->m_pDecalSystem = decals;
        sprite = Sprite();
    }
    void TearDown() override {
        gcEntity::DestroyAllDynamic();
        gcEntity::FreeAllDestroyed();
        EXPECT_EQ(gcEntity::s_pFirstEntity, nullptr);
        config->m_pDecalSystem = nullptr;
        delete config;
        delete decals;
        for (cObject* o : registered) delete o;
        delete t;
        gcEntityHooks::s_dynamicInstancesPool = savedPool;
        s_decalDynamicPool = nullptr;
        statics.reset();
        PhysicsModelTest::TearDown();
    }

    template <typename T>
    T* Registered(uint32_t id) {
        T* o = static_cast<T*>(T::New(&pool, nullptr));
        o->SetGUID(cGUID(0x7E5E, id));
        cManager::Add(o);
        registered.push_back(o);
        return o;
    }
    // A simple sprite whole over a 64 x 32 texture.
    eSpriteSimple* Sprite() {
        eTextureMap* texture = Registered<eTextureMap>(1);
        texture->SetSize(64, 32);
        eMaterialTemplate* mt = Registered<eMaterialTemplate>(2);
        auto* p = static_cast<eMaterialPropertyTexture*>(eMaterialPropertyTexture::New(&pool, mt));
        p->m_texture = cHandleT<eTexture>(texture);
        mt->m_properties.Add(p);
        eMaterial* m = Registered<eMaterial>(3);
        m->m_template = cHandleT<eMaterialTemplate>(mt);
        eSpriteSimple* s = Registered<eSpriteSimple>(4);
        s->SetMaterial(cHandleT<eMaterial>(m));
        s->SetTexCoords(mVec2(0.0f, 0.0f), mVec2(1.0f, 1.0f));
        return s;
    }
    // A spawned entity of the template placed at the frame, running: its model is
    // active, updated and its colliders carry the fixture's masks.
    gcEntity* Spawn(const mOCS& at) {
        gcEntity* e = t->CreateDynamicInstance(cGUID(), gcInitialState(), -1, cHandleT<gcEntity>());
        if (!e) return nullptr;
        e->SetLocalToWorld(at);
        eDynamicModel& model = e->GetModel();
        model.SetAppliedPhysicsSets(statics->surfaces, statics->masks);
        for (int i = 0; i < model.GetNumColliderStates(); ++i) {
            model.GetColliderStates()[i].CacheCollisionMask();
            model.GetColliderStates()[i].CacheHardSurface();
        }
        e->Activate(true, false);
        return e;
    }
    void Frame() {
        gcEntity::UpdateAll(20);
        gcEntity::MoveAll(20);
    }
    void SpawnDecal(const mOCS& frame) {
        decals->SpawnDecal(0xFFFFFFFFu, frame, 2.0f, 1.0f, false, 0.0f, 0, 0, cHandleT<eSprite>(sprite), false,
                           false, true);
    }
    std::vector<const eDecal*> DecalsOn(const eGeom* geom) const {
        std::vector<const eDecal*> out;
        const eDecal* first = decals->GetFirstLiveDecal();
        for (const eDecal* d = first; d;) {
            if (d->surface == geom) out.push_back(d);
            d = d->next == first ? nullptr : d->next;
        }
        return out;
    }

    cDynamicMemPool dynamicPool{"Dynamic Instances", 1u << 22, cMemAllocator::kTolerateFailure, 1.0f};
    cDynamicMemPool configPool{"DecalRendererConfig", 1u << 20, 0, 1.0f};
    std::optional<coltest::StaticModels> statics;
    cMemPool* (*savedPool)() = nullptr;
    eDynamicModelTemplate* modelTemplate = nullptr;
    gcEntityTemplate* t = nullptr;
    eRendererConfig* config = nullptr;
    eDecalSystem* decals = nullptr;
    eSpriteSimple* sprite = nullptr;
    std::vector<cObject*> registered;
};

TEST_F(gcEntityDecalTest, ADecalLiesOnTheEntitysModelAndGoesWhenTheEntityIsFreed) {
    // Two entities: one turned a quarter at (10, 20, 5), whose floor covers world
    // x in [8, 12], y in [18, 22] at z = 5; one unturned at (40, 0, 5).
    gcEntity* a = Spawn(Placement(10.0f, 20.0f, 5.0f));
    ASSERT_NE(a, nullptr);
    mOCS plain = mOCS::Identity();
    plain.position = mVec3(40.0f, 0.0f, 5.0f);
    gcEntity* b = Spawn(plain);
    ASSERT_NE(b, nullptr);
    Frame();
    ASSERT_TRUE(a->GetModel().IsActive());

    // A 2 x 1 decal from above (10.5, 20): it covers world x in [9.5, 11.5] and
    // y in [19.5, 20.5]. In the model's space (x = wy - 20, y = 10 - wx) that is
    // x in [-0.5, 0.5], y in [-1.5, 0.5], on the floor z = 0 raised by the 0.01
    // offset.
    SpawnDecal(DownAt(10.5f, 20.0f, 5.5f));
    SpawnDecal(DownAt(40.0f, 0.0f, 5.5f));
    const std::vector<const eDecal*> onA = DecalsOn(&a->GetModel());
    ASSERT_FALSE(onA.empty());
    ASSERT_FALSE(DecalsOn(&b->GetModel()).empty());
    EXPECT_EQ(decals->GetNumLiveDecals(), static_cast<int>(onA.size() + DecalsOn(&b->GetModel()).size()));
    float area = 0.0f;
    for (const eDecal* d : onA) {
        EXPECT_EQ(d->collider, 0);
        const eDecalTri* tri = d->firstTri;
        ASSERT_NE(tri, nullptr);
        do {
            for (int k = 0; k < 3; ++k) {
                const mVec3& p = tri->positions[k];
                EXPECT_NEAR(p.z, 0.01f, 1e-5f);
                EXPECT_GE(p.x, -0.5f - 1e-4f);
                EXPECT_LE(p.x, 0.5f + 1e-4f);
                EXPECT_GE(p.y, -1.5f - 1e-4f);
                EXPECT_LE(p.y, 0.5f + 1e-4f);
                // u runs with world x over the width 2, v with world y over the height 1.
                const float wx = 10.0f - p.y, wy = 20.0f + p.x;
                EXPECT_NEAR(tri->texCoords[k].x, (wx - 9.5f) / 2.0f, 1e-4f);
                EXPECT_NEAR(tri->texCoords[k].y, wy - 19.5f, 1e-4f);
            }
            const mVec3 e1 = tri->positions[1] - tri->positions[0], e2 = tri->positions[2] - tri->positions[0];
            area += 0.5f * std::fabs(e1.x * e2.y - e1.y * e2.x);
            tri = tri->next;
        } while (tri != d->firstTri);
    }
    EXPECT_NEAR(area, 2.0f, 1e-4f) << "the whole 2 x 1 rectangle, nothing twice";

    // Destroyed, it leaves the list and its model stops taking part: its decals go
    // with it, the other entity's stay; freeing it at the end of the frame leaves
    // nothing behind.
    const int onB = static_cast<int>(DecalsOn(&b->GetModel()).size());
    a->Destroy(0, true);
    gcEntity::RemoveAllInactive();
    EXPECT_TRUE(DecalsOn(&a->GetModel()).empty());
    EXPECT_EQ(decals->GetNumLiveDecals(), onB);
    gcEntity::FreeAllDestroyed();
    EXPECT_EQ(gcEntity::s_pFirstEntity, b);
    EXPECT_EQ(decals->GetNumLiveDecals(), onB);

    // One freed while still running takes its decals with it too.
    gcEntityTemplate::FreeDynamicInstance(b);
    EXPECT_EQ(decals->GetNumLiveDecals(), 0);
    EXPECT_EQ(decals->GetNumFreeTris(), decals->GetNumTriSlots());
    EXPECT_EQ(gcEntity::s_pFirstEntity, nullptr);
}

}  // namespace
