// The simple ground vehicle's data and life: its block and copies, the building of
// its supports, wheels and cast box, the support casts and the estimates drawn from
// them, its two rows, and the cast box following the chassis.
#include "physics/eSimpleGroundVehicleController.h"

#include <new>

#include "collision/eBoxShape.h"
#include "collision/eCollisionIterator.h"
#include "collision/eCollisionMask.h"
#include "collision/eRayHit.h"
#include "collision/eShape.h"
#include "core/cReadBlock.h"
#include "math/mFilter.h"
#include "math/mRay.h"
#include "physics/eBroadphase.h"
#include "physics/eCastBox.h"
#include "physics/eConstraintSolver.h"
#include "physics/ePhysics.h"
#include "physics/eSimulatedControllerTemplate.h"
#include "scene/eAnimationClip.h"
#include "scene/eDynamicMesh.h"
#include "physics/eDynamicModel.h"

// Holds a vehicle chassis above the ground by casting rays rather than by colliding wheels.
// Activation finds the chassis body by name, measures how far it reaches down, and builds support
// records, wheel records and a box body the casts run through. Each step, GenerateExtraContacts
// casts a ray per support and files the hits. UpdateSupportDamping and
// ConsolidateSupportConstraintInfo then work from those records, so they must come after the
// casts, and the friction and ground velocity averages need the groups built first. AddConstraints
// finally turns the touching and clamped flags and the mean depth into solver rows on the chassis.
// The flags of the previous step feed the next casts, so they must survive between steps and
// across a shape change.
cDEFINE_TYPE(eSimpleGroundVehicleController, eVehicleController, 3321321900u, "Simple Ground Vehicle Controller",
             nullptr, nullptr, 16, 16);

namespace {

// Wheel states a shape change carries over on the stack; more take pool memory.
constexpr int kStackWheels = 16;

void* PhysicsAlloc(size_t bytes, const char* what) {
    return cMemPool::AllocFrom(&ePhysics::s_physicsPool, static_cast<unsigned int>(bytes), 16, what, 0);
}

eBroadphase* Broadphase() {
    ePhysics* physics = ePhysics::Get();
    return physics ? physics->GetBroadphase() : nullptr;
}

// A node's frame in the space of the model's root node.
mOCS NodeToModel(const eDynamicMesh* mesh, int node) {
    // The root node, a negative index or a missing mesh gives the identity, so a shape hung on the
    // root is taken to sit directly in model space.
    mOCS frame = mOCS::Identity();
    if (mesh && node > 0) mesh->GetNodeToParent(node, 0, &frame);
    return frame;
}

// Null means either that no records were asked for or that the pool had no room. A caller for
// which zero records is valid must test the count first, as AllocateWheels does.
template <typename T>
T* NewRecords(int count, const char* what) {
    if (count <= 0) return nullptr;
    void* p = PhysicsAlloc(sizeof(T) * static_cast<size_t>(count), what);
    if (!p) return nullptr;
    T* records = static_cast<T*>(p);
    for (int i = 0; i < count; ++i) ::new (&records[i]) T();
    return records;
}

// The count must be the number of records constructed, since a destructor runs for each one. The
// pointer is taken by reference and nulled, so a second call does nothing.
template <typename T>
void DeleteRecords(T*& records, int count) {
    if (!records) return;
    for (int i = 0; i < count; ++i) records[i].~T();
    cMemPool::FreeToOwner(records);
    records = nullptr;
}

// A missing mask gives no bits, so ground without one matches neither the drive mask nor the clamp
// mask and can be touched but not driven on.
unsigned int MaskBits(const cHandleT<eCollisionMask>& mask) {
    const eCollisionMask* m = mask.Get();
    return m ? m->GetCollisionBits() : 0u;
}

}  // namespace

// --- Records --------------------------------------------------------------------------------------

void eSimpleGroundVehicleSupport::ClearGround() {
    // The depth, contact point, normal and damped values are left as they were. They mean
    // something only while the flags say the support is grounded.
    groundGeom = nullptr;
    groundBody = nullptr;
    groundShape = nullptr;
    groundSurface.Empty();
    groundPiece = 0;
    flags = 0;
}

// Points and normals are summed here, not averaged; ConsolidateSupportConstraintInfo divides and
// normalizes once the group is full. Overwriting the body and surface is harmless because supports
// are grouped by having the same two.
void eSimpleGroundVehicleSupportConstraintInfo::AddSupport(const eSimpleGroundVehicleSupport& support) {
    point = point + support.contactPoint;
    normal = normal + support.contactNormal;
    groundBody = support.groundBody;
    groundSurface = support.groundSurface;
    ++count;
}

// --- Data -----------------------------------------------------------------------------------------

eSimpleGroundVehicleController::eSimpleGroundVehicleController(cBase* owner) : eVehicleController(owner) {}

eSimpleGroundVehicleController::~eSimpleGroundVehicleController() {
    DeleteCastBox();
    FreeArrays();
}

// A wrong version or a failed base read skips the rest of the block before reporting failure. When
// the base read succeeds, the result still depends on the block being undamaged.
bool eSimpleGroundVehicleController::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 1);
    if (block.GetVersion() != 1 || !eVehicleController::Read(file, pool)) {
        block.Skip();
        return false;
    }
    return !block.IsDamaged();
}

// A source of another type, or this controller itself, is ignored without a report.
void eSimpleGroundVehicleController::AssignCopy(const cBase* source) {
    const eSimpleGroundVehicleController* other = dcast<const eSimpleGroundVehicleController*>(source);
    if (!other || other == this) return;
    eVehicleController::operator=(*other);
    m_velocityDirection = other->m_velocityDirection;
    m_fVelocityScale = other->m_fVelocityScale;
    m_fTurnInput = other->m_fTurnInput;
    m_fAccelPower = other->m_fAccelPower;
    m_fDecelPower = other->m_fDecelPower;
    m_nControlFlags = other->m_nControlFlags;
    m_fSteer = other->m_fSteer;
    m_fDriftChassisAngle = other->m_fDriftChassisAngle;
    m_fDriftAmount = other->m_fDriftAmount;
    m_fDriftCurvature = other->m_fDriftCurvature;
    m_fDriftTime = other->m_fDriftTime;
    m_fAirTime = other->m_fAirTime;
    m_fForwardSpeed = other->m_fForwardSpeed;
    m_bTouching = other->m_bTouching;
    m_bDriveable = other->m_bDriveable;
    m_bClamped = other->m_bClamped;
    m_groundVelocity = other->m_groundVelocity;
    m_driftFrame = other->m_driftFrame;
    m_fChassisDepth = other->m_fChassisDepth;
    m_fInvTightestDriftRadius = other->m_fInvTightestDriftRadius;
    m_fInvWidestDriftRadius = other->m_fInvWidestDriftRadius;
    m_fTurnFactor = other->m_fTurnFactor;
    m_chassisToMeshRoot = other->m_chassisToMeshRoot;
    // The chassis, the records and the cast box belong to the source's activation;
    // this controller builds its own when it activates.
}

void eSimpleGroundVehicleController::GetName(char* out) const { GetVehicleName(out, "SGVC"); }

// Null when there is no current configuration or it is of another kind, so callers test the result
// before reading from it.
const eSimpleGroundVehicleControllerConfig* eSimpleGroundVehicleController::GetSimpleConfig() const {
    return dcast<const eSimpleGroundVehicleControllerConfig*>(GetCurrentConfig());
}

const eSimpleGroundVehicleControllerTemplate* eSimpleGroundVehicleController::GetSimpleTemplate() const {
    return dcast<const eSimpleGroundVehicleControllerTemplate*>(GetTemplate());
}

const eSimpleGroundVehicleWheelConfig* eSimpleGroundVehicleController::GetWheelConfig(int i) const {
    const eSimpleGroundVehicleControllerConfig* config = GetSimpleConfig();
    if (!config || i < 0 || i >= config->GetWheels().GetSize()) return nullptr;
    return config->GetWheels().Get(i);
}

// The direction is stored as given, without being normalized.
void eSimpleGroundVehicleController::SetVelocityScale(float scale, const mVec3& direction) {
    m_fVelocityScale = scale;
    m_velocityDirection = direction;
}
float eSimpleGroundVehicleController::GetVelocityScale() const { return m_fVelocityScale; }
void eSimpleGroundVehicleController::SetAccelPower(float power) { m_fAccelPower = power; }
float eSimpleGroundVehicleController::GetAccelPower() const { return m_fAccelPower; }
void eSimpleGroundVehicleController::SetDecelPower(float power) { m_fDecelPower = power; }
float eSimpleGroundVehicleController::GetDecelPower() const { return m_fDecelPower; }

// --- Life -----------------------------------------------------------------------------------------

void eSimpleGroundVehicleController::FreeArrays() {
    DeleteRecords(m_pSupports, m_nSupports);
    DeleteRecords(m_pWheels, m_nWheels);
    // The groups are freed by m_nSupports because AllocateSupports makes one for each support;
    // m_nGroups counts just those in use. The counts must therefore be zeroed after the three
    // deletions, not before.
    DeleteRecords(m_pGroups, m_nSupports);
    m_nSupports = m_nWheels = m_nGroups = 0;
}

// Either both arrays exist afterwards or neither does. A count of zero fails, as NewRecords
// returns null for it. The old arrays must be freed beforehand, because the pointers are
// overwritten.
bool eSimpleGroundVehicleController::AllocateSupports(int count) {
    m_pSupports = NewRecords<eSimpleGroundVehicleSupport>(count, "eSimpleGroundVehicleSupport");
    m_pGroups = NewRecords<eSimpleGroundVehicleSupportConstraintInfo>(count, "eSimpleGroundVehicleGroup");
    if (!m_pSupports || !m_pGroups) {
        DeleteRecords(m_pSupports, count);
        DeleteRecords(m_pGroups, count);
        return false;
    }
    m_nSupports = count;
    m_nGroups = 0;
    return true;
}

bool eSimpleGroundVehicleController::AllocateWheels(int count) {
    // A vehicle without wheels is valid: it succeeds with m_pWheels null and m_nWheels left at the
    // zero FreeArrays gave it.
    if (count <= 0) return true;
    m_pWheels = NewRecords<eSimpleGroundVehicleWheel>(count, "eSimpleGroundVehicleWheel");
    if (!m_pWheels) return false;
    m_nWheels = count;
    return true;
}

// The box and the arrays go first, while the pointers and counts that describe them are still
// intact. Both powers return to 1 rather than 0, until activation takes them from the
// configuration.
void eSimpleGroundVehicleController::Reset(cMemPool* pool, bool full) {
    DeleteCastBox();
    FreeArrays();
    eVehicleController::Reset(pool, full);
    m_velocityDirection.Zero();
    m_fVelocityScale = 0.0f;
    m_fTurnInput = 0.0f;
    m_fAccelPower = 1.0f;
    m_fDecelPower = 1.0f;
    m_nControlFlags = 0;
    m_fSteer = 0.0f;
    m_fDriftChassisAngle = 0.0f;
    m_fDriftAmount = 0.0f;
    m_fDriftCurvature = 0.0f;
    m_fDriftTime = 0.0f;
    m_fAirTime = 0.0f;
    m_fForwardSpeed = 0.0f;
    m_bTouching = m_bDriveable = m_bClamped = false;
    m_groundVelocity.Zero();
    m_driftFrame = mOCS::Identity();
    m_fChassisDepth = 0.0f;
    m_fInvTightestDriftRadius = 0.0f;
    m_fInvWidestDriftRadius = 0.0f;
    m_fTurnFactor = 0.0f;
    m_chassisToMeshRoot = mOCS::Identity();
    m_pChassis = nullptr;
}

// These two go straight to eSimulatedController, passing over eVehicleController.
void eSimpleGroundVehicleController::Initialize() { eSimulatedController::Initialize(); }
void eSimpleGroundVehicleController::Uninitialize() { eSimulatedController::Uninitialize(); }

bool eSimpleGroundVehicleController::Activate() { return ActivateVehicleKind(this, &eSimpleGroundVehicleController::ActivateVehicleShape); }

void eSimpleGroundVehicleController::Deactivate() { DeactivateVehicleKind(this, &eSimpleGroundVehicleController::DeactivateVehicleShape); }

// Runs on activation and again on each successful shape change. An early return can leave the
// chassis set but no supports or cast box, which is why other methods test m_nSupports and
// m_pCastBox as well as m_pChassis.
void eSimpleGroundVehicleController::ActivateVehicleShape() {
    eDynamicModel* model = GetModel();
    const eSimpleGroundVehicleControllerConfig* config = GetSimpleConfig();
    if (!model || !config) return;
    eRigidBodyState* chassis = nullptr;
    if (!model->GetCollisionInfoFromName(config->chassisName, &chassis) || !chassis || !chassis->GetShape()) return;
    m_pChassis = chassis;
    // The rows are meant to push the chassis without turning it, in line with the zero inverse
    // inertia from GetInvMass. DeactivateVehicleShape switches this off again.
    chassis->SetInfiniteTensor(true);
    const eShape* shape = chassis->GetShape();
    mOCS inModel;
    inModel.Xform(shape->GetLocalOffset(), NodeToModel(model->GetMesh(), shape->GetNodeIndex()));
    // Being the inverse of the shape's frame in the model, this holds the mesh root's frame as
    // seen from the chassis. Composed with the chassis's world frame it gives the mesh root in the
    // world, and composed after a model space frame it brings that frame into chassis space.
    m_chassisToMeshRoot.AffineInverse(inModel);

    // How far the shape reaches below its origin along the model's down axis, the
    // shape turned as it sits in the model.
    const mVec3 down(0.0f, 0.0f, -1.0f);
    mVec3 lowest;
    shape->GetSupport(down, mOCS(mVec3(0.0f, 0.0f, 0.0f), inModel.basis), &lowest);
    // The frame above has a zero position, so the distance counts from the chassis origin. A
    // lowest point at z = -0.4 gives a depth of 0.4.
    m_fChassisDepth = lowest.Dot(down);

    // Radii are kept as curvatures: 20 becomes 0.05. A radius of zero or less becomes 0, which
    // stands for no curvature and avoids the division.
    m_fInvTightestDriftRadius = config->tightestDriftRadius > 0.0f ? 1.0f / config->tightestDriftRadius : 0.0f;
    m_fInvWidestDriftRadius = config->widestDriftRadius > 0.0f ? 1.0f / config->widestDriftRadius : 0.0f;
    // Speed over radius is a turn rate: a speed of 10 on a radius of 5 gives 2. Without a positive
    // radius the factor is 0.
    m_fTurnFactor =
        config->fullSteerTurnRadius > 0.0f ? config->fullSteerTurnSpeed / config->fullSteerTurnRadius : 0.0f;
    // Both powers are taken from the configuration on each activation, so values set through
    // SetAccelPower and SetDecelPower do not outlive a shape change.
    m_fAccelPower = config->accelPower;
    m_fDecelPower = config->decelPower;

    FreeArrays();
    if (!AllocateSupports(config->singleSupport ? 1 : kMaxSupports)) return;
    const eDynamicMesh* mesh = model->GetMesh();
    // Failing to get wheel records does not stop activation: m_nWheels stays 0, and the supports
    // and cast box are still built.
    if (AllocateWheels(config->GetWheels().GetSize()))
        for (int i = 0; i < m_nWheels; ++i) {
            const eSimpleGroundVehicleWheelConfig* wheel = config->GetWheels().Get(i);
            // A wheel without a configuration or a mesh gets node -1 but keeps its record, so
            // record indices still match those of the configuration.
            m_pWheels[i].node = wheel && mesh ? mesh->GetNodeIndex(wheel->nodeName, 0) : -1;
        }

    // The cast box: from the chassis origin down past the support points by the
    // clamp reach, as wide and long as the supports stand.
    DeleteCastBox();
    // This is the longest span a support ray can cover. With a ride height of 0.5, a depth of 0.4
    // and a clamp reach of 0.3 the box is 1.2 high, and its centre lies 0.6 below the chassis
    // origin. A ray reaching past the box could miss ground the box never gathered.
    const float height = config->rideHeight + m_fChassisDepth + config->clampReach;
    const mVec3 half = config->singleSupport
                           ? mVec3(kSingleSupportHalfWidth, kSingleSupportHalfWidth, height * 0.5f)
                           : mVec3(config->supportWidth * 0.5f, config->supportLength * 0.5f, height * 0.5f);
    mOCS boxInModel = mOCS::Identity();
    boxInModel.position = inModel.position + mVec3(0.0f, 0.0f, -height * 0.5f);
    // Carries the box from model space into chassis space, so that it can follow the chassis body
    // without going through the model.
    m_castBoxOffset.Xform(boxInModel, m_chassisToMeshRoot);
    eCastBox::eDesc desc;
    desc.halfExtents = half;
    desc.shapeOffset = m_castBoxOffset;
    desc.bodyOffset = m_castBoxOffset;
    desc.surfaceIndex = shape->GetSurface();
    m_pCastBox = eCastBox::CreateShape(model, desc);
    // A null shape is the sign that there is no box body either; the methods that move, wake or
    // mask the body test it first.
    if (!m_pCastBox) return;
    eCastBox::InitBody(&m_castBoxBody, m_pCastBox, model, this, *chassis, m_castBoxOffset, IsSleeping(),
                       config->ReportSoftContacts());
    m_castBoxBody.UpdateAABB(true, true);
}

void eSimpleGroundVehicleController::DeleteCastBox() { eCastBox::Destroy(&m_castBoxBody, &m_pCastBox); }

void eSimpleGroundVehicleController::DeactivateVehicleShape() {
    if (m_pChassis) m_pChassis->SetInfiniteTensor(false);
    m_pChassis = nullptr;
    FreeArrays();
    // The flags describe supports that have just been freed. ChangeShape rebuilds them from the
    // records it saved.
    m_bTouching = m_bDriveable = m_bClamped = false;
    DeleteCastBox();
}

void eSimpleGroundVehicleController::PlaceCastBox() {
    if (m_pChassis) eCastBox::Follow(&m_castBoxBody, *m_pChassis, m_castBoxOffset, m_castBoxBody.IsInBroadphase());
}

// The vehicle parts are torn down and rebuilt around the base call, so wheel and support states
// are copied out first and put back afterwards. Asking for the current shape succeeds without
// doing any of this.
int eSimpleGroundVehicleController::ChangeShape(int shape, const mVec3& offset, bool wake) {
    const ePhysicsControllerTemplate* t = GetTemplate();
    if (!t || shape < 0 || shape >= t->GetNumConfigs()) return false;
    if (shape == GetCurrentShape()) return true;

    // Every wheel state is carried (the count comes from data), and the supports.
    const int wheels = m_nWheels;
    eSimpleGroundVehicleWheel stackWheels[kStackWheels];
    eSimpleGroundVehicleWheel* saved = stackWheels;
    // Sixteen wheels still fit on the stack; a seventeenth sends them all to the pool. Failing
    // here is harmless, as nothing has been torn down yet.
    if (wheels > kStackWheels) {
        saved = NewRecords<eSimpleGroundVehicleWheel>(wheels, "eSimpleGroundVehicleWheel");
        if (!saved) return false;
    }
    for (int i = 0; i < wheels; ++i) saved[i] = m_pWheels[i];
    eSimpleGroundVehicleSupport supports[kMaxSupports];
    const int supportCount = m_nSupports;
    // The stack array is large enough because activation allocates either one support or
    // kMaxSupports.
    for (int i = 0; i < supportCount; ++i) supports[i] = m_pSupports[i];
    const eSimpleGroundVehicleControllerConfig* previous = GetSimpleConfig();
    // This must be read before the base call, since GetSimpleConfig answers for whichever shape is
    // current.
    const bool wasSingle = previous && previous->singleSupport;

    if (IsActivated()) DeactivateVehicleShape();
    if (!eSimulatedController::ChangeShape(shape, offset, wake)) {
        if (saved != stackWheels) DeleteRecords(saved, wheels);
        return false;
    }
    ActivateVehicleShape();

    for (int i = 0; i < m_nWheels; ++i)
        for (int j = 0; j < wheels; ++j)
            if (saved[j].node == m_pWheels[i].node) {
                // Wheels are matched by mesh node and not by index, so a shape that lists them in
                // another order keeps the right rotation on each. A wheel whose node was not there
                // before keeps its fresh state.
                m_pWheels[i].spin = saved[j].spin;
                m_pWheels[i].angle = saved[j].angle;
                break;
            }
    for (int i = 0; i < m_nSupports && supportCount > 0; ++i) {
        // Going from one support to several, each new one starts from the single old one. Going
        // from several to one, the new one takes index 0, the front right. Otherwise the indices
        // match.
        const int from = wasSingle ? 0 : i;
        if (from < supportCount) m_pSupports[i] = supports[from];
    }
    // The next GenerateExtraContacts reads these as the previous step's state. Left cleared by the
    // teardown, they would cut its ray reach to zero and could drop a clamp merely because the
    // shape changed.
    m_bTouching = m_bDriveable = m_bClamped = false;
    for (int i = 0; i < m_nSupports; ++i) {
        m_bTouching |= m_pSupports[i].IsGrounded();
        m_bDriveable |= m_pSupports[i].IsDriveable();
        m_bClamped |= m_pSupports[i].IsClamped();
    }
    if (saved != stackWheels) DeleteRecords(saved, wheels);
    if (eDynamicModel* model = GetModel()) model->DirtyUpdateFlag(eDynamicModel::kUpdateNodeControllers);
    return true;
}

// --- Frames ---------------------------------------------------------------------------------------

void eSimpleGroundVehicleController::GetMeshRootToWorldFromChassisToWorld(mOCS* out) const {
    if (!m_pChassis) {
        *out = mOCS::Identity();
        return;
    }
    // The frame is derived from the chassis body, not from the model's own transform, so it agrees
    // with wherever the solver has put the body.
    out->Xform(m_chassisToMeshRoot, m_pChassis->GetLocalToWorld());
}

// The axes are those of the mesh root, but the origin is the point where the supports meet level
// ground. Without a chassis the result is the identity; with a chassis but no configuration it is
// the mesh root frame unmoved.
void eSimpleGroundVehicleController::GetMidSupportToWorld(mOCS* out) const {
    GetMeshRootToWorldFromChassisToWorld(out);
    const eSimpleGroundVehicleControllerConfig* config = GetSimpleConfig();
    if (!m_pChassis || !config) return;
    // Under the chassis origin, along the model's up axis.
    out->position = m_pChassis->GetLocalToWorld().position - out->basis.Z * (config->rideHeight + m_fChassisDepth);
}

// --- Operations shared with the world ---------------------------------------------------------------

void eSimpleGroundVehicleController::NotifyCollidableChange(bool enabled) {
    eSimulatedController::NotifyCollidableChange(enabled);
    if (m_pCastBox) m_castBoxBody.EnableCollision(enabled);
}

void eSimpleGroundVehicleController::UpdateAuxiliaryColliders() {
    if (m_pCastBox) eCastBox::UpdateMasks(&m_castBoxBody, GetModel(), GetHitMask(), GetIgnoreMask());
}

void eSimpleGroundVehicleController::SetSleepState(bool sleep, bool resetSpheres) {
    // The comparison has to come before the base call, while IsSleeping still answers for the old
    // state.
    if (m_pCastBox && sleep != IsSleeping()) m_castBoxBody.SetSleepState(sleep);
    eSimulatedController::SetSleepState(sleep, resetSpheres);
}

void eSimpleGroundVehicleController::CheckContinuousCollision(float dt) {
    eSimulatedController::CheckContinuousCollision(dt);
    // The box is placed after the base call so that it takes up any chassis position that call
    // leaves behind.
    if (m_pCastBox) PlaceCastBox();
}

void eSimpleGroundVehicleController::OnSnappedTo() {
    if (!IsActive()) return;
    SetSleepState(false, true);
    // Passing null clears the ground of all supports and also zeroes the ground velocity and
    // forward speed, so nothing measured at the old place carries over.
    RemoveContacts(nullptr);
    if (m_pChassis)
        if (eBroadphase* broadphase = Broadphase()) broadphase->RemoveExternalPairs(m_pChassis);
    if (m_pCastBox) PlaceCastBox();
}

void eSimpleGroundVehicleController::GetInvMass(int i, float* invMass, mVec3* invInertia, const mVec3&) const {
    // Rows never turn the chassis: the motion turns it.
    const eSimulatedState* state = GetState(i);
    // A missing or invalid state yields an inverse mass of zero, which a solver treats as a body
    // that cannot be moved.
    const eShape* shape = state && state->IsValid() ? state->body->GetShape() : nullptr;
    *invMass = shape ? shape->GetInverseMass() : 0.0f;
    invInertia->Zero();
}

void eSimpleGroundVehicleController::RemoveContacts(eGeom* geom) {
    eSimulatedController::RemoveContacts(geom);
    // Null or the vehicle's own model clears all supports; another geom clears just those resting
    // on it. The velocities below are zeroed for null alone.
    const bool every = !geom || geom == GetModel();
    for (int i = 0; i < m_nSupports; ++i) {
        eSimpleGroundVehicleSupport& s = m_pSupports[i];
        if (!every && s.groundGeom != geom) continue;
        s.ClearGround();
    }
    if (!geom) {
        m_groundVelocity.Zero();
        m_fForwardSpeed = 0.0f;
    }
}

float eSimpleGroundVehicleController::GetColliderSnapHeight() const {
    const eRigidBodyState* body = m_pChassis;
    const eSimpleGroundVehicleControllerConfig* config = GetSimpleConfig();
    // Before activation m_pChassis is null, so the body is looked up by its configured name and
    // the height can still be given.
    if (!body && config) body = FindBestState(config->chassisName);
    const eDynamicModel* model = GetModel();
    if (!body || !body->GetShape() || !model) return 0.0f;
    float low = 0.0f, high = 0.0f;
    body->GetShape()->GetColliderSnapHeight(mVec3(0.0f, 0.0f, 1.0f), body->GetLocalToWorld(), &low, &high);
    // The height of the model origin above the collider's lowest point, plus the gap the ride
    // height keeps below it. With the origin at 10, the low point at 9.6 and a ride height of 0.5,
    // the result is 0.9.
    return model->GetLocalToWorld().position.z - low + (config ? config->rideHeight : 0.0f);
}

bool eSimpleGroundVehicleController::IsNodeControlActive(int shape, int index) const {
    return shape == GetCurrentShape() && index >= 0 && index < m_nWheels;
}

// Builds the wheel node's frame from its key pose, or from the identity without keys, with the
// wheel's rotation added. The parent's entry in nodes must already be final, because it is read
// here.
void eSimpleGroundVehicleController::ApplyNodeControl(mOCS* nodes, const eAnimationClipKey* keys, int node, int,
                                                      int index, const eDynamicMesh* mesh) const {
    if (!nodes || node < 0 || index < 0 || index >= m_nWheels) return;
    mOCS pose = mOCS::Identity();
    if (keys) {
        pose.basis.SetQuat(keys[node].rotation);
        pose.position = keys[node].position;
    }
    mBasis spin;
    spin.SetAxisAngle(mVec3(1.0f, 0.0f, 0.0f), m_pWheels[index].angle);
    // The spin is applied before the key rotation, so the wheel turns about its own X axis however
    // the animation has tilted the node.
    pose.basis.Xform(spin, pose.basis);
    const int parent = mesh && node < mesh->GetNumNodes() ? mesh->GetNode(node).parent : -1;
    if (parent >= 0)
        nodes[node].Xform(pose, nodes[parent]);
    else
        nodes[node] = pose;
}

// --- Support casts --------------------------------------------------------------------------------

void eSimpleGroundVehicleController::GenerateExtraContacts(float) {
    // The old flags are saved before being cleared, because the ray reach and the clamp test
    // depend on them. Clearing ahead of the early return means a vehicle lacking its data counts
    // as airborne.
    const bool wasTouching = m_bTouching;
    const bool wasClamped = m_bClamped;
    m_bTouching = m_bDriveable = m_bClamped = false;
    eDynamicModel* model = GetModel();
    const eSimpleGroundVehicleControllerConfig* config = GetSimpleConfig();
    const eSimpleGroundVehicleControllerTemplate* t = GetSimpleTemplate();
    if (!model || !model->GetMesh() || !config || !t || !m_pChassis || m_nSupports <= 0) return;

    mOCS m;
    GetMeshRootToWorldFromChassisToWorld(&m);
    const mVec3& x = m.basis.X;
    const mVec3& y = m.basis.Y;
    const mVec3& z = m.basis.Z;
    const mVec3 o = m_pChassis->GetLocalToWorld().position;
    const float d = config->rideHeight + m_fChassisDepth;
    const float w = config->supportWidth * 0.5f;
    const float l = config->supportLength * 0.5f;
    // The four points run around the rectangle in order. ComputeGroundedPatchNormal relies on
    // this: triangles of consecutive corners all wind the same way, and in another order their
    // normals could oppose each other.
    mVec3 points[kMaxSupports];
    if (m_nSupports == 1) {
        points[0] = o - z * d;
    } else {
        // Front right, front left, rear left, rear right.
        points[0] = o + x * w + y * l - z * d;
        points[1] = o - x * w + y * l - z * d;
        points[2] = o - x * w - y * l - z * d;
        points[3] = o + x * w - y * l - z * d;
    }
    // How far below the support points ground is still sought. With a clamp reach of 0.3 it is 0
    // when airborne, 0.03 when merely touching and 0.3 when clamped, so contact is kept over small
    // gaps but not gained early.
    const float reach = wasTouching ? (wasClamped ? config->clampReach : 0.1f * config->clampReach) : 0.0f;
    unsigned int options = kCastOptions;
    const eShape* shape = m_pChassis->GetShape();
    const eSurfaceProperty* own = shape ? model->GetSurfaceProperty(shape->GetSurface()).GetSubObject(0) : nullptr;
    if (own && own->GetSurfaceFlag(1)) options |= kCastSkipIntegrated;

    for (int i = 0; i < m_nSupports; ++i) {
        eSimpleGroundVehicleSupport& s = m_pSupports[i];
        // Clearing before the cast means a miss leaves the support ungrounded, not holding the
        // last step's ground.
        s.ClearGround();
        // The ray starts level with the chassis origin, d above the support point, so ground that
        // has already risen past the support point is still hit from above.
        const mRay ray(points[i] + z * d, points[i] - z * reach);
        eRayHit hit;
        eRayCollisionIterator cast(&m_castBoxBody, options, ray, &hit, nullptr);
        cast.Traverse();
        if (cast.Found()) HandleSupportRayHit(&s, hit, t->GetDriveMask(), t->GetClampMask(), d, wasClamped);
    }
}

void eSimpleGroundVehicleController::HandleSupportRayHit(eSimpleGroundVehicleSupport* s, const eRayHit& hit,
                                                         unsigned int driveMask, unsigned int clampMask,
                                                         float reachAbove, bool wasClamped) {
    m_bTouching = true;
    // Positive when the ground is above the support point, negative across a gap. With reachAbove
    // at 0.9, a hit at 0.8 gives 0.1 and a hit at 1.1 gives -0.2.
    s->depth = reachAbove - hit.distance;
    const unsigned int bits = MaskBits(hit.mask);
    // A clamp starts only once the support is in the ground, but an existing one holds across a
    // gap as far as the ray reaches. This keeps it from flickering at zero depth. Clamped ground
    // counts as driveable even if its bits miss the drive mask.
    if ((bits & clampMask) && (wasClamped || s->depth > 0.0f)) {
        m_bClamped = m_bDriveable = true;
        s->flags |= eSimpleGroundVehicleSupport::kDriveable | eSimpleGroundVehicleSupport::kClamped;
    } else if (bits & driveMask) {
        m_bDriveable = true;
        s->flags |= eSimpleGroundVehicleSupport::kDriveable;
    }
    // Whatever was hit grounds the support, even when it matches neither mask.
    s->flags |= eSimpleGroundVehicleSupport::kGrounded;
    s->contactPoint = hit.position;
    s->contactNormal = hit.normal;
    s->groundGeom = hit.geom;
    s->groundShape = hit.shape;
    s->groundSurface = hit.surface;
    s->groundPiece = hit.pieceIndex;
    // The body stays null unless the hit geometry is a dynamic model, so null stands for ground
    // with no body to take a velocity from.
    s->groundBody = nullptr;
    if (hit.geom && (hit.geom->GetGeomFlags() & eGeom::kDynamic))
        if (eDynamicModel* ground = dcast<eDynamicModel*>(const_cast<eGeom*>(hit.geom)))
            ground->GetCollisionInfoFromIndex(hit.colliderIndex, &s->groundBody);
}

// --- Estimates ------------------------------------------------------------------------------------

bool eSimpleGroundVehicleController::UsesSupportDamping() const {
    const eSimpleGroundVehicleControllerConfig* config = GetSimpleConfig();
    return config && config->supportDamping;
}

const mVec3& eSimpleGroundVehicleController::PatchPoint(const eSimpleGroundVehicleSupport& s) const {
    return UsesSupportDamping() ? s.dampedContactPoint : s.contactPoint;
}

float eSimpleGroundVehicleController::PatchDepth(const eSimpleGroundVehicleSupport& s) const {
    return UsesSupportDamping() ? s.dampedDepth : s.depth;
}

// The strongest kind of contact present decides which supports count. With one support clamped and
// three merely grounded, the clamped one alone shapes the patch.
bool eSimpleGroundVehicleController::CountsForPatch(const eSimpleGroundVehicleSupport& s) const {
    if (m_bClamped) return s.IsClamped();
    if (m_bDriveable) return s.IsDriveable();
    return s.IsGrounded();
}

void eSimpleGroundVehicleController::UpdateSupportDamping(float dt) {
    const eSimpleGroundVehicleControllerConfig* config = GetSimpleConfig();
    if (!config || dt <= 0.0f) return;
    // A settle time of 0 from data takes the whole depth at once, as the damping
    // filter does, rather than dividing by it.
    const float k = mFilter::GetTimeIndependentDamping(dt, config->supportDampingSettleTime, 0.05f);
    mOCS m;
    GetMeshRootToWorldFromChassisToWorld(&m);
    const float step = config->supportDampingRate * dt;
    for (int i = 0; i < m_nSupports; ++i) {
        eSimpleGroundVehicleSupport& s = m_pSupports[i];
        if (!s.IsGrounded()) {
            // An airborne support starts its next contact from the full down limit. The zeroed
            // point is not read for the patch, since CountsForPatch passes over supports whose
            // flags are clear.
            s.dampedDepth = -config->supportDampingDownLimit;
            s.dampedContactPoint.Zero();
            continue;
        }
        // The offset is the part of the depth left uncorrected. With a depth of 0.1, k of 0.8 and
        // a step of 0.05, it is 0.08 and the damped depth is 0.02. With a step of 0.01 it is
        // raised to 0.09, leaving 0.01, so the step bounds the correction.
        float offset = mClamp(k * s.depth, s.depth - step, s.depth + step);
        // The limits come last and so override the rate. If the up limit is 0.05, a depth of 0.1
        // leaves a damped depth of at least 0.05 however small the step.
        offset = mClamp(offset, -config->supportDampingDownLimit, config->supportDampingUpLimit);
        s.dampedDepth = s.depth - offset;
        // The point is lowered by the same offset, so the point and the damped depth describe the
        // same, partly corrected ground.
        s.dampedContactPoint = s.contactPoint - m.basis.Z * offset;
    }
}

void eSimpleGroundVehicleController::ConsolidateSupportConstraintInfo() {
    m_nGroups = 0;
    for (int i = 0; i < m_nSupports; ++i) {
        const eSimpleGroundVehicleSupport& s = m_pSupports[i];
        if (!s.IsGrounded()) continue;
        int g = 0;
        // Supports share a group when both body and surface match: two wheels on a moving platform
        // and two on static ground make two groups. There can be no more groups than supports, so
        // the array cannot overflow.
        while (g < m_nGroups &&
               (m_pGroups[g].groundBody != s.groundBody || m_pGroups[g].groundSurface != s.groundSurface))
            ++g;
        if (g == m_nGroups) {
            // The slot may still hold sums from an earlier step, so it is reset before anything is
            // added.
            m_pGroups[g] = eSimpleGroundVehicleSupportConstraintInfo();
            ++m_nGroups;
        }
        m_pGroups[g].AddSupport(s);
    }
    for (int g = 0; g < m_nGroups; ++g) {
        eSimpleGroundVehicleSupportConstraintInfo& group = m_pGroups[g];
        // The count is at least 1, because a group is opened only for a support that is added to
        // it at once.
        group.point = group.point * (1.0f / static_cast<float>(group.count));
        group.normal.Normalize();
    }
}

void eSimpleGroundVehicleController::ComputeGroundedPatchNormal(mVec3* n) const {
    const eSimpleGroundVehicleSupport* counted[kMaxSupports];
    int count = 0;
    for (int i = 0; i < m_nSupports && count < kMaxSupports; ++i)
        if (CountsForPatch(m_pSupports[i])) counted[count++] = &m_pSupports[i];
    switch (count) {
        case 0:
            // With nothing to stand on, the world's up axis is used.
            n->Set(0.0f, 0.0f, 1.0f);
            break;
        case 1:
            *n = counted[0]->contactNormal;
            break;
        case 2:
            // The mean of the two, left as it is.
            *n = (counted[0]->contactNormal + counted[1]->contactNormal) * 0.5f;
            break;
        case 3:
            // With three supports the plane through the contact points is used, not the surface
            // normals. Leaving one corner out keeps the other three in order, so the winding is
            // the same as with four.
            n->MakeNormal(PatchPoint(*counted[0]), PatchPoint(*counted[1]), PatchPoint(*counted[2]));
            break;
        default: {
            // Four points need not lie in one plane, so the normals of the triangles 012, 123, 230
            // and 301 are summed. No single corner or diagonal then decides the result.
            mVec3 sum(0.0f, 0.0f, 0.0f);
            for (int i = 0; i < 4; ++i) {
                mVec3 corner;
                corner.MakeNormal(PatchPoint(*counted[i]), PatchPoint(*counted[(i + 1) % 4]),
                                  PatchPoint(*counted[(i + 2) % 4]));
                sum = sum + corner;
            }
            sum.Normalize();
            *n = sum;
            break;
        }
    }
}

float eSimpleGroundVehicleController::ComputeAverageFriction() const {
    const eSimpleGroundVehicleControllerConfig* config = GetSimpleConfig();
    float sum = 0.0f;
    int supports = 0;
    for (int g = 0; g < m_nGroups; ++g) {
        const eSimpleGroundVehicleSupportConstraintInfo& group = m_pGroups[g];
        const eSurfacePropertyPair* pair =
            config ? eSurfacePropertyTable::GetPairProperties(config->surface, group.groundSurface, nullptr, nullptr)
                   : nullptr;
        // Weighted by supports, so three on a friction of 0.8 and one on 0.4 average 0.7. A
        // surface pair without properties counts as 1, and so does having no groups at all.
        sum += (pair ? pair->GetFriction() : 1.0f) * static_cast<float>(group.count);
        supports += group.count;
    }
    return supports > 0 ? sum / static_cast<float>(supports) : 1.0f;
}

void eSimpleGroundVehicleController::ComputeAverageGroundVelocities(mVec3* velocity, mVec3* spin) const {
    velocity->Zero();
    spin->Zero();
    if (m_nGroups <= 0) return;
    // Each group counts once, however many supports it has, unlike in the friction average. Still
    // ground adds nothing but is counted: one group moving at 4 and one at rest give 2.
    for (int g = 0; g < m_nGroups; ++g) {
        const eSimpleGroundVehicleSupportConstraintInfo& group = m_pGroups[g];
        const eRigidBodyState* body = group.groundBody;
        // Motion of the surface itself, such as a conveyor's, is added even when there is no body,
        // with the identity standing in for the body's axes.
        if (const eSurfaceProperty* surface = group.groundSurface.GetSubObject(0)) {
            mVec3 moving;
            surface->GetSurfaceVelocity(group.normal, body ? body->GetLocalToWorld().basis : mBasis::Identity(),
                                        &moving);
            *velocity = *velocity + moving;
        }
        if (body) {
            mVec3 centre, around;
            body->GetCenterOfMass(&centre);
            // Adds the speed the body's rotation gives at the contact. A spin of 1 about z, at a
            // point 2 along x from the centre of mass, adds 2 along y.
            around.Cross(body->GetAngularVelocity(), group.point - centre);
            *velocity = *velocity + body->GetLinearVelocity() + around;
            *spin = *spin + body->GetAngularVelocity();
        }
    }
    const float inverse = 1.0f / static_cast<float>(m_nGroups);
    *velocity = *velocity * inverse;
    *spin = *spin * inverse;
}

float eSimpleGroundVehicleController::ComputeAverageUnembed() const {
    float sum = 0.0f;
    int count = 0;
    for (int i = 0; i < m_nSupports; ++i) {
        const eSimpleGroundVehicleSupport& s = m_pSupports[i];
        // While clamped, just the clamped supports are averaged, and their negative depths over
        // gaps can make the mean negative. Having no counted supports gives 0.
        const bool counts = m_bClamped ? s.IsClamped() : (m_bTouching && s.IsGrounded());
        if (!counts) continue;
        sum += PatchDepth(s);
        ++count;
    }
    return count > 0 ? sum / static_cast<float>(count) : 0.0f;
}

// --- Rows -----------------------------------------------------------------------------------------

void eSimpleGroundVehicleController::AddConstraints(eConstraintSolver* solver, float dt) {
    if (!solver || !GetSimpleConfig() || !m_pChassis || !m_bTouching) return;
    mOCS mid;
    GetMidSupportToWorld(&mid);
    // While drifting, the up axis comes from the drift frame instead of the chassis, and the rows
    // below use it.
    const mVec3 z = IsDrifting() ? m_driftFrame.basis.Z : mid.basis.Z;
    const mVec3 p = m_pChassis->GetLocalToWorld().position;
    const float u = ComputeAverageUnembed();
    if (m_bClamped) {
        // One such row stops motion in a single direction, so a clamped chassis takes two along
        // opposite axes and is held against both sinking and lifting. Both act at the chassis
        // origin.
        solver->AddNonPenetrationConstraint(m_pChassis, nullptr, 0.0f, z, p, p, dt, nullptr, 0, true);
        solver->AddNonPenetrationConstraint(m_pChassis, nullptr, 0.0f, -z, p, p, dt, nullptr, 0, true);
    } else if (u > kMinUnembed) {
        // Unclamped, a single row leaves the chassis free to lift off. Driveable ground is
        // resisted along the vehicle's own up axis; other ground along its measured normal, so the
        // vehicle can slide off it.
        mVec3 n = z;
        if (!m_bDriveable) ComputeGroundedPatchNormal(&n);
        solver->AddNonPenetrationConstraint(m_pChassis, nullptr, 0.0f, n, p, p, dt, nullptr, 0, true);
    }
    // Added whenever the vehicle touches, even when the mean depth is too small for the row above.
    // When clamped, the depth passed may be negative, for ground below the supports.
    solver->AddUnembedConstraint(m_pChassis, nullptr, z, p, p, dt, u, 0, m_bClamped, false, u);
}
