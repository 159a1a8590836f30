// Entity predicates, direction, distance and velocity read from ScriptWriter data and
// run on entities of a template with a primary and a partial controller: the node
// harness rows, then each value's cases against answers worked out by hand.
#include "script-nodes/entity/gcDecalActions.h"
#include "script-nodes/entity/gcEntityGeometryValues.h"
#include "script-nodes/entity/gcEntityPredicates.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "effects/eDecalSystem.h"
#include "entity/gcEntity.h"
#include "entity/gcEntityController.h"
#include "entity/gcEntityTemplate.h"
#include "entity/gcControllerTemplates.h"
#include "navigation/ePoint.h"
#include "network/netgame/gcNetGame.h"
#include "network/nwNetworkManager.h"
#include "network/nwSocket.h"
#include "render/eRendererConfig.h"
#include "render/eSpriteSimple.h"
#include "scene/eWorld.h"
#include "sdk/hostcontrol_dgram.h"
#include "tests/script-nodes/NodeSceneFixture.h"
#include "tests/support/NetMachines.h"
#include "tools/lib/EntityQueryNodeWriter.h"

// A partial controller of no particular kind, so that activation alone shows.
class gcQnPartial : public gcPartialEntityController {
    cDECLARE_TYPE(gcQnPartial)
    explicit gcQnPartial(cBase* owner) : gcPartialEntityController(owner) {}
};
// Template half of the test pair: tmpl holds one of these in its partial controller list, and the
// partial controller tests look for the matching controller at index 0 of the spawned entity.
class gcQnPartialTemplate : public gcPartialEntityControllerTemplate {
    cDECLARE_TYPE(gcQnPartialTemplate)
    explicit gcQnPartialTemplate(cBase* owner) : gcPartialEntityControllerTemplate(owner) {}
    // Names the controller class that belongs to this template, which ties the two test types
    // together.
    const cType* GetInstanceType() const override { return gcQnPartial::Type(); }
};
cDEFINE_TYPE(gcQnPartial, gcPartialEntityController, 0x7E950001u, "Test Query Partial", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcQnPartialTemplate, gcPartialEntityControllerTemplate, 0x7E950002u, "Test Query Partial Template",
             nullptr, nullptr, 4, 0);

namespace nodetest {
namespace {

using namespace fixture;
using Dir = gcValEntityDirection;
using Dist = gcValEntityDistance;

// Absolute tolerance for EXPECT_NEAR, in degrees for angles and world units for lengths, because
// hand-worked answers such as 45 pass through float trigonometry and square roots.
constexpr float kTol = 1e-3f;

// Builds a frame from a position and heading, pitch and roll in degrees. Heading 0 faces +Y and
// grows toward -X, so a frame turned to 90 has the forward axis (-1, 0, 0), and a place at (-10,
// 10, 0) lies at heading 45 from the origin.
mOCS At(float x, float y, float z, float h = 0.0f, float p = 0.0f, float r = 0.0f) {
    mOCS f;
    f.basis.SetHPR(h, p, r);
    f.position = mVec3(x, y, z);
    return f;
}

// Holds a source and a target entity of the same template and evaluates nodes with them as
// participants. Tests change the entities, participants or hit, then evaluate again; the overrides
// below pick up the current values on each call.
class gcEntityQueryTest : public NodeSceneTest {
protected:
    void SetUp() override {
        NodeSceneTest::SetUp();
        // The enumeration comes first because both controller templates take their names from it:
        // entry 0 for the primary controller, entry 1 for the partial one.
        names = MakeEnum(40, 2);
        tmpl = Make<gcEntityTemplate>(20);
        // A template that resolves but has no entity here, so the validity test can tell a wrong
        // template from one that cannot be found.
        other = Make<gcEntityTemplate>(21);
        auto* primary = static_cast<gcSimpleControllerTemplate*>(gcSimpleControllerTemplate::New(&objects, tmpl));
        primary->m_name = names->Get(0);
        tmpl->m_controllerTemplates.Add(primary);
        auto* partial = static_cast<gcQnPartialTemplate*>(gcQnPartialTemplate::New(&objects, tmpl));
        partial->m_name = names->Get(1);
        tmpl->m_partialControllerTemplates.Add(partial);
        // The entities are spawned after both controller templates are in tmpl, because Spawn
        // resets the entity and selects primary controller 0.
        source = Spawn(30);
        target = Spawn(31);
        // The order matters: Source() selects the first participant and Target() the second.
        participants = {source, target};
    }
    void TearDown() override {
        // These are statics that outlive the test. The server test sets them, and a failed
        // assertion there can skip its own reset, which would leave later tests in a network game.
        gcNetGame::s_nFlags = 0;
        gcNetGame::s_nClientId = 0;
        NodeSceneTest::TearDown();
    }

    // Runs under the hit frame when one is set, as a cast's events do.
    float Probe(const gcExpression* node) override {
        selecttest::Frame frame(participants);
        // Read at each evaluation, so a test can set or clear hit between two evaluations of the
        // same data.
        frame.params.m_pTransform = hit;
        return gcEvaluate(node);
    }
    float RunEvent(const std::vector<uint8_t>& eventFile, gcEvent** loaded) override {
        gcEventParams params;
        // Passes on at most two participants, while Probe hands the whole list to its frame. With
        // an empty list the params keep their initial participants.
        for (size_t i = 0; i < participants.size() && i < 2; ++i) params.m_pParticipants[i] = participants[i];
        params.m_pTransform = hit;
        gcEvent* event = Load(eventFile);
        // Handed out even when loading failed, so that a caller can tell a null event from one
        // that ran and gave 0.0.
        if (loaded) *loaded = event;
        return event ? event->Apply(params, gcEventStackData()) : 0.0f;
    }

    // The harness reads a node for every cut and flipped bit; each is done with
    // before the next is read, so only the newest is kept.
    gcExpression* ReadNode(const std::vector<uint8_t>& recordFile, bool* ok) override {
        // Once recycle is on, the node from the previous read is deleted here, so a pointer kept
        // from that read must not be used again.
        if (recycle && !read.empty()) {
            delete read.back();
            read.pop_back();
        }
        return NodeSceneTest::ReadNode(recordFile, ok);
    }

    // Gives an entity of tmpl that is reset and has its first primary controller selected. The
    // controller name test relies on this to find entry 0 active without further setup.
    gcEntity* Spawn(unsigned int n) {
        gcEntity* e = MakeEntity(n, tmpl);
        e->Reset(&objects, true);
        e->SetPrimaryController(0);
        return e;
    }
    Embed Named(unsigned int n) { return EntitySel(gcDesiredEntityHelper::kNamed, R<gcEntity>(n)); }
    // The fourth participant, never given: a selector that finds nothing.
    Embed Nobody() { return EntitySel(gcDesiredEntityHelper::kParticipant1 + 3); }
    Embed Source() { return EntitySel(gcDesiredEntityHelper::kParticipant1); }
    Embed Target() { return EntitySel(gcDesiredEntityHelper::kParticipant1 + 1); }
    // Selects an entry by its enumeration and its sub handle. The enumeration was made with two
    // entries, so i is 0 or 1.
    EntrySel Entry(int i) {
        return EntrySel{gcDesiredEnumerationEntryHelper::kEntry, 0, R<cEnumeration>(40),
                        names->Get(i).GetSubHandle().GetValue()};
    }
    // The source at the origin facing +Y, the target at p.
    DirectionData Aim(float x, float y, float z) {
        // The data holds selectors, not places, so the position lives in the target itself: a
        // later Aim or Toward also changes what earlier data evaluates to. The target's rotation
        // is put back to zero as well.
        target->SetLocalToWorld(At(x, y, z));
        DirectionData d;
        d.source = Source();
        d.target = Target();
        d.targetKind = Dir::kEntity;
        return d;
    }
    float Direction(const DirectionData& d) { return Eval(Node<Dir>(EntityDirection(d))); }
    // The distance counterpart of Aim. The target kind stays at the writer's default, which
    // measures to the target entity, as the plain distance of 10 in the target kinds test shows.
    DistanceData Toward(float x, float y, float z) {
        target->SetLocalToWorld(At(x, y, z));
        DistanceData d;
        d.source = Source();
        d.target = Target();
        return d;
    }
    float Distance(const DistanceData& d) { return Eval(Node<Dist>(EntityDistance(d))); }
    // Writes the controller state directly and runs no simulation step, so the entity has a
    // velocity but stays where the test put it.
    void SetVelocity(gcEntity* e, const mVec3& v) { e->GetCommonControllerState()->velocity = v; }

    cEnumeration* names = nullptr;
    // Meant for the harness runs, which read very many nodes. Tests that hold two nodes at once,
    // such as the active and local pair, need it false.
    bool recycle = false;
    // Borrowed pointer to a frame owned by the test, usually a local, which must outlive the
    // evaluations. Null stands for an event without a transform.
    mOCS* hit = nullptr;
    gcEntityTemplate* tmpl = nullptr;
    gcEntityTemplate* other = nullptr;
    gcEntity* source = nullptr;
    gcEntity* target = nullptr;
};

// --- Harness rows -----------------------------------------------------------------------------

TEST_F(gcEntityQueryTest, HarnessRows) {
    // Without participants the defaults find nothing; the rows name entity 31.
    participants = {};
    recycle = true;
    target->SetOwningClient(-1);
    // The place and velocity give answers that differ from the 0.0 of an entity that is not found:
    // the target lies sqrt(200) = 14.14 from the source, and (3, 4) has a heading of -36.87.
    target->SetLocalToWorld(At(-10.0f, 10.0f, 0.0f));
    SetVelocity(target, mVec3(3.0f, 4.0f, 0.0f));
    target->Activate(true, false);
    const ObjRef tmplRef = R<gcEntityTemplate>(20);
    const nodeharness::NodeRow rows[] = {
        {"gcValEntityIsValid", "Entity Is Valid", 228, 108, 4, 0, 2, 2,
         [&](uint32_t v) { return EntityIsValid(Named(31), TemplateSel(tmplRef), true, v); }, 2},
        {"gcValEntityIsActive", "Entity Is Active", 344, 108, 4, 0, 1, 1,
         [&](uint32_t v) { return EntityIsActive(Named(31), v); }, 1},
        {"gcValEntityIsLocallyControlled", "Entity Is Locally Controlled", 415, 108, 4, 0, 1, 1,
         [&](uint32_t v) { return EntityIsLocallyControlled(Named(31), v); }, 1},
        {"gcValEntityIsControllerActive", "Entity Is Controller Active", 1416722982u, 108, 4, 0, 1, 1,
         [&](uint32_t v) { return EntityIsControllerActive(Named(31), Entry(0), v); }, 2},
        {"gcValHasPartialController", "Entity Has Partial Controller", 456, 108, 4, 0, 2, 2,
         [&](uint32_t v) { return EntityHasPartialController(Named(31), Entry(1), false, v); }, 2},
        {"gcValEntityNetClientId", "Entity Net Client Id", 1311768526u, 109, 4, 0, 1, 1,
         [&](uint32_t v) { return EntityNetClientId(Named(31), v); }, 1},
        {"gcValEntityDirection", "Entity Direction", 240, 108, 4, 0, 9, 15,
         [&](uint32_t v) {
             DirectionData d;
             d.version = v;
             d.source = Named(30);
             d.target = Named(31);
             d.targetKind = Dir::kEntity;
             d.maxTurn = Num(30.0f);
             return EntityDirection(d);
         },
         5},
        {"gcValEntityDistance", "Entity Distance To", 229, 108, 4, 0, 7, 8,
         [&](uint32_t v) {
             DistanceData d;
             d.version = v;
             d.source = Named(30);
             d.target = Named(31);
             d.targetNodeIndex = Num(0.0f);
             return EntityDistance(d);
         },
         5},
        {"gcValEntityVelocity", "Entity Velocity", 311, 108, 4, 0, 1, 1,
         [&](uint32_t v) { return EntityVelocity(Named(31), gcValEntityVelocity::kHeading, v); }, 1},
    };
    // Passing the fixture lets the harness read and run nodes through the ReadNode, Probe and
    // RunEvent overrides above.
    for (const auto& row : rows) nodeharness::CheckRow(row, *this);
}

TEST_F(gcEntityQueryTest, MeshStateHarnessChecks) {
    // A model without a mesh has only state 0, so its number cannot show the written
    // fields; the window is checked through the read answers instead.
    participants = {};
    recycle = true;
    const nodeharness::NodeRow row = {"gcValEntityMeshState", "Entity Mesh State", 3041597198u, 109, 4, 0, 2, 2,
                                      [&](uint32_t v) { return EntityMeshState(Named(31), v); }, 1};
    nodeharness::CheckRegistration(row);
    // Version 2 is the one accepted; its neighbours 1 and 3 are tried to show both edges of the
    // window. Only ok is looked at, not the node.
    for (uint32_t v : {1u, 2u, 3u}) {
        bool ok = false;
        ReadNode(nodeharness::RecordFile(row.write(v)), &ok);
        EXPECT_EQ(ok, v == 2) << v;
    }
    // The remaining checks are called one by one in place of CheckRow, since they do not need an
    // answer that varies with the written fields.
    nodeharness::CheckUnknownNeighbour(row, *this);
    nodeharness::CheckCopy(row, *this);
    nodeharness::CheckVisit(row, *this);
    nodeharness::CheckDamage(row, *this);
}

TEST_F(gcEntityQueryTest, DecalHarnessRows) {
    // A decal system with no surface to take decals: the spawn still acts.
    cDynamicMemPool configPool{"QueryRendererConfig", 1u << 20, 0, 1.0f};
    auto* config = static_cast<eRendererConfig*>(eRendererConfig::New(&configPool, nullptr));
    // Creating the config also makes it the global one. This is asserted first because the decal
    // system attached below has to be on the config that is globally reachable.
    ASSERT_EQ(eRendererConfig::s_pRendererConfig, config);
    auto* decals = static_cast<eDecalSystem*>(eDecalSystem::New(&objects, nullptr));
    decals->Reset(&objects, true);
    config->m_pDecalSystem = decals;
    Make<eSpriteSimple>(60);
    mOCS frame = At(0, 0, 1);
    // The spawn takes its place from the event transform, so the rows run with a frame one unit
    // up. It is a local and stays alive through the loop below.
    hit = &frame;
    participants = {};
    recycle = true;
    const nodeharness::NodeRow rows[] = {
        {"gcDoDecalSpawn", "Decal Spawn", 165, 107, 4, 0, 3, 7,
         [&](uint32_t v) {
             DecalSpawnData d;
             d.version = v;
             d.width = Num(0.5f);
             d.height = Num(0.25f);
             d.sprite = SpriteSel(7, R<eSpriteSimple>(60));
             d.rotation = Num(10.0f);
             return DecalSpawn(d);
         },
         // The sprite and the width, height and rotation parameters.
         4},
        {"gcDoEntityDestroyDecals", "Entity Destroy Decals", 128, 107, 4, 0, 1, 1,
         [&](uint32_t v) { return EntityDestroyDecals(Named(31), v); }, 1},
    };
    for (const auto& row : rows) nodeharness::CheckRow(row, *this);
    // Detached before either object is deleted, so that the config does not hold a pointer to a
    // decal system that is being torn down.
    config->m_pDecalSystem = nullptr;
    // The config came from configPool, a local of this test, so it has to be deleted before the
    // pool goes out of scope.
    delete config;
    delete decals;
}

// --- Predicates -------------------------------------------------------------------------------

TEST_F(gcEntityQueryTest, IsValidChecksTheVeryTemplateWhenAsked) {
    // The template matters only when check is set: template 21 is not that of entity 31, yet the
    // first case gives 1.0. With check set, template 99, which does not resolve, gives 0.0 and
    // does not count as no restriction.
    const struct {
        const char* what;
        Embed entity;
        Embed tmpl;
        bool check;
        float expected;
    } cases[] = {
        {"found, no check", Named(31), TemplateSel(R<gcEntityTemplate>(21)), false, 1.0f},
        {"its own template", Named(31), TemplateSel(R<gcEntityTemplate>(20)), true, 1.0f},
        {"another template", Named(31), TemplateSel(R<gcEntityTemplate>(21)), true, 0.0f},
        {"a template that does not resolve", Named(31), TemplateSel(R<gcEntityTemplate>(99)), true, 0.0f},
        {"no entity", Nobody(), TemplateSel(R<gcEntityTemplate>(20)), false, 0.0f},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Eval(Node<gcValEntityIsValid>(EntityIsValid(c.entity, c.tmpl, c.check))), c.expected) << c.what;
}

TEST_F(gcEntityQueryTest, ActiveAndLocallyControlledFollowTheEntity) {
    // Both nodes are built once and evaluated repeatedly, which shows that they look up the
    // participant and its state on each evaluation and do not keep an earlier answer.
    auto* active = Node<gcValEntityIsActive>(EntityIsActive(Target()));
    auto* local = Node<gcValEntityIsLocallyControlled>(EntityIsLocallyControlled(Target()));
    target->Activate(true, false);
    EXPECT_EQ(Eval(active), 1.0f);
    target->Activate(false, false);
    EXPECT_EQ(Eval(active), 0.0f);
    // The entity has just been deactivated, so this also shows that local control does not depend
    // on activity.
    EXPECT_EQ(Eval(local), 1.0f);
    target->SetLocallyControlled(false);
    EXPECT_EQ(Eval(local), 0.0f);
    // The same two nodes now select a participant that is not given, and both answer 0.0.
    participants = {};
    EXPECT_EQ(Eval(active), 0.0f);
    EXPECT_EQ(Eval(local), 0.0f);
}

TEST_F(gcEntityQueryTest, ControllerNamesAreComparedByEnumerationAndEntry) {
    EXPECT_EQ(Eval(Node<gcValEntityIsControllerActive>(EntityIsControllerActive(Target(), Entry(0)))), 1.0f);
    // Entry 1 comes from the same enumeration as the active controller's name, so a comparison of
    // enumerations alone would wrongly give 1.0 here.
    EXPECT_EQ(Eval(Node<gcValEntityIsControllerActive>(EntityIsControllerActive(Target(), Entry(1)))), 0.0f);
    // The partial controller's name is no primary controller's.
    EXPECT_EQ(Eval(Node<gcValHasPartialController>(EntityHasPartialController(Target(), Entry(0), false))), 0.0f);
}

TEST_F(gcEntityQueryTest, APartialControllerCheckedForActivityFollowsItsActivation) {
    auto* has = Node<gcValHasPartialController>(EntityHasPartialController(Target(), Entry(1), false));
    auto* active = Node<gcValHasPartialController>(EntityHasPartialController(Target(), Entry(1), true));
    // Without this controller the 0.0 answers below could come from a failed lookup and not from
    // its being inactive.
    ASSERT_NE(target->GetPartialControllerAt(0), nullptr);
    target->ActivatePartialController(names->Get(1), true, 0);
    EXPECT_EQ(Eval(has), 1.0f);
    EXPECT_EQ(Eval(active), 1.0f);
    target->ActivatePartialController(names->Get(1), false, 0);
    EXPECT_EQ(Eval(has), 1.0f) << "it is still there";
    EXPECT_EQ(Eval(active), 0.0f);
    target->ActivatePartialController(names->Get(1), true, 0);
    EXPECT_EQ(Eval(active), 1.0f);
}

TEST_F(gcEntityQueryTest, NoClientOwnsAnEntityOutsideANetworkGameAndAssigningChangesNothing) {
    target->SetOwningClient(-1);
    auto* id = Node<gcValEntityNetClientId>(EntityNetClientId(Target()));
    EXPECT_EQ(Eval(id), -1.0f);
    SetValue(id, 1.0f);
    EXPECT_EQ(Eval(id), -1.0f);
    // The entity is asked directly too, so that the unchanged answer above cannot come from the
    // node alone.
    EXPECT_EQ(target->GetNetClientId(), -1);
}

TEST_F(gcEntityQueryTest, AServerHandsAnEntityItOwnsToAConnectedClient) {
    // A replicated entity: controlled only on the machine of its owning client.
    gcEntityTemplate* replicated = Make<gcEntityTemplate>(22);
    replicated->m_nNetworkMode = 0;
    // Spawn is not used here: it works on tmpl and selects primary controller 0, which this bare
    // template does not have.
    gcEntity* owned = MakeEntity(32, replicated);
    owned->Reset(&objects, true);
    // Client 0 matches the id given to the server machine below, so the server starts out as the
    // owner and may hand the entity on.
    owned->SetOwningClient(0);
    // Only an entity in a world has a state to send.
    eWorld world;
    owned->AddToWorld(&world);
    participants = {owned};
    auto* id = Node<gcValEntityNetClientId>(EntityNetClientId(Source()));
    auto* local = Node<gcValEntityIsLocallyControlled>(EntityIsLocallyControlled(Source()));

    // Chosen before the machines are created, so that their traffic runs over the in-process
    // backend. It is set back to none after the inner block has destroyed both machines.
    host::SetDatagramBackend(host::DatagramBackend::kSwitchboard);
    {
        fixture::NetMachine server(7951), client(7952);
        ASSERT_TRUE(server.Host(4));
        ASSERT_TRUE(client.Join(server.Address()));
        const std::vector<fixture::NetMachine*> all = {&server, &client};
        // Connecting takes several frames on both sides, so the two machines are stepped together
        // until the client reports a connection. The pointer is tested first because there may be
        // no connection yet.
        ASSERT_TRUE(fixture::NetFramesUntil(all, 60, 50, [&] {
            return client.At(0) && client.At(0)->GetStatus() == nwConnection::kStatusConnected;
        }));
        // The body runs as the server machine, so the game socket is the server's. A failed ASSERT
        // in here leaves the lambda, not the test, and skips the flag reset at its end; TearDown
        // covers that.
        server.Run([&] {
            gcNetGame::s_nFlags = gcNetGame::kNetworkGame | gcNetGame::kServer;
            gcNetGame::s_nClientId = 0;
            nwSocket* socket = nwNetworkManager::GetGameSocket();
            ASSERT_NE(socket, nullptr);
            ASSERT_NE(socket->GetConnectionAt(1), nullptr) << "the client is connection 1";
            ASSERT_EQ(socket->GetConnectionAt(1)->GetStatus(), nwConnection::kStatusConnected);
            // Refused: this machine's own id, and an id without a connection.
            for (float refused : {0.0f, 0.9f, 5.0f}) {
                // The value is cut to a whole number: 0.9 becomes 0, this machine's own id.
                // Rounding would have handed the entity to client 1.
                SetValue(id, refused);
                EXPECT_EQ(Eval(id), 0.0f) << refused;
            }
            // An empty queue here shows that the refused values sent nothing, and makes the count
            // after the handover meaningful.
            EXPECT_EQ(socket->GetConnectionAt(1)->GetMessagesQueued(), 0);
            EXPECT_EQ(Eval(local), 1.0f);
            // Cut to 1, the connected client; rounding would ask for client 2, which has no
            // connection here.
            SetValue(id, 1.7f);
            EXPECT_EQ(Eval(id), 1.0f);
            EXPECT_EQ(Eval(local), 0.0f) << "client 1 controls it now";
            EXPECT_GT(socket->GetConnectionAt(1)->GetMessagesQueued(), 0) << "its state goes to its new owner";
            // No longer this machine's, it cannot be handed on from here.
            SetValue(id, 0.0f);
            EXPECT_EQ(Eval(id), 1.0f);
            gcNetGame::s_nFlags = 0;
        });
    }
    host::SetDatagramBackend(host::DatagramBackend::kNone);
    // The world is a local that goes away at the end of the test, while the entity belongs to the
    // fixture, so its model has to leave the world first.
    owned->GetModel().RemoveFromWorld();
}

// --- Direction --------------------------------------------------------------------------------

TEST_F(gcEntityQueryTest, DirectionResultsFromTheSourceAtTheOriginFacingY) {
    // Heading is atan2(-x, y) of the vector to the target, so (-10, 10) gives 45. Reversed, the
    // vector is (10, -10), and atan2(-10, -10) is -135.
    const struct {
        const char* what;
        mVec3 at;
        std::function<void(DirectionData&)> change;
        float expected;
    } cases[] = {
        {"heading", {-10, 10, 0}, [](DirectionData&) {}, 45.0f},
        {"pitch", {0, 10, 10}, [](DirectionData& d) { d.result = Dir::kPitch; }, 45.0f},
        {"reversed", {-10, 10, 0}, [](DirectionData& d) { d.flags = Dir::kReverse; }, -135.0f},
        {"angle off forward", {-10, 10, 0}, [](DirectionData& d) { d.result = Dir::kAngle; }, 45.0f},
        {"raised by 10", {0, 10, 0},
         [](DirectionData& d) {
             d.result = Dir::kPitch;
             // The aim point moves from (0, 10, 0) to (0, 10, 10), as far up as it is ahead, so
             // the pitch is 45.
             d.offsetMode = Dir::kRaise;
             d.offset = Num(10.0f);
         },
         45.0f},
        // Around the target by radius 10: angle 0 above it, 90 to its left.
        {"around, above", {0, 10, 0},
         [](DirectionData& d) {
             d.result = Dir::kPitch;
             d.offsetMode = Dir::kAround;
             d.offset = Num(10.0f);
         },
         45.0f},
        {"around, left", {0, 10, 0},
         [](DirectionData& d) {
             d.offsetMode = Dir::kAround;
             d.offset = Num(10.0f);
             // A quarter turn of the offset puts the aim point at (-10, 10, 0) instead of above
             // the target, so the heading becomes 45.
             d.offsetAngle = Num(90.0f);
         },
         45.0f},
        {"target kind 7 has no direction", {-10, 10, 0}, [](DirectionData& d) { d.targetKind = 7; }, 0.0f},
    };
    for (const auto& c : cases) {
        // Each case starts from fresh data, so a change made by one does not carry into the next.
        DirectionData d = Aim(c.at.x, c.at.y, c.at.z);
        c.change(d);
        EXPECT_NEAR(Direction(d), c.expected, kTol) << c.what;
    }
}

TEST_F(gcEntityQueryTest, DirectionInTheSourcesFrameAndItsOwnForwardAxis) {
    // The source now faces -X. The target's world heading is still 45, which in the source's frame
    // is 45 - 90 = -45.
    source->SetLocalToWorld(At(0, 0, 0, 90.0f));
    DirectionData d = Aim(-10, 10, 0);
    d.flags = Dir::kInSourceFrame;
    EXPECT_NEAR(Direction(d), -45.0f, kTol);
    d.flags = 0;
    d.targetKind = Dir::kForward;
    EXPECT_NEAR(Direction(d), 90.0f, kTol) << "target kind 0: the source's heading";
    // Without a target entity, offsets around it give 0.0 whatever the kind.
    d.offsetMode = Dir::kAround;
    d.target = Nobody();
    EXPECT_EQ(Direction(d), 0.0f);
    source->SetLocalToWorld(At(0, 0, 0, 0.0f, 0.0f, 20.0f));
    // Rebuilding the data drops the around mode and the missing target. With the target straight
    // ahead, the source's own roll of 20 is what shows in the result.
    d = Aim(0, 10, 0);
    d.result = Dir::kRoll;
    EXPECT_NEAR(Direction(d), 20.0f, kTol);
}

TEST_F(gcEntityQueryTest, PointsEventFramesAndTheTargetsUpAxis) {
    ePoint* point = Make<ePoint>(70);
    mOCS at = At(-10, 10, 0, 90.0f);
    point->SetFrame(at);
    // The target entity sits on the source, so a heading of 45 can only come from the point.
    DirectionData d = Aim(0, 0, 0);
    d.targetKind = Dir::kPoint;
    d.point = PointSel(7, R<ePoint>(70));
    EXPECT_NEAR(Direction(d), 45.0f, kTol);
    // In the point's frame, turned a quarter: 45 - 90.
    d.flags = Dir::kInTargetFrame;
    EXPECT_NEAR(Direction(d), -45.0f, kTol);
    // No point 71 has been made, so the selector finds nothing.
    d.point = PointSel(7, R<ePoint>(71));
    EXPECT_EQ(Direction(d), 0.0f) << "no point";

    DistanceData dist = Toward(0, 0, 0);
    dist.targetKind = Dist::kPoint;
    dist.point = PointSel(7, R<ePoint>(70));
    dist.measure = Dist::kY;
    dist.flags = Dist::kSigned | Dist::kInTargetFrame;
    // (-10, 10, 0) along the point's forward axis (-1, 0, 0).
    EXPECT_NEAR(Distance(dist), 10.0f, kTol);
    dist.targetKind = Dist::kEventTransform;
    dist.flags = 0;
    dist.measure = Dist::kLength;
    EXPECT_EQ(Distance(dist), 0.0f) << "no event transform";
    // The frame that placed the point now serves as the event transform, so the length is that of
    // (-10, 10, 0).
    hit = &at;
    EXPECT_NEAR(Distance(dist), std::sqrt(200.0f), kTol);
    hit = nullptr;

    // Up the target's up axis by 10, then around it by 10 at angle 0: from (0, 10, 10)
    // the aim point moves 10 along (0, -1, 1) / sqrt(2).
    target->SetLocalToWorld(At(0, 10, 0));
    d = Aim(0, 10, 0);
    d.result = Dir::kPitch;
    d.offsetMode = Dir::kUpThenAround;
    d.offset = Num(10.0f);
    // Each component is 7.071, so the aim point is (0, 2.929, 17.071) and the expected pitch is
    // about 80.26 degrees.
    const float s = 10.0f / std::sqrt(2.0f);
    EXPECT_NEAR(Direction(d), std::atan2(10.0f + s, 10.0f - s) * 57.29578f, kTol);
}

TEST_F(gcEntityQueryTest, TheTurnLimitHoldsForTargetsMoreThanAQuarterTurnOff) {
    // Turned to 10 so that a limit measured from the world's axes would show: the first case must
    // give 10 + 30 = 40, not 30.
    source->SetLocalToWorld(At(0, 0, 0, 10.0f));
    const struct {
        const char* what;
        float targetHeading;  // relative to the source's 10
        float max;
        // Null means the parameter is absent and the whole permitted turn is made. In the half
        // case the limit of 90 is not reached, so 30 comes from the fraction alone.
        fixture::Node fraction;
        float expected;  // relative heading
    } cases[] = {
        {"150 off turns 30", 150.0f, 30.0f, nullptr, 30.0f},
        {"-120 off turns -30", -120.0f, 30.0f, nullptr, -30.0f},
        {"20 off stays", 20.0f, 30.0f, nullptr, 20.0f},
        {"half of 60", 60.0f, 90.0f, Num(0.5f), 30.0f},
        {"no turn allowed", 60.0f, 0.0f, nullptr, 0.0f},
    };
    for (const auto& c : cases) {
        mVec3 p;
        p.SetH(10.0f + c.targetHeading);
        DirectionData d = Aim(p.x * 10.0f, p.y * 10.0f, 0.0f);
        d.flags = Dir::kLimitTurn;
        d.maxTurn = Num(c.max);
        d.turnFraction = c.fraction;
        EXPECT_NEAR(Direction(d), 10.0f + c.expected, kTol) << c.what;
    }
    // Straight behind: a turn of the limit's size about the source's up axis.
    mVec3 back;
    // 190 is the source's heading of 10 plus a half turn.
    back.SetH(190.0f);
    DirectionData d = Aim(back.x * 10.0f, back.y * 10.0f, 0.0f);
    d.flags = Dir::kLimitTurn;
    d.maxTurn = Num(30.0f);
    // Both ways round are equally short, so the side is left open and only the size of the turn is
    // checked.
    EXPECT_NEAR(std::fabs(Direction(d) - 10.0f), 30.0f, kTol);
    // A pitch of zero shows that the turn goes sideways and not over the top.
    d.result = Dir::kPitch;
    EXPECT_NEAR(Direction(d), 0.0f, kTol);
}

TEST_F(gcEntityQueryTest, LeadBlendTurnsHalfwayTowardTheIntercept) {
    // The target 10 ahead moving +X at 10 a second, the projectile at 20: it is met
    // after t with 100 + 100 t^2 = 400 t^2, t = 1/sqrt(3), at (5.7735, 10): heading -30.
    const struct {
        // An absent blend counts as 1, the full lead. At 0.5 the heading is half of -30, at 0 it
        // points at the target itself, and -2 is held at 0.
        fixture::Node blend;
        float expected;
    } cases[] = {{nullptr, -30.0f}, {Num(1.0f), -30.0f}, {Num(0.5f), -15.0f}, {Num(0.0f), 0.0f}, {Num(-2.0f), 0.0f}};
    SetVelocity(target, mVec3(10.0f, 0.0f, 0.0f));
    for (const auto& c : cases) {
        DirectionData d = Aim(0, 10, 0);
        d.leadTarget = 1;
        d.projectileSpeed = Num(20.0f);
        d.leadBlend = c.blend;
        EXPECT_NEAR(Direction(d), c.expected, kTol) << c.expected;
    }
}

TEST_F(gcEntityQueryTest, LobbingNeedsAGravityScale) {
    // A target 10 ahead and 5 up. Through the apex: vz^2 = 2 g 5 and vh = 10 g / vz,
    // so tan(pitch) = vz^2 / (10 g) = 1 whatever g is.
    DirectionData d = Aim(0, 10, 5);
    // With vz^2 = 10 g the quotient is 10 g / (10 g) = 1, so neither the speed of 30 nor the size
    // of gravity affects the 45.
    d.result = Dir::kPitch;
    d.flags = Dir::kLobApex;
    d.projectileSpeed = Num(30.0f);
    d.gravityScale = Num(1.0f);
    EXPECT_NEAR(Direction(d), 45.0f, kTol);
    // Without gravity there is no arc, so the pitch is that of the straight line, atan(5 / 10) =
    // 26.57.
    d.gravityScale = Num(0.0f);
    EXPECT_NEAR(Direction(d), std::atan(0.5f) * 57.29578f, kTol) << "scale 0: the straight line";
}

TEST_F(gcEntityQueryTest, OldDirectionBlocksBuildTheirFlagsThroughTheSettingRule) {
    const struct {
        const char* what;
        uint32_t version;
        int result;
        bool gravity;
        // Blocks before version 12 store these choices as separate bytes. The reader turns them
        // into flags, dropping the lob flags when no gravity scale is present and the source frame
        // flag for a roll.
        bool inSource, high, average;
        unsigned int flags;
    } cases[] = {
        {"the lob byte without a gravity scale", 11, Dir::kHeading, false, false, true, true, 0u},
        {"the lob bytes with one", 11, Dir::kHeading, true, false, true, true, Dir::kLobHigh | Dir::kLobAverageSpeed},
        {"the frame byte", 9, Dir::kPitch, false, true, false, false, Dir::kInSourceFrame},
        {"no frame for a roll", 10, Dir::kRoll, false, true, false, false, 0u},
    };
    for (const auto& c : cases) {
        DirectionData d = Aim(0, 10, 0);
        d.version = c.version;
        d.result = c.result;
        // A null node leaves the parameter out of the written block, which is different from
        // writing a scale of zero.
        d.gravityScale = c.gravity ? Num(1.0f) : nullptr;
        d.inSourceFrameByte = c.inSource;
        d.lobHighByte = c.high;
        d.lobAverageByte = c.average;
        bool ok = false;
        Dir* node = Node<Dir>(EntityDirection(d), &ok);
        ASSERT_TRUE(ok) << c.what;
        EXPECT_EQ(node->m_nFlags, c.flags) << c.what;
    }
    // From version 12 the stored word is taken as it is.
    DirectionData d = Aim(0, 10, 0);
    d.version = 12;
    d.flags = Dir::kLobHigh | Dir::kInTargetFrame;
    d.targetKind = Dir::kForward;
    // The target frame flag is kept even though a forward target has no frame, unlike the older
    // blocks, whose flags are filtered while reading.
    EXPECT_EQ(Node<Dir>(EntityDirection(d))->m_nFlags, Dir::kLobHigh | Dir::kInTargetFrame);
    EXPECT_NEAR(Direction(d), 0.0f, kTol) << "no target frame: the world's";
}

// --- Distance ---------------------------------------------------------------------------------

TEST_F(gcEntityQueryTest, DistanceMeasuresAndTheirSignedAndSquaredForms) {
    // Signed squares keep the sign, so -2 becomes -4. The horizontal cases leave out the height of
    // 12: the answer is 5 where the full length would be 13. Measures outside the known range give
    // 0.0.
    const struct {
        const char* what;
        mVec3 at;
        int measure;
        unsigned int flags;
        float expected;
    } cases[] = {
        {"length", {3, 4, 0}, Dist::kLength, 0, 5.0f},
        {"squared", {3, 4, 0}, Dist::kLength, Dist::kSquared, 25.0f},
        {"horizontal", {3, 4, 12}, Dist::kHorizontalLength, 0, 5.0f},
        {"horizontal squared", {3, 4, 12}, Dist::kHorizontalLength, Dist::kSquared, 25.0f},
        {"2 below, signed", {0, 0, -2}, Dist::kZ, Dist::kSigned, -2.0f},
        {"2 below, signed squared", {0, 0, -2}, Dist::kZ, Dist::kSigned | Dist::kSquared, -4.0f},
        {"2 below, unsigned", {0, 0, -2}, Dist::kZ, 0, 2.0f},
        {"2 below, unsigned squared", {0, 0, -2}, Dist::kZ, Dist::kSquared, 4.0f},
        {"reversed", {0, 0, -2}, Dist::kZ, Dist::kSigned | Dist::kReverse, 2.0f},
        {"x", {-3, 4, 0}, Dist::kX, Dist::kSigned, -3.0f},
        {"measure 5", {3, 4, 0}, 5, 0, 0.0f},
        {"measure -1", {3, 4, 0}, -1, 0, 0.0f},
    };
    for (const auto& c : cases) {
        DistanceData d = Toward(c.at.x, c.at.y, c.at.z);
        d.measure = c.measure;
        d.flags = c.flags;
        EXPECT_NEAR(Distance(d), c.expected, kTol) << c.what;
    }
}

TEST_F(gcEntityQueryTest, DistanceTargetKindsAndFrames) {
    source->SetLocalToWorld(At(3, 4, 0, 90.0f));
    DistanceData d = Toward(3, 14, 0);
    EXPECT_NEAR(Distance(d), 10.0f, kTol);
    // Turned a quarter, the source's right axis is world +Y.
    d.measure = Dist::kX;
    d.flags = Dist::kSigned | Dist::kInSourceFrame;
    EXPECT_NEAR(Distance(d), 10.0f, kTol);
    // The target turned a half: the source lies 10 behind it along its forward axis.
    target->SetLocalToWorld(At(3, 14, 0, 180.0f));
    d.measure = Dist::kY;
    // The vector runs from the source to the target, (0, 10, 0), and the target's forward axis is
    // (0, -1, 0), which gives -10.
    d.flags = Dist::kSigned | Dist::kInTargetFrame;
    EXPECT_NEAR(Distance(d), -10.0f, kTol);
    d = Toward(0, 0, 0);
    // Toward moved the target alone, so the source is still at (3, 4, 0), 5 from the origin.
    d.targetKind = Dist::kOrigin;
    EXPECT_NEAR(Distance(d), 5.0f, kTol);
    // Values on either side of the known target kinds give 0.0 instead of falling back to the
    // entity.
    for (int kind : {5, -1}) {
        d.targetKind = kind;
        EXPECT_EQ(Distance(d), 0.0f) << kind;
    }
    d.targetKind = Dist::kEntity;
    d.target = Nobody();
    EXPECT_EQ(Distance(d), 0.0f) << "no target entity";
}

TEST_F(gcEntityQueryTest, VersionSevenSignsComponentMeasuresOnly) {
    // Version 7 has a squared byte and a source frame byte but no sign choice. The reader
    // therefore sets the signed flag for component measures such as X and Z, and leaves it off for
    // the two lengths.
    const struct {
        int measure;
        bool squared;
        bool inSource;
        unsigned int flags;
    } cases[] = {
        {Dist::kX, false, false, Dist::kSigned},
        {Dist::kZ, true, false, Dist::kSigned | Dist::kSquared},
        {Dist::kLength, false, true, Dist::kInSourceFrame},
        {Dist::kHorizontalLength, true, false, Dist::kSquared},
    };
    for (const auto& c : cases) {
        DistanceData d = Toward(0, 0, -2);
        d.version = 7;
        d.measure = c.measure;
        d.squaredByte = c.squared;
        d.inSourceFrameByte = c.inSource;
        bool ok = false;
        Dist* node = Node<Dist>(EntityDistance(d), &ok);
        ASSERT_TRUE(ok);
        EXPECT_EQ(node->m_nFlags, c.flags) << c.measure;
    }
    DistanceData d = Toward(0, 0, -2);
    d.version = 7;
    d.measure = Dist::kZ;
    // The target is 2 below the source; without the added signed flag this would be 2.
    EXPECT_NEAR(Distance(d), -2.0f, kTol) << "old data keeps its sign";
}

// --- Velocity ---------------------------------------------------------------------------------

TEST_F(gcEntityQueryTest, VelocityComponents) {
    // Component 3 is the heading, atan2(-3, 4) = -36.87. The target is unturned, so the world
    // components 0 to 2 equal 5 to 7 along its own axes, and with no vertical speed 8, 9 and 10
    // all give 5. Indices 11 and -1 lie outside the range.
    SetVelocity(target, mVec3(3.0f, 4.0f, 0.0f));
    const struct {
        int component;
        float expected;
    } cases[] = {
        {0, 3.0f},       {1, 4.0f},  {2, 0.0f}, {3, -36.8699f}, {4, 0.0f}, {5, 3.0f},
        {6, 4.0f},       {7, 0.0f},  {8, 5.0f}, {9, 5.0f},      {10, 5.0f}, {11, 0.0f},
        {-1, 0.0f},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(Eval(Node<gcValEntityVelocity>(EntityVelocity(Target(), c.component))), c.expected, kTol)
            << c.component;
}

TEST_F(gcEntityQueryTest, VelocityAlongTheEntitysOwnAxes) {
    // Facing -Y and moving +Y at 5 and up at 12: backwards.
    target->SetLocalToWorld(At(0, 0, 0, 180.0f));
    // The speed is sqrt(25 + 144) = 13, so the pitch below is asin(12 / 13) = 67.38. Component 6,
    // along the entity's forward axis -Y, is -5, and component 10 leaves out the climb and stays
    // at 5.
    SetVelocity(target, mVec3(0.0f, 5.0f, 12.0f));
    auto v = [&](int component) { return Eval(Node<gcValEntityVelocity>(EntityVelocity(Target(), component))); };
    EXPECT_NEAR(v(6), -5.0f, kTol);
    EXPECT_NEAR(v(7), 12.0f, kTol);
    EXPECT_NEAR(v(4), std::asin(12.0f / 13.0f) * 57.29578f, kTol);
    EXPECT_NEAR(v(10), 5.0f, kTol);
    // A missing entity gives 0.0, the same answer as one standing still.
    EXPECT_EQ(Eval(Node<gcValEntityVelocity>(EntityVelocity(Nobody(), 8))), 0.0f);
}

}  // namespace
}  // namespace nodetest
