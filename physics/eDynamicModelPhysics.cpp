// Dynamic models as physical objects: a rigid body per collider of the current mesh
// state, a joint state per joint, the default keyframed controller and the model's
// physics controllers; colliders following their nodes, mesh-state transitions that
// hand the motion of broken pieces on, and the collider queries of collision and
// physics.
#include <cfloat>

#include "collision/eCollisionInfo.h"
#include "collision/eCollisionMask.h"
#include "collision/eConstrainedShape.h"
#include "collision/eShape.h"
#include "collision/eSurfaceProperty.h"
#include "effects/eDecalSystem.h"
#include "effects/eLightInstance.h"
#include "math/mCollideInfo.h"
#include "math/mCollideHit.h"
#include "math/mRay.h"
#include "physics/eBroadphase.h"
#include "physics/eJoint.h"
#include "physics/eKeyframedController.h"
#include "physics/ePhysics.h"
#include "physics/ePhysicsController.h"
#include "physics/ePhysicsControllerTemplate.h"
#include "physics/eRigidBodyState.h"
#include "render/eRendererConfig.h"
#include "scene/eDynamicMesh.h"
#include "physics/eDynamicModel.h"
#include "physics/eDynamicModelTemplate.h"

namespace {

// Transitions remember the motion of this many colliders for broken pieces.
constexpr int kMaxRememberedColliders = 64;
// Ancestor distances of this much never name a sibling.
constexpr int kMaxSiblingDistance = 1250;

// Yields null while no physics system exists, so callers test the result before using it.
eBroadphase* Broadphase() {
    ePhysics* physics = ePhysics::Get();
    return physics ? physics->GetBroadphase() : nullptr;
}

// The downcast is unchecked, and the result may be null, so callers test it before reading the
// shape.
const eShape* MeshCollider(const eDynamicMesh* mesh, int i) { return static_cast<const eShape*>(mesh->GetShape(i)); }

void InvalidateDecals(const eGeom* geom) {
    if (eRendererConfig::s_pRendererConfig)
        if (eDecalSystem* decals = eRendererConfig::s_pRendererConfig->GetDecalSystem()) decals->Invalidate(geom);
}

// Holds copies rather than pointers into m_colliderStates, because TransitionMeshStates overwrites
// those slots before the values are read back. The shape pointer serves as the key that a new
// piece's parent is matched against.
struct eRememberedCollider {
    const eShape* shape;
    mOCS frame;
    mVec3 linear;
    mVec3 angular;
};

}  // namespace

// --- Reset ------------------------------------------------------------------------------------------

int eDynamicModel::JointSideMeshState(const eDynamicMesh* mesh, int collider) {
    // A negative index, a joint side without a collider, gives the same -1 as a collider present
    // in every mesh state. A joint from such a collider to the world is therefore found under the
    // pair (-1, -1).
    const eShape* shape = collider >= 0 ? MeshCollider(mesh, collider) : nullptr;
    return shape ? shape->GetMeshStateColliderIndex() : -1;
}

// Appends the joints whose sides belong to exactly the states a and b, in that order. The pair is
// not symmetric, so callers ask for (a, b) and (b, a) separately. Adding stops without notice once
// the slots of m_jointStates are used up.
void eDynamicModel::AddJointStates(const eDynamicMesh* mesh, int a, int b) {
    for (int j = 0; j < mesh->GetNumJoints() && m_nJointStates < m_jointStates.GetSize(); ++j) {
        const eJoint* joint = dcast<const eJoint*>(mesh->GetJoint(j));
        if (!joint || JointSideMeshState(mesh, joint->GetNodeA()) != a ||
            JointSideMeshState(mesh, joint->GetNodeB()) != b)
            continue;
        // The instance is made directly in the next free slot. The count moves on only if the slot
        // was filled, so a joint that yields no state leaves no gap and the next one takes its
        // place.
        eJoint::CreateJointStateInstance(&ePhysics::s_physicsPool, this, joint, &m_jointStates[m_nJointStates]);
        if (m_jointStates.Get(m_nJointStates)) ++m_nJointStates;
    }
}

// Joints name colliders by mesh index while bodies sit in the packed m_colliderStates, so each
// side is translated here. Run it after the colliders have been added and placed by
// UpdateColliders, since the indices and the anchor below depend on both. A side whose collider is
// not in the current state becomes -1.
void eDynamicModel::ResolveJointStates(const eDynamicMesh*) {
    for (int i = 0; i < m_nJointStates; ++i) {
        eJointState* state = m_jointStates.Get(i);
        const eJoint* joint = state ? state->GetJoint() : nullptr;
        if (!joint) continue;
        const int a = GetColliderStateIndexFromMeshIndex(joint->GetNodeA());
        const int b = GetColliderStateIndexFromMeshIndex(joint->GetNodeB());
        state->SetBodies(a, b);
        // With no collider on side B the joint hangs on the world. Its world frame is taken from
        // where side A's joint frame lies at this moment, so the joint starts out satisfied; a
        // later move of the body does not shift the anchor.
        if (joint->GetNodeB() == -1 && a >= 0) {
            mOCS anchor;
            anchor.Xform(joint->GetFrameA(), m_colliderStates[a].GetLocalToWorld());
            state->SetFrameBInWorld(anchor);
        }
    }
}

// Fills the slot at m_nColliderStates and then counts it. There is no capacity test here, so the
// loops that call it compare the count with m_colliderStates.GetSize() first. The index is also
// stored in eight bits, which holds slots 0 to 255.
void eDynamicModel::AddColliderState(const eShape* shape, bool cacheMasks) {
    const int index = m_nColliderStates;
    eRigidBodyState& body = m_colliderStates[index];
    body.SetGeom(this);
    // Null selects the default controller and marks the body as not simulated.
    SetShapeController(&body, nullptr);
    body.SetSubObjectIndex(static_cast<uint8_t>(index));
    body.SetShape(shape);
    // The threshold is looked up for m_update.meshState, so callers must set that state before
    // they add its colliders.
    body.SetHasObliterateThreshold(GetImpulseDestructionThreshold() > 0.0f);
    // A constrained shape only links others: it never collides itself.
    body.SetNoCollide(shape->GetType() == eConstrainedShape::Type());
    if (cacheMasks) {
        body.CacheCollisionMask();
        body.CacheHardSurface();
    }
    ++m_nColliderStates;
}

// Takes out the bodies alone; the model's own entry in the dynamic geom tree is removed by
// EnableCollision(false).
void eDynamicModel::RemoveCollidersFromBroadphase() {
    for (int i = 0; i < m_nColliderStates && i < m_colliderStates.GetSize(); ++i)
        if (m_colliderStates[i].IsInBroadphase()) m_colliderStates[i].EnableCollision(false);
}

// Repairs pointers and flags after the physics members were copied from source: controllers are
// told their new model, and bodies get this model as their geom. The whole array is walked rather
// than the first m_nColliderStates slots, so unused slots do not keep references to the source
// either.
void eDynamicModel::AdoptCopiedPhysics(const eDynamicModel& source) {
    for (int i = 0; i < m_physicsControllers.GetSize(); ++i)
        if (ePhysicsController* c = m_physicsControllers.Get(i)) c->SetModel(this);
    if (ePhysicsController* c = m_defaultController.Get()) c->SetModel(this);
    if (eKeyframedController* keyframed = dcast<eKeyframedController*>(m_defaultController.Get()))
        keyframed->NotifyStateChange();
    mBox empty;
    empty.SetEmpty();
    for (int i = 0; i < m_colliderStates.GetSize(); ++i) {
        eRigidBodyState& body = m_colliderStates[i];
        body.SetGeom(this);
        // The broadphase filed the source's body, not this copy. The flag and the cull box are
        // cleared so that the copy counts as unfiled until its collision is enabled.
        body.SetInBroadphase(false);
        body.SetCullAABB(empty);
        // The source's controllers stand for this model's copies of them.
        ePhysicsController* controller = body.GetController();
        if (controller && controller == source.m_defaultController.Get()) controller = m_defaultController.Get();
        // Controllers correspond by slot: a body driven by the source's m_physicsControllers[1]
        // ends up with this model's entry 1. A controller that belongs to neither list is kept as
        // it is.
        for (int c = 0; c < source.m_physicsControllers.GetSize() && c < m_physicsControllers.GetSize(); ++c)
            if (controller && controller == source.m_physicsControllers.Get(c)) controller = m_physicsControllers.Get(c);
        body.SetController(controller);
    }
}

// Builds everything for mesh state 0 and then climbs to the stored state. The order matters:
// colliders need their controllers before UpdateColliders places them, joints need placed
// colliders, and collision is enabled once the bodies exist.
void eDynamicModel::ResetPhysics(cMemPool* pool, const eDynamicMesh* mesh) {
    // The state is set aside and zeroed because the destruction threshold is read through it, and
    // because SetMeshState would return at once if the stored state were still in place.
    const int held = m_update.meshState;
    m_update.meshState = 0;

    m_nJointStates = 0;
    // State 0 needs the joints among permanent colliders, those within state 0 and those linking
    // the two groups in either direction. The bodies need not exist yet, as ResolveJointStates
    // fills in their indices later.
    AddJointStates(mesh, -1, -1);
    AddJointStates(mesh, -1, 0);
    AddJointStates(mesh, 0, -1);
    AddJointStates(mesh, 0, 0);

    m_nColliderStates = 0;
    // Colliders of every state go in front of those of state 0, an order TransitionMeshStates
    // relies on. For mesh shapes with states 0, -1, 1, -1 the slots become shape 1, shape 3, shape
    // 0, and shape 2 waits for state 1.
    for (int pass = -1; pass <= 0; ++pass)
        for (int i = 0; i < mesh->GetNumShapes() && m_nColliderStates < m_colliderStates.GetSize(); ++i) {
            const eShape* shape = MeshCollider(mesh, i);
            if (shape && shape->GetMeshStateColliderIndex() == pass) AddColliderState(shape, false);
        }

    const eDynamicModelTemplate* tmpl = GetModelTemplate();
    {
        // A controller of another template goes before its replacement is made.
        const ePhysicsControllerTemplate* t = tmpl->GetDefaultControllerTemplate();
        ePhysicsController* controller = m_defaultController.Get();
        if (controller && controller->GetTemplate() != t) {
            m_defaultController.Clear();
            controller = nullptr;
        }
        // Works on a local pointer, so the owning handle is written only when the instance has
        // changed.
        ePhysicsControllerTemplate::CreateAndResetInstance(pool, this, t, &controller);
        if (controller != m_defaultController.Get()) m_defaultController = controller;
    }
    // AddColliderState gave the bodies whatever default controller was held at that time; it may
    // since have been created or replaced.
    for (int i = 0; i < m_nColliderStates; ++i) m_colliderStates[i].SetController(m_defaultController.Get());

    const cBaseArrayT<ePhysicsControllerTemplate>& templates = tmpl->GetPhysicsControllerTemplates();
    for (int i = 0; i < m_physicsControllers.GetSize() && i < templates.GetSize(); ++i)
        ePhysicsControllerTemplate::CreateAndResetInstance(pool, this, templates.Get(i), &m_physicsControllers[i]);

    // With snap set, even bodies under physics integration are moved to their nodes, so the joint
    // anchors taken next start from the model's pose.
    UpdateColliders(mesh, 0, true, true);
    ResolveJointStates(mesh);

    if (IsActive() && HasCollision()) EnableCollision(true);
    // A state stored in the model's block is reached as a change of state would.
    if (held > 0) SetMeshState(held);
}

// --- Colliders ----------------------------------------------------------------------------------------

void eDynamicModel::UpdateColliders(const eDynamicMesh*, cTimeValue dt, bool reset, bool snap) {
    // Deferral applies to ordinary updates of a colliding model. A reset or snap must take effect
    // at once, because its callers read the body transforms right afterwards.
    const bool defer = s_bDeferCollisionUpdates && !reset && !snap && HasCollision();
    eKeyframedController* keyframed = dcast<eKeyframedController*>(m_defaultController.Get());
    for (int i = 0; i < m_nColliderStates; ++i) {
        eRigidBodyState& body = m_colliderStates[i];
        const bool integrated = body.GetsPhysicsIntegration();
        // Physics moves an integrated body itself, so following the node would overwrite the
        // simulated motion. A snap is the exception.
        if (integrated && !snap) continue;
        const eShape* shape = body.GetShape();
        if (!shape) continue;
        mOCS node, target;
        GetSubObjectToWorld(shape->GetNodeIndex(), &node);
        // The collider's place is its offset within the node carried into the world by that node's
        // transform.
        target.Xform(shape->GetLocalOffset(), node);
        if (!integrated) {
            if (keyframed)
                keyframed->SetLocalToWorld(i, target, dt, reset || snap, defer);
            else
                body.SetLocalToWorld(target, true);
        } else {
            // A snapped simulated body is teleported: its bounds are refreshed and both velocities
            // cleared, so it does not go on with motion from its old place. TransitionMeshStates
            // therefore hands velocities to new pieces after this call, not before.
            body.SetLocalToWorld(target, false);
            body.UpdateAABB(false, true);
            body.SetLinearVelocity(mVec3(0.0f, 0.0f, 0.0f));
            body.SetAngularVelocity(mVec3(0.0f, 0.0f, 0.0f));
        }
    }
    // Constraints are snapped once the loop has placed all the bodies, since they may join any two
    // of them.
    if (snap)
        if (ePhysicsController* current = GetCurrentPhysicsController()) current->SnapConstraints();
}

// --- Controllers --------------------------------------------------------------------------------------

ePhysicsController* eDynamicModel::GetCurrentPhysicsController() const {
    // An index of -1 means that no controller is current and the default one is in charge.
    const int i = m_nCurrentController;
    return i >= 0 && i < m_physicsControllers.GetSize() ? m_physicsControllers.Get(i) : nullptr;
}

// Compares for the exact type, so a controller of a derived type is not found under its base. The
// first match wins.
ePhysicsController* eDynamicModel::GetPhysicsControllerByType(const cType* type) const {
    if (!type) return nullptr;
    for (int i = 0; i < m_physicsControllers.GetSize(); ++i) {
        ePhysicsController* c = m_physicsControllers.Get(i);
        if (c && c->GetType() == type) return c;
    }
    return nullptr;
}

// Switches the current controller by type; a null type leaves none current. If no controller has
// the type, the result is false, and the former controller has already been uninitialised and is
// not restored.
bool eDynamicModel::SetPhysicsController(const cType* type) {
    ePhysicsController* current = GetCurrentPhysicsController();
    if (!current && !type) return true;
    // The controller is already current, so it keeps its state instead of being initialised again.
    if (current && current->GetType() == type) return true;
    DirtyUpdateFlag(kUpdateNodeControllers);
    if (current) current->Uninitialize();
    // An uninitialised controller never stays current.
    m_nCurrentController = -1;
    if (!type) return true;
    for (int i = 0; i < m_physicsControllers.GetSize(); ++i) {
        ePhysicsController* c = m_physicsControllers.Get(i);
        if (c && c->GetType() == type) {
            // The index is set before Initialize, so code reached from there already sees this
            // controller as current. It is stored in eight signed bits, which leaves room for
            // slots 0 to 127.
            m_nCurrentController = static_cast<int8_t>(i);
            c->Initialize();
            return true;
        }
    }
    return false;
}

void eDynamicModel::ActivatePhysicsController(bool activate) {
    if (ePhysicsController* current = GetCurrentPhysicsController()) {
        if (activate)
            current->Activate();
        else
            current->Deactivate();
    }
    DirtyUpdateFlag(kUpdateNodeControllers);
}

// Hands a body to a controller, or back to the default one when controller is null. Only the null
// case touches the simulated flag, so a body given to a named controller keeps the value it had.
void eDynamicModel::SetShapeController(eRigidBodyState* body, ePhysicsController* controller) {
    if (!controller) {
        controller = m_defaultController.Get();
        body->SetSimulated(false);
    }
    body->SetController(controller);
    // While the model is active the broadphase looks at the body again, since its treatment may
    // depend on the controller. The bounds are refreshed in either case.
    if (IsActive())
        if (eBroadphase* broadphase = Broadphase()) broadphase->CheckRigidBody(body);
    body->UpdateAABB(false, true);
}

void eDynamicModel::HandleSnap() {
    // The flag is set and the update run at once, so the controller hears of the snap only after
    // the colliders have been through it. HandleLerp notifies without forcing an update.
    DirtyUpdateFlag(kUpdateSnap);
    Update(0, 0);
    if (ePhysicsController* current = GetCurrentPhysicsController()) current->OnSnappedTo();
}

void eDynamicModel::HandleLerp() {
    if (ePhysicsController* current = GetCurrentPhysicsController()) current->OnSnappedTo();
}

// --- Collision and obliteration -----------------------------------------------------------------------

void eDynamicModel::EnableCollision(bool enable) {
    // The tree is searched before anything is added or removed, so repeated calls with the same
    // value neither file the model twice nor remove a missing entry. The bodies are switched on
    // each call, whether or not a broadphase exists.
    if (eBroadphase* broadphase = Broadphase()) {
        eCollisionGeomAABBTree& tree = broadphase->GetDynamicGeomTree();
        eCollisionGeomAABBObject entry;
        entry.geom = this;
        const bool filed = tree.FindObject(entry) != nullptr;
        // A stale transform is brought up to date first: doing so re-files the
        // model, which must not happen while the tree is adding it.
        if (enable && !filed) {
            GetLocalToWorld();
            tree.AddObject(entry, true);
        }
        if (!enable && filed) tree.RemoveObject(entry, true);
    }
    for (int i = 0; i < m_nColliderStates; ++i) m_colliderStates[i].EnableCollision(enable);
    // Cached physics results may still name this model, so they are dropped when it stops
    // colliding.
    if (!enable)
        if (ePhysics* physics = ePhysics::Get()) physics->InvalidateCacheEntries(this);
}

// Each body is checked with the broadphase before its pairs are updated, so the pairs are built
// from its current filing. Inactive models are skipped.
void eDynamicModel::UpdateColliderPairs() {
    if (!IsActive()) return;
    eBroadphase* broadphase = Broadphase();
    for (int i = 0; i < m_nColliderStates; ++i) {
        if (broadphase) broadphase->CheckRigidBody(&m_colliderStates[i]);
        m_colliderStates[i].UpdatePairs();
    }
    if (ePhysicsController* current = GetCurrentPhysicsController()) current->UpdateAuxiliaryColliders();
}

void eDynamicModel::MarkCollidersForObliterate() {
    for (int i = 0; i < m_nColliderStates; ++i)
        m_colliderStates[i].SetFlag(true, eRigidBodyState::kMarkedForObliterate);
}

void eDynamicModel::SetColliderObliteratedState(bool obliterated) {
    for (int i = 0; i < m_nColliderStates; ++i) m_colliderStates[i].SetObliteratedState(obliterated);
}

void eDynamicModel::SetGeomFlagsOnOff(unsigned int on, unsigned int off) {
    // Activity is compared before and after the base class applies the flags. Flag changes that
    // leave it the same return early, without the cost of refiling colliders.
    const bool wasActive = IsActive();
    eDynamicGeom::SetGeomFlagsOnOff(on, off);
    const bool active = IsActive();
    if (active == wasActive) return;
    if (HasCollision()) EnableCollision(active);
    if (ePhysicsController* current = GetCurrentPhysicsController()) current->NotifyCollidableChange(active);
    const eDynamicModelTemplate* t = GetModelTemplate();
    const eMesh* mesh = t ? t->GetMesh() : nullptr;
    // Lights are invalidated both when the model appears and when it vanishes, but decals only
    // when it vanishes.
    if (GetWorld() && mesh && mesh->IsShownInSpecialViews()) eLightInstance::InvalidateLights(GetWorldVisVolume());
    if (!active) InvalidateDecals(this);
}

// --- Mesh states ----------------------------------------------------------------------------------------

void eDynamicModel::SetMeshState(int s) {
    if (s == m_update.meshState) return;
    AddToStateChangedList();
    DirtyUpdateFlag(kUpdateNodeControllers);
    // Without a template there are no pieces to build, so the only state that can be stored is 0.
    if (!GetModelTemplate()) {
        if (s == 0) m_update.meshState = 0;
        return;
    }
    // Valid states run from 0 to the mesh's last one and never beyond 7. A rejected request leaves
    // the state alone, though the model has already been listed as changed.
    if (s < 0 || s >= GetNumMeshStates() || s >= 8 || !GetMesh()) return;
    // States are entered one at a time, because new pieces take their motion from colliders of the
    // state just left. Going from 0 to 2 runs 1 and 2. There is no way to step back, so going from
    // 3 to 1 starts over with 0 and then runs 1.
    if (s < m_update.meshState) TransitionMeshStates(0);
    while (m_update.meshState < s) TransitionMeshStates(m_update.meshState + 1);
}

void eDynamicModel::TransitionMeshStates(int s) {
    const eDynamicMesh* mesh = GetMesh();
    // Set first, because AddColliderState reads the destruction threshold of the state being
    // entered.
    m_update.meshState = s & 0xFF;

    eRememberedCollider remembered[kMaxRememberedColliders];
    // Colliders past the limit are not remembered: with 70 of them, pieces that break from the
    // last six get no motion handed on.
    const int kept = m_nColliderStates < kMaxRememberedColliders ? m_nColliderStates : kMaxRememberedColliders;
    for (int i = 0; i < kept; ++i) {
        const eRigidBodyState& body = m_colliderStates[i];
        remembered[i] = {body.GetShape(), body.GetLocalToWorld(), body.GetLinearVelocity(), body.GetAngularVelocity()};
    }

    const cType* currentType = nullptr;
    bool wasActivated = false;
    // The controller is shut down while the old colliders still exist, deactivated before it is
    // uninitialised. Its type is kept so that the same kind can be set up again over the new
    // colliders.
    if (ePhysicsController* current = GetCurrentPhysicsController()) {
        wasActivated = current->IsActivated();
        if (wasActivated) current->Deactivate();
        currentType = current->GetType();
        SetPhysicsController(nullptr);
    }
    if (IsActive()) EnableCollision(false);

    // Colliders of every state stay first; the rest are emptied.
    int always = 0;
    // Counts the leading bodies that belong to all states, stopping at the first other one. Slots
    // with states -1, -1, 0 give 2. This is correct only because ResetPhysics puts them in front.
    while (always < m_nColliderStates && m_colliderStates[always].GetShape() &&
           m_colliderStates[always].GetShape()->GetMeshStateColliderIndex() == -1)
        ++always;
    // Runs to the end of the array, not to the count, so nothing is left in unused slots. A filed
    // body must leave the broadphase before its slot is overwritten, or the broadphase would go on
    // referring to an emptied body.
    for (int i = always; i < m_colliderStates.GetSize(); ++i) {
        // An obliteration check may have filed a body of an inactive model.
        if (m_colliderStates[i].IsInBroadphase()) m_colliderStates[i].EnableCollision(false);
        m_colliderStates[i] = eRigidBodyState();
    }
    m_nColliderStates = always;
    int joints = 0;
    // Packs the joints whose two sides both lie in every state to the front and releases the
    // others. For keep, drop, keep, the third state moves to slot 1, slot 2 is cleared and the
    // count becomes 2.
    for (int i = 0; i < m_nJointStates; ++i) {
        eJointState* state = m_jointStates.Get(i);
        const eJoint* joint = state ? state->GetJoint() : nullptr;
        if (joint && JointSideMeshState(mesh, joint->GetNodeA()) == -1 &&
            JointSideMeshState(mesh, joint->GetNodeB()) == -1) {
            // When the slot is already the right one nothing may be done, as clearing it would
            // lose the joint. Otherwise the new slot takes the state before the old one lets go.
            if (i != joints) {
                m_jointStates[joints] = state;
                m_jointStates[i] = nullptr;
            }
            ++joints;
        } else {
            m_jointStates.Set(i, nullptr);
        }
    }
    m_nJointStates = joints;

    for (int i = 0; i < mesh->GetNumShapes() && m_nColliderStates < m_colliderStates.GetSize(); ++i) {
        const eShape* shape = MeshCollider(mesh, i);
        if (shape && shape->GetMeshStateColliderIndex() == s) AddColliderState(shape, true);
    }
    // The pair (-1, -1) is left out because those joints survived the packing above and would be
    // added twice.
    AddJointStates(mesh, -1, s);
    AddJointStates(mesh, s, -1);
    AddJointStates(mesh, s, s);

    // The slots now hold different bodies, so the keyframed controller is told before
    // UpdateColliders uses it by slot index.
    if (eKeyframedController* keyframed = dcast<eKeyframedController*>(m_defaultController.Get()))
        keyframed->NotifyStateChange();
    UpdateColliders(mesh, 0, true, true);
    ResolveJointStates(mesh);

    // New pieces carry on the motion of the collider they broke from.
    for (int i = always; i < m_nColliderStates; ++i) {
        eRigidBodyState& body = m_colliderStates[i];
        // The parent is given as an index into the mesh's shapes, so it is turned into a shape
        // pointer to compare with the remembered ones. A piece whose parent is not among them
        // keeps the velocities it has after placement.
        const eShape* from = MeshCollider(mesh, body.GetShape()->GetParentColliderIndex());
        if (!from) continue;
        for (int r = 0; r < kept; ++r) {
            if (remembered[r].shape != from) continue;
            mVec3 spin;
            // A point on a turning body moves with the body's linear velocity plus angular
            // velocity crossed with its offset. With linear (3, 0, 0), angular (0, 0, 2) and a
            // piece at offset (1, 0, 0), the cross product is (0, 2, 0) and the piece leaves with
            // (3, 2, 0).
            spin.Cross(remembered[r].angular, body.GetLocalToWorld().position - remembered[r].frame.position);
            body.SetLinearVelocity(remembered[r].linear + spin);
            body.SetAngularVelocity(remembered[r].angular);
            break;
        }
    }

    // Collision comes back only now, when the new bodies are placed and have their velocities.
    if (IsActive()) {
        if (HasCollision()) EnableCollision(true);
        for (int i = 0; i < m_nColliderStates; ++i) m_colliderStates[i].SetObliteratedState(false);
    }
    // No controller is current at this point, so SetPhysicsController initialises the one found
    // against the new colliders. It is activated only if it was active before, and then taken out
    // of sleep so that the motion handed on is simulated.
    if (currentType) {
        SetPhysicsController(currentType);
        if (wasActivated)
            if (ePhysicsController* current = GetCurrentPhysicsController()) {
                current->Activate();
                current->SetSleepState(false, true);
            }
    }
    InvalidateDecals(this);
    DirtyUpdateFlag(kUpdateNodeControllers);
}

// --- Queries ----------------------------------------------------------------------------------------------

eRigidBodyState* eDynamicModel::GetColliderStates() {
    // Points at the first slot of the array; only the first m_nColliderStates entries describe
    // current colliders.
    return m_colliderStates.GetSize() > 0 ? &m_colliderStates[0] : nullptr;
}

ePhysicsController* eDynamicModel::GetDefaultPhysicsController() const { return m_defaultController.Get(); }

ePhysicsController* eDynamicModel::GetPhysicsController(int i) const { return m_physicsControllers.Get(i); }

eJointState* eDynamicModel::GetJointState(int i) const {
    return i >= 0 && i < m_nJointStates ? m_jointStates.Get(i) : nullptr;
}

bool eDynamicModel::GetColliderToWorld(int i, mOCS* out) const {
    *out = i >= 0 && i < m_nColliderStates ? m_colliderStates[i].GetLocalToWorld() : mOCS::Identity();
    return true;
}

bool eDynamicModel::GetCollisionInfoFromIndex(int i, eRigidBodyState** out) {
    // A model without a mesh fails for any index. On failure the out pointer is null, so no
    // earlier value survives.
    const bool ok = GetMesh() && i >= 0 && i < m_nColliderStates;
    *out = ok ? &m_colliderStates[i] : nullptr;
    return ok;
}

bool eDynamicModel::GetCollisionInfoFromIndex(int i, const eRigidBodyState** out) const {
    const bool ok = GetMesh() && i >= 0 && i < m_nColliderStates;
    *out = ok ? &m_colliderStates[i] : nullptr;
    return ok;
}

bool eDynamicModel::GetCollisionInfoFromName(const cName& name, eRigidBodyState** out) {
    *out = nullptr;
    if (!GetMesh()) return false;
    // Only colliders of the current mesh state are searched, and the first with the name is
    // returned.
    for (int i = 0; i < m_nColliderStates; ++i) {
        const eShape* shape = m_colliderStates[i].GetShape();
        if (shape && shape->GetNameRef() == name) {
            *out = &m_colliderStates[i];
            return true;
        }
    }
    return false;
}

// Finds the slot holding the mesh's shape by pointer. With shapes 1, 3 and 0 in the slots, mesh
// index 3 gives 1, while mesh index 2 gives -1 because its shape is not in the current state.
int eDynamicModel::GetColliderStateIndexFromMeshIndex(int meshIndex) const {
    const eDynamicMesh* mesh = GetMesh();
    if (meshIndex < 0 || !mesh) return -1;
    const eShape* shape = MeshCollider(mesh, meshIndex);
    if (!shape) return -1;
    for (int i = 0; i < m_nColliderStates; ++i)
        if (m_colliderStates[i].GetShape() == shape) return i;
    return -1;
}

// Finds the collider of the current controller that stands for collider i, trying in turn the
// collider itself, the controller's only body, one on the same node and, if asked, the closest
// through the node hierarchy. The result is -1 if none fits.
int eDynamicModel::GetCurrentControllerColliderSibling(int i, bool searchAncestors) const {
    const ePhysicsController* current = GetCurrentPhysicsController();
    if (!current || i < 0 || i >= m_nColliderStates) return -1;
    const eRigidBodyState& body = m_colliderStates[i];
    if (body.GetController() == current) return i;
    if (current->GetNumSubObjects() == 1) {
        int cursor = -1;
        const eRigidBodyState* first = current->GetNextRigidBodyNode(&cursor);
        if (!first) return -1;
        // Subtracting the start of the array turns the body's address into its slot number.
        const long index = first - &m_colliderStates[0];
        return index >= 0 && index < m_nColliderStates ? static_cast<int>(index) : -1;
    }
    const int node = body.GetShape() ? body.GetShape()->GetNodeIndex() : -1;
    for (int c = 0; c < m_nColliderStates; ++c) {
        const eRigidBodyState& other = m_colliderStates[c];
        if (other.GetController() == current && other.GetShape() && other.GetShape()->GetNodeIndex() == node)
            return c;
    }
    const eDynamicMesh* mesh = GetMesh();
    if (!searchAncestors || !mesh) return -1;
    const int nodes = mesh->GetNumNodes();
    // Collider i's chain of ancestors: position 0 its own node, then its parent ...
    int chain[eDynamicMesh::kMaxNodes];
    // The length limit also ends the walk if the parent links should form a loop.
    int chainLength = 0;
    for (int n = node; n >= 0 && n < nodes && chainLength < eDynamicMesh::kMaxNodes; n = mesh->GetNode(n).parent)
        chain[chainLength++] = n;
    int best = -1;
    int bestDistance = kMaxSiblingDistance;
    for (int c = 0; c < m_nColliderStates; ++c) {
        const eRigidBodyState& other = m_colliderStates[c];
        if (other.GetController() != current || !other.GetShape()) continue;
        // Distance is the candidate's steps, counting its own node as 1, plus the shared node's
        // position in the chain. For chain 5, 2, 0, a candidate on node 7 with parent 2 meets it
        // after 2 steps at position 1, making 3. One on node 0 has 1 step and position 2, also 3;
        // on a tie the earlier slot stays.
        int steps = 1;
        for (int n = other.GetShape()->GetNodeIndex(); n >= 0 && n < nodes && steps <= nodes;
             n = mesh->GetNode(n).parent, ++steps) {
            int position = -1;
            for (int p = 0; p < chainLength; ++p)
                if (chain[p] == n) {
                    position = p;
                    break;
                }
            if (position < 0) continue;
            if (steps + position < bestDistance) {
                bestDistance = steps + position;
                best = c;
            }
            // The first shared node is the nearest common ancestor, so climbing further could only
            // lengthen the path.
            break;
        }
    }
    return best;
}

float eDynamicModel::GetImpulseDestructionThreshold() const {
    const eDynamicMesh* mesh = GetMesh();
    if (!mesh) return 0.0f;
    const cArray<float>& thresholds = mesh->GetImpulseDestructionThresholds();
    const int s = m_update.meshState;
    // A state without an entry gives 0, which AddColliderState takes as having no threshold.
    return s >= 0 && s < thresholds.GetSize() ? thresholds[s] : 0.0f;
}

void eDynamicModel::GetColliderAABB(mBox* box) const {
    box->SetEmpty();
    if (!GetMesh()) return;
    // A current controller answers alone, and the bodies are not added to its box.
    if (const ePhysicsController* current = GetCurrentPhysicsController()) {
        current->GetColliderAABB(box, GetLocalToWorld());
        return;
    }
    for (int i = 0; i < m_nColliderStates; ++i) {
        const eRigidBodyState& body = m_colliderStates[i];
        if (!body.GetShape()) continue;
        mOCS relative;
        // Each body's frame is expressed relative to the model, so the box is in model space. With
        // no shaped colliders it stays empty.
        relative.XformInv(body.GetLocalToWorld(), GetLocalToWorld());
        mBox piece;
        body.GetShape()->GetAABB(&piece, relative);
        box->Extend(piece);
    }
}

// Asks the current controller, or the first one if none is current, then the default controller. A
// height of 0 counts as no answer and passes the question on; last of all the height is measured
// from the colliders.
float eDynamicModel::GetColliderSnapHeight() const {
    if (!GetMesh()) return 0.0f;
    float height = 0.0f;
    const ePhysicsController* controller = GetCurrentPhysicsController();
    if (!controller && m_physicsControllers.GetSize() > 0) controller = m_physicsControllers.Get(0);
    if (controller) height = controller->GetColliderSnapHeight();
    if (height == 0.0f && m_defaultController) height = m_defaultController->GetColliderSnapHeight();
    if (height != 0.0f || !HasCollision()) return height;

    const mVec3 up(0.0f, 0.0f, 1.0f);
    float lowest = FLT_MAX;
    bool counted = false;
    for (int i = 0; i < m_nColliderStates; ++i) {
        const eRigidBodyState& body = m_colliderStates[i];
        const eShape* shape = body.GetShape();
        if (!shape || !body.DoesCollide()) continue;
        if (!body.HasMeshShape()) {
            // Surfaces marked with bit 0x1 do not hold the model up.
            const eSurfaceProperty* surface = GetSurfaceProperty(shape->GetSurface()).GetSubObject(0);
            if (surface && surface->GetSurfaceFlag(0x1)) continue;
        }
        float low = 0.0f, high = 0.0f;
        shape->GetColliderSnapHeight(up, body.GetLocalToWorld(), &low, &high);
        lowest = mMin(lowest, low);
        counted = true;
    }
    // The height is how far the model's origin lies above its lowest counted collider point: an
    // origin at z 10 with a lowest point of 8.5 gives 1.5.
    return counted ? GetLocalToWorld().position.z - lowest : 0.0f;
}

// --- Sets and shape casts ----------------------------------------------------------------------------------

const eSurfacePropertySet* eDynamicModel::GetAppliedSurfacePropertySet() const { return m_surfaceSet.Get(); }

const eCollisionMaskSet* eDynamicModel::GetAppliedCollisionMaskSet() const { return m_maskSet.Get(); }

void eDynamicModel::SetAppliedPhysicsSets(const cHandleT<eSurfacePropertySet>& surfaces,
                                          const cHandleT<eCollisionMaskSet>& masks) {
    // Only the handles are replaced; a mask that a body cached in AddColliderState is not renewed
    // here.
    m_surfaceSet = surfaces;
    m_maskSet = masks;
}

eSurfacePropertyHandle eDynamicModel::GetSurfaceProperty(int surface) const {
    const eSurfacePropertySet* set = m_surfaceSet.Get();
    // Without a set the result is an empty handle, not an error.
    return set ? set->Get(surface) : eSurfacePropertyHandle();
}

cHandleT<eCollisionMask> eDynamicModel::GetCollisionMask(int surface) const {
    const eCollisionMaskSet* set = m_maskSet.Get();
    return set ? set->GetMaskHandle(surface) : cHandleT<eCollisionMask>();
}

bool eDynamicModel::CastRay(const eCollisionInfo& info, const mRay& ray, mCollideHit* hit) const {
    // An index past the current count, such as one kept from before a change of mesh state, counts
    // as a miss, and hit is left untouched.
    const eShape* shape = info.colliderIndex < m_nColliderStates ? m_colliderStates[info.colliderIndex].GetShape() : nullptr;
    return shape && shape->CastRay(ray, info, &hit->position, &hit->normal, &hit->distance);
}

bool eDynamicModel::CastSphere(const eCollisionInfo& info, const mRay& ray, float radius, mCollideHit* hit) const {
    const eShape* shape = info.colliderIndex < m_nColliderStates ? m_colliderStates[info.colliderIndex].GetShape() : nullptr;
    if (!shape) return false;
    // The sweep follows the same ray whose start is the sphere's centre, so the sphere begins at
    // the ray's start and travels its length.
    const mCollideInfo sweep(ray.start, ray.dir, ray.length);
    return shape->CastSphere(mSphere(ray.start, radius), sweep, info, &hit->position, &hit->normal, &hit->distance);
}

bool eDynamicModel::GetSweptContacts(const eCollisionInfo& info, int count, const mSphere* spheres,
                                     const mCollideInfo* sweeps, eContactCollector* collector) const {
    const eShape* shape = info.colliderIndex < m_nColliderStates ? m_colliderStates[info.colliderIndex].GetShape() : nullptr;
    return shape && shape->GetSweptContacts(count, spheres, sweeps, info, collector);
}
