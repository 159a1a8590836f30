// The spawn action read from written data and run in a map: where the new entity
// stands, how it is aimed, limited and launched, what a failure leaves, and the node
// harness row of the class.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/cManager.h"
#include "entity/gcEntityController.h"
#include "navigation/ePoint.h"
#include "script-nodes/entity/gcDoEntitySpawn.h"
#include "script/gcEvent.h"
#include "tests/game/EntityWorldFixture.h"
#include "tests/script-nodes/NodeFiles.h"
#include "tests/support/NodeHarness.h"
#include "tools/lib/EntityWorldActionWriter.h"

// A controller of the test's own kind, so that spawned entities carry a velocity.
class tSpawnController : public gcEntityController {
    cDECLARE_TYPE(tSpawnController)
    explicit tSpawnController(cBase* owner) : gcEntityController(owner) {}
    // Copying carries nothing over, since the class adds no state of its own to the controller.
    void AssignCopy(const cBase*) override {}
};
class tSpawnControllerTemplate : public gcEntityControllerTemplate {
    cDECLARE_TYPE(tSpawnControllerTemplate)
    explicit tSpawnControllerTemplate(cBase* owner) : gcEntityControllerTemplate(owner) {}
    // This is the link from template to controller: adding the template to an entity template
    // names tSpawnController as the kind to be made for its entities.
    const cType* GetInstanceType() const override { return tSpawnController::Type(); }
};
cDEFINE_TYPE(tSpawnController, gcEntityController, 0x7E940B10u, "Test Spawn Controller", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(tSpawnControllerTemplate, gcEntityControllerTemplate, 0x7E940B11u, "Test Spawn Controller Template",
             nullptr, nullptr, 4, 0);

namespace {

using namespace fixture;
using Spawn = gcDoEntitySpawn;

// Used for degrees and for map units alike. The lob test compares its velocity with a looser 1e-2.
constexpr float kTol = 1e-3f;
// Selection codes count participants from 1 while the array counts from 0, so code 1 is
// participants[0] and code 4 is participants[3].
constexpr int kParticipant1 = 1;

// The fixture is also the scene that the node harness runs in: CheckRow gets the fixture itself
// and works through the overrides ReadNode, Probe, RunEvent, Pool and Restore. The tests use the
// same functions, mostly through Run.
class gcEntitySpawnTest : public entityworld::EntityWorldTest, public nodeharness::NodeScene {
protected:
    void SetUp() override {
        EntityWorldTest::SetUp();
        // Added before the first Make, so the carrier comes from the same complete template as the
        // spawned entities.
        t->m_controllerTemplates.Add(tSpawnControllerTemplate::New(&pool, t));
        t->m_nInstanceBlockSize = 8192;
        t->m_secondNode.Set("%s", "");
        t->m_attachNode.Set("%s", "");
        // Named objects resolve through the map, which reads the nodes.
        mapPool = cMemPool::GetPoolFromPtr(map);
        ASSERT_NE(mapPool, nullptr);
        // Nodes are read into this pool, and its factory is what must find the points they name.
        // With another factory the aim tests would fail for a reason unrelated to the spawn.
        ASSERT_EQ(mapPool->GetFactory(), map);
        for (uint32_t i = 0; i < 4; ++i) {
            // The ids run from 0x100 to 0x103. PointSel builds the same ids from an index, so the
            // two must change together.
            auto* p = static_cast<ePoint*>(map->CreateObject(ePoint::Type(), cGUID(0x7E94, 0x100 + i), false, 0, false));
            ASSERT_NE(p, nullptr);
            // No data is read into these points, so the loaded flag is set by hand.
            p->SetFlags(cObject::kLoaded);
            points.push_back(p);
        }
        // The template is named through an entity of it, participant 4.
        carrier = Make({0.0f, 0.0f, -50.0f});
        // The first three places stay empty, so a selection of participant 1 finds nothing until a
        // test fills it. The fourth must remain the carrier, because AtTransform names the
        // template through it.
        participants = {nullptr, nullptr, nullptr, carrier};
    }
    // Destroying only puts entities on the destroy list; the second call frees them. The nodes go
    // next, while the map whose pool they were read into still stands, and the base tears down
    // last.
    void TearDown() override {
        gcEntity::DestroyAllDynamic();
        gcEntity::FreeAllDestroyed();
        for (cBase* o : read) delete o;
        EntityWorldTest::TearDown();
    }

    // This moves the point as well as naming it. Two selections of the same index therefore share
    // one position, the one given last.
    Embed PointSel(int i, const mVec3& at) {
        mOCS f = mOCS::Identity();
        f.position = at;
        points[static_cast<size_t>(i)]->SetFrame(f);
        return TypedSel(7, ObjRef{ePoint::Type()->GetTypeId(), 0x7E94, 0x100u + static_cast<uint32_t>(i)});
    }
    // A spawn at the event's transform, stored in temp object 0.
    SpawnData AtTransform() {
        SpawnData d;
        d.tmpl = TemplateSel({}, DesiredEntity(4));
        d.locationKind = 0;
        // Run looks for the new entity in slot 0, so it depends on this flag and on the slot that
        // SpawnData starts with.
        d.store = true;
        return d;
    }

    // --- Reading and running ---
    gcExpression* ReadNode(const std::vector<uint8_t>& bytes, bool* ok) override {
        // The counter gives each read its own file name, so one test can read several nodes.
        gcExpression* node =
            nodefiles::ReadNode(disc, "spawn" + std::to_string(files++) + ".dat", bytes, mapPool, ok);
        if (node) read.push_back(node);
        return node;
    }
    // The record only points at the fixture's transform and entities. Built anew for each run, it
    // picks up whatever a test has changed in participants since the last one.
    gcEventParams Params() {
        gcEventParams params;
        for (size_t i = 0; i < participants.size() && i < 4; ++i) params.m_pParticipants[i] = participants[i];
        params.m_pTransform = &transform;
        return params;
    }
    float Probe(const gcExpression* node) override {
        // The stack keeps a pointer to the parameters: they must outlive it.
        const gcEventParams params = Params();
        // The frame works on the fixture's own data, not on a copy, because the tests look at the
        // temp objects after the node has run.
        gcEvent::gcStack frame(params, data, nullptr);
        return node->Evaluate();
    }
    float RunEvent(const std::vector<uint8_t>& eventFile, gcEvent** loaded) override {
        gcEvent* event = nodefiles::ReadEvent(disc, "spawnev" + std::to_string(files++) + ".dat", eventFile, mapPool);
        // The fixture keeps ownership; a caller that receives the event through loaded must not
        // delete it.
        read.push_back(event);
        if (loaded) *loaded = event;
        // The temporary parameters live until the end of this full expression, which covers the
        // whole of Apply.
        return event->Apply(Params(), data);
    }
    cMemPool* Pool() override { return mapPool; }
    void Restore() override {
        gcEntity::DestroyAllDynamic();
        gcEntity::FreeAllDestroyed();
    }

    // Runs the spawn under a frame holding this test's record; the answer and slot 0.
    float Run(const SpawnData& d, gcEntity** made = nullptr) {
        bool ok = false;
        gcExpression* node = ReadNode(nodeharness::RecordFile(EntitySpawn(d)), &ok);
        EXPECT_TRUE(ok);
        // Emptied first, so that an entity found here afterwards was stored by this run and not by
        // an earlier one.
        data.m_pTempObjects[0] = nullptr;
        // A spawn answers 0 or 1 in these tests, so -1 cannot pass for either when the read has
        // failed.
        const float result = node ? Probe(node) : -1.0f;
        // The cast is unchecked: the slot must hold an entity or null, which is why tests that put
        // a point there call Probe instead.
        if (made) *made = static_cast<gcEntity*>(data.m_pTempObjects[0]);
        return result;
    }
    // A refused spawn made its entity and put it, never activated, on the destroy list.
    void ExpectOneDestroyed() {
        const gcEntity* d = gcEntity::s_pFirstDeleteEntity;
        // A failed assertion leaves only this helper; the calling test carries on.
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->GetTemplate(), t);
        EXPECT_FALSE(d->IsActive());
    }
    // In degrees, counted positive to the left: from facing +Y, a turn towards -X is a positive
    // heading.
    static float Heading(const gcEntity* e) { return e->GetLocalToWorld().basis.GetH(); }
    static float Pitch(const gcEntity* e) { return e->GetLocalToWorld().basis.GetP(); }
    static mVec3 Velocity(const gcEntity* e) {
        mVec3 v;
        e->GetVelocity(&v);
        return v;
    }

    cMemPool* mapPool = nullptr;
    gcEntity* carrier = nullptr;
    std::vector<ePoint*> points;
    std::vector<cBase*> participants;
    // Owns every node and event read; TearDown deletes them.
    std::vector<cBase*> read;
    mOCS transform = mOCS::Identity();
    gcEventStackData data;
    int files = 0;
    // Taken when the fixture is constructed, before SetUp makes the carrier. It is the count to
    // return to after a test has overwritten the static.
    int savedActive = gcEntity::s_nActiveEntities;
};

TEST_F(gcEntitySpawnTest, TheHeadingLimitClampsOrRefusesTheAim) {
    // The aims lie 10 units from an unturned spawn that faces +Y. The third is built from its
    // angle: (-10 sin 20, 10 cos 20) is about (-3.42, 9.40), which is heading 20.
    const struct {
        const char* what;
        mVec3 aim;
        bool fail;
        float result;
        float heading;
    } cases[] = {
        {"90 to the left is held at 30", {-10, 0, 0}, false, 1.0f, 30.0f},
        {"90 to the right is held at -30", {10, 0, 0}, false, 1.0f, -30.0f},
        {"20 to the left is within", {-10.0f * std::sin(20.0f * 0.0174532924f), 10.0f * std::cos(20.0f * 0.0174532924f), 0}, true, 1.0f, 20.0f},
        {"beyond the limit with fail on", {-10, 0, 0}, true, 0.0f, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SpawnData d = AtTransform();
        d.aimMode = 2;
        d.aimPoint = PointSel(0, c.aim);
        // The limit holds to both sides, so headings from -30 to 30 pass. An aim at 90 becomes 30
        // or is refused, depending on the fail flag.
        d.headingLimit = Num(30.0f);
        d.failOutsideLimits = c.fail;
        gcEntity* e = nullptr;
        EXPECT_EQ(Run(d, &e), c.result);
        if (c.result == 0.0f) {
            EXPECT_EQ(e, nullptr) << "the slot is cleared";
            // The limit is checked after the entity is made, so a refusal leaves one behind to be
            // destroyed.
            ExpectOneDestroyed();
            continue;
        }
        ASSERT_NE(e, nullptr);
        EXPECT_FALSE(e->IsMarkedForDestroy());
        EXPECT_NEAR(Heading(e), c.heading, kTol);
        EXPECT_TRUE(e->IsActive());
    }
}

TEST_F(gcEntitySpawnTest, ALobUnderGravityPicksTheLowOrTheHighArc) {
    // Range 10 at speed 10 under 9.8: sin 2p = 0.98, so p = 39.26 or 50.74.
    const struct {
        bool high;
        // The two solutions add up to 90 degrees: 2p is about 78.52, so the low arc is 39.26 and
        // the high one 90 - 39.26 = 50.74.
        float pitch;
    } cases[] = {{false, 39.2606f}, {true, 50.7394f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.high);
        SpawnData d = AtTransform();
        d.aimMode = 2;
        d.aimPoint = PointSel(0, {0, 10, 0});
        d.launchSpeed = Num(10.0f);
        d.lobGravityScale = Num(1.0f);
        d.lobHighArc = c.high;
        gcEntity* e = nullptr;
        ASSERT_EQ(Run(d, &e), 1.0f);
        ASSERT_NE(e, nullptr);
        EXPECT_NEAR(Pitch(e), c.pitch, kTol);
        EXPECT_NEAR(Heading(e), 0.0f, kTol);
        const float rad = c.pitch * 0.0174532924f;
        // The low arc gives about (0, 7.74, 6.33) and the high arc the same two numbers swapped,
        // so a mix-up of the arcs shows in the velocity too.
        EXPECT_TRUE(Velocity(e).ApproxEqual(mVec3(0.0f, 10.0f * std::cos(rad), 10.0f * std::sin(rad)), 1e-2f));
    }
}

TEST_F(gcEntitySpawnTest, AnAimPointAtTheSpawnPositionAimsLevelAhead) {
    // The frame is turned and tilted on purpose: had the spawn kept the frame's angles for want of
    // a direction, the checks would see 45 and 10 instead of 0 and 0.
    transform.basis.SetHPR(45.0f, 10.0f, 0.0f);
    SpawnData d = AtTransform();
    d.aimMode = 2;
    d.aimPoint = PointSel(0, {0, 0, 0});
    d.launchSpeed = Num(3.0f);
    gcEntity* e = nullptr;
    ASSERT_EQ(Run(d, &e), 1.0f);
    ASSERT_NE(e, nullptr);
    EXPECT_NEAR(Heading(e), 0.0f, kTol);
    EXPECT_NEAR(Pitch(e), 0.0f, kTol);
    EXPECT_TRUE(Velocity(e).ApproxEqual(mVec3(0.0f, 3.0f, 0.0f), kTol));
}

TEST_F(gcEntitySpawnTest, OffsetsFollowTheFrameAndFinalAnglesOverride) {
    transform.position = mVec3(1.0f, 2.0f, 3.0f);
    transform.basis.SetHPR(90.0f, 0.0f, 0.0f);  // facing -X
    SpawnData d = AtTransform();
    d.offsetX = Num(1.0f);
    d.offsetY = Num(2.0f);
    // Replaces the heading of 90 instead of adding to it, which would give 45. The offsets are
    // still measured along the frame as it was before this turn.
    d.finalHeading = Num(-45.0f);
    d.rollOffset = Num(5.0f);
    gcEntity* e = nullptr;
    ASSERT_EQ(Run(d, &e), 1.0f);
    ASSERT_NE(e, nullptr);
    // X of the frame is +Y, its Y is -X: (1, 2, 3) + (0, 1, 0) + (-2, 0, 0).
    EXPECT_TRUE(e->GetLocalToWorld().position.ApproxEqual(mVec3(-1.0f, 3.0f, 3.0f), kTol));
    EXPECT_NEAR(Heading(e), -45.0f, kTol);
    EXPECT_NEAR(e->GetLocalToWorld().basis.GetR(), 5.0f, kTol);
    EXPECT_EQ(Velocity(e), mVec3(0.0f, 0.0f, 0.0f)) << "no speed, nothing inherited: no velocity";
}

TEST_F(gcEntitySpawnTest, ANodeIndexBecomesTheSuffixOfTheNodeName) {
    SpawnData d = AtTransform();
    d.locationNode = "Gun";
    // The fraction is dropped, not rounded: 2.7 gives the suffix 2.
    d.locationNodeIndex = Num(2.7f);
    bool ok = false;
    auto* node = dcast<Spawn*>(ReadNode(nodeharness::RecordFile(EntitySpawn(d)), &ok));
    ASSERT_NE(node, nullptr);
    cName name;
    Spawn::GetNode(&name, node->m_locationNode, node->m_locationNodeIndex);
    // The name was written as "Gun" and comes back in lower case.
    EXPECT_STREQ(name.Get(), "gun2");
    // AtTransform sets no launch speed, so this member serves as an index expression that is
    // absent.
    Spawn::GetNode(&name, node->m_locationNode, node->m_launchSpeed);
    EXPECT_STREQ(name.Get(), "gun") << "no index expression";
}

TEST_F(gcEntitySpawnTest, AttachingNeedsNoActiveParentPlacingDoes) {
    gcEntity* parent = Make({5.0f, 0.0f, 0.0f});
    ASSERT_FALSE(parent->IsActive());
    participants[0] = parent;
    SpawnData d = AtTransform();
    d.locationEntity = EntitySel(kParticipant1);
    // Set for both location kinds, so that the zero velocity after attaching shows the launch
    // being passed over, and the 4 after placing shows it being used.
    d.launchSpeed = Num(4.0f);
    d.locationKind = 2;
    gcEntity* e = nullptr;
    EXPECT_EQ(Run(d, &e), 1.0f);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->GetAttachParent(), parent);
    EXPECT_EQ(Velocity(e), mVec3(0.0f, 0.0f, 0.0f)) << "neither aimed nor launched";
    // The same data now places the entity at the parent without attaching it. This is refused
    // until the parent is active.
    d.locationKind = 3;
    EXPECT_EQ(Run(d, &e), 0.0f);
    EXPECT_EQ(e, nullptr);
    ExpectOneDestroyed();
    parent->Activate(true, false);
    EXPECT_EQ(Run(d, &e), 1.0f);
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(e->GetLocalToWorld().position.ApproxEqual(mVec3(5.0f, 0.0f, 0.0f), kTol));
    EXPECT_TRUE(Velocity(e).ApproxEqual(mVec3(0.0f, 4.0f, 0.0f), kTol));
    parent->Activate(false, false);
}

TEST_F(gcEntitySpawnTest, NoTemplateOrAFullActiveListClearsTheSlot) {
    SpawnData d = AtTransform();
    d.tmpl = TemplateSel({});
    // Probe is called directly below because Run would empty the slot itself and hide whether the
    // node clears it.
    data.m_pTempObjects[0] = points[3];  // something to be cleared
    bool ok = false;
    gcExpression* node = ReadNode(nodeharness::RecordFile(EntitySpawn(d)), &ok);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(Probe(node), 0.0f);
    EXPECT_EQ(data.m_pTempObjects[0], nullptr);
    EXPECT_EQ(gcEntity::s_nActiveEntities, savedActive);

    gcEntity* e = nullptr;
    // Only the counter is raised; no entities are made to fill the list.
    gcEntity::s_nActiveEntities = gcEntity::kMaxActiveEntities;
    EXPECT_EQ(Run(AtTransform(), &e), 0.0f);
    EXPECT_EQ(e, nullptr);
    EXPECT_EQ(gcEntity::s_nActiveEntities, gcEntity::kMaxActiveEntities) << "nothing made";
    // The counter is static, so a value left at the limit would make spawns in later tests fail.
    // The checks above are EXPECTs, which do not leave the test before this line.
    gcEntity::s_nActiveEntities = savedActive;
}

TEST_F(gcEntitySpawnTest, ASlotOutsideTheFiveWritesNothing) {
    // Valid slots are 0 to 4: one value lies just below, one just above and one far outside.
    for (int slot : {-1, 5, 1000000}) {
        SCOPED_TRACE(slot);
        SpawnData d = AtTransform();
        d.slot = slot;
        // All five slots are filled, so a write to any of them would show.
        for (cBase*& o : data.m_pTempObjects) o = points[3];
        bool ok = false;
        gcExpression* node = ReadNode(nodeharness::RecordFile(EntitySpawn(d)), &ok);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(Probe(node), 1.0f) << "the spawn still stands";
        for (cBase* o : data.m_pTempObjects) EXPECT_EQ(o, points[3]);
        EXPECT_EQ(gcEntity::s_pFirstDeleteEntity, nullptr);
    }
}

TEST_F(gcEntitySpawnTest, HarnessRow) {
    const nodeharness::NodeRow row{"gcDoEntitySpawn", "Entity Spawn", 224, 107, 4, 0, 15, 23,
                                   [&](uint32_t v) {
                                       // Built on AtTransform so that the node can spawn when the
                                       // harness runs it; only the version changes between calls.
                                       SpawnData d = AtTransform();
                                       d.version = v;
                                       return EntitySpawn(d);
                                   },
                                   6};
    nodeharness::CheckRow(row, *this);
}

}  // namespace
