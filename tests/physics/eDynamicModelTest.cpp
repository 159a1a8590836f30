// Dynamic models: registration and construction, the block of every version, the
// reset against the template and its mesh (controllers, node transforms, volumes,
// blend-node weights, records), collider counts per mesh state, sub-objects, and a
// model whose mesh failed.
#include "physics/eDynamicModel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scene/eAnimation.h"
#include "scene/eDynamicMesh.h"
#include "physics/eDynamicModelTemplate.h"
#include "scene/eModelIkState.h"
#include "tests/collision/CollisionData.h"
#include "tests/physics/ModelFixture.h"

namespace {

using fixture::DynamicMeshData;
using meshtest::DataFileWriter;
using modeltest::kBlendNodeConfigType;
using modeltest::ModelTest;
using modeltest::Skeleton;
using modeltest::Sphere;
using modeltest::Translation;

// Looks the type up by id 45, the number it is registered under, and checks that the lookup gives
// the same object as the static Type().
TEST_F(ModelTest, RegisteredAsADynamicGeom) {
    const cType* type = cType::GetTypeFromId(45);
    ASSERT_EQ(type, eDynamicModel::Type());
    EXPECT_EQ(type->GetParent(), eDynamicGeom::Type());
    EXPECT_STREQ(type->GetFriendlyName(), "Dynamic Model");
    eDynamicModel* model = NewModel(nullptr);
    // NewModel(nullptr) gives a model with no template, so the checks from here on see what the
    // constructor alone leaves behind, beginning with 16-byte alignment.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(model) % 16, 0u);
    // The model's own bits are pending from the start, and it does its own
    // occlusion test.
    EXPECT_EQ(model->GetUpdateFlags() & 0x1E0u, 0x1E0u);
    EXPECT_TRUE(model->GetGeomFlags() & eGeom::kNoOcclusionTest);
    EXPECT_EQ(model->GetBoneFrame(), -1);
    EXPECT_EQ(model->GetCurrentPhysicsControllerIndex(), -1);
    EXPECT_FALSE(model->IsAnimated());
    EXPECT_EQ(model->GetNumAnimationControllers(), 0);
}

TEST_F(ModelTest, ConstructionCallsNoUpdateNotification) {
    // The notification is installed by the owner after construction; installing it
    // reports the bits the constructor set without having called anyone before.
    static int calls = 0;
    // The counter is static so that the hook below can reach it without a capture. It is zeroed
    // here because a static keeps its value if the test is run again in the same process.
    calls = 0;
    eDynamicModel* model = NewModel(nullptr);
    EXPECT_EQ(calls, 0);
    // The one call comes from inside SetUpdateNeededNotification, since bits are already pending
    // when the hook arrives. An owner must be ready to be called back before the setter returns.
    model->SetUpdateNeededNotification([](eDynamicGeom*) { ++calls; });
    EXPECT_EQ(calls, 1);
}

// One row per stored version: whether the read succeeds, and the mesh state the model holds
// afterwards.
struct BlockCase {
    uint32_t version;
    bool ok;
    int meshState;
};

TEST_F(ModelTest, BlockVersionsTwoToFive) {
    const BlockCase cases[] = {
        {1, false, 0}, {2, true, 0}, {3, true, 0}, {4, true, 0}, {5, true, 2}, {6, false, 0},
    };
    for (const BlockCase& c : cases) {
        bool ok = false;
        fixture::DynamicModelData d;
        d.version = c.version;
        // The data asks for state 2 in every case, but only version 5 yields it. Versions 2 to 4
        // read successfully and stay at 0, while 1 and 6 are refused and also leave 0.
        d.meshState = 2;
        const eDynamicModel* model =
            ReadBlock<eDynamicModel>([&](DataFileWriter& w) { fixture::WriteDynamicModel(w, d); }, &ok);
        EXPECT_EQ(ok, c.ok) << c.version;
        // The nested block of the old versions is stepped over whole.
        EXPECT_TRUE(sentinelFollows) << c.version;
        EXPECT_EQ(model->GetMeshState(), c.meshState) << c.version;
    }
}

TEST_F(ModelTest, StoredMeshStateOutsideTheModelsRangeIsDropped) {
    // One value below the range, the first one past it and the largest int32_t. The read still
    // succeeds for each; only the state falls back to 0, so a bad value does not cost the whole
    // model.
    for (int32_t state : {-1, 8, 0x7FFFFFFF}) {
        bool ok = false;
        fixture::DynamicModelData d;
        d.meshState = state;
        const eDynamicModel* model =
            ReadBlock<eDynamicModel>([&](DataFileWriter& w) { fixture::WriteDynamicModel(w, d); }, &ok);
        EXPECT_TRUE(ok);
        EXPECT_EQ(model->GetMeshState(), 0) << state;
    }
}

TEST_F(ModelTest, SecondaryControllerCountPlusThePrimary) {
    Mesh(Skeleton(3));
    for (int secondary : {0, 2}) {
        // The template's second argument counts only the secondary controllers, so 0 gives one
        // controller and 2 gives three. The inner loop runs up to and including that count to
        // cover the primary as well.
        eDynamicModel* model = Model(Template({modeltest::kMeshType, 1}, secondary));
        EXPECT_EQ(model->GetNumAnimationControllers(), secondary + 1);
        for (int c = 0; c <= secondary; ++c) {
            EXPECT_EQ(model->GetAnimationController(c).pNewest, nullptr);
            EXPECT_EQ(model->GetAnimationController(c).weight, 0.0f);
        }
    }
}

TEST_F(ModelTest, ResetComposesTheBindPoseUnderTheModel) {
    DynamicMeshData m = Skeleton(3);
    // Node frames are relative to the parent. With the model at (10, 0, 0), node 1 lands at (10,
    // 2, 0), and node 2, hung on node 1, at (11, 2, 0). Had node 2 stayed on the root it would be
    // at (11, 0, 0).
    m.nodes[1].frame = fixture::IdentityFrame(0.0f, 2.0f, 0.0f);
    m.nodes[2].parent = 1;
    m.nodes[2].frame = fixture::IdentityFrame(1.0f, 0.0f, 0.0f);
    Mesh(m);
    eDynamicModel* model = NewModel(nullptr);
    // The placement has to be set before Reset, which composes the node entries from it. Moving
    // the model afterwards does not touch those entries.
    model->SetLocalToParent(Translation(10.0f, 0.0f, 0.0f));
    model->SetTemplate(Template({modeltest::kMeshType, 1}, 0));
    model->Reset(&pool, true);
    const cArray<mOCS>& nodes = model->GetUpdateState().nodes;
    ASSERT_EQ(nodes.GetSize(), 3);
    EXPECT_EQ(nodes[0].position, mVec3(10.0f, 0.0f, 0.0f));
    EXPECT_EQ(nodes[1].position, mVec3(10.0f, 2.0f, 0.0f));
    EXPECT_EQ(nodes[2].position, mVec3(11.0f, 2.0f, 0.0f));
    EXPECT_EQ(model->GetModelDrawState().nodes.GetSize(), 3);
    // 0x1FF is the model's own 0x1E0 together with the five bits below it, so a reset asks for
    // everything in that range to be updated again.
    EXPECT_EQ(model->GetUpdateFlags() & 0x1FFu, 0x1FFu);
    EXPECT_EQ(model->GetAmbientColor(), eColor(255, 255, 255, 255));
}

TEST_F(ModelTest, SubObjectZeroIsTheModelsOwnFrame) {
    DynamicMeshData m = Skeleton(2);
    m.nodes[1].frame = fixture::IdentityFrame(0.0f, 0.0f, 3.0f);
    Mesh(m);
    eDynamicModel* model = Model(Template({modeltest::kMeshType, 1}, 0));
    // Moved after the reset: node 0's entry still holds the old place.
    model->SetLocalToParent(Translation(5.0f, 0.0f, 0.0f));
    mOCS out;
    // Index 0 is answered from the model's current frame, so it shows the move at once. Negative
    // indices take the same path.
    model->GetSubObjectToWorld(0, &out);
    EXPECT_EQ(out.position, mVec3(5.0f, 0.0f, 0.0f));
    model->GetSubObjectToWorld(-3, &out);
    EXPECT_EQ(out.position, mVec3(5.0f, 0.0f, 0.0f));
    EXPECT_EQ(model->GetUpdateState().nodes[0].position, mVec3(0.0f, 0.0f, 0.0f));
    // Other indices read the stored entry, which still dates from the reset: the result is (0, 0,
    // 3), not (5, 0, 3).
    model->GetSubObjectToWorld(1, &out);
    EXPECT_EQ(out.position, mVec3(0.0f, 0.0f, 3.0f));
    EXPECT_EQ(model->GetSubObjectIndex(cName("n1"), 0), 1);
    EXPECT_EQ(model->GetSubObjectIndex(cName("n9"), 0), -1);
    // A model without a template has no names to search and answers -1, just as for an unknown
    // name.
    EXPECT_EQ(NewModel(nullptr)->GetSubObjectIndex(cName("n1"), 0), -1);
}

TEST_F(ModelTest, ColliderCountsPerMeshState) {
    DynamicMeshData m = Skeleton(2);
    // The third argument is the mesh state, with -1 for every state. State 0 has a and b, state 1
    // only a, and state 2 has a, c and d, which gives 2, 1 and 3.
    m.shapes = {Sphere("a", 0, -1, 0.0f), Sphere("b", 0, 0, 0.0f), Sphere("c", 1, 2, 0.0f), Sphere("d", 1, 2, 0.0f)};
    Mesh(m);
    eDynamicModel* model = Model(Template({modeltest::kMeshType, 1}, 0));
    // The count is the highest state used plus one, so state 1 counts although no collider names
    // it.
    EXPECT_EQ(model->GetMeshStateCount(), 3);
    const int expected[] = {2, 1, 3};
    for (int s = 0; s < 3; ++s) {
        // Starting at -1 shows that both outputs are written, even when the answer is 0.
        int colliders = -1, joints = -1;
        model->GetColliderAndJointCountForMeshState(s, &colliders, &joints);
        EXPECT_EQ(colliders, expected[s]) << s;
        EXPECT_EQ(joints, 0);
    }
    int colliders = 0, joints = 0;
    // The maximum is taken over single states, so it is 3 and not the 4 colliders the mesh holds.
    // The capacity follows it, because colliders of different states are not needed together.
    model->GetMaxColliderAndJointCount(&colliders, &joints);
    EXPECT_EQ(colliders, 3);
    EXPECT_EQ(model->GetColliderCapacity(), 3);
    // The colliders of every state and of state 0.
    EXPECT_EQ(model->GetNumColliderStates(), 2);
}

// State 0 exists even when no collider names a state, so the count does not fall below one.
TEST_F(ModelTest, MeshStateCountWithoutCollidersIsOne) {
    Mesh(Skeleton(2));
    EXPECT_EQ(Model(Template({modeltest::kMeshType, 1}, 0))->GetMeshStateCount(), 1);
}

TEST_F(ModelTest, JointSidesBelongToAMeshStateWhenEachIsFreeOrThatState) {
    // a and b are the mesh states of the joint's two sides, and s is the state asked about. Both
    // sides must pass: {0, 1, 0} fails on b alone, and {-1, 2, 1} fails because a free side does
    // not excuse the other.
    const struct {
        int a, b, s;
        bool belongs;
    } cases[] = {
        {-1, -1, 0, true}, {0, -1, 0, true}, {-1, 0, 0, true}, {0, 0, 0, true}, {2, 2, 2, true},
        {1, -1, 0, false}, {0, 1, 0, false}, {1, 1, 0, false}, {-1, 2, 1, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(eDynamicModel::JointBelongsToMeshState(c.a, c.b, c.s), c.belongs) << c.a << ", " << c.b << " in " << c.s;
}

TEST_F(ModelTest, VolumesFromTheMeshAndItsColliders) {
    DynamicMeshData m = Skeleton(2);
    m.nodes[1].frame = fixture::IdentityFrame(0.0f, 10.0f, 0.0f);
    // The first element of the mesh sphere is its centre's x and the fourth its radius; the
    // visible volume takes them over unchanged.
    m.sphere[0] = 1.0f;
    m.sphere[3] = 2.0f;
    // On the root: its sphere's centre (0, 0, 4) placed at (3, 0, 0) reaches 5 + 1.
    // On node 1, ten up: 10 + 2.
    m.shapes = {Sphere("a", 0, -1, 1.0f, {3.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 4.0f}),
                Sphere("b", 1, -1, 2.0f)};
    Mesh(m);
    eDynamicModel* model = Model(Template({modeltest::kMeshType, 1}, 0));
    EXPECT_EQ(model->GetVisVolume().GetCenter(), mVec3(1.0f, 0.0f, 0.0f));
    EXPECT_EQ(model->GetVisVolume().radius, 2.0f);
    // The collision volume is centred on the model's origin and must reach the farthest collider.
    // Collider a reaches sqrt(9 + 16) + 1 = 6 and b reaches 10 + 2 = 12, so the radius is 12.
    EXPECT_EQ(model->GetCollisionVolume().GetCenter(), mVec3(0.0f, 0.0f, 0.0f));
    EXPECT_FLOAT_EQ(model->GetCollisionVolume().radius, 12.0f);

    // Bounds about the origin take the origin radius; no collider reaches past it.
    m.mesh.originCentred = true;
    m.mesh.originRadius = 30.0f;
    // The changed mesh goes in under id 2, with a template of its own to name it, so the first
    // model's mesh is left alone.
    Mesh(m, 2);
    eDynamicModel* centred = Model(Template({modeltest::kMeshType, 2}, 0));
    EXPECT_EQ(centred->GetVisVolume().GetCenter(), mVec3(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(centred->GetVisVolume().radius, 30.0f);
    EXPECT_EQ(centred->GetCollisionVolume().radius, 30.0f);
}

TEST_F(ModelTest, ResetSizesTheRecordsFromTheMeshAndTemplate) {
    DynamicMeshData m = Skeleton(4);
    fixture::LookAtData head;
    head.name = "head";
    head.node = 1;
    // Two entries with the same name still make two controllers; records are counted per entry,
    // not per name.
    m.lookAts = {head, head};
    fixture::IkControlData leg;
    leg.name = "leg";
    leg.chainNodes = {2, 3};
    leg.chainJoints = {-1, -1};
    m.ikControls = {leg};
    Mesh(m);
    eDynamicModelTemplate* t = Template({modeltest::kMeshType, 1}, 1);
    eDynamicModel* model = Model(t);
    EXPECT_EQ(model->GetNumLookAtControllers(), 2);
    EXPECT_EQ(model->GetNumIkControllers(), 1);
    EXPECT_EQ(model->GetNumNodeControllerFlags(), t->GetNodeControllers().GetSize());
    for (int i = 0; i < model->GetNumNodeControllerFlags(); ++i) EXPECT_FALSE(model->IsNodeControllerActive(i));
    const eModelIkController& ik = model->GetIkController(0);
    EXPECT_EQ(ik.flags, 0);
    // Both probe values start at -1, so a record that was merely zero-filled would not pass.
    EXPECT_EQ(ik.probeTimer, -1.0f);
    EXPECT_EQ(ik.probeInterval, -1.0f);
    EXPECT_EQ(ik.GetNumStates(), 0);
    EXPECT_EQ(model->GetNumPhysicsControllers(), 0);
    EXPECT_EQ(model->GetNumSkinnedVertexHandles(), 0);
}

TEST_F(ModelTest, ResetKeepsTheLookAtFadeAndDropsTheIkTargets) {
    DynamicMeshData m = Skeleton(3);
    fixture::LookAtData head;
    head.name = "head";
    head.node = 1;
    m.lookAts = {head};
    fixture::IkControlData leg;
    leg.name = "leg";
    leg.chainNodes = {2};
    leg.chainJoints = {-1};
    m.ikControls = {leg};
    Mesh(m);
    eDynamicModel* model = Model(Template({modeltest::kMeshType, 1}, 0));
    eDynamicModel* target = Model(Template({modeltest::kMeshType, 1}, 0));

    // The accessor returns a const record, so the cast lets the test plant values directly. Each
    // field set here differs from its reset value, which makes kept and cleared fields
    // distinguishable.
    eModelLookAtController& look = *const_cast<eModelLookAtController*>(model->GetLookAtControllerState(0));
    look.flags = eModelLookAtController::kEnabled | eModelLookAtController::kActive;
    look.target.Set(1.0f, 2.0f, 3.0f);
    look.blendCount = 7;
    look.blendTime = cTimeValue(30);
    eModelIkController& ik = model->GetIkController(0);
    ik.flags = eModelIkController::kEnabled;
    ik.weight = 0.5f;
    ik.probeInterval = 2.0f;
    // Adding the state links it at two ends: the controller counts it, and the target geom lists
    // it. Both are asserted before the reset, so that the empty results afterwards mean something.
    ik.AddTargetState(NewIkState(target));
    ASSERT_EQ(ik.GetNumStates(), 1);
    ASSERT_NE(target->GetFirstIkTargetState(), nullptr);

    model->Reset(&pool, false);
    // The record is fetched again instead of going through the earlier reference, so the check
    // does not depend on Reset leaving it in place. Flags and target are cleared, while the fade's
    // count of 7 and time of 30 survive.
    const eModelLookAtController& after = *model->GetLookAtControllerState(0);
    EXPECT_EQ(after.flags, 0);
    EXPECT_EQ(after.target, mVec3(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(after.blendCount, 7);
    EXPECT_EQ(static_cast<int>(after.blendTime), 30);
    const eModelIkController& reset = model->GetIkController(0);
    EXPECT_EQ(reset.flags, 0);
    EXPECT_EQ(reset.weight, 0.0f);
    EXPECT_EQ(reset.probeInterval, -1.0f);
    EXPECT_EQ(reset.GetNumStates(), 0);
    // The state left the ring of the geom it rode on.
    EXPECT_EQ(target->GetFirstIkTargetState(), nullptr);
}

TEST_F(ModelTest, BlendNodeWeightsStartAtTheirDefaults) {
    Mesh(Skeleton(2));
    BlendNodeConfig(1, {{"speed", 0.25f, 0.0f, 1.0f, 0}, {"turn", 90.0f, 0.0f, 360.0f, 0x2}});
    // Configuration 99 was never created. It still takes its place in the list, so the configIndex
    // of the others keeps matching the template's order.
    eDynamicModel* model = Model(Template({modeltest::kMeshType, 1}, 0, {{kBlendNodeConfigType, 1}, {kBlendNodeConfigType, 99}}));
    for (int e = 0; e < 2; ++e) {
        eModelBlendNodeIndex index;
        index.configIndex = 0;
        index.entryIndex = static_cast<uint8_t>(e);
        const eModelBlendNodeState* s = model->GetBlendNodeState(index);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->currentWeight, e == 0 ? 0.25f : 90.0f);
        // With the target equal to the current weight and a rate of 0, no blend is under way after
        // a reset.
        EXPECT_EQ(s->targetWeight, s->currentWeight);
        EXPECT_EQ(s->rate, 0.0f);
    }
    // The configuration that did not resolve keeps an empty row.
    eModelBlendNodeIndex missing;
    missing.configIndex = 1;
    missing.entryIndex = 0;
    // The lookup returns null for a row without entries, so callers have to check the pointer.
    EXPECT_EQ(model->GetBlendNodeState(missing), nullptr);
}

TEST_F(ModelTest, AMeshThatFailedLeavesAnEmptyModel) {
    eDynamicMesh* mesh = Mesh(Skeleton(3));
    eDynamicModelTemplate* t = Template({modeltest::kMeshType, 1}, 2);
    eDynamicModel* model = Model(t);
    // One primary and two secondaries. This proves the model was filled first, so the zeros below
    // come from the failed mesh.
    ASSERT_EQ(model->GetNumAnimationControllers(), 3);
    model->SetCullFlags(0x7);
    // The flag is set on a mesh already in use; the model gives up its contents at the next Reset.
    mesh->SetFlags(cObject::kLoadFailed);
    model->Reset(&pool, false);
    // An empty volume has radius -1, which keeps it apart from a real sphere of radius 0.
    EXPECT_EQ(model->GetVisVolume().radius, -1.0f);
    EXPECT_EQ(model->GetCollisionVolume().radius, -1.0f);
    EXPECT_EQ(model->GetCullFlags(), 0u);
    EXPECT_EQ(model->GetNumAnimationControllers(), 0);
    EXPECT_EQ(model->GetUpdateState().nodes.GetSize(), 0);
    EXPECT_EQ(model->GetColliderCapacity(), 0);
    EXPECT_FALSE(model->HasDefaultPhysicsController());
    // Every later operation finds nothing to do.
    model->ClearPrimaryAnimation();
    model->ResetControllers();
    mVec3 p;
    mQuat q;
    model->CalcMeshRootDelta(cTimeValue(20), &p, &q);
    EXPECT_EQ(p, mVec3(0.0f, 0.0f, 0.0f));
    mOCS out;
    // Index 2 named a node before the failure. With no node entries left, the call must still fill
    // the output without reading past the array.
    model->GetSubObjectToWorld(2, &out);
    EXPECT_EQ(out.position, mVec3(0.0f, 0.0f, 0.0f));
}

// Having no template at all leads to the same empty result as a failed mesh: not even the primary
// controller is made.
TEST_F(ModelTest, AMeshWithoutATemplateIsEmptyToo) {
    eDynamicModel* model = NewModel(nullptr);
    model->Reset(&pool, true);
    EXPECT_EQ(model->GetVisVolume().radius, -1.0f);
    EXPECT_EQ(model->GetNumAnimationControllers(), 0);
    EXPECT_EQ(model->GetNumMeshStates(), 0);
}

TEST_F(ModelTest, EnteringARoomQueuesTheAmbientFade) {
    Mesh(Skeleton(2));
    eDynamicModel* model = Model(Template({modeltest::kMeshType, 1}, 0));
    // Reset leaves bit 0x20 pending, and this update clears it. Without that step the check after
    // OnAddedToRoom(true) would pass whatever the call did.
    model->Update(cTimeValue(0), cTimeValue(0));
    ASSERT_EQ(model->GetUpdateFlags() & 0x20u, 0u);
    // The false call comes first, while the bit is clear, to show that only the true argument
    // queues the fade.
    model->OnAddedToRoom(false);
    EXPECT_EQ(model->GetUpdateFlags() & 0x20u, 0u);
    model->OnAddedToRoom(true);
    EXPECT_NE(model->GetUpdateFlags() & 0x20u, 0u);
    EXPECT_FALSE(model->GetGeomFlags() & eGeom::kDirty);
}

TEST_F(ModelTest, LeavingTheWorldLetsGoOfTheIkStatesAimingAtIt) {
    Mesh(Skeleton(2));
    eDynamicModel* target = Model(Template({modeltest::kMeshType, 1}, 0));
    eModelIkState* state = NewIkState(target);
    // The state is put on the target's list directly, with no IK controller holding it, so the
    // test itself remains responsible for destroying it.
    target->AddIkTargetState(state);
    target->OnRemovedFromWorld();
    // The link is cut at both ends: the target's list is empty and the state's geom pointer is
    // null. The state itself lives on and remembers that it lost its target.
    EXPECT_EQ(target->GetFirstIkTargetState(), nullptr);
    EXPECT_EQ(state->GetTargetGeom(), nullptr);
    EXPECT_TRUE(state->HasLostTarget());
    // The state's memory belongs to a pool, so it is destroyed by an explicit destructor call and
    // then handed back to that pool; a plain delete would not match how it was allocated.
    state->~eModelIkState();
    cMemPool::FreeToOwner(state);
}

TEST_F(ModelTest, CopiesTakeEveryFieldButThePlays) {
    Mesh(Skeleton(3));
    eDynamicModelTemplate* t = Template({modeltest::kMeshType, 1}, 1);
    eDynamicModel* a = Model(t);
    eDynamicModel* b = NewModel(nullptr);
    a->SetAnimationCompletedHook([](eDynamicModel*, int) {});
    // Self-assignment runs before the real copy, so any damage it did to a would show up in b's
    // checks below.
    a->AssignCopy(a);
    b->AssignCopy(a);
    EXPECT_EQ(b->GetTemplate(), t);
    EXPECT_EQ(b->GetNumAnimationControllers(), 2);
    EXPECT_EQ(b->GetUpdateState().nodes.GetSize(), 3);
    EXPECT_EQ(b->GetAnimationCompletedHook(), a->GetAnimationCompletedHook());
}

}  // namespace
