// The ground vehicle controller: heading steering with reversing, the hand-over to
// the physics controller, the support messages after the step, and the streams.
#include "entity/gcGroundVehicleController.h"

#include <cmath>

#include "collision/eSurfaceProperty.h"
#include "core/cReadBlock.h"
#include "core/cStream.h"
#include "entity/gcEntity.h"
#include "entity/gcRigidBodyController.h"
#include "math/mMath.h"
#include "physics/eGroundVehicleController.h"
#include "physics/eRigidBodyState.h"

// Turns a throttle plus either a steer amount or a heading into input for the physics ground
// vehicle, and reports the result back after the step. Move runs before the step: with heading
// steering on, ComputeHeadingSteering rewrites m_fSteerAmount and the local throttle, and then
// everything is handed to the vehicle. PostPhysicsMove runs after it, moves the entity, refreshes
// the desired angles and sends one message for each configured support. The network and memory
// card pairs carry the same drive state, and each reader must take its fields in the order its
// writer put them. The flags in m_nGroundFlags and the entity's common controller state are shared
// by all of these.
cDEFINE_TYPE(gcGroundVehicleController, gcVehicleController, 702222840u, "Ground Vehicle Controller", nullptr,
             nullptr, 16, 0);

namespace {

// Full lock beyond the angle, else in proportion.
float SteerToward(float angle) {
    // With a lock angle of 20, an error of 10 degrees gives 0.5 and one of -35 gives -1.
    const float lock = gcGroundVehicleController::kFullLock;
    if (mAbs(angle) > lock) return angle >= 0.0f ? 1.0f : -1.0f;
    return mClamp(angle / lock, -1.0f, 1.0f);
}

}  // namespace

// The base class data sits inside this block. A version other than 1 or a failed base read skips
// the rest of the block, so that the file is left at its end.
bool gcGroundVehicleController::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 1);
    if (block.GetVersion() != 1 || !gcVehicleController::Read(file, pool)) {
        block.Skip();
        return false;
    }
    return !block.IsDamaged();
}

// The cast comes first, so a source of another type leaves this controller, base part included, as
// it was.
void gcGroundVehicleController::AssignCopy(const cBase* source) {
    const gcGroundVehicleController* o = dcast<const gcGroundVehicleController*>(source);
    if (!o) return;
    gcVehicleController::AssignCopy(source);
    m_nGroundFlags = o->m_nGroundFlags;
    m_fSteerAmount = o->m_fSteerAmount;
    m_replicationGroup = o->m_replicationGroup;
}

const cType* gcGroundVehicleController::GetPhysicsControllerType() const {
    return eGroundVehicleController::Type();
}

// Null when there is no vehicle or it is of another type, so callers test the result before use.
eGroundVehicleController* gcGroundVehicleController::GetGroundVehicle() const {
    return dcast<eGroundVehicleController*>(GetVehicle());
}

// Writes its answer to m_fSteerAmount and *throttle. When the state, config or a positive maxSpeed
// is missing, both keep the caller's values; the speed test also guards the divisions by top
// below.
void gcGroundVehicleController::ComputeHeadingSteering(float* throttle) {
    gcEntity* e = GetEntity();
    gcEntityControllerCommonState* s = e ? e->GetCommonControllerState() : nullptr;
    eGroundVehicleController* g = GetGroundVehicle();
    const eGroundVehicleControllerConfig* config = g ? g->GetGroundConfig() : nullptr;
    if (!s || !config || config->maxSpeed <= 0.0f) return;
    const float top = config->maxSpeed;
    mVec3 hpr;
    e->GetLocalToWorld().basis.GetHPR(&hpr);
    const float h = hpr.x;

    // Nothing drives it: it only turns toward where it should face.
    if (g->GetNumSupports() > 0 && g->GetNumPoweredSupports() == 0) {
        // The unpowered case follows desiredWorldHPR, the facing, while the driven case below
        // follows desiredMotionDir, the direction of travel.
        m_fSteerAmount = SteerToward(mDeltaHeading(h, s->desiredWorldHPR.x));
        *throttle = m_fThrottle;
        return;
    }

    const float d = mDeltaHeading(h, s->desiredMotionDir[0]);
    const eRigidBodyState* chassis = g->GetChassis();
    const float forward = chassis ? chassis->GetLinearVelocity().Dot(chassis->GetLocalToWorld().basis.Y) : 0.0f;
    // Only rolling backward faster than 5% of top speed counts as reversing: with a top of 20,
    // forward must be below -1. Slight backward drift is still treated as going forward.
    const bool reversing = forward < -0.05f * top;
    // The tolerance widens with speed, so a moving vehicle holds on to its present direction
    // longer. With an angle of 90, an extra of 45 and half of top speed it is 90 + 22.5 = 112.5
    // degrees. An error of 100 then keeps a forward-moving vehicle going forward, yet makes one at
    // rest reverse.
    const float tolerance = config->reverseHeadingAngle +
                            mMin(mAbs(config->reverseHeadingExtraAngle * forward / top), config->reverseHeadingExtraAngle);
    // The error measured from the tail instead of the nose: d = 170 gives 350, which wraps to -10,
    // so backing up needs only a small turn.
    const float dRev = mAdjustHeading(180.0f + d);
    const bool reverse = (!reversing && mAbs(d) > tolerance) || (reversing && mAbs(dRev) < tolerance);
    const float angle = reverse ? dRev : d;

    m_fSteerAmount = SteerToward(angle);
    // Steered wheels turn the vehicle the opposite way when it rolls backward, so the sign flips.
    // A vehicle without them keeps the sign.
    if (reverse && g->HasSteerableSupports()) m_fSteerAmount = -m_fSteerAmount;
    float out = reverse ? -m_fThrottle : m_fThrottle;
    // Without steering wheels a large turn is made slowly.
    if (!g->HasSteerableSupports() && mAbs(angle) > kFullLock) {
        // k falls from 1 at 20 degrees to 0 at 45; 30 degrees gives 0.6.
        const float k = mClamp((45.0f - mAbs(angle)) / 25.0f, 0.0f, 1.0f);
        const float speed = forward / top;
        // The throttle is held to the present share of top speed, but not below out * k. With full
        // throttle and an error of 30 degrees, a vehicle at rest gets 0.6 and one at 0.8 of top
        // speed keeps 0.8. At 50 degrees from rest the result is 0. Reverse mirrors this with
        // negative values.
        out = reverse ? mMin(mMax(speed, out), out * k) : mMax(mMin(speed, out), out * k);
    }
    *throttle = out;
}

void gcGroundVehicleController::Move(cTimeValue dt) {
    if (static_cast<int>(dt) <= 0) return;
    gcEntityController::Move(dt);
    gcEntity* e = GetEntity();
    gcEntityControllerCommonState* s = e ? e->GetCommonControllerState() : nullptr;
    eGroundVehicleController* g = GetGroundVehicle();
    if (!s || !g) return;
    ApplyRemoteCorrection(dt);

    // These are the values for manual steering: the plain throttle along the vehicle's own forward
    // axis. Heading steering replaces both, and must run before SetTurnInput because it also sets
    // m_fSteerAmount.
    float throttle = m_fThrottle;
    mVec3 direction = e->GetLocalToWorld().basis.Y;
    if (IsHeadingSteeringEnabled()) {
        ComputeHeadingSteering(&throttle);
        direction.SetHP(s->desiredMotionDir[0], s->desiredMotionDir[1]);
    }
    // One bit per axis, starting at bit 0. The stored flags sit one place higher, after
    // kHeadingSteering, so stored bits 0x2 and 0x8 come out as 5, axes 0 and 2.
    const unsigned int axes = ArtificialAxes();
    // The throttle asked for, not the one handed on: a sharp turn from rest hands on 0.
    if (m_bPowerEnabled && (m_fThrottle != 0.0f || NeedsRotation(axes))) g->SetSleepState(false, true);

    g->SetDesiredHPR(s->desiredWorldHPR);
    g->EnablePower(m_bPowerEnabled);
    g->SetTurnInput(m_fSteerAmount);
    g->SetVelocityScale(throttle, direction);
    g->LockSupportPositions();
    // Braking is translated to the physics controller's own kBraking constant, which is separate
    // from the flag of the same name in this class.
    g->SetControlFlags(static_cast<uint8_t>(axes | (IsBraking() ? static_cast<unsigned int>(eGroundVehicleController::kBraking) : 0u)));
}

// done starts out true, so a missing state or vehicle, or a vehicle replaced by a message handler,
// reports done. Otherwise it tells whether the vehicle sleeps.
void gcGroundVehicleController::PostPhysicsMove(cTimeValue dt, bool* done) {
    *done = true;
    gcEntity* e = GetEntity();
    gcEntityControllerCommonState* s = e ? e->GetCommonControllerState() : nullptr;
    eGroundVehicleController* g = GetGroundVehicle();
    if (!s || !g) return;
    mOCS t;
    g->PostUpdate(&t);
    ApplyMovement(dt, &t);
    mVec3 actual;
    e->GetLocalToWorld().basis.GetHPR(&actual);
    // Axes without artificial control follow the real orientation, so switching control on later
    // starts from the current angle and not from an old one.
    for (int axis = 0; axis < 3; ++axis)
        if (!IsArtificialHPRControlEnabled(axis)) s->desiredWorldHPR[axis] = actual[axis];

    const eGroundVehicleControllerConfig* config = g->GetGroundConfig();
    const int configs = config ? config->GetSupports().GetSize() : 0;
    for (int i = 0; i < g->GetNumSupports(); ++i) {
        const eGroundVehicleSupport* support = g->GetSupport(i);
        // The vehicle may have more supports than the config describes; those beyond its list get
        // null here and are skipped.
        const eGroundVehicleSupportConfig* sc = i < configs ? config->GetSupports().Get(i) : nullptr;
        if (!support || !sc) continue;
        // Lengths along the suspension: up travel as the length, down travel as the
        // extension; no travel at all reports no compression.
        const float length = sc->upLength, extension = sc->downLength;
        const float current = length - support->compression;
        const float travel = length + extension;
        // The length cancels out, leaving compression over total travel: 0.05 with 0.2 up and 0.1
        // down gives about 0.17. Values outside the travel are clamped to 0 or 1.
        const float compression = travel > 0.0f ? mClamp((length - current) / travel, 0.0f, 1.0f) : 0.0f;
        const float range = sc->maxSteerAngle - sc->minSteerAngle;
        // Runs from 1 at the minimum steer angle to 0 at the maximum: for -30 to 30, an angle of
        // 15 gives 0.25. A support that can't steer reports 1.
        const float r = range > 0.0f ? 1.0f - (support->steerAngle - sc->minSteerAngle) / range : 1.0f;
        cEnumeration::Pair e1, e2;
        eSurfacePropertyTable::GetPairProperties(config->surface, support->groundSurface, &e1, &e2);
        gcEventStackData data(static_cast<float>(i), compression, support->wheelSpin, r, e1, e2);
        SendSupportMessage(data, support->groundGeom ? support->groundGeom->GetOwner() : nullptr,
                           support->contactPoint);
        // A handler may have changed the vehicle.
        if (GetGroundVehicle() != g) return;
    }
    *done = g->IsSleeping();
}

void gcGroundVehicleController::Replicate(gcReplicationVisitor* visitor) {
    ReplicateVehicle(visitor, &m_replicationGroup);
}

void gcGroundVehicleController::WriteNetMovement(cOutStream& stream, bool) const {
    const gcEntity* e = GetEntity();
    const gcEntityControllerCommonState* s = e ? e->GetCommonControllerState() : nullptr;
    if (!s) return;
    WriteNetPlace(stream);
    stream.Write(m_fThrottle, 5, 8, true);
    stream.Write(IsHeadingSteeringEnabled());
    // Only the input in use is sent. The flag just before it tells the reader which of the two
    // follows, so it has to be written first.
    if (IsHeadingSteeringEnabled()) stream.Write(2, s->desiredMotionDir, 9, 2, true);
    else stream.Write(m_fSteerAmount, 2, 8, true);
    WriteNetArtificialControl(stream, ArtificialAxes());
    stream.Write(IsBraking());
    gcSimulatedBodyStreams::WriteShape(stream, GetGroundVehicle(), true);
    WriteNetMotion(stream, true);
}

void gcGroundVehicleController::ReadNetMovement(cInStream& stream, bool fullState) {
    gcEntity* e = GetEntity();
    gcEntityControllerCommonState* s = e ? e->GetCommonControllerState() : nullptr;
    if (!s) return;
    // Everything is read into locals and stored only after the checks below. steer, motion and
    // desired start from the current values, so whichever of steer and motion the stream leaves
    // out stays unchanged.
    float position[3] = {}, rotation[3] = {}, throttle = 0.0f, steer = m_fSteerAmount, linear[3] = {},
          angular[3] = {};
    float motion[2] = {s->desiredMotionDir[0], s->desiredMotionDir[1]};
    float desired[3] = {s->desiredWorldHPR.x, s->desiredWorldHPR.y, s->desiredWorldHPR.z};
    bool heading = false, control[3] = {}, braking = false;
    int shape = 0;
    ReadNetPlace(stream, position, rotation);
    stream.Read(throttle, 5, 8, true);
    stream.Read(heading);
    if (heading) stream.Read(2, motion, 9, 2, true);
    else stream.Read(steer, 2, 8, true);
    ReadNetArtificialControl(stream, control, desired);
    stream.Read(braking);
    stream.Read(shape, 4, true);
    ReadNetMotion(stream, true, linear, angular);
    // A short stream or an unsound number drops the whole update before any of these values is
    // stored.
    if (stream.IsUnderflow() || !AreSoundNumbers(position, 3) || !AreSoundNumbers(rotation, 3) ||
        !AreSoundNumbers(&throttle, 1) || !AreSoundNumbers(&steer, 1) || !AreSoundNumbers(motion, 2) ||
        !AreSoundNumbers(desired, 3) || !AreSoundNumbers(linear, 3) || !AreSoundNumbers(angular, 3))
        return;
    ReceivePlace(position, rotation, fullState);
    m_fThrottle = throttle;
    EnableHeadingSteering(heading);
    s->desiredMotionDir[0] = motion[0];
    s->desiredMotionDir[1] = motion[1];
    m_fSteerAmount = steer;
    for (int axis = 0; axis < 3; ++axis) EnableArtificialHPRControl(axis, control[axis]);
    s->desiredWorldHPR = mVec3(desired[0], desired[1], desired[2]);
    ApplyBrakes(braking);
    eGroundVehicleController* g = GetGroundVehicle();
    if (!g) return;
    // A shape the controller lacks (a negative one among them) is refused.
    if (g->IsActivated()) g->ChangeShape(shape, mVec3(0.0f, 0.0f, 0.0f), false);
    // The received motion needs a body to act on. The vehicle is then woken, as a sleeping one may
    // have been at rest until this update.
    if (GetVehicleBody()) {
        ApplyNetMotion(linear, angular);
        g->SetSleepState(false, true);
    }
}

void gcGroundVehicleController::WriteMemCardMovement(cOutStream& stream) const {
    const gcEntity* e = GetEntity();
    const gcEntityControllerCommonState* s = e ? e->GetCommonControllerState() : nullptr;
    if (!s) return;
    e->GetLocalToWorld().Write(stream, 0, 0, 0, 0, false);
    stream.Write(m_fThrottle, true);
    stream.Write(IsHeadingSteeringEnabled());
    // Unlike the network form, the record holds the steer amount whether or not heading steering
    // is on, so both survive a save.
    gcDriveRecord drive;
    drive.TakeFrom(s);
    drive.steer = m_fSteerAmount;
    drive.braking = IsBraking();
    for (int axis = 0; axis < 3; ++axis) drive.control[axis] = IsArtificialHPRControlEnabled(axis);
    drive.Write(stream);
    gcSimulatedBodyStreams::WriteShape(stream, GetGroundVehicle(), false);
    WriteBodies(stream);
}

void gcGroundVehicleController::ReadMemCardMovement(cInStream& stream) {
    gcEntity* e = GetEntity();
    gcEntityControllerCommonState* s = e ? e->GetCommonControllerState() : nullptr;
    if (!s) return;
    mOCS frame;
    float throttle = 0.0f;
    bool heading = false;
    gcDriveRecord drive;
    int shape = 0;
    frame.Read(stream, 0, 0, 0, 0, false);
    stream.Read(throttle, true);
    stream.Read(heading);
    // The result is kept and tested later with the other checks, so the shape is still read from
    // its place in the stream.
    const bool sound = drive.Read(stream);
    stream.Read(shape, 4, false);
    if (!sound || stream.IsUnderflow() || !IsSoundFrame(frame) || !AreSoundNumbers(&throttle, 1))
        return;
    e->SnapTo(frame, true, false, false);
    m_fThrottle = throttle;
    EnableHeadingSteering(heading);
    drive.ApplyTo(s);
    m_fSteerAmount = drive.steer;
    ApplyBrakes(drive.braking);
    for (int axis = 0; axis < 3; ++axis) EnableArtificialHPRControl(axis, drive.control[axis]);
    // The shape is set before the bodies are read, matching the order in which
    // WriteMemCardMovement wrote them.
    if (eGroundVehicleController* g = GetGroundVehicle()) g->ChangeShape(shape, mVec3(0.0f, 0.0f, 0.0f), false);
    ReadBodies(stream);
}
