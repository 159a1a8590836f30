// The air vehicle: its config and template blocks, the chassis it flies, and the
// velocity and turn-rate control before each solve.
#include "physics/eAirVehicleController.h"

#include "collision/eShape.h"
#include "core/cReadBlock.h"
#include "physics/eControllerBlocks.h"
#include "math/mBasis.h"
#include "math/mFilter.h"
#include "math/mMath.h"
#include "physics/eRigidBodyState.h"
#include "scene/eDynamicMesh.h"
#include "physics/eDynamicModel.h"

// Flies one rigid body of a dynamic model by setting its velocities before each solve. The
// config's chassis name picks that body on activation or a change of shape, and the frame worked
// out then lets a step read the model's axes from the chassis. UpdatePreSolve moves the linear and
// angular velocity toward the desired values at rates taken from the config's times; with the
// orientation override, turning is left to IntegrateLocalToWorld, which writes the orientation
// itself. Both need m_pChassis: while it is null they drive nothing, so activation has to come
// first.
cDEFINE_TYPE(eAirVehicleController, eVehicleController, 1662159263u, "Air Vehicle Controller", nullptr, nullptr, 16,
             16);
cDEFINE_TYPE(eAirVehicleControllerConfig, eVehicleControllerConfig, 152833156u, "Air Vehicle Controller Config",
             nullptr, nullptr, 4, 0);
cDEFINE_TYPE(eAirVehicleControllerTemplate, eVehicleControllerTemplate, 3695486946u,
             "Air Vehicle Controller Template", nullptr, nullptr, 4, 0);

// --- Config and template ----------------------------------------------------------------------------

eAirVehicleControllerConfig::~eAirVehicleControllerConfig() {}

void eAirVehicleControllerConfig::AssignCopy(const cBase* source) { CopyFrom(this, source); }
cBase* eAirVehicleControllerConfig::Copy(cMemPool* pool, cBase* owner) const { return CopyOf(this, pool, owner); }

namespace {

// A time from a stored rate: 0 (a jump) for a rate of 0 or less.
float TimeFromRate(float range, float rate) { return rate > 0.0f ? range / rate : 0.0f; }

}  // namespace

bool eAirVehicleControllerConfig::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 6);
    const unsigned int version = block.GetVersion();
    // The version is tested before any field is read. On failure the block is skipped, so the
    // reader does not stop in the middle of it.
    if (version < 1 || version > 6 || !eVehicleControllerConfig::Read(file, pool)) {
        block.Skip();
        return false;
    }
    chassisName.Read(block);
    float rates[8] = {};
    // Version 2 holds both the eight rates and maxSpeed, and maxSpeed must be read before the
    // divisions below use it. Version 1 has no maxSpeed, so the value already in the object
    // counts: with the default 20, a rate of 10 gives a speedUpTime of 2 seconds.
    if (version <= 2) block.Read(8, rates);
    if (version >= 2) block.Read(maxSpeed);
    if (version >= 3) {
        block.Read(maxTurnRate);
        block.Read(speedUpTime);
        block.Read(slowDownTime);
        block.Read(turnUpTime);
        block.Read(turnDownTime);
    } else {
        // Older data stored accelerations (the third, fourth, seventh and eighth are
        // unused).
        speedUpTime = TimeFromRate(maxSpeed, rates[0]);
        slowDownTime = TimeFromRate(maxSpeed, rates[1]);
        // Neither old version stores maxTurnRate, so the turn times rest on the object's present
        // value: with the default 180, a rate of 90 gives 2 seconds.
        turnUpTime = TimeFromRate(maxTurnRate, rates[4]);
        turnDownTime = TimeFromRate(maxTurnRate, rates[5]);
    }
    // The flag's value is not kept, but it must be read so that keepDirection, which follows it in
    // version 5, comes from the right place.
    if (version == 4 || version == 5) {
        bool dropped = false;
        block.Read(dropped);
    }
    if (version >= 5) block.Read(keepDirection);
    // Damage is tested once, after the last read, so a false result can leave fields already
    // overwritten.
    return !block.IsDamaged();
}

eAirVehicleControllerTemplate::~eAirVehicleControllerTemplate() {}

void eAirVehicleControllerTemplate::AssignCopy(const cBase* source) { CopyFrom(this, source); }
cBase* eAirVehicleControllerTemplate::Copy(cMemPool* pool, cBase* owner) const { return CopyOf(this, pool, owner); }

bool eAirVehicleControllerTemplate::Read(cFile& file, cMemPool* pool) {
    return ReadWrapped<eVehicleControllerTemplate>(this, file, pool);
}
const cType* eAirVehicleControllerTemplate::GetInstanceType() const { return eAirVehicleController::Type(); }

// --- Controller ---------------------------------------------------------------------------------------

eAirVehicleController::~eAirVehicleController() {}

// The chassis pointer is copied, not the body, so both controllers refer to the same chassis until
// ActivateVehicle, DeactivateVehicle or Reset changes it.
eAirVehicleController& eAirVehicleController::operator=(const eAirVehicleController& source) {
    eVehicleController::operator=(source);
    m_desiredVelocity = source.m_desiredVelocity;
    m_bVelocityOverride = source.m_bVelocityOverride;
    m_bOrientationOverride = source.m_bOrientationOverride;
    m_pChassis = source.m_pChassis;
    m_chassisToModel = source.m_chassisToModel;
    return *this;
}

void eAirVehicleController::AssignCopy(const cBase* source) {
    if (source != this) CopyFrom(this, source);
}

bool eAirVehicleController::Read(cFile& file, cMemPool* pool) {
    return ReadWrapped<eVehicleController>(this, file, pool);
}

// Dropping the chassis stops the control until ActivateVehicle finds it again. The desired
// velocity and the two override flags keep their values.
void eAirVehicleController::Reset(cMemPool* pool, bool full) {
    if (full) eVehicleController::Reset(pool, full);
    ResetVehicle();
    m_pChassis = nullptr;
}

void eAirVehicleController::GetName(char* out) const { GetVehicleName(out, "AVC"); }

// ActivateVehicle is virtual, so the call through the member pointer still reaches a subclass's
// override.
bool eAirVehicleController::Activate() { return ActivateVehicleKind(this, &eAirVehicleController::ActivateVehicle); }

void eAirVehicleController::Deactivate() { DeactivateVehicleKind(this, &eAirVehicleController::DeactivateVehicle); }

int eAirVehicleController::ChangeShape(int shape, const mVec3& offset, bool wake) {
    const ePhysicsControllerTemplate* t = GetTemplate();
    if (!t || shape < 0 || shape >= t->GetNumConfigs()) return false;
    if (shape == GetCurrentShape()) return true;
    if (!IsActivated()) DeactivateVehicle();
    if (!eVehicleController::ChangeShape(shape, offset, wake)) return false;
    // The new config can name another chassis, so the body and its frame are looked up again once
    // the base has changed the shape.
    ActivateVehicle();
    if (eDynamicModel* model = GetModel()) model->DirtyUpdateFlag(0x40);
    return true;
}

void eAirVehicleController::ActivateVehicle() {
    m_pChassis = nullptr;
    eDynamicModel* model = GetModel();
    const eAirVehicleControllerConfig* config = GetAirConfig();
    if (!model || !config) return;
    eRigidBodyState* chassis = nullptr;
    if (!model->GetCollisionInfoFromName(config->chassisName, &chassis) || !chassis) return;
    // From here the chassis can be flown. If its shape or the mesh is missing, m_chassisToModel
    // keeps its earlier value, identity at first.
    m_pChassis = chassis;
    const eShape* shape = chassis->GetShape();
    const eDynamicMesh* mesh = model->GetMesh();
    if (!shape || !mesh) return;
    // The shape's frame carried up its node chain to the root node (0).
    mOCS toRoot = shape->GetLocalOffset();
    const int nodes = mesh->GetNumNodes();
    int node = shape->GetNodeIndex();
    // Each pass carries the frame from a node to its parent. The step count ends the walk even if
    // the parent links form a loop.
    for (int steps = 0; node > 0 && node < nodes && steps < nodes; ++steps) {
        const eDynamicMeshNode& n = mesh->GetNode(node);
        mOCS up;
        up.Xform(toRoot, n.nodeToParent);
        toRoot = up;
        node = n.parent;
    }
    m_chassisToModel.Inverse(toRoot);
}

void eAirVehicleController::DeactivateVehicle() { m_pChassis = nullptr; }

namespace {

// One step of the time-optimal rate control toward a target, as a new rate.
float RateStep(float upTime, float downTime, float maxRate, float position, float rate, float target, float dt) {
    // The position result is dropped: only the rate is applied, and the body's own integration
    // does the turning.
    float outPosition = 0.0f, outRate = 0.0f;
    mFilter::OptimumAccelDecel(upTime, downTime, maxRate, position, rate, target, dt, &outPosition, &outRate);
    return outRate;
}

}  // namespace

void eAirVehicleController::UpdatePreSolve(float dt) {
    const eAirVehicleControllerConfig* config = GetAirConfig();
    eRigidBodyState* root = GetRootBody();
    if (!IsPowerEnabled() || !config || !root || !root->GetsPhysicsIntegration() || IsSleeping() || !m_pChassis)
        return;
    eRigidBodyState* chassis = m_pChassis;

    // Linear: toward the desired velocity at the speed-up or slow-down rate.
    mVec3 v = chassis->GetLinearVelocity();
    if (m_bVelocityOverride) {
        v = m_desiredVelocity;
    } else {
        // Normalize changes its vector, so it works on a copy. With keepDirection the sideways
        // part of the velocity is dropped at once: (3, 4, 0) with (10, 0, 0) desired becomes (3,
        // 0, 0).
        mVec3 direction = m_desiredVelocity;
        if (config->keepDirection && direction.Normalize() > 0.0f) v = direction * direction.Dot(v);
        const mVec3 diff = m_desiredVelocity - v;
        // A difference pointing along the motion means speeding up; a product of 0, as at rest,
        // takes slowDownTime. For v (3, 0, 0) and 10 desired, the default rate is 20 / 1 = 20, so
        // a dt of 0.1 adds 2 and gives (5, 0, 0). maxSpeed only sets this rate and does not cap
        // the velocity.
        const float time = v.Dot(diff) > 0.0f ? config->speedUpTime : config->slowDownTime;
        const float rate = time > 0.0f ? config->maxSpeed / time : 0.0f;
        mVec3 step = diff;
        const float length = step.Normalize();
        // A rate of 0 stands for a jump, so the whole difference is applied. Otherwise the step is
        // cut to the length left, which prevents overshoot.
        if (rate == 0.0f)
            v = v + diff;
        else
            v = v + step * (length < rate * dt ? length : rate * dt);
    }
    chassis->SetLinearVelocity(v);
    if (m_bOrientationOverride) return;

    // Angular: the model's axes as the chassis carries them.
    mOCS model;
    model.Xform(m_chassisToModel, chassis->GetLocalToWorld());
    const mBasis& basis = model.basis;
    const mVec3 forward = basis.Y;
    const mVec3 right = basis.X;
    float heading = 0.0f, pitch = 0.0f, roll = 0.0f;
    basis.GetHPR(&heading, &pitch, &roll);
    // True while the model's Z is within about 2.6 degrees of world up.
    const bool upright = basis.Z.Dot(mVec3(0.0f, 0.0f, 1.0f)) > 0.999f;
    const mVec3 old = chassis->GetAngularVelocity();
    mVec3 w(0.0f, 0.0f, 0.0f);

    // Heading and pitch: turn forward onto the target direction about their common normal.
    mVec3 target;
    target.SetHP(m_desiredHPR.x, m_desiredHPR.y);
    mVec3 axis;
    axis.MakeNormal(mVec3(0.0f, 0.0f, 0.0f), target, forward);
    // Forward exactly along or against the target gives no normal. The right axis is perpendicular
    // to forward, so it can still carry a turn or bring one to rest.
    if (axis.LengthSquared() == 0.0f) axis = right;
    // Rounding can push the dot product just past 1, hence the clamp. The angle is negative
    // because the normal is built from target to forward, while the turn goes from forward to
    // target.
    const float angle = -mACos(mClamp(target.Dot(forward), -1.0f, 1.0f));
    float r = RateStep(config->turnUpTime, config->turnDownTime, config->maxTurnRate, 0.0f,
                       old.Dot(axis) * kRadToDeg, angle, dt);
    w = w + axis * (r * kDegToRad);

    // The turn about the side axis is brought to rest four times as fast.
    mVec3 side;
    // Perpendicular to both forward and the turning axis, so the three rates do not overlap. Spin
    // about it would carry the nose off the direct path to the target.
    side.Cross(forward, axis);
    r = RateStep(config->turnUpTime * 0.25f, config->turnDownTime * 0.25f, config->maxTurnRate, 0.0f,
                 old.Dot(side) * kRadToDeg, 0.0f, dt);
    w = w + side * (r * kDegToRad);

    // Roll is steered as an absolute angle, unlike the turn above, which starts from 0. When
    // upright this is skipped and w has no part about forward, which stops any spin there.
    if (!upright) {
        r = RateStep(config->turnUpTime, config->turnDownTime, config->maxTurnRate, roll,
                     old.Dot(forward) * kRadToDeg, m_desiredHPR.z, dt);
        w = w + forward * (r * kDegToRad);
    }
    chassis->SetAngularVelocity(w);
}

void eAirVehicleController::UpdatePostSolve(float) {}

void eAirVehicleController::IntegrateLocalToWorld(float dt) {
    // This must precede the base integration. Only the basis is replaced, so the chassis keeps its
    // position, and the zero angular velocity leaves no old spin to turn it away from the desired
    // orientation.
    if (m_bOrientationOverride && m_pChassis && m_pChassis->GetsPhysicsIntegration()) {
        mBasis desired;
        desired.SetHPR(m_desiredHPR);
        mOCS frame = m_pChassis->GetLocalToWorld();
        const eShape* shape = m_pChassis->GetShape();
        if (shape)
            frame.basis.Xform(shape->GetLocalOffset().basis, desired);
        else
            frame.basis = desired;
        m_pChassis->SetLocalToWorld(frame);
        m_pChassis->SetAngularVelocity(mVec3(0.0f, 0.0f, 0.0f));
    }
    eVehicleController::IntegrateLocalToWorld(dt);
}

// The result is null when the current config is of another type, so callers test it.
const eAirVehicleControllerConfig* eAirVehicleController::GetAirConfig() const {
    return dcast<const eAirVehicleControllerConfig*>(GetCurrentConfig());
}
