// The movement every primary controller shares: root motion steered and scaled by
// the common state, the rotation filters, placing the computed transform, the
// physics controller a controller drives, the base movement stream and the remote
// correction the network readers share.
#include <cmath>

#include "core/cStream.h"
#include "core/cFloatBits.h"
#include "entity/gcEntity.h"
#include "entity/gcEntityController.h"
#include "math/mMath.h"
#include "physics/ePhysicsController.h"
#include "physics/eRigidBodyState.h"
#include "physics/eSimulatedController.h"
#include "scene/eAnimation.h"
#include "scene/eModelAnimationState.h"

namespace {

// Root motion at or below this squared length is noise.
constexpr float kMinRootMotionSq = 1e-10f;
// A velocity at or below this squared length steers nothing.
constexpr float kMinSteerVelocitySq = 1e-5f;
// A rotation step this small lands on the desired value.
constexpr float kTurnEpsilon = 1e-5f;
// A move this short (squared) measures no velocity.
constexpr float kMinMoveSq = 1e-5f;
// Streamed numbers beyond this are damage: their squares (lengths, distances) would
// overflow.
constexpr float kMaxStreamedMagnitude = 1e15f;

// Accepts null, so callers may fetch the entity and the state in one go and test only the state: a
// non-null state proves a non-null entity.
gcEntityControllerCommonState* StateOf(const gcEntity* e) { return e ? e->GetCommonControllerState() : nullptr; }

// The animation the entity's primary layer plays; null when none.
const eAnimation* MotionAnimation(const gcEntity* e) {
    const eDynamicModel& m = e->GetModel();
    // The count is tested first because layer 0 is read straight after; a model with no animation
    // controllers has no such layer.
    if (m.GetNumAnimationControllers() == 0) return nullptr;
    const eModelAnimationState* newest = m.GetAnimationController(0).pNewest;
    return newest ? newest->animation.Get() : nullptr;
}

// These are the angles of the placed entity, not those of a transform still being computed for
// this tick.
void CurrentHPR(const gcEntity* e, mVec3* out) { e->GetLocalToWorld().basis.GetHPR(out); }

}  // namespace

// --- Physics controllers ---------------------------------------------------------------------

void gcEntityController::SetPhysicsController(const cType* type) {
    gcEntity* e = GetEntity();
    if (!e) return;
    // The flag is dropped first and set again only on the last line, so each early return below
    // leaves the controller marked as not physics based.
    m_nControllerFlags &= static_cast<uint8_t>(~kPhysicsBased);
    eDynamicModel& model = e->GetModel();
    if (!model.GetTemplate()) return;
    // Taking the controller away: the sleep callback is removed and external control released
    // here, while the old controller can still be reached through the model.
    if (!type) {
        if (ePhysicsController* pc = model.GetCurrentPhysicsController()) {
            if (eSimulatedController* sc = dcast<eSimulatedController*>(pc)) sc->SetSleepCallback(nullptr);
            pc->OnExternallyControlled(false);
        }
    }
    if (!model.SetPhysicsController(type)) return;
    if (ePhysicsController* pc = model.GetCurrentPhysicsController()) {
        if (eSimulatedController* sc = dcast<eSimulatedController*>(pc)) sc->SetSleepCallback(&OnSleepStateChanged);
        const gcEntityControllerCommonState* s = StateOf(e);
        // An attached or lerping entity is placed by something other than physics, so its new
        // controller starts out externally controlled. For a lerp, ApplyMovement gives control
        // back on the tick the lerp ends.
        pc->OnExternallyControlled(e->IsAttached() || (s && s->IsLerping()));
    }
    // Reached only when the model took the type; a null type also gets this far but must leave the
    // flag cleared.
    if (type) m_nControllerFlags |= kPhysicsBased;
}

void gcEntityController::ActivatePhysicsController(bool activate) {
    gcEntity* e = GetEntity();
    if (!e || !e->GetModel().GetTemplate() || !IsPhysicsBased()) return;
    e->GetModel().ActivatePhysicsController(activate);
}

// Installed by SetPhysicsController on simulated controllers. Only waking has an effect: it asks
// for the post-physics move of the entity that owns the model. The callback gets no entity, so the
// owner is found through the model, and an owner that is not a gcEntity is ignored.
void gcEntityController::OnSleepStateChanged(eSimulatedController* controller, bool asleep) {
    if (asleep || !controller) return;
    const eDynamicModel* model = controller->GetModel();
    if (gcEntity* e = dcast<gcEntity*>(model ? model->GetOwner() : nullptr)) e->SetNeedsPostPhysicsMove();
}

// --- Root motion and rotation ----------------------------------------------------------------

void gcEntityController::UpdateLocalToWorld(cTimeValue dt, mOCS* out, mVec3* rotation) {
    gcEntity* e = GetEntity();
    if (!e) return;
    *out = e->GetLocalToWorld();
    // From here on `out` holds the current transform, so a return for want of a state still gives
    // the caller a usable frame, though `rotation` stays unwritten.
    gcEntityControllerCommonState* s = StateOf(e);
    if (!s) return;
    mVec3 delta(0.0f, 0.0f, 0.0f);
    mQuat root = mQuat::Identity();
    e->GetModel().CalcMeshRootDelta(dt, &delta, &root);
    const eAnimation* anim = MotionAnimation(e);
    const bool lerping = s->IsLerping();

    // During a lerp root motion is left out, because ApplyMovement passes this transform on to
    // HandleLerpTo, which does the moving.
    if (!lerping && delta.LengthSquared() > kMinRootMotionSq) {
        // This branch uses neither motionSmoothing, speedScale nor movementLimit; a pending
        // movementLimit is left for a later steered move.
        if (anim && anim->GetFlag(eAnimation::kFlag02)) {
            // Authored motion goes where the animation puts it.
            mVec3 world;
            world.Xform(delta, out->basis);
            out->position += world;
        } else {
            float h = 0.0f, p = 0.0f;
            out->basis.GetHP(&h, &p);
            // The steering starts from the direction the entity really moved in last tick. Only
            // when it stood nearly still does it start from the way it faces.
            if (s->velocity.LengthSquared() > kMinSteerVelocitySq) {
                mVec3 dir = s->velocity;
                dir.Normalize();
                dir.GetHP(&h, &p);
            }
            // Smoothing is the share of the old direction that is kept. With a smoothing of 0.75,
            // a pitch of 0 and a desired pitch of 40, the new pitch is 0.25 * 40 = 10. At 0 the
            // desired direction is taken at once, at 1 it is never approached. The share applies
            // per call and is not scaled by dt.
            h += (1.0f - s->motionSmoothing[0]) * mDeltaHeading(h, s->desiredMotionDir[0]);
            p += (1.0f - s->motionSmoothing[1]) * (s->desiredMotionDir[1] - p);
            // Only the length of the root motion is used from here; its own direction gives way to
            // the steered one.
            const float length = delta.Length();
            mVec3 dir;
            dir.SetHP(h, p);
            // A limit of zero or more holds for one move and is then set back to -1, which means
            // no limit. With a length of 0.5, a speedScale of 2 and a limit of 0.3, the 1.0 asked
            // for becomes 0.3. The clamp has two sides because a negative speedScale moves
            // backwards. A limit of 0 suppresses the move.
            if (s->movementLimit >= 0.0f) {
                const float limit = s->movementLimit;
                delta = dir * mClamp(length * s->speedScale, -limit, limit);
                s->movementLimit = -1.0f;
            } else {
                delta = dir * (length * s->speedScale);
            }
            out->position += delta;
        }
    }

    // A lerp that also turns the entity sets the rotation in HandleLerpTo, so nothing is filtered
    // here and `rotation` is not written. A position-only lerp goes on to the normal rotation
    // below.
    if (lerping && !(s->stateFlags & gcEntityControllerCommonState::kLerpPositionOnly)) return;
    mVec3 r;
    if (e->IsLocallyControlled() && anim && anim->GetFlag(eAnimation::kFlag10)) {
        // The animation turns the entity.
        out->basis.GetHPR(&r);
        // Stored before the test so that the caller gets the present angles even on ticks where
        // the animation adds no turn.
        if (rotation) *rotation = r;
        if (!(root == mQuat::Identity())) {
            mVec3 add;
            root.GetHPR(&add);
            // The turn is added angle by angle, and only heading and roll are wrapped back into
            // range afterwards.
            r += add;
            r.x = mAdjustHeading(r.x);
            r.z = mAdjustHeading(r.z);
            out->basis.SetHPR(r);
            // The desired rotation follows the animation; otherwise the filter would turn the
            // entity back once this animation stops playing.
            s->desiredWorldHPR = r;
            if (rotation) *rotation = r;
        }
        return;
    }
    CurrentHPR(e, &r);
    // Passing -1 filters all three angles in one call.
    HandleHPRChange(&r, dt, -1);
    out->basis.SetHPR(r);
    if (rotation) *rotation = r;
}

// Takes one step from the current rotation towards desiredWorldHPR. The time parameter is unused,
// so the turn rate depends on how often this is called. A component of 0 to 2 limits the step to
// that angle; other values select all three.
void gcEntityController::HandleHPRChange(mVec3* out, cTimeValue, int component) {
    gcEntity* e = GetEntity();
    gcEntityControllerCommonState* s = StateOf(e);
    if (!s) return;
    // Without a primary controller there is no smoothing: all three desired angles are written at
    // once, whatever component was asked for.
    if (!e->GetPrimaryController()) {
        *out = s->desiredWorldHPR;
        return;
    }
    const int first = component >= 0 && component <= 2 ? component : 0;
    const int last = component >= 0 && component <= 2 ? component : 2;
    mVec3 current;
    CurrentHPR(e, &current);
    const mBasis& entityBasis = e->GetLocalToWorld().basis;

    // In local mode the difference is measured in the entity's own frame: the desired basis is
    // expressed relative to the current one, a share of that relative rotation is taken and then
    // composed back onto the current basis. With a relative heading of 20 and a turnSmoothing of
    // 0.5 the step is 10. All of `out` is written here, even for a single component.
    if (s->IsUsingDesiredLocalHPR()) {
        mBasis desired, relative;
        desired.SetHPR(s->desiredWorldHPR);
        relative.XformInv(desired, entityBasis);
        mVec3 rel;
        relative.GetHPR(&rel);
        // Components not filtered take no step.
        mVec3 step(0.0f, 0.0f, 0.0f);
        for (int c = first; c <= last; ++c)
            step[c] = mAbs(rel[c]) <= kTurnEpsilon ? 0.0f : (1.0f - s->turnSmoothing[c]) * rel[c];
        mBasis stepBasis, result;
        stepBasis.SetHPR(step);
        result.Xform(stepBasis, entityBasis);
        result.GetHPR(out);
        return;
    }
    // Here only the selected angles of `out` are written, so callers asking for one component must
    // pass a vector that already holds the others. From 10 towards 30 with a turnSmoothing of 0.75
    // the result is 10 + 0.25 * 20 = 15.
    for (int c = first; c <= last; ++c) {
        const float d = mDeltaHeading(current[c], s->desiredWorldHPR[c]);
        (*out)[c] = mAbs(d) <= kTurnEpsilon ? s->desiredWorldHPR[c] : current[c] + (1.0f - s->turnSmoothing[c]) * d;
    }
}

// Rebuilds the world target from the local one using the entity's present basis, so a local target
// turns along with the entity. Does nothing outside local mode.
void gcEntityController::UpdateDesiredWorldHPR() {
    gcEntity* e = GetEntity();
    gcEntityControllerCommonState* s = StateOf(e);
    if (!s || !s->IsUsingDesiredLocalHPR()) return;
    mBasis local, world;
    local.SetHPR(s->desiredLocalHPR);
    world.Xform(local, e->GetLocalToWorld().basis);
    world.GetHPR(&s->desiredWorldHPR);
}

// The inverse of UpdateDesiredWorldHPR. After desiredWorldHPR is changed directly in local mode,
// this has to run first, or the next UpdateDesiredWorldHPR overwrites the change from the old
// local angles.
void gcEntityController::UpdateDesiredLocalHPR() {
    gcEntity* e = GetEntity();
    gcEntityControllerCommonState* s = StateOf(e);
    if (!s || !s->IsUsingDesiredLocalHPR()) return;
    mBasis world, local;
    world.SetHPR(s->desiredWorldHPR);
    local.XformInv(world, e->GetLocalToWorld().basis);
    local.GetHPR(&s->desiredLocalHPR);
}

// Places the computed transform and derives the velocity from the distance covered. A running lerp
// edits the transform before it is placed, so the measured velocity includes the lerp's movement.
void gcEntityController::ApplyMovement(cTimeValue dt, mOCS* transform) {
    gcEntity* e = GetEntity();
    gcEntityControllerCommonState* s = StateOf(e);
    if (!s) return;
    const mVec3 from = e->GetLocalToWorld().position;
    // Remembered because HandleLerpTo may finish and clear the lerp. Comparing before and after
    // tells a lerp under way from one that ended on this tick.
    const bool wasLerping = s->IsLerping();
    if (wasLerping) {
        s->HandleLerpTo(dt, e, transform);
        if (!s->IsLerping())
            if (ePhysicsController* pc = e->GetModel().GetCurrentPhysicsController()) pc->OnExternallyControlled(false);
    }
    e->SetLocalToWorld(*transform);
    // While the lerp runs the models follow as in a lerp; on its final tick they are snapped to
    // the end position.
    if (wasLerping) {
        if (s->IsLerping()) e->HandleModelLerpRecurse();
        else e->HandleModelSnapRecurse();
    }
    const mVec3 to = transform->position;
    const mVec3 moved = to - from;
    const float seconds = dt.GetSeconds();
    // Moving 0.5 in 0.25 seconds gives a speed of 2. A move of about 0.003 or less counts as
    // standing still, and the test on seconds also keeps the division from dividing by zero.
    if (moved.LengthSquared() <= kMinMoveSq || seconds <= 0.0f) s->velocity = mVec3(0.0f, 0.0f, 0.0f);
    else s->velocity = moved * (1.0f / seconds);
    // The local requests last for one move; whoever wants them on the next tick must set them
    // again.
    s->desiredLocalHPR = mVec3(0.0f, 0.0f, 0.0f);
    s->desiredLocalMotionDir[0] = s->desiredLocalMotionDir[1] = 0.0f;
    // Both ends of the move are handed over, which is why the old position was saved before the
    // entity was placed.
    e->QueryTriggers(from, to, 0, nullptr);
}

// --- The base movement stream ----------------------------------------------------------------

void gcMovementFields::Write(cOutStream& stream) const {
    // Read must repeat these calls with the same order and arguments. Changing one side alone
    // shifts everything that follows in the stream.
    stream.Write(speedScale, 5, 8, true);
    stream.Write(secondScale, 5, 8, true);
    stream.Write(2, motion, 9, 2, true);
    stream.Write(3, position, 14, 11, false);
    stream.Write(3, rotation, 9, 2, true);
    stream.Write(3, velocity, 12, 10, true);
}

bool gcMovementFields::Read(cInStream& stream) {
    stream.Read(speedScale, 5, 8, true);
    stream.Read(secondScale, 5, 8, true);
    stream.Read(2, motion, 9, 2, true);
    stream.Read(3, position, 14, 11, false);
    stream.Read(3, rotation, 9, 2, true);
    stream.Read(3, velocity, 12, 10, true);
    // One test after the last read covers all of them. On false the fields may already hold bad
    // values, so callers must drop the whole structure.
    if (stream.IsUnderflow()) return false;
    const float scales[2] = {speedScale, secondScale};
    return gcEntityController::AreSoundNumbers(scales, 2) && gcEntityController::AreSoundNumbers(motion, 2) &&
           gcEntityController::AreSoundNumbers(position, 3) && gcEntityController::AreSoundNumbers(rotation, 3) &&
           gcEntityController::AreSoundNumbers(velocity, 3);
}

// Refuses NaN, infinities and magnitudes above 1e15. The square of 1e15 is 1e30, which a float
// still holds; the square of 1e20 would not fit. An empty array passes.
bool gcEntityController::AreSoundNumbers(const float* values, int count) {
    for (int i = 0; i < count; ++i)
        if (!cIsFinite(values[i]) || mAbs(values[i]) > kMaxStreamedMagnitude) return false;
    return true;
}

bool gcEntityController::IsSoundFrame(const mOCS& f) {
    const float v[12] = {f.position.x, f.position.y, f.position.z, f.basis.X.x, f.basis.X.y, f.basis.X.z,
                         f.basis.Y.x,  f.basis.Y.y,  f.basis.Y.z,  f.basis.Z.x, f.basis.Z.y, f.basis.Z.z};
    if (!AreSoundNumbers(v, 12)) return false;
    const mVec3* axes[3] = {&f.basis.X, &f.basis.Y, &f.basis.Z};
    constexpr float kTolerance = 0.01f;
    // The axes must have unit length and be perpendicular in pairs, so that the basis is a pure
    // rotation without scale or skew. An axis of length 1.01 has a squared length of 1.0201 and is
    // refused. Starting j at i + 1 tests each pair once.
    for (int i = 0; i < 3; ++i) {
        if (mAbs(axes[i]->LengthSquared() - 1.0f) > kTolerance) return false;
        for (int j = i + 1; j < 3; ++j)
            if (mAbs(axes[i]->Dot(*axes[j])) > kTolerance) return false;
    }
    return true;
}

void gcEntityController::WriteMovement(cOutStream& stream, bool, bool, bool) const {
    const gcEntity* e = GetEntity();
    const gcEntityControllerCommonState* s = StateOf(e);
    if (!s) return;
    const mOCS& f = e->GetLocalToWorld();
    mVec3 hpr;
    f.basis.GetHPR(&hpr);
    // The initialisers are matched by position, so their order has to follow the member order of
    // gcMovementFields.
    const gcMovementFields m = {s->desiredSpeedScale,
                                s->desiredSecondScale,
                                {s->desiredMotionDir[0], s->desiredMotionDir[1]},
                                {f.position.x, f.position.y, f.position.z},
                                {hpr.x, hpr.y, hpr.z},
                                {s->velocity.x, s->velocity.y, s->velocity.z}};
    m.Write(stream);
}

void gcEntityController::ReadMovement(cInStream& stream, bool, bool, bool fullState) {
    gcEntity* e = GetEntity();
    gcEntityControllerCommonState* s = StateOf(e);
    gcMovementFields m;
    // Everything is read and checked before the first assignment, so a bad message changes nothing
    // on the entity.
    if (!s || !m.Read(stream)) return;
    s->desiredSpeedScale = m.speedScale;
    s->desiredSecondScale = m.secondScale;
    s->velocity = mVec3(m.velocity[0], m.velocity[1], m.velocity[2]);
    mOCS frame;
    frame.position = mVec3(m.position[0], m.position[1], m.position[2]);
    frame.basis.SetHPR(m.rotation[0], m.rotation[1], m.rotation[2]);
    e->SnapTo(frame, false, !fullState, false);
    // Assigned after the snap, so the streamed direction is the last value written.
    s->desiredMotionDir[0] = m.motion[0];
    s->desiredMotionDir[1] = m.motion[1];
}

// --- Remote correction -----------------------------------------------------------------------

bool gcEntityController::SetRemoteCorrection(gcEntity* e, const mVec3& received, float snapDistance, int steps) {
    gcEntityControllerCommonState* s = StateOf(e);
    if (!s) return false;
    s->receivedPosition = received;
    // The error still to be worked off, from where the entity stands now to where it was reported.
    // TakeCorrectionStep hands it out piece by piece.
    s->remoteCorrection = received - e->GetLocalToWorld().position;
    // True tells the caller that the gap is too wide to blend and has to be snapped; the pending
    // correction is cleared so that it isn't added on top. With a snapDistance of 2, an error of 3
    // compares 9 with 4 and snaps, while an error of exactly 2 is still blended.
    if (s->remoteCorrection.LengthSquared() > snapDistance * snapDistance) {
        s->remoteCorrection = mVec3(0.0f, 0.0f, 0.0f);
        s->correctionSteps = 0;
        return true;
    }
    // The count is kept in an int8_t, so steps must not exceed 127. Zero or less means that no
    // correction is handed out.
    s->correctionSteps = static_cast<int8_t>(steps);
    return false;
}

mVec3 gcEntityController::TakeCorrectionStep(gcEntity* e) {
    gcEntityControllerCommonState* s = StateOf(e);
    if (!s || s->correctionSteps <= 0) return mVec3(0.0f, 0.0f, 0.0f);
    // Dividing what is left by the steps left gives equal parts: an error of 6 over 3 steps yields
    // 6/3, 4/2 and 2/1, so 2 each time. The last step takes the whole remainder, so rounding does
    // not pile up.
    const mVec3 step = s->remoteCorrection * (1.0f / static_cast<float>(s->correctionSteps));
    s->remoteCorrection.Sub(step);
    --s->correctionSteps;
    return step;
}

// --- Saved bodies ----------------------------------------------------------------------------

namespace {
// Gives null for a missing controller, an index past its end, or a missing or invalid state, so
// writer and reader share one rule for which bodies exist. The index must not be negative.
const eRigidBodyState* ValidBody(const eSimulatedController* c, int i) {
    const eSimulatedState* state = c && i < c->GetNumSubObjects() ? c->GetState(i) : nullptr;
    return state && state->IsValid() ? state->body : nullptr;
}
}  // namespace

void gcEntityController::WriteBodyRecords(cOutStream& stream, const eSimulatedController* controller, int count) {
    for (int i = 0; i < count; ++i) {
        const eRigidBodyState* body = ValidBody(controller, i);
        // Each index gets a flag even when it has no body, or when there is no controller at all.
        // The reader can thus step through the same count without knowing which bodies existed.
        stream.Write(body != nullptr);
        if (!body) continue;
        body->GetLocalToWorld().Write(stream, 0, 0, 0, 0, false);
        const mVec3& v = body->GetLinearVelocity();
        const mVec3& w = body->GetAngularVelocity();
        const float linear[3] = {v.x, v.y, v.z}, angular[3] = {w.x, w.y, w.z};
        stream.Write(3, linear, false);
        stream.Write(3, angular, false);
        stream.Write(body->GetFlag(eRigidBodyState::kHasBeenAwake));
    }
}

bool gcEntityController::ReadBodyRecords(cInStream& stream, eSimulatedController* controller, int count) {
    for (int i = 0; i < count; ++i) {
        bool valid = false;
        stream.Read(valid);
        // Tested before the flag is used, since a stream that has run out says nothing about
        // whether a record follows.
        if (stream.IsUnderflow()) return false;
        if (!valid) continue;
        mOCS frame;
        float linear[3] = {}, angular[3] = {};
        bool awake = false;
        frame.Read(stream, 0, 0, 0, 0, false);
        stream.Read(3, linear, false);
        stream.Read(3, angular, false);
        stream.Read(awake);
        // The record is read completely and checked before it touches a body. Bodies from earlier
        // records keep what they were given when a later record fails.
        if (stream.IsUnderflow()) return false;
        // A damaged record would put its numbers into the physics step.
        const float velocities[6] = {linear[0], linear[1], linear[2], angular[0], angular[1], angular[2]};
        if (!IsSoundFrame(frame) || !AreSoundNumbers(velocities, 6)) return false;
        // Records of bodies this controller does not have are read and dropped.
        eRigidBodyState* body = const_cast<eRigidBodyState*>(ValidBody(controller, i));
        if (!body) continue;
        body->SetLinearVelocity(mVec3(linear[0], linear[1], linear[2]));
        body->SetAngularVelocity(mVec3(angular[0], angular[1], angular[2]));
        body->SetLocalToWorld(frame, true);
        body->SetFlag(awake, eRigidBodyState::kHasBeenAwake);
    }
    return true;
}
