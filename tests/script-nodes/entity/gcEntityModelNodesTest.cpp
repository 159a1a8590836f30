// Script nodes that need an entity's model: decals spawned from a hit frame onto a
// floor entity and dropped with it, the model's mesh state, and the named nodes
// that direction and distance measure from. Events are read from ScriptWriter data
// and run with the entity as participant and the hit frame as their transform.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "core/cFile.h"
#include "core/cManager.h"
#include "effects/eDecalSystem.h"
#include "entity/gcEntity.h"
#include "entity/gcEntityHooks.h"
#include "entity/gcEntityTemplate.h"
#include "network/netgame/gcNetGame.h"
#include "physics/eRigidBodyState.h"
#include "render/eMaterial.h"
#include "render/eMaterialProperty.h"
#include "render/eRendererConfig.h"
#include "render/eSpriteGrid.h"
#include "render/eSpriteSimple.h"
#include "render/eTexture.h"
#include "physics/eDynamicModel.h"
#include "physics/eDynamicModelTemplate.h"
#include "entity/gcDesiredEntity.h"
#include "script/gcEvent.h"
#include "tests/collision/StaticModelFixture.h"
#include "tests/physics/ModelFixture.h"
#include "tests/script/SelectionFixture.h"
#include "tools/lib/EntityQueryNodeWriter.h"
#include "tools/lib/ShapeWriter.h"

namespace modelnodes {
namespace {

using namespace fixture;

// Held in a file-level variable because the entity hook takes a plain function pointer, which
// can't carry the fixture. SetUp points it at dynamicPool and TearDown clears it.
cMemPool* s_modelNodesPool = nullptr;
cMemPool* ModelNodesPool() { return s_modelNodesPool; }

// First half of the GUIDs these tests give their objects; the second half is the id. Ids in use
// are 1 for the entity template, 2 for the model template, 10 and 11 for the sprites and 20 to 22
// for the texture, material template and material. Keep 99 free: a test relies on it naming no
// sprite.
constexpr uint32_t kGuidA = 0x7E95;

// A hit frame on a surface facing +Z: its forward axis is the surface normal.
mOCS HitAt(float x, float y, float z) {
    mOCS f = mOCS::Identity();
    // Columns are right, forward and up. Right cross forward, (1,0,0) x (0,0,1), gives (0,-1,0),
    // so up has to be -Y for the frame to stay right-handed.
    f.basis.X = mVec3(1, 0, 0);
    f.basis.Y = mVec3(0, 0, 1);
    f.basis.Z = mVec3(0, -1, 0);
    f.position = mVec3(x, y, z);
    return f;
}

mOCS Placed(float x, float y, float z) {
    mOCS f = mOCS::Identity();
    f.position = mVec3(x, y, z);
    return f;
}

class gcEntityModelNodesTest : public modeltest::PhysicsModelTest {
protected:
    void SetUp() override {
        PhysicsModelTest::SetUp();
        statics.emplace(*this);
        s_modelNodesPool = &dynamicPool;
        // The hook is process-wide state, so the earlier value is kept and put back in TearDown
        // for whichever fixture runs next.
        savedPool = gcEntityHooks::s_dynamicInstancesPool;
        gcEntityHooks::s_dynamicInstancesPool = &ModelNodesPool;

        // A 4 x 4 floor at z = 0 on node 0 in every mesh state; three states and
        // nodes n0 to n2, n2 three above the root.
        MeshShapeData floor = BuildMeshShape({{{-2, -2, 0}, {2, -2, 0}, {2, 2, 0}, 0},
                                              {{-2, -2, 0}, {2, 2, 0}, {-2, 2, 0}, 0}});
        // Both triangles wind counterclockwise seen from above, so the floor faces +Z like the hit
        // frames. These fields must be set before the lambda below, which captures the shape by
        // copy.
        floor.shape.node = 0;
        floor.shape.meshState = -1;
        floor.shape.parent = -1;
        floor.shape.sub = false;
        floor.shape.surface = 0;
        DynamicMeshData m = modeltest::Skeleton(3);
        // With an entity at height 4 this puts node 2 at 7, which is how the node test tells a
        // found node from the model's own frame.
        m.nodes[2].frame = IdentityFrame(0.0f, 0.0f, 3.0f);
        m.shapes = {[floor](DataFileWriter& w) { WriteMeshShapeRecord(w, floor); }};
        m.states.resize(3);
        Mesh(m, 1);
        DynamicModelTemplateData d;
        d.meshType = modeltest::kMeshType;
        d.mesh = {modeltest::kMeshType, 1};
        d.secondaryControllers = 0;
        d.defaultController = KeyframedTemplateRecord(PhysicsTemplateData());
        d.reserved = false;  // takes decals
        bool ok = false;
        modelTemplate =
            ReadBlock<eDynamicModelTemplate>([&](DataFileWriter& w) { WriteDynamicModelTemplate(w, d); }, &ok);
        // A fatal failure here ends SetUp, but gtest still runs TearDown. The pointers set further
        // down are then null, so TearDown has to cope with each of them.
        ASSERT_TRUE(ok);
        modelTemplate->SetGUID(cGUID(kGuidA, 2));
        cManager::Add(modelTemplate);

        t = static_cast<gcEntityTemplate*>(gcEntityTemplate::New(&pool, nullptr));
        t->SetGUID(cGUID(kGuidA, 1));
        cManager::Add(t);
        t->SetFlags(cObject::kLoaded);
        t->m_nInstanceBlockSize = 1u << 18;
        t->m_geomTemplate = cHandleT<eGeomTemplate>(modelTemplate);

        config = static_cast<eRendererConfig*>(eRendererConfig::New(&configPool, nullptr));
        // Creating the config is expected to publish it as the global one. The check makes sure
        // that the config given the decal system below is the global one.
        ASSERT_EQ(eRendererConfig::s_pRendererConfig, config);
        decals = static_cast<eDecalSystem*>(eDecalSystem::New(&pool, nullptr));
        decals->Reset(&pool, true);
        config->m_pDecalSystem = decals;
        // Events are read in a pool whose data set finds the sprites they name.
        data = static_cast<selecttest::tSelectionSet*>(selecttest::tSelectionSet::New(&eventPool, nullptr));
        data->CreateGroups(true, true, true, nullptr);
        // Has to come before MakeSprites and the first Run, since both work through this data set
        // and the pool it serves.
        eventPool.SetFactory(data);
        MakeSprites();
    }
    void TearDown() override {
        gcNetGame::s_nFlags = 0;
        // Entities go first, while the templates, decal system and pools they were built on still
        // exist. The rest follows from user to used.
        gcEntity::DestroyAllDynamic();
        gcEntity::FreeAllDestroyed();
        if (config) {
            // The decal system is deleted separately below, so the config lets go of it first and
            // no dangling pointer is left behind.
            config->m_pDecalSystem = nullptr;
            delete config;
        }
        delete decals;
        for (cObject* o : registered) delete o;
        // The pool drops its factory before the data set is deleted, or it would go on pointing at
        // freed memory.
        eventPool.SetFactory(nullptr);
        delete data;
        delete t;
        gcEntityHooks::s_dynamicInstancesPool = savedPool;
        s_modelNodesPool = nullptr;
        // Built on this fixture after the base SetUp, so it has to be gone before the base
        // TearDown.
        statics.reset();
        PhysicsModelTest::TearDown();
    }

    // Creates an object, makes it findable through cManager and marks it loaded. The registered
    // list owns it, so callers must not delete it; TearDown does.
    template <typename T>
    T* Registered(uint32_t id) {
        T* o = static_cast<T*>(T::New(&pool, nullptr));
        o->SetGUID(cGUID(kGuidA, id));
        cManager::Add(o);
        o->SetFlags(cObject::kLoaded);
        registered.push_back(o);
        return o;
    }
    // An object of the events' data set.
    cObject* Data(const cType* type, uint32_t id) {
        cGroup* group = data->FindGroup(type);
        // Yields null when the set has no group for the type or can't create the object;
        // MakeSprites asserts on that.
        cObject* o = group ? group->CreateObject(type, cGUID(kGuidA, id), &eventPool, false, false) : nullptr;
        if (o) o->SetFlags(cObject::kLoaded);
        return o;
    }
    // Builds a reference from type and id without looking anything up, so it can also name an
    // object that doesn't exist.
    static ObjRef Ref(const cType* type, uint32_t id) { return ObjRef{type->GetTypeId(), kGuidA, id}; }
    // A simple sprite over a 64 x 32 texture (10), and a grid sprite (11).
    void MakeSprites() {
        // Built from the bottom up: texture, texture property, material template, material, then
        // the sprite that uses it.
        eTextureMap* texture = Registered<eTextureMap>(20);
        texture->SetSize(64, 32);
        eMaterialTemplate* mt = Registered<eMaterialTemplate>(21);
        auto* p = static_cast<eMaterialPropertyTexture*>(eMaterialPropertyTexture::New(&pool, mt));
        p->m_texture = cHandleT<eTexture>(texture);
        mt->m_properties.Add(p);
        eMaterial* material = Registered<eMaterial>(22);
        material->m_template = cHandleT<eMaterialTemplate>(mt);
        auto* s = static_cast<eSpriteSimple*>(Data(eSpriteSimple::Type(), 10));
        ASSERT_NE(s, nullptr);
        s->SetMaterial(cHandleT<eMaterial>(material));
        s->SetTexCoords(mVec2(0.0f, 0.0f), mVec2(1.0f, 1.0f));
        ASSERT_NE(Data(eSpriteGrid::Type(), 11), nullptr);
    }
    // A running entity of the template at the frame, its colliders taking part.
    gcEntity* Spawn(const mOCS& at) {
        gcEntity* e = t->CreateDynamicInstance(cGUID(), gcInitialState(), -1, cHandleT<gcEntity>());
        if (!e) return nullptr;
        e->SetLocalToWorld(at);
        eDynamicModel& model = e->GetModel();
        // The physics sets are applied before the loop caches each collider's mask and hard
        // surface, and all of that before the entity is activated. Keep this order when adding
        // setup.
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
    // The actions read as an event and run with the participant and the frame.
    float Run(const Nodes& actions, gcEntity* participant, mOCS* transform) {
        // The counter gives each call in a test its own file, modelnodes0.dat, then
        // modelnodes1.dat, so no run reads the actions of an earlier one.
        const std::string name = "modelnodes" + std::to_string(files++) + ".dat";
        disc.Write(name, EventFile(2, actions));
        cFile f;
        EXPECT_TRUE(f.Open(name.c_str()));
        auto* event = static_cast<gcEvent*>(gcEvent::New(&eventPool, nullptr));
        EXPECT_TRUE(event->Read(f, &eventPool));
        f.Close(true);
        gcEventParams params;
        // Just the first participant slot is filled. A selector for a later slot finds no entity,
        // which the destroy test uses.
        params.m_pParticipants[0] = participant;
        params.m_pTransform = transform;
        // This is the value of the Return action. Without one the result is 0, even if the actions
        // did their work.
        const float result = event->Apply(params, gcEventStackData());
        delete event;
        return result;
    }
    static Embed Participant() { return EntitySel(gcDesiredEntityHelper::kParticipant1); }
    Embed Simple() { return SpriteSel(7, Ref(eSpriteSimple::Type(), 10)); }

    // The live decals form one ring shared by all surfaces. The walk ends on coming back to the
    // first, doesn't start when the ring is empty, and keeps those whose surface is the given
    // model.
    std::vector<const eDecal*> DecalsOn(const eGeom* geom) const {
        std::vector<const eDecal*> out;
        const eDecal* first = decals->GetFirstLiveDecal();
        for (const eDecal* d = first; d;) {
            if (d->surface == geom) out.push_back(d);
            d = d->next == first ? nullptr : d->next;
        }
        return out;
    }
    // Adds up the triangles as projected on the XY plane, which equals their true area because the
    // floor is flat and level. A decal without triangles adds nothing.
    static float Area(const std::vector<const eDecal*>& list) {
        float area = 0.0f;
        for (const eDecal* d : list) {
            const eDecalTri* tri = d->firstTri;
            if (!tri) continue;
            do {
                const mVec3 e1 = tri->positions[1] - tri->positions[0], e2 = tri->positions[2] - tri->positions[0];
                // Half the cross product's Z; fabs makes winding irrelevant. A 0.5 square splits
                // into two triangles, each 0.5 * |0.5 * 0.5 - 0 * 0.5| = 0.125, together 0.25.
                area += 0.5f * std::fabs(e1.x * e2.y - e1.y * e2.x);
                tri = tri->next;
            } while (tri != d->firstTri);
        }
        return area;
    }

    cDynamicMemPool dynamicPool{"Dynamic Instances", 1u << 22, cMemAllocator::kTolerateFailure, 1.0f};
    cDynamicMemPool configPool{"ModelNodesRendererConfig", 1u << 20, 0, 1.0f};
    cDynamicMemPool eventPool{"ModelNodesEvents", 1u << 20, 0, 1.0f};
    selecttest::tSelectionSet* data = nullptr;
    // Optional so that SetUp and TearDown decide its lifetime rather than the fixture's
    // constructor and destructor.
    std::optional<coltest::StaticModels> statics;
    cMemPool* (*savedPool)() = nullptr;
    eDynamicModelTemplate* modelTemplate = nullptr;
    gcEntityTemplate* t = nullptr;
    eRendererConfig* config = nullptr;
    eDecalSystem* decals = nullptr;
    std::vector<cObject*> registered;
    int files = 0;
};

// --- Decals -----------------------------------------------------------------------------------

TEST_F(gcEntityModelNodesTest, ADecalFromAHitFrameLiesOnTheFloorAtItsSize) {
    gcEntity* floor = Spawn(Placed(0, 0, 0));
    ASSERT_NE(floor, nullptr);
    Frame();
    // Far enough from the floor's edges that even the 0.5 by 2 decal isn't clipped, so the area
    // should be exactly width times height.
    mOCS hit = HitAt(0.5f, 0.5f, 0.0f);
    const struct {
        const char* what;
        // A null node means the value is left out, which differs from 0: a missing height takes
        // the width, a height of 0 refuses the spawn. The square ignores the 64 x 32 texture,
        // whose proportions would give 0.5 * 0.25 = 0.125.
        Node width, height;
        float result;
        float area;
    } cases[] = {
        {"width alone: square", Num(0.5f), nullptr, 1.0f, 0.25f},
        {"width and height", Num(0.5f), Num(2.0f), 1.0f, 1.0f},
        {"height 0", Num(0.5f), Num(0.0f), 0.0f, 0.0f},
        {"width 0", Num(0.0f), Num(1.0f), 0.0f, 0.0f},
        {"negative width", Num(-1.0f), nullptr, 0.0f, 0.0f},
    };
    for (const auto& c : cases) {
        // Clears the previous case's decals, which would otherwise add to this area and break the
        // cases expecting 0.
        decals->FreeAllDecals();
        DecalSpawnData d;
        d.width = c.width;
        d.height = c.height;
        d.sprite = Simple();
        d.mask = 0xFFFFFFFFu;
        d.onStatic = false;
        EXPECT_EQ(Run({Return(DecalSpawn(d))}, floor, &hit), c.result) << c.what;
        EXPECT_NEAR(Area(DecalsOn(&floor->GetModel())), c.area, 1e-4f) << c.what;
    }
}

TEST_F(gcEntityModelNodesTest, PermanentDecalsPassALifetimeOfMinusOne) {
    gcEntity* floor = Spawn(Placed(0, 0, 0));
    Frame();
    mOCS hit = HitAt(0.0f, 0.0f, 0.0f);
    for (bool permanent : {false, true}) {
        decals->FreeAllDecals();
        DecalSpawnData d;
        d.width = Num(0.5f);
        d.lifetime = 1234;
        // Arrives as the decal's fadeTime, and being permanent doesn't change it; just the
        // lifetime is replaced.
        d.secondTime = 60;
        d.permanent = permanent;
        d.sprite = Simple();
        d.mask = 0xFFFFFFFFu;
        ASSERT_EQ(Run({Return(DecalSpawn(d))}, floor, &hit), 1.0f);
        const std::vector<const eDecal*> on = DecalsOn(&floor->GetModel());
        // Without this an empty list would skip the loop and pass with nothing checked.
        ASSERT_FALSE(on.empty());
        for (const eDecal* decal : on) {
            EXPECT_EQ(static_cast<int>(decal->lifetime), permanent ? -1 : 1234);
            EXPECT_EQ(static_cast<int>(decal->fadeTime), 60);
        }
    }
}

TEST_F(gcEntityModelNodesTest, ASpawnNeedsATransformASimpleSpriteAndTheDecalSystem) {
    gcEntity* floor = Spawn(Placed(0, 0, 0));
    Frame();
    mOCS hit = HitAt(0.0f, 0.0f, 0.0f);
    DecalSpawnData d;
    d.mask = 0xFFFFFFFFu;
    d.width = Num(0.5f);
    d.sprite = Simple();
    EXPECT_EQ(Run({Return(DecalSpawn(d))}, floor, nullptr), 0.0f) << "no event transform";
    // Sprite 11 does exist, as MakeSprites asserted, so the refusal comes from its type and not
    // from a failed lookup.
    d.sprite = SpriteSel(7, Ref(eSpriteGrid::Type(), 11));
    EXPECT_EQ(Run({Return(DecalSpawn(d))}, floor, &hit), 0.0f) << "a grid sprite";
    d.sprite = SpriteSel(7, Ref(eSpriteSimple::Type(), 99));
    EXPECT_EQ(Run({Return(DecalSpawn(d))}, floor, &hit), 0.0f) << "no sprite";
    // Counts decals on every surface, so a refused spawn can't have left one elsewhere.
    EXPECT_EQ(decals->GetNumLiveDecals(), 0);
    // The hit frame's forward axis reversed: projected down, its right axis kept.
    d.sprite = Simple();
    EXPECT_EQ(Run({Return(DecalSpawn(d))}, floor, &hit), 1.0f);
    std::vector<const eDecal*> on = DecalsOn(&floor->GetModel());
    ASSERT_FALSE(on.empty());
    EXPECT_TRUE(on[0]->frame.basis.Y.ApproxEqual(mVec3(0, 0, -1), 1e-5f));
    EXPECT_TRUE(on[0]->frame.basis.X.ApproxEqual(mVec3(1, 0, 0), 1e-5f));
    // By heading 30 and pitch -90: straight down, the right axis turned by the heading.
    decals->FreeAllDecals();
    d.useAngles = true;
    d.heading = Num(30.0f);
    d.pitch = Num(-90.0f);
    // The frame sits 0.1 above the floor, and the decal still reaches down to it. The frame
    // supplies the position while heading and pitch supply the direction.
    mOCS above = HitAt(0.0f, 0.0f, 0.1f);
    EXPECT_EQ(Run({Return(DecalSpawn(d))}, floor, &above), 1.0f);
    on = DecalsOn(&floor->GetModel());
    ASSERT_FALSE(on.empty());
    EXPECT_NEAR(Area(on), 0.25f, 1e-4f);
    EXPECT_TRUE(on[0]->frame.basis.Y.ApproxEqual(mVec3(0, 0, -1), 1e-5f));
    // The right axis turned by 30 degrees: (cos 30, sin 30, 0) = (0.866, 0.5, 0).
    EXPECT_TRUE(on[0]->frame.basis.X.ApproxEqual(mVec3(0.8660254f, 0.5f, 0), 1e-5f));

    config->m_pDecalSystem = nullptr;
    EXPECT_EQ(Run({Return(DecalSpawn(d))}, floor, &hit), 0.0f) << "no decal system";
    EXPECT_EQ(Run({Return(EntityDestroyDecals(Participant()))}, floor, nullptr), 0.0f);
    config->m_pDecalSystem = decals;
}

TEST_F(gcEntityModelNodesTest, DestroyDecalsDropsOnlyThoseOnTheEntitysModel) {
    gcEntity* a = Spawn(Placed(0, 0, 0));
    // The floors reach 2 from their centres, so at 40 apart a decal on one can't touch the other.
    gcEntity* b = Spawn(Placed(40, 0, 0));
    Frame();
    mOCS onA = HitAt(0.0f, 0.0f, 0.0f), onB = HitAt(40.0f, 0.0f, 0.0f);
    DecalSpawnData d;
    d.mask = 0xFFFFFFFFu;
    d.width = Num(1.0f);
    d.sprite = Simple();
    ASSERT_EQ(Run({DecalSpawn(d)}, a, &onA), 0.0f);
    // The participant is still a, yet the decal lands on b: the frame decides which surface is
    // hit. Both spawns give 0 here because the actions have no Return.
    ASSERT_EQ(Run({DecalSpawn(d)}, a, &onB), 0.0f);
    ASSERT_FALSE(DecalsOn(&a->GetModel()).empty());
    const size_t onBCount = DecalsOn(&b->GetModel()).size();
    // The later comparison of counts would prove nothing if b had no decals to lose.
    ASSERT_GT(onBCount, 0u);
    EXPECT_EQ(Run({Return(EntityDestroyDecals(Participant()))}, a, nullptr), 1.0f);
    EXPECT_TRUE(DecalsOn(&a->GetModel()).empty());
    EXPECT_EQ(DecalsOn(&b->GetModel()).size(), onBCount);
    EXPECT_EQ(Run({Return(EntityDestroyDecals(EntitySel(gcDesiredEntityHelper::kParticipant1 + 3)))}, a, nullptr),
              0.0f)
        << "no entity";
}

// --- Mesh state -------------------------------------------------------------------------------

TEST_F(gcEntityModelNodesTest, MeshStateWritesTruncateAndNeedLocalControl) {
    gcEntity* e = Spawn(Placed(0, 0, 0));
    Frame();
    const Node state = EntityMeshState(Participant());
    EXPECT_EQ(Run({Return(state)}, e, nullptr), 0.0f);
    // 1.9 becomes 1, not 2, so the value is cut off and not rounded. The same node serves as
    // target of the write and as the value read back.
    EXPECT_EQ(Run({Set(0, state, Num(1.9f)), Return(state)}, e, nullptr), 1.0f);
    EXPECT_EQ(e->GetModel().GetMeshState(), 1);
    e->SetLocallyControlled(false);
    // State 2 is valid for this three-state mesh, so the write is dropped for lack of local
    // control. The read still works and gives the 1 from before.
    EXPECT_EQ(Run({Set(0, state, Num(2.0f)), Return(state)}, e, nullptr), 1.0f) << "another machine's entity";
}

// --- Named nodes ------------------------------------------------------------------------------

TEST_F(gcEntityModelNodesTest, NodesAreFoundByNameAndNumber) {
    gcEntity* source = Spawn(Placed(0, 0, 4));
    Frame();
    mOCS n2;
    source->GetModel().GetSubObjectToWorld(2, &n2);
    ASSERT_NEAR(n2.position.z, 7.0f, 1e-5f) << "node 2 sits three above the root";
    // The measuring node's height: 7 for node 2, 4 for the model's own frame.
    const struct {
        const char* what;
        std::string name;
        // Name and number are joined, so "n" with 2 looks for "n2". A number alone picks the node
        // by index with its fraction cut off, 2.9 giving 2. A failed lookup falls back to the
        // model's frame instead of failing the node.
        fixture::Node index;
        float z;
    } cases[] = {
        {"by name, any case", "N2", nullptr, 7.0f},
        {"name and number", "n", Num(2.0f), 7.0f},
        {"number alone", "", Num(2.9f), 7.0f},
        {"a name the model lacks: its own frame", "n7", nullptr, 4.0f},
        {"no name, no number", "", nullptr, 4.0f},
    };
    for (const auto& c : cases) {
        DistanceData d;
        d.source = Participant();
        d.targetKind = 4;  // the world origin
        d.sourceNode = c.name;
        d.sourceNodeIndex = c.index;
        // The entity stands at x = y = 0, so the distance to the origin is simply the height of
        // the measuring node.
        EXPECT_NEAR(Run({Return(EntityDistance(d))}, source, nullptr), c.z, 1e-4f) << c.what;
        // Toward the event's frame at (0, 10, 17): the pitch from the node.
        DirectionData dir;
        dir.result = 1;
        dir.source = Participant();
        dir.sourceNode = c.name;
        dir.sourceNodeIndex = c.index;
        dir.targetKind = 3;
        mOCS frame = Placed(0.0f, 10.0f, 17.0f);
        // Rise over run in degrees, 57.29578 being degrees per radian. From node 2 the rise is 17
        // - 7 = 10 over 10, so 45; from the model's own frame it is 13 over 10, about 52.4.
        EXPECT_NEAR(Run({Return(EntityDirection(dir))}, source, &frame), std::atan2(17.0f - c.z, 10.0f) * 57.29578f,
                    1e-3f)
            << c.what;
    }
}

}  // namespace
}  // namespace modelnodes
