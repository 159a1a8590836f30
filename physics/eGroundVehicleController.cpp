// The ground vehicle: its config, support config and template blocks, the building
// of supports and drive groups from the current shape, shape changes and the
// animation of the wheel nodes.
#include "physics/eGroundVehicleController.h"

#include <cmath>
#include <cstring>

#include "collision/eSurfaceProperty.h"
#include "core/cBlockReaders.h"
#include "core/cMemPool.h"
#include "core/cReadBlock.h"
#include "core/cReferenceVisitor.h"
#include "math/mBasis.h"
#include "math/mBlockForms.h"
#include "physics/eControllerBlocks.h"
#include "physics/ePhysics.h"
#include "physics/eRigidBodyState.h"
#include "scene/eAnimationClip.h"
#include "scene/eDynamicMesh.h"
#include "physics/eDynamicModel.h"

cDEFINE_TYPE(eGroundVehicleController, eVehicleController, 2309691612u, "Ground Vehicle Controller", nullptr,
             nullptr, 16, 16);
cDEFINE_TYPE(eGroundVehicleControllerTemplate, eVehicleControllerTemplate, 796018222u,
             "Ground Vehicle Controller Template", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(eGroundVehicleControllerConfig, eVehicleControllerConfig, 1512991592u,
             "Ground Vehicle Controller Config", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(eGroundVehicleSupportConfig, cBase, 771680914u, "Ground Vehicle Support Config", nullptr, nullptr, 4, 0);

// --- Support config -----------------------------------------------------------------------------------

eGroundVehicleSupportConfig::~eGroundVehicleSupportConfig() {}
void eGroundVehicleSupportConfig::AssignCopy(const cBase* source) { CopyFrom(this, source); }
cBase* eGroundVehicleSupportConfig::Copy(cMemPool* pool, cBase* owner) const { return CopyOf(this, pool, owner); }
// Accepts versions 2 to 6. The reads follow the order of the data in the block, so a field an
// older version lacks is not read and keeps the value it had.
bool eGroundVehicleSupportConfig::Read(cFile& file, cMemPool*) {
    cReadBlock block(file, 6);
    const unsigned int version = block.GetVersion();
    if (version < 2 || version > 6) {
        block.Skip();
        return false;
    }
    block.Read(upLength);
    block.Read(downLength);
    if (version <= 3) {
        // One spring then, rising from nothing at full extension.
        float spring = 0.0f;
        block.Read(spring);
        springExtension = 0.0f;
        // Doubling keeps the old strength as the mean of the two ends: a stored 100 becomes 0 at
        // extension and 200 at compression.
        springCompression = 2.0f * spring;
    }
    block.Read(damping);
    block.Read(minSteerAngle);
    block.Read(maxSteerAngle);
    block.Read(driveGroup);
    block.Read(flags);
    supportNodeName.Read(block);
    suspensionNodeName.Read(block);
    block.Read(radius);
    if (version >= 3) block.Read(brakeStrength);
    if (version >= 4) {
        // From version 4 both ends of the spring are stored, and the single value above is no
        // longer in the block.
        block.Read(springExtension);
        block.Read(springCompression);
    }
    if (version >= 5) wheelNodeName.Read(block);
    if (version >= 6) block.Read(shownCompressionSmoothing);
    return !block.IsDamaged();
}
// Copies the support node's name with its terminator. The length isn't checked against the buffer,
// so the caller must provide room for it; a null buffer is ignored.
void eGroundVehicleSupportConfig::GetName(char* out) const {
    if (out) memcpy(out, supportNodeName.Get(), static_cast<size_t>(supportNodeName.GetLength()) + 1);
}

// --- Config -------------------------------------------------------------------------------------------

eGroundVehicleControllerConfig::~eGroundVehicleControllerConfig() {}

// Copies member by member after the base part, so a field added to the config must be added here
// as well or assignment leaves it out.
eGroundVehicleControllerConfig& eGroundVehicleControllerConfig::operator=(
    const eGroundVehicleControllerConfig& source) {
    eVehicleControllerConfig::operator=(source);
    chassisName = source.chassisName;
    maxSpeed = source.maxSpeed;
    powerFactor = source.powerFactor;
    sphereCastOffset = source.sphereCastOffset;
    steerRate = source.steerRate;
    steerDamping = source.steerDamping;
    steerFalloffStartSpeed = source.steerFalloffStartSpeed;
    steerFalloffEndSpeed = source.steerFalloffEndSpeed;
    steerFalloffEndFactor = source.steerFalloffEndFactor;
    surface = source.surface;
    forwardTractionScale = source.forwardTractionScale;
    lateralTractionScale = source.lateralTractionScale;
    brakeTractionScale = source.brakeTractionScale;
    forwardTractionInertiaScale = source.forwardTractionInertiaScale;
    lateralTractionInertiaScale = source.lateralTractionInertiaScale;
    maxTurnRates = source.maxTurnRates;
    turnUpTimes = source.turnUpTimes;
    turnDownTimes = source.turnDownTimes;
    antiRoll = source.antiRoll;
    linearDrag = source.linearDrag;
    angularDrag = source.angularDrag;
    reverseHeadingAngle = source.reverseHeadingAngle;
    reverseHeadingExtraAngle = source.reverseHeadingExtraAngle;
    m_supports = source.m_supports;
    return *this;
}

void eGroundVehicleControllerConfig::AssignCopy(const cBase* source) { CopyFrom(this, source); }
cBase* eGroundVehicleControllerConfig::Copy(cMemPool* pool, cBase* owner) const { return CopyOf(this, pool, owner); }
bool eGroundVehicleControllerConfig::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 6);
    const unsigned int version = block.GetVersion();
    // The parent's block is nested at the start of this one and is only read once the version is
    // accepted. On either failure the rest is skipped, which leaves the file past this block.
    if (version < 1 || version > 6 || !eVehicleControllerConfig::Read(file, pool)) {
        block.Skip();
        return false;
    }
    m_supports.Read(block);
    block.Read(maxSpeed);
    block.Read(sphereCastOffset);
    // Up to version 3 two vectors stood here. They are read only to bring the following fields to
    // their right place.
    if (version <= 3) {
        mVec3 dropped;
        block.Read(dropped);
        block.Read(dropped);
    }
    block.Read(steerRate);
    block.Read(steerDamping);
    block.Read(steerFalloffStartSpeed);
    block.Read(steerFalloffEndSpeed);
    block.Read(steerFalloffEndFactor);
    block.Read(forwardTractionScale);
    block.Read(lateralTractionScale);
    block.Read(forwardTractionInertiaScale);
    block.Read(lateralTractionInertiaScale);
    block.Read(linearDrag);
    block.Read(angularDrag);
    chassisName.Read(block);
    block.Read(powerFactor);
    float dropped = 0.0f;
    // Version 1 holds one unused float here, versions 2 and 3 hold two, and later versions none.
    if (version <= 3) block.Read(dropped);
    if (version == 2 || version == 3) block.Read(dropped);
    if (version >= 2) block.Read(antiRoll);
    // Older blocks leave the turn rates and times at the values the object already had.
    if (version >= 3) {
        block.Read(maxTurnRates);
        block.Read(turnUpTimes);
        block.Read(turnDownTimes);
    }
    if (version >= 5) block.Read(brakeTractionScale);
    if (version >= 6) surface.Read(block);
    return !block.IsDamaged();
}

// Adds the surface to the references the parent visits, with this config passed as the object that
// holds it.
void eGroundVehicleControllerConfig::VisitReferences(unsigned int mask, cBase* from,
                                                     void (*callback)(cBase*, cBase*, void*), void* user,
                                                     unsigned int options) {
    eVehicleControllerConfig::VisitReferences(mask, from, callback, user, options);
    cVisitReference(surface.GetHandle(), mask, this, callback, user, options);
}

// --- Template -----------------------------------------------------------------------------------------

eGroundVehicleControllerTemplate::~eGroundVehicleControllerTemplate() {}
void eGroundVehicleControllerTemplate::AssignCopy(const cBase* source) { CopyFrom(this, source); }
cBase* eGroundVehicleControllerTemplate::Copy(cMemPool* pool, cBase* owner) const { return CopyOf(this, pool, owner); }
bool eGroundVehicleControllerTemplate::Read(cFile& file, cMemPool* pool) {
    return ReadWrapped<eVehicleControllerTemplate>(this, file, pool);
}
const cType* eGroundVehicleControllerTemplate::GetInstanceType() const { return eGroundVehicleController::Type(); }

// --- Records ------------------------------------------------------------------------------------------

void eGroundVehicleSupport::ClearGround() {
    // Compression, contact point and contact normal are left as they are; GenerateExtraContacts
    // sets the compression back itself. The point and normal therefore mean something only while
    // the grounded flag is set.
    groundGeom = nullptr;
    groundBody = nullptr;
    groundSurface = eSurfacePropertyHandle();
    suspensionRow = forwardRow = lateralRow = nullptr;
    flags = static_cast<uint8_t>(flags & ~kGrounded);
}

// A support beyond the array's capacity is dropped without notice and isn't counted as powered
// either.
void eGroundVehicleDriveGroup::AddSupport(eGroundVehicleSupport* support, bool powered) {
    if (numSupports >= kMaxSupports) return;
    supports[numSupports++] = support;
    if (powered) ++poweredCount;
}

// The count is a snapshot. It has to be taken after the casts have set the grounded flags and
// before the power multiplier is asked for.
void eGroundVehicleDriveGroup::UpdateGroundedSupports() {
    groundedCount = 0;
    for (int i = 0; i < numSupports; ++i)
        if (supports[i]->IsGrounded()) ++groundedCount;
}

// Shares the group's power among the supports that touch ground, powered or not. Four powered
// supports with two grounded give 2.0; two powered with four grounded give 0.5. With none grounded
// the answer is 0, which also avoids the division by zero.
float eGroundVehicleDriveGroup::GetPowerMultiplierForGroundedSupports() const {
    return groundedCount > 0 ? static_cast<float>(poweredCount) / static_cast<float>(groundedCount) : 0.0f;
}

// --- Controller ---------------------------------------------------------------------------------------

eGroundVehicleController::~eGroundVehicleController() { FreeSupports(); }

// Rebuilds the support records and drive groups instead of copying their pointers, since each
// controller frees its own.
eGroundVehicleController& eGroundVehicleController::operator=(const eGroundVehicleController& source) {
    eVehicleController::operator=(source);
    m_velocityDirection = source.m_velocityDirection;
    m_fVelocityScale = source.m_fVelocityScale;
    m_fTurnInput = source.m_fTurnInput;
    m_nControlFlags = source.m_nControlFlags;
    m_averageGroundNormal = source.m_averageGroundNormal;
    m_bAnyGrounded = source.m_bAnyGrounded;
    m_fWheelbase = source.m_fWheelbase;
    m_bHasSteerable = source.m_bHasSteerable;
    m_nPoweredSupports = source.m_nPoweredSupports;
    m_nBrakingSupports = source.m_nBrakingSupports;
    m_pChassis = source.m_pChassis;
    // Support records are the copy's own; drive groups point at them.
    FreeSupports();
    // A failed allocation leaves a null slot, so later supports keep the same index as in the
    // source.
    for (int i = 0; i < source.m_nSupports; ++i) {
        m_supports[i] = NewSupport();
        if (m_supports[i] && source.m_supports[i]) *m_supports[i] = *source.m_supports[i];
    }
    m_nSupports = source.m_nSupports;
    for (int g = 0; g < source.m_nDriveGroups; ++g) {
        m_driveGroups[g] = NewDriveGroup();
        const eGroundVehicleDriveGroup* from = source.m_driveGroups[g];
        if (!m_driveGroups[g] || !from) continue;
        // The counts are copied directly and AddSupport isn't used, because the group doesn't
        // record which of its supports are powered.
        m_driveGroups[g]->poweredCount = from->poweredCount;
        m_driveGroups[g]->groundedCount = from->groundedCount;
        // Translates each pointer through its index: the source group's support is found in the
        // source's list, and this controller's record at the same index takes its place.
        for (int k = 0; k < from->numSupports; ++k)
            for (int i = 0; i < source.m_nSupports; ++i)
                if (source.m_supports[i] == from->supports[k] && m_supports[i])
                    m_driveGroups[g]->supports[m_driveGroups[g]->numSupports++] = m_supports[i];
    }
    m_nDriveGroups = source.m_nDriveGroups;
    return *this;
}

void eGroundVehicleController::AssignCopy(const cBase* source) {
    // operator= frees this controller's supports before it reads the source's, so assigning the
    // object to itself would lose them.
    if (source != this) CopyFrom(this, source);
}

// Records live in the physics pool and are constructed in place. A null return means the pool had
// no room, so callers check it. FreeSupports hands the memory back.
eGroundVehicleSupport* eGroundVehicleController::NewSupport() {
    void* p = cMemPool::AllocFrom(&ePhysics::s_physicsPool, sizeof(eGroundVehicleSupport),
                                  alignof(eGroundVehicleSupport), "eGroundVehicleSupport", 0);
    return p ? ::new (p) eGroundVehicleSupport() : nullptr;
}

eGroundVehicleDriveGroup* eGroundVehicleController::NewDriveGroup() {
    void* p = cMemPool::AllocFrom(&ePhysics::s_physicsPool, sizeof(eGroundVehicleDriveGroup),
                                  alignof(eGroundVehicleDriveGroup), "eGroundVehicleDriveGroup", 0);
    return p ? ::new (p) eGroundVehicleDriveGroup() : nullptr;
}

bool eGroundVehicleController::Read(cFile& file, cMemPool* pool) {
    return ReadWrapped<eVehicleController>(this, file, pool);
}

// Clears inputs, ground state, counts and records in either case; the parent is reset only when
// full is set. Afterwards the vehicle has no chassis or supports until ActivateVehicleShape builds
// them again.
void eGroundVehicleController::Reset(cMemPool* pool, bool full) {
    if (full) eVehicleController::Reset(pool, full);
    m_velocityDirection.Set(0.0f, 0.0f, 0.0f);
    m_fVelocityScale = 0.0f;
    m_fTurnInput = 0.0f;
    m_nControlFlags = 0;
    m_bAnyGrounded = false;
    m_fWheelbase = 0.0f;
    m_bHasSteerable = false;
    m_nPoweredSupports = 0;
    m_nBrakingSupports = 0;
    FreeSupports();
    m_pChassis = nullptr;
}

void eGroundVehicleController::GetName(char* out) const { GetVehicleName(out, "VC"); }

bool eGroundVehicleController::Activate() { return ActivateVehicleKind(this, &eGroundVehicleController::ActivateVehicleShape); }

void eGroundVehicleController::Deactivate() { DeactivateVehicleKind(this, &eGroundVehicleController::DeactivateVehicleShape); }

namespace {

// The rest point's side and end.
void SetSideFlags(eGroundVehicleSupport* s) {
    const mVec3& p = s->localFrame.position;
    // Decided in the chassis frame, with x to the right and y to the front. A support exactly on
    // an axis counts as left or rear.
    s->SetFlags(eGroundVehicleSupport::kRightSide, p.x > 0.0f);
    s->SetFlags(eGroundVehicleSupport::kFront, p.y > 0.0f);
}

}  // namespace

// Builds the vehicle from the current config: it finds the chassis body, creates the drive groups,
// then creates one record per support config and places it relative to the chassis. The powered
// and braking counts are only added to here, so they must be zero on entry, as
// DeactivateVehicleShape and Reset leave them.
void eGroundVehicleController::ActivateVehicleShape() {
    eDynamicModel* model = GetModel();
    const eGroundVehicleControllerConfig* config = GetGroundConfig();
    if (!model || !config) return;
    eRigidBodyState* chassis = nullptr;
    // The other frames are measured against the chassis, so without a body of that name nothing is
    // built.
    if (!model->GetCollisionInfoFromName(config->chassisName, &chassis) || !chassis) return;
    m_pChassis = chassis;
    // Must come before the slots are filled below, or the records already in them would be lost to
    // the pool.
    FreeSupports();

    const cBaseArrayT<eGroundVehicleSupportConfig>& configs = config->GetSupports();
    // Supports past the sixteenth and group indices of 16 or more are left out.
    const int count = configs.GetSize() < kMaxSupports ? configs.GetSize() : kMaxSupports;
    int groups = 0;
    for (int i = 0; i < count; ++i) {
        const eGroundVehicleSupportConfig* c = configs.Get(i);
        // Groups are indexed directly by the config's number, so the highest one sets how many are
        // made. Supports in groups 0 and 3 give four groups, with 1 and 2 left empty.
        if (c && c->IsInDriveGroup() && c->driveGroup < static_cast<unsigned int>(kMaxDriveGroups) &&
            static_cast<int>(c->driveGroup) + 1 > groups)
            groups = static_cast<int>(c->driveGroup) + 1;
    }
    for (int g = 0; g < groups; ++g) m_driveGroups[g] = NewDriveGroup();
    m_nDriveGroups = groups;

    const eDynamicMesh* mesh = model->GetMesh();
    const mOCS& chassisPose = chassis->GetLocalToWorld();
    float front = 0.0f, back = 0.0f;
    for (int i = 0; i < count; ++i) {
        eGroundVehicleSupport* s = NewSupport();
        m_supports[i] = s;
        // Counts slots, including those whose record or node is absent. Support i therefore always
        // belongs to config i, which the casts and ApplyNodeControl rely on.
        m_nSupports = i + 1;
        const eGroundVehicleSupportConfig* c = configs.Get(i);
        if (!s || !c) continue;
        s->supportNode = model->GetSubObjectIndex(c->supportNodeName, 0);
        s->suspensionNode = model->GetSubObjectIndex(c->suspensionNodeName, 0);
        s->wheelNode = model->GetSubObjectIndex(c->wheelNodeName, 0);
        // Without its node a support keeps its constructed record.
        if (s->supportNode < 0) continue;
        mOCS nodeToWorld;
        model->GetSubObjectToWorld(s->supportNode, &nodeToWorld);
        // The support node's pose as seen from the chassis. Casts later carry this frame through
        // the chassis's current pose, so the support moves with the body.
        s->localFrame.XformInv(nodeToWorld, chassisPose);
        if (mesh && (s->suspensionNode >= 0 || s->wheelNode >= 0)) {
            // The frames of the suspension and wheel nodes relative to the support node supply the
            // axes ApplyNodeControl turns and moves them about.
            mesh->GetNodeToParent(s->suspensionNode, s->supportNode, &s->suspensionNodeFrame);
            mesh->GetNodeToParent(s->wheelNode, s->supportNode, &s->wheelNodeFrame);
        }
        // Starts fully extended, the same value the casts use when no ground is found.
        s->compression = -c->downLength;
        s->shownCompression = -c->downLength;
        SetSideFlags(s);
        if (c->IsSteerable()) m_bHasSteerable = true;
        if (c->IsPowered()) ++m_nPoweredSupports;
        if (c->CanBrake()) ++m_nBrakingSupports;
        // The index was limited to 16 groups above, so a support with a larger one is still built
        // but joins no group.
        if (c->IsInDriveGroup() && c->driveGroup < static_cast<unsigned int>(groups) && m_driveGroups[c->driveGroup])
            m_driveGroups[c->driveGroup]->AddSupport(s, c->IsPowered());
    }
    // Both extremes start at zero, so the chassis origin takes part. Supports at y 1.4 and -1.2
    // give a wheelbase of 2.6, while supports at 1.0 and 1.5 give 1.5, not 0.5.
    for (int i = 0; i < m_nSupports; ++i) {
        if (!m_supports[i]) continue;
        const float y = m_supports[i]->localFrame.position.y;
        if (y > front) front = y;
        if (y < back) back = y;
    }
    m_fWheelbase = front - back;
}

// Frees what ActivateVehicleShape built and zeroes the counts it adds to. The null chassis makes
// GenerateExtraContacts and LockSupportPositions return early until the next activation. Control
// inputs aren't touched.
void eGroundVehicleController::DeactivateVehicleShape() {
    m_pChassis = nullptr;
    FreeSupports();
    m_nPoweredSupports = 0;
    m_nBrakingSupports = 0;
    m_bHasSteerable = false;
    m_bAnyGrounded = false;
}

// Swaps the config and rebuilds the supports while keeping the visible wheel motion. An index
// outside the template's configs answers false; the shape already in use answers true without any
// work.
int eGroundVehicleController::ChangeShape(int shape, const mVec3& offset, bool wake) {
    const ePhysicsControllerTemplate* t = GetTemplate();
    if (!t || shape < 0 || shape >= t->GetNumConfigs()) return false;
    if (shape == GetCurrentShape()) return true;

    // Copied by value, because deactivating and activating both free the records themselves.
    eGroundVehicleSupport saved[kMaxSupports];
    const int savedCount = m_nSupports;
    for (int i = 0; i < savedCount; ++i)
        if (m_supports[i]) saved[i] = *m_supports[i];

    if (IsActivated()) DeactivateVehicleShape();
    if (!eVehicleController::ChangeShape(shape, offset, wake)) return false;
    // Has to follow the parent's change: it builds from the current config, which is the new
    // shape's only from then on.
    ActivateVehicleShape();

    // A support on the same node carries on turning, spinning and showing its travel.
    for (int i = 0; i < m_nSupports; ++i) {
        eGroundVehicleSupport* s = m_supports[i];
        if (!s) continue;
        for (int k = 0; k < savedCount; ++k) {
            // Supports are matched by node and not by index, since the new config may list them in
            // another order. The first match wins, and a support without one keeps its fresh
            // values.
            if (saved[k].supportNode != s->supportNode) continue;
            s->steerAngle = saved[k].steerAngle;
            s->wheelSpin = saved[k].wheelSpin;
            s->shownCompression = saved[k].shownCompression;
            // The angle is relative to the wheel node's own frame, so it is only carried over when
            // that node is the same.
            if (saved[k].wheelNode == s->wheelNode) s->wheelAngle = saved[k].wheelAngle;
            break;
        }
    }
    if (eDynamicModel* model = GetModel()) model->DirtyUpdateFlag(0x40);
    return true;
}

// Takes the supports' places again from the nodes' present poses, for when the nodes have moved
// against the chassis. Steering, spin and compression are kept, and the wheelbase stays as it was
// at activation.
void eGroundVehicleController::LockSupportPositions() {
    eDynamicModel* model = GetModel();
    if (!model || !model->GetMesh() || !m_pChassis) return;
    const mOCS& chassisPose = m_pChassis->GetLocalToWorld();
    for (int i = 0; i < m_nSupports; ++i) {
        eGroundVehicleSupport* s = m_supports[i];
        if (!s || s->supportNode < 0) continue;
        mOCS nodeToWorld;
        model->GetSubObjectToWorld(s->supportNode, &nodeToWorld);
        s->localFrame.XformInv(nodeToWorld, chassisPose);
        SetSideFlags(s);
    }
}

bool eGroundVehicleController::IsNodeControlActive(int shape, int support) const {
    return shape == GetCurrentShape() && support >= 0 && support < m_nSupports;
}

// Computes one node's transform from its animation key, with wheel spin, steering and suspension
// travel laid over it in that order, then places it under its parent. The parent's entry in nodes
// must already be final when this runs.
void eGroundVehicleController::ApplyNodeControl(mOCS* nodes, const eAnimationClipKey* keys, int node, int config,
                                                int index, const eDynamicMesh* mesh) const {
    const ePhysicsControllerTemplate* t = GetTemplate();
    if (!nodes || !keys || !mesh || node < 0 || node >= mesh->GetNumNodes() || !t || config < 0 ||
        config >= t->GetNumConfigs())
        return;
    const auto* groundConfig = dcast<const eGroundVehicleControllerConfig*>(t->GetConfig(config));
    const eGroundVehicleSupport* s = GetSupport(index);
    if (!groundConfig || !s || index >= groundConfig->GetSupports().GetSize()) return;
    const eGroundVehicleSupportConfig* c = groundConfig->GetSupports().Get(index);
    if (!c) return;

    // Each effect needs both the config's option and the matching node. Wheel spin and steering
    // act on the wheel node, travel on the suspension node; one node may serve as both.
    const bool position = c->UsesMeshPosition() && node == s->suspensionNode;
    const bool rotation = c->UsesMeshRotation() && node == s->wheelNode;
    const bool steering = c->UsesMeshSteering() && node == s->wheelNode;
    // The reference axes come from the pose recorded at activation, not from the animated key. If
    // one node is both suspension and wheel, the suspension frame is used.
    mBasis reference = position ? s->suspensionNodeFrame.basis : s->wheelNodeFrame.basis;

    mOCS pose;
    pose.basis.SetQuat(keys[node].rotation);
    pose.position = keys[node].position;
    if (rotation) {
        mBasis spin;
        spin.SetAxisAngle(reference.X, s->wheelAngle);
        // Applied after the key's rotation, so the wheel spins on top of whatever the animation
        // does.
        pose.basis.Xform(pose.basis, spin);
        // The steering axis stays put while the wheel spins.
        reference.XformInv(reference, spin);
    }
    if (steering) {
        mBasis steer;
        // Steering comes after the spin and so turns the already spinning wheel as a whole. In the
        // other order the spin would go about the unsteered axle.
        steer.SetAxisAngle(reference.Z, s->steerAngle);
        pose.basis.Xform(pose.basis, steer);
    }
    if (position) {
        mVec3 axis;
        axis.Xform(reference.Z, pose.basis);
        // Uses the shown compression, which is kept apart from the one the casts measure. Positive
        // values move the node up its axis, negative ones down.
        pose.position = pose.position + axis * s->shownCompression;
    }
    // A node without a valid parent keeps its pose as it is, already in the space of the node
    // array.
    const int parent = mesh->GetNode(node).parent;
    if (parent >= 0 && parent < mesh->GetNumNodes())
        nodes[node].Xform(pose, nodes[parent]);
    else
        nodes[node] = pose;
}

// Makes supports let go of a geom so that none keeps a pointer to it. A null geom, or the
// vehicle's own model, clears all of them; otherwise only the supports standing on that geom are
// cleared.
void eGroundVehicleController::RemoveContacts(eGeom* geom) {
    eVehicleController::RemoveContacts(geom);
    const bool all = !geom || geom == static_cast<eGeom*>(GetModel());
    for (int i = 0; i < m_nSupports; ++i) {
        eGroundVehicleSupport* s = m_supports[i];
        if (s && (all || s->groundGeom == geom)) s->ClearGround();
    }
}

void eGroundVehicleController::IntegrateLocalToWorld(float dt) {
    for (int i = 0; i < m_nSupports; ++i) {
        eGroundVehicleSupport* s = m_supports[i];
        if (!s) continue;
        // The spin is in radians per second and the angle in degrees, hence the conversion.
        float angle = s->wheelAngle + s->wheelSpin * dt * kRadToDeg;
        // Whole turns back into -180..180.
        if (angle > 180.0f || angle < -180.0f) angle -= 360.0f * std::floor((angle + 180.0f) / 360.0f);
        s->wheelAngle = angle;
    }
    eVehicleController::IntegrateLocalToWorld(dt);
}

void eGroundVehicleController::SetVelocityScale(float scale, const mVec3& direction) {
    m_fVelocityScale = scale;
    m_velocityDirection = direction;
}
float eGroundVehicleController::GetVelocityScale() const { return m_fVelocityScale; }

// Null when there is no current config or it is of another type, so callers test the result before
// use.
const eGroundVehicleControllerConfig* eGroundVehicleController::GetGroundConfig() const {
    return dcast<const eGroundVehicleControllerConfig*>(GetCurrentConfig());
}

// Goes through every slot, whatever the counts say, and nulls each one, so a second call frees
// nothing twice. Supports and groups go together because the groups point at the supports.
void eGroundVehicleController::FreeSupports() {
    for (int i = 0; i < kMaxSupports; ++i) {
        if (m_supports[i]) cMemPool::FreeToOwner(m_supports[i]);
        m_supports[i] = nullptr;
    }
    for (int i = 0; i < kMaxDriveGroups; ++i) {
        if (m_driveGroups[i]) cMemPool::FreeToOwner(m_driveGroups[i]);
        m_driveGroups[i] = nullptr;
    }
    m_nSupports = 0;
    m_nDriveGroups = 0;
}
