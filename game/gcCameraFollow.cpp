// The follow camera modes: behind an entity, in its own frame, and the third-person
// view that steers around obstacles; the collision sphere that keeps the view out of
// walls and the pull-in toward the target.
#include "collision/eRayCast.h"
#include "entity/gcEntity.h"
#include "game/gcCamera.h"
#include "math/mMath.h"

namespace {

// Below this a distance, a move or a bias angle counts as none.
constexpr float kFollowEpsilon = 0.00001f;
// A view that would move less than this stays exactly where it was, so it doesn't creep by
// rounding.
constexpr float kSamePlace = 0.001f;

// Gives the half turn one form: a heading of -180 comes out as 180, so the two never stand for the
// same direction.
float FollowWrap(float degrees) {
    const float h = mAdjustHeading(degrees);
    return h <= -180.0f ? h + 360.0f : h;
}

// A step of zero or less gives 0 instead of a division by zero.
float FollowInverse(float seconds) { return seconds > 0.0f ? 1.0f / seconds : 0.0f; }

mVec3 DirOf(const mVec3& hpr) {
    mVec3 d;
    d.SetHP(hpr.x, hpr.y);
    return d;
}

// Unit length when it has one; else the fallback, so a view never takes a NaN.
mVec3 UnitOr(const mVec3& v, const mVec3& fallback) {
    mVec3 u = v;
    return u.Normalize() > 0.0f ? u : fallback;
}

// Where the segment from a to b meets the plane through p with normal n.
bool SegmentMeetsPlane(const mVec3& a, const mVec3& b, const mVec3& p, const mVec3& n, bool segment, mVec3* out) {
    // Solves n.(a + ab * t - p) = 0 for t. With a at height 0, b at 10 and a level plane at 4, t
    // is 4 / 10 = 0.4. A line parallel to the plane or a plane behind a gives false and leaves
    // *out untouched. Without segment, t may pass 1, so the line runs on beyond b.
    const mVec3 ab = b - a;
    const float denom = n.Dot(ab);
    if (denom == 0.0f) return false;
    const float t = n.Dot(p - a) / denom;
    if (t < 0.0f || (segment && t > 1.0f)) return false;
    *out = a + ab * t;
    return true;
}

gcEntity* Followed(const gcCamera::gcState* s) { return s->GetEntity(); }

// The setters' shared start: a follow state at the entity with its motions settled.
gcCamera::gcState* StartFollow(gcCamera* camera, gcCamera::gcMode mode, cTimeValue time, bool fromView,
                               cHandleT<gcEntity> entity) {
    // The state comes from NewState, and what is set here settles its motions: current values jump
    // to their targets, so the new view doesn't start with leftover smoothing. The orbit is left
    // to the caller, since the modes start it differently.
    gcCamera::gcState* s = camera->NewState(mode, time, fromView, entity, true);
    s->m_bPullBackAtNear = true;
    s->m_bFollowBlend = false;
    gcCamera::gcEntityFollowState& f = s->m_follow;
    f.m_distance.m_fTarget = f.m_distance.m_fCurrent = f.m_fDesiredDistance;
    f.m_height.m_fCurrent = f.m_height.m_fTarget;
    f.m_pullIn.m_fCurrent = f.m_pullIn.m_fTarget;
    s->m_lookOffset.m_current = s->m_lookOffset.m_target;
    return s;
}

// Places the state from its orbit and keeps it out of walls.
void PlaceFollow(gcCamera* camera, gcCamera::gcState* s, bool local) {
    gcCamera::gcEntityFollowState& f = s->m_follow;
    // With no entity to follow, the placement stays as NewState left it.
    if (!f.CalculateLookFrom(&f.m_lookFrom, local)) return;
    // The vertical motion starts on the target's own height, leaving no gap for the first update
    // to smooth away.
    f.m_vertical.m_fCurrent = f.m_vertical.m_fTarget = f.m_lookFrom.z;
    f.Calculate(f.m_lookFrom, &s->m_desiredPosition, &s->m_listenerPosition, &s->m_desiredRotation,
                &s->m_listenerRotation, local);
    // The sweep runs outward from the target, so the view ends on the target's side of a wall. The
    // followed entity is passed as the one to ignore, or its own model would stop the sphere at
    // once.
    camera->CollideSphere(f.GetEntity(), camera->GetCollisionMask(), f.m_lookFrom, &s->m_desiredPosition,
                          camera->GetColliderRadius(f.m_fColliderRadius), 0, nullptr);
}

// Modes 5 and 6 after their target and orbit moved.
void FollowStep(gcCamera* camera, gcCamera::gcState* s, const mVec3& target, float dt, bool local) {
    gcCamera::gcEntityFollowState& f = s->m_follow;
    f.Calculate(target, &s->m_desiredPosition, &s->m_listenerPosition, &s->m_desiredRotation, &s->m_listenerRotation,
                local);
    // A blocked view also shortens the current distance. If 5 is wanted and a wall stops the
    // sphere at 2, the motion goes on from 2 next frame and eases back out, rather than snapping
    // to 5 once the wall is gone.
    if (camera->CollideSphere(f.GetEntity(), camera->GetCollisionMask(), target, &s->m_desiredPosition,
                              camera->GetColliderRadius(f.m_fColliderRadius), 0, nullptr))
        f.m_distance.m_fCurrent = target.Distance(s->m_desiredPosition);
    f.m_lookFrom = target;
    gcCameraModes::PullIn(camera, s, target, dt, true);
}

}  // namespace

// --- Helpers ---------------------------------------------------------------------------------

float gcCamera::GetColliderRadius(float minimum) const {
    float n, f, l, r, t, b;
    const mFrustum& frustum = m_updateCamera.GetFrustum();
    float corner = 0.0f;
    if (!frustum.IsOrtho()) {
        frustum.GetPerspective(&n, &f, &l, &r, &t, &b);
        // Takes the wider side on both axes, so an off-centre frustum is covered too. With sides
        // at 0.4 and top and bottom at 0.3 the corner is 0.5. An orthographic view leaves it at 0,
        // and the near distance or the caller's minimum decides.
        corner = mSqrt(mMax(l * l, r * r) + mMax(t * t, b * b));
    }
    return mMax(mMax(minimum, GetNear()), corner);
}

bool gcCamera::CollideSphere(const gcEntity* ignore, unsigned int mask, const mVec3& from, mVec3* to, float radius,
                             unsigned int secondMask, mVec3* normal) const {
    // On a miss, or with an empty mask, neither *to nor *normal is written, so callers set them up
    // beforehand.
    if (mask == 0) return false;
    eSphereCast cast(from, *to, radius, mask, secondMask);
    // Walks up the attachment chain, so what the entity rides on or hangs from doesn't block its
    // camera either.
    for (const gcEntity* e = ignore; e; e = e->GetAttachParent()) cast.AddIgnoreGeom(&e->GetModel());
    if (!cast.Intersect()) return false;
    *to = cast.GetHit().position;
    if (normal) *normal = cast.GetHit().normal;
    return true;
}

bool gcCamera::CanFollowBlend() const {
    const gcEntityFollowState& first = m_states[0].m_follow;
    // Checks the states below the top one, which FollowWithAvoidance has just added when it asks.
    // Follow local is not accepted, because its orbit turns in the entity's frame. A lone state
    // passes without a test.
    for (int i = 0; i < m_nStates - 1; ++i) {
        const gcState& s = m_states[i];
        const bool followMode = s.m_mode == kModeFollowFixedDirection || s.m_mode == kModeFollow ||
                                s.m_mode == kModeFollowWithAvoidance;
        if (!followMode || s.m_follow.m_followed != first.m_followed || s.m_follow.m_nNode != first.m_nNode)
            return false;
    }
    return true;
}

// Moves the view forward along its own direction by a share of the target's depth, keeping its
// sideways offset. With the target 5 ahead and a share of 0.4 it moves 2 and stays 3 short; at 1
// it is level with the target. Must run after the mode has stored its position and rotation, which
// it reads and changes.
void gcCameraModes::PullIn(gcCamera* camera, gcCamera::gcState* s, const mVec3& target, float dt, bool cast) {
    gcCamera::gcEntityFollowState& f = s->m_follow;
    f.m_pullIn.Update(dt, FollowInverse(dt), false);
    const float p = f.m_pullIn.m_fCurrent;
    // With no pull-in the positions the mode has just set stand, and the second sweep is saved.
    if (p == 0.0f) return;
    const mVec3 v = DirOf(s->m_desiredRotation);
    s->m_desiredPosition = s->m_desiredPosition + v * ((v.Dot(target) - v.Dot(s->m_desiredPosition)) * p);
    // The listener was placed for the old view, so it is set again: factor 1 puts it at the view,
    // 0 at the target.
    s->m_listenerPosition = target + (s->m_desiredPosition - target) * f.m_fListenerFactor;
    if (cast)
        camera->CollideSphere(f.GetEntity(), camera->GetCollisionMask(), target, &s->m_desiredPosition,
                              camera->GetColliderRadius(f.m_fColliderRadius), 0, nullptr);
}

// --- Setters ---------------------------------------------------------------------------------

void gcCamera::Follow(cTimeValue time, bool fromView, cHandleT<gcEntity> entity) {
    gcState* s = StartFollow(this, kModeFollow, time, fromView, entity);
    gcEntityFollowState& f = s->m_follow;
    f.m_orbitOffset.m_current = f.m_orbitOffset.m_target;
    f.m_orbit.m_current = f.m_orbit.m_target;
    PlaceFollow(this, s, false);
}

void gcCamera::FollowLocal(cTimeValue time, bool fromView, cHandleT<gcEntity> entity) {
    gcState* s = StartFollow(this, kModeFollowLocal, time, fromView, entity);
    gcEntityFollowState& f = s->m_follow;
    f.m_angularVelocity.Set(0.0f, 0.0f, 0.0f);
    // A zero heading and pitch in the entity's frame make the view start from the same side of it,
    // whatever the state held before.
    f.m_orbit.m_target.x = f.m_orbit.m_target.y = 0.0f;
    f.m_orbitOffset.m_current = f.m_orbitOffset.m_target;
    f.m_orbit.m_current = f.m_orbit.m_target;
    PlaceFollow(this, s, true);
}

void gcCamera::FollowWithAvoidance(cTimeValue time, bool fromView, cHandleT<gcEntity> entity) {
    gcState* s = StartFollow(this, kModeFollowWithAvoidance, time, fromView, entity);
    // Has to follow StartFollow, which clears the flag and adds the state that the test leaves
    // out.
    s->m_bFollowBlend = CanFollowBlend();
    gcEntityFollowState& f = s->m_follow;
    // This mode doesn't update the orbit offset, so one left over from another mode would never
    // fade.
    f.m_orbitOffset.m_current.Set(0.0f, 0.0f, 0.0f);
    f.m_orbitOffset.m_target.Set(0.0f, 0.0f, 0.0f);
    if (!f.CalculateLookFrom(&f.m_lookFrom, false)) return;
    f.m_vertical.m_fCurrent = f.m_vertical.m_fTarget = f.m_lookFrom.z;
    // A blend keeps the camera on the side it is on: the orbit looks from the view
    // toward the target.
    float heading = f.m_orbit.m_target.x;
    mVec3 toTarget = f.m_lookFrom - m_viewPosition;
    // A cut, a heading steered by script or a view right on the target keeps the orbit's target
    // heading. The length test comes last because Normalize changes the vector that GetH then
    // reads.
    if (time > 0 && !f.m_bSteerByOrbitTarget && toTarget.Normalize() > 0.0f) heading = toTarget.GetH();
    f.m_orbit.m_current.x = heading;
    f.m_orbit.m_current.y = f.m_orbit.m_target.y;
    f.Calculate(f.m_lookFrom, &s->m_desiredPosition, &s->m_listenerPosition, &s->m_desiredRotation,
                &s->m_listenerRotation, false);
    CollideSphere(f.GetEntity(), m_nCollisionMask, f.m_lookFrom, &s->m_desiredPosition,
                  GetColliderRadius(f.m_fColliderRadius), 0, nullptr);
}

void gcCameraModes::OnEntitySnappedFollow(gcCamera* camera, gcCamera::gcState* s) {
    // Starts the mode again with no blend time, so the motions settle at the new place instead of
    // flying across the jump.
    camera->Follow(0, false, cHandleT<gcEntity>(Followed(s)));
}

void gcCameraModes::OnEntitySnappedFollowLocal(gcCamera* camera, gcCamera::gcState* s) {
    camera->FollowLocal(0, false, cHandleT<gcEntity>(Followed(s)));
}

void gcCameraModes::OnEntitySnappedFollowWithAvoidance(gcCamera* camera, gcCamera::gcState* s) {
    // The time of 0 also makes the heading come from the orbit's target, not from a view left
    // behind at the old place.
    camera->FollowWithAvoidance(0, false, cHandleT<gcEntity>(Followed(s)));
}

// --- Updates ---------------------------------------------------------------------------------

void gcCameraModes::UpdateFollowFixedDirection(gcCamera* camera, gcCamera::gcState* s, cTimeValue dt) {
    const float seconds = dt.GetSeconds();
    // A zero step or a lost entity leaves the last placement standing.
    if (seconds <= 0.0f || !Followed(s)) return;
    gcCamera::gcEntityFollowState& f = s->m_follow;
    mVec3 target;
    f.UpdateZ(camera, seconds, FollowInverse(seconds), &target, false);
    f.m_distance.Update(seconds, FollowInverse(seconds), false);
    f.Calculate(target, &s->m_desiredPosition, &s->m_listenerPosition, &s->m_desiredRotation, &s->m_listenerRotation,
                false);
    f.m_lookFrom = target;
    // This mode doesn't sweep for walls, neither before the pull-in nor after it.
    PullIn(camera, s, target, seconds, false);
}

void gcCameraModes::UpdateFollow(gcCamera* camera, gcCamera::gcState* s, cTimeValue dt) {
    const float seconds = dt.GetSeconds();
    if (seconds <= 0.0f || !Followed(s)) return;
    const float inv = FollowInverse(seconds);
    gcCamera::gcEntityFollowState& f = s->m_follow;
    mVec3 target;
    f.UpdateZ(camera, seconds, inv, &target, false);
    // Set again each frame, so a change of the desired distance takes effect here.
    f.m_distance.m_fTarget = f.m_fDesiredDistance;
    f.m_distance.Update(seconds, inv, false);
    f.m_orbit.Update(seconds, inv, false);
    f.m_orbitOffset.Update(seconds, inv, false);
    FollowStep(camera, s, target, seconds, false);
}

void gcCameraModes::UpdateFollowLocal(gcCamera* camera, gcCamera::gcState* s, cTimeValue dt) {
    const float seconds = dt.GetSeconds();
    if (seconds <= 0.0f || !Followed(s)) return;
    const float inv = FollowInverse(seconds);
    gcCamera::gcEntityFollowState& f = s->m_follow;
    mVec3 target;
    f.UpdateZ(camera, seconds, inv, &target, true);
    f.m_distance.m_fTarget = f.m_fDesiredDistance;
    f.m_distance.Update(seconds, inv, false);
    // Reads the rotation of the last frame, so it must run before FollowStep overwrites it.
    f.UpdateLocalHPR(seconds, inv, s->m_desiredRotation);
    f.m_orbitOffset.Update(seconds, inv, false);
    FollowStep(camera, s, target, seconds, true);
}

// Works from the last frame's result: the stored position, orbit, distance and look-from point are
// read first and replaced as the steps go on, so their order matters.
void gcCameraModes::UpdateFollowWithAvoidance(gcCamera* camera, gcCamera::gcState* s, cTimeValue dt) {
    const float seconds = dt.GetSeconds();
    gcEntity* e = Followed(s);
    if (seconds <= 0.0f || !e) return;
    const float inv = FollowInverse(seconds);
    gcCamera::gcEntityFollowState& f = s->m_follow;
    const float minPitch = gcCamera::s_fMinPitch, maxPitch = gcCamera::s_fMaxPitch;

    // 1. Where the target is and where the view was.
    const mVec3 last = s->m_desiredPosition;
    mVec3 target;
    const bool verticalHit = f.UpdateZ(camera, seconds, inv, &target, false);
    const float radius = camera->GetColliderRadius(f.m_fColliderRadius);
    mVec3 p = s->m_desiredPosition;

    // 2. A view left too far behind slides along what stands between it and the target.
    if (!verticalHit && target.Distance(p) > f.m_distance.m_fCurrent + kFollowEpsilon) {
        mVec3 hit = p, normal;
        if (camera->CollideSphere(e, camera->GetAvoidanceMask(), target, &hit, radius, 0, &normal)) {
            mVec3 meet;
            if (SegmentMeetsPlane(f.m_lookFrom, last, hit, normal, false, &meet)) p = meet;
        }
    }

    // 3. The avoidance orbit aims from the view at the target.
    f.m_distance.Update(seconds, inv, false);
    const mVec3 u = UnitOr(target - p, DirOf(f.m_orbit.m_current));
    mVec3& avoidTarget = f.m_avoidanceOrbit.m_target;
    avoidTarget.Set(u.GetH(), u.GetP(), 0.0f);
    const float dz = mAbs(target.z - f.m_lookFrom.z);
    const float dx = target.x - f.m_lookFrom.x, dy = target.y - f.m_lookFrom.y;
    const float m = 10.0f * mSqrt(dx * dx + dy * dy);
    // Pitch follows by the vertical share of the target's move, with level motion counted tenfold.
    // A move of 0.3 across and 1 up gives 1 / (3 + 1) = 0.25, so a pitch of -10 aiming for -30
    // becomes -15. On level ground the pitch holds. The test also prevents a division by zero.
    if (m + dz > kFollowEpsilon)
        avoidTarget.y = f.m_orbit.m_current.y + (dz / (m + dz)) * (avoidTarget.y - f.m_orbit.m_current.y);
    f.m_lookFrom = target;

    // 4. The orbit follows the avoidance orbit.
    f.m_avoidanceOrbit.m_current = f.m_orbit.m_current;
    f.m_avoidanceOrbit.Update(seconds, inv, false);
    f.m_avoidanceBias.Update(seconds, inv, false);
    f.m_orbit.m_current = f.m_avoidanceOrbit.m_current;
    // Matching target to current heading stops the orbit's own update from turning the view back;
    // steering by the orbit target without kept pitch leaves that pull in place.
    if (!(f.m_bSteerByOrbitTarget && !f.m_bKeepPitch)) f.m_orbit.m_target.x = f.m_orbit.m_current.x;
    const float heldPitch = f.m_orbit.m_target.y;
    f.m_orbit.Update(seconds, inv, false);
    if (f.m_bKeepPitch) f.m_orbit.m_target.y = heldPitch;

    // 5. The script's bias on top, the pitch kept within its range.
    mVec3& orbit = f.m_orbit.m_current;
    mVec3& bias = f.m_avoidanceBias.m_current;
    // The bias is added into the stored orbit, so it carries over to the next frame unless a later
    // step replaces the orbit.
    orbit.x = FollowWrap(orbit.x + bias.x);
    // Limits the bias so that it can't carry the pitch past 60 or -85. At pitch 50 a bias of 20 is
    // cut to 10. An orbit already outside may be pushed back in but not further out.
    bias.y = mMax(mMin(bias.y, mMax(60.0f - orbit.y, 0.0f)), mMin(-85.0f - orbit.y, 0.0f));
    orbit.y = mClamp(orbit.y + bias.y, minPitch, maxPitch);
    mVec3 d = DirOf(orbit);

    // 6. Room behind the target at the desired distance, else as close as it lets.
    mVec3 candidate = target - d * f.m_fDesiredDistance;
    mVec3 normal;
    if (camera->CollideSphere(e, camera->GetAvoidanceMask(), target, &candidate, radius, 0, &normal)) {
        float h = target.Distance(candidate);
        const mVec3 q = target - DirOf(f.m_avoidanceOrbit.m_current) * f.m_distance.m_fCurrent;
        // Half a radius short of the unbiased view, so an obstacle merely touching its far end
        // doesn't count.
        const float rayLength = target.Distance(q) - 0.5f * radius;
        mVec3 meet;
        // Too little room, or an obstacle that also cuts the unbiased line, drops the bias for
        // this frame. A gap of 1.2 with a minimum of 2 gives 2, and step 7 still sweeps for walls.
        if (h < f.m_fMinDistance) {
            h = f.m_fMinDistance;
            orbit = f.m_avoidanceOrbit.m_current;
        } else if (rayLength > 0.0f &&
                   SegmentMeetsPlane(target, target + UnitOr(q - target, d) * rayLength, candidate, normal, true,
                                     &meet)) {
            h = mMax(f.m_fMinDistance, target.Distance(meet));
            orbit = f.m_avoidanceOrbit.m_current;
        }
        // Without a bias the target distance may grow here but not shrink; shortening is then left
        // to the wall sweep below.
        if (mAbs(bias.x) > kFollowEpsilon || mAbs(bias.y) > kFollowEpsilon || h > f.m_distance.m_fTarget)
            f.m_distance.m_fTarget = h;
        d = DirOf(orbit);
    } else {
        f.m_distance.m_fTarget = f.m_fDesiredDistance;
    }

    // 7. The view moves from where it was, and not through walls.
    mVec3 desired = target - d * f.m_distance.m_fCurrent;
    const mVec3 move = desired - last;
    const float length = move.Length();
    if (length < kSamePlace) {
        desired = last;
    } else if (camera->CollideSphere(e, camera->GetCollisionMask(), last, &desired, radius, 3, nullptr)) {
        if (desired.Distance(last) < kSamePlace) desired = last;
        // A view far behind that barely advances is stuck, and is put at its wanted place despite
        // the wall. With a desired distance of 5, a current one of 8 and a move of 4, that happens
        // when it gains less than 1.
        if (f.m_distance.m_fCurrent > 1.5f * f.m_fDesiredDistance &&
            (desired - last).Dot(move * (1.0f / length)) < 0.25f * length)
            desired = target - d * f.m_distance.m_fCurrent;
        // Direction, distance and orbit are taken back from where the view really ended, or the
        // next frame would start from a place it never reached.
        d = UnitOr(target - desired, d);
        f.m_distance.m_fCurrent = target.Distance(desired);
        // Keeps the distance from pressing outward against the wall; step 6 can raise the target
        // again next frame.
        f.m_distance.m_fTarget = mMin(f.m_distance.m_fTarget, f.m_distance.m_fCurrent);
        orbit.x = d.GetH();
        orbit.y = mClamp(d.GetP(), minPitch, maxPitch);
    }

    // 8. View and listener.
    s->m_desiredPosition = desired;
    s->m_listenerPosition = target - d * (f.m_distance.m_fCurrent * f.m_fListenerFactor);
    s->m_desiredRotation = s->m_listenerRotation = orbit;

    // 9.
    PullIn(camera, s, target, seconds, true);
}
