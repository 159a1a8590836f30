// The vehicle base (selection of the physics controller, the shared remote
// correction, replication and saved-game pieces) and the air vehicle controller.
#include "entity/gcVehicleController.h"

#include <cmath>

#include "core/cReadBlock.h"
#include "core/cStream.h"
#include "entity/gcEntity.h"
#include "entity/gcReplicationVisitor.h"
#include "entity/gcRigidBodyController.h"
#include "math/mMath.h"
#include "math/mQuat.h"
#include "physics/eAirVehicleController.h"
#include "physics/eGroundVehicleController.h"
#include "physics/eRigidBodyState.h"
#include "physics/eSimpleGroundVehicleController.h"
#include "scene/eAnimation.h"

// Drives vehicle entities through a physics controller that exists while this controller is
// selected. Each frame Move spreads out pending network error, turns throttle and direction (or
// animation movement) into a wanted velocity, and hands that to physics; PostPhysicsMove then
// brings the simulated frame back to the entity. Movement is streamed in two layouts, a compact
// fixed-point one for the network and full floats for saved games, and each reader must mirror its
// writer field by field. The air vehicle's readers check the values before applying them. State
// shared between these steps, such as desired angles and remaining correction, lives in the
// entity's common controller state.
cDEFINE_TYPE_NO_FACTORY(gcVehicleController, gcCreatureController, 572, "Vehicle Controller", nullptr, nullptr, 0, 0);
cDEFINE_TYPE(gcAirVehicleController, gcVehicleController, 2502284766u, "Air Vehicle Controller", nullptr, nullptr,
             16, 0);

namespace {

const mVec3 kNoOffset(0.0f, 0.0f, 0.0f);


}  // namespace

// --- Shared stream pieces ----------------------------------------------------------------------

void gcDriveRecord::Write(cOutStream& stream) const {
    // This order is the format: Read takes the fields back in the same sequence, and neither side
    // writes a tag or a length.
    stream.Write(3, desired, true);
    stream.Write(3, motion, true);
    stream.Write(steer, true);
    stream.Write(braking);
    for (bool c : control) stream.Write(c);
}

bool gcDriveRecord::Read(cInStream& stream) {
    stream.Read(3, desired, true);
    stream.Read(3, motion, true);
    stream.Read(steer, true);
    stream.Read(braking);
    for (bool& c : control) stream.Read(c);
    // The fields have already been overwritten when this verdict is formed, so a record whose Read
    // returned false must not be applied.
    return !stream.IsUnderflow() && gcEntityController::AreSoundNumbers(desired, 3) &&
           gcEntityController::AreSoundNumbers(motion, 3) && gcEntityController::AreSoundNumbers(&steer, 1);
}

void gcDriveRecord::ApplyTo(gcEntityControllerCommonState* s) const {
    s->desiredWorldHPR = mVec3(desired[0], desired[1], desired[2]);
    s->desiredMotionDir[0] = motion[0];
    s->desiredMotionDir[1] = motion[1];
    // The third motion value is the first local direction, not a third part of the world
    // direction. Steering, braking and the control flags are not handed over here; the caller has
    // to take them from the record.
    s->desiredLocalMotionDir[0] = motion[2];
}

void gcDriveRecord::TakeFrom(const gcEntityControllerCommonState* s) {
    desired[0] = s->desiredWorldHPR.x;
    desired[1] = s->desiredWorldHPR.y;
    desired[2] = s->desiredWorldHPR.z;
    motion[0] = s->desiredMotionDir[0];
    motion[1] = s->desiredMotionDir[1];
    motion[2] = s->desiredLocalMotionDir[0];
}

void gcVehicleController::WriteNetPlace(cOutStream& stream) const {
    // Needs an entity; WriteNetMovement makes sure of one before calling.
    const mOCS& f = GetEntity()->GetLocalToWorld();
    mVec3 hpr;
    f.basis.GetHPR(&hpr);
    const float position[3] = {f.position.x, f.position.y, f.position.z}, rotation[3] = {hpr.x, hpr.y, hpr.z};
    // Positions keep 11 fraction bits, steps of 1/2048, while the angles keep 2, steps of 0.25.
    // ReadNetPlace must use the same widths.
    stream.Write(3, position, 14, 11, true);
    stream.Write(3, rotation, 9, 2, true);
}

void gcVehicleController::ReadNetPlace(cInStream& stream, float* position, float* rotation) {
    stream.Read(3, position, 14, 11, true);
    stream.Read(3, rotation, 9, 2, true);
}

void gcVehicleController::WriteNetMotion(cOutStream& stream, bool withAngular) const {
    const eVehicleController* v = GetVehicle();
    const eRigidBodyState* body = GetVehicleBody();
    // Velocities are sent only for a body that is awake and activated. Otherwise one false flag
    // stands for the whole motion part.
    const bool moving = v && body && !v->IsSleeping() && v->IsActivated();
    stream.Write(moving);
    if (!moving) return;
    const mVec3& lv = body->GetLinearVelocity();
    const mVec3& av = body->GetAngularVelocity();
    const float linear[3] = {lv.x, lv.y, lv.z}, angular[3] = {av.x, av.y, av.z};
    stream.Write(3, linear, 12, 10, false);
    if (withAngular) stream.Write(3, angular, 12, 10, false);
}

void gcVehicleController::ReadNetMotion(cInStream& stream, bool withAngular, float* linear, float* angular) {
    bool moving = false;
    stream.Read(moving);
    // The arrays are left as the caller set them, so a caller that wants "not moving" to mean zero
    // velocity has to clear them first.
    if (!moving) return;
    stream.Read(3, linear, 12, 10, false);
    if (withAngular) stream.Read(3, angular, 12, 10, false);
}

void gcVehicleController::ApplyNetMotion(const float* linear, const float* angular) {
    eRigidBodyState* body = GetVehicleBody();
    if (!body) return;
    body->SetLinearVelocity(mVec3(linear[0], linear[1], linear[2]));
    // A null angular pointer means the stream carried no spin, and the body keeps the one it has.
    if (angular) body->SetAngularVelocity(mVec3(angular[0], angular[1], angular[2]));
}

void gcVehicleController::WriteNetArtificialControl(cOutStream& stream, unsigned int axes) const {
    // Three flags go out for bits 0 to 2, e.g. axes 0x5 gives true, false, true. The reader
    // decides from these flags alone whether angles follow, so axes must not hold other bits.
    for (int axis = 0; axis < 3; ++axis) stream.Write((axes & (1u << axis)) != 0);
    if (!axes) return;
    const mVec3& d = GetEntity()->GetCommonControllerState()->desiredWorldHPR;
    const float desired[3] = {d.x, d.y, d.z};
    stream.Write(3, desired, 9, 2, true);
}

void gcVehicleController::ReadNetArtificialControl(cInStream& stream, bool* control, float* desired) {
    for (int axis = 0; axis < 3; ++axis) stream.Read(control[axis]);
    // With no axis under control no angles were written, and desired keeps what the caller put
    // there.
    if (control[0] || control[1] || control[2]) stream.Read(3, desired, 9, 2, true);
}

// --- Vehicle base ------------------------------------------------------------------------------

gcVehicleController::~gcVehicleController() {
    if (!IsPhysicsBased()) return;
    // Switched off first and then released, the same order as in OnDeselected.
    ActivatePhysicsController(false);
    SetPhysicsController(nullptr);
}

bool gcVehicleController::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 1);
    if (block.GetVersion() != 1 || !gcCreatureController::Read(file, pool)) {
        block.Skip();
        return false;
    }
    return !block.IsDamaged();
}

void gcVehicleController::AssignCopy(const cBase* source) {
    const gcVehicleController* o = dcast<const gcVehicleController*>(source);
    // The cast comes before the base copy here, so a source that is not a vehicle controller
    // changes nothing at all.
    if (!o) return;
    gcEntityController::AssignCopy(source);
    m_fThrottle = o->m_fThrottle;
    m_bPowerEnabled = o->m_bPowerEnabled;
}

void gcVehicleController::OnSelected() {
    // The physics controller has to be set before it can be activated. For an entity that is not
    // active yet it is only set, and stays switched off here.
    SetPhysicsController(GetPhysicsControllerType());
    gcEntity* e = GetEntity();
    if (e && e->IsActive()) ActivatePhysicsController(true);
    gcEntityController::OnSelected();
}

void gcVehicleController::OnDeselected() {
    // The reverse of OnSelected: the base is told first, while the physics controller is still in
    // place, and that is released last.
    gcEntityController::OnDeselected();
    gcEntity* e = GetEntity();
    if (e && e->IsActive()) ActivatePhysicsController(false);
    SetPhysicsController(nullptr);
}

int gcVehicleController::SetShape(int shape, const mVec3& size, bool flag) {
    eVehicleController* v = GetVehicle();
    // Without a vehicle the result is 0, the same type of answer ChangeShape gives.
    return v ? v->ChangeShape(shape, size, flag) : 0;
}

eVehicleController* gcVehicleController::GetVehicle() const {
    const gcEntity* e = GetEntity();
    // Looks at the model's current physics controller on each call, so the result must not be kept
    // across a selection change. Another kind of controller gives null.
    return e ? dcast<eVehicleController*>(e->GetModel().GetCurrentPhysicsController()) : nullptr;
}

eRigidBodyState* gcVehicleController::GetVehicleBody() const {
    eVehicleController* v = GetVehicle();
    if (!v) return nullptr;
    // Each vehicle kind keeps its chassis in its own class, so the kind is tried case by case. A
    // new kind must be added here, or its network motion and correction velocities are silently
    // left out.
    if (const eAirVehicleController* a = dcast<const eAirVehicleController*>(v)) return a->GetChassis();
    if (const eGroundVehicleController* g = dcast<const eGroundVehicleController*>(v)) return g->GetChassis();
    if (const eSimpleGroundVehicleController* s = dcast<const eSimpleGroundVehicleController*>(v))
        return s->GetChassis();
    return nullptr;
}

void gcVehicleController::PostPhysicsMove(cTimeValue dt, bool* done) {
    *done = true;
    // With no vehicle or entity the flag stays true, so nothing is reported as still moving.
    // Otherwise it is true only once the vehicle sleeps.
    eVehicleController* v = GetVehicle();
    if (!v || !GetEntity()) return;
    mOCS t;
    v->PostUpdate(&t);
    ApplyMovement(dt, &t);
    *done = v->IsSleeping();
}

void gcVehicleController::WriteMovement(cOutStream& stream, bool memoryCard, bool network, bool fullState) const {
    // Network wins when both flags are set, and with neither flag nothing is written. ReadMovement
    // chooses in the same way, so both ends need the same flags.
    if (network) WriteNetMovement(stream, fullState);
    else if (memoryCard) WriteMemCardMovement(stream);
}

void gcVehicleController::ReadMovement(cInStream& stream, bool memoryCard, bool network, bool fullState) {
    if (network) ReadNetMovement(stream, fullState);
    else if (memoryCard) ReadMemCardMovement(stream);
}

void gcVehicleController::ApplyRemoteCorrection(cTimeValue dt) {
    gcEntity* e = GetEntity();
    gcEntityControllerCommonState* s = e ? e->GetCommonControllerState() : nullptr;
    eVehicleController* v = GetVehicle();
    // Only remotely controlled vehicles are corrected. The test on the step count also keeps the
    // division below from dividing by zero.
    if (!s || !v || e->IsLocallyControlled() || s->correctionSteps <= 0) return;
    // Taking 1/n of what remains gives equal shares: an error of 4 over 4 steps gives 1 of 4, 1 of
    // 3, 1 of 2 and then all of the last 1, so nothing is left over.
    const float k = 1.0f / static_cast<float>(s->correctionSteps);
    const mVec3 position = s->remoteCorrection * k;
    const mVec3 rotation = s->remoteRotationCorrection * k;
    s->remoteCorrection.Sub(position);
    s->remoteRotationCorrection.Sub(rotation);
    --s->correctionSteps;
    // The share becomes the velocity that covers it in one frame: 1 unit in 0.05 s is 20 units per
    // second. The time step must not be zero, which Move ensures.
    const float inv = 1.0f / dt.GetSeconds();
    if (eRigidBodyState* body = GetVehicleBody()) {
        // Added to what is already there, so a correction velocity set by other code in the same
        // frame is kept.
        body->SetErrorLinearVelocity(body->GetErrorLinearVelocity() + position * inv);
        body->SetCorrectionAngularVelocity(body->GetCorrectionAngularVelocity() + rotation * inv);
    }
    // A sleeping body would not act on the correction velocities, so the vehicle is woken for each
    // step.
    v->SetSleepState(false, true);
}

bool gcVehicleController::NeedsRotation(unsigned int axes) const {
    const gcEntity* e = GetEntity();
    const gcEntityControllerCommonState* s = e ? e->GetCommonControllerState() : nullptr;
    if (!s) return false;
    mVec3 now;
    e->GetLocalToWorld().basis.GetHPR(&now);
    // Bits 0 to 2 of axes pick the angles in HPR order. One picked angle further off than
    // kWakeTurn is enough, and smaller differences do not keep a resting vehicle awake.
    for (int i = 0; i < 3; ++i)
        if ((axes & (1u << i)) && mAbs(mDeltaHeading(now[i], s->desiredWorldHPR[i])) > kWakeTurn) return true;
    return false;
}

void gcVehicleController::ReceivePlace(const float* position, const float* rotation, bool fullState) {
    gcEntity* e = GetEntity();
    gcEntityControllerCommonState* s = e ? e->GetCommonControllerState() : nullptr;
    if (!s) return;
    mOCS frame;
    frame.position = mVec3(position[0], position[1], position[2]);
    frame.basis.SetHPR(rotation[0], rotation[1], rotation[2]);
    const mOCS& now = e->GetLocalToWorld();
    s->receivedPosition = frame.position;
    // The error is measured against the present frame and replaces any remainder of an earlier
    // one; old and new errors do not add up.
    s->remoteCorrection = frame.position - now.position;
    mVec3 axis(0.0f, 0.0f, 0.0f);
    float angle = 0.0f;
    now.basis.GetAxisAngleTo(frame.basis, &axis, &angle);
    // The angle comes in degrees and is stored as an axis scaled by radians, the form
    // ApplyRemoteCorrection turns into an angular velocity.
    s->remoteRotationCorrection = axis * (angle * kDegToRad);
    // Compared as squares, which saves the root. Only distance counts: a large turn alone is still
    // spread over the correction steps.
    const bool snap = fullState || s->remoteCorrection.LengthSquared() > kSnapDistance * kSnapDistance;
    if (!snap) {
        s->correctionSteps = kCorrectionSteps;
        return;
    }
    if (fullState) e->SnapTo(frame, true, false, false);
    else e->SnapTo(frame, false, true, false);
    // The snap took the whole error.
    s->remoteCorrection = mVec3(0.0f, 0.0f, 0.0f);
    // Error and step count are cleared together, or the next Move would push the vehicle past the
    // place it was just set to.
    s->remoteRotationCorrection = mVec3(0.0f, 0.0f, 0.0f);
    s->correctionSteps = 0;
}

void gcVehicleController::SendSupportMessage(const gcEventStackData& data, cBase* ground, const mVec3& at) {
    gcEntity* e = GetEntity();
    // Only the position is meaningful in this frame; the rotation stays identity.
    mOCS frame = mOCS::Identity();
    frame.position = at;
    gcEventParams params(e, ground, &frame);
    e->Send(static_cast<gcStateMessages::gcSystemMessage>(kSupportMessage), params, data);
}

void gcVehicleController::ReplicateVehicle(gcReplicationVisitor* visitor, gcReplicationGroup* group) {
    gcEntity* e = GetEntity();
    const cType* type = GetPhysicsControllerType();
    // Found by type and not through GetVehicle, so the state can be exchanged even while another
    // physics controller is the current one.
    eVehicleController* v =
        e ? dcast<eVehicleController*>(e->GetModel().GetPhysicsControllerByType(type)) : nullptr;
    if (visitor->IsWriteOp()) {
        cOutStream* out = visitor->BeginWrite(group, 1);
        if (!out) return;
        gcSimulatedBodyStreams::WriteMasks(*out, v);
        // The power flag exists only when the writer had a vehicle. The reader learns this from
        // the result of ReadMasks, not from its own vehicle.
        if (v) out->Write(v->IsPowerEnabled());
        visitor->EndWrite();
        return;
    }
    cInStream* in = visitor->BeginRead(group);
    if (!in) return;
    if (gcSimulatedBodyStreams::ReadMasks(*in, v)) {
        bool power = false;
        // Read even when there is no vehicle on this side, to keep the stream in step; only
        // applying it needs one.
        in->Read(power);
        if (v && !in->IsUnderflow()) v->EnablePower(power);
    }
    visitor->EndRead();
}

void gcVehicleController::WriteBodies(cOutStream& stream) const {
    const eVehicleController* v = GetVehicle();
    const int n = gcSimulatedBodyStreams::CountBodies(v);
    // Six bits hold counts from 0 to 63, so a vehicle must stay within that number of bodies.
    stream.Write(static_cast<unsigned char>(n), 6, false);
    stream.Write(v && v->IsSleeping());
    WriteBodyRecords(stream, v, n);
}

void gcVehicleController::ReadBodies(cInStream& stream) {
    eVehicleController* v = GetVehicle();
    unsigned char n = 0;
    bool sleeping = false;
    stream.Read(n, 6, false);
    stream.Read(sleeping);
    if (stream.IsUnderflow()) return;
    if (v) v->SetSleepState(sleeping, false);
    // The count from the stream is passed on, not this vehicle's own, because the number of
    // records was fixed by the writer.
    ReadBodyRecords(stream, v, n);
}

// --- Air vehicle -------------------------------------------------------------------------------

bool gcAirVehicleController::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 1);
    if (block.GetVersion() != 1 || !gcVehicleController::Read(file, pool)) {
        block.Skip();
        return false;
    }
    return !block.IsDamaged();
}

void gcAirVehicleController::AssignCopy(const cBase* source) {
    const gcAirVehicleController* o = dcast<const gcAirVehicleController*>(source);
    if (!o) return;
    gcVehicleController::AssignCopy(source);
    // Copied on top of what the vehicle base copies, so the new controller starts with the
    // source's replication state.
    m_replicationGroup = o->m_replicationGroup;
}

const cType* gcAirVehicleController::GetPhysicsControllerType() const { return eAirVehicleController::Type(); }

eAirVehicleController* gcAirVehicleController::GetAirVehicle() const {
    return dcast<eAirVehicleController*>(GetVehicle());
}

void gcAirVehicleController::UpdateDesiredMotion(cTimeValue dt, mVec3* velocity, bool* exact, bool* animationTurns) {
    gcEntity* e = GetEntity();
    gcEntityControllerCommonState* s = e ? e->GetCommonControllerState() : nullptr;
    eAirVehicleController* a = GetAirVehicle();
    // The three outputs are untouched on this path, and exact is also left alone without root
    // motion. The caller must set all of them beforehand, as Move does.
    if (!s || !a) return;
    const eAnimation* anim = e->GetAnimation();
    const bool rootMotion = anim && anim->GetFlag(eAnimation::kFlag02);
    const bool turns = anim && anim->GetFlag(eAnimation::kFlag10);
    mVec3 delta(0.0f, 0.0f, 0.0f);
    mQuat root = mQuat::Identity();
    if (rootMotion || turns) e->GetModel().CalcMeshRootDelta(dt, &delta, &root);
    const mBasis& basis = e->GetLocalToWorld().basis;
    if (rootMotion) {
        delta = delta * s->speedScale;
        // The throttle scales only the y part of the animation's movement. With y 0.1, throttle
        // 0.5, speed scale 1 and a step of 0.05 s, the local y speed is 0.05 / 0.05 = 1 unit per
        // second.
        delta.y *= m_fThrottle;
        mVec3 world;
        world.Xform(delta, basis);
        *velocity = world * (1.0f / dt.GetSeconds());
        *exact = anim->GetFlag(eAnimation::kFlag40);
    } else {
        // Without root motion the throttle is a fraction of the configured top speed: 0.5 of 40
        // gives 20 along the desired direction. A missing config gives zero velocity.
        const eAirVehicleControllerConfig* config = a->GetAirConfig();
        mVec3 dir;
        dir.SetHP(s->desiredMotionDir[0], s->desiredMotionDir[1]);
        *velocity = dir * (m_fThrottle * (config ? config->maxSpeed : 0.0f));
    }
    *animationTurns = false;
    if (turns) {
        *animationTurns = true;
        // Only the controlling side takes its desired angles from the animation. Elsewhere they
        // arrive by stream and must not be overwritten here.
        if (e->IsLocallyControlled()) {
            mBasis turn, turned;
            turn.SetQuat(root);
            turned.Xform(turn, basis);
            turned.GetHPR(&s->desiredWorldHPR);
        }
    }
}

void gcAirVehicleController::Move(cTimeValue dt) {
    // Later steps divide by the time step, both for the correction and for root motion, so an
    // empty or negative one ends here.
    if (static_cast<int>(dt) <= 0) return;
    gcEntityController::Move(dt);
    gcEntity* e = GetEntity();
    gcEntityControllerCommonState* s = e ? e->GetCommonControllerState() : nullptr;
    eAirVehicleController* a = GetAirVehicle();
    if (!s || !a) return;
    ApplyRemoteCorrection(dt);
    mVec3 velocity(0.0f, 0.0f, 0.0f);
    bool exact = false, turns = false;
    // Must come before the wake test and SetDesiredHPR, as it can replace the desired angles that
    // both of them use.
    UpdateDesiredMotion(dt, &velocity, &exact, &turns);
    // Wakes the vehicle only if it has power and something to do: a wanted velocity, or a turn on
    // one of the three axes (0x7). Without this a sleeping vehicle would ignore new input, and
    // waking it always would never let it rest.
    if (m_bPowerEnabled && (velocity.LengthSquared() > 0.0f || NeedsRotation(0x7))) a->SetSleepState(false, true);
    a->EnablePower(m_bPowerEnabled);
    a->SetDesiredHPR(s->desiredWorldHPR);
    a->SetDesiredVelocity(velocity);
    a->SetVelocityOverride(exact);
    a->SetOrientationOverride(turns);
}

void gcAirVehicleController::Replicate(gcReplicationVisitor* visitor) { ReplicateVehicle(visitor, &m_replicationGroup); }

void gcAirVehicleController::WriteNetMovement(cOutStream& stream, bool) const {
    const gcEntity* e = GetEntity();
    const gcEntityControllerCommonState* s = e ? e->GetCommonControllerState() : nullptr;
    if (!s) return;
    const float desired[3] = {s->desiredWorldHPR.x, s->desiredWorldHPR.y, s->desiredWorldHPR.z};
    WriteNetPlace(stream);
    stream.Write(m_fThrottle, 5, 8, true);
    stream.Write(3, desired, 9, 2, true);
    // The direction is sent only when the throttle is not zero at the 8 fraction bits it was sent
    // with. A throttle of 0.001 is about 0.26 of a step and arrives as 0, so testing the raw float
    // would put reader and writer out of step.
    if (!cOutStream::IsZero(m_fThrottle, 8)) stream.Write(2, s->desiredMotionDir, 9, 2, true);
    gcSimulatedBodyStreams::WriteShape(stream, GetAirVehicle(), true);
    WriteNetMotion(stream, false);
}

void gcAirVehicleController::ReadNetMovement(cInStream& stream, bool fullState) {
    gcEntity* e = GetEntity();
    gcEntityControllerCommonState* s = e ? e->GetCommonControllerState() : nullptr;
    if (!s) return;
    float position[3] = {}, rotation[3] = {}, desired[3] = {}, throttle = 0.0f, linear[3] = {};
    // Starts from the present direction, because the stream leaves it out at zero throttle; the
    // vehicle then keeps the direction it had.
    float motion[2] = {s->desiredMotionDir[0], s->desiredMotionDir[1]};
    int shape = 0;
    ReadNetPlace(stream, position, rotation);
    stream.Read(throttle, 5, 8, true);
    stream.Read(3, desired, 9, 2, true);
    if (throttle != 0.0f) stream.Read(2, motion, 9, 2, true);
    stream.Read(shape, 4, true);
    ReadNetMotion(stream, false, linear, nullptr);
    // A short or damaged stream applies nothing.
    if (stream.IsUnderflow() || !AreSoundNumbers(position, 3) || !AreSoundNumbers(rotation, 3) ||
        !AreSoundNumbers(desired, 3) || !AreSoundNumbers(&throttle, 1) || !AreSoundNumbers(motion, 2) ||
        !AreSoundNumbers(linear, 3))
        return;
    // Nothing in the entity has changed up to here. The new place is compared with the current
    // frame, and either snaps or starts a spread correction.
    ReceivePlace(position, rotation, fullState);
    m_fThrottle = throttle;
    s->desiredWorldHPR = mVec3(desired[0], desired[1], desired[2]);
    s->desiredMotionDir[0] = motion[0];
    s->desiredMotionDir[1] = motion[1];
    eAirVehicleController* a = GetAirVehicle();
    // A shape the controller lacks (a negative one among them) is refused.
    if (a && a->IsActivated()) a->ChangeShape(shape, kNoOffset, false);
    // If the sender was not moving, linear still holds its zeros, which stops the body. The spin
    // is not part of this stream and stays.
    ApplyNetMotion(linear, nullptr);
}

void gcAirVehicleController::WriteMemCardMovement(cOutStream& stream) const {
    const gcEntity* e = GetEntity();
    const gcEntityControllerCommonState* s = e ? e->GetCommonControllerState() : nullptr;
    if (!s) return;
    e->GetLocalToWorld().Write(stream, 0, 0, 0, 0, false);
    // Full floats are used here, and the direction is written even at zero throttle, so the layout
    // has no conditional parts before the shape.
    stream.Write(m_fThrottle, true);
    const float desired[3] = {s->desiredWorldHPR.x, s->desiredWorldHPR.y, s->desiredWorldHPR.z};
    stream.Write(3, desired, true);
    stream.Write(2, s->desiredMotionDir, true);
    gcSimulatedBodyStreams::WriteShape(stream, GetAirVehicle(), false);
    WriteBodies(stream);
}

void gcAirVehicleController::ReadMemCardMovement(cInStream& stream) {
    gcEntity* e = GetEntity();
    gcEntityControllerCommonState* s = e ? e->GetCommonControllerState() : nullptr;
    if (!s) return;
    mOCS frame;
    float throttle = 0.0f, desired[3] = {}, motion[2] = {};
    int shape = 0;
    frame.Read(stream, 0, 0, 0, 0, false);
    stream.Read(throttle, true);
    stream.Read(3, desired, true);
    stream.Read(2, motion, true);
    stream.Read(shape, 4, false);
    // Checked before the body records are read. On failure the entity stays as it was, and the
    // stream is left standing in front of those records.
    if (stream.IsUnderflow() || !IsSoundFrame(frame) || !AreSoundNumbers(&throttle, 1) ||
        !AreSoundNumbers(desired, 3) || !AreSoundNumbers(motion, 2))
        return;
    e->SnapTo(frame, true, false, false);
    m_fThrottle = throttle;
    s->desiredWorldHPR = mVec3(desired[0], desired[1], desired[2]);
    s->desiredMotionDir[0] = motion[0];
    s->desiredMotionDir[1] = motion[1];
    // The shape is restored before the bodies, so that their records are applied to the vehicle in
    // its saved shape.
    if (eAirVehicleController* a = GetAirVehicle()) a->ChangeShape(shape, kNoOffset, false);
    ReadBodies(stream);
}
