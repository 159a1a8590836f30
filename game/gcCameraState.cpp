// Camera state records: their defaults, the follow record's placement helpers, the
// blend between two states and the stream forms.
#include "core/cStream.h"
#include "entity/gcEntity.h"
#include "game/gcCamera.h"
#include "math/mBasis.h"
#include "math/mMath.h"
#include "navigation/ePath.h"

namespace {

// Gives the camera's state records their starting limits, geometry, blending and stream forms. In
// a follow record, UpdateZ yields the look-from point with its smoothed height, and Calculate
// places camera and listener back from such a point by orbit angles and distance. gcState::Blend
// mixes two states by an eased share of the target state's elapsed time, working either on the
// follow parameters or on the finished positions. BlendHPR remembers the turning direction in
// accumulators held by the target state, so Blend changes that state. Angles are in degrees, but
// the follow record's angular velocity is kept in radians. Every Write must match its Read field
// for field.
float StateWrap(float degrees) {
    const float h = mAdjustHeading(degrees);
    // A heading of -180 comes out as 180, so a half turn has one form and a tie turns the same way
    // each time.
    return h <= -180.0f ? h + 360.0f : h;
}

float ClampPitch(float p) { return mClamp(p, gcCamera::s_fMinPitch, gcCamera::s_fMaxPitch); }

float Smooth(const gcCamera::gcState& to) {
    // A state of no length (only a damaged save makes one below the top) has blended.
    if (to.m_blendLength <= 0) return 1.0f;
    // Elapsed time is capped at the blend length, so a blend that has run over stays at 1.
    const float t = static_cast<float>(mMin(static_cast<int>(to.m_elapsed), static_cast<int>(to.m_blendLength))) /
                    static_cast<float>(static_cast<int>(to.m_blendLength));
    if (t <= 0.0f) return 0.0f;
    if (t >= 1.0f) return 1.0f;
    // Eases in and out with no jump in speed at either end: a quarter of the way through, 0.0625 *
    // 2.5 gives about 0.156, while halfway gives exactly 0.5.
    return t * t * (3.0f - 2.0f * t);
}

void WriteVec(cOutStream& out, const mVec3& v) { v.Write(out, 0, 0, false); }
void ReadVec(cInStream& in, mVec3& v) { v.Read(in, 0, 0, false); }

}  // namespace

// --- Follow record ---------------------------------------------------------------------------

gcCamera::gcEntityFollowState::gcEntityFollowState() {
    // The limits are seconds to reach top speed, seconds to brake from it, and the top speed.
    // Height thus gains its 5 units a second in 0.1 s, while the vertical chase takes 0.3 s to
    // reach 7.5 but brakes in 0.1.
    m_height.m_limits = gcMotionLimits(0.1f, 0.1f, 5.0f);
    m_vertical.m_limits = gcMotionLimits(0.3f, 0.1f, 7.5f);
    m_distance.m_fCurrent = 5.0f;
    m_distance.m_limits = gcMotionLimits(0.125f, 0.125f, 5.0f);
    m_pullIn.m_limits = gcMotionLimits(0.125f, 0.125f, 5.0f);
    m_orbit.m_limits = gcMotionLimits(0.3f, 0.3f, 30.0f);
    // Avoidance may turn at 240, eight times the plain orbit's 30, and gets there in a third of
    // the time.
    m_avoidanceOrbit.m_limits = gcMotionLimits(0.1f, 0.1f, 240.0f);
    m_avoidanceBias.m_limits = gcMotionLimits(0.1f, 0.1f, 10.0f);
    m_orbitOffset.m_limits = gcMotionLimits(0.1f, 0.1f, 10.0f);
}

// The result is null when the followed object is not an entity, so callers test it before use.
gcEntity* gcCamera::gcEntityFollowState::GetEntity() const { return dcast<gcEntity*>(m_followed.Get()); }

// Takes the followed node's position and lifts it by the current smoothed height, along the node's
// own Z axis or straight up in the world. Without an entity it returns false and leaves *out
// untouched. The vertical chase is not applied here; UpdateZ adds it afterwards.
bool gcCamera::gcEntityFollowState::CalculateLookFrom(mVec3* out, bool alongUp) const {
    const gcEntity* e = GetEntity();
    if (!e) return false;
    mOCS node;
    e->GetModel().GetSubObjectToWorld(m_nNode, &node);
    const mVec3 up = alongUp ? node.basis.Z : mVec3(0.0f, 0.0f, 1.0f);
    *out = node.position + up * m_height.m_fCurrent;
    return true;
}

// Steps back from the target along the orbit direction. The orbit offset shifts only where the
// camera stands, while the rotation handed out comes from the orbit alone. The listener lies on
// the same line at a fraction of the distance: with distance 5 and factor 0.5 it is 2.5 units from
// the target. With local set, the orbit is relative to the followed node and is carried into world
// space first.
void gcCamera::gcEntityFollowState::Calculate(const mVec3& target, mVec3* position, mVec3* listenerPosition,
                                             mVec3* rotation, mVec3* listenerRotation, bool local) const {
    const mVec3& orbit = m_orbit.m_current;
    const mVec3& offset = m_orbitOffset.m_current;
    mVec3 dir;
    mVec3 rot = orbit;
    if (local) {
        const gcEntity* e = GetEntity();
        mOCS node;
        if (e)
            e->GetModel().GetSubObjectToWorld(m_nNode, &node);
        else
            node.MakeIdentity();
        // The rotation goes through a full basis because a tilted node mixes heading, pitch and
        // roll; adding the angles would be right only for an upright node.
        mBasis b;
        b.SetHPR(orbit);
        b.Xform(b, node.basis);
        b.GetHPR(&rot);
        // The pitch is clamped in the node's frame, before the direction is turned into world
        // space.
        dir.SetHP(StateWrap(orbit.x + offset.x), ClampPitch(orbit.y + offset.y));
        dir.Xform(dir, node.basis);
    } else {
        dir.SetHP(StateWrap(orbit.x + offset.x), ClampPitch(orbit.y - offset.y));
    }
    // Clamped again here, since the node's tilt can carry a pitch that was within the limits past
    // them.
    rot.y = ClampPitch(rot.y);
    const float d = m_distance.m_fCurrent;
    *position = target - dir * d;
    *listenerPosition = target - dir * (d * m_fListenerFactor);
    *rotation = rot;
    *listenerRotation = rot;
}

// Advances the height and replaces the target's z with a smoothed one. While the height is held, z
// keeps chasing the stored goal instead of the entity; after release it catches up smoothly, and
// once level it follows rigidly. Returns true only when the downward sweep hit something. With
// alongUp the point is left unsmoothed, since world z is then not the axis of the height.
bool gcCamera::gcEntityFollowState::UpdateZ(const gcCamera* camera, float dt, float inverseDt, mVec3* target,
                                           bool alongUp) {
    // Runs before the look-from point is taken, which uses the height's current value, and also
    // when there is no entity.
    m_height.Update(dt, inverseDt, false);
    if (!CalculateLookFrom(target, alongUp) || alongUp) return false;
    bool hit = false;
    if (m_bHoldHeight) {
        const float radius = camera->GetColliderRadius(m_fColliderRadius);
        // Sweeps only when the look-from point is at or above the held goal and more than half a
        // collider radius above the current height; with a radius of 0.4 that means over 0.2
        // units.
        if (target->z >= m_vertical.m_fTarget && target->z - m_vertical.m_fCurrent > 0.5f * radius) {
            mVec3 down(target->x, target->y, m_vertical.m_fCurrent);
            if (camera->CollideSphere(GetEntity(), camera->GetCollisionMask(), *target, &down, radius, 0, nullptr)) {
                // The new goal is midway between the look-from point and where the sphere stopped:
                // with 10 above and a stop at 8, the camera settles towards 9.
                m_vertical.m_fTarget = 0.5f * (target->z + down.z);
                hit = true;
            }
        }
        m_vertical.Update(dt, inverseDt, false);
        // Set during the hold so that the first update after release goes on chasing instead of
        // snapping to the entity's height.
        m_bCatchingUpHeight = true;
    } else if (m_bCatchingUpHeight) {
        m_vertical.m_fTarget = target->z;
        m_vertical.Update(dt, inverseDt, false);
        if (mAbs(m_vertical.m_fCurrent - m_vertical.m_fTarget) <= 0.00001f) m_bCatchingUpHeight = false;
    } else {
        // Goal, value and speed are kept in step with the entity, so a later hold starts from the
        // actual height and at rest.
        m_vertical.m_fCurrent = m_vertical.m_fTarget = target->z;
        m_vertical.m_fVelocity = 0.0f;
    }
    target->z = m_vertical.m_fCurrent;
    return hit;
}

// Runs the orbit chase in the frame of the followed node, starting from a world rotation. The
// angular velocity is stored in world space between calls, so a node that has turned meanwhile
// does not turn the motion with it. The orbit target is used as it stands and must already be
// relative to the node.
void gcCamera::gcEntityFollowState::UpdateLocalHPR(float dt, float inverseDt, const mVec3& rotation) {
    const gcEntity* e = GetEntity();
    mOCS node;
    if (e)
        e->GetModel().GetSubObjectToWorld(m_nNode, &node);
    else
        node.MakeIdentity();
    mVec3 w;
    w.XformInv(m_angularVelocity, node.basis);
    // Heading turns about Z, pitch about X and roll about Y, hence the reordering; the way back
    // below must undo exactly this order.
    m_orbit.m_velocity.Set(w.z * kRadToDeg, w.x * kRadToDeg, w.y * kRadToDeg);
    mBasis r;
    r.SetHPR(rotation);
    // The present rotation is re-expressed relative to the node on every call, so the orbit's
    // previous current value does not matter.
    r.XformInv(r, node.basis);
    r.GetHPR(&m_orbit.m_current);
    m_orbit.Update(dt, inverseDt, false);
    const mVec3& v = m_orbit.m_velocity;
    mVec3 back(v.y * kDegToRad, v.z * kDegToRad, v.x * kDegToRad);
    m_angularVelocity.Xform(back, node.basis);
}

void gcCamera::gcEntityFollowState::Write(cOutStream& out) const {
    out.Write(m_followed);
    out.Write(m_nNode, 32, false);
    // This flag goes out again just before the angular velocity, and Read takes both, the second
    // one standing. Dropping either on one side alone would shift all that follows.
    out.Write(m_bSteerByOrbitTarget);
    m_height.Write(out);
    m_vertical.Write(out);
    out.Write(m_fDesiredDistance, false);
    m_distance.Write(out);
    m_pullIn.Write(out);
    out.Write(m_fColliderRadius, false);
    m_orbit.Write(out);
    m_avoidanceOrbit.Write(out);
    m_avoidanceBias.Write(out);
    m_orbitOffset.Write(out);
    WriteVec(out, m_lookFrom);
    out.Write(m_bKeepPitch);
    out.Write(m_bHoldHeight);
    out.Write(m_bCatchingUpHeight);
    out.Write(m_bSteerByOrbitTarget);
    WriteVec(out, m_angularVelocity);
}

void gcCamera::gcEntityFollowState::Read(cInStream& in) {
    in.Read(m_followed);
    in.Read(m_nNode, 32, false);
    in.Read(m_bSteerByOrbitTarget);
    m_height.Read(in);
    m_vertical.Read(in);
    in.Read(m_fDesiredDistance, false);
    m_distance.Read(in);
    m_pullIn.Read(in);
    in.Read(m_fColliderRadius, false);
    m_orbit.Read(in);
    m_avoidanceOrbit.Read(in);
    m_avoidanceBias.Read(in);
    m_orbitOffset.Read(in);
    ReadVec(in, m_lookFrom);
    in.Read(m_bKeepPitch);
    in.Read(m_bHoldHeight);
    in.Read(m_bCatchingUpHeight);
    in.Read(m_bSteerByOrbitTarget);
    ReadVec(in, m_angularVelocity);
}

// --- Path record -----------------------------------------------------------------------------

gcCamera::gcMoveOnPathState::gcMoveOnPathState() { m_distance.m_limits = gcMotionLimits(0.5f, 0.25f, 20.0f); }

ePath* gcCamera::gcMoveOnPathState::GetPath() const { return m_path.Get(); }

// The order here is the stream format: Read must take the same fields in the same sequence.
void gcCamera::gcMoveOnPathState::Write(cOutStream& out) const {
    m_distance.Write(out);
    m_blendIn.Write(out);
    out.Write(m_tracked);
    out.Write(m_path);
    out.Write(m_nChannel, 32, false);
    out.Write(m_bBlendInDone);
}

void gcCamera::gcMoveOnPathState::Read(cInStream& in) {
    m_distance.Read(in);
    m_blendIn.Read(in);
    in.Read(m_tracked);
    in.Read(m_path);
    in.Read(m_nChannel, 32, false);
    in.Read(m_bBlendInDone);
}

// --- State -----------------------------------------------------------------------------------

gcCamera::gcState::gcState() { m_lookOffset.m_limits = gcMotionLimits(0.1f, 0.1f, 15.0f); }

// Blends from a to b by s, with acc carrying the difference from call to call. From zero, a
// heading of 0 towards 170 sets it to 170. If b moves on to 190, the short difference becomes
// -170, but the step is wrapped to 20 and the accumulator reaches 190, so halfway gives 95 and not
// -85. Pitch has limits and cannot go round, so it takes the plain difference.
void gcCamera::gcState::BlendHPR(float s, const mVec3& a, const mVec3& b, mVec3* acc, mVec3* out) {
    // Heading and roll: the accumulator follows the difference the short way from
    // where it stands, so a blend that set off one way round keeps going that way.
    const float dh = StateWrap(b.x - a.x);
    acc->x += StateWrap(dh - StateWrap(acc->x));
    const float dr = StateWrap(b.z - a.z);
    acc->z += StateWrap(dr - StateWrap(acc->z));
    acc->y = b.y - a.y;
    out->x = StateWrap(a.x + s * acc->x);
    out->y = ClampPitch(a.y + s * acc->y);
    out->z = StateWrap(a.z + s * acc->z);
}

// Builds the state seen part way through a blend. It takes to by reference because the
// accumulators in it advance with each call.
gcCamera::gcState gcCamera::gcState::Blend(const gcState& from, gcState& to, float nearDist) {
    const float s = Smooth(to);
    // Blending distance, height and orbit swings the camera round the entity, where blending
    // positions would cut straight across. It needs the entity, so without one the positions are
    // blended instead.
    if (to.m_bFollowBlend && to.GetEntity()) {
        gcState r = to;
        r.m_mode = kModeFollowFixedDirection;
        gcEntityFollowState& f = r.m_follow;
        f.m_distance.m_fCurrent = mLerp(s, from.m_follow.m_distance.m_fCurrent, to.m_follow.m_distance.m_fCurrent);
        f.m_height.m_fCurrent = mLerp(s, from.m_follow.m_height.m_fCurrent, to.m_follow.m_height.m_fCurrent);
        f.m_vertical.m_fCurrent = mLerp(s, from.m_follow.m_vertical.m_fCurrent, to.m_follow.m_vertical.m_fCurrent);
        f.m_pullIn.m_fCurrent = mLerp(s, from.m_follow.m_pullIn.m_fCurrent, to.m_follow.m_pullIn.m_fCurrent);
        BlendHPR(s, from.m_follow.m_orbit.m_current, to.m_follow.m_orbit.m_current, &to.m_orbitAccumulator,
                 &f.m_orbit.m_current);
        r.m_bFollowBlend = true;
        mVec3 target;
        if (f.CalculateLookFrom(&target, false))
            f.Calculate(target, &r.m_desiredPosition, &r.m_listenerPosition, &r.m_desiredRotation,
                        &r.m_listenerRotation, false);
        BlendHPR(s, from.m_lookOffset.m_current, to.m_lookOffset.m_current, &to.m_lookAccumulator,
                 &r.m_lookOffset.m_current);
        // Replaces the listener rotation that Calculate just set to the orbit's, so it must come
        // after that call.
        BlendHPR(s, from.m_listenerRotation, to.m_listenerRotation, &to.m_listenerAccumulator, &r.m_listenerRotation);
        // Comes after the desired rotation and look offset are blended, and before the final
        // rotation gives the pull-back direction.
        gcCameraModes::UpdateFinalRotation(&r, 0.0f);
        mVec3 dir;
        dir.SetHP(r.m_finalRotation.x, r.m_finalRotation.y);
        const float pull =
            mLerp(s, from.m_bPullBackAtNear ? nearDist : 0.0f, to.m_bPullBackAtNear ? nearDist : 0.0f);
        // The pull-back fades with the blend: if only the target state uses it, a near distance of
        // 0.2 gives 0.1 halfway.
        r.m_finalPosition = r.m_desiredPosition - dir * pull;
        return r;
    }
    gcState r;
    r.m_mode = kModeLookFromPoint;
    r.m_elapsed = to.m_elapsed;
    r.m_blendLength = to.m_blendLength;
    r.m_finalPosition = from.m_finalPosition + (to.m_finalPosition - from.m_finalPosition) * s;
    r.m_listenerPosition = from.m_listenerPosition + (to.m_listenerPosition - from.m_listenerPosition) * s;
    BlendHPR(s, from.m_finalRotation, to.m_finalRotation, &to.m_listenerAccumulator, &r.m_finalRotation);
    BlendHPR(s, from.m_listenerRotation, to.m_listenerRotation, &to.m_listenerAccumulator, &r.m_listenerRotation);
    // Kept as a fixed view where it stands, should it become the oldest state.
    r.m_desiredPosition = r.m_finalPosition;
    r.m_desiredRotation = r.m_finalRotation;
    return r;
}

// Neither the listener's placement nor the blend accumulators are written.
void gcCamera::gcState::Write(cOutStream& out) const {
    out.Write(static_cast<int>(m_mode), 32, false);
    out.Write(m_bFollowBlend);
    out.Write(m_bPullBackAtNear);
    WriteVec(out, m_desiredPosition);
    WriteVec(out, m_desiredRotation);
    WriteVec(out, m_finalPosition);
    WriteVec(out, m_finalRotation);
    out.Write(m_elapsed);
    out.Write(m_blendLength);
    m_lookOffset.Write(out);
    m_follow.Write(out);
    m_path.Write(out);
}

void gcCamera::gcState::Read(cInStream& in) {
    int mode = 0;
    in.Read(mode, 32, false);
    // Every mode on a stack has an update; anything else stands still.
    m_mode = mode >= kModeLookFromPoint && mode < kNumModes ? static_cast<gcMode>(mode) : kModeLookFromPoint;
    in.Read(m_bFollowBlend);
    in.Read(m_bPullBackAtNear);
    ReadVec(in, m_desiredPosition);
    ReadVec(in, m_desiredRotation);
    ReadVec(in, m_finalPosition);
    ReadVec(in, m_finalRotation);
    in.Read(m_elapsed);
    in.Read(m_blendLength);
    m_lookOffset.Read(in);
    m_follow.Read(in);
    m_path.Read(in);
    // The listener is not in the stream, so it starts at the desired placement just read.
    m_listenerPosition = m_desiredPosition;
    m_listenerRotation = m_desiredRotation;
}
