// The simple ground vehicle controller: the hand-over to the physics controller,
// steering and drift decisions along a followed path, support messages on landing
// and lifting off, and the streams.
#include "entity/gcSimpleGroundVehicleController.h"

#include <cmath>

#include "core/cReadBlock.h"
#include "core/cStream.h"
#include "entity/gcEntity.h"
#include "entity/gcRigidBodyController.h"
#include "math/mMath.h"
#include "navigation/ePath.h"
#include "physics/eRigidBodyState.h"
#include "physics/eSimpleGroundVehicleController.h"

// Drives the model's simple ground vehicle from the entity's side, in two halves around the
// physics step. Move hands over rotation, throttle, steering and control bits; PostPhysicsMove
// brings the simulated transform back and reports supports whose ground has changed.
// HandlePathAutoFollow sets only the steer amount that Move passes on, and CheckDriftStartStop
// gives advice without changing anything. The streams carry no tags, so each read must mirror its
// write step by step.
cDEFINE_TYPE(gcSimpleGroundVehicleController, gcVehicleController, 138231074u, "Simple Ground Vehicle Controller",
             nullptr, nullptr, 16, 0);

namespace {

// The bits Move sets or clears on each pass. The drift bits are left out so that Move does not end
// a drift.
constexpr uint8_t kPhysicsInputBits = eSimpleGroundVehicleController::kHeadingControl |
                                      eSimpleGroundVehicleController::kPitchControl |
                                      eSimpleGroundVehicleController::kRollControl |
                                      eSimpleGroundVehicleController::kBraking;

float SignOf(float x) { return x > 0.0f ? 1.0f : (x < 0.0f ? -1.0f : 0.0f); }

// The heading, in the entity's frame, of the followed path's lead point.
float LeadHeading(const gcEntity* e, const gcEntityControllerCommonState* s, const ePath* path) {
    // The result is in degrees, positive to the left; a lead point straight ahead gives 0.
    const ePathController& f = s->pathFollower;
    mVec3 lead;
    path->GetBiasedPosAtT(path->GetPathT(f.lead, f.channel), f.channel, f.biasChannel, f.bias, &lead);
    if (s->stateFlags & gcEntityControllerCommonState::kPathSnapHeight) lead.z += e->GetModel().GetColliderSnapHeight();
    const mOCS& frame = e->GetLocalToWorld();
    mVec3 local;
    local.XformInv(lead - frame.position, frame.basis);
    return local.GetH();
}

}  // namespace

bool gcSimpleGroundVehicleController::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 1);
    if (block.GetVersion() != 1 || !gcVehicleController::Read(file, pool)) {
        block.Skip();
        return false;
    }
    return !block.IsDamaged();
}

void gcSimpleGroundVehicleController::AssignCopy(const cBase* source) {
    const gcSimpleGroundVehicleController* o = dcast<const gcSimpleGroundVehicleController*>(source);
    if (!o) return;
    gcVehicleController::AssignCopy(source);
    // The record of what the supports last reported is not copied, since it belongs to each
    // controller's own vehicle.
    m_nSimpleGroundFlags = o->m_nSimpleGroundFlags;
    m_fDesiredSteerAmount = o->m_fDesiredSteerAmount;
    m_replicationGroup = o->m_replicationGroup;
}

const cType* gcSimpleGroundVehicleController::GetPhysicsControllerType() const {
    return eSimpleGroundVehicleController::Type();
}

eSimpleGroundVehicleController* gcSimpleGroundVehicleController::GetSimpleGroundVehicle() const {
    return dcast<eSimpleGroundVehicleController*>(GetVehicle());
}

void gcSimpleGroundVehicleController::Move(cTimeValue dt) {
    if (static_cast<int>(dt) <= 0) return;
    gcEntityController::Move(dt);
    gcEntity* e = GetEntity();
    gcEntityControllerCommonState* s = e ? e->GetCommonControllerState() : nullptr;
    eSimpleGroundVehicleController* v = GetSimpleGroundVehicle();
    if (!s || !v) return;
    ApplyRemoteCorrection(dt);
    const unsigned int axes = ArtificialAxes();
    // A sleeping body is not simulated, so throttle or a wanted rotation wakes it before the
    // inputs arrive. A steer amount alone wakes nothing, nor does anything here without power.
    if (m_bPowerEnabled && (m_fThrottle != 0.0f || NeedsRotation(axes))) v->SetSleepState(false, true);

    v->SetDesiredHPR(s->desiredWorldHPR);
    v->EnablePower(m_bPowerEnabled);
    v->SetTurnInput(mClamp(m_fDesiredSteerAmount, -1.0f, 1.0f));
    mVec3 direction;
    direction.SetHP(s->desiredMotionDir[0], s->desiredMotionDir[1]);
    v->SetVelocityScale(m_fThrottle, direction);
    // The drift bits are the physics controller's own.
    const uint8_t on = static_cast<uint8_t>(axes | (IsBraking() ? static_cast<unsigned int>(eSimpleGroundVehicleController::kBraking) : 0u));
    // Flags of 0x14, axis 1 with braking, give axes 0x2, and the brake joins as the physics
    // controller's own bit. The axes go in unconverted, so its three axis bits must have the same
    // values. Inputs that are not on are switched off explicitly.
    v->SetControlFlagsOnOff(on, static_cast<uint8_t>(kPhysicsInputBits & ~on));
}

// The answer starts as true, so it stays true when there is no vehicle to move or a message
// handler replaces it; otherwise it tells whether the vehicle sleeps.
void gcSimpleGroundVehicleController::PostPhysicsMove(cTimeValue dt, bool* done) {
    *done = true;
    gcEntity* e = GetEntity();
    gcEntityControllerCommonState* s = e ? e->GetCommonControllerState() : nullptr;
    eSimpleGroundVehicleController* v = GetSimpleGroundVehicle();
    if (!s || !v) return;
    mOCS t;
    v->PostUpdate(&t);
    ApplyMovement(dt, &t);
    // With neither axis 0 nor axis 1 under control, the desired rotation follows the real one, so
    // control switched on later starts from the present attitude and not from an old one.
    if (!v->IsArtificialHPRControlEnabled(0) && !v->IsArtificialHPRControlEnabled(1))
        e->GetLocalToWorld().basis.GetHPR(&s->desiredWorldHPR);

    const eSimpleGroundVehicleControllerConfig* config = v->GetSimpleConfig();
    // The report arrays have kMaxSupports entries, so supports past the fourth are not looked at.
    const int n = mMin(v->GetNumSupports(), kMaxSupports);
    for (int i = 0; i < n; ++i) {
        int index = i;
        // Unless the config says singleSupport, the first two change places: four supports are
        // visited as 1, 0, 2, 3. The message carries the loop number i, while the report arrays
        // are keyed by index.
        if (config && !config->singleSupport && i < 2 && n > 1) index = 1 - i;
        const eSimpleGroundVehicleSupport* support = v->GetSupport(index);
        if (!support) continue;
        const bool grounded = support->IsGrounded();
        if (support->groundSurface == m_reportedSurface[index] && grounded == m_bReportedGrounded[index]) continue;
        cEnumeration::Pair e1, e2;
        eSurfacePropertyTable::GetPairProperties(config ? config->surface : eSurfacePropertyTable::Pair(),
                                                 support->groundSurface, &e1, &e2);
        gcEventStackData data(static_cast<float>(i), grounded ? 1.0f : 0.0f, 0.0f, 0.0f, e1, e2);
        const mVec3 at = support->contactPoint;
        cBase* ground = support->groundGeom ? support->groundGeom->GetOwner() : nullptr;
        // Recorded before the message goes out, because a handler may end the loop by changing the
        // vehicle; the change already sent is then not sent again.
        m_reportedSurface[index] = support->groundSurface;
        m_bReportedGrounded[index] = grounded;
        SendSupportMessage(data, ground, at);
        // A handler may have changed the vehicle.
        if (GetSimpleGroundVehicle() != v) return;
    }
    *done = v->IsSleeping();
}

// Turns the lead point's heading into a steer amount from -1 to 1. The wanted turn rate r is twice
// the heading in radians over pathSpeedFactor: 45 degrees with a factor of 0.5 gives about 3.14.
// Without a vehicle or path the old steer amount stays.
void gcSimpleGroundVehicleController::HandlePathAutoFollow() {
    gcEntity* e = GetEntity();
    gcEntityControllerCommonState* s = e ? e->GetCommonControllerState() : nullptr;
    eSimpleGroundVehicleController* v = GetSimpleGroundVehicle();
    if (!s || !v) return;
    // A drift asked for but not yet under way decides the steering itself.
    if ((v->GetControlFlags() & eSimpleGroundVehicleController::kWantsToDrift) && !v->IsDrifting()) return;
    const ePath* path = s->pathFollower.path.Get();
    if (!path) return;
    float h = LeadHeading(e, s, path);
    if (v->IsDrifting()) h += v->GetDriftChassisAngle();
    // No speed factor: no turn rate to ask for.
    const float r = h != 0.0f && s->pathSpeedFactor != 0.0f ? 2.0f * h * kDegToRad / s->pathSpeedFactor : 0.0f;
    const eSimpleGroundVehicleControllerConfig* config = v->GetSimpleConfig();
    if (v->IsDrifting()) {
        // Makes rate positive when the path bends the way the drift goes, so one calculation
        // serves both sides; the final product with side restores the sign.
        const float side = v->IsDriftingLeft() ? 1.0f : -1.0f;
        const float rate = r * side;
        const float top = config ? config->maxSpeed : 0.0f;
        // Speed over radius is a turn rate: a top speed of 20 with inverse radii of 0.02 and 0.1
        // gives a band from 0.4 to 2.0.
        const float lo = top * v->GetInvWidestDriftRadius();
        const float hi = top * v->GetInvTightestDriftRadius();
        // The rate that needs no steering; a neutralDriftAmount of 0.25 puts it at 0.8 in that
        // band.
        const float mid = lo + (config ? config->neutralDriftAmount : 0.0f) * (hi - lo);
        // A band of no width answers with its limit.
        float t;
        // Each side of mid is scaled on its own: in the band 0.4, 0.8, 2.0 a rate of 1.4 gives 0.5
        // and a rate of 0.6 gives -0.5.
        if (rate >= mid) t = hi != mid ? (rate - mid) / (hi - mid) : SignOf(rate - mid);
        else t = mid != lo ? (rate - lo) / (mid - lo) - 1.0f : -1.0f;
        m_fDesiredSteerAmount = mClamp(side * t, -1.0f, 1.0f);
    } else {
        // The turn factor is the rate that full steering stands for: r of 0.6 against 1.2 steers
        // by 0.5. A factor of zero gives full steering towards the path.
        const float most = v->GetTurnFactor();
        m_fDesiredSteerAmount = most != 0.0f ? mClamp(r / most, -1.0f, 1.0f) : SignOf(r);
    }
}

// Measures how far the path bends between two points ahead. A drift starts above 20 degrees but
// holds down to 10, so a bend in between neither starts nor ends one.
float gcSimpleGroundVehicleController::CheckDriftStartStop() const {
    const gcEntity* e = GetEntity();
    const gcEntityControllerCommonState* s = e ? e->GetCommonControllerState() : nullptr;
    const eSimpleGroundVehicleController* v = GetSimpleGroundVehicle();
    const ePath* path = s ? s->pathFollower.path.Get() : nullptr;
    if (!path || !v) return 0.0f;
    const ePathController& f = s->pathFollower;
    const float g = f.target >= f.current ? 1.0f : -1.0f;
    const float length = path->GetLength(f.channel);
    const eSimpleGroundVehicleControllerConfig* config = v->GetSimpleConfig();
    const eRigidBodyState* body = v->GetChassis();
    // The distance covered while a drift builds up: speed 20 with a delay of 0.5 and a ramp of 1.0
    // gives 30.
    const float look = (body ? body->GetLinearVelocity().Length() : 0.0f) *
                       (config ? config->driftRampDelay + config->driftRampTime : 0.0f);
    const bool drifting = v->IsDrifting();
    const float side = v->IsDriftingLeft() ? 1.0f : -1.0f;
    // Going forward from 100 with a look of 30, the points are 130 and 160, or 110 and 160 when
    // already drifting. Clamping can make them meet at the path's end, where a running drift is
    // kept.
    const float a = mClamp(f.current + g * (drifting ? 10.0f : look), 0.0f, length);
    const float b = mClamp(f.current + g * (30.0f + look), 0.0f, length);
    if (b == a) return drifting ? side : 0.0f;

    mOCS frame;
    mVec3 ahead;
    path->GetBiasedCurveOCSAtT(path->GetPathT(a, f.channel), f.channel, f.biasChannel, f.bias, &frame);
    path->GetBiasedPosAtT(path->GetPathT(b, f.channel), f.channel, f.biasChannel, f.bias, &ahead);
    mVec3 d;
    d.XformInv(ahead, frame);
    // Two looks at the same place give no direction, so no turn.
    float turn = 0.0f;
    if (d.Normalize() > 0.0f) {
        // Towards the path's start b lies behind a in the curve's frame; the flip makes a straight
        // path read as 0 and not as 180 degrees.
        if (a > b) d = d * -1.0f;
        // On an arc the chord leaves the tangent at half the angle turned, so a chord at 15
        // degrees means a bend of 30.
        turn = 2.0f * d.GetH();
    }
    if (drifting) {
        // A left drift stops for a bend of 8 or of -30 and goes on for one of 30.
        if (mAbs(turn) < 10.0f || (turn >= 0.0f) != (side > 0.0f)) return 0.0f;
        return turn >= 0.0f ? 1.0f : -1.0f;
    }
    const float h = LeadHeading(e, s, path);
    // The lead point must lie to the same side as the bend: a bend of 25 with the lead at -3
    // starts nothing.
    if (mAbs(turn) > 20.0f && (turn >= 0.0f) == (h >= 0.0f)) return turn >= 0.0f ? 1.0f : -1.0f;
    return 0.0f;
}

void gcSimpleGroundVehicleController::Replicate(gcReplicationVisitor* visitor) {
    ReplicateVehicle(visitor, &m_replicationGroup);
}

void gcSimpleGroundVehicleController::WriteNetMovement(cOutStream& stream, bool) const {
    const gcEntity* e = GetEntity();
    const gcEntityControllerCommonState* s = e ? e->GetCommonControllerState() : nullptr;
    if (!s) return;
    const eSimpleGroundVehicleController* v = GetSimpleGroundVehicle();
    const eSimpleGroundVehicleControllerConfig* config = v ? v->GetSimpleConfig() : nullptr;
    WriteNetPlace(stream);
    gcSimulatedBodyStreams::WriteShape(stream, v, true);
    stream.Write(m_fThrottle, 5, 8, true);
    // Nothing in the stream tells which form was written, so both ends need the same
    // directionInput.
    if (config && config->directionInput) stream.Write(2, s->desiredMotionDir, 12, 10, true);
    else stream.Write(m_fDesiredSteerAmount, 2, 8, true);
    WriteNetArtificialControl(stream, ArtificialAxes());
    stream.Write(IsBraking());
    // A power equal to the authored one costs a single bit, and the reader then takes the value
    // from its own config.
    const float powers[2] = {v ? v->GetAccelPower() : 0.0f, v ? v->GetDecelPower() : 0.0f};
    const float authored[2] = {config ? config->accelPower : 0.0f, config ? config->decelPower : 0.0f};
    for (int i = 0; i < 2; ++i) {
        stream.Write(powers[i] == authored[i]);
        if (powers[i] != authored[i]) stream.Write(powers[i], 12, 6, true);
    }
    WriteNetMotion(stream, true);
}

void gcSimpleGroundVehicleController::ReadNetMovement(cInStream& stream, bool fullState) {
    gcEntity* e = GetEntity();
    gcEntityControllerCommonState* s = e ? e->GetCommonControllerState() : nullptr;
    if (!s) return;
    eSimpleGroundVehicleController* v = GetSimpleGroundVehicle();
    const eSimpleGroundVehicleControllerConfig* config = v ? v->GetSimpleConfig() : nullptr;
    // Everything is read into locals and checked as a whole, so a short stream or an unsound
    // number changes nothing. The steer amount starts from the present one because the direction
    // form does not carry it.
    float position[3] = {}, rotation[3] = {}, throttle = 0.0f, steer = m_fDesiredSteerAmount, linear[3] = {},
          angular[3] = {};
    float motion[2] = {s->desiredMotionDir[0], s->desiredMotionDir[1]};
    float desired[3] = {s->desiredWorldHPR.x, s->desiredWorldHPR.y, s->desiredWorldHPR.z};
    float powers[2] = {config ? config->accelPower : 0.0f, config ? config->decelPower : 0.0f};
    bool control[3] = {}, braking = false;
    int shape = 0;
    ReadNetPlace(stream, position, rotation);
    stream.Read(shape, 4, true);
    stream.Read(throttle, 5, 8, true);
    if (config && config->directionInput) stream.Read(2, motion, 12, 10, true);
    else stream.Read(steer, 2, 8, true);
    ReadNetArtificialControl(stream, control, desired);
    stream.Read(braking);
    for (float& p : powers) {
        bool same = false;
        stream.Read(same);
        if (!same) stream.Read(p, 12, 6, true);
    }
    ReadNetMotion(stream, true, linear, angular);
    if (stream.IsUnderflow() || !AreSoundNumbers(position, 3) || !AreSoundNumbers(rotation, 3) ||
        !AreSoundNumbers(&throttle, 1) || !AreSoundNumbers(&steer, 1) || !AreSoundNumbers(motion, 2) ||
        !AreSoundNumbers(desired, 3) || !AreSoundNumbers(powers, 2) || !AreSoundNumbers(linear, 3) ||
        !AreSoundNumbers(angular, 3))
        return;
    ReceivePlace(position, rotation, fullState);
    m_fThrottle = throttle;
    s->desiredMotionDir[0] = motion[0];
    s->desiredMotionDir[1] = motion[1];
    m_fDesiredSteerAmount = steer;
    for (int axis = 0; axis < 3; ++axis) EnableArtificialHPRControl(axis, control[axis]);
    s->desiredWorldHPR = mVec3(desired[0], desired[1], desired[2]);
    ApplyBrakes(braking);
    if (!v) return;
    // A shape the controller lacks (a negative one among them) is refused.
    if (v->IsActivated()) v->ChangeShape(shape, mVec3(0.0f, 0.0f, 0.0f), false);
    v->SetAccelPower(powers[0]);
    v->SetDecelPower(powers[1]);
    ApplyNetMotion(linear, angular);
}

void gcSimpleGroundVehicleController::WriteMemCardMovement(cOutStream& stream) const {
    const gcEntity* e = GetEntity();
    const gcEntityControllerCommonState* s = e ? e->GetCommonControllerState() : nullptr;
    if (!s) return;
    const eSimpleGroundVehicleController* v = GetSimpleGroundVehicle();
    e->GetLocalToWorld().Write(stream, 0, 0, 0, 0, false);
    stream.Write(m_fThrottle, true);
    gcDriveRecord drive;
    drive.TakeFrom(s);
    // Steering, braking and the axis flags live in this class and not in the common state, so they
    // are filled in after TakeFrom.
    drive.steer = m_fDesiredSteerAmount;
    drive.braking = IsBraking();
    for (int axis = 0; axis < 3; ++axis) drive.control[axis] = IsArtificialHPRControlEnabled(axis);
    drive.Write(stream);
    gcSimulatedBodyStreams::WriteShape(stream, v, false);
    stream.Write(v ? v->GetAccelPower() : 0.0f, true);
    stream.Write(v ? v->GetDecelPower() : 0.0f, true);
    WriteBodies(stream);
}

void gcSimpleGroundVehicleController::ReadMemCardMovement(cInStream& stream) {
    gcEntity* e = GetEntity();
    gcEntityControllerCommonState* s = e ? e->GetCommonControllerState() : nullptr;
    if (!s) return;
    mOCS frame;
    float throttle = 0.0f, powers[2] = {};
    gcDriveRecord drive;
    int shape = 0;
    frame.Read(stream, 0, 0, 0, 0, false);
    stream.Read(throttle, true);
    const bool sound = drive.Read(stream);
    stream.Read(shape, 4, false);
    stream.Read(powers[0], true);
    stream.Read(powers[1], true);
    // A refusal here comes before the entity is touched and leaves the body records unread.
    if (!sound || stream.IsUnderflow() || !IsSoundFrame(frame) ||
        !AreSoundNumbers(&throttle, 1) || !AreSoundNumbers(powers, 2))
        return;
    e->SnapTo(frame, true, false, false);
    m_fThrottle = throttle;
    drive.ApplyTo(s);
    m_fDesiredSteerAmount = drive.steer;
    ApplyBrakes(drive.braking);
    for (int axis = 0; axis < 3; ++axis) EnableArtificialHPRControl(axis, drive.control[axis]);
    if (eSimpleGroundVehicleController* v = GetSimpleGroundVehicle()) {
        v->ChangeShape(shape, mVec3(0.0f, 0.0f, 0.0f), false);
        v->SetAccelPower(powers[0]);
        v->SetDecelPower(powers[1]);
    }
    // The bodies come last, after the values above have been applied; trouble in their records
    // does not undo those.
    ReadBodies(stream);
}
