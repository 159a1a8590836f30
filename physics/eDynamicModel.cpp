// Dynamic models: registration, construction and destruction, the block, the reset
// that rebuilds every array from the template and its mesh, the collider and joint
// counts per mesh state, and the model's place in the geom interface.
#include "physics/eDynamicModel.h"

#include "collision/eShape.h"
#include "core/cReadBlock.h"
#include "effects/eDecalSystem.h"
#include "physics/eBroadphase.h"
#include "physics/eJoint.h"
#include "physics/ePhysics.h"
#include "physics/eRigidBodyState.h"
#include "render/eRendererConfig.h"
#include "scene/eAnimation.h"
#include "scene/eDynamicMesh.h"
#include "scene/eDynamicModelIkTemplate.h"
#include "physics/eDynamicModelTemplate.h"

// Builds and tears down a model so that its arrays stay in step with its template and mesh. Read
// takes a saved block and ends in Reset, which either empties the model when GetMesh yields
// nothing or sizes nodes, controllers, collider and joint states from the mesh and hands over to
// ResetPhysics. Collider and joint arrays are sized for the most demanding mesh state, while
// separate counts say how many entries are in use. Bodies leave the broadphase before their array
// is emptied, and animation states are freed before the controllers that point to them are
// dropped. Copying follows the same ownership rules.
cDEFINE_TYPE(eDynamicModel, eDynamicGeom, 45, "Dynamic Model", nullptr, nullptr, 16, 0);

eDynamicModel::eAnimationEventHandlerFn eDynamicModel::s_animationEventHandler = nullptr;
void* eDynamicModel::s_pAnimationEventHandlerData = nullptr;
bool eDynamicModel::s_bDeferCollisionUpdates = false;

namespace {

const mSphere kEmptySphere(mVec3(0.0f, 0.0f, 0.0f), -1.0f);

// The lead time of the IK controller an animation's interval names.
bool IkLeadTime(const eDynamicModel* model, const cEnumeration::Pair& controller, float* seconds) {
    // The output is written only on success, so a caller must test the result before using the
    // seconds.
    if (!model) return false;  // asked of an animation alone: no controller to lead
    const int index = model->GetIkControllerFromEnum(controller);
    const eDynamicModelTemplate* t = model->GetModelTemplate();
    const eDynamicModelIkTemplate* ik = t && index >= 0 ? t->GetIkTemplates().Get(index) : nullptr;
    if (!ik) return false;
    *seconds = ik->leadTime;
    return true;
}

// The comma expression stores the hook during static initialization; the bool exists only to give
// that assignment a place to run.
const bool s_leadTime = (eAnimation::s_pGetIkLeadTime = &IkLeadTime, true);

// Null when there is no physics or no broadphase, so callers must check before filing anything.
eCollisionGeomAABBTree* DynamicGeomTree() {
    ePhysics* physics = ePhysics::Get();
    eBroadphase* broadphase = physics ? physics->GetBroadphase() : nullptr;
    return broadphase ? &broadphase->GetDynamicGeomTree() : nullptr;
}

}  // namespace

eDynamicModel::eDynamicModel(cBase* owner)
    : eDynamicGeom(owner), m_jointStates(this), m_defaultController(this), m_physicsControllers(this) {
    m_draw.diffuseEnvironment.Zero();
    // Initial is 0x1E0, that is 0x20 + 0x40 + 0x80 + 0x100: ambient, node controllers, blend nodes
    // and IK intervals are all due on the first update. The collider flag 0x200 is not part of it.
    AddUpdateFlagsQuietly(kUpdateModelInitial);
    SetGeomFlagsOnOff(kNoOcclusionTest, 0);
}

eDynamicModel::~eDynamicModel() {
    // Collision leaves before the controllers and states go; occluders with the model.
    if (HasCollision()) EnableCollision(false);
    RemoveCollidersFromBroadphase();
    if (IsActive()) RemoveOccluders();
    m_defaultController.Clear();
    // Each controller reaches its states through a pointer, so they are freed here, while the
    // controllers still exist.
    for (int i = 0; i < m_animationControllers.GetSize(); ++i) FreeControllerStates(m_animationControllers[i]);
    // The decal system is told while the model's address still identifies it; both the renderer
    // configuration and its decal system may be absent.
    if (eRendererConfig::s_pRendererConfig)
        if (eDecalSystem* decals = eRendererConfig::s_pRendererConfig->GetDecalSystem()) decals->Invalidate(this);
}

eDynamicModel& eDynamicModel::operator=(const eDynamicModel& s) {
    // Without this test a self-assignment would free the model's own animation states further down
    // and lose its running plays.
    if (&s == this) return *this;
    eDynamicGeom::operator=(s);
    m_instanceLighting = s.m_instanceLighting;
    m_draw.nodes = s.m_draw.nodes;
    m_draw.skin = s.m_draw.skin;
    m_draw.materialSet = s.m_draw.materialSet;
    m_draw.meshState = s.m_draw.meshState;
    m_draw.ambient = s.m_draw.ambient;
    m_draw.noBoxOcclusion = s.m_draw.noBoxOcclusion;
    m_draw.diffuseEnvironment = s.m_draw.diffuseEnvironment;
    m_draw.bones = s.m_draw.bones;
    m_update.nodes = s.m_update.nodes;
    m_update.skin = s.m_update.skin;
    m_update.materialSet = s.m_update.materialSet;
    m_update.meshState = s.m_update.meshState;
    m_update.ambient = s.m_update.ambient;
    m_update.animated = s.m_update.animated;
    m_surfaceSet = s.m_surfaceSet;
    m_maskSet = s.m_maskSet;
    m_colliderStates = s.m_colliderStates;
    m_nColliderStates = s.m_nColliderStates;
    m_jointStates = s.m_jointStates;
    m_nJointStates = s.m_nJointStates;
    m_defaultController = s.m_defaultController;
    m_physicsControllers = s.m_physicsControllers;
    m_nCurrentController = s.m_nCurrentController;
    // Has to follow the copies of collider states, joint states and controllers above, since it
    // works on what they brought over.
    AdoptCopiedPhysics(s);
    // The states of a play belong to one model: the copy's controllers start idle
    // with the source's weights.
    for (int i = 0; i < m_animationControllers.GetSize(); ++i) FreeControllerStates(m_animationControllers[i]);
    m_animationControllers = s.m_animationControllers;
    // The copied pointers still name the source's states. Left in place, both models would free
    // the same states.
    for (int i = 0; i < m_animationControllers.GetSize(); ++i) m_animationControllers[i].pNewest = nullptr;
    m_blendNodeStates = s.m_blendNodeStates;
    m_lookAtControllers = s.m_lookAtControllers;
    m_ikControllers = s.m_ikControllers;
    m_nodeControllerActive = s.m_nodeControllerActive;
    m_pAnimationCompleted = s.m_pAnimationCompleted;
    m_skinnedVertexHandles = s.m_skinnedVertexHandles;
    m_nBoneFrame = s.m_nBoneFrame;
    return *this;
}

// A source of another type leaves the model unchanged, without any report.
void eDynamicModel::AssignCopy(const cBase* source) {
    if (const eDynamicModel* model = dcast<const eDynamicModel*>(source)) *this = *model;
}

// --- Block ----------------------------------------------------------------------------------------

bool eDynamicModel::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, kVersion);
    const unsigned int v = block.GetVersion();
    if (v < 2 || v > 5 || !eDynamicGeom::Read(file, pool)) {
        block.Skip();
        return false;
    }
    // The tail of the block depends on the version: 2 and 3 have the nested block, 5 has the mesh
    // state, and 4 has neither.
    if (v <= 3) {
        cReadBlock old(file, 1);
        old.Skip();
    }
    if (v == 5) {
        int state = 0;
        block.Read(state);
        // Kept for the reset; a state no model can have is dropped.
        if (state >= 0 && state <= 7) m_update.meshState = state;
    }
    // Damage is checked before the rebuild, so a damaged block returns false without a Reset,
    // though the mesh state may already have been stored.
    if (block.IsDamaged()) return false;
    // Not a full reset: the update flags are not all dirtied, but the initial ones still are when
    // there is a usable mesh.
    Reset(pool, false);
    return true;
}

// --- Template and mesh ----------------------------------------------------------------------------

eDynamicModelTemplate* eDynamicModel::GetModelTemplate() const {
    return dcast<eDynamicModelTemplate*>(static_cast<cBase*>(GetTemplate()));
}

// The gate that decides whether the model has a mesh at all. With kMaxKeys at 125, a mesh of 126
// nodes counts as none, and Reset then empties the model.
const eDynamicMesh* eDynamicModel::GetMesh() const {
    const eDynamicModelTemplate* t = GetModelTemplate();
    const eMesh* held = t ? t->GetMesh() : nullptr;
    if (!held || held->DidLoadFail()) return nullptr;
    const eDynamicMesh* mesh = dcast<const eDynamicMesh*>(held);
    // The node evaluation's key buffers hold no more nodes than this.
    if (!mesh || mesh->GetNumNodes() > kMaxKeys) return nullptr;
    return mesh;
}

int eDynamicModel::GetNumMeshStates() const {
    const eDynamicMesh* mesh = GetMesh();
    return mesh ? mesh->GetNumStates() : 0;
}

// Derived from the colliders, unlike GetNumMeshStates, which asks the mesh. Colliders of states
// -1, 0 and 2 give 3; colliders of state -1 alone give 1, because the search starts from 0.
int eDynamicModel::GetMeshStateCount() const {
    const eDynamicMesh* mesh = GetMesh();
    int largest = 0;
    if (mesh)
        for (int i = 0; i < mesh->GetNumShapes(); ++i)
            if (const eShape* shape = static_cast<const eShape*>(mesh->GetShape(i)))
                largest = mMax(largest, shape->GetMeshStateColliderIndex());
    return largest + 1;
}

void eDynamicModel::GetColliderAndJointCountForMeshState(int s, int* colliders, int* joints) const {
    *colliders = 0;
    *joints = 0;
    const eDynamicMesh* mesh = GetMesh();
    if (!mesh) return;
    for (int i = 0; i < mesh->GetNumShapes(); ++i) {
        const eShape* shape = static_cast<const eShape*>(mesh->GetShape(i));
        if (!shape) continue;
        const int state = shape->GetMeshStateColliderIndex();
        // State -1 counts in every mesh state. Shapes of states -1, 0, 1 and 1 give 2 colliders
        // for state 0 and 3 for state 1.
        if (state == -1 || state == s) ++*colliders;
    }
    for (int j = 0; j < mesh->GetNumJoints(); ++j) {
        const eJoint* joint = dcast<const eJoint*>(mesh->GetJoint(j));
        if (!joint) continue;
        // Both sides must be present in state s: sides (-1, 1) count for state 1 but not for 0,
        // and sides (0, 1) count for no state.
        if (JointBelongsToMeshState(JointSideMeshState(mesh, joint->GetNodeA()),
                                    JointSideMeshState(mesh, joint->GetNodeB()), s))
            ++*joints;
    }
}

// The two maxima are taken separately and may come from different states. With 5 colliders and 1
// joint in state 0, and 3 colliders and 4 joints in state 1, the result is 5 and 4, enough for
// either state.
void eDynamicModel::GetMaxColliderAndJointCount(int* colliders, int* joints) const {
    *colliders = 0;
    *joints = 0;
    const int states = GetMeshStateCount();
    for (int s = 0; s < states; ++s) {
        int c = 0, j = 0;
        GetColliderAndJointCountForMeshState(s, &c, &j);
        *colliders = mMax(*colliders, c);
        *joints = mMax(*joints, j);
    }
}

// --- Reset ----------------------------------------------------------------------------------------

void eDynamicModel::ResetEmpty() {
    SetVisVolume(kEmptySphere);
    SetCollisionVolume(kEmptySphere);
    SetCullFlags(0);
    m_update.nodes.RemoveAll();
    m_draw.nodes.RemoveAll();
    m_draw.bones.RemoveAll();
    // Must run before the controller array is emptied, as afterwards there is no controller left
    // to reset.
    ResetControllers();
    m_animationControllers.RemoveAll();
    m_blendNodeStates.RemoveAll();
    m_lookAtControllers.RemoveAll();
    m_ikControllers.RemoveAll();
    m_nodeControllerActive.RemoveAll();
    m_skinnedVertexHandles.RemoveAll();
    // Runs while the collider states and their count are still intact; both are cleared just
    // below.
    RemoveCollidersFromBroadphase();
    m_physicsControllers.RemoveAll();
    m_nCurrentController = -1;
    m_colliderStates.RemoveAll();
    m_nColliderStates = 0;
    m_jointStates.RemoveAll();
    m_nJointStates = 0;
    m_defaultController.Clear();
}

// Grows the visible radius until a sphere around the model's origin reaches over every collider.
// With a visible radius of 2, a collider sphere of radius 0.5 whose centre lies 3 from the origin
// raises it to 3.5.
float eDynamicModel::CalcCollisionRadius(const eDynamicMesh* mesh, float visRadius) const {
    float radius = visRadius;
    for (int i = 0; i < mesh->GetNumShapes(); ++i) {
        const eShape* shape = static_cast<const eShape*>(mesh->GetShape(i));
        if (!shape || shape->GetContainingSphere().IsEmpty()) continue;
        const mSphere& sphere = shape->GetContainingSphere();
        mVec3 centre;
        centre.Xform(sphere.GetCenter(), shape->GetLocalOffset());
        const int node = shape->GetNodeIndex();
        // Node 0 is the root itself, so its shapes need no further transform; an index past the
        // last node is left untransformed too.
        if (node > 0 && node < mesh->GetNumNodes()) {
            mOCS toRoot;
            mesh->GetNodeToParent(node, 0, &toRoot);
            // Copied first so that the transform does not read the vector it is writing.
            mVec3 local = centre;
            centre.Xform(local, toRoot);
        }
        radius = mMax(radius, centre.Length() + sphere.radius);
    }
    return radius;
}

void eDynamicModel::Reset(cMemPool* pool, bool full) {
    if (full) DirtyUpdateFlag(kUpdateAll);
    // Set ahead of the mesh check, so an emptied model starts from white as well.
    m_update.ambient.Set(255, 255, 255, 255);

    const eDynamicModelTemplate* tmpl = GetModelTemplate();
    const eDynamicMesh* mesh = GetMesh();
    if (!tmpl || !mesh) {
        ResetEmpty();
        return;
    }
    DirtyUpdateFlag(kUpdateModelInitial);

    const int nodes = mesh->GetNumNodes();
    m_update.nodes.SetSize(nodes, mOCS::Identity());
    // Covers entries that were there before the resize, not just those it added.
    for (int i = 0; i < nodes; ++i) m_update.nodes[i].MakeIdentity();
    m_draw.nodes.SetSize(nodes, mOCS::Identity());
    m_draw.bones.SetSize(mesh->GetNumBones(), mMatrix4::Identity());

    const mSphere vis = mesh->HasOriginCentredBounds()
                            ? mSphere(mVec3(0.0f, 0.0f, 0.0f), mesh->GetOriginRadius())
                            : mesh->GetBoundingSphere();
    SetVisVolume(vis);

    // A mesh with 3 states and 4 material slots gets 12 handles, all zeroed, including any kept
    // from before the reset.
    if (mesh->HasSkin()) {
        // One handle per (mesh state, material slot).
        m_skinnedVertexHandles.SetSize(mesh->GetNumStates() * mesh->GetNumMaterialSlots(), 0u);
        for (int i = 0; i < m_skinnedVertexHandles.GetSize(); ++i) m_skinnedVertexHandles[i] = 0;
    } else {
        m_skinnedVertexHandles.RemoveAll();
    }

    SetCollisionVolume(mSphere(mVec3(0.0f, 0.0f, 0.0f), CalcCollisionRadius(mesh, vis.radius)));

    // Controllers of every kind, sized afresh.
    for (int i = 0; i < m_animationControllers.GetSize(); ++i) FreeControllerStates(m_animationControllers[i]);
    // The states were freed just above; dropping the controllers first would lose the only
    // pointers to them here.
    m_animationControllers.RemoveAll();
    // One more than the secondaries, for the primary animation: a template with 2 secondary
    // controllers gives 3.
    m_animationControllers.SetSize(tmpl->GetNumSecondaryAnimationControllers() + 1, eModelAnimationController());
    // Look-at controllers that stay keep their fade.
    m_lookAtControllers.SetSize(mesh->GetLookAts().GetSize(), eModelLookAtController());
    m_ikControllers.SetSize(mesh->GetIkControls().GetSize(), eModelIkController());
    m_physicsControllers.SetSize(tmpl->GetPhysicsControllerTemplates().GetSize());
    // Emptied first so that every flag starts false, rather than keeping the values of entries
    // that survive a resize.
    m_nodeControllerActive.RemoveAll();
    m_nodeControllerActive.SetSize(tmpl->GetNodeControllers().GetSize(), false);

    int colliders = 0, joints = 0;
    GetMaxColliderAndJointCount(&colliders, &joints);
    // Filed bodies must leave before the array that holds them is emptied. The new array has room
    // for the largest mesh state, but the count stays 0 until states are added.
    RemoveCollidersFromBroadphase();
    m_colliderStates.RemoveAll();
    m_colliderStates.SetSize(colliders, eRigidBodyState());
    m_nColliderStates = 0;
    m_jointStates.RemoveAll();
    m_jointStates.SetSize(joints);
    m_nJointStates = 0;

    // Needs the node array sized above, and gives the nodes their pose before physics is reset at
    // the end.
    UpdateStatic(mesh);
    ResetControllers();

    const cArray<eBlendNodeConfigHandle>& configs = tmpl->GetBlendNodeConfigs();
    m_blendNodeStates.RemoveAll();
    m_blendNodeStates.SetSize(configs.GetSize(), cArray<eModelBlendNodeState>());
    for (int c = 0; c < configs.GetSize(); ++c) {
        const eAnimationBlendNodeConfig* config = static_cast<const eAnimationBlendNodeConfig*>(configs[c].Get());
        // The slot of a missing config stays as an empty list, so the outer index still matches
        // the template's config index.
        if (!config) continue;
        cArray<eModelBlendNodeState>& states = m_blendNodeStates[c];
        states.SetSize(config->GetNumEntries(), eModelBlendNodeState());
        for (int e = 0; e < states.GetSize(); ++e) {
            const eAnimationBlendNodeEntry* entry = config->GetEntry(e);
            // A missing entry weighs 0. Current and target start equal with rate 0, so a default
            // of 0.5 is in force at once and nothing moves.
            const float w = entry ? entry->GetDefaultWeight() : 0.0f;
            states[e].currentWeight = w;
            states[e].targetWeight = w;
            states[e].rate = 0.0f;
        }
    }

    // Applies to controllers kept through the resize as well as to new ones.
    for (int i = 0; i < m_lookAtControllers.GetSize(); ++i) m_lookAtControllers[i].ResetState();
    for (int i = 0; i < m_ikControllers.GetSize(); ++i) m_ikControllers[i].ResetState();

    // Comes last because it relies on the collider and joint capacity, the physics controller list
    // and the node transforms prepared above.
    ResetPhysics(pool, mesh);
}

// --- Geom interface -------------------------------------------------------------------------------

int eDynamicModel::GetSubObjectIndex(const cName& name, int start) const {
    const eDynamicModelTemplate* t = GetModelTemplate();
    // Asks the template's mesh directly rather than through GetMesh, so a name can resolve on a
    // mesh the model does not use. Its node array is then empty, and GetSubObjectToWorld answers
    // with the model's own frame.
    const eDynamicMesh* mesh = t ? dcast<const eDynamicMesh*>(t->GetMesh()) : nullptr;
    return mesh ? mesh->GetNodeIndex(name, start) : -1;
}

void eDynamicModel::GetSubObjectToWorld(int index, mOCS* out) const {
    // Scripts name nodes by number: one the model does not have is its own frame.
    if (index <= 0 || index >= m_update.nodes.GetSize())
        *out = GetLocalToWorld();
    else
        *out = m_update.nodes[index];
}

void eDynamicModel::OnAddedToRoom(bool entering) {
    // Leaving a room changes nothing here; only entry makes the ambient colour due again and
    // refreshes the placement.
    if (!entering) return;
    DirtyUpdateFlag(kUpdateAmbient);
    SetGeomFlagsOnOff(kDirty, 0);
    UpdateLocalToWorld();
}

// The base places the model first, so the tree is updated after the move. An inactive model is not
// refiled, and without physics there is no tree to update.
void eDynamicModel::UpdateLocalToWorld() {
    eDynamicGeom::UpdateLocalToWorld();
    if (!IsActive()) return;
    if (eCollisionGeomAABBTree* tree = DynamicGeomTree()) {
        eCollisionGeomAABBObject entry;
        entry.geom = this;
        tree->UpdateObject(entry);
    }
}

// Target states gathered in the world being left are dropped, so that a later placement does not
// start from them.
void eDynamicModel::OnRemovedFromWorld() { InvalidateIkTargetStates(); }
