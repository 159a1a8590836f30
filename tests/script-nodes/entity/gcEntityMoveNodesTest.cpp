// The move, path and attractor actions read from written events and run on entities
// in a map: where a snap puts an entity and how it faces, when a lerp becomes a snap,
// what a path assignment hands the controller, and the node harness rows.
#include "script-nodes/entity/gcEntityMoveNodes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/cFile.h"
#include "core/cManager.h"
#include "entity/gcControllerTemplates.h"
#include "entity/gcEntityController.h"
#include "entity/gcRigidBodyController.h"
#include "game/gcCamera.h"
#include "navigation/ePath.h"
#include "navigation/ePoint.h"
#include "tests/game/EntityWorldFixture.h"
#include "tests/script-nodes/NodeFiles.h"
#include "tests/script/SelectionFixture.h"
#include "tests/support/NodeHarness.h"
#include "tools/lib/EntityActionNodeWriter.h"
#include "tools/lib/EntityMoveNodeWriter.h"
#include "tools/lib/EntityTemplateWriter.h"

namespace movenodes {
namespace {

using namespace fixture;
using CS = gcEntityControllerCommonState;

// Builds a small scene in a map and checks what the move, path and attractor actions do to it. The
// fixture makes a mover at the origin, a target 5 along x, a point 10 along x turned to heading
// 90, and a two-channel path. A test describes an action as data. Run then writes it inside an
// event, reads it back through the map's pool so that its references resolve, and applies it with
// the mover and target as participants. Results are read from the action's return value, the
// mover's world frame and its controller's common state.
constexpr float kTol = 1e-4f;
constexpr uint32_t kMarkId = maptest::kGameMarkId;

// Angles are in degrees. Heading 0 faces +y and positive headings turn toward -x, so heading 90
// faces -x and -30 faces partly toward +x. Expected positions in the tests are worked out from
// this.
mOCS At(float x, float y, float z, float h = 0.0f) {
    mOCS f;
    f.basis.SetHPR(h, 0.0f, 0.0f);
    f.position = mVec3(x, y, z);
    return f;
}

// Reads the heading back from the world matrix, so it comes out wrapped: a frame turned to 190
// reads as -170. Expected values have to be written in that form.
float Heading(const gcEntity* e) {
    float h, p, r;
    e->GetLocalToWorld().basis.GetHPR(&h, &p, &r);
    return h;
}

// An action that logs its tag when run (the map tests' marking action).
Node Mark(int tag) {
    // The tag is captured by value, because the writer function runs later, when the event file is
    // put together. The base block has to precede the tag in the record.
    return [=](DataFileWriter& w) {
        w.Object(kMarkId).Begin(1);
        ActionBase(w);
        w.S32(tag).End();
    };
}

// A written reference is the type id and the two halves of the GUID, not a pointer. It resolves
// only if the object was created in the map under that same GUID.
ObjRef Ref(const cObject* o) {
    const cGUID g = o->GetGUID();
    return ObjRef{o->GetType()->GetTypeId(), g.a, g.b};
}

// Serves both as the gtest fixture and as the scene the node harness drives: the overrides below
// let the harness read nodes, run events, put the scene back and fingerprint it.
class gcEntityMoveNodesTest : public entityworld::EntityWorldTest, public nodeharness::NodeScene {
protected:
    // The order matters. The template gets its data and its controller before any entity is made,
    // because InMap selects primary controller 0 and that index must exist by then.
    void SetUp() override {
        EntityWorldTest::SetUp();
        ReadTemplate("mover");
        controllers = Enum(1, 95);
        auto* c = static_cast<gcSimpleControllerTemplate*>(gcSimpleControllerTemplate::New(&pool, t));
        c->m_name = Entry(controllers, 0);
        t->m_controllerTemplates.Add(c);
        // The readers are given the pool the map itself lives in. Its factory is the map, which is
        // how a GUID in a written file finds the point, path and entities made below.
        mapPool = cMemPool::GetPoolFromPtr(map);
        ASSERT_EQ(mapPool->GetFactory(), map) << "written references resolve through the map";
        mover = InMap({0.0f, 0.0f, 0.0f});
        target = InMap({5.0f, 0.0f, 0.0f});
        // The order here is the participant numbering: the mover is first and the target second.
        // Records that leave their selectors at the default rely on it.
        participants = {mover, target};
        point = static_cast<ePoint*>(map->CreateObject(ePoint::Type(), cGUID(0x7E95, 0x501), false, 0, false));
        ASSERT_NE(point, nullptr);
        // The point was created in code and not loaded from a file, so its loaded flag is set by
        // hand. The path and the map entities get the same treatment.
        point->SetFlags(cObject::kLoaded);
        // Heading 90 makes the point's axes differ from the world's, so an offset applied along
        // the wrong axes lands somewhere visibly different.
        point->SetFrame(At(10.0f, 0.0f, 0.0f, 90.0f));
        // Along x from 0 to 10 on two channels, 2 apart.
        path = static_cast<ePath*>(map->CreateObject(ePath::Type(), cGUID(0x7E95, 0x502), false, 0, false));
        ASSERT_NE(path, nullptr);
        path->GetChannels().SetSize(2, cArray<ePathPoint>());
        for (int ch = 0; ch < 2; ++ch) {
            // Channel 0 runs along y 0 and channel 1 along y 2. The middle point lies at x 4 and
            // not at 5, so the segments have different lengths.
            cArray<ePathPoint>& pts = path->GetChannels()[ch];
            pts.SetSize(3, ePathPoint());
            const float xs[3] = {0.0f, 4.0f, 10.0f};
            for (int i = 0; i < 3; ++i) pts[i].frame.position = mVec3(xs[i], 2.0f * ch, 0.0f);
        }
        path->GetCurveModes().SetSize(2, 0);
        // The distances derive from the point positions, so this has to come after the loop that
        // fills them in. Changing a point later would need another call.
        path->CalculateDistances(-1);
        path->SetFlags(cObject::kLoaded);
        path->OnSpawned("Line");
    }
    // Nodes and events go first, then the entities are deactivated and swept out of the active set
    // before the map's ones are deleted. The point and path go after the entities that may still
    // refer to them. The base fixture's own entities are deactivated here but not deleted.
    void TearDown() override {
        for (gcExpression* n : nodes) delete n;
        for (gcEvent* e : events) delete e;
        for (gcEntity* e : mapMade) e->Activate(false, false);
        for (gcEntity* e : entities) e->Activate(false, false);
        gcEntity::RemoveAllInactive();
        for (gcEntity* e : mapMade) delete e;
        delete point;
        delete path;
        EntityWorldTest::TearDown();
    }
    // The test template's own block as written data (a local entity kind); its
    // controllers and sound channels are added in code.
    void ReadTemplate(const std::string& name) {
        EntityTemplateBlock b;
        b.name = name;
        // The counter gives every written file a fresh name, shared with the node and event
        // readers below, so no read picks up an earlier file's bytes.
        const std::string file = "move" + std::to_string(files++) + ".dat";
        disc.Write(file, EntityTemplateFile(b));
        cFile f;
        ASSERT_TRUE(f.Open(file.c_str()));
        ASSERT_TRUE(t->Read(f, &pool));
        f.Close(true);
        t->m_nFlags |= gcEntityTemplate::kQueryTriggers;
    }
    // An entity of the test template in the map's own entity group, where written
    // references find it.
    gcEntity* InMap(const mVec3& at) {
        // The GUID comes from the number of entities made so far: the first gets 0x100, the second
        // 0x101. The push_back at the end is what keeps the next one unique.
        auto* e = static_cast<gcEntity*>(
            map->CreateObject(gcEntity::Type(), cGUID(0x7E95, 0x100 + static_cast<uint32_t>(mapMade.size())), false, 0,
                              false));
        EXPECT_NE(e, nullptr);
        e->SetFlags(cObject::kLoaded);
        e->SetTemplate(t);
        e->Reset(mapPool, true);
        mOCS frame = mOCS::Identity();
        frame.position = at;
        e->SetLocalToWorld(frame);
        e->AddToWorld(map->GetWorld());
        // Index 0 is the simple controller that SetUp added. A test that needs another controller
        // switches to it after this returns.
        e->SetPrimaryController(0);
        mapMade.push_back(e);
        return e;
    }

    // --- The harness scene: participants mover and target unless cleared.
    gcExpression* ReadNode(const std::vector<uint8_t>& bytes, bool* ok) override {
        // With recycle on, the previous node is deleted before the next is read, so a caller must
        // not hold on to an older node across calls. With it off, nodes pile up until TearDown.
        if (recycle && !nodes.empty()) {
            delete nodes.back();
            nodes.pop_back();
        }
        gcExpression* n = nodefiles::ReadNode(disc, "move" + std::to_string(files++) + ".dat", bytes, mapPool, ok);
        if (n) nodes.push_back(n);
        return n;
    }
    float Probe(const gcExpression* node) override {
        // Evaluates a bare node outside an event. The frame supplies the participants and the
        // transform that RunEvent would otherwise pass in its parameters.
        selecttest::Frame frame(participants);
        frame.params.m_pTransform = transform;
        return gcEvaluate(node);
    }
    float RunEvent(const std::vector<uint8_t>& bytes, gcEvent** loaded) override {
        gcEvent* event = nodefiles::ReadEvent(disc, "move" + std::to_string(files++) + ".dat", bytes, mapPool);
        // The event is stored and lives until TearDown, beyond this call. That leaves it available
        // to the caller through loaded, and to tests that go on after Apply has returned.
        events.push_back(event);
        if (loaded) *loaded = event;
        gcEventParams params;
        // At most four participants are passed on. Slots without one keep their default, which is
        // how a selector for the fourth participant comes to find nothing.
        for (size_t i = 0; i < participants.size() && i < 4; ++i) params.m_pParticipants[i] = participants[i];
        params.m_pTransform = transform;
        return event->Apply(params, gcEventStackData());
    }
    cMemPool* Pool() override { return mapPool; }
    // Undoes the three things the harness rows change: the mover's place and facing, its path and
    // its attractor. An action that changes anything else needs its own line here.
    void Restore() override {
        mover->SnapTo(mOCS::Identity(), true, true, false);
        mover->GetPrimaryController()->CancelFollowPath();
        mover->GetCommonControllerState()->SetAttractor(nullptr, cName());
    }
    // Folds the visible results into one number so that two runs can be compared. At (8, 1, 3)
    // with heading 90 it gives 8 + 10 + 300 + 0.09 = 318.09. The path, attractor and lerp flags
    // add 1000, 2000 and 4000, so each combination of flags has its own sum.
    double Digest() override {
        const mOCS& at = mover->GetLocalToWorld();
        const CS* s = mover->GetCommonControllerState();
        return at.position.x + 10.0 * at.position.y + 100.0 * at.position.z + Heading(mover) / 1000.0 +
               (s->IsFollowingPath() ? 1000.0 : 0.0) + (s->attractor.Get() ? 2000.0 : 0.0) +
               (s->IsLerping() ? 4000.0 : 0.0);
    }

    // Returns what the event returns. For an action wrapped in Return that is the action's own
    // result, which the tests read as 1 for done and 0 for refused.
    float Run(const Nodes& actions) {
        gcEvent* event = nullptr;
        return RunEvent(EventFile(2, actions), &event);
    }
    float Move(const MoveToData& d) { return Run({Return(EntityMoveTo(d))}); }
    // The usual starting record: the target is the point, by written reference, and the entity
    // selector stays at its default, which finds the mover while participants are set.
    MoveToData ToPoint() {
        MoveToData d;
        d.point = FamilySel(1, 7, Ref(point));
        return d;
    }
    CS& State(gcEntity* e) { return *e->GetCommonControllerState(); }

    std::vector<cBase*> participants;
    // Not owned. Null means the event carries no transform; a test that sets it must keep the
    // frame alive while events run.
    mOCS* transform = nullptr;
    bool recycle = false;
    int files = 0;
    cEnumeration* controllers = nullptr;
    gcEntity* mover = nullptr;
    gcEntity* target = nullptr;
    ePoint* point = nullptr;
    ePath* path = nullptr;
    // Nodes and events read by the tests are owned by these two lists and freed in TearDown.
    std::vector<gcExpression*> nodes;
    std::vector<gcEvent*> events;
    cMemPool* mapPool = nullptr;
    std::vector<gcEntity*> mapMade;
};

// --- Harness rows ------------------------------------------------------------------------------

TEST_F(gcEntityMoveNodesTest, HarnessRows) {
    // No participants: the default selectors find nothing, so only the written
    // (named) selectors act.
    participants = {};
    // The harness reads many nodes in this test, so each one is freed as soon as the next is read.
    recycle = true;
    const Embed moverSel = EntitySel(gcDesiredEntityHelper::kNamed, Ref(mover));
    const Embed targetSel = EntitySel(gcDesiredEntityHelper::kNamed, Ref(target));
    // The lambda in a row builds the same record at whatever version the harness asks for, so the
    // version field has to be taken from its argument.
    const nodeharness::NodeRow rows[] = {
        {"gcDoEntityMoveToPoint", "Entity Move To", 220, 107, 4, 0, 5, 9,
         [&](uint32_t v) {
             MoveToData d = ToPoint();
             d.version = v;
             d.entity = moverSel;
             d.offset[0] = Num(1.0f);
             d.offset[1] = Num(2.0f);
             d.offset[2] = Num(3.0f);
             return EntityMoveTo(d);
         },
         // Entity, point, target and camera selectors and the three offsets.
         7},
        {"gcDoEntityAssignPath", "Entity Assign Path", 125, 107, 4, 0, 2, 3,
         [&](uint32_t v) {
             AssignPathData d;
             d.version = v;
             // Flag 0x1 also snaps the mover to the start, so the digest takes in a place as well
             // as the path flag.
             d.flags = 0x1;
             d.entity = moverSel;
             d.path = FamilySel(1, 7, Ref(path));
             d.start = Num(0.4f);
             return EntityAssignPath(d);
         },
         // Entity and path selectors, the start fraction, the completion event.
         4},
        {"gcDoEntitySetAttractor", "Entity Set Attractor", 507, 107, 4, 0, 1, 1,
         [&](uint32_t v) {
             SetAttractorData d;
             d.version = v;
             d.entity = moverSel;
             d.attractor = targetSel;
             return EntitySetAttractor(d);
         },
         2},
    };
    for (const auto& row : rows) nodeharness::CheckRow(row, *this);
}

// --- Move To -----------------------------------------------------------------------------------

TEST_F(gcEntityMoveNodesTest, ASnapToAPointAppliesTheOffsetsAlongItsAxes) {
    // The point faces heading 90, -x: its X axis is +y, its up axis +z.
    MoveToData d = ToPoint();
    // Forward 2 along -x takes x from 10 to 8, sideways 1 along +y gives y 1, and up 3 gives z 3.
    // With no angles written, the mover ends up facing as the point does.
    d.offset[0] = Num(1.0f);
    d.offset[1] = Num(2.0f);
    d.offset[2] = Num(3.0f);
    EXPECT_EQ(Move(d), 1.0f);
    const mVec3& p = mover->GetLocalToWorld().position;
    EXPECT_NEAR(p.x, 8.0f, kTol);
    EXPECT_NEAR(p.y, 1.0f, kTol);
    EXPECT_NEAR(p.z, 3.0f, kTol);
    EXPECT_NEAR(Heading(mover), 90.0f, kTol);
}

TEST_F(gcEntityMoveNodesTest, OrientationMethodsReplaceAddOrRotateWithin) {
    // The point's own heading is 90. Replacing ignores it, adding sums the angles, and rotating
    // within by 30 gives 90 + 30 = 120.
    const struct {
        int method;
        float heading;
        float expected;
    } cases[] = {
        {gcDoEntityMoveToPoint::kReplace, 100.0f, 100.0f},
        // 90 + 100 = 190, wrapped.
        {gcDoEntityMoveToPoint::kAdd, 100.0f, -170.0f},
        {gcDoEntityMoveToPoint::kRotateWithin, 30.0f, 120.0f},
    };
    for (const auto& c : cases) {
        MoveToData d = ToPoint();
        d.heading = Num(c.heading);
        d.orientMethod = c.method;
        EXPECT_EQ(Move(d), 1.0f);
        EXPECT_NEAR(Heading(mover), c.expected, 1e-3f) << c.method;
    }
    // Rotating within turns about the target's own axes: a pitch of 30 raises the nose
    // of a frame facing heading 90 without turning it.
    {
        MoveToData d = ToPoint();
        d.pitch = Num(30.0f);
        d.orientMethod = gcDoEntityMoveToPoint::kRotateWithin;
        Move(d);
        float h, p, r;
        mover->GetLocalToWorld().basis.GetHPR(&h, &p, &r);
        EXPECT_NEAR(h, 90.0f, 1e-3f);
        EXPECT_NEAR(p, 30.0f, 1e-3f);
        EXPECT_NEAR(r, 0.0f, 1e-3f);
    }
    // The orientation also turns the offsets: heading 180 faces -y, so forward 2 is -y.
    MoveToData d = ToPoint();
    // The method is left at its default, which replaces. If it added, the heading would be 270 and
    // forward 2 would end at x 12 instead of y -2.
    d.heading = Num(180.0f);
    d.offset[1] = Num(2.0f);
    Move(d);
    EXPECT_NEAR(mover->GetLocalToWorld().position.x, 10.0f, kTol);
    EXPECT_NEAR(mover->GetLocalToWorld().position.y, -2.0f, kTol);
}

TEST_F(gcEntityMoveNodesTest, FinalOrientationSourcesAndTheKeepFlag) {
    // The mover starts at -30 so that its own heading differs from the point's 90 and from the
    // adjusted 45. Each source then gives a different answer.
    mover->SnapTo(At(0, 0, 0, -30.0f), true, true, false);
    const struct {
        const char* what;
        int flags;
        int finalSource;
        float finalHeading;  // NaN-free marker: 999 for none
        float expected;
    } cases[] = {
        {"adjusted", 0, 2, 999.0f, 45.0f},
        {"the target's own", 0, 1, 999.0f, 90.0f},
        {"the entity's", 0, 0, 999.0f, -30.0f},
        {"a final angle on the adjusted", 0, 2, 10.0f, 10.0f},
        {"kept whatever the final angle", gcDoEntityMoveToPoint::kKeepOrientation, 2, 10.0f, -30.0f},
    };
    for (const auto& c : cases) {
        MoveToData d = ToPoint();
        // This replaces the point's 90 and makes the adjusted frame 45. A final angle of 10 then
        // gives 10 and not 55, so it replaces the source's heading and is not added to it.
        d.heading = Num(45.0f);
        d.flags = c.flags;
        d.finalOrientSource = c.finalSource;
        // The marker leaves the expression out of the record altogether. Writing a zero would be a
        // different case, a final heading of 0.
        if (c.finalHeading != 999.0f) d.finalAngles[0] = Num(c.finalHeading);
        Move(d);
        EXPECT_NEAR(Heading(mover), c.expected, 1e-3f) << c.what;
        // Back to -30 for the next row, since two of the rows read the mover's current heading.
        mover->SnapTo(At(0, 0, 0, -30.0f), true, true, false);
    }
}

TEST_F(gcEntityMoveNodesTest, VersionFiveKeepingTheOrientationTakesItFromTheEntity) {
    // The entity faces -30; with the keep flag in version 5 the offsets run along the
    // entity's axes: forward 2 at heading -30 is (sin 30, cos 30) * 2 = (1, 1.732).
    mover->SnapTo(At(0, 0, 0, -30.0f), true, true, false);
    MoveToData d = ToPoint();
    d.version = 5;
    d.flags = gcDoEntityMoveToPoint::kKeepOrientation;
    // Starting from the point at x 10, the 1 along x gives 11. Along the point's own axes the same
    // offset would have ended at x 8.
    d.offset[1] = Num(2.0f);
    Move(d);
    EXPECT_NEAR(mover->GetLocalToWorld().position.x, 11.0f, 1e-3f);
    EXPECT_NEAR(mover->GetLocalToWorld().position.y, 1.7320508f, 1e-3f);
    EXPECT_NEAR(Heading(mover), -30.0f, 1e-3f);
}

TEST_F(gcEntityMoveNodesTest, TargetKindsEventTransformAndEntityNodes) {
    mOCS hit = At(-3.0f, 4.0f, 1.0f, 0.0f);
    transform = &hit;
    MoveToData d;
    d.targetKind = gcDoEntityMoveToPoint::kEventTransform;
    EXPECT_EQ(Move(d), 1.0f);
    EXPECT_NEAR(mover->GetLocalToWorld().position.x, -3.0f, kTol);
    // The same record is run again without a transform. It has no frame to move to, so it returns
    // 0 and does not fall back to another target.
    transform = nullptr;
    EXPECT_EQ(Move(d), 0.0f) << "no event transform";

    // Kind 1 with no node: where the target stands.
    target->SnapTo(At(6.0f, -1.0f, 0.0f), true, true, false);
    MoveToData e;
    e.targetKind = gcDoEntityMoveToPoint::kEntityNode;
    EXPECT_EQ(Move(e), 1.0f);
    EXPECT_NEAR(mover->GetLocalToWorld().position.x, 6.0f, kTol);
    EXPECT_NEAR(mover->GetLocalToWorld().position.y, -1.0f, kTol);
    // An absent index means the whole entity, but a written index below zero makes the action
    // fail.
    e.nodeIndex = Num(-1.0f);
    EXPECT_EQ(Move(e), 0.0f) << "a negative node number";
    // Unknown kinds make no frame.
    MoveToData bad;
    bad.targetKind = 7;
    EXPECT_EQ(Move(bad), 0.0f);
}

TEST_F(gcEntityMoveNodesTest, TheCurrentCameraAndAPointOnItsScreen) {
    gcCamera camera;
    const eViewport screen(0, 0, 640, 480);
    // The screen point is worked out from the viewport and the camera's view, so both are set
    // before any action runs.
    camera.GetUpdateCamera().SetViewport(&screen, false);
    mOCS view = mOCS::Identity();
    view.position = mVec3(1.0f, 0.0f, 0.0f);
    camera.GetUpdateCamera().SetCameraToWorld(view, false, false);
    // Makes the camera the current one. It is declared after the camera, so it is destroyed before
    // the camera it refers to.
    gcCameraSetCurrent current(&camera);
    const float nearPlane = camera.GetUpdateCamera().GetNear();
    ASSERT_GT(nearPlane, 0.0f);

    // Kind 3: the camera's own place and angles (a camera never updated: the origin,
    // unturned), then the offsets along its axes.
    MoveToData d;
    d.targetKind = gcDoEntityMoveToPoint::kCamera;
    d.camera = CameraSel(6);
    d.offset[0] = Num(1.0f);
    d.offset[1] = Num(2.0f);
    d.offset[2] = Num(3.0f);
    EXPECT_EQ(Move(d), 1.0f);
    // The 1 is the sideways offset alone. Had the view set above at x 1 been used as the base, the
    // result would be 2.
    EXPECT_NEAR(mover->GetLocalToWorld().position.x, 1.0f, kTol);
    EXPECT_NEAR(mover->GetLocalToWorld().position.y, 2.0f, kTol);
    EXPECT_NEAR(mover->GetLocalToWorld().position.z, 3.0f, kTol);

    // Kind 4: the screen centre on the near plane, 2 further along the ray from the
    // camera; the offsets move nothing else.
    d.targetKind = gcDoEntityMoveToPoint::kScreenPoint;
    // For a screen point the first and third offsets pick the place on the screen, and zeros pick
    // its centre. The second still holds 2 from above and is the distance along the ray. Here the
    // view does count: x is 1 and y is the near plane plus 2.
    d.offset[0] = Num(0.0f);
    d.offset[2] = Num(0.0f);
    EXPECT_EQ(Move(d), 1.0f);
    EXPECT_NEAR(mover->GetLocalToWorld().position.x, 1.0f, 1e-3f);
    EXPECT_NEAR(mover->GetLocalToWorld().position.y, nearPlane + 2.0f, 1e-3f);
    EXPECT_NEAR(mover->GetLocalToWorld().position.z, 0.0f, 1e-3f);
    EXPECT_NEAR(Heading(mover), 0.0f, 1e-3f) << "facing along the ray";

    // With no current camera neither camera kind can make a frame, so both return 0.
    gcCameraSetCurrent none(nullptr);
    EXPECT_EQ(Move(d), 0.0f);
    d.targetKind = gcDoEntityMoveToPoint::kCamera;
    EXPECT_EQ(Move(d), 0.0f);
}

TEST_F(gcEntityMoveNodesTest, SnapHeightsAreZeroWithoutColliders) {
    // A model without a physics controller has no snap height; the flags must not
    // move the target then.
    MoveToData d = ToPoint();
    d.flags = gcDoEntityMoveToPoint::kSnapHeightUp | gcDoEntityMoveToPoint::kSnapHeightWorld;
    Move(d);
    EXPECT_NEAR(mover->GetLocalToWorld().position.z, 0.0f, kTol);
}

TEST_F(gcEntityMoveNodesTest, AnAttachedEntityStaysWhereItIs) {
    ASSERT_TRUE(mover->AttachToParent(target, -1, mOCS::Identity(), false));
    // Taken after attaching, because attaching may itself move the mover. The comparison below is
    // exact: a refused move must not touch the position at all.
    const mVec3 before = mover->GetLocalToWorld().position;
    EXPECT_EQ(Move(ToPoint()), 0.0f);
    EXPECT_EQ(mover->GetLocalToWorld().position, before);
    mover->Detach(false);
}

TEST_F(gcEntityMoveNodesTest, LerpsWithoutTimeOrFirstRateSnap) {
    MoveToData lerp = ToPoint();
    lerp.flags = gcDoEntityMoveToPoint::kLerp;
    lerp.time = Num(0.0f);
    EXPECT_EQ(Move(lerp), 1.0f);
    EXPECT_NEAR(mover->GetLocalToWorld().position.x, 10.0f, kTol) << "time 0 snaps";
    EXPECT_FALSE(State(mover).IsLerping());

    // Back to the origin, so that reaching x 10 again is proof of the second snap and not left
    // over from the first.
    Restore();
    MoveToData smooth = lerp;
    smooth.flags |= gcDoEntityMoveToPoint::kSmooth;
    // The time is made positive here so that the zero first rate is the only thing left that can
    // turn this lerp into a snap.
    smooth.time = Num(1.0f);
    smooth.rates[0] = Num(0.0f);
    smooth.rates[1] = Num(3.0f);
    EXPECT_EQ(Move(smooth), 1.0f);
    EXPECT_NEAR(mover->GetLocalToWorld().position.x, 10.0f, kTol) << "first rate 0 snaps";

    // Half a second is 300 ticks of lerp toward the frame; nothing moves yet.
    Restore();
    lerp.time = Num(0.5f);
    EXPECT_EQ(Move(lerp), 1.0f);
    EXPECT_NEAR(mover->GetLocalToWorld().position.x, 0.0f, kTol);
    EXPECT_TRUE(State(mover).stateFlags & CS::kLerpToTransform);
    // Time runs at 600 ticks a second, so 0.5 s is 0.5 * 600 = 300.
    EXPECT_EQ(static_cast<int>(State(mover).lerpTimeLeft), 300);
    EXPECT_NEAR(State(mover).lerpTransform.position.x, 10.0f, kTol);

    // With the time at 1 and both rates positive, nothing forces a snap any more, and the rates
    // reach the controller in the order they were written.
    smooth.rates[0] = Num(2.0f);
    EXPECT_EQ(Move(smooth), 1.0f);
    EXPECT_TRUE(State(mover).stateFlags & CS::kSmoothLerp);
    EXPECT_EQ(State(mover).smoothLerpLimits[0], 2.0f);
    EXPECT_EQ(State(mover).smoothLerpLimits[1], 3.0f);
}

TEST_F(gcEntityMoveNodesTest, TrackingANodeHandsTheTargetToTheLerp) {
    MoveToData d;
    d.targetKind = gcDoEntityMoveToPoint::kEntityNode;
    d.flags = gcDoEntityMoveToPoint::kLerp | gcDoEntityMoveToPoint::kKeepOrientation |
              gcDoEntityMoveToPoint::kSnapHeightUp;
    d.time = Num(1.0f);
    EXPECT_EQ(Move(d), 1.0f);
    // A reference into the mover's live state, so the checks after the second move see what that
    // move left behind.
    const CS& s = State(mover);
    EXPECT_TRUE(s.stateFlags & CS::kLerpToEntity);
    EXPECT_EQ(s.lerpTarget.Get(), target);
    EXPECT_EQ(s.lerpNode, -1) << "no name and no index";
    EXPECT_EQ(static_cast<int>(s.lerpTimeLeft), 600);
    EXPECT_TRUE(s.stateFlags & CS::kLerpPositionOnly) << "the keep flag comes first";
    EXPECT_TRUE(s.stateFlags & CS::kLerpSnapHeight);

    // With 0x8 the action moves to where the node is now: a lerp to a transform.
    d.flags |= gcDoEntityMoveToPoint::kWhereNodeIsNow;
    EXPECT_EQ(Move(d), 1.0f);
    EXPECT_TRUE(s.stateFlags & CS::kLerpToTransform);
    // The target stands at x 5. The lerp now holds a copy of that place and no longer follows the
    // target.
    EXPECT_NEAR(s.lerpTransform.position.x, 5.0f, kTol);
}

TEST_F(gcEntityMoveNodesTest, TheNodeNameTakesTheIndexAsASuffix) {
    // The index is truncated, so 2.7 becomes 2, and is put after the name. The name reads back in
    // lower case, and an empty name leaves just the number.
    const struct {
        const char* name;
        bool index;
        const char* expected;
    } cases[] = {{"Hand", true, "hand2"}, {"Hand", false, "hand"}, {"", true, "2"}};
    for (const auto& c : cases) {
        MoveToData d;
        d.node = c.name;
        if (c.index) d.nodeIndex = Num(2.7f);
        bool ok = false;
        // Read as a bare record without an event, since the name is asked of the node directly and
        // nothing is run.
        auto* node = static_cast<gcDoEntityMoveToPoint*>(ReadNode(nodeharness::RecordFile(EntityMoveTo(d)), &ok));
        ASSERT_TRUE(ok);
        cName name;
        node->GetEntityNode(&name);
        EXPECT_STREQ(name.Get(), c.expected) << c.name;
    }
    // A name the target's model does not have tracks the target itself.
    MoveToData d;
    d.targetKind = gcDoEntityMoveToPoint::kEntityNode;
    d.flags = gcDoEntityMoveToPoint::kLerp;
    d.time = Num(1.0f);
    d.node = "nowhere";
    EXPECT_EQ(Move(d), 1.0f);
    EXPECT_EQ(State(mover).lerpNode, -1);
}

TEST_F(gcEntityMoveNodesTest, ARigidBodyEntityIsNotLerped) {
    // Added as the template's second controller, after the mover and target were made. The new
    // entity is created after this, and index 1 then selects the rigid body controller.
    auto* rigid = static_cast<gcRigidBodyControllerTemplate*>(gcRigidBodyControllerTemplate::New(&pool, t));
    rigid->m_name = Entry(controllers, 0);
    t->m_controllerTemplates.Add(rigid);
    gcEntity* body = InMap({0.0f, 0.0f, 0.0f});
    body->SetPrimaryController(1);
    ASSERT_NE(body->GetPrimaryController<gcRigidBodyController>(), nullptr);
    // Takes the mover's slot, so the default entity selector now finds the rigid body.
    participants[0] = body;
    MoveToData d = ToPoint();
    d.flags = gcDoEntityMoveToPoint::kLerp;
    d.time = Num(1.0f);
    // The lerp is refused outright with 0. It is not turned into a snap, which is why the same
    // record without the flag is tried next.
    EXPECT_EQ(Move(d), 0.0f);
    d.flags = 0;
    EXPECT_EQ(Move(d), 1.0f) << "a snap still moves it";
    EXPECT_NEAR(body->GetLocalToWorld().position.x, 10.0f, kTol);
}

TEST_F(gcEntityMoveNodesTest, AnotherMachinesEntityIsNotMovedHere) {
    // Stands for an entity that another machine controls. Move To still returns 1 in that case, so
    // its result alone does not prove that the entity moved.
    mover->SetLocallyControlled(false);
    MoveToData d = ToPoint();
    EXPECT_EQ(Move(d), 1.0f);
    EXPECT_NEAR(mover->GetLocalToWorld().position.x, 0.0f, kTol);
    d.flags = gcDoEntityMoveToPoint::kLerp;
    d.time = Num(1.0f);
    EXPECT_EQ(Move(d), 1.0f);
    EXPECT_FALSE(State(mover).IsLerping());
    mover->SetLocallyControlled(true);
}

// --- Assign Path -------------------------------------------------------------------------------

TEST_F(gcEntityMoveNodesTest, CancellingNeedsNoPath) {
    // The path is started on the controller directly, so the test depends on the action for the
    // cancelling alone.
    mover->GetPrimaryController()->FollowPath(path, 0, -1, 0.0f, 1.0f, false, false, false, false, false, false,
                                              false, nullptr);
    ASSERT_TRUE(State(mover).IsFollowingPath());
    AssignPathData d;
    d.flags = gcDoEntityAssignPath::kCancel;
    EXPECT_EQ(Run({Return(EntityAssignPath(d))}), 1.0f);
    EXPECT_FALSE(State(mover).IsFollowingPath());
    d.flags = 6;
    EXPECT_EQ(Run({Return(EntityAssignPath(d))}), 0.0f) << "assigning needs a path";
}

TEST_F(gcEntityMoveNodesTest, EndFractionsAreRoundedOnlyWhenAskedAndClamped) {
    // The follower's target for the ends 0 and 1, as the controller sets them.
    gcEntityController* c = mover->GetPrimaryController();
    // The expected values come from the controller itself, by following to ends 0 and 1. The test
    // then needs no knowledge of how a follower stores its target.
    float endAt[2];
    for (int i = 0; i < 2; ++i) {
        c->FollowPath(path, 0, -1, 0.0f, static_cast<float>(i), false, false, false, false, false, false, false,
                      nullptr);
        endAt[i] = State(mover).pathFollower.target;
    }
    // If both ends gave the same target, the comparisons below could not tell them apart.
    ASSERT_NE(endAt[0], endAt[1]);
    // The expected column is an index into endAt. With rounding 0.7 goes to 1 and 0.3 to 0;
    // without it 1.6 is clamped to 1 and -0.5 to 0.
    const struct {
        float end;
        unsigned int flags;
        int expected;
    } cases[] = {
        {0.7f, gcDoEntityAssignPath::kRoundEnd, 1},
        {0.3f, gcDoEntityAssignPath::kRoundEnd, 0},
        {1.6f, 0, 1},
        {-0.5f, 0, 0},
    };
    for (const auto& k : cases) {
        AssignPathData d;
        d.flags = k.flags;
        d.path = FamilySel(1, 7, Ref(path));
        d.end = Num(k.end);
        EXPECT_EQ(Run({Return(EntityAssignPath(d))}), 1.0f);
        EXPECT_EQ(State(mover).pathFollower.target, endAt[k.expected]) << k.end;
    }
}

TEST_F(gcEntityMoveNodesTest, ChannelsAndTheCompletionEvent) {
    AssignPathData d;
    d.flags = 0x1 | gcDoEntityAssignPath::kUseEndChannel;
    d.path = FamilySel(1, 7, Ref(path));
    d.startChannel = Num(0.0f);
    d.endChannel = Num(1.9f);
    d.onCompleted = {Mark(95)};
    EXPECT_EQ(Run({Return(EntityAssignPath(d))}), 1.0f);
    const CS& s = State(mover);
    EXPECT_EQ(s.pathFollower.channel, 0);
    EXPECT_EQ(s.pathFollower.biasChannel, 1) << "the end channel truncated";
    // Flag 0x1 is handed on second: the snap to the start.
    EXPECT_NEAR(mover->GetLocalToWorld().position.x, 0.0f, kTol);
    ASSERT_NE(s.pathEndEvent, nullptr);

    // Walk it to the end: "OnCompleted" runs once.
    for (float x : {5.0f, 10.0f}) {
        // The mover is placed by hand at the middle and then at the end of channel 0, and given a
        // velocity along x, because no world update runs here. The log must hold a single 95 after
        // both steps.
        mover->SetLocalToWorld(At(x, 0, 0));
        State(mover).velocity = mVec3(3.0f, 0.0f, 0.0f);
        mover->GetPrimaryController()->HandleFollowPath(20);
    }
    EXPECT_EQ(maptest::MarkLog(), std::vector<int>{95});
    EXPECT_FALSE(s.IsFollowingPath());

    // Without 0x100 the end channel is the start channel.
    d.flags = 0;
    d.startChannel = Num(1.0f);
    Run({Return(EntityAssignPath(d))});
    EXPECT_EQ(s.pathFollower.channel, 1);
    EXPECT_EQ(s.pathFollower.biasChannel, 1);
}

TEST_F(gcEntityMoveNodesTest, AnotherMachinesEntityGetsNoPath) {
    mover->SetLocallyControlled(false);
    AssignPathData d;
    d.path = FamilySel(1, 7, Ref(path));
    // Unlike Move To, which reports 1 for such an entity, assigning a path returns 0.
    EXPECT_EQ(Run({Return(EntityAssignPath(d))}), 0.0f);
    EXPECT_FALSE(State(mover).IsFollowingPath());
    mover->SetLocallyControlled(true);
}

// --- Set Attractor -----------------------------------------------------------------------------

TEST_F(gcEntityMoveNodesTest, AnAttractorThatDoesNotResolveKeepsTheOldOne) {
    SetAttractorData set;
    // The selector numbers are participant numbers: 1 is the mover and 2 the target.
    set.entity = EntitySel(1);
    set.attractor = EntitySel(2);
    set.nodeIndex = Num(2.0f);
    EXPECT_EQ(Run({Return(EntitySetAttractor(set))}), 1.0f);
    EXPECT_EQ(State(mover).attractor.Get(), target);

    SetAttractorData none = set;
    none.attractor = EntitySel(4);  // the fourth participant: never given
    // The result follows the entity that is acted on and not the attractor: it is 1 although the
    // attractor was not found and nothing changed.
    EXPECT_EQ(Run({Return(EntitySetAttractor(none))}), 1.0f);
    EXPECT_EQ(State(mover).attractor.Get(), target);

    SetAttractorData clear;
    clear.operation = gcDoEntitySetAttractor::kClear;
    clear.entity = EntitySel(1);
    EXPECT_EQ(Run({Return(EntitySetAttractor(clear))}), 1.0f);
    EXPECT_EQ(State(mover).attractor.Get(), nullptr);

    // With nothing to act on the action returns 0, even for a clear.
    clear.entity = nullptr;  // no selection
    EXPECT_EQ(Run({Return(EntitySetAttractor(clear))}), 0.0f);
}

}  // namespace
}  // namespace movenodes
