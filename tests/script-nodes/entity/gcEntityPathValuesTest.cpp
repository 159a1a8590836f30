// Path direction, path distance and screen values read from written events and run
// on an entity of a written template in a loaded map: the entity follows a written
// two-channel path, and viewport 0's camera looks on.
#include "script-nodes/entity/gcEntityPathValues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/cFile.h"
#include "entity/gcControllerTemplates.h"
#include "entity/gcEntity.h"
#include "entity/gcEntityController.h"
#include "entity/gcEntityTemplate.h"
#include "game/gcCamera.h"
#include "game/gcPlayer.h"
#include "navigation/ePath.h"
#include "math/mSphere.h"
#include "render/eCamera.h"
#include "script/gcEvent.h"
#include "tests/script-nodes/PathMapScene.h"
#include "tests/script-nodes/NodeFiles.h"
#include "tests/support/NodeHarness.h"
#include "tests/support/PathData.h"
#include "tools/lib/CameraNodeWriter.h"
#include "tools/lib/EntityTemplateWriter.h"
#include "ui/gcViewport.h"
#include "ui/gcDesiredCamera.h"

namespace pathvaluetest {
namespace {

using namespace fixture;
using Dir = gcValEntityPathDirection;
using Dist = gcValPathDistance;
using Screen = gcValEntityScreenValue;

constexpr uint32_t kMap = 0x96A1;
constexpr uint32_t kGuid = 0x96A0;
constexpr float kTol = 1e-3f;

using pathmap::At;
using pathmap::TwoChannels;

Embed Me() { return EntitySel(gcDesiredEntityHelper::kParticipant1); }
// The fourth participant is never given: a selector that finds nothing.
Embed Nobody() { return EntitySel(gcDesiredEntityHelper::kParticipant1 + 3); }

class gcEntityPathValuesTest : public pathmap::PathMapScene {
protected:
    gcEntityPathValuesTest() : PathMapScene(kMap, kGuid, At(3, 4, 9)) {}
    void SetUp() override {
        PathMapScene::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_FLOAT_EQ(path->GetLength(0), 20.0f);
        ASSERT_FLOAT_EQ(path->GetLength(1), 16.0f);
        // A camera at the identity, 90 degrees across 640 units.
        eCamera& view = Camera().GetUpdateCamera();
        static const eViewport whole(0, 0, 640, 480);
        view.SetViewport(&whole, false);
        view.SetFOV(90.0f, 0.5f, 100.0f);
        view.SetCameraToWorld(mOCS::Identity(), false, false);
    }
};

// --- Harness rows -----------------------------------------------------------------------------

TEST_F(gcEntityPathValuesTest, HarnessRows) {
    Follow();
    entity->SetLocalToWorld(At(1.0f, 2.0f, 0.5f));
    const nodeharness::NodeRow rows[] = {
        {"gcValEntityPathDirection", "Entity Path Direction", 164, 108, 4, 0, 2, 5,
         [&](uint32_t v) {
             PathDirectionData d;
             d.version = v;
             d.entity = Me();
             // Newest: the curve's heading at 5 along, -90; old kind 5 is that frame too.
             d.flags = 0;
             d.positionA = Dir::kValue;
             d.valueA = Num(5.0f);
             d.frameKind = Dir::kCurveFrame;
             d.oldKind = 5;
             d.oldDestination = 8;
             d.oldValue = Num(5.0f);
             return EntityPathDirection(d);
         },
         // The entity and value A.
         2},
        {"gcValPathDistance", "Path Distance", 227, 108, 4, 0, 1, 3,
         [&](uint32_t v) {
             PathDistanceData d;
             d.version = v;
             d.entity = Me();
             d.from = Dist::kValue;
             d.fromValue = Num(2.0f);
             d.to = Dist::kCurrent;
             d.toValue = Num(1.0f);
             d.path = PathSel(7, PathRef());
             d.channel = Num(0.0f);
             return PathDistance(d);
         },
         // The entity, both values, the path selector and the channel.
         5},
        {"gcValEntityScreenValue", "Entity Screen Value", 364, 108, 4, 0, 4, 9,
         [&](uint32_t v) {
             ScreenValueData d;
             d.version = v;
             d.entity = Me();
             d.nodeIndex = Num(1.0f);
             d.up = Num(1.0f);
             d.right = Num(1.0f);
             d.forward = Num(1.0f);
             d.projectileSpeed = Num(10.0f);
             d.unused = Num(3.0f);
             d.result = Screen::kZ;
             return EntityScreenValue(d);
         },
         // The entity, the camera and the six parameters.
         8},
    };
    for (const auto& row : rows) nodeharness::CheckRow(row, *this);
}

// --- Path direction ---------------------------------------------------------------------------

TEST_F(gcEntityPathValuesTest, PathDirectionOfTheEntitysOwnFrameIsItsHeadingOnlyWhileItFollows) {
    PathDirectionData d;
    d.flags = 0;
    entity->SetLocalToWorld(At(3, 4, 9, 30.0f));
    EXPECT_EQ(Run({Return(EntityPathDirection(d))}), 0.0f) << "no path followed";
    Follow();
    entity->SetLocalToWorld(At(3, 4, 9, 30.0f));
    EXPECT_NEAR(Run({Return(EntityPathDirection(d))}), 30.0f, kTol);
    d.entity = Nobody();
    EXPECT_EQ(Run({Return(EntityPathDirection(d))}), 0.0f);
}

TEST_F(gcEntityPathValuesTest, PathDirectionTowardAPlaceOnThePath) {
    Follow();
    // From (5, -5) the start (0, 0) lies at (-5, 5): heading atan2(5, 5) = 45, pitch 0;
    // in the frame of an entity turned to 90 it is 45 - 90 = -45. From (5, 0, -5) the
    // end (10, 10, 0) is (5, 10, 5) away: pitch asin(5 / sqrt 150) = 24.095.
    const struct {
        float heading;
        mVec3 at;
        int result;
        unsigned int flags;
        int positionB;
        float expected;
    } cases[] = {
        {0.0f, {5, -5, 0}, Dir::kHeading, Dir::kTowardB, Dir::kStart, 45.0f},
        {90.0f, {5, -5, 0}, Dir::kHeading, Dir::kTowardB | Dir::kInFrame, Dir::kStart, -45.0f},
        {0.0f, {5, 0, -5}, Dir::kPitch, Dir::kTowardB, Dir::kEnd, 24.0948f},
        {0.0f, {5, -5, 0}, Dir::kRoll, Dir::kTowardB, Dir::kStart, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        entity->SetLocalToWorld(At(c.at.x, c.at.y, c.at.z, c.heading));
        PathDirectionData d;
        d.result = c.result;
        d.flags = c.flags;
        d.positionB = c.positionB;
        EXPECT_NEAR(Run({Return(EntityPathDirection(d))}), c.expected, kTol);
    }
    // From the curve's frame at 5 along, (5, 0) facing +X (heading -90), the end lies
    // at (5, 10): heading atan2(-5, 10) = -26.565 in the world, 63.435 in that frame.
    for (unsigned int flags : {0x1u, 0x3u}) {
        PathDirectionData d;
        d.flags = flags;
        d.frameKind = Dir::kCurveFrame;
        d.positionA = Dir::kValue;
        d.valueA = Num(5.0f);
        d.positionB = Dir::kEnd;
        EXPECT_NEAR(Run({Return(EntityPathDirection(d))}), flags == 0x1u ? -26.5651f : 63.4349f, kTol);
    }
    // The lead is 0.1 ahead of the current 5 along +X: from (5, -5) it lies at
    // (0.1, 5), heading atan2(-0.1, 5).
    entity->SetLocalToWorld(At(5, -5, 0));
    EXPECT_NEAR(Run({Return(EntityPathDirection(PathDirectionData()))}), -1.14576f, kTol);
}

TEST_F(gcEntityPathValuesTest, PathDirectionOfThePathsFrames) {
    Follow();
    // The curve's tangent runs +X up to 10 along (heading -90) and +Y after (0).
    const struct {
        int frameKind;
        int position;
        float value;
        float expected;
    } cases[] = {
        {Dir::kCurveFrame, Dir::kValue, 5.0f, -90.0f},
        {Dir::kCurveFrame, Dir::kValue, 15.0f, 0.0f},
        {Dir::kCurveFrame, Dir::kCurrent, 0.0f, -90.0f},
        {Dir::kCurveFrame, Dir::kValue, 99.0f, 0.0f},  // clamped to the end
        {Dir::kPointFrame, Dir::kValue, 5.0f, 0.0f},   // the points' frames are unturned
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        PathDirectionData d;
        d.flags = 0;
        d.frameKind = c.frameKind;
        d.positionA = c.position;
        d.valueA = Num(c.value);
        EXPECT_NEAR(Run({Return(EntityPathDirection(d))}), c.expected, kTol);
    }
}

TEST_F(gcEntityPathValuesTest, OldPathDirectionKindsConvert) {
    const struct {
        uint32_t version;
        int kind;
        int destination;
        int result;
        unsigned int flags;
        int frameKind;
        int positionA;
        int positionB;
        bool valueA, valueB;
    } cases[] = {
        {2, 9, 3, Dir::kHeading, Dir::kTowardB | Dir::kInFrame, Dir::kEntityFrame, Dir::kCurrent, Dir::kEnd, false,
         false},
        {2, 10, 6, Dir::kPitch, Dir::kTowardB | Dir::kInFrame, Dir::kEntityFrame, Dir::kCurrent, Dir::kCurrent,
         false, false},
        {3, 0, 8, Dir::kHeading, Dir::kTowardB, Dir::kEntityFrame, Dir::kCurrent, Dir::kValue, false, true},
        {3, 4, 7, Dir::kPitch, 0, Dir::kPointFrame, Dir::kEnd, Dir::kLead, true, false},
        {3, 5, 2, Dir::kHeading, 0, Dir::kCurveFrame, Dir::kLead, Dir::kLead, true, false},
        {3, 2, 99, Dir::kRoll, 0, Dir::kPointFrame, Dir::kLead, Dir::kLead, true, false},
        // Other kinds keep the defaults but for flag 0x2, cleared.
        {3, 7, 3, Dir::kHeading, Dir::kTowardB, Dir::kEntityFrame, Dir::kCurrent, Dir::kLead, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        PathDirectionData d;
        d.version = c.version;
        d.oldKind = c.kind;
        d.oldFlags = 0xFFFFFFFFu;
        d.oldDestination = c.destination;
        d.oldValue = Num(7.0f);
        bool ok = false;
        Dir* node = Read<Dir>(EntityPathDirection(d), &ok);
        ASSERT_NE(node, nullptr);
        EXPECT_TRUE(ok);
        EXPECT_EQ(node->m_nResult, c.result);
        EXPECT_EQ(node->m_nFlags, c.flags);
        EXPECT_EQ(node->m_nFrameKind, c.frameKind);
        EXPECT_EQ(node->m_nPositionA, c.positionA);
        EXPECT_EQ(node->m_nPositionB, c.positionB);
        EXPECT_EQ(!node->m_valueA.IsEmpty(), c.valueA);
        EXPECT_EQ(!node->m_valueB.IsEmpty(), c.valueB);
    }
    // Kind 9 read from data: toward the current place, measured in the entity's frame.
    Follow();
    entity->SetLocalToWorld(At(5, -5, 0, 90.0f));
    PathDirectionData d;
    d.version = 2;
    d.oldKind = 9;
    d.oldDestination = 3;  // the end, (10, 10): (5, 15) away, heading -18.435; turned -108.435
    EXPECT_NEAR(Run({Return(EntityPathDirection(d))}), -108.4349f, kTol);
}

// --- Path distance ----------------------------------------------------------------------------

TEST_F(gcEntityPathValuesTest, PathDistanceWithDefaultsIsTheLengthOfTheFollowedChannel) {
    EXPECT_EQ(Run({Return(PathDistance(PathDistanceData()))}), -1.0f) << "following no path";
    Follow();
    EXPECT_FLOAT_EQ(Run({Return(PathDistance(PathDistanceData()))}), 20.0f);
    PathDistanceData old;
    old.version = 1;
    EXPECT_FLOAT_EQ(Run({Return(PathDistance(old))}), 20.0f) << "version 1: from the start to the end";
    PathDistanceData nobody;
    nobody.entity = Nobody();
    EXPECT_EQ(Run({Return(PathDistance(nobody))}), -1.0f);
}

TEST_F(gcEntityPathValuesTest, PathDistanceBetweenLocations) {
    Follow();
    entity->SetLocalToWorld(At(3, 4, 9));
    // The follower stands at 5 along channel 0 (t 0.5), its lead at 5.1, its end at 20.
    // Channel 1 at t 0.5 is 4 along; at t 0.51 it is 4.08.
    const struct {
        const char* what;
        int measure, from, to;
        float fromValue, toValue;
        int channel;
        float expected;
    } cases[] = {
        {"current to end", 3, Dist::kCurrent, Dist::kEnd, 0, 0, 0, 15.0f},
        {"lead to follower end", 3, Dist::kLead, Dist::kFollowerEnd, 0, 0, 0, 14.9f},
        {"a value, clamped", 3, Dist::kStart, Dist::kValue, 0, 50.0f, 0, 20.0f},
        {"the unused location 4", 3, Dist::kStart, 4, 0, 0, 0, 0.0f},
        {"current carried to channel 1", 3, Dist::kStart, Dist::kCurrent, 0, 0, 1, 4.0f},
        {"lead carried to channel 1", 3, Dist::kStart, Dist::kLead, 0, 0, 1, 4.08f},
        {"channel 1's own end", 3, Dist::kStart, Dist::kEnd, 0, 0, 1, 16.0f},
        {"straight, start to end", 0, Dist::kStart, Dist::kEnd, 0, 0, 0, std::sqrt(200.0f)},
        {"straight, start to the entity", 0, Dist::kStart, Dist::kEntityPosition, 0, 0, 0, std::sqrt(106.0f)},
        {"flat, start to the entity", 1, Dist::kStart, Dist::kEntityPosition, 0, 0, 0, 5.0f},
        {"a measure of 2", 2, Dist::kStart, Dist::kEnd, 0, 0, 0, -1.0f},
        {"channel 2", 3, Dist::kStart, Dist::kEnd, 0, 0, 2, 0.0f},
        {"channel -1", 3, Dist::kStart, Dist::kEnd, 0, 0, -1, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PathDistanceData d;
        d.measure = c.measure;
        d.from = c.from;
        d.to = c.to;
        d.fromValue = Num(c.fromValue);
        d.toValue = Num(c.toValue);
        d.channel = Num(static_cast<float>(c.channel));
        EXPECT_NEAR(Run({Return(PathDistance(d))}), c.expected, kTol);
    }
}

TEST_F(gcEntityPathValuesTest, AFollowersDistancesAreCarriedFromTheChannelItFollows) {
    // On channel 1 a quarter of the way is 4 along (t 0.5); on channel 0 that t is 5
    // along. Taken as channel 0's, the 4 would become 3.2 on channel 1 and stay 4 on 0.
    Follow(1);
    ASSERT_FLOAT_EQ(Follower().current, 4.0f);
    PathDistanceData d;
    d.to = Dist::kCurrent;
    for (int channel : {1, 0}) {
        SCOPED_TRACE(channel);
        d.channel = Num(static_cast<float>(channel));
        EXPECT_NEAR(Run({Return(PathDistance(d))}), channel == 1 ? 4.0f : 5.0f, kTol);
    }
}

TEST_F(gcEntityPathValuesTest, PathDistanceOfASelectedPathNeedsNoEntity) {
    PathDistanceData d;
    d.entity = Nobody();
    d.useEntityPath = false;
    d.path = PathSel(7, PathRef());
    d.channel = Num(1.0f);
    EXPECT_FLOAT_EQ(Run({Return(PathDistance(d))}), 16.0f);
    d.path = PathSel(7, ObjRef{ePath::Type()->GetTypeId(), kGuid, 99});
    EXPECT_EQ(Run({Return(PathDistance(d))}), -1.0f) << "the selector finds nothing";
    d.path = PathSel(7, PathRef());
    d.to = Dist::kCurrent;
    EXPECT_EQ(Run({Return(PathDistance(d))}), -1.0f) << "a follower's location needs the entity";
}

// --- Screen value -----------------------------------------------------------------------------

TEST_F(gcEntityPathValuesTest, ScreenValuePositionGoesIntoTheEventsLocals) {
    // (1, 2, 0.5) before a camera at the identity, 90 degrees across 640: 160 layer
    // units a world unit on the plane two ahead, so x 160, depth 0, z 80.
    entity->SetLocalToWorld(At(1.0f, 2.0f, 0.5f));
    ScreenValueData d;
    d.result = Screen::kPositionToLocals;
    EXPECT_EQ(Run({Set(0, Local(8), EntityScreenValue(d)), Return(Local(8))}), 1.0f);
    EXPECT_NEAR(Run({Set(0, Local(8), EntityScreenValue(d)), Return(Local(0))}), 160.0f, kTol);
    EXPECT_NEAR(Run({Set(0, Local(8), EntityScreenValue(d)), Return(Local(1))}), 0.0f, kTol);
    EXPECT_NEAR(Run({Set(0, Local(8), EntityScreenValue(d)), Return(Local(2))}), 80.0f, kTol);
    // Kind 6 adds the size, zero without a collider box, into locals 3 to 5.
    d.result = Screen::kAllToLocals;
    EXPECT_EQ(Run({Set(0, Local(3), Num(7.0f)), Set(0, Local(8), EntityScreenValue(d)), Return(Local(3))}), 0.0f);
    // Outside the view it is not visible.
    entity->SetLocalToWorld(At(100.0f, 2.0f, 0.5f));
    d.result = Screen::kPositionToLocals;
    EXPECT_EQ(Run({Return(EntityScreenValue(d))}), 0.0f);
}

TEST_F(gcEntityPathValuesTest, ScreenValueKindsAndOffsets) {
    entity->SetLocalToWorld(At(1.0f, 2.0f, 0.5f));
    const auto num = [](float v) { return Num(v); };
    const struct {
        const char* what;
        int result;
        Node right, forward, up;
        float expected;
    } cases[] = {
        {"x", Screen::kX, nullptr, nullptr, nullptr, 160.0f},
        {"z", Screen::kZ, nullptr, nullptr, nullptr, 80.0f},
        {"one to the right", Screen::kX, num(1.0f), nullptr, nullptr, 320.0f},
        {"one further ahead", Screen::kDepth, nullptr, num(1.0f), nullptr, 160.0f},
        {"one up", Screen::kZ, nullptr, nullptr, num(1.0f), 240.0f},
        {"size without a box", Screen::kWidth, nullptr, nullptr, nullptr, 0.0f},
        {"depth size without a box", Screen::kDepthSize, nullptr, nullptr, nullptr, 0.0f},
        {"an unknown kind", 9, nullptr, nullptr, nullptr, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScreenValueData d;
        d.result = c.result;
        d.right = c.right;
        d.forward = c.forward;
        d.up = c.up;
        EXPECT_NEAR(Run({Return(EntityScreenValue(d))}), c.expected, kTol);
    }
}

TEST_F(gcEntityPathValuesTest, ScreenValueOnTheScreenAndClampedToIt) {
    // The current camera, a camera of its own at the identity seeing 90 degrees both
    // ways over 640 x 480: (1, 2, 0.5) lies at half of the half width and a quarter of
    // the half height, x 160 and z 60; (10, 2, 0) lies five half widths out, x 1600,
    // held at the edge, 320, when clamped.
    gcCamera own;
    eCamera& view = own.GetUpdateCamera();
    static const eViewport whole(0, 0, 640, 480);
    view.SetViewport(&whole, false);
    view.SetFOV(90.0f, 0.5f, 100.0f);
    view.SetCameraToWorld(mOCS::Identity(), false, false);
    gcCameraSetCurrent current(&own);
    const struct {
        mVec3 at;
        int result;
        bool clamp;
        float expected;
    } cases[] = {
        {{1.0f, 2.0f, 0.5f}, Screen::kX, false, 160.0f},
        {{1.0f, 2.0f, 0.5f}, Screen::kZ, false, 60.0f},
        {{10.0f, 2.0f, 0.0f}, Screen::kX, false, 1600.0f},
        {{10.0f, 2.0f, 0.0f}, Screen::kX, true, 320.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        entity->SetLocalToWorld(At(c.at.x, c.at.y, c.at.z));
        ScreenValueData d;
        d.camera = CameraSel(gcDesiredCamera::kCurrent);
        d.result = c.result;
        d.clamp = c.clamp;
        d.screenProjection = true;
        EXPECT_NEAR(Run({Return(EntityScreenValue(d))}), c.expected, 1e-2f);
    }
}

TEST_F(gcEntityPathValuesTest, ScreenValueWithoutEntityOrCamera) {
    ScreenValueData d;
    d.entity = Nobody();
    EXPECT_EQ(Run({Return(EntityScreenValue(d))}), -1.0f);
    d.entity = Me();
    d.camera = CameraSel(0, Nobody());
    EXPECT_EQ(Run({Return(EntityScreenValue(d))}), -1.0f);
    d.result = Screen::kVisRadius;
    bool ok = false;
    ASSERT_NE(Read<Screen>(EntityScreenValue(d), &ok), nullptr);
    EXPECT_TRUE(ok);
    // The radius needs no camera: a sphere of 1.5 scaled by 2.
    mSphere sphere;
    sphere.x = sphere.y = sphere.z = 0.0f;
    sphere.radius = 1.5f;
    entity->GetModel().SetVisVolume(sphere);
    entity->GetModel().SetScale(2.0f, 0);
    EXPECT_FLOAT_EQ(Run({Return(EntityScreenValue(d))}), 3.0f);
}

TEST_F(gcEntityPathValuesTest, ScreenValueLeadsAMovingTargetFromTheCamera) {
    // At (0, 10, 0) moving +X at 3 and a projectile of 5 from the origin: they meet
    // when 25 t^2 = 100 + 9 t^2, t = 2.5, at (7.5, 10, 0): x = 7.5 x 160.
    entity->SetLocalToWorld(At(0.0f, 10.0f, 0.0f));
    entity->GetCommonControllerState()->velocity = mVec3(3.0f, 0.0f, 0.0f);
    mVec3 v;
    entity->GetVelocity(&v);
    ASSERT_FLOAT_EQ(v.x, 3.0f);
    ScreenValueData d;
    d.leadTarget = 1;
    d.projectileSpeed = Num(5.0f);
    EXPECT_NEAR(Run({Return(EntityScreenValue(d))}), 1200.0f, 0.05f);
}

TEST_F(gcEntityPathValuesTest, AnOlderBlockReadIntoAUsedNodePutsBackWhatItPredates) {
    PathDirectionData direction;
    direction.frameKind = Dir::kPointFrame;
    direction.flags = Dir::kInFrame;
    Dir* d = Read<Dir>(EntityPathDirection(direction));
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->m_nFrameKind, Dir::kPointFrame);
    direction.version = 4;
    EXPECT_TRUE(ReadAgain(d, EntityPathDirection(direction)));
    EXPECT_EQ(d->m_nFrameKind, Dir::kEntityFrame);
    EXPECT_EQ(d->m_nFlags, static_cast<unsigned int>(Dir::kInFrame));

    PathDistanceData distance;
    distance.useEntityPath = false;
    distance.channel = Num(1.0f);
    distance.from = Dist::kLead;
    Dist* p = Read<Dist>(PathDistance(distance));
    ASSERT_NE(p, nullptr);
    distance.version = 1;
    EXPECT_TRUE(ReadAgain(p, PathDistance(distance)));
    EXPECT_TRUE(p->m_bUseEntityPath);
    EXPECT_TRUE(p->m_channel.IsEmpty());
    EXPECT_EQ(p->m_nFrom, Dist::kStart) << "version 1 holds no from location";

    ScreenValueData screen;
    screen.nodeIndex = Num(2.0f);
    screen.right = Num(1.0f);
    screen.useCollisionBox = screen.clamp = screen.screenProjection = true;
    Screen* v = Read<Screen>(EntityScreenValue(screen));
    ASSERT_NE(v, nullptr);
    screen.version = 4;
    EXPECT_TRUE(ReadAgain(v, EntityScreenValue(screen)));
    EXPECT_TRUE(v->m_nodeIndex.IsEmpty());
    EXPECT_TRUE(v->m_rightOffset.IsEmpty());
    EXPECT_FALSE(v->m_bUseCollisionBox || v->m_bClamp || v->m_bScreenProjection);
}

}  // namespace
}  // namespace pathvaluetest
