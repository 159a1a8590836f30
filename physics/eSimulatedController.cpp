// The simulated controller's data and life: its block and copies, shape activation
// (a state per covered body), the per-body accessors and impulses, masks, joints,
// and the switch between asleep and awake.
#include "physics/eSimulatedController.h"

#include <cstdio>
#include <new>

#include "collision/eConstrainedShape.h"
#include "collision/eShape.h"
#include "core/cNamed.h"
#include "core/cReadBlock.h"
#include "physics/eBroadphase.h"
#include "physics/eConstraintSolver.h"
#include "physics/eJoint.h"
#include "physics/ePhysics.h"
#include "physics/eRigidBodyState.h"
#include "physics/eSimulatedControllerTemplate.h"
#include "scene/eDynamicMesh.h"
#include "physics/eDynamicModel.h"

// Drives a model's colliders as simulated rigid bodies. Activation looks up the root collider by
// the current config's name, builds one state for each covered body and hands those bodies to this
// controller; deactivation undoes this and frees the states. The states array is what the
// accessors, impulses, masks and boxes work on, and its order gives each body its sub-object
// index. The flags word holds sleep, ring membership and pending requests, so a sleep change also
// moves contact events and files the controller again in the world's update rings. Reset comes
// before activation, and a shape change runs the deactivate and activate steps of the shape alone.
cDEFINE_TYPE(eSimulatedController, ePhysicsController, 563, "Simulated Controller", nullptr, nullptr, 16, 16);

namespace {

// Parent links a shape's name is looked for along when no collider has it.
constexpr int kMaxShapeAncestors = 9;

// Gives raw memory aligned to 16 bytes, or null, which the callers test for. Nothing is
// constructed in it, so a state needs placement new, and the block goes back through
// cMemPool::FreeToOwner.
void* PhysicsAlloc(size_t bytes, const char* what) {
    return cMemPool::AllocFrom(&ePhysics::s_physicsPool, static_cast<unsigned int>(bytes), 16, what, 0);
}

eBroadphase* Broadphase() {
    ePhysics* physics = ePhysics::Get();
    return physics ? physics->GetBroadphase() : nullptr;
}

// An index outside the mesh, such as a negative parent index, gives null, and that is what ends
// the walk up the parents in FindBestState.
const eShape* MeshShape(const eDynamicMesh* mesh, int i) {
    return mesh && i >= 0 && i < mesh->GetNumShapes() ? static_cast<const eShape*>(mesh->GetShape(i)) : nullptr;
}

// A node's frame in the space of the model's root node.
mOCS NodeToModel(const eDynamicMesh* mesh, int node) {
    // Node 0 is the root, whose frame in its own space is the identity, so only nodes above 0 are
    // asked for. A missing mesh gives the identity too.
    mOCS frame = mOCS::Identity();
    if (mesh && node > 0) mesh->GetNodeToParent(node, 0, &frame);
    return frame;
}

// Parent links from a node up to the model's root.
int NodeDepth(const eDynamicMesh* mesh, int node) {
    const int n = mesh ? mesh->GetNumNodes() : 0;
    int depth = 0;
    // Stops at node 0, at an index outside the mesh, or after n + 1 links, so that a ring of
    // parents cannot loop for ever. A node 5 whose parent is 2, whose parent is 0, has depth 2.
    for (int p = node; p > 0 && p < n && depth <= n; p = mesh->GetNode(p).parent) ++depth;
    return depth;
}

}  // namespace

eSimulatedController::eSimulatedController(cBase* owner) : ePhysicsController(owner) {}

eSimulatedController::~eSimulatedController() {
    // The ring links to this object, so it has to be left before the memory goes away. The flag
    // tells whether there is a link to undo.
    if (IsInUpdateList())
        if (ePhysics* physics = ePhysics::Get()) physics->RemoveFromUpdateList(this);
    RemoveContacts(nullptr);
    RemoveContinuousHits(nullptr);
    FreeStates();
}

bool eSimulatedController::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 1);
    // The version is tested first, so the base reads nothing from a block of another layout. The
    // block holds the base's data alone; on failure the rest of it is skipped.
    if (block.GetVersion() != 1 || !ePhysicsController::Read(file, pool)) {
        block.Skip();
        return false;
    }
    return !block.IsDamaged();
}

void eSimulatedController::AssignCopy(const cBase* source) {
    // A source of another type, or this controller itself, leaves everything as it was.
    const eSimulatedController* other = dcast<const eSimulatedController*>(source);
    if (!other || other == this) return;
    // The data fields; the states, contacts, hits and list links belong to the
    // source's run and are rebuilt by this controller's own reset and activation.
    ePhysicsController::operator=(*other);
    m_fModelSleepTimer = other->m_fModelSleepTimer;
    m_nJitteringBodies = other->m_nJitteringBodies;
    m_nCurrentShape = other->m_nCurrentShape;
    m_nHitMask = other->m_nHitMask;
    m_nIgnoreMask = other->m_nIgnoreMask;
    m_nContactReportMask = other->m_nContactReportMask;
    m_pSleepCallback = other->m_pSleepCallback;
    m_gravityDirection = other->m_gravityDirection;
    const uint16_t runFlags = kVisited | kInUpdateList | kInSleepList;
    // Takes the source's flags except the three that belong to this controller's own run. A source
    // that sits in the update ring must not make this one claim to be there, or a later removal
    // would unlink something never linked.
    m_nFlags = static_cast<uint16_t>((other->m_nFlags & ~runFlags) | (m_nFlags & runFlags));
}

// No size is passed, so the caller's buffer must hold at least 16 characters and also the owner's
// name with three more in front.
void eSimulatedController::GetName(char* out) const {
    if (!out) return;
    const eDynamicModel* model = GetModel();
    const cNamed* owner = model ? dcast<const cNamed*>(model->GetOwner()) : nullptr;
    if (!owner) {
        snprintf(out, 16, "SC No Entity");
        return;
    }
    // Copies the three characters without a terminator; the owner's name is written straight
    // behind them and has to bring it.
    memcpy(out, "SC ", 3);
    owner->GetName(out + 3);
}

const eSimulatedControllerTemplate* eSimulatedController::GetSimulatedTemplate() const {
    return dcast<const eSimulatedControllerTemplate*>(GetTemplate());
}

const eSimulatedControllerConfig* eSimulatedController::FindCurrentConfig(const ePhysicsControllerTemplate* t,
                                                                           const ePhysicsControllerConfig* raw) const {
    const eSimulatedControllerTemplate* simulated = GetSimulatedTemplate();
    // The shape index picks the config, so m_nCurrentShape must be set before the config of a new
    // shape is asked for. The answer is kept beside the two pointers it was asked with, and null
    // is kept as well when the template is of another kind.
    m_pConfig = simulated ? simulated->GetSimulatedConfig(m_nCurrentShape) : nullptr;
    m_pConfigTemplate = t;
    m_pConfigRaw = raw;
    return m_pConfig;
}

bool eSimulatedController::IsReportingContacts() const {
    const eSimulatedControllerConfig* config = GetCurrentConfig();
    return config && config->ReportsContacts();
}

// --- States ---------------------------------------------------------------------------------------

void eSimulatedController::FreeStates() {
    // States are built by placement new, so each needs its destructor called before its memory
    // returns to the pool. Only slots below m_nStates are visited, which is why that count must
    // match what was filled.
    for (int i = 0; i < m_nStates; ++i)
        if (eSimulatedState* state = m_pStates[i]) {
            state->~eSimulatedState();
            cMemPool::FreeToOwner(state);
        }
    if (m_pStates) cMemPool::FreeToOwner(m_pStates);
    // Clearing the pointers and counts makes a second call harmless; Reset, ActivateShape and the
    // destructor call this without asking whether there is anything to free.
    m_pStates = nullptr;
    m_nStates = 0;
    if (m_pJointOrder) cMemPool::FreeToOwner(m_pJointOrder);
    m_pJointOrder = nullptr;
    m_nJointOrder = 0;
}

// Makes only the array, not the states, and leaves m_nStates alone for the caller to set once the
// slots are filled. The old array must be freed first, since its pointer is overwritten here.
bool eSimulatedController::AllocateStates(int count) {
    if (count <= 0) return false;
    void* p = PhysicsAlloc(sizeof(eSimulatedState*) * static_cast<size_t>(count), "eSimulatedController");
    if (!p) return false;
    m_pStates = static_cast<eSimulatedState**>(p);
    for (int i = 0; i < count; ++i) m_pStates[i] = nullptr;
    return true;
}

bool eSimulatedController::AllocateJointOrder(int count) {
    // No joints is a success without an array; false is kept for a pool that has no room.
    if (count <= 0) return true;
    void* p = PhysicsAlloc(sizeof(int32_t) * static_cast<size_t>(count), "eSimulatedController");
    m_pJointOrder = static_cast<int32_t*>(p);
    return p != nullptr;
}

const eSimulatedState* eSimulatedController::GetState(int i) const {
    return i >= 0 && i < m_nStates ? m_pStates[i] : nullptr;
}

eSimulatedState* eSimulatedController::GetState(int i) { return i >= 0 && i < m_nStates ? m_pStates[i] : nullptr; }

// --- Life -----------------------------------------------------------------------------------------

void eSimulatedController::Reset(cMemPool*, bool) {
    // A reset controller starts outside the world's rings.
    if (IsInUpdateList())
        if (ePhysics* physics = ePhysics::Get()) physics->RemoveFromUpdateList(this);
    // The states go even when the template or model is missing. The early return below then leaves
    // the masks, flags and contacts as they were.
    FreeStates();
    m_pSleepCallback = nullptr;
    const ePhysicsControllerTemplate* t = GetTemplate();
    if (!t || t->GetNumConfigs() < 1 || !GetModel()) return;
    m_nHitMask = t->GetHitMask();
    m_nIgnoreMask = t->GetIgnoreMask();
    m_nContactReportMask = t->GetContactReportMask();
    m_nCurrentShape = 0;
    m_gravityDirection.Set(0.0f, 0.0f, -1.0f);
    // Overwrites the whole word, dropping the ring flags, locked joints, a pending wake and the
    // record of having been awake. The update ring has to be left before this, because afterwards
    // nothing would tell that the controller was linked.
    m_nFlags = kSleeping;
    m_pRootBody = nullptr;
    m_rootOffset = mOCS::Identity();
    RemoveAllContactsAndHits();
    m_nJitteringBodies = 0;
    m_fModelSleepTimer = 0.0f;
}

void eSimulatedController::RemoveAllContactsAndHits() {
    RemoveContacts(nullptr);
    RemoveContinuousHits(nullptr);
}

void eSimulatedController::Initialize() {
    const ePhysicsControllerTemplate* t = GetTemplate();
    const int configs = t ? t->GetNumConfigs() : 0;
    if (configs >= 1 && configs <= kMaxConfigs && m_nCurrentShape >= 0 && m_nCurrentShape < configs)
        RemoveAllContactsAndHits();
}

// Only lowers the activated mark. Deactivate is what gives the bodies back, and it does nothing
// once the mark is down, so it has to run before this.
void eSimulatedController::Uninitialize() { SetActivated(false); }

bool eSimulatedController::Activate() {
    const ePhysicsControllerTemplate* t = GetTemplate();
    const int configs = t ? t->GetNumConfigs() : 0;
    // A second activation is refused, so the states in use are not rebuilt under their bodies.
    if (IsActivated() || configs < 1 || configs > kMaxConfigs) return false;
    if (m_nCurrentShape < 0 || m_nCurrentShape >= configs) return false;
    if (!ActivateShape()) return false;
    // Each activation starts with the joints free; this also clears kJointsLocked, whatever an
    // earlier run left there.
    LockJoints(false, false);
    eDynamicModel* model = GetModel();
    // A model that is not active stays out of the ring for now; NotifyCollidableChange adds the
    // controller when it is enabled.
    if (!IsInUpdateList() && model && model->IsActive())
        if (ePhysics* physics = ePhysics::Get()) physics->AddToUpdateList(this);
    // Set last, so a failed ActivateShape leaves the controller inactive and Activate can be tried
    // again.
    SetActivated(true);
    return true;
}

void eSimulatedController::Deactivate() {
    if (!IsActivated()) return;
    DeactivateShape();
    RemoveAllContactsAndHits();
    ePhysics* physics = ePhysics::Get();
    // Going to sleep moved this model's contact events to the sleeping list. A controller that
    // stops while asleep will not wake to clear them, so they are cleared here.
    if (physics && ReportsContactsWhileSleeping() && IsSleeping()) physics->ClearSleepingContactEvents(GetModel());
    if (physics && IsInUpdateList()) physics->RemoveFromUpdateList(this);
    SetActivated(false);
}

int eSimulatedController::ChangeShape(int shape, const mVec3& offset, bool wake) {
    const ePhysicsControllerTemplate* t = GetTemplate();
    if (!t || shape < 0 || shape >= t->GetNumConfigs()) return false;
    // Without activation there are no states to swap, so the index is only noted for the next
    // Activate, and false tells the caller that no shape was changed.
    if (!IsActivated()) {
        m_nCurrentShape = static_cast<int16_t>(shape);
        return false;
    }
    // Asking for the current shape counts as done, but neither the offset nor the wake is applied.
    if (shape == m_nCurrentShape) return true;
    DeactivateShape();
    // The index changes between the two calls: the old bodies are released first, and
    // ActivateShape then finds its config by the new index.
    m_nCurrentShape = static_cast<int16_t>(shape);
    ActivateShape();
    // Moves all the bodies by the same amount, so their places relative to each other stay the
    // same.
    if (offset.x != 0.0f || offset.y != 0.0f || offset.z != 0.0f)
        for (int i = 0; i < m_nStates; ++i)
            if (eSimulatedState* state = m_pStates[i]; state && state->IsValid())
                state->body->SetPosition(state->body->GetLocalToWorld().position + offset);
    if (wake) SetSleepState(false, true);
    return true;
}

void eSimulatedController::NotifyCollidableChange(bool enabled) {
    ePhysics* physics = ePhysics::Get();
    if (physics && enabled && !IsInUpdateList()) physics->AddToUpdateList(this);
    if (physics && !enabled && IsInUpdateList()) physics->RemoveFromUpdateList(this);
    // A wake asked for while the model was inactive is carried out now. The flag is cleared first
    // because SetSleepState raises it again if the model is still not active.
    if (enabled && (m_nFlags & kPendingWakeUp)) {
        SetFlag(false, kPendingWakeUp);
        SetSleepState(false, true);
    }
}

void eSimulatedController::OnExternallyControlled(bool controlled) {
    if (((m_nFlags & kExternallyControlled) != 0) == controlled) return;
    if (controlled) {
        SetFlag(true, kExternallyControlled);
        // Only the root body is marked when control is taken, while giving it back clears the mark
        // on each valid body.
        if (m_pRootBody) m_pRootBody->SetExternalControl(true);
        SetFlag(false, kRefreshBodies);
    } else {
        SetFlag(false, kExternallyControlled);
        for (int i = 0; i < m_nStates; ++i)
            if (eSimulatedState* state = m_pStates[i]; state && state->IsValid()) state->body->SetExternalControl(false);
        // Must follow the clearing of kExternallyControlled, since SetSleepState returns at once
        // while that flag is up.
        SetSleepState(false, true);
    }
    RemoveAllContactsAndHits();
    for (int i = 0; i < m_nStates; ++i)
        if (eSimulatedState* state = m_pStates[i]; state && state->IsValid()) state->body->UpdatePairs();
    if (eDynamicModel* model = GetModel()) model->DirtyUpdateFlag(eDynamicModel::kUpdateNodeControllers);
}

void eSimulatedController::PostUpdate(mOCS* frame) const {
    const eDynamicModel* model = GetModel();
    if (!frame || !model) return;
    *frame = model->GetLocalToWorld();
    // The model's own frame is kept when it is jointed to the world or its root body is not moved
    // by physics; there is then no simulated frame to follow.
    if (HasJointToWorld() || !m_pRootBody || !m_pRootBody->GetsPhysicsIntegration()) return;
    // Goes from model space to the root body's space and then to the world. With an unturned root
    // collider 2 above the model's origin, the offset is -2 in z, so a body at height 10 puts the
    // model at 8.
    frame->Xform(m_rootOffset, m_pRootBody->GetLocalToWorld());
}

bool eSimulatedController::IsActive() const {
    const eDynamicModel* model = GetModel();
    return model && model->IsActive() && model->GetCurrentPhysicsController() == this;
}

// --- Shapes ---------------------------------------------------------------------------------------

eRigidBodyState* eSimulatedController::FindBestState(const cName& name) const {
    eDynamicModel* model = GetModel();
    if (!model) return nullptr;
    eRigidBodyState* named = nullptr;
    // A collider with the exact name wins at once; the search below is only for a name that
    // belongs to a parent shape.
    if (model->GetCollisionInfoFromName(name, &named)) return named;
    const eDynamicMesh* mesh = model->GetMesh();
    eRigidBodyState* bodies = model->GetColliderStates();
    eRigidBodyState* best = nullptr;
    for (int i = 0; i < model->GetNumColliderStates(); ++i) {
        const eShape* shape = bodies[i].GetShape();
        if (!shape) continue;
        bool descends = false;
        const eShape* s = shape;
        // Climbs the parent colliders until one bears the name, the chain ends or the limit is
        // reached, so a ring of parents ends as well.
        for (int step = 0; step < kMaxShapeAncestors && s && !descends; ++step) {
            s = MeshShape(mesh, s->GetParentColliderIndex());
            descends = s && s->GetNameRef() == name;
        }
        if (!descends) continue;
        const bool constrained = shape->GetType() == eConstrainedShape::Type();
        // The first match is kept, but a constrained shape replaces a plain one, since it can
        // cover several bodies. For matches plain, constrained, constrained, the second is
        // returned.
        if (!best || (constrained && best->GetShape()->GetType() != eConstrainedShape::Type())) best = &bodies[i];
    }
    return best;
}

eRigidBodyState* eSimulatedController::FindRootState() const {
    const eDynamicModel* model = GetModel();
    const eDynamicMesh* mesh = model ? model->GetMesh() : nullptr;
    eRigidBodyState* root = nullptr;
    int fewest = 0;
    for (int i = 0; i < m_nStates; ++i) {
        eSimulatedState* state = m_pStates[i];
        if (!state || !state->IsValid() || !state->body->GetShape()) continue;
        const int depth = NodeDepth(mesh, state->body->GetShape()->GetNodeIndex());
        // The strict comparison keeps the earlier body when depths are equal: depths 3, 1, 1 give
        // the second body. The first usable body is taken whatever its depth, so fewest needs no
        // special start value.
        if (!root || depth < fewest) {
            root = state->body;
            fewest = depth;
        }
    }
    return root;
}

bool eSimulatedController::ActivateShape() {
    m_fModelSleepTimer = 0.0f;
    m_nJitteringBodies = 0;
    FreeStates();
    eDynamicModel* model = GetModel();
    const eSimulatedControllerTemplate* t = GetSimulatedTemplate();
    const eSimulatedControllerConfig* config = GetCurrentConfig();
    if (!model || !t || !config) return false;

    eRigidBodyState* root = FindBestState(config->GetNameRef());
    if (!root || !root->GetShape()) return false;
    // Makes the integrated frame start at the body's present place, not at one left from an
    // earlier run.
    root->SetIntegratedLocalToWorld(root->GetLocalToWorld());

    // A constrained shape covers the colliders it lists; an entry whose collider is
    // missing gets no state. Any other shape covers the root body alone.
    const eConstrainedShape* group = dcast<const eConstrainedShape*>(root->GetShape());
    const int entries = group ? group->GetMeshIndices().GetSize() : 1;
    if (!AllocateStates(entries)) return false;
    int made = 0;
    for (int e = 0; e < entries; ++e) {
        eRigidBodyState* body = root;
        if (group) {
            body = nullptr;
            model->GetCollisionInfoFromIndex(model->GetColliderStateIndexFromMeshIndex(group->GetMeshIndices()[e]),
                                             &body);
            if (!body) continue;
        }
        void* p = PhysicsAlloc(sizeof(eSimulatedState), "eSimulatedState");
        // A full pool ends the loop but keeps the states already made, so activation can succeed
        // with only part of the group covered.
        if (!p) break;
        eSimulatedState* state = ::new (p) eSimulatedState();
        state->body = body;
        state->firstSphere.Reset();
        // States are packed without gaps, so a state's index need not be its entry's index. With
        // three entries and the second collider missing, states 0 and 1 stand for entries 0 and 2.
        m_pStates[made++] = state;
    }
    m_nStates = made;
    if (made == 0) {
        FreeStates();
        return false;
    }

    // The controller is marked asleep before the bodies are looked at, so the SetSleepState call
    // below sees a real change when it has to wake.
    SetFlag(true, kSleeping);
    // The threshold holds only for a controller that has not been awake since its reset. While the
    // flag is up SetSleepState does nothing, so the controller stays asleep until
    // BreakWakeUpThreshold, even with moving bodies.
    SetFlag(!(m_nFlags & kHasBeenAwake) && t->GetWakeUpThreshold() > 0.0f, kWakeUpThreshold);
    const bool threshold = HasWakeUpThreshold();

    bool resting = !config->NeverSleep();
    for (int i = 0; i < m_nStates; ++i) {
        eRigidBodyState* body = m_pStates[i]->body;
        body->SetHitMask(m_nHitMask);
        body->SetIgnoreMask(m_nIgnoreMask);
        // Ties the body to its slot in the states array, which is the index the per-body methods
        // take. It is stored in 8 bits, so slots above 255 would wrap round to 0.
        body->SetSubObjectIndex(static_cast<uint8_t>(i));
        body->SetSimulated(true);
        body->SetNotifyControllerOnContact(config->ReportsContacts());
        body->SetHitSoft(config->ReportSoftContacts());
        body->SetHasWakeUpThreshold(threshold);
        body->SetExternalControl(false);
        body->SetSameControllerCollisionBits(0xFFFFFFFFu);
        // Files the body in the broadphase when the model is active.
        model->SetShapeController(body, this);
        // One body faster than the rest speed is enough to wake the whole controller, as sleep is
        // kept for all its bodies together.
        if (body->GetLinearVelocity().Length() > kRestSpeed) resting = false;
    }
    SetSleepState(resting, true);
    // Runs in a second pass, when every covered body has its masks, index and controller, so no
    // pair is judged against a sibling that is only half set up.
    for (int i = 0; i < m_nStates; ++i) m_pStates[i]->body->UpdatePairs();

    m_pRootBody = FindRootState();
    m_rootOffset = mOCS::Identity();
    if (m_pRootBody) {
        const eShape* shape = m_pRootBody->GetShape();
        mOCS inModel;
        // The collider's offset is relative to its node, so it is taken through the node's frame
        // to reach model space. PostUpdate needs the opposite way, hence the inverse below.
        inModel.Xform(shape->GetLocalOffset(), NodeToModel(model->GetMesh(), shape->GetNodeIndex()));
        m_rootOffset.AffineInverse(inModel);
    }
    ActivateShapeJoints();
    model->DirtyUpdateFlag(eDynamicModel::kUpdateNodeControllers);
    return true;
}

void eSimulatedController::DeactivateShape() {
    m_fModelSleepTimer = 0.0f;
    m_nJitteringBodies = 0;
    eDynamicModel* model = GetModel();
    eRigidBodyState* bodies = model ? model->GetColliderStates() : nullptr;
    for (int i = 0; i < m_nStates; ++i) {
        eSimulatedState* state = m_pStates[i];
        if (!state || !state->IsValid()) continue;
        eRigidBodyState* body = state->body;
        body->SetNotifyControllerOnContact(false);
        body->SetHitSoft(false);
        body->SetHasWakeUpThreshold(false);
        if (model) model->SetShapeController(body, nullptr);
        // Gives the body back the index of its place in the model's collider array, replacing the
        // slot number set by ActivateShape.
        if (bodies) body->SetSubObjectIndex(static_cast<uint8_t>(body - bodies));
    }
    SetFlag(false, kRefreshBodies);
    // Comes last because the loop above reaches the bodies through the states. The bodies
    // themselves belong to the model and are not freed.
    FreeStates();
}

// --- Per-body operations ----------------------------------------------------------------------------

void eSimulatedController::GetVelocity(int i, const mVec3& point, mVec3* out) const {
    const eSimulatedState* state = IntegratedState(i);
    if (!state) {
        out->Zero();
        return;
    }
    mVec3 centre, spin;
    state->body->GetCenterOfMass(&centre);
    // Adds the speed that spin gives a point away from the centre of mass. A spin of 2 about z and
    // a point 3 along x from the centre add 6 along y.
    spin.Cross(state->body->GetAngularVelocity(), point - centre);
    *out = state->body->GetLinearVelocity() + spin;
}

void eSimulatedController::GetVelocity(int i, mVec3* linear, mVec3* angular) const {
    const eSimulatedState* state = IntegratedState(i);
    if (!state) {
        linear->Zero();
        angular->Zero();
        return;
    }
    *linear = state->body->GetLinearVelocity();
    *angular = state->body->GetAngularVelocity();
}

void eSimulatedController::GetInvMass(int i, float* invMass, mVec3* invInertia, const mVec3& scale) const {
    const eSimulatedState* state = IntegratedState(i);
    const eShape* shape = state ? state->body->GetShape() : nullptr;
    // An inverse mass of zero stands for a body that cannot be pushed, so a caller can use the
    // result without testing the index.
    if (!shape) {
        *invMass = 0.0f;
        invInertia->Zero();
        return;
    }
    *invMass = shape->GetInverseMass();
    const mVec3& inertia = shape->GetInverseInertia();
    invInertia->Set(inertia.x * scale.x, inertia.y * scale.y, inertia.z * scale.z);
    const eSimulatedControllerConfig* config = GetCurrentConfig();
    // Works on the inverse, so the body becomes four times harder to turn: an inverse of 0.8
    // becomes 0.2. ApplyImpulse gets this too, because it takes its values from here.
    if (config && config->HasQuarterInertia()) *invInertia = *invInertia * 0.25f;
}

void eSimulatedController::GetLocalToWorld(int i, mOCS* out) const {
    const eSimulatedState* state = GetState(i);
    *out = state && state->IsValid() ? state->body->GetLocalToWorld() : mOCS::Identity();
}

void eSimulatedController::GetPosition(int i, mVec3* out) const {
    const eSimulatedState* state = GetState(i);
    if (state && state->IsValid())
        *out = state->body->GetLocalToWorld().position;
    else
        out->Zero();
}

void eSimulatedController::SetPosition(int i, const mVec3& position) {
    if (eSimulatedState* state = GetState(i); state && state->IsValid()) state->body->SetPosition(position);
}

void eSimulatedController::ApplyImpulse(int i, const mVec3& linear, const mVec3& angular) {
    eSimulatedState* state = IntegratedState(i);
    if (!state) return;
    float invMass = 0.0f;
    mVec3 invInertia;
    GetInvMass(i, &invMass, &invInertia, mVec3(1.0f, 1.0f, 1.0f));
    eRigidBodyState* body = state->body;
    // An impulse changes velocity at once by impulse times inverse mass: 10 along x with an
    // inverse mass of 0.5 adds 5. This method does not ask for a wake; SetVelocity does.
    body->SetLinearVelocity(body->GetLinearVelocity() + linear * invMass);
    body->SetAngularVelocity(body->GetAngularVelocity() +
                             mVec3(angular.x * invInertia.x, angular.y * invInertia.y, angular.z * invInertia.z));
}

void eSimulatedController::ApplyPositionedImpulse(int i, const mVec3& point, const mVec3& impulse) {
    eSimulatedState* state = IntegratedState(i);
    if (!state) return;
    mVec3 centre, moment;
    state->body->GetCenterOfMass(&centre);
    // An impulse off the centre of mass also turns the body, by the arm crossed with the impulse.
    // One that passes through the centre gives no moment.
    moment.Cross(point - centre, impulse);
    ApplyImpulse(i, impulse, moment);
}

void eSimulatedController::ApplyPrecomputedImpulse(int i, const mVec3& linear, const mVec3& angular) {
    eSimulatedState* state = IntegratedState(i);
    if (!state) return;
    // The arguments are velocity changes with mass already worked in, so neither inverse mass nor
    // inertia is applied here.
    state->body->SetLinearVelocity(state->body->GetLinearVelocity() + linear);
    state->body->SetAngularVelocity(state->body->GetAngularVelocity() + angular);
}

void eSimulatedController::ApplyForce(int i, const mVec3& force, const mVec3& torque) {
    eSimulatedState* state = IntegratedState(i);
    if (!state) return;
    // Forces are only summed in the state and leave the velocity alone, so several calls before a
    // step add up.
    state->force = state->force + force;
    state->torque = state->torque + torque;
}

void eSimulatedController::ApplyPositionedForce(int i, const mVec3& point, const mVec3& force) {
    eSimulatedState* state = IntegratedState(i);
    if (!state) return;
    mVec3 centre, moment;
    state->body->GetCenterOfMass(&centre);
    moment.Cross(point - centre, force);
    ApplyForce(i, force, moment);
}

void eSimulatedController::ApplyTorque(int i, const mVec3& torque) {
    if (eSimulatedState* state = IntegratedState(i)) state->torque = state->torque + torque;
}

void eSimulatedController::SetVelocity(const mVec3& velocity) {
    for (int i = 0; i < m_nStates; ++i)
        if (eSimulatedState* state = m_pStates[i]; state && state->IsValid()) state->body->SetLinearVelocity(velocity);
    // Waking through here also leaves a pending wake if the model is not active, so the new
    // velocity is not forgotten in a sleeping controller.
    SetSleepState(false, true);
}

void eSimulatedController::HardClampVelocities(eRigidBodyState* body) {
    if (!body) return;
    const mVec3& v = body->GetLinearVelocity();
    const float v2 = v.Dot(v);
    // Squares are compared so that the root is taken only when the limit is passed. The scale
    // keeps the direction: at twice the limit the factor is 0.5. The divisor cannot be zero in
    // this branch.
    if (v2 > kMaxLinearSpeed * kMaxLinearSpeed) body->SetLinearVelocity(v * (kMaxLinearSpeed / mSqrt(v2)));
    const mVec3& w = body->GetAngularVelocity();
    const float w2 = w.Dot(w);
    if (w2 > kMaxAngularSpeed * kMaxAngularSpeed) body->SetAngularVelocity(w * (kMaxAngularSpeed / mSqrt(w2)));
}

void eSimulatedController::GetCullAABB(mBox* box, mVec3* centre) const {
    box->SetEmpty();
    for (int i = 0; i < m_nStates; ++i) {
        const eSimulatedState* state = m_pStates[i];
        if (!state || !state->IsValid() || !state->body->GetShape()) continue;
        mBox piece;
        state->body->GetShape()->GetAABB(&piece, state->body->GetLocalToWorld());
        box->Extend(piece);
    }
    if (!centre) return;
    // With no usable body the box stays empty and has no middle, so the centre is set to zero.
    if (box->IsEmpty())
        centre->Zero();
    else
        *centre = (box->min + box->max) * 0.5f;
}

void eSimulatedController::GetColliderAABB(mBox* box, const mOCS& frame) const {
    box->SetEmpty();
    for (int i = 0; i < m_nStates; ++i) {
        const eSimulatedState* state = m_pStates[i];
        if (!state || !state->IsValid() || !state->body->GetShape()) continue;
        mOCS relative;
        // Each body is first brought into the given frame and boxed there, which fits tighter than
        // turning a finished world box.
        relative.XformInv(state->body->GetLocalToWorld(), frame);
        mBox piece;
        state->body->GetShape()->GetAABB(&piece, relative);
        box->Extend(piece);
    }
}

float eSimulatedController::GetColliderSnapHeight() const {
    const eDynamicModel* model = GetModel();
    bool counted = false;
    float lowest = 0.0f;
    for (int i = 0; i < m_nStates; ++i) {
        const eSimulatedState* state = m_pStates[i];
        if (!state || !state->IsValid() || !state->body->GetShape()) continue;
        float low = 0.0f, high = 0.0f;
        state->body->GetShape()->GetColliderSnapHeight(mVec3(0.0f, 0.0f, 1.0f), state->body->GetLocalToWorld(), &low,
                                                       &high);
        // The first body's value replaces the starting 0, which would otherwise win over bodies
        // that all lie above height 0.
        lowest = counted ? mMin(lowest, low) : low;
        counted = true;
    }
    // Gives how far the model's origin lies above its lowest collider point: an origin at 10 and a
    // lowest point at 9.2 give 0.8.
    return counted && model ? model->GetLocalToWorld().position.z - lowest : 0.0f;
}

const eRigidBodyState* eSimulatedController::GetNextRigidBodyNode(int* cursor) const {
    // Start with the cursor at -1. With states 0 and 2 valid it goes to 0, then 2, then back to -1
    // with a null result, ready for another round.
    for (int i = *cursor + 1; i < m_nStates; ++i)
        if (m_pStates[i] && m_pStates[i]->IsValid()) {
            *cursor = i;
            return m_pStates[i]->body;
        }
    *cursor = -1;
    return nullptr;
}

bool eSimulatedController::IsNodeControlActive(int shape, int body) const {
    // Body indices mean something only for the shape whose states exist now, so another shape's
    // index is refused.
    return shape == m_nCurrentShape && IntegratedState(body) != nullptr;
}

void eSimulatedController::ApplyNodeControl(mOCS* nodes, const eAnimationClipKey*, int node, int, int body,
                                            const eDynamicMesh*) const {
    const eSimulatedState* state = GetState(body);
    if (!nodes || node < 0 || !state || !state->IsValid() || !state->body->GetShape()) return;
    mOCS toShape;
    // The body's frame is the node's frame with the collider's offset applied, so undoing that
    // offset first gives the node's own frame in the world.
    toShape.AffineInverse(state->body->GetShape()->GetLocalOffset());
    nodes[node].Xform(toShape, state->body->GetLocalToWorld());
}

int eSimulatedController::GetSubObjectIndex(const cName& name) const {
    for (int i = 0; i < m_nStates; ++i) {
        const eSimulatedState* state = m_pStates[i];
        if (state && state->IsValid() && state->body->GetShape() && state->body->GetShape()->GetNameRef() == name)
            return i;
    }
    return -1;
}

bool eSimulatedController::IsInFluid() const {
    for (int i = 0; i < m_nStates; ++i)
        if (m_pStates[i] && m_pStates[i]->IsValid() && m_pStates[i]->body->IsInFluid()) return true;
    return false;
}

// --- Masks ----------------------------------------------------------------------------------------

void eSimulatedController::RefreshBodyMasks() {
    eDynamicModel* model = GetModel();
    eBroadphase* broadphase = Broadphase();
    for (int i = 0; i < m_nStates; ++i) {
        eSimulatedState* state = m_pStates[i];
        if (!state || !state->IsValid()) continue;
        // Bodies of an inactive model are not filed in the broadphase here, but their pairs are
        // still brought up to date.
        if (broadphase && model && model->IsActive()) broadphase->CheckRigidBody(state->body);
        state->body->UpdatePairs();
    }
    UpdateAuxiliaryColliders();
}

void eSimulatedController::SetBodyMask(unsigned int* field, unsigned int mask,
                                       void (eRigidBodyState::*store)(uint32_t)) {
    // An unchanged mask returns early and saves filing each body again. The controller keeps its
    // own copy because ActivateShape gives it to bodies that are covered later.
    if (mask == *field) return;
    *field = mask;
    for (int i = 0; i < m_nStates; ++i)
        if (m_pStates[i] && m_pStates[i]->IsValid()) (m_pStates[i]->body->*store)(mask);
    RefreshBodyMasks();
}

void eSimulatedController::SetHitMask(unsigned int mask) {
    SetBodyMask(&m_nHitMask, mask, &eRigidBodyState::SetHitMask);
}

void eSimulatedController::SetIgnoreMask(unsigned int mask) {
    SetBodyMask(&m_nIgnoreMask, mask, &eRigidBodyState::SetIgnoreMask);
}

void eSimulatedController::SetContactReportMask(unsigned int mask) {
    if (mask == m_nContactReportMask) return;
    // This mask is not written to the bodies, unlike the hit and ignore masks, yet the pairs are
    // refreshed all the same.
    m_nContactReportMask = mask;
    RefreshBodyMasks();
}

// --- Joints and thresholds --------------------------------------------------------------------------

void eSimulatedController::LockJoints(bool lock, bool force) {
    if (eDynamicModel* model = GetModel())
        for (int j = 0; j < model->GetNumJointStates(); ++j)
            if (eJointState* state = model->GetJointState(j)) state->Lock(lock, force);
    SetFlag(lock, kJointsLocked);
}

bool eSimulatedController::AreJointsLocked() const { return (m_nFlags & kJointsLocked) != 0; }

void eSimulatedController::SnapConstraints() {
    eDynamicModel* model = GetModel();
    if (!model) return;
    for (int j = 0; j < model->GetNumJointStates(); ++j) {
        eJointState* state = model->GetJointState(j);
        const eJoint* joint = state ? state->GetJoint() : nullptr;
        eRigidBodyState* a = nullptr;
        // Only joints to the world are handled, the ones whose second body index is negative; a
        // joint between two bodies has no fixed frame to move.
        if (!joint || state->GetBodyB() >= 0 || !model->GetCollisionInfoFromIndex(state->GetBodyA(), &a)) continue;
        mOCS anchor;
        anchor.Xform(joint->GetFrameA(), a->GetLocalToWorld());
        // Moves the world side of the joint to where the first body holds its own side now, so the
        // joint pulls on nothing after the model has been placed elsewhere.
        state->SetFrameBInWorld(anchor);
    }
}

void eSimulatedController::AddConstraints(eConstraintSolver* solver, float dt) {
    eDynamicModel* model = GetModel();
    if (!model || model->GetNumJointStates() == 0) return;
    // The mesh is looked for once: with it there the bodies lie in one array, which
    // making rows leaves as it is.
    eRigidBodyState* states = nullptr;
    const int count = model->GetMesh() ? model->GetNumColliderStates() : 0;
    if (count > 0) model->GetCollisionInfoFromIndex(0, &states);
    // An index outside the array gives null. For the second body that means the world and is
    // allowed; for the first it makes the joint be skipped, as happens to every joint when the
    // mesh is missing.
    auto bodyAt = [states, count](int i) { return states && i >= 0 && i < count ? states + i : nullptr; };
    // Joints only add rows: no body moves and no mass changes until the last is done.
    solver->BeginGroupRun();
    for (int j = 0; j < model->GetNumJointStates(); ++j) {
        eJointState* state = model->GetJointState(j);
        const eJoint* joint = state ? state->GetJoint() : nullptr;
        if (!joint || !state->IsEnabled()) continue;
        eRigidBodyState* a = bodyAt(state->GetBodyA());
        eRigidBodyState* b = bodyAt(state->GetBodyB());
        if (!a) continue;
        const bool integrated = a->GetsPhysicsIntegration() || (b && b->GetsPhysicsIntegration());
        // One awake body keeps the joint working. A joint to the world counts as asleep as soon as
        // its single body is.
        const bool asleep = a->IsSleeping() && (!b || b->IsSleeping());
        if (!integrated || asleep) continue;
        // Comes before the rows, which are built from this state. The skips above all happen
        // before a group is opened, so each opened group is also closed.
        state->ComputeJointState(a, b);
        // A joint's rows are all between its two bodies.
        solver->BeginRowGroup(a, b, 0);
        joint->AddConstraints(solver, a, b, state, dt);
        solver->EndRowGroup();
    }
    solver->EndGroupRun();
}

void eSimulatedController::BreakWakeUpThreshold() {
    // Lets SetSleepState work again, but wakes nothing by itself; the caller has to ask for that.
    SetFlag(false, kWakeUpThreshold);
    for (int i = 0; i < m_nStates; ++i)
        if (m_pStates[i] && m_pStates[i]->IsValid()) m_pStates[i]->body->SetHasWakeUpThreshold(false);
}

// --- Sleep ----------------------------------------------------------------------------------------

void eSimulatedController::SetSleepState(bool sleep, bool resetSpheres) {
    if (m_nFlags & (kExternallyControlled | kWakeUpThreshold)) return;
    eDynamicModel* model = GetModel();
    if (!sleep && !(model && model->IsActive())) {
        // An inactive model cannot wake now. The wish is remembered and NotifyCollidableChange
        // carries it out when the model is enabled.
        SetFlag(true, kPendingWakeUp);
        return;
    }
    const bool changed = sleep != IsSleeping();
    // The bodies are also visited without a change of state when a refresh was asked for; an awake
    // body then only has its sleep spheres started afresh.
    if (changed || (m_nFlags & kRefreshBodies)) {
        for (int i = 0; i < m_nStates; ++i) {
            eSimulatedState* state = IntegratedState(i);
            if (!state) continue;
            if (sleep)
                state->Sleep();
            else if (state->body->IsSleeping())
                state->WakeUp(resetSpheres);
            else
                state->ResetSleepSpheres();
        }
        SetFlag(false, kRefreshBodies);
    }
    if (!changed) return;

    SetFlag(sleep, kSleeping);
    // Called when the flag already shows the new state, but before contacts are dropped and the
    // ring is changed.
    if (m_pSleepCallback) m_pSleepCallback(this, sleep);
    ePhysics* physics = ePhysics::Get();
    const eSimulatedControllerConfig* config = GetCurrentConfig();
    // Read before kHasBeenAwake is set further down, so the first wake after a reset is reported
    // as the initial one and later wakes are not.
    const bool initial = !(m_nFlags & kHasBeenAwake);
    if (physics && config && config->ReportsSleepEvents()) physics->AddSleepEvent(model, !sleep, initial);
    if (sleep) {
        // The contact ring is emptied on falling asleep; events for a subclass that reports during
        // sleep live on in the world's sleeping list instead.
        RemoveContacts(nullptr);
        if (physics && ReportsContactsWhileSleeping()) physics->MoveContactEventsToSleepingList(model);
    } else {
        SetFlag(true, kHasBeenAwake);
        SetFlag(false, kWakeUpThreshold);
        if (physics && ReportsContactsWhileSleeping()) physics->ClearSleepingContactEvents(model);
        if (model) model->DirtyUpdateFlag(eDynamicModel::kUpdateNodes);
    }
    // Filed again into the ring that matches the new state.
    if (physics && IsInUpdateList()) {
        // Removing and adding again is needed because the ring is chosen by the sleep state, which
        // has just changed.
        physics->RemoveFromUpdateList(this);
        physics->AddToUpdateList(this);
    }
}

bool eSimulatedController::IsSleeping() const { return (m_nFlags & kSleeping) != 0; }
bool eSimulatedController::IsInSleepList() const { return (m_nFlags & kInSleepList) != 0; }
void eSimulatedController::SetInSleepList(bool on) { SetFlag(on, kInSleepList); }
bool eSimulatedController::IsInUpdateList() const { return (m_nFlags & kInUpdateList) != 0; }
void eSimulatedController::SetInUpdateList(bool on) { SetFlag(on, kInUpdateList); }
int eSimulatedController::GetNumDampingReadyBodies() const { return m_nJitteringBodies; }
float eSimulatedController::GetModelSleepTimer() const { return m_fModelSleepTimer; }

void eSimulatedController::InvalidateCacheEntries(eGeom* geom) {
    // Contacts keep a plain pointer to the other geom, so they must be dropped before that geom
    // goes away.
    RemoveContacts(geom);
    RemoveContinuousHits(geom);
}

void eSimulatedController::SetGravityDirection(const mVec3& direction) { m_gravityDirection = direction; }
const mVec3& eSimulatedController::GetGravityDirection() const { return m_gravityDirection; }

// --- Stages a subclass may fill -------------------------------------------------------------------

bool eSimulatedController::NeedsExtraContacts() const { return false; }
bool eSimulatedController::NeedsPreSolvePostSolve() const { return false; }
// While this is false, SetSleepState and Deactivate leave the world's list of sleeping contact
// events alone.
bool eSimulatedController::ReportsContactsWhileSleeping() const { return false; }
void eSimulatedController::GenerateExtraContacts(float) {}
bool eSimulatedController::HasOwnExtraContacts() const { return false; }
void eSimulatedController::UpdatePreSolve(float) {}
void eSimulatedController::UpdatePostSolve(float) {}
