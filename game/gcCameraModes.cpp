// The fixed, node and path camera modes: their setters on the camera, their per-frame
// functions, the tracked entity's path changes, and the mode tables.
#include "entity/gcEntity.h"
#include "entity/gcEntityController.h"
#include "game/gcCamera.h"
#include "math/mBasis.h"
#include "math/mMath.h"
#include "navigation/ePath.h"

// Setters on the camera fill a fresh state from NewState, and the per-frame functions, picked by
// mode number from these tables, then move that state on. The results are a desired view and a
// listener placement; UpdateFinalRotation and then UpdateFinalPosition turn the desired view into
// the final one, in that order because the pull-back reads the final rotation. Path modes keep
// their progress in m_path and aiming modes keep theirs in m_follow. Position must be settled
// before aiming, since directions are measured from m_desiredPosition. When a path or target is
// gone, the state mostly keeps its last view.
const gcCamera::gcUpdateFn gcCamera::s_Update[kNumModes] = {
    nullptr,
    &gcCameraModes::UpdateLookFromPoint,
    &gcCameraModes::UpdateLookFromPointAtEntity,
    &gcCameraModes::UpdateLookFromEntityNode,
    &gcCameraModes::UpdateFollowFixedDirection,
    &gcCameraModes::UpdateFollow,
    &gcCameraModes::UpdateFollowLocal,
    &gcCameraModes::UpdateFollowWithAvoidance,
    &gcCameraModes::UpdateLookFromPath,
    &gcCameraModes::UpdateLookFromPathAtEntity,
    &gcCameraModes::UpdateTrackEntityOnPath,
    &gcCameraModes::UpdateTrackAndLookAtEntityOnPath,
};

// Slots line up with the mode numbers, so the nulls must stay in place; a null means the mode has
// no reaction of its own to a snap. Modes 10 and 11 restart on the entity's path.
const gcCamera::gcStateFn gcCamera::s_EntitySnapped[kNumModes] = {
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    &gcCameraModes::OnEntitySnappedFollow,
    &gcCameraModes::OnEntitySnappedFollowLocal,
    &gcCameraModes::OnEntitySnappedFollowWithAvoidance,
    nullptr,
    nullptr,
    &gcCameraModes::OnEntitySnappedTrackEntityOnPath,
    &gcCameraModes::OnEntitySnappedTrackAndLookAtEntityOnPath,
};

// Ten nulls put the two handlers in slots 10 and 11, the modes whose path is taken from an entity
// and can therefore change under them.
const gcCamera::gcStateFn gcCamera::s_EntityPathChanged[kNumModes] = {
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    &gcCameraModes::OnEntityPathChangedTrackEntityOnPath,
    &gcCameraModes::OnEntityPathChangedTrackAndLookAtEntityOnPath,
};

namespace {

float Seconds(cTimeValue dt) { return dt.GetSeconds(); }
// A zero or negative step gives 0 instead of a division by zero; a step of 0.02 gives 50.
float Inverse(float seconds) { return seconds > 0.0f ? 1.0f / seconds : 0.0f; }

// The path an entity follows and its distance along channel 0; null when it has no
// common controller state or follows no path.
ePath* FollowedPath(const gcEntity* e, float* distance) {
    const gcEntityControllerCommonState* cs = e ? e->GetCommonControllerState() : nullptr;
    if (!cs || !cs->IsFollowingPath()) return nullptr;
    ePath* path = cs->pathFollower.path.Get();
    // Written only when a path is found, so callers set their variable to 0 beforehand.
    if (path && distance) *distance = cs->pathFollower.current;
    return path;
}

// The point of the channel nearest p, over its whole length.
float ClosestDistance(const ePath* path, int channel, const mVec3& p) {
    // Path and channel go unchecked here; callers test ChannelUsable first.
    const float length = path->GetLength(channel);
    return path->FindClosestPoint(p, channel, 0.5f * length, true, length, nullptr);
}

// The null test comes first so that GetNumChannels is not called on a missing path. With 3
// channels, 0 to 2 pass.
bool ChannelUsable(const ePath* path, int channel) {
    return path && channel >= 0 && channel < path->GetNumChannels();
}

// Places a path state's view on the path point at its distance; false (and the path
// dropped) when the channel is not on the path.
bool PathPoint(gcCamera::gcState* s, mOCS* out) {
    ePath* path = s->m_path.GetPath();
    if (!path) return false;
    if (!ChannelUsable(path, s->m_path.m_nChannel)) {
        // Dropping the handle makes the per-frame functions stop at their null-path test from the
        // next frame on, instead of trying the bad channel again.
        s->m_path.m_path.Empty();
        return false;
    }
    path->GetPointsOCSAt(s->m_path.m_distance.m_fCurrent, s->m_path.m_nChannel, out);
    return true;
}

void PlaceOnPath(gcCamera::gcState* s) {
    mOCS p;
    // On failure nothing is written, so the previous view and listener stay.
    if (!PathPoint(s, &p)) return;
    s->m_desiredPosition = s->m_listenerPosition = p.position;
    p.basis.GetHPR(&s->m_desiredRotation);
    s->m_listenerRotation = s->m_desiredRotation;
}

// Mode 2's aim at a moving target: the orbit turns toward it under its limits.
void AimSmoothly(gcCamera* camera, gcCamera::gcState* s, float dt) {
    gcCamera::gcEntityFollowState& f = s->m_follow;
    mVec3 target;
    // Without a target point the view, the orbit and the listener all stay as they were. The
    // caller must have set m_desiredPosition for this frame already.
    if (!f.CalculateLookFrom(&target, false)) return;
    // UpdateZ receives the target by pointer and may change it, so the direction is taken
    // afterwards.
    f.UpdateZ(camera, dt, Inverse(dt), &target, false);
    mVec3 d = target - s->m_desiredPosition;
    const float length = d.Length();
    // With the target exactly at the view there is no direction: the orbit keeps its old goal, and
    // the zero vector leaves the listener at the view. Roll is not touched here, so it keeps the
    // goal the orbit already has.
    if (length > 0.0f) {
        d = d * (1.0f / length);
        d.GetHP(&f.m_orbit.m_target.x, &f.m_orbit.m_target.y);
    }
    f.m_orbit.Update(dt, Inverse(dt), false);
    s->m_desiredRotation = f.m_orbit.m_current;
    // The listener lies on the line to the target: factor 1 keeps it at the view, 0 puts it on the
    // target. At distance 10 with factor 0.75 it stands 2.5 from the view. The line is the true
    // direction, not the orbit's lagging one.
    s->m_listenerPosition = s->m_desiredPosition + d * (length * (1.0f - f.m_fListenerFactor));
    s->m_listenerRotation = s->m_desiredRotation;
}

// The track modes' position: the path point, blended in from where the view was when
// the tracked entity changed paths.
bool TrackPosition(gcCamera::gcState* s, float dt, mVec3* position, mVec3* rotation) {
    gcCamera::gcMoveOnPathState& m = s->m_path;
    ePath* path = m.GetPath();
    if (!path) return false;
    float distance = 0.0f;
    const gcEntity* tracked = dcast<gcEntity*>(m.m_tracked.Get());
    // The goal moves only while the entity is still on this very path; otherwise the last goal
    // stands. The follower's distance is along channel 0 and has to be converted to the camera's
    // channel.
    if (FollowedPath(tracked, &distance) == path) m.m_distance.m_fTarget = path->ConvertDistance(distance, 0, m.m_nChannel);
    m.m_distance.Update(dt, Inverse(dt), false);
    mOCS p;
    if (!PathPoint(s, &p)) return false;
    *position = p.position;
    p.basis.GetHPR(rotation);
    if (!m.m_bBlendInDone) {
        // m_blendIn holds the remaining gap between view and path point and runs down to 0. Its
        // values before and after the step tell how much of the gap to keep this frame.
        const float b0 = m.m_blendIn.m_fCurrent;
        m.m_blendIn.Update(dt, Inverse(dt), false);
        const float b1 = m.m_blendIn.m_fCurrent;
        if (b1 <= 0.0f || b0 <= 0.0f) {
            m.m_bBlendInDone = true;
        } else if (b1 >= b0) {
            *position = s->m_desiredPosition;
            *rotation = s->m_desiredRotation;
        } else {
            // The old view is last frame's result, so the factor is relative to it. If the gap
            // goes from 4 to 3, f is 0.75 and the view stays three quarters of the way out from
            // the path point, again a gap of 3.
            const float f = b1 / b0;
            *position = *position + (s->m_desiredPosition - *position) * f;
            // Rotations are blended as bases, because mixing angles directly would go the long way
            // round at the 180 degree seam.
            mBasis previous, blended;
            previous.SetHPR(s->m_desiredRotation);
            blended.Slerp(p.basis, previous, f);
            blended.GetHPR(rotation);
        }
    }
    return true;
}

// The track modes' start: on the tracked entity's path at its distance (or the point
// nearest the view), pulled back at near, without a follow blend.
void StartTrack(gcCamera::gcState* s, ePath* path, float along, const cHandleT<gcEntity>& tracked, int channel,
                bool fromClosest, const mVec3& view) {
    // An unusable channel gets distance 0 without touching the path; PlaceOnPath below then drops
    // the path. Otherwise the entity's channel 0 distance is converted to the chosen channel.
    s->m_path.m_distance.m_fCurrent = !ChannelUsable(path, channel) ? 0.0f
                                      : fromClosest                 ? ClosestDistance(path, channel, view)
                                                                    : path->ConvertDistance(along, 0, channel);
    s->m_bPullBackAtNear = true;
    s->m_bFollowBlend = false;
    // The look offset starts at its goal, so no earlier offset motion plays on in the new state.
    s->m_lookOffset.m_current = s->m_lookOffset.m_target;
    s->m_path.m_nChannel = channel;
    // The tracked entity is stored apart from the followed one, since in mode 11 the camera may
    // ride along with one entity and look at another.
    s->m_path.m_tracked = tracked;
    s->m_path.m_path = cHandleT<ePath>(path);
    // Reads the distance, channel and path set above, so it has to come last.
    PlaceOnPath(s);
}

// Modes 9 and 11 settle their look motions and face the look entity at once.
void AimAtLookEntity(gcCamera::gcState* s) {
    gcCamera::gcEntityFollowState& f = s->m_follow;
    // The height, pull-in and offset are settled before CalculateLookFrom, so that the first aim
    // is not taken from values still on their way.
    f.m_height.m_fCurrent = f.m_height.m_fTarget;
    f.m_pullIn.m_fCurrent = f.m_pullIn.m_fTarget;
    f.m_orbitOffset.m_current = f.m_orbitOffset.m_target;
    // AimAt measures from the path point. If no look target is found, the path's own rotation from
    // this step stands.
    PlaceOnPath(s);
    mVec3 t;
    if (f.CalculateLookFrom(&t, false)) gcCameraModes::AimAt(s, t);
}

}  // namespace

// --- Common steps ----------------------------------------------------------------------------

void gcCameraModes::UpdateFinalRotation(gcCamera::gcState* s, float dt) {
    // The offset keeps moving before it is tested, so a zero offset with a non-zero goal can still
    // start.
    s->m_lookOffset.Update(dt, Inverse(dt), false);
    const mVec3& offset = s->m_lookOffset.m_current;
    // An exactly zero offset passes the desired rotation through unchanged, without a round trip
    // through bases.
    if (offset.x == 0.0f && offset.y == 0.0f && offset.z == 0.0f) {
        s->m_finalRotation = s->m_desiredRotation;
        return;
    }
    mBasis look, desired;
    look.SetHPR(offset);
    desired.SetHPR(s->m_desiredRotation);
    // The offset is applied in the view's own frame. Adding the angles would give another result
    // once the desired view is pitched or rolled.
    look.Xform(look, desired);
    look.GetHPR(&s->m_finalRotation);
}

void gcCameraModes::UpdateFinalPosition(gcCamera::gcState* s, float nearDist, float) {
    if (!s->m_bPullBackAtNear) {
        s->m_finalPosition = s->m_desiredPosition;
        return;
    }
    mVec3 dir;
    // Heading and pitch come from the final rotation, so UpdateFinalRotation must already have run
    // this frame. Roll does not change the forward direction and is left out.
    dir.SetHP(s->m_finalRotation.x, s->m_finalRotation.y);
    // Moving back by the near distance puts the near plane on the desired position: with 0.5 the
    // eye sits 0.5 behind it.
    s->m_finalPosition = s->m_desiredPosition - dir * nearDist;
}

// The immediate counterpart of AimSmoothly: the orbit jumps to its goal instead of turning under
// its limits. m_desiredPosition must be set beforehand. A target exactly at the view keeps the
// orbit's previous goal.
void gcCameraModes::AimAt(gcCamera::gcState* s, const mVec3& target) {
    gcCamera::gcEntityFollowState& f = s->m_follow;
    mVec3 d = target - s->m_desiredPosition;
    const float length = d.Length();
    if (length > 0.0f) {
        d = d * (1.0f / length);
        d.GetHP(&f.m_orbit.m_target.x, &f.m_orbit.m_target.y);
    }
    f.m_orbit.m_current = f.m_orbit.m_target;
    s->m_desiredRotation = s->m_listenerRotation = f.m_orbit.m_current;
    s->m_listenerPosition = s->m_desiredPosition + d * (length * (1.0f - f.m_fListenerFactor));
}

// --- 1 to 3: points and nodes ----------------------------------------------------------------

void gcCamera::LookFromPoint(cTimeValue time, bool fromView, const mVec3& position, const mVec3& rotation) {
    const gcState* cur = GetCurrentState();
    // A repeated request is ignored unless it asks for a shorter blend. While a blend of 1 second
    // is current, the same view with 2 seconds returns here, but with 0.5 it makes a new state.
    if (time >= cur->m_blendLength && cur->m_mode == kModeLookFromPoint && position == cur->m_desiredPosition &&
        rotation == cur->m_desiredRotation)
        return;
    gcState* s = NewState(kModeLookFromPoint, time, fromView, cHandle(), true);
    s->m_desiredPosition = s->m_listenerPosition = position;
    s->m_desiredRotation = s->m_listenerRotation = rotation;
}

void gcCamera::LookFromPointAtEntity(cTimeValue time, bool fromView, const mVec3& position, const mVec3& rotation,
                                     cHandleT<gcEntity> target) {
    const gcState* cur = GetCurrentState();
    // Only roll is compared, because heading and pitch come from the aim and change as the target
    // moves.
    if (time >= cur->m_blendLength && cur->m_mode == kModeLookFromPointAtEntity &&
        position == cur->m_desiredPosition && rotation.z == cur->m_desiredRotation.z &&
        cur->m_follow.m_followed == target)
        return;
    gcState* s = NewState(kModeLookFromPointAtEntity, time, fromView, target, true);
    s->m_desiredPosition = s->m_listenerPosition = position;
    s->m_desiredRotation = s->m_listenerRotation = rotation;
    gcEntityFollowState& f = s->m_follow;
    f.m_height.m_fCurrent = f.m_height.m_fTarget;
    // Starting from the position makes the distance below zero if no target point is written,
    // which selects the fallback orbit.
    mVec3 t = position;
    f.CalculateLookFrom(&t, false);
    // The vertical motion starts settled at the target's height, so the first frames do not drift
    // up or down.
    f.m_vertical.m_fCurrent = f.m_vertical.m_fTarget = t.z;
    mVec3 d = t - position;
    // Fallback for a target too near to give a direction: the present view's heading and pitch,
    // with the requested roll.
    mVec3 orbit(m_viewRotation.x, m_viewRotation.y, rotation.z);
    if (d.Length() > 0.00001f) {
        d.Normalize();
        d.GetHP(&orbit.x, &orbit.y);
    }
    f.m_orbit.m_current = f.m_orbit.m_target = orbit;
    // These limits govern the later turns in AimSmoothly; the orbit itself already starts on the
    // target.
    f.m_orbit.m_limits = gcMotionLimits(0.2f, 0.2f, 180.0f);
}

void gcCameraModes::UpdateLookFromPointAtEntity(gcCamera* camera, gcCamera::gcState* s, cTimeValue dt) {
    // Once the entity is gone the view stays where it last pointed.
    if (s->GetEntity()) AimSmoothly(camera, s, Seconds(dt));
}

void gcCamera::LookFromEntityNode(cTimeValue time, bool fromView, cHandleT<gcEntity> entity, const cName& node,
                                  bool pullBack) {
    const gcEntity* e = entity.Get();
    // The name is looked up once, here; the state keeps the index. A missing entity passes -1 on.
    LookFromEntityNode(time, fromView, entity, e ? e->GetModel().GetSubObjectIndex(node, 0) : -1, pullBack);
}

void gcCamera::LookFromEntityNode(cTimeValue time, bool fromView, cHandleT<gcEntity> entity, int node, bool pullBack) {
    const gcState* cur = GetCurrentState();
    if (time >= cur->m_blendLength && cur->m_mode == kModeLookFromEntityNode && cur->m_follow.m_followed == entity &&
        cur->m_follow.m_nNode == node)
        return;
    gcState* s = NewState(kModeLookFromEntityNode, time, fromView, entity, true);
    s->m_bPullBackAtNear = pullBack;
    s->m_follow.m_nNode = node;
}

// The node's world transform is copied without smoothing, so the view moves rigidly with the
// model. When the entity is gone, the last view remains.
void gcCameraModes::UpdateLookFromEntityNode(gcCamera*, gcCamera::gcState* s, cTimeValue) {
    const gcEntity* e = s->GetEntity();
    if (!e) return;
    mOCS node;
    e->GetModel().GetSubObjectToWorld(s->m_follow.m_nNode, &node);
    s->m_desiredPosition = s->m_listenerPosition = node.position;
    node.basis.GetHPR(&s->m_desiredRotation);
    s->m_listenerRotation = s->m_desiredRotation;
}

// --- 8 and 9: along a path -------------------------------------------------------------------

void gcCamera::LookFromPath(cTimeValue time, bool fromView, cHandleT<ePath> path, int channel, float start,
                            float end, bool fromClosest) {
    const gcState* cur = GetCurrentState();
    // Zero time forces a fresh state. With fromClosest a repeat on the same path is ignored; with
    // an explicit start it is ignored only while the view is still at that distance, so a repeat
    // after it has moved begins again.
    if (time != 0 && cur->m_mode == kModeLookFromPath && cur->m_path.m_path == path &&
        (fromClosest || start == cur->m_path.m_distance.m_fCurrent))
        return;
    gcState* s = NewState(kModeLookFromPath, time, fromView, cHandle(), true);
    const ePath* p = path.Get();
    // If the channel cannot be searched, the request for the nearest point falls back to the given
    // start.
    s->m_path.m_distance.m_fCurrent =
        fromClosest && ChannelUsable(p, channel) ? ClosestDistance(p, channel, m_viewPosition) : start;
    s->m_bPullBackAtNear = true;
    s->m_bFollowBlend = false;
    s->m_lookOffset.m_current = s->m_lookOffset.m_target;
    s->m_path.m_nChannel = channel;
    s->m_path.m_distance.m_fTarget = end;
    s->m_path.m_path = path;
    // Places the view now, so that the state is complete before its first per-frame step.
    PlaceOnPath(s);
}

void gcCameraModes::UpdateLookFromPath(gcCamera*, gcCamera::gcState* s, cTimeValue dt) {
    if (!s->m_path.GetPath()) return;
    const float seconds = Seconds(dt);
    // The distance moves toward the end first, so this frame already shows the new point.
    s->m_path.m_distance.Update(seconds, Inverse(seconds), false);
    PlaceOnPath(s);
}

void gcCamera::LookFromPathAtEntity(cTimeValue time, bool fromView, cHandleT<ePath> path, cHandleT<gcEntity> target,
                                    int channel, float start, float end, bool fromClosest) {
    const gcState* cur = GetCurrentState();
    if (time != 0 && cur->m_mode == kModeLookFromPathAtEntity && cur->m_path.m_path == path &&
        cur->m_follow.m_followed == target && (fromClosest || start == cur->m_path.m_distance.m_fCurrent))
        return;
    // The look target goes to NewState, while the path progress is kept apart in m_path.
    gcState* s = NewState(kModeLookFromPathAtEntity, time, fromView, target, true);
    const ePath* p = path.Get();
    s->m_path.m_distance.m_fCurrent =
        fromClosest && ChannelUsable(p, channel) ? ClosestDistance(p, channel, m_viewPosition) : start;
    s->m_bPullBackAtNear = true;
    s->m_bFollowBlend = false;
    s->m_lookOffset.m_current = s->m_lookOffset.m_target;
    s->m_path.m_nChannel = channel;
    s->m_path.m_distance.m_fTarget = end;
    s->m_path.m_path = path;
    // Needs the path, channel and distance stored above.
    AimAtLookEntity(s);
}

void gcCameraModes::UpdateLookFromPathAtEntity(gcCamera* camera, gcCamera::gcState* s, cTimeValue dt) {
    if (!s->m_path.GetPath()) return;
    const float seconds = Seconds(dt);
    s->m_path.m_distance.Update(seconds, Inverse(seconds), false);
    mOCS p;
    // Only the position comes from the path; the rotation is left to the aim, which measures from
    // this new position.
    if (PathPoint(s, &p)) s->m_desiredPosition = p.position;
    if (s->GetEntity()) {
        AimSmoothly(camera, s, seconds);
    } else {
        // With no entity to look at, the last rotation is kept and the listener rides at the view.
        s->m_listenerPosition = s->m_desiredPosition;
        s->m_listenerRotation = s->m_desiredRotation;
    }
}

// --- 10 and 11: tracking an entity on its path -----------------------------------------------

void gcCamera::TrackEntityOnPath(cTimeValue time, bool fromView, cHandleT<gcEntity> tracked, int channel,
                                 bool fromClosest) {
    float along = 0.0f;
    ePath* path = FollowedPath(tracked.Get(), &along);
    // Nothing to ride on: the view stays.
    if (!path) return;
    const gcState* cur = GetCurrentState();
    // Same path, nothing to do, unless time is 0. The snap handler relies on that exception to
    // restart on an unchanged path.
    if (time != 0 && cur->m_mode == kModeTrackEntityOnPath && cur->m_path.GetPath() == path) return;
    gcState* s = NewState(kModeTrackEntityOnPath, time, fromView, tracked, true);
    StartTrack(s, path, along, tracked, channel, fromClosest, m_viewPosition);
}

void gcCameraModes::UpdateTrackEntityOnPath(gcCamera*, gcCamera::gcState* s, cTimeValue dt) {
    mVec3 position, rotation;
    if (!TrackPosition(s, Seconds(dt), &position, &rotation)) return;
    s->m_desiredPosition = s->m_listenerPosition = position;
    s->m_desiredRotation = s->m_listenerRotation = rotation;
}

void gcCamera::TrackAndLookAtEntityOnPath(cTimeValue time, bool fromView, cHandleT<gcEntity> tracked,
                                          cHandleT<gcEntity> target, int channel, bool fromClosest) {
    float along = 0.0f;
    ePath* path = FollowedPath(tracked.Get(), &along);
    if (!path) return;
    const gcState* cur = GetCurrentState();
    if (time != 0 && cur->m_mode == kModeTrackAndLookAtEntityOnPath && cur->m_path.GetPath() == path) return;
    // The entity to look at goes to NewState; the one that is ridden along with goes to
    // StartTrack.
    gcState* s = NewState(kModeTrackAndLookAtEntityOnPath, time, fromView, target, true);
    StartTrack(s, path, along, tracked, channel, fromClosest, m_viewPosition);
    AimAtLookEntity(s);
}

void gcCameraModes::UpdateTrackAndLookAtEntityOnPath(gcCamera* camera, gcCamera::gcState* s, cTimeValue dt) {
    const float seconds = Seconds(dt);
    mVec3 position, rotation;
    if (!TrackPosition(s, seconds, &position, &rotation)) return;
    // Sideways toward the tracked entity, within half the path's width.
    const ePath* path = s->m_path.GetPath();
    const gcEntity* tracked = dcast<gcEntity*>(s->m_path.m_tracked.Get());
    // TrackPosition succeeded, so the path exists and the channel is valid. The parameter t,
    // unlike a distance, can be used on another channel, which is how the entity's own channel is
    // sampled below.
    const float t = path->GetPathT(s->m_path.m_distance.m_fCurrent, s->m_path.m_nChannel);
    const float w = path->GetWidthAtT(t, s->m_path.m_nChannel);
    const gcEntityControllerCommonState* cs = tracked ? tracked->GetCommonControllerState() : nullptr;
    if (w > 0.0f && cs && ChannelUsable(path, cs->pathFollower.channel)) {
        mVec3 own;
        path->GetPosAtT(t, cs->pathFollower.channel, &own);
        // The entity's offset is measured from its own channel at the same t, then applied to the
        // camera's channel.
        mVec3 o = tracked->GetLocalToWorld().position - own;
        // Vertical offset counts only when both bits of the mask are set; otherwise the shift
        // stays level.
        if ((cs->stateFlags & 0x21u) != 0x21u) o.z = 0.0f;
        const float length = o.Length();
        // With a width of 4, an entity 3 to the side shifts the view by 2, while one 1 to the side
        // shifts it by 1. The length test avoids dividing by zero.
        if (length > 0.0f) position = position + o * (mMin(length, 0.5f * w) / length);
    }
    s->m_desiredPosition = position;
    if (s->GetEntity()) {
        AimSmoothly(camera, s, seconds);
    } else {
        s->m_desiredRotation = rotation;
        s->m_listenerPosition = s->m_desiredPosition;
        s->m_listenerRotation = s->m_desiredRotation;
    }
}

void gcCameraModes::OnEntityPathChangedTrackEntityOnPath(gcCamera*, gcCamera::gcState* s) {
    gcCamera::gcMoveOnPathState& m = s->m_path;
    const gcEntity* tracked = dcast<gcEntity*>(m.m_tracked.Get());
    // An entity that follows no path gives null here. The held path is then dropped and the view
    // stays.
    ePath* path = FollowedPath(tracked, nullptr);
    if (path == m.GetPath()) return;
    m.m_path = cHandleT<ePath>(path);
    if (!ChannelUsable(path, m.m_nChannel)) {
        m.m_path.Empty();
        return;
    }
    // Picks the point nearest the view rather than the entity's distance, to keep the jump small;
    // TrackPosition then moves the distance toward the entity.
    m.m_distance.m_fCurrent = ClosestDistance(path, m.m_nChannel, s->m_desiredPosition);
    // The gap closes under the same maximum speed as the travel along the path, with its own
    // acceleration and deceleration times.
    m.m_blendIn.m_limits = m.m_distance.m_limits;
    m.m_blendIn.m_limits.m_fAccelTime = 0.5f;
    m.m_blendIn.m_limits.m_fDecelTime = 0.5f;
    m.m_blendIn.m_fTarget = 0.0f;
    m.m_blendIn.m_fVelocity = 0.0f;
    mOCS p;
    path->GetPointsOCSAt(m.m_distance.m_fCurrent, m.m_nChannel, &p);
    // If the view is 6 away from the new path, the blend counts down from 6 to 0 in TrackPosition.
    m.m_blendIn.m_fCurrent = s->m_desiredPosition.Distance(p.position);
    if (m.m_blendIn.m_fCurrent != 0.0f) m.m_bBlendInDone = false;
}

void gcCameraModes::OnEntityPathChangedTrackAndLookAtEntityOnPath(gcCamera* camera, gcCamera::gcState* s) {
    OnEntityPathChangedTrackEntityOnPath(camera, s);
}

void gcCameraModes::OnEntitySnappedTrackEntityOnPath(gcCamera* camera, gcCamera::gcState* s) {
    // Everything needed is copied out first, because the call below sets up a new state; the
    // limits are then put back so the travel keeps its speed.
    const gcMotionLimits limits = s->m_path.m_distance.m_limits;
    const cHandleT<gcEntity> tracked(dcast<gcEntity*>(s->m_path.m_tracked.Get()));
    const int channel = s->m_path.m_nChannel;
    // Time 0 gets past the same-path test, and the last argument places the view at the entity's
    // distance rather than at the nearest point.
    camera->TrackEntityOnPath(0, false, tracked, channel, false);
    camera->GetCurrentState()->m_path.m_distance.m_limits = limits;
}

void gcCameraModes::OnEntitySnappedTrackAndLookAtEntityOnPath(gcCamera* camera, gcCamera::gcState* s) {
    const gcMotionLimits limits = s->m_path.m_distance.m_limits;
    const cHandleT<gcEntity> tracked(dcast<gcEntity*>(s->m_path.m_tracked.Get()));
    // The look target is carried over too, so the restart faces the same entity.
    const cHandleT<gcEntity> target(s->GetEntity());
    const int channel = s->m_path.m_nChannel;
    camera->TrackAndLookAtEntityOnPath(0, false, tracked, target, channel, false);
    camera->GetCurrentState()->m_path.m_distance.m_limits = limits;
}
