// What the common controller state carries out for outside requests: lerps to a
// transform or an entity's node, path following with its end event, attractors.
#include <cmath>

#include "entity/gcEntity.h"
#include "entity/gcEntityController.h"
#include "entity/gcEntityHooks.h"
#include "math/mFilter.h"
#include "math/mMath.h"
#include "navigation/ePath.h"
#include "script/gcEvent.h"

namespace {

// Per component, the smooth lerp counts as arrived within this.
constexpr float kLerpArrive = 1e-5f;
// Cosine of about 5 degrees: a velocity this close to the way to the target gives
// no second axis.
constexpr float kAxisParallel = 0.99619f;
// Path ends count as reached within this distance.
constexpr float kPathTolerance = 0.01f;
// Sent to the entity by HandleFollowPath when a path ends, and on each completed round of a
// looping path.
constexpr int kMsgPathEnded = 16;

// Compares each axis by itself rather than the distance. The smooth lerp also uses it to test its
// velocity against zero.
bool Near(const mVec3& a, const mVec3& b) {
    return mAbs(a.x - b.x) <= kLerpArrive && mAbs(a.y - b.y) <= kLerpArrive && mAbs(a.z - b.z) <= kLerpArrive;
}

}  // namespace

// --- Lerps -----------------------------------------------------------------------------------

void gcEntityControllerCommonState::ResetLerpTo(bool clearVelocity) {
    // lerpTransform keeps its old value, as HandleLerpTo reads it only under its flag. Keeping
    // lerpVelocity lets a smooth lerp started next carry on at the present speed instead of from
    // rest.
    stateFlags &= ~static_cast<unsigned int>(kLerpFlags);
    lerpNode = -1;
    lerpTarget = cHandleT<gcEntity>();
    lerpTimeLeft = 0;
    smoothLerpLimits[0] = smoothLerpLimits[1] = smoothLerpLimits[2] = 0.0f;
    if (clearVelocity) lerpVelocity = mVec3(0.0f, 0.0f, 0.0f);
}

// Makes one tick of the lerp directly in `transform`, which ApplyMovement then places. The
// position moves first and yields the fraction t; the rotation then turns by that same fraction,
// so both arrive together.
void gcEntityControllerCommonState::HandleLerpTo(cTimeValue dt, gcEntity* entity, mOCS* transform) {
    const gcEntity* target = lerpTarget.Get();
    // The target entity is gone: the lerp is given up and the transform stays as it came in.
    if ((stateFlags & kLerpToEntity) && !target) {
        ResetLerpTo(true);
        return;
    }
    mOCS goal = mOCS::Identity();
    if (stateFlags & kLerpToEntity) {
        // Looked up anew on each tick, so the goal follows a target that moves or animates.
        target->GetModel().GetSubObjectToWorld(lerpNode, &goal);
        if (stateFlags & kLerpSnapHeight) goal.position.z += entity ? entity->GetModel().GetColliderSnapHeight() : 0.0f;
    } else if (stateFlags & kLerpToTransform) {
        goal = lerpTransform;
    }

    bool done = false;
    float t = 0.0f;
    mVec3& pos = transform->position;
    if (stateFlags & kSmoothLerp) {
        const float s = dt.GetSeconds();
        const mVec3 old = pos;
        const mVec3 zero(0.0f, 0.0f, 0.0f);
        // Arrival needs both the place and a velocity near zero; passing through the goal at speed
        // does not count.
        if (Near(pos, goal.position) && Near(lerpVelocity, zero)) {
            done = true;
        } else {
            mVec3 d = goal.position - pos;
            // Exactly on the goal there is no direction to it, so the braking direction, against
            // the velocity, serves as the first axis. If that has no length either, the lerp is at
            // rest and done.
            if (d.Normalize() == 0.0f) {
                d = lerpVelocity * -1.0f;
                if (d.Normalize() == 0.0f) done = true;
            }
            if (!done) {
                mVec3 e = lerpVelocity * -1.0f;
                // The second axis comes from the velocity. If that is zero or nearly in line with
                // d, the cross product below would have almost no length, so a random direction
                // takes its place.
                if (e.Normalize() == 0.0f || mAbs(e.Dot(d)) > kAxisParallel) e.RandDir(180.0f);
                mVec3 f;
                f.Cross(d, e);
                f.Normalize();
                // Computed again from f and d, because the earlier e was not perpendicular to d.
                // The three axes are now orthonormal, and each can be solved as a separate
                // one-dimensional move.
                e.Cross(f, d);
                const mVec3 axes[3] = {d, e, f};
                bool arrived = true;
                float dp[3], dv[3];
                for (int i = 0; i < 3; ++i) {
                    const float p = axes[i].Dot(pos), v = axes[i].Dot(lerpVelocity);
                    float p2 = p, v2 = v;
                    // The &= does not short-circuit, so every axis is solved even after one has
                    // reported that it has not arrived. The lerp ends only when all three have.
                    arrived &= mFilter::OptimumAccelDecel(smoothLerpLimits[1], smoothLerpLimits[2],
                                                          smoothLerpLimits[0], p, v, axes[i].Dot(goal.position), 0.0f,
                                                          s, &p2, &v2);
                    // Only the changes are stored; pos and lerpVelocity stay untouched until each
                    // axis has been projected from the same starting values.
                    dp[i] = p2 - p;
                    dv[i] = v2 - v;
                }
                if (arrived) {
                    done = true;
                } else {
                    for (int i = 0; i < 3; ++i) {
                        pos.AddScaled(axes[i], dp[i]);
                        lerpVelocity.AddScaled(axes[i], dv[i]);
                    }
                    // t is the part of the remaining distance covered on this tick: from 4 down to
                    // 3 gives 0.25. A tick that moves away from the goal, as while braking, is
                    // clamped to 0 and does not turn the entity.
                    const float before = (old - goal.position).Length();
                    t = before == 0.0f ? 1.0f
                                       : mClamp((before - (pos - goal.position).Length()) / before, 0.0f, 1.0f);
                }
            }
        }
        if (done) lerpVelocity = zero;
    } else {
        lerpTimeLeft -= dt;
        // Less than one tick remains, so the lerp finishes now. This also keeps the divisor below
        // from being smaller than dt.
        if (static_cast<int>(lerpTimeLeft) < static_cast<int>(dt)) {
            done = true;
        } else {
            // Dividing by the time left after this tick makes equal steps. With ticks of 10, 40
            // left and a distance of 12, t is 10/30, 10/20 and 10/10, which moves 4 each time; the
            // following tick finishes the lerp.
            t = dt.GetTicks() / lerpTimeLeft.GetTicks();
            pos.AddScaled(goal.position - pos, t);
        }
    }

    if (done) {
        // The goal is copied exactly, so no remainder of the blending stays behind. A
        // position-only lerp leaves the rotation to the filters.
        if (stateFlags & kLerpPositionOnly) {
            pos = goal.position;
        } else {
            *transform = goal;
            // Without this the rotation filter would turn the entity back to its old target after
            // the lerp.
            goal.basis.GetHPR(&desiredWorldHPR);
        }
        ResetLerpTo(true);
        return;
    }
    if (stateFlags & kLerpPositionOnly) return;
    mQuat q0, q1, q;
    transform->basis.GetQuat(&q0);
    goal.basis.GetQuat(&q1);
    // The ends are taken directly, with no interpolation needed for them.
    if (t == 0.0f) q = q0;
    else if (t == 1.0f) q = q1;
    else q.Slerp(q0, q1, t);
    // A quaternion of zero length can't be normalised and is left as it is.
    if (q.Dot(q) > 0.0f) q.Normalize();
    transform->basis.SetQuat(q);
    transform->basis.GetHPR(&desiredWorldHPR);
}

void gcEntityControllerCommonState::SetAttractor(gcEntity* entity, const cName& node) {
    attractor = cHandleT<gcEntity>(entity);
    // -1 stands for no node: without an entity or with an empty name there is nothing to look up.
    // The name is resolved once, here, and only the index is kept.
    attractorNode = -1;
    if (entity && !node.IsEmpty()) attractorNode = entity->GetModel().GetSubObjectIndex(node, 0);
}

void gcEntityControllerCommonState::SetAttractor(gcEntity* entity, int node) {
    attractor = cHandleT<gcEntity>(entity);
    attractorNode = node;
}

// Brings all that still refers to the old place in line with the new frame. A stale desired
// rotation would make the filter turn the entity away again, and a path follower would go on from
// where it was.
void gcEntityControllerCommonState::OnEntitySnapped(const mOCS& frame, bool zeroVelocity) {
    if (IsFollowingPath()) pathFollower.Snap(frame.position, (stateFlags & kPathOneWay) != 0);
    frame.basis.GetHPR(&desiredWorldHPR);
    EnableDesiredLocalHPR(false);
    desiredLocalHPR = mVec3(0.0f, 0.0f, 0.0f);
    desiredLocalMotionDir[0] = desiredLocalMotionDir[1] = 0.0f;
    receivedPosition = frame.position;
    if (zeroVelocity) velocity = mVec3(0.0f, 0.0f, 0.0f);
}

// --- Paths -----------------------------------------------------------------------------------

void gcEntityController::FollowPath(const ePath* path, int channel, int secondChannel, float start, float end,
                                    bool fromClosest, bool snap, bool addSnapHeight, bool, bool endless, bool loop,
                                    bool oneWay, const gcEvent* endEvent) {
    gcEntity* e = GetEntity();
    gcEntityControllerCommonState* s = e ? e->GetCommonControllerState() : nullptr;
    // All checks come before the first change, so a refused request leaves a path already being
    // followed as it is.
    if (!s || !path || path->GetNumChannels() == 0 || path->GetNumPoints() == 0) return;
    const int channels = path->GetNumChannels();
    if (channel < 0 || channel >= channels) return;
    if (secondChannel >= channels) return;
    // No second channel: the path runs on the first alone.
    const int second = secondChannel < 0 ? channel : secondChannel;

    e->SetFinalRequests(gcEntity::kFinalPath);
    // Read before Reset replaces it, to tell at the end whether the path really changed.
    const ePath* before = s->pathFollower.path.Get();
    s->pathFollower.Reset(const_cast<ePath*>(path), channel, second, e->GetLocalToWorld().position, start, end,
                          fromClosest, oneWay);
    using S = gcEntityControllerCommonState;
    // These four options are replaced by this call's arguments, not added to those of the previous
    // path. kPathAutoFollow is not among them and keeps its setting.
    s->stateFlags &= ~static_cast<unsigned int>(S::kPathSnapHeight | S::kPathEndless | S::kPathLoops | S::kPathOneWay);
    s->stateFlags |= S::kFollowingPath;
    if (addSnapHeight) s->stateFlags |= S::kPathSnapHeight;
    if (endless) s->stateFlags |= S::kPathEndless;
    if (loop) s->stateFlags |= S::kPathLoops;
    if (oneWay) s->stateFlags |= S::kPathOneWay;
    // An empty event is stored as null, so HandleFollowPath has only null to test. The event is
    // kept by pointer and must live until the path ends.
    s->pathEndEvent = endEvent && !endEvent->IsEmpty() ? endEvent : nullptr;

    const ePathController& f = s->pathFollower;
    mOCS at;
    // Uses the follower's current position, so it has to come after Reset.
    path->GetBiasedPointsOCSAtT(path->GetPathT(f.current, f.channel), f.channel, f.biasChannel, f.bias, &at);
    if (addSnapHeight) at.position.z += e->GetModel().GetColliderSnapHeight();
    if (snap) e->SnapTo(at, true, true, false);
    else if (path != before) gcEntityHooks::EntityPathChanged(e);
}

void gcEntityController::CancelFollowPath() {
    gcEntity* e = GetEntity();
    gcEntityControllerCommonState* s = e ? e->GetCommonControllerState() : nullptr;
    if (!s) return;
    // Noted before the handle is cleared, so that the hook hears only of a path that really went
    // away. Cancelling sends neither the end message nor the end event.
    const bool hadPath = !s->pathFollower.path.IsNull();
    s->stateFlags &= ~static_cast<unsigned int>(gcEntityControllerCommonState::kFollowingPath);
    s->pathFollower.path = cHandleT<ePath>();
    s->navPath.Clear();
    if (hadPath) gcEntityHooks::EntityPathChanged(e);
}

void gcEntityController::HandleFollowPath(cTimeValue dt) {
    gcEntity* e = GetEntity();
    gcEntityControllerCommonState* s = e ? e->GetCommonControllerState() : nullptr;
    if (!s) return;
    using S = gcEntityControllerCommonState;
    const bool loop = (s->stateFlags & S::kPathLoops) != 0;
    // The follower advances by the speed ApplyMovement measured from the last real move.
    bool ended = s->pathFollower.Update(dt, s->velocity.Length(), e->GetLocalToWorld().position, s->pathSpeedFactor,
                                        (s->stateFlags & S::kPathOneWay) != 0, loop, kPathTolerance);
    // An endless path never reports its end, so it stays active with no message or event.
    if (s->stateFlags & S::kPathEndless) ended = false;
    if (ended && !loop) s->stateFlags &= ~static_cast<unsigned int>(S::kFollowingPath);
    if (ended) {
        // Taken before the member is cleared. The old path is fully put away before the message
        // and the event go out, so a handler that calls FollowPath does not have its new path
        // wiped afterwards.
        const gcEvent* event = s->pathEndEvent;
        if (!loop) {
            s->pathEndEvent = nullptr;
            s->pathFollower.path = cHandleT<ePath>();
            s->navPath.Clear();
        }
        gcEventParams params(e, nullptr, nullptr);
        e->Send(static_cast<gcStateMessages::gcSystemMessage>(kMsgPathEnded), params, gcEventStackData());
        if (event) event->Apply(params, gcEventStackData());
    }
    if (!ended || loop) {
        if (s->stateFlags & S::kPathAutoFollow) HandlePathAutoFollow();
        // The request is made again on each tick while the path is active; after a final end it is
        // left out.
        e->SetFinalRequests(gcEntity::kFinalPath);
    }
}

// Turns the entity towards the follower's lead point, not its current one, so it heads for a place
// further on. Only heading and pitch are set; the desired roll stays.
void gcEntityController::HandlePathAutoFollow() {
    gcEntity* e = GetEntity();
    gcEntityControllerCommonState* s = e ? e->GetCommonControllerState() : nullptr;
    if (!s) return;
    const ePathController& f = s->pathFollower;
    const ePath* path = f.path.Get();
    if (!path) return;
    mVec3 lead;
    path->GetBiasedPosAtT(path->GetPathT(f.lead, f.channel), f.channel, f.biasChannel, f.bias, &lead);
    if (s->stateFlags & gcEntityControllerCommonState::kPathSnapHeight)
        lead.z += e->GetModel().GetColliderSnapHeight();
    const mOCS& frame = e->GetLocalToWorld();
    mVec3 dir = lead - frame.position;
    // Standing on the lead point gives no direction: keep the rotation asked for.
    if (dir.Normalize() > 0.0f) dir.GetHP(&s->desiredWorldHPR.x, &s->desiredWorldHPR.y);
    // Movement is asked for along the frame's present Y axis, not straight at the lead point, so
    // the path of the entity bends as it turns.
    frame.basis.Y.GetHP(&s->desiredMotionDir[0], &s->desiredMotionDir[1]);
}
