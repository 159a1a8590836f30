// The cast, impulse and physics-operation actions read from written events and run on
// entities whose rigid-body controller simulates a ball of mass 2, in a physics world
// with static walls: what a cast hits and tells its handler, what a push does to the
// ball's velocity, and the node harness rows of the three classes.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/cManager.h"
#include "entity/gcControllerTemplates.h"
#include "entity/gcRigidBodyController.h"
#include "game/gcCamera.h"
#include "physics/eRigidBodyState.h"
#include "physics/eSimulatedController.h"
#include "script-nodes/entity/gcDoEntityCastRay.h"
#include "script-nodes/entity/gcDoEntityImpulse.h"
#include "script/gcEvent.h"
#include "script/gcValNumber.h"
#include "tests/collision/CollisionData.h"
#include "tests/entity/ControllerScene.h"
#include "tests/physics/SimulatedScene.h"
#include "tests/script-nodes/NodeFiles.h"
#include "tests/support/NodeHarness.h"
#include "tools/lib/EntityWorldActionWriter.h"
#include "tools/lib/ModelTemplateWriter.h"

namespace worldactions {

// What "OnCollide" was run with.
struct tHit {
    // Everything is copied, because the handler's parameters and stack record need not outlive the
    // cast. The two participants are plain pointers and are not owned.
    float params[4];
    cBase* p1;
    cBase* p2;
    mOCS frame;
    gcEventStackData::gcEnumParam enums[2];
};

// Stands in a cast's handler and writes down what the handler is given. Its Evaluate runs inside
// the handler's frame, so the current parameters and stack data are those the cast has prepared.
class tHitProbe : public gcAction {
    cDECLARE_TYPE(tHitProbe)
public:
    explicit tHitProbe(cBase* owner) : gcAction(owner) {}
    void AssignCopy(const cBase*) override {}
    float Evaluate() const override {
        const gcEventParams* p = gcEvent::GetCurParams();
        const gcEventStackData* d = gcEvent::GetCurStackData();
        tHit hit{{d->m_fParams[0], d->m_fParams[1], d->m_fParams[2], d->m_fParams[3]},
                 p->m_pParticipants[0],
                 p->m_pParticipants[1],
                 p->m_pTransform ? *p->m_pTransform : mOCS::Identity(),
                 {d->m_enumParams[0], d->m_enumParams[1]}};
        s_hits.push_back(hit);
        // The value 42 matches no distance used here, so a cast that answers 42 has passed on its
        // handler's return value. The kReturn flag below marks that value as returned; the 1 that
        // Evaluate gives is not what the tests see.
        gcEvent::GetCurStackData()->m_fReturnValue = 42.0f;
        gcEvent::GetCurStackData()->m_nFlags |= gcEventStackData::kReturn;
        return 1.0f;
    }
    // Static, because the probes sit inside nodes and the tests have no other hold on them. It
    // must be cleared before each cast whose hits are counted.
    static std::vector<tHit> s_hits;
};
cDEFINE_TYPE(tHitProbe, gcAction, 0x7E940A01u, "Test Hit Probe", nullptr, nullptr, 4, 0);
std::vector<tHit> tHitProbe::s_hits;

namespace {

using namespace fixture;
using Scene = ctlscene::ControllerScene<scenetest::SimulatedSceneTest>;
using Impulse = gcDoEntityApplyRigidBodyImpulse;
using Cast = gcDoEntityCastRay;

// The codes count from 1: kParticipant1 is participants[0] and kParticipant2 is participants[1].
constexpr int kParticipant1 = 1, kParticipant2 = 2;
constexpr float kPi = 3.14159265f;
// For hits on flat walls and for velocities. Hits on balls and bars, and casts with a radius, are
// compared to 1e-3.
constexpr float kTol = 1e-4f;

// The wall's triangles lie in the plane y = at, facing -Y, over x and z in [-10, 10].
std::vector<MeshSourceTriangle> Wall(float at, uint16_t surface) {
    std::vector<MeshSourceTriangle> tris(2);
    // The order of the corners sets the facing. The edges (20, 0, 0) and (0, 0, 20) have the cross
    // product (0, -400, 0), which points along -Y; swapping two corners would turn the wall away
    // from the casts.
    tris[0] = {{-10, at, -10}, {10, at, -10}, {-10, at, 10}, surface};
    tris[1] = {{10, at, -10}, {10, at, 10}, {-10, at, 10}, surface};
    return tris;
}

// The same facing -X in the plane x = at.
std::vector<MeshSourceTriangle> SideWall(float at, uint16_t surface) {
    std::vector<MeshSourceTriangle> tris(2);
    // Here the first edge runs along Z and the second along Y: (0, 0, 20) x (0, 20, 0) = (-400, 0,
    // 0), so the wall faces the origin when it stands at a positive x.
    tris[0] = {{at, -10, -10}, {at, -10, 10}, {at, 10, -10}, surface};
    tris[1] = {{at, 10, -10}, {at, -10, 10}, {at, 10, 10}, surface};
    return tris;
}

// A test sets participants, transform and stackData, makes its scene with Balls or Bars, and then
// runs nodes in one of two ways. Run wraps them in an event and gives the event's answer; Read
// with Probe evaluates a single node that the test can alter first. The harness uses the same
// functions through the NodeScene overrides.
class gcEntityWorldActionTest : public Scene, public nodeharness::NodeScene {
protected:
    void SetUp() override {
        Scene::SetUp();
        // The list is static and outlives the fixture, so it is emptied at both ends of a test.
        tHitProbe::s_hits.clear();
    }
    void TearDown() override {
        tHitProbe::s_hits.clear();
        Scene::TearDown();
    }

    // Entities of a solid ball of radius 0.5 and mass 2, undamped, its controller's
    // wake-up threshold as given.
    void Balls(float wakeUpThreshold = 0.0f) {
        modeltest::Collider ball{"ball", 0, -1};
        ball.typeId = 552;
        ball.radius = 0.5f;
        ball.containedRadius = 0.5f;
        ball.mass = 2.0f;
        // Must remain the inverse of the mass above, 1 / 2. The impulse tests rely on it: a push
        // of 20 gives a speed of 10.
        ball.invMass = 0.5f;
        // I = 2 m r^2 / 5 = 0.2.
        ball.invInertia = {5.0f, 5.0f, 5.0f};
        ball.linearAir = ball.angularAir = 1.0f;
        // 4/3 pi r^3, where 0.125 is 0.5 cubed.
        ball.volume = 4.0f / 3.0f * kPi * 0.125f;
        MakeMesh({ball}, {}, 1, 2);
        SimulatedConfigData config;
        config.name = "ball";
        SimulatedTemplateData tmpl;
        tmpl.base.configs = {SimulatedConfigRecord(config)};
        tmpl.base.hitMask = 0x1;
        tmpl.base.ignoreMask = 0;
        // Left at 0 everywhere but in the wake-up test, so that elsewhere even a small push moves
        // the ball.
        tmpl.wakeUpThreshold = wakeUpThreshold;
        auto* c = static_cast<gcRigidBodyControllerTemplate*>(gcRigidBodyControllerTemplate::New(&pool, nullptr));
        c->m_nFlags = 0;
        Entities(MakeTemplate({SimulatedTemplateRecord(tmpl)}), c, 0x7E94A);
    }
    // Can be null for an entity without a simulated controller, which is why Restore and Digest
    // check it first.
    static eSimulatedController* Sim(gcEntity* e) {
        return e->GetPrimaryController<gcRigidBodyController>()->GetSimulated();
    }
    // Reads the body of state 0, the only one a ball has. The entity must have a simulated
    // controller, as nothing is checked here.
    static eRigidBodyState* Body(gcEntity* e) { return Sim(e)->GetState(0)->body; }

    // --- Reading and running ---
    gcExpression* ReadNode(const std::vector<uint8_t>& bytes, bool* ok) override {
        gcExpression* node =
            nodefiles::ReadNode(disc, "node" + std::to_string(files++) + ".dat", bytes, &pool, ok);
        if (node) nodes.push_back(node);
        return node;
    }
    template <typename T>
    T* Read(const Node& node) {
        bool ok = false;
        // The cast gives null if the file produced a node of another class, so callers assert the
        // result before using it.
        auto* n = dcast<T*>(ReadNode(nodeharness::RecordFile(node), &ok));
        EXPECT_TRUE(ok);
        return n;
    }
    gcEventParams Params() {
        gcEventParams params;
        for (size_t i = 0; i < participants.size() && i < 4; ++i) params.m_pParticipants[i] = participants[i];
        // A pointer to the fixture's transform: moving the member before a run moves the place the
        // node starts from.
        params.m_pTransform = &transform;
        return params;
    }
    float Probe(const gcExpression* node) override {
        // A copy, so that what the node writes does not reach stackData or the next probe.
        // RunEvent hands over stackData itself.
        gcEventStackData data = stackData;
        // The stack keeps a pointer to the parameters: they must outlive it.
        const gcEventParams params = Params();
        gcEvent::gcStack frame(params, data, nullptr);
        return node->Evaluate();
    }
    float RunEvent(const std::vector<uint8_t>& eventFile, gcEvent** loaded) override {
        gcEvent* event = nodefiles::ReadEvent(disc, "nodeev" + std::to_string(files++) + ".dat", eventFile, &pool);
        nodes.push_back(event);
        if (loaded) *loaded = event;
        return event->Apply(Params(), stackData);
    }
    // The answer is the event's, so a test wraps its node in Return to see what that node gave.
    float Run(const Nodes& actions) { return RunEvent(EventFile(2, actions), nullptr); }
    cMemPool* Pool() override { return &pool; }
    void Restore() override {
        for (gcEntity* e : entities) {
            if (!Sim(e)) continue;
            // Velocities add up from push to push, so both are zeroed before the next case.
            // Positions are left as they are.
            Body(e)->SetLinearVelocity(mVec3(0.0f, 0.0f, 0.0f));
            Body(e)->SetAngularVelocity(mVec3(0.0f, 0.0f, 0.0f));
            // Leaves the body awake whatever the last run did. The physics-operation test starts
            // from this state.
            Sim(e)->SetSleepState(false, true);
        }
    }
    // Sums up the scene in one number for the harness: how many simulated entities are asleep.
    // Velocities do not enter into it.
    double Digest() override {
        double d = 0.0;
        for (gcEntity* e : entities)
            if (Sim(e)) d += Sim(e)->IsSleeping() ? 1.0 : 0.0;
        return d;
    }

    // Entities of two bars 1 long and 0.2 thick along +X from their origin, grouped
    // as one rigid body: collider 1 spans x 0..1 on node 2, collider 2 x 1..2 on node
    // 1, so no collider's index equals its shape's node.
    void Bars() {
        // Half sizes, with each box centred on its own position. The bars' near side therefore
        // lies 0.1 in front of their origin.
        const mVec3 half(0.5f, 0.1f, 0.1f);
        modeltest::Collider group = Box("chain", 0, half);
        group.typeId = 727;  // a constrained shape holding the bars
        // These are places in the colliders list below, so the group must stay first and the bars
        // must keep their order.
        group.members = {1, 2};
        // The second argument is the node, crossed on purpose: the bar at index 1 sits on node 2
        // and the bar at index 2 on node 1. A mix-up of the two numbers then shows in the results.
        std::vector<modeltest::Collider> colliders = {group, Box("left", 2, half, 1.0f, mVec3(0.5f, 0.0f, 0.0f)),
                                                      Box("right", 1, half, 1.0f, mVec3(1.5f, 0.0f, 0.0f))};
        std::vector<fixture::RecordWriter> joints;
        // Pins the free end of the left bar: its centre is at 0.5 and the joint 0.5 before that,
        // so the joint lies at the entity's origin.
        joints.push_back(Hinge(1, -1, mVec3(-0.5f, 0.0f, 0.0f), mVec3(0.0f, 0.0f, 0.0f), 0));
        // Both sides name the same spot, x = 1: 0.5 + 0.5 on the left bar and 1.5 - 0.5 on the
        // right one.
        joints.push_back(Hinge(1, 2, mVec3(0.5f, 0.0f, 0.0f), mVec3(-0.5f, 0.0f, 0.0f), 0));
        MakeMesh(colliders, std::move(joints), 1, 3);
        SimulatedConfigData config;
        config.name = "chain";
        SimulatedTemplateData tmpl;
        tmpl.base.configs = {SimulatedConfigRecord(config)};
        tmpl.base.hitMask = 0x1;
        tmpl.base.ignoreMask = 0;
        auto* c = static_cast<gcRigidBodyControllerTemplate*>(gcRigidBodyControllerTemplate::New(&pool, nullptr));
        c->m_nFlags = 0;
        Entities(MakeTemplate({SimulatedTemplateRecord(tmpl)}), c, 0x7E94B);
    }
    // A cast node of the data with the hit probe as its handler.
    Cast* ProbedCast(const CastData& d) {
        Cast* cast = Read<Cast>(EntityCastRay(d));
        // The probe makes the handler non-empty, which changes what the cast answers: the
        // handler's value in place of the distance.
        if (cast) cast->m_onCollide.GetActions().Insert(0, new (&pool, __FILE__, __LINE__) tHitProbe(&cast->m_onCollide));
        return cast;
    }

    // A cast from the event's transform (the origin facing +Y) of the length.
    CastData FromOrigin(float length) {
        CastData d;
        // Kind 6 takes the event's transform, so a test shifts the start by setting
        // transform.position.
        d.sourceKind = 6;
        d.length = Num(length);
        return d;
    }

    std::vector<cBase*> participants;
    mOCS transform = mOCS::Identity();
    gcEventStackData stackData;
    std::vector<cBase*> nodes;
    int files = 0;
};

// --- Casts -------------------------------------------------------------------------------------

TEST_F(gcEntityWorldActionTest, AnEmptyHandlerMakesTheCastADistanceProbe) {
    Balls();
    statics->Add(Wall(5.0f, 0));
    // With no handler the answer is the distance to the hit, and 0 stands for no hit. A miss gives
    // no other sign.
    const struct {
        const char* what;
        float length;
        uint32_t ignoreMask;
        float expected;
    } cases[] = {
        {"the wall is 5 ahead", 20.0f, 0, 5.0f},
        {"a cast of 4 stops short", 4.0f, 0, 0.0f},
        {"stone in the ignore mask passes through", 20.0f, 0x1, 0.0f},
        {"another mask's bit changes nothing", 20.0f, 0x2, 5.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CastData d = FromOrigin(c.length);
        d.ignoreMask = c.ignoreMask;
        EXPECT_NEAR(Run({Return(EntityCastRay(d))}), c.expected, kTol);
    }
}

TEST_F(gcEntityWorldActionTest, AHitRunsTheHandlerWithTheHitDescribed) {
    Balls();
    statics->Add(Wall(5.0f, 0));
    Cast* cast = Read<Cast>(EntityCastRay(FromOrigin(20.0f)));
    ASSERT_NE(cast, nullptr);
    cast->m_onCollide.GetActions().Insert(0, new (&pool, __FILE__, __LINE__) tHitProbe(&cast->m_onCollide));
    EXPECT_EQ(Probe(cast), 42.0f) << "the handler's value";
    // One cast runs its handler once, for a single hit.
    ASSERT_EQ(tHitProbe::s_hits.size(), 1u);
    const tHit& h = tHitProbe::s_hits[0];
    // Distance, the ray against the facing normal, no entity node, no shape number.
    EXPECT_NEAR(h.params[0], 5.0f, kTol);
    // The dot product of the ray (0, 1, 0) and the normal (0, -1, 0). A head-on hit gives -1.
    EXPECT_NEAR(h.params[1], -1.0f, kTol);
    EXPECT_EQ(h.params[2], -1.0f);
    EXPECT_EQ(h.params[3], -1.0f);
    EXPECT_EQ(h.p1, nullptr) << "the event's transform is no entity";
    EXPECT_TRUE(h.frame.position.ApproxEqual(mVec3(0.0f, 5.0f, 0.0f), kTol));
    // Forward along the normal; a normal along -Y takes +Z as up, so right is -X.
    EXPECT_TRUE(h.frame.basis.Y.ApproxEqual(mVec3(0.0f, -1.0f, 0.0f), kTol));
    EXPECT_TRUE(h.frame.basis.Z.ApproxEqual(mVec3(0.0f, 0.0f, 1.0f), kTol));
    // X is the cross product of Y and Z: (0, -1, 0) x (0, 0, 1) = (-1, 0, 0).
    EXPECT_TRUE(h.frame.basis.X.ApproxEqual(mVec3(-1.0f, 0.0f, 0.0f), kTol));
}

TEST_F(gcEntityWorldActionTest, OnlyGeometryMarkedEightGivesTheHitNodeAndItsShapesNumber) {
    Bars();
    // The bars reach 0.1 to the front, so a cast from y = 0 meets them at 4.9.
    gcEntity* bars = Make(At(0.0f, 5.0f, 0.0f));
    // A stone wall behind, right of the bars.
    eStaticModel* wall = statics->Add(Wall(8.0f, 0));
    const struct {
        const char* what;
        // Picks the target: 0.5 meets the left bar, 1.5 the right one, and 3 passes the bars' end
        // at x = 2 and goes on to the wall at 8.
        float x;
        bool marked;
        float distance;
        // Reported with or without the mark. Only the two numbers that follow depend on it.
        cBase* owner;
        // The first is the index of the collider hit and the second the node of its shape; -1
        // stands for neither being known.
        float node, shapeNumber;
    } cases[] = {
        {"an entity's model without the mark", 0.5f, false, 4.9f, bars, -1.0f, -1.0f},
        {"marked: collider 1, its shape on node 2", 0.5f, true, 4.9f, bars, 1.0f, 2.0f},
        {"marked: collider 2, its shape on node 1", 1.5f, true, 4.9f, bars, 2.0f, 1.0f},
        {"a marked wall belongs to no entity", 3.0f, true, 8.0f, nullptr, -1.0f, -1.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        tHitProbe::s_hits.clear();
        // Geom flag 0x8 on or off on both.
        const unsigned int on = c.marked ? 0x8u : 0u, off = c.marked ? 0u : 0x8u;
        // The flags persist from case to case, so each case sets or clears the bit outright on
        // both models.
        bars->GetModel().SetGeomFlagsOnOff(on, off);
        wall->SetGeomFlagsOnOff(on, off);
        transform.position = mVec3(c.x, 0.0f, 0.0f);
        Cast* cast = ProbedCast(FromOrigin(20.0f));
        ASSERT_NE(cast, nullptr);
        EXPECT_EQ(Probe(cast), 42.0f);
        ASSERT_EQ(tHitProbe::s_hits.size(), 1u);
        const tHit& h = tHitProbe::s_hits[0];
        EXPECT_NEAR(h.params[0], c.distance, 1e-3f);
        EXPECT_NEAR(h.params[1], -1.0f, kTol) << "the ray meets the facing side head on";
        EXPECT_EQ(h.params[2], c.node);
        EXPECT_EQ(h.params[3], c.shapeNumber);
        // Empty in every case, as these casts start from a transform and not from an entity. The
        // entity that was hit comes as the second participant.
        EXPECT_EQ(h.p1, nullptr);
        EXPECT_EQ(h.p2, c.owner);
    }
}

TEST_F(gcEntityWorldActionTest, TheHandlerGetsTheEnumerationsOfTheOwnSurfaceAgainstTheHitOne) {
    // The scene's surface table read again with the same surfaces, now naming entries:
    // stone, mud and wood default to e0, e1 and e2; the pair stone-wood names e3 and e1.
    constexpr uint32_t kEnums = 0x7E94;
    cEnumeration* names = Create<cEnumeration>(cGUID(coltest::kEnumerationId, kEnums));
    ASSERT_NE(names, nullptr);
    coltest::EnumPair e[4];
    // Each new entry's pair is kept in e, so that the table can be written with its handle and the
    // results compared with the same pair.
    for (coltest::EnumPair& entry : e) ASSERT_NE(names->CreateSubObject(cEnumerationEntry::Type(), &entry), nullptr);
    coltest::TableData data = coltest::GroundTable();
    for (int i = 0; i < 3; ++i) {
        data.properties[i].defaultEnum = coltest::AssetRef(coltest::kEnumerationId, kEnums);
        data.properties[i].defaultEntry = e[i].GetSubHandle().GetValue();
    }
    coltest::PairData stoneWood = coltest::Pair(0, 2);
    // Both sides of the pair refer to one enumeration and differ only in the entry they name.
    stoneWood.enum1 = stoneWood.enum2 = coltest::AssetRef(coltest::kEnumerationId, kEnums);
    stoneWood.entry1 = e[3].GetSubHandle().GetValue();
    stoneWood.entry2 = e[1].GetSubHandle().GetValue();
    data.pairs = {stoneWood};
    // The table is read again in place instead of being replaced, so the instance already in use
    // gets the new contents.
    eSurfacePropertyTable* table = eSurfacePropertyTable::s_pInstance;
    ASSERT_NE(table, nullptr);
    fixture::DataFileWriter w;
    coltest::WriteTable(w, 3, "Surfaces", data);
    Open(w.Finish());
    ASSERT_TRUE(table->Read(file, &pool));
    ASSERT_EQ(table->GetNumProperties(), 3);

    // Stone ahead at y = 5; wood to the side at x = 6, faced by turning to -90.
    statics->Add(Wall(5.0f, 0));
    // The two walls cross, but each is the nearest along its own direction: heading 0 meets stone
    // at 5 and heading -90 meets wood at 6.
    statics->Add(SideWall(6.0f, 2));
    enum { kStone = 0, kMud = 1, kWood = 2, kNone = -1 };
    const coltest::EnumPair none;
    const struct {
        const char* what;
        float heading;
        int own;  // the stored surface, kNone: the selector is not set
        bool hasOffset;
        float offset;
        // The first belongs to the cast's own surface and the second to the surface hit. Where a
        // pair exists, its entries come in the pair's order, so wood against stone and stone
        // against wood both give e3, e1.
        int first, second;  // expected entries, -1 empty
    } cases[] = {
        {"no own surface: nothing, then stone's default", 0.0f, kNone, false, 0.0f, -1, 0},
        {"wood against stone: the pair's two in its order", 0.0f, kWood, false, 0.0f, 3, 1},
        {"stone against wood: the same pair", -90.0f, kStone, false, 0.0f, 3, 1},
        {"mud against stone: no pair, each one's default", 0.0f, kMud, false, 0.0f, 1, 0},
        {"wood against wood: no pair", -90.0f, kWood, false, 0.0f, 2, 2},
        {"stone one place on is mud", 0.0f, kStone, true, 1.0f, 1, 0},
        {"stone two places on is wood", 0.0f, kStone, true, 2.0f, 3, 1},
        {"three places on is past the table", 0.0f, kStone, true, 3.0f, -1, 0},
        {"a negative offset names nothing", 0.0f, kWood, true, -1.0f, -1, 0},
        {"an offset of 0 keeps mud, here against wood", -90.0f, kMud, true, 0.0f, 1, 2},
    };
    // Turns the case's number into the pair to compare with; -1 gives the empty one.
    auto entry = [&](int i) { return i < 0 ? none : e[i]; };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        tHitProbe::s_hits.clear();
        CastData d = FromOrigin(20.0f);
        d.heading = Num(c.heading);
        Cast* cast = ProbedCast(d);
        ASSERT_NE(cast, nullptr);
        if (c.own != kNone) {
            // Set on the node after reading. The selection then names the table's property
            // directly.
            cast->m_surface.m_selection.m_source = 1;
            cast->m_surface.m_selection.m_property = table->Get(c.own);
        }
        // Counts on from the chosen surface's index: stone is 0, so 1 leads to mud and 2 to wood,
        // while 3 is outside the table's 0 to 2. Wood with -1 would come to mud, 2 - 1 = 1, but a
        // negative offset gives no surface at all.
        if (c.hasOffset) cast->m_surface.m_offset = new (&pool, __FILE__, __LINE__) gcValNumber(nullptr, c.offset);
        EXPECT_EQ(Probe(cast), 42.0f);
        ASSERT_EQ(tHitProbe::s_hits.size(), 1u);
        const tHit& h = tHitProbe::s_hits[0];
        // Confirms which wall was met before its entries are compared.
        EXPECT_NEAR(h.params[0], c.heading == 0.0f ? 5.0f : 6.0f, kTol);
        EXPECT_TRUE(h.enums[0] == entry(c.first));
        EXPECT_TRUE(h.enums[1] == entry(c.second));
    }
}

TEST_F(gcEntityWorldActionTest, ARadiusThatIsNotPositiveCastsNothing) {
    Balls();
    statics->Add(Wall(5.0f, 0));
    CastData d = FromOrigin(20.0f);
    // A radius that is given but is 0 does not fall back to a thin ray, which would have answered
    // 5.
    d.radius = Num(0.0f);
    EXPECT_EQ(Run({Return(EntityCastRay(d))}), 0.0f);
    d.radius = Num(1.0f);
    // The sphere's centre stops one radius short of the wall.
    EXPECT_NEAR(Run({Return(EntityCastRay(d))}), 4.0f, 1e-3f);
    // Changes only the place the distance is measured to: 4 to the sphere's centre, 4 + 1 = 5 to
    // the point where it touches.
    d.contactPoint = true;
    EXPECT_NEAR(Run({Return(EntityCastRay(d))}), 5.0f, 1e-3f) << "the contact point lies on the wall";
}

TEST_F(gcEntityWorldActionTest, OnlyTheFirstEightListedEntitiesAreIgnored) {
    Balls();
    // Nine balls in a row at y = 2 .. 10, named by the four participants and five temp objects.
    std::vector<gcEntity*> row;
    for (int i = 0; i < 9; ++i) row.push_back(Make(At(0.0f, 2.0f + static_cast<float>(i), 0.0f)));
    participants = {row[0], row[1], row[2], row[3]};
    // Temp object i holds ball 4 + i, which stands at y = 6 + i.
    for (int i = 0; i < 5; ++i) stackData.m_pTempObjects[i] = row[4 + i];
    CastData d = FromOrigin(20.0f);
    // Participants 1 to 4, temp objects 0 and 1 (11, 12) and 2 to 4 (16 to 18).
    d.ignore = {1, 2, 3, 4, 11, 12, 16, 17, 18};
    // The ninth ball's near side, 10 - 0.5 ahead.
    EXPECT_NEAR(Run({Return(EntityCastRay(d))}), 9.5f, 1e-3f);
    // Listed last, the first ball is not ignored: its near side is 1.5 ahead.
    d.ignore = {2, 3, 4, 11, 12, 16, 17, 18, 1};
    EXPECT_NEAR(Run({Return(EntityCastRay(d))}), 1.5f, 1e-3f);
}

TEST_F(gcEntityWorldActionTest, AnEndObjectFartherThanTheLengthIsReached) {
    Balls();
    statics->Add(Wall(20.0f, 0));
    gcEntity* from = Make(At(0.0f, 0.0f, 0.0f));
    gcEntity* to = Make(At(0.0f, 3.0f, 0.0f));
    participants = {from, to};
    CastData d;
    d.sourceKind = 3;
    d.length = Num(10.0f);
    d.end = DesiredEntity(kParticipant2);
    // Both balls lie on the line of the cast, so both are ignored and only the wall can be hit.
    d.ignore = {kParticipant1, kParticipant2};
    EXPECT_EQ(Run({Return(EntityCastRay(d))}), 0.0f) << "a cast of 10 falls short of the wall";
    // The end object now lies 30 away, farther than the length of 10. The cast runs the full 30
    // and so meets the wall at 20. At 3 away the object did not shorten or lengthen the 10.
    to->GetModel().SetLocalToWorld(At(0.0f, 30.0f, 0.0f));
    EXPECT_NEAR(Run({Return(EntityCastRay(d))}), 20.0f, 1e-3f);
    d.end = DesiredEntity(3);
    EXPECT_EQ(Run({Return(EntityCastRay(d))}), 0.0f) << "an end object that resolves to nothing";
}

TEST_F(gcEntityWorldActionTest, OlderDataTakesItsOffsetReferencesFromTheSourceKind) {
    const struct {
        int kind;
        // The expected start values are the axes used in the start-offset test: 1 the world's, 2
        // the source's, 3 the cast's own. Kinds 1 and 6 share one pair of references, 2 and 5
        // another, 3 and 4 the third.
        int start, end;
    } cases[] = {{1, 3, 1}, {2, 1, 1}, {3, 2, 4}, {4, 2, 4}, {5, 1, 1}, {6, 3, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        CastData d;
        // Data of this version is given no references by the test, so the node has to derive them
        // from the source kind on reading.
        d.version = 24;
        d.sourceKind = c.kind;
        Cast* cast = Read<Cast>(EntityCastRay(d));
        ASSERT_NE(cast, nullptr);
        EXPECT_EQ(cast->m_nStartOffsetReference, c.start);
        EXPECT_EQ(cast->m_nEndOffsetReference, c.end);
    }
}

TEST_F(gcEntityWorldActionTest, AStartOffsetIsMeasuredAlongTheAxesItsReferenceNames) {
    Balls();
    statics->Add(Wall(5.0f, 0));
    statics->Add(SideWall(6.0f, 0));
    // Heading -90 turns the cast to face +X; its own X axis is then -Y.
    const struct {
        const char* what;
        float heading;
        int reference;
        float x, y;
        // Each is the wall's coordinate less the start's: 5 - 2 = 3 ahead and 6 - (-2) = 8 to the
        // side. In the third case -2 along an X axis of (0, -1, 0) moves the start to y = 2 and
        // leaves x at 0, so 6 remain.
        float expected;
    } cases[] = {
        {"unturned, 2 along Y: 3 to the wall ahead", 0.0f, 1, 0.0f, 2.0f, 3.0f},
        {"turned, -2 along the world's X: 8 to the side wall", -90.0f, 1, -2.0f, 0.0f, 8.0f},
        {"turned, -2 along the cast's X moves to y = 2: 6 to it", -90.0f, 3, -2.0f, 0.0f, 6.0f},
        {"the source's axes are the unturned ones", -90.0f, 2, -2.0f, 0.0f, 8.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CastData d = FromOrigin(20.0f);
        d.heading = Num(c.heading);
        d.startReference = c.reference;
        d.startOffset = {Num(c.x), Num(c.y), nullptr};
        EXPECT_NEAR(Run({Return(EntityCastRay(d))}), c.expected, kTol);
    }
}

TEST_F(gcEntityWorldActionTest, CamerasAndTheScreenPointSourceTheirCasts) {
    Balls();
    statics->Add(Wall(5.0f, 0));
    gcCamera camera;
    const eViewport screen(0, 0, 640, 480);
    camera.GetUpdateCamera().SetViewport(&screen, false);
    mOCS view = mOCS::Identity();
    // The view stands aside from the camera's own place, at x = 1 against the origin. Only a cast
    // from the view's frame has the end object in line.
    view.position = mVec3(1.0f, 0.0f, 0.0f);
    camera.GetUpdateCamera().SetCameraToWorld(view, false, false);
    // Declared after the camera, so it is destroyed first and the current camera is never left
    // pointing at one that is gone.
    gcCameraSetCurrent current(&camera);
    // The end object of kind 4, in the way of every cast and passed by each.
    participants = {Make(At(1.0f, 3.0f, 0.0f))};
    // Read from the camera instead of written as a number, because the expected distance of kind 5
    // depends on it.
    const float nearPlane = camera.GetUpdateCamera().GetNear();
    ASSERT_GT(nearPlane, 0.0f);
    const struct {
        const char* what;
        int kind;
        float expected;
    } cases[] = {
        {"the camera's own place and angles: the origin", 2, 5.0f},
        {"its view's frame, aimed at an end object", 4, 5.0f},
        {"the screen centre lies on the near plane; the offset's Y is no offset", 5, 5.0f - nearPlane},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CastData d = FromOrigin(20.0f);
        d.sourceKind = c.kind;
        d.camera = CameraSel(6);  // the current camera
        d.ignore = {kParticipant1};
        // An offset of 2 along Y would leave 3 less the near plane if it were counted; the
        // expected value shows that it is not.
        if (c.kind == 5) d.startOffset = {Num(0.0f), Num(2.0f), Num(0.0f)};
        if (c.kind == 4) d.end = DesiredEntity(kParticipant1);
        EXPECT_NEAR(Run({Return(EntityCastRay(d))}), c.expected, kTol);
    }
    // Without a camera nothing is cast.
    gcCameraSetCurrent none(nullptr);
    // The same kind of cast met the wall at 5 above, so the 0 can only come from there being no
    // camera.
    CastData d = FromOrigin(20.0f);
    d.sourceKind = 2;
    d.camera = CameraSel(6);
    EXPECT_EQ(Run({Return(EntityCastRay(d))}), 0.0f);
}

// --- Impulses ------------------------------------------------------------------------------------

TEST_F(gcEntityWorldActionTest, APositionedImpulseAtTheCentreChangesOnlyTheVelocity) {
    Balls();
    gcEntity* e = Make(At(0.0f, 0.0f, 5.0f));
    participants = {e};
    const struct {
        bool isImpulse;
        // As an impulse, 20 is divided by the mass of 2 and gives 10. Otherwise it is taken as the
        // change of velocity itself and gives 20.
        float expected;
    } cases[] = {{true, 10.0f}, {false, 20.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.isImpulse);
        // Without this the second push would add to the speed of 10 left by the first.
        Restore();
        ImpulseData d;
        d.magnitude = Num(20.0f);
        d.isImpulse = c.isImpulse;
        EXPECT_EQ(Run({Return(EntityApplyImpulse(d))}), 1.0f);
        EXPECT_TRUE(Body(e)->GetLinearVelocity().ApproxEqual(mVec3(0.0f, c.expected, 0.0f), kTol));
        // The push goes through the centre of mass and has no lever arm, so it causes no spin.
        EXPECT_TRUE(Body(e)->GetAngularVelocity().ApproxEqual(mVec3(0.0f, 0.0f, 0.0f), kTol));
    }
}

TEST_F(gcEntityWorldActionTest, APushBelowTheWakeUpThresholdIsDropped) {
    Balls(10.0f);
    gcEntity* e = Make(At(0.0f, 0.0f, 5.0f));
    participants = {e};
    ASSERT_TRUE(Sim(e)->HasWakeUpThreshold());
    ImpulseData d;
    d.magnitude = Num(5.0f);
    // The answer is 1 even though nothing moves: a dropped push does not count as a failure.
    EXPECT_EQ(Run({Return(EntityApplyImpulse(d))}), 1.0f);
    EXPECT_EQ(Body(e)->GetLinearVelocity(), mVec3(0.0f, 0.0f, 0.0f));
    EXPECT_TRUE(Sim(e)->HasWakeUpThreshold());
    EXPECT_TRUE(Sim(e)->IsSleeping());
    d.magnitude = Num(20.0f);
    EXPECT_EQ(Run({Return(EntityApplyImpulse(d))}), 1.0f);
    EXPECT_FALSE(Sim(e)->HasWakeUpThreshold()) << "broken";
    EXPECT_FALSE(Sim(e)->IsSleeping());
    // 20 / 2 = 10. The earlier push of 5 was not saved up, or the speed would be 25 / 2 = 12.5.
    EXPECT_TRUE(Body(e)->GetLinearVelocity().ApproxEqual(mVec3(0.0f, 10.0f, 0.0f), kTol));
}

TEST_F(gcEntityWorldActionTest, ABlastPushesAwayFromItsCentreByDistance) {
    Balls();
    gcEntity* e = Make(At(0.0f, 0.0f, 5.0f));
    participants = {e};
    ImpulseData d;
    d.kind = 4;
    d.positionReference = 4;  // the event's transform
    // The ball is at z = 5, so the blast's centre lies 2.5 below it, half the radius.
    transform.position = mVec3(0.0f, 0.0f, 2.5f);
    d.magnitude = Num(10.0f);
    d.radius = Num(5.0f);
    d.isImpulse = false;
    // s = M (R - d) / R times the mass: 10 * 2.5 / 5 * 2 = 10, all of it along +Z
    // through the centre and the support point in line: 10 / 2 = 5 units/s, no spin.
    EXPECT_EQ(Run({Return(EntityApplyImpulse(d))}), 1.0f);
    EXPECT_TRUE(Body(e)->GetLinearVelocity().ApproxEqual(mVec3(0.0f, 0.0f, 5.0f), kTol));
    EXPECT_TRUE(Body(e)->GetAngularVelocity().ApproxEqual(mVec3(0.0f, 0.0f, 0.0f), kTol));

    Restore();
    d.radius = Num(0.0f);
    // A radius of 0 is answered with 1 and pushes nothing.
    EXPECT_EQ(Run({Return(EntityApplyImpulse(d))}), 1.0f);
    EXPECT_EQ(Body(e)->GetLinearVelocity(), mVec3(0.0f, 0.0f, 0.0f));
    // With is impulse on the ball shows the blast its cross-section, pi r^2.
    d.radius = Num(5.0f);
    // No Restore is needed here, since the blast of radius 0 has left the ball at rest.
    d.isImpulse = true;
    EXPECT_EQ(Run({Return(EntityApplyImpulse(d))}), 1.0f);
    // The strength is 10 * 2.5 / 5 = 5, the cross-section pi * 0.25 is about 0.785, and the mass
    // is 2: 5 * 0.785 / 2 is about 1.96.
    EXPECT_NEAR(Body(e)->GetLinearVelocity().z, 5.0f * kPi * 0.25f / 2.0f, 1e-3f);
}

TEST_F(gcEntityWorldActionTest, BodiesByColliderIndexAndReferencesOutsideTheirRanges) {
    Balls();
    gcEntity* e = Make(At(0.0f, 0.0f, 5.0f));
    participants = {e};
    const int colliders = e->GetModel().GetNumColliderStates();
    // The cases depend on a single collider, which makes index 1 the first one outside the range.
    ASSERT_EQ(colliders, 1);
    const struct {
        const char* what;
        int selection;
        float index;
        int position, direction;
        float expected;
    } cases[] = {
        {"collider 0", 2, 0.0f, 3, 3, 1.0f},
        {"index = count", 2, 1.0f, 3, 3, 0.0f},
        {"index -1", 2, -1.0f, 3, 3, 0.0f},
        {"selection 3", 3, 0.0f, 3, 3, 0.0f},
        {"position reference 2", 0, 0.0f, 2, 3, 0.0f},
        {"direction reference 5", 0, 0.0f, 3, 5, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Restore();
        ImpulseData d;
        d.magnitude = Num(20.0f);
        d.bodySelection = c.selection;
        d.colliderIndex = Num(c.index);
        d.positionReference = c.position;
        d.directionReference = c.direction;
        EXPECT_EQ(Run({Return(EntityApplyImpulse(d))}), c.expected);
        // The answer doubles as a factor: 1 * 10 is the speed that 20 gives a mass of 2, and 0 *
        // 10 means that a refused push left the ball still.
        EXPECT_EQ(Body(e)->GetLinearVelocity().y, c.expected * 10.0f) << "applied only when it answered 1";
    }
}

TEST_F(gcEntityWorldActionTest, OlderKindsAndReferencesAreConverted) {
    const struct {
        uint32_t version;
        int kind, position;
        const char* node;
        // The new kind depends on the old kind and the old position together: kind 1 becomes 6
        // with position 2 but 5 with position 0. A named node changes position 3 to 5, and the
        // unknown position 9 ends up like position 1 without a node.
        int wantKind, wantPosition, wantDirection;
    } cases[] = {
        {6, 1, 2, "", 6, 3, 3}, {6, 1, 0, "", 5, 4, 3}, {5, 0, 2, "", 3, 3, 3},
        {4, 0, 1, "", 2, 3, 3}, {4, 0, 1, "hand", 2, 5, 3}, {6, 0, 9, "", 2, 3, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.version << " " << c.kind << " " << c.position << " " << c.node);
        ImpulseData d;
        d.version = c.version;
        d.kind = c.kind;
        d.positionReference = c.position;
        d.node = c.node;
        Impulse* n = Read<Impulse>(EntityApplyImpulse(d));
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->m_nKind, c.wantKind);
        EXPECT_EQ(n->m_nPositionReference, c.wantPosition);
        EXPECT_EQ(n->m_nDirectionReference, c.wantDirection);
        // Whatever the old kind and position, the body is selected by index.
        EXPECT_EQ(n->m_nBodySelection, Impulse::kByIndex);
    }
}

TEST_F(gcEntityWorldActionTest, ThePhysicsOperationSleepsWakesAndLocks) {
    Balls();
    gcEntity* e = Make(At(0.0f, 0.0f, 5.0f));
    participants = {e};
    // Starts from an awake ball, so that the first operation has something to change.
    Restore();
    ASSERT_FALSE(Sim(e)->IsSleeping());
    EXPECT_EQ(Run({Return(EntityPhysicsOp(0, nullptr, Num(1.0f)))}), 1.0f);
    EXPECT_TRUE(Sim(e)->IsSleeping());
    // The same operation works both ways: the value 1 puts the ball to sleep and 0 wakes it.
    EXPECT_EQ(Run({Return(EntityPhysicsOp(0, nullptr, Num(0.0f)))}), 1.0f);
    EXPECT_FALSE(Sim(e)->IsSleeping());
    EXPECT_EQ(Run({Return(EntityPhysicsOp(1, nullptr, Num(1.0f)))}), 1.0f);
    EXPECT_TRUE(Sim(e)->AreJointsLocked());
    // Operation 2 is answered with 0, as is a selected participant that is not there.
    EXPECT_EQ(Run({Return(EntityPhysicsOp(2, nullptr, Num(1.0f)))}), 0.0f);
    EXPECT_EQ(Run({Return(EntityPhysicsOp(0, EntitySel(kParticipant2), Num(1.0f)))}), 0.0f);
}

// --- Harness rows --------------------------------------------------------------------------------

TEST_F(gcEntityWorldActionTest, HarnessRows) {
    Balls();
    statics->Add(Wall(5.0f, 0));
    // At x = 30 the ball is clear of the cast along Y and still serves the other two rows as
    // participant 1.
    gcEntity* e = Make(At(30.0f, 0.0f, 5.0f));
    participants = {e};
    const nodeharness::NodeRow rows[] = {
        {"gcDoEntityCastRay", "Entity Cast Ray", 281, 107, 4, 0x80, 16, 25,
         [&](uint32_t v) {
             CastData d = FromOrigin(20.0f);
             d.version = v;
             return EntityCastRay(d);
         },
         5},
        {"gcDoEntityApplyRigidBodyImpulse", "Entity Apply Impulse", 450, 107, 4, 0, 4, 8,
         [&](uint32_t v) {
             ImpulseData d;
             d.version = v;
             d.magnitude = Num(20.0f);
             return EntityApplyImpulse(d);
         },
         3},
        {"gcDoEntityPhysicsOp", "Entity Physics Op", 4251979870u, 107, 4, 0, 1, 1,
         [&](uint32_t v) { return EntityPhysicsOp(0, nullptr, Num(1.0f), v); }, 2},
    };
    for (const auto& row : rows) {
        nodeharness::CheckRow(row, *this);
        // The impulse and the sleep operation change the ball, so each row hands it on at rest and
        // awake.
        Restore();
    }
}

}  // namespace
}  // namespace worldactions
