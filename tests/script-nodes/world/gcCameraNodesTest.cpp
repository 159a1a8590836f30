// The camera nodes read from written events and run on viewport 0's camera in a
// loaded map, with an entity of a written template, a written two-channel path and a
// written point: the harness rows, the script lock, each operation code and each mode.
#include "script-nodes/world/gcCameraNodes.h"

#include <gtest/gtest.h>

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
#include "navigation/ePoint.h"
#include "platform/eConfigBase.h"
#include "render/eCamera.h"
#include "render/eCameraEffectMgr.h"
#include "script/gcEvent.h"
#include "tests/script-nodes/PathMapScene.h"
#include "tests/script-nodes/NodeFiles.h"
#include "tests/support/NodeHarness.h"
#include "tests/support/PathData.h"
#include "tools/lib/CameraNodeWriter.h"
#include "tools/lib/EntityTemplateWriter.h"
#include "ui/gcViewport.h"

namespace cameranodetest {
namespace {

using namespace fixture;
using Op = gcDoCameraOp;

constexpr uint32_t kMap = 0x96A3;
// Half of each object reference the fixture writes: PointRef and Variable pair it with an id
// below, and the scene gets it through the PathMapScene constructor.
constexpr uint32_t kGuid = 0x96A2;
// The ids of the fixture's own objects have to differ from each other. Id 99 has to stay unused in
// this map, because LookFromPathChecksPathChannelAndEntities names it to ask for a path that is
// not there.
constexpr uint32_t kPointId = 6;
constexpr uint32_t kVariablesId = 7;
constexpr float kTol = 1e-4f;

using pathmap::At;

// Participant 1 resolves to the scene's `entity` when an event runs; the tests compare camera
// targets against that pointer.
Embed Me() { return EntitySel(gcDesiredEntityHelper::kParticipant1); }
// Three places past participant 1, a slot the runs leave unfilled, so the selection is well formed
// but resolves to no entity. It also differs from the default selector, which lets the read tests
// tell a value that was read from one that was defaulted.
Embed Nobody() { return EntitySel(gcDesiredEntityHelper::kParticipant1 + 3); }

// `locked` has to match the camera's script-controlled state when the node runs, or the node
// answers 0.0 and leaves the camera alone.
CameraModeData Mode(bool locked = false) {
    CameraModeData m;
    m.locked = locked;
    return m;
}

// Adds an enumeration and a turned point to the path map and resets the camera around each test,
// so a test starts from one fixed look-from-point state. The camera outlives a single run: within
// a test, state left by one node is what the next one sees, unless the test calls Reset itself.
// Restore and Digest are the hooks the base scene declares for putting the camera back and for
// summing up its state.
class gcCameraNodesTest : public pathmap::PathMapScene {
protected:
    gcCameraNodesTest() : PathMapScene(kMap, kGuid, At(3, 4, 0)) {}
    void SetUp() override {
        PathMapScene::SetUp();
        // A fatal failure in the base SetUp only leaves that function, so it has to be checked
        // here before objects are created in a map that may not have loaded.
        if (HasFatalFailure()) return;
        variables = static_cast<cEnumeration*>(Create(cEnumeration::Type(), kVariablesId));
        // One entry more than the camera has variables: 0 to 15 name a variable, and 16 is a real
        // entry that lies just out of range.
        for (int i = 0; i < 17; ++i) variables->CreateSubObject(cEnumerationEntry::Type(), nullptr);

        // A point at (1, 2, 3) turned to heading 90.
        point = static_cast<ePoint*>(Create(ePoint::Type(), kPointId));
        const float pos[3] = {1, 2, 3};
        // The first row (0, 1, 0) is the x axis turned a quarter turn onto y, which the camera
        // later reports as a heading of 90.
        const float rows[9] = {0, 1, 0, -1, 0, 0, 0, 0, 1};
        DataFileWriter pw;
        WritePointBlock(pw, 2, pos, rows, 0);
        ASSERT_TRUE(ReadInto(point, pw.Finish()));
        Camera().Reset();
    }
    void TearDown() override {
        // Camera states can refer to the scene's entity and path, so they are dropped before the
        // base takes the scene down.
        Camera().Reset();
        PathMapScene::TearDown();
    }

    // Looks the state up on each call. A mode node may push a new state, so a reference kept
    // across a run could name an older one.
    static const gcCamera::gcState& Current() { return *Camera().GetCurrentState(); }
    static ObjRef PointRef() { return ObjRef{ePoint::Type()->GetTypeId(), kGuid, kPointId}; }
    EntrySel Variable(int i) const {
        // The entry is identified by its sub-handle, not by its index, so SetUp must have filled
        // `variables` first. `i` runs from 0 to 16.
        return EntrySel{gcDesiredEnumerationEntryHelper::kEntry, 0,
                        ObjRef{cEnumeration::Type()->GetTypeId(), kGuid, kVariablesId},
                        variables->Get(i).GetSubHandle().GetValue()};
    }

    void Restore() override { Camera().Reset(); }
    // What the camera nodes change, each at its own weight.
    double Digest() override {
        const gcCamera& c = Camera();
        const gcCamera::gcState& s = Current();
        const eCamera& v = c.GetUpdateCamera();
        // The sum collapses the state to one number, and the differing weights keep a change in
        // one field from passing as the same change in another. A desired position going from (0,
        // 0, 0) to (1, 2, 3) adds 19 * (1 + 4 + 9) = 266. The near distance gets 1000 because it
        // is small: from 0.05 to 0.06 it still moves the sum by 10. The listener counts only as
        // present or absent. A node that changes a field not summed here would look as if it did
        // nothing.
        return (c.IsScriptControlled() ? 1.0 : 0.0) + 3.0 * c.GetNumStates() + 7.0 * static_cast<int>(s.m_mode) +
               11.0 * s.m_follow.m_nNode + 13.0 * s.m_follow.m_nListenerNode +
               (s.m_follow.m_listenerEntity.Get() ? 17.0 : 0.0) +
               19.0 * (s.m_desiredPosition.x + 2.0 * s.m_desiredPosition.y + 3.0 * s.m_desiredPosition.z) +
               23.0 * s.m_path.m_distance.m_fTarget + Camera().GetFOVMotion().m_fTarget + v.GetFar() +
               1000.0 * v.GetNear();
    }


    // Leaves value, time, entity and variable as the writer's data has them by default, so a test
    // that sets none of them exercises the operation's fallback.
    static CameraOpData Code(int operation, bool locked = false) {
        CameraOpData d;
        d.operation = operation;
        d.locked = locked;
        return d;
    }

    cEnumeration* variables = nullptr;
    ePoint* point = nullptr;
};

// --- Harness rows -----------------------------------------------------------------------------

TEST_F(gcCameraNodesTest, HarnessRows) {
    // The first number is the node's type id and the second its parent's. The five mode nodes name
    // 591, the id looked up below as gcDoCameraMode. Each lambda writes its node at whatever block
    // version it is handed, and the closing number counts the embedded selectors and values listed
    // beside it.
    const nodeharness::NodeRow rows[] = {
        {"gcDoCameraOp", "Camera Op", 589, 107, 4, 0, 1, 4,
         [&](uint32_t v) {
             // The far clip is an operation whose result shows in Digest. The variable plays no
             // part in it and is written only so that the block carries all four embedded parts.
             CameraOpData d = Code(Op::kFarClip);
             d.version = v;
             d.value = Num(300.0f);
             d.variable = Variable(2);
             return CameraOp(d);
         },
         // The camera, the value, the entity and the camera variable.
         4},
        {"gcDoCameraLookFromPath", "Camera Look From Path", 2363305984u, 591, 4, 0, 1, 1,
         [&](uint32_t v) {
             LookFromPathData d;
             d.version = v;
             d.mode.blend = Num(0.0f);
             d.path = PathSel(7, PathRef());
             d.start = Num(5.0f);
             d.end = Num(12.0f);
             d.channel = Num(1.0f);
             // With this off, the written distances are the ones used, and the end distance
             // reaches Digest through the path motion's target.
             d.startAtClosest = false;
             return CameraLookFromPath(d);
         },
         // The camera, the blend, both entities, the path and three values.
         8},
        {"gcDoCameraLookFromPoint", "Camera Look From Point", 592, 591, 4, 0, 1, 1,
         [&](uint32_t v) { return CameraLookFromPoint(Mode(), PathSel(7, PointRef()), nullptr, v); }, 3},
        {"gcDoCameraLookFromEntityNode", "Camera Look From Entity Node", 594, 591, 4, 0, 1, 3,
         [&](uint32_t v) {
             LookFromEntityNodeData d;
             d.version = v;
             d.entity = Me();
             d.nodeIndex = Num(2.0f);
             d.nearOffset = true;
             return CameraLookFromEntityNode(d);
         },
         3},
        {"gcDoCameraFollowEntity", "Camera Follow Entity", 593, 591, 4, 0, 1, 2,
         [&](uint32_t v) { return CameraFollowEntity(Mode(), Me(), gcDoCameraFollowEntity::kFollowLocal, v); }, 2},
        {"gcDoCameraAttachListenerToEntityNode", "Camera Attach Listener To Entity Node", 125460858u, 591, 4, 0, 1, 1,
         [&](uint32_t v) { return CameraAttachListener(Mode(), Me(), "", Num(3.0f), v); }, 3},
    };
    for (const auto& row : rows) nodeharness::CheckRow(row, *this);

    // The mode family's base: registered, abstract, no factory.
    const cType* mode = cType::GetTypeFromId(591);
    // Fatal, because the lines below go through the pointer.
    ASSERT_NE(mode, nullptr);
    EXPECT_STREQ(mode->GetName(), "gcDoCameraMode");
    EXPECT_STREQ(mode->GetFriendlyName(), "Camera Mode");
    EXPECT_TRUE(mode->IsAbstract());
    EXPECT_EQ(mode->GetParent(), gcAction::Type());
    EXPECT_EQ(mode->GetAlignment(), 0);
}

// --- The script lock --------------------------------------------------------------------------

TEST_F(gcCameraNodesTest, TheScriptLockSeparatesLockedFromFreeNodes) {
    // The rule is equality: a node acts only if its locked flag equals IsScriptControlled. The
    // camera starts free, so a locked node is refused even when its operation is the one that
    // would lock it.
    EXPECT_EQ(Run({Return(CameraOp(Code(Op::kLock, true)))}), 0.0f) << "a node for a locked camera";
    EXPECT_FALSE(Camera().IsScriptControlled());
    EXPECT_EQ(Run({Return(CameraOp(Code(Op::kLock, false)))}), 1.0f);
    EXPECT_TRUE(Camera().IsScriptControlled());
    // Kept to show that the two refused nodes leave the mode as it was and do not merely answer
    // 0.0.
    const int mode = Current().m_mode;
    EXPECT_EQ(Run({Return(CameraFollowEntity(Mode(false), Me()))}), 0.0f);
    EXPECT_EQ(Run({Return(CameraOp(Code(Op::kFarClip, false)))}), 0.0f);
    EXPECT_EQ(Current().m_mode, mode);
    EXPECT_EQ(Run({Return(CameraFollowEntity(Mode(true), Me()))}), 1.0f) << "written for the locked camera";
    EXPECT_EQ(Current().m_mode, gcCamera::kModeFollow);
    // The unlock has to be written as a locked node itself, since at this moment the camera is
    // still under script control.
    EXPECT_EQ(Run({Return(CameraOp(Code(Op::kUnlock, true)))}), 1.0f);
    EXPECT_FALSE(Camera().IsScriptControlled());
    // The same kind of free node that was refused above now runs. It uses the local kind because
    // the locked follow already left kModeFollow, which would hide a node that did nothing.
    EXPECT_EQ(Run({Return(CameraFollowEntity(Mode(false), Me(), gcDoCameraFollowEntity::kFollowLocal))}), 1.0f);
    EXPECT_EQ(Current().m_mode, gcCamera::kModeFollowLocal);
    // No camera at all.
    CameraOpData none = Code(Op::kLock);
    // The selector goes through an entity that does not resolve, so it yields no camera. The
    // camera is free and so is the node, which leaves the missing camera as the only ground for
    // the 0.0.
    none.camera = CameraSel(0, Nobody());
    EXPECT_EQ(Run({Return(CameraOp(none))}), 0.0f);
}

// --- Camera Op --------------------------------------------------------------------------------

TEST_F(gcCameraNodesTest, ClipAndFieldOfViewCodesWithoutAValueTakeTheConfiguredOnes) {
    eConfigBase* saved = eConfigBase::s_pInstance;
    // With no configuration present the operations use their built-in numbers, which are the ones
    // expected below: 75 for the field of view, 0.05 for near, 2048 and 600 for the two far codes.
    eConfigBase::s_pInstance = nullptr;
    eCamera& view = Camera().GetUpdateCamera();
    // 321 is none of the fallback distances, so finding it later proves that the near clip code
    // left the far distance alone.
    view.SetNearFar(1.0f, 321.0f);
    // Orthographic projection is switched on first so that the field of view code can be seen to
    // switch it off, and the 40 below is there to be replaced by 75.
    Camera().EnableOrthoProjection(true);
    Camera().GetFOVMotion().Set(40.0f, 0);
    EXPECT_EQ(Run({Return(CameraOp(Code(Op::kFieldOfView)))}), 1.0f);
    EXPECT_FALSE(Camera().IsOrtho());
    EXPECT_FLOAT_EQ(Camera().GetFOVMotion().m_fTarget, 75.0f);
    EXPECT_FLOAT_EQ(Camera().GetFOVMotion().m_fCurrent, 75.0f) << "no time: at once";
    view.SetNearFar(1.0f, 321.0f);
    Run({CameraOp(Code(Op::kNearClip))});
    EXPECT_NEAR(view.GetNear(), 0.05f, kTol);
    EXPECT_NEAR(view.GetFar(), 321.0f, 1e-2f) << "the far distance is kept";
    // Both far codes write the same far distance and differ in their fallback. This one runs
    // first, so the 600 that follows is a visible change from 2048.
    Run({CameraOp(Code(Op::kSecondFarClip))});
    EXPECT_NEAR(view.GetFar(), 2048.0f, 1e-2f);
    Run({CameraOp(Code(Op::kFarClip))});
    EXPECT_NEAR(view.GetFar(), 600.0f, 1e-2f);
    // With a value, the value.
    CameraOpData far = Code(Op::kFarClip);
    far.value = Num(250.0f);
    Run({CameraOp(far)});
    EXPECT_NEAR(view.GetFar(), 250.0f, 1e-2f);
    CameraOpData fov = Code(Op::kFieldOfView);
    fov.value = Num(50.0f);
    // A time in seconds turns the jump into a motion: the target changes at once, while the
    // current value stays at the earlier 75 until the camera is updated.
    fov.time = Num(2.0f);
    Run({CameraOp(fov)});
    EXPECT_FLOAT_EQ(Camera().GetFOVMotion().m_fTarget, 50.0f);
    EXPECT_FLOAT_EQ(Camera().GetFOVMotion().m_fCurrent, 75.0f) << "two seconds to get there";
    // Orthographic width: switches projection and moves the width.
    CameraOpData ortho = Code(Op::kOrthoWidth);
    ortho.value = Num(12.0f);
    Run({CameraOp(ortho)});
    EXPECT_TRUE(Camera().IsOrtho());
    EXPECT_FLOAT_EQ(Camera().GetZoomMotion().m_fTarget, 12.0f);
    // The instance is shared by the whole process. An ASSERT added above would return early and
    // leave later tests without a configuration, so this test uses only EXPECT.
    eConfigBase::s_pInstance = saved;
}

// The sign of the velocity is compared with the side on which the new target lies. From 75 with
// velocity 10, a target of 60 lies behind the motion and the velocity drops to 0, while 90 lies
// ahead and the 10 is kept. Negative velocities mirror this.
TEST_F(gcCameraNodesTest, FieldOfViewCodeStopsAMotionHeadingAwayFromTheNewTarget) {
    const struct {
        float velocity;
        float target;
        float expected;
    } cases[] = {
        {10.0f, 60.0f, 0.0f},    // moving up, the target below
        {10.0f, 90.0f, 10.0f},   // moving up toward it
        {-10.0f, 90.0f, 0.0f},   // moving down, the target above
        {-10.0f, 60.0f, -10.0f},
        {0.0f, 60.0f, 0.0f},     // at rest counts as moving up
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        gcCamera::gcScalarMotion& fov = Camera().GetFOVMotion();
        fov.Set(75.0f, 0);
        // Written after Set, so the case's own velocity is the one the node finds.
        fov.m_fVelocity = c.velocity;
        CameraOpData d = Code(Op::kFieldOfView);
        d.value = Num(c.target);
        // A time is needed here: without one the field of view jumps to its target, and there
        // would be no motion to stop or to carry on.
        d.time = Num(1.0f);
        EXPECT_EQ(Run({Return(CameraOp(d))}), 1.0f);
        EXPECT_FLOAT_EQ(fov.m_fTarget, c.target);
        EXPECT_FLOAT_EQ(fov.m_fVelocity, c.expected);
    }
}

TEST_F(gcCameraNodesTest, MasksEffectsNotifiedEntityAndNearFade) {
    gcCamera& c = Camera();
    CameraOpData d = Code(Op::kCollisionMask);
    // Three different masks are used in turn, so one landing in another's field would show. The
    // avoidance mask still being all ones after the first run shows that the collision code writes
    // only its own.
    d.mask = 0x12u;
    Run({CameraOp(d)});
    EXPECT_EQ(c.GetCollisionMask(), 0x12u);
    EXPECT_EQ(c.GetAvoidanceMask(), 0xFFFFFFFFu);
    d.operation = Op::kAvoidanceMask;
    d.mask = 0x34u;
    Run({CameraOp(d)});
    EXPECT_EQ(c.GetAvoidanceMask(), 0x34u);
    d.operation = Op::kVisibilityMask;
    d.mask = 0x56u;
    Run({CameraOp(d)});
    EXPECT_EQ(c.GetUpdateCamera().GetCameraMask().Get(), 0x56u);

    CameraOpData notify = Code(Op::kNotifiedEntity);
    notify.entity = Me();
    Run({CameraOp(notify)});
    EXPECT_EQ(c.GetEntity(), entity);
    notify.entity = Nobody();
    // An unresolved entity is a valid request here and answers 1.0, unlike the mode nodes, which
    // answer 0.0 when their entity is missing.
    EXPECT_EQ(Run({Return(CameraOp(notify))}), 1.0f);
    EXPECT_EQ(c.GetEntity(), nullptr) << "nothing resolved clears it";

    Run({CameraOp(Code(Op::kNearFadeOn))});
    EXPECT_NE(c.GetUpdateCamera().GetFlags() & eCamera::kFlagNearFade, 0u);
    Run({CameraOp(Code(Op::kNearFadeOff))});
    EXPECT_EQ(c.GetUpdateCamera().GetFlags() & eCamera::kFlagNearFade, 0u);

    // Effect slots 0 to 7; slot 9 changes nothing and still answers 1.0.
    CameraOpData effect = Code(Op::kEnableEffect);
    effect.value = Num(9.0f);
    EXPECT_EQ(Run({Return(CameraOp(effect))}), 1.0f);
    for (int i = 0; i < eCameraEffectMgr::kNumSlots; ++i) EXPECT_FALSE(c.GetUpdateCamera().GetCameraEffects().GetEntry(i).active);
    // The slot number is cut, not rounded: 2.9 means slot 2. The disable below uses the same value
    // and so reaches the same slot.
    effect.value = Num(2.9f);
    Run({CameraOp(effect)});
    EXPECT_TRUE(c.GetUpdateCamera().GetCameraEffects().GetEntry(2).active);
    effect.operation = Op::kDisableEffect;
    Run({CameraOp(effect)});
    EXPECT_FALSE(c.GetUpdateCamera().GetCameraEffects().GetEntry(2).active);
    // Codes that do nothing, known or not, answer 1.0.
    for (int code : {0, 4, 18, -1}) EXPECT_EQ(Run({Return(CameraOp(Code(code)))}), 1.0f) << code;
}

TEST_F(gcCameraNodesTest, CameraVariableCodeMovesOneOfSixteenVariables) {
    gcCamera& c = Camera();
    auto targets = [&]() {
        std::vector<float> t;
        for (int i = 0; i < gcCamera::kNumRendererVariables; ++i) t.push_back(c.GetRendererVariableMotion(i).m_fTarget);
        return t;
    };
    // Taken from the freshly reset camera. The Reset after the first run brings the targets back
    // to this, so the comparisons below see only what the later runs did.
    const std::vector<float> before = targets();
    CameraOpData d = Code(Op::kCameraVariable);
    d.value = Num(0.75f);
    d.variable = Variable(3);
    EXPECT_EQ(Run({Return(CameraOp(d))}), 1.0f);
    EXPECT_FLOAT_EQ(c.GetRendererVariableMotion(3).m_fTarget, 0.75f);
    Camera().Reset();
    // The entry exists in the enumeration but lies past the sixteen variables. The node ignores it
    // and still answers 1.0, as it does with no entry at all.
    d.variable = Variable(16);
    EXPECT_EQ(Run({Return(CameraOp(d))}), 1.0f);
    EXPECT_EQ(targets(), before) << "entry 16";
    d.variable = EntrySel{};
    EXPECT_EQ(Run({Return(CameraOp(d))}), 1.0f);
    EXPECT_EQ(targets(), before) << "no entry";
}

TEST_F(gcCameraNodesTest, AVersionOneCameraOpReadsPastItsExtraWord) {
    CameraOpData d = Code(Op::kCollisionMask);
    d.version = 1;
    d.mask = 0xABCDu;
    // All bits set, so a reader that took the extra word for the mask or for a later field would
    // show it at once.
    d.dropped = 0xFFFFFFFFu;
    d.effect = ObjRef{};
    bool ok = false;
    Op* node = Read<Op>(CameraOp(d), &ok);
    ASSERT_NE(node, nullptr);
    EXPECT_TRUE(ok);
    EXPECT_EQ(node->m_nOperation, Op::kCollisionMask);
    EXPECT_EQ(node->m_nMask, 0xABCDu);
    EXPECT_TRUE(node->m_variable.IsEmpty());
    EXPECT_EQ(node->m_entity.m_selection.m_primary, gcDesiredEntityHelper::kParticipant1);
    // A version-3 block holds the entity and still the extra word.
    d.version = 3;
    // Nobody differs from the default participant 1, so finding it again proves the entity was
    // read from the block and not just left at its default.
    d.entity = Nobody();
    d.variable = Variable(4);
    node = Read<Op>(CameraOp(d), &ok);
    ASSERT_NE(node, nullptr);
    EXPECT_TRUE(ok);
    EXPECT_EQ(node->m_nMask, 0xABCDu);
    EXPECT_EQ(node->m_entity.m_selection.m_primary, gcDesiredEntityHelper::kParticipant1 + 3);
    EXPECT_FALSE(node->m_variable.IsEmpty());
}

// --- Modes ------------------------------------------------------------------------------------

TEST_F(gcCameraNodesTest, LookFromPathChecksPathChannelAndEntities) {
    LookFromPathData d;
    d.path = PathSel(7, PathRef());
    // Kind 0 takes the selected path, kind 1 the path of a tracked entity, and 2 is unknown. The
    // channel is cut to a whole number and must be 0 or 1 on this path, so 1.9 passes as channel 1
    // while 2.0 is refused. The last row fails because this test never calls Follow, so the entity
    // is on no path.
    const struct {
        const char* what;
        int kind;
        float channel;
        bool lookAtEntity;
        Embed lookAt;
        float result;
        int mode;
    } cases[] = {
        {"channel -1", 0, -1.0f, false, nullptr, 0.0f, gcCamera::kModeLookFromPoint},
        {"channel 2 of 2", 0, 2.0f, false, nullptr, 0.0f, gcCamera::kModeLookFromPoint},
        {"kind 2", 2, 0.0f, false, nullptr, 0.0f, gcCamera::kModeLookFromPoint},
        {"looking at nobody", 0, 0.0f, true, Nobody(), 0.0f, gcCamera::kModeLookFromPoint},
        {"channel 1", 0, 1.9f, false, nullptr, 1.0f, gcCamera::kModeLookFromPath},
        {"looking at the entity", 0, 0.0f, true, Me(), 1.0f, gcCamera::kModeLookFromPathAtEntity},
        {"tracking one that follows no path", 1, 0.0f, false, nullptr, 0.0f, gcCamera::kModeLookFromPoint},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from the reset look-from-point mode, which is therefore the mode
        // expected after a refusal. Without this, a refused case would show the mode of an earlier
        // success.
        Camera().Reset();
        d.kind = c.kind;
        d.channel = Num(c.channel);
        d.lookAtEntity = c.lookAtEntity;
        d.lookAt = c.lookAt;
        EXPECT_EQ(Run({Return(CameraLookFromPath(d))}), c.result);
        EXPECT_EQ(Current().m_mode, c.mode);
    }
    // Goes back to settings that succeed with the real path, so the unknown id 99 is the only
    // reason left for the 0.0.
    d.lookAtEntity = false;
    d.kind = 0;
    d.channel = Num(0.0f);
    d.path = PathSel(7, ObjRef{ePath::Type()->GetTypeId(), kGuid, 99});
    EXPECT_EQ(Run({Return(CameraLookFromPath(d))}), 0.0f) << "no path";
}

TEST_F(gcCameraNodesTest, LookFromPathStartsAtTheClosestPointOrAtTheClampedDistances) {
    LookFromPathData d;
    d.path = PathSel(7, PathRef());
    d.channel = Num(0.0f);
    d.start = Num(5.0f);
    // The path is 20 long on this channel, so an end of 30 is cut to 20, while a start of 5 is
    // within range and kept.
    d.end = Num(30.0f);
    d.startAtClosest = false;
    EXPECT_EQ(Run({Return(CameraLookFromPath(d))}), 1.0f);
    EXPECT_EQ(Current().m_mode, gcCamera::kModeLookFromPath);
    EXPECT_FLOAT_EQ(Current().m_path.m_distance.m_fCurrent, 5.0f);
    EXPECT_FLOAT_EQ(Current().m_path.m_distance.m_fTarget, 20.0f) << "clamped to the length";
    EXPECT_EQ(Current().m_path.m_path.Get(), path);
    // From the closest point: both distances are 0. The camera stands at (7, -3), whose
    // closest point on channel 0 is 7 along.
    Camera().Reset();
    Camera().LookFromPoint(0, false, mVec3(7.0f, -3.0f, 0.0f), mVec3(0.0f, 0.0f, 0.0f));
    // The closest point is measured from where the camera stands, so the new view has to be taken
    // up by an update before the node runs.
    Camera().Update(1);
    d.startAtClosest = true;
    EXPECT_EQ(Run({Return(CameraLookFromPath(d))}), 1.0f);
    // The data still holds start 5 and end 30, and neither is used: the motion begins at the
    // closest point, 7 along, and heads for 0.
    EXPECT_FLOAT_EQ(Current().m_path.m_distance.m_fTarget, 0.0f);
    EXPECT_NEAR(Current().m_path.m_distance.m_fCurrent, 7.0f, 1e-3f);
}

TEST_F(gcCameraNodesTest, LookFromPathTracksTheEntityAlongItsOwnPath) {
    // Puts the entity on its path. Kind 1 is refused for an entity that follows none, as the
    // checks test shows.
    Follow();
    LookFromPathData d;
    d.kind = gcDoCameraLookFromPath::kTrackEntity;
    // No path is selected in the data: it comes from the tracked entity, and the channel says
    // which of that path's channels the camera uses.
    d.tracked = Me();
    d.channel = Num(1.0f);
    d.startAtClosest = false;
    EXPECT_EQ(Run({Return(CameraLookFromPath(d))}), 1.0f);
    EXPECT_EQ(Current().m_mode, gcCamera::kModeTrackEntityOnPath);
    EXPECT_EQ(Current().m_path.m_nChannel, 1);
    d.lookAtEntity = true;
    d.lookAt = Nobody();  // kind 1 looks at the tracked entity itself
    EXPECT_EQ(Run({Return(CameraLookFromPath(d))}), 1.0f);
    EXPECT_EQ(Current().m_mode, gcCamera::kModeTrackAndLookAtEntityOnPath);
    EXPECT_EQ(Current().GetEntity(), entity);
    d.channel = Num(2.0f);
    EXPECT_EQ(Run({Return(CameraLookFromPath(d))}), 0.0f);
}

TEST_F(gcCameraNodesTest, LookFromPointWithoutAPointStaysPut) {
    // A place and heading unlike the written point's (1, 2, 3) and 90, so staying put and moving
    // to the point cannot be confused.
    Camera().LookFromPoint(0, false, mVec3(4.0f, 5.0f, 6.0f), mVec3(30.0f, 0.0f, 0.0f));
    Camera().Update(1);
    const int states = Camera().GetNumStates();
    const CameraModeData mode = Mode();
    // An empty selection is no failure: the node answers 1.0, takes the camera's present place and
    // heading, and leaves the number of states as it was.
    EXPECT_EQ(Run({Return(CameraLookFromPoint(mode, PathSel(0)))}), 1.0f);
    EXPECT_EQ(Current().m_mode, gcCamera::kModeLookFromPoint);
    EXPECT_EQ(Camera().GetNumStates(), states);
    EXPECT_FLOAT_EQ(Current().m_desiredPosition.x, 4.0f);
    EXPECT_NEAR(Current().m_desiredRotation.x, 30.0f, kTol);
    // With an entity: the same place, now aimed at it.
    EXPECT_EQ(Run({Return(CameraLookFromPoint(mode, PathSel(0), Me()))}), 1.0f);
    EXPECT_EQ(Current().m_mode, gcCamera::kModeLookFromPointAtEntity);
    EXPECT_FLOAT_EQ(Current().m_desiredPosition.y, 5.0f);
    EXPECT_EQ(Current().GetEntity(), entity);
    // With the point: its place and its heading.
    EXPECT_EQ(Run({Return(CameraLookFromPoint(mode, PathSel(7, PointRef())))}), 1.0f);
    EXPECT_EQ(Current().m_mode, gcCamera::kModeLookFromPoint);
    EXPECT_FLOAT_EQ(Current().m_desiredPosition.z, 3.0f);
    EXPECT_NEAR(Current().m_desiredRotation.x, 90.0f, kTol);
}

TEST_F(gcCameraNodesTest, LookFromEntityNodeByNumberedNameOrByIndex) {
    LookFromEntityNodeData d;
    d.node = "Eye";
    d.nodeIndex = Num(2.0f);
    gcDoCameraLookFromEntityNode* node = Read<gcDoCameraLookFromEntityNode>(CameraLookFromEntityNode(d));
    ASSERT_NE(node, nullptr);
    cName name;
    {
        gcEventParams params;
        gcEventStackData data;
        // The index is a value that is evaluated as part of a running event, so a stack frame has
        // to exist while GetViewNode asks for it. The block ends the frame again. The second call
        // below needs none, because its index is empty.
        gcEvent::gcStack frame(params, data, nullptr);
        node->GetViewNode(&name);
    }
    EXPECT_STREQ(name.Get(), "eye2") << "lower-cased, then numbered";
    d.nodeIndex = nullptr;
    node = Read<gcDoCameraLookFromEntityNode>(CameraLookFromEntityNode(d));
    node->GetViewNode(&name);
    EXPECT_STREQ(name.Get(), "eye");

    // By name on a model without such a node: the model's root.
    d.nodeIndex = Num(2.0f);
    d.nearOffset = true;
    // The data still names "Eye", so the 2 only belongs to the name, and the failed lookup gives
    // -1 instead of node 2.
    EXPECT_EQ(Run({Return(CameraLookFromEntityNode(d))}), 1.0f);
    EXPECT_EQ(Current().m_mode, gcCamera::kModeLookFromEntityNode);
    EXPECT_EQ(Current().m_follow.m_nNode, -1);
    EXPECT_TRUE(Current().m_bPullBackAtNear);
    // An empty name with index 2: node 2.
    Camera().Reset();
    // Without a name the index changes its meaning: it is the node number itself and no longer a
    // suffix.
    d.node = "";
    d.nearOffset = false;
    EXPECT_EQ(Run({Return(CameraLookFromEntityNode(d))}), 1.0f);
    EXPECT_EQ(Current().m_follow.m_nNode, 2);
    EXPECT_FALSE(Current().m_bPullBackAtNear);
    d.entity = Nobody();
    EXPECT_EQ(Run({Return(CameraLookFromEntityNode(d))}), 0.0f);
}

TEST_F(gcCameraNodesTest, FollowKindsAndAnUnknownKind) {
    const struct {
        int kind;
        int mode;
    } cases[] = {
        {gcDoCameraFollowEntity::kFollow, gcCamera::kModeFollow},
        {gcDoCameraFollowEntity::kFollowWithAvoidance, gcCamera::kModeFollowWithAvoidance},
        {gcDoCameraFollowEntity::kFollowLocal, gcCamera::kModeFollowLocal},
    };
    for (const auto& c : cases) {
        Camera().Reset();
        EXPECT_EQ(Run({Return(CameraFollowEntity(Mode(), Me(), c.kind))}), 1.0f);
        EXPECT_EQ(Current().m_mode, c.mode) << c.kind;
        EXPECT_EQ(Current().GetEntity(), entity);
    }
    Camera().Reset();
    // An unknown kind still answers 1.0 but pushes no state, so the single reset view remains.
    // Only a missing entity gives 0.0.
    EXPECT_EQ(Run({Return(CameraFollowEntity(Mode(), Me(), 3))}), 1.0f);
    EXPECT_EQ(Current().m_mode, gcCamera::kModeLookFromPoint);
    EXPECT_EQ(Camera().GetNumStates(), 1);
    EXPECT_EQ(Run({Return(CameraFollowEntity(Mode(), Nobody()))}), 0.0f);
    // Version 1 has no kind: a plain follow.
    EXPECT_EQ(Run({Return(CameraFollowEntity(Mode(), Me(), 2, 1))}), 1.0f);
    EXPECT_EQ(Current().m_mode, gcCamera::kModeFollow);
}

TEST_F(gcCameraNodesTest, ABlendLengthAndRestartReachTheCamera) {
    // Half a second is 300 ticks; restart collapses the stack into one fixed view first.
    CameraModeData m = Mode();
    m.blend = Num(0.5f);
    gcDoCameraFollowEntity* node = Read<gcDoCameraFollowEntity>(CameraFollowEntity(m, Me()));
    ASSERT_NE(node, nullptr);
    // The camera counts 600 ticks to a second, so 0.5 * 600 = 300.
    EXPECT_EQ(static_cast<int>(node->GetBlendLength()), 300);
    Run({CameraFollowEntity(m, Me())});
    // A blend keeps the view it starts from: the reset view is state 0 and the follow is state 1.
    EXPECT_EQ(Camera().GetNumStates(), 2);
    EXPECT_EQ(static_cast<int>(Current().m_blendLength), 300);
    // Without the restart this run would stack a third state on the two above. With it they become
    // one fixed view, and the new mode makes two.
    m.restartBlend = true;
    Run({CameraFollowEntity(m, Me(), gcDoCameraFollowEntity::kFollowLocal)});
    EXPECT_EQ(Camera().GetNumStates(), 2) << "restarted from one fixed view";
    EXPECT_EQ(Camera().GetState(0).m_mode, gcCamera::kModeLookFromPoint);
}

TEST_F(gcCameraNodesTest, TheListenerLandsOnTheCurrentState) {
    CameraModeData m = Mode();
    // The one-second blend keeps the older state beneath the new one, so the test can tell which
    // of the two receives the listener.
    m.blend = Num(1.0f);
    Run({CameraFollowEntity(m, Me())});
    ASSERT_EQ(Camera().GetNumStates(), 2);
    EXPECT_EQ(Run({Return(CameraAttachListener(Mode(), Me(), "", Num(2.0f)))}), 1.0f);
    EXPECT_EQ(Current().m_follow.m_listenerEntity.Get(), entity);
    EXPECT_EQ(Current().m_follow.m_nListenerNode, 2);
    EXPECT_EQ(Camera().GetState(0).m_follow.m_listenerEntity.Get(), nullptr) << "the older state keeps none";
    // By a name the model lacks: -1.
    EXPECT_EQ(Run({Return(CameraAttachListener(Mode(), Me(), "Ear", Num(1.0f)))}), 1.0f);
    EXPECT_EQ(Current().m_follow.m_nListenerNode, -1);
    EXPECT_EQ(Run({Return(CameraAttachListener(Mode(), Nobody(), ""))}), 0.0f);
}

TEST_F(gcCameraNodesTest, ARefusedModeBlockSkipsTheWholeNode) {
    // A mode block of version 3 is outside its window: the follow node reads as made
    // and the action after it in the list reads normally.
    CameraModeData bad = Mode();
    bad.version = 3;
    // Starts as true, so the false checked below must come from the read.
    bool ok = true;
    gcDoCameraFollowEntity* node =
        Read<gcDoCameraFollowEntity>(CameraFollowEntity(bad, Nobody(), gcDoCameraFollowEntity::kFollowLocal), &ok);
    ASSERT_NE(node, nullptr);
    EXPECT_FALSE(ok);
    EXPECT_EQ(node->m_nKind, gcDoCameraFollowEntity::kFollow);
    EXPECT_EQ(node->m_entity.m_selection.m_primary, gcDesiredEntityHelper::kParticipant1);
    gcEvent* event = nullptr;
    // The 7.0 can only come from the second action, so the list reader has found the next node's
    // start after the refusal. The refused node keeps its place in the list, hence two actions.
    EXPECT_EQ(RunEvent(EventFile(2, {CameraFollowEntity(bad, Nobody(), 2), Return(Num(7.0f))}), &event), 7.0f);
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->GetActions().GetSize(), 2);
    EXPECT_EQ(Current().m_mode, gcCamera::kModeLookFromPoint) << "the default selector asks for the entity's camera";
}

// Each part fills a node from a current block and then reads a version 1 block into the same
// object. Fields the old block lacks must return to their defaults, or a reused node would keep
// values from its previous contents.
TEST_F(gcCameraNodesTest, AnOlderBlockReadIntoAUsedNodePutsBackWhatItPredates) {
    CameraOpData op = Code(Op::kCameraVariable);
    op.entity = Nobody();
    op.variable = Variable(2);
    Op* o = Read<Op>(CameraOp(op));
    ASSERT_NE(o, nullptr);
    op.version = 1;
    EXPECT_TRUE(ReadAgain(o, CameraOp(op)));
    EXPECT_EQ(o->m_entity.m_selection.m_primary, gcDesiredEntityHelper::kParticipant1);
    EXPECT_TRUE(o->m_variable.IsEmpty());

    CameraModeData restart = Mode(true);
    restart.restartBlend = true;
    auto* f = Read<gcDoCameraFollowEntity>(CameraFollowEntity(restart, Me(), gcDoCameraFollowEntity::kFollowLocal));
    ASSERT_NE(f, nullptr);
    // The flag has to be set before the second read, or finding it clear afterwards would prove
    // nothing.
    ASSERT_TRUE(f->m_bRestartBlend);
    restart.version = 1;
    // Two versions are lowered here: that of the mode block in the data, which drops the restart
    // flag, and that of the follow block in the last argument, which drops the kind. The locked
    // flag is already part of a version 1 mode block and so survives.
    EXPECT_TRUE(ReadAgain(f, CameraFollowEntity(restart, Me(), gcDoCameraFollowEntity::kFollowLocal, 1)));
    EXPECT_EQ(f->m_nKind, gcDoCameraFollowEntity::kFollow);
    EXPECT_FALSE(f->m_bRestartBlend);
    EXPECT_TRUE(f->m_bLocked);

    LookFromEntityNodeData node;
    node.nearOffset = true;
    node.nodeIndex = Num(2.0f);
    auto* n = Read<gcDoCameraLookFromEntityNode>(CameraLookFromEntityNode(node));
    ASSERT_NE(n, nullptr);
    // Version 1 of this block has neither the near offset nor the node index, so both return to
    // their defaults although the data still sets them.
    node.version = 1;
    EXPECT_TRUE(ReadAgain(n, CameraLookFromEntityNode(node)));
    EXPECT_FALSE(n->m_bNearOffset);
    EXPECT_TRUE(n->m_nodeIndex.IsEmpty());
}

}  // namespace
}  // namespace cameranodetest
