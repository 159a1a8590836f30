// How the simulated biped moves in a step: the pre-solve bookkeeping (air time,
// wall-walk gravity, the vertical speed it keeps), its desired-motion rows or direct
// velocity changes, the fix of side contacts, its orientation (upright, or turned to
// the wall it walks on) and its own integration.
#include "collision/eShape.h"
#include "collision/eSurfaceProperty.h"
#include "math/mMath.h"
#include "physics/eConstraintSolver.h"
#include "physics/ePhysics.h"
#include "physics/eSimulatedBipedController.h"
#include "physics/eDynamicModel.h"

namespace {

using C = eSimBipedContact;

// Smallest gap in vertical speed that is worth writing a new velocity for in the air.
constexpr float kSpeedEpsilon = 0.00001f;
// The vertical row uses the same floor when power is not limited. Divided by a step of 0.02 it
// gives 500 as the largest push.
constexpr float kMinPlanarSpeed = 10.0f;  // the horizontal row's least reach, per step
constexpr float kAccelerationTolerance = 0.1f;
constexpr float kMinWallTurn = 0.05f;  // degrees; below it the down direction snaps
// Cosine of 1 degree: closer to up than this, forward is no good for building a basis.
constexpr float kUprightDot = 0.999848f;
constexpr float kDegreesPerRadian = 57.29578f;

// A zero step gives 0, so limits and corrections scaled by it vanish instead of becoming infinite.
float InvDt(float dt) { return dt > 0.0f ? 1.0f / dt : 0.0f; }

// Removes the part of v along n. n must have unit length, or too much or too little is taken away.
mVec3 Without(const mVec3& v, const mVec3& n) { return v - n * n.Dot(v); }

mVec3 Direction(const mVec3& v) {
    mVec3 d = v;
    d.Normalize();
    return d;
}

}  // namespace

// --- Before the solve ------------------------------------------------------------------------------

void eSimulatedBipedController::UpdatePreSolve(float dt) {
    eSimulatedState* state = BipedState();
    if (!state) return;
    if (IsSleeping()) {
        // Asleep, the flags, air time and timers below keep their values; only the contacts'
        // solver rows are dealt with.
        m_contacts.InvalidateSolverRows();
        return;
    }
    eRigidBodyState* body = state->body;
    const eSimulatedBipedControllerConfig* config = GetBipedConfig();

    // Orientation is set directly by the rotation updates, so no spin is carried into the solve.
    body->SetAngularVelocity(mVec3(0.0f, 0.0f, 0.0f));
    // Must run before CheckGroundContacts rewrites the on-ground flag; the rising test below needs
    // the previous step's answer.
    SetBipedFlag((m_nBipedFlags & kOnGround) != 0, kWasOnGround);
    m_contacts.Cleanup();
    CheckGroundContacts();
    const bool onGround = (m_nBipedFlags & kOnGround) != 0;

    // Air time is tested before this step is added to it. With steps of 0.02 the fourth airborne
    // step sees 0.06, passes 0.05 and ends the clamping.
    if (config && config->IsClamped() && (onGround || m_fAirTime >= kClampAirTime || IsUpMotionEnabled()))
        SetBipedFlag(false, kClamping);
    m_fAirTime = onGround ? 0.0f : m_fAirTime + dt;

    if (config && config->IsWallWalkBiped()) {
        if (m_nBipedFlags & kOnWall) {
            m_fGravityResetTimer = 0.0f;
        } else {
            const float resetTime = config->GetGravityResetTime();
            // The timer is a fraction of the reset time, not seconds: 0.25 s with steps of 0.02
            // adds 0.08 a step, so gravity returns to world down on the 13th step off the wall. A
            // reset time of zero or less returns it at once and avoids the division.
            m_fGravityResetTimer = resetTime > 0.0f ? m_fGravityResetTimer + dt / resetTime : 1.0f;
            if (m_fGravityResetTimer >= 1.0f) {
                m_fGravityResetTimer = 1.0f;
                SetGravityDirection(mVec3(0.0f, 0.0f, -1.0f));
            }
        }
        m_fBackupRetryTimer = mMax(m_fBackupRetryTimer - dt, 0.0f);
    }

    // Worked out afresh each step. It needs ground on the previous step, no touch now, and a
    // positive vertical speed left by the last solve.
    SetBipedFlag(false, kRising);
    if (!(m_nBipedFlags & kTouchingGround) && (m_nBipedFlags & kWasOnGround) && m_fVerticalSpeed > 0.0f)
        SetBipedFlag(true, kRising);
    const bool upMotion = (m_nBipedFlags & (kUpMotion | kRising)) != 0;

    // The one normal that splits motion into planar and vertical for this step; the flags it
    // depends on must be settled by now.
    const mVec3 n = GetPlanarNormal(onGround, upMotion);
    m_planarDesiredVelocity = Without(m_desiredVelocity, n);
    if (onGround) {
        mVec3 ground;
        GetGroundVelocity(&ground);
        // Only the ground's motion within the plane is added, so the biped rides along without the
        // ground's vertical speed entering its planar wish.
        m_planarDesiredVelocity = m_planarDesiredVelocity + Without(ground, n);
    }

    // The game's vertical wish counts only in up motion. On ground the target is zero; otherwise
    // the speed kept from earlier steps is put back and the planar part left alone. With a kept
    // speed of -3.5 and a body moving at -3, n * -0.5 is added.
    if (upMotion) {
        m_fVerticalSpeedTarget = n.Dot(m_desiredVelocity);
    } else if (onGround) {
        m_fVerticalSpeedTarget = 0.0f;
    } else {
        const mVec3& v = body->GetLinearVelocity();
        const float along = v.Dot(n);
        if (mAbs(along - m_fVerticalSpeedTarget) > kSpeedEpsilon)
            body->SetLinearVelocity(v + n * (m_fVerticalSpeedTarget - along));
    }

    // Needs the planar velocity and vertical target set above. AddConstraints leaves out the
    // desired-motion rows for such a config, so the motion is not applied twice.
    if (config && config->UsesSimpleImpulses()) ApplySimpleImpulses(dt, n, upMotion);
}

void eSimulatedBipedController::IntegrateVelocity(float dt) {
    eSimulatedState* state = BipedState();
    if (!state) {
        eSimulatedController::IntegrateVelocity(dt);
        return;
    }
    const eRigidBodyState* body = state->body;
    // What moved the body since the last solve, and what gravity adds now, carry the
    // speed it keeps in the air.
    const float before = -GetGravityDirection().Dot(body->GetLinearVelocity());
    const float offset = before - m_fVerticalSpeed;
    eSimulatedController::IntegrateVelocity(dt);
    const float after = -GetGravityDirection().Dot(body->GetLinearVelocity());
    // The offset is outside change since the last solve, the rest is what the base integration
    // added. With a last speed of -2, -1.5 before and -1.7 after, a target of -2 gains 0.5 - 0.2
    // and becomes -1.7.
    m_fVerticalSpeedTarget += offset + (after - before);
}

void eSimulatedBipedController::UpdatePostSolve(float) {
    const eSimulatedState* state = BipedState();
    if (!state) return;
    const bool onGround = (m_nBipedFlags & kOnGround) != 0;
    const bool upMotion = (m_nBipedFlags & (kUpMotion | kRising)) != 0;
    // Kept for the next step: the rising test reads it, and IntegrateVelocity measures outside
    // changes against it.
    m_fVerticalSpeed = state->body->GetLinearVelocity().Dot(GetPlanarNormal(onGround, upMotion));
}

// --- Rows ------------------------------------------------------------------------------------------

namespace {

// Speeding up toward the planar desired velocity, rather than braking.
bool IsAccelerating(const mVec3& planar, const mVec3& current) {
    const mVec3 diff = planar - current;
    // A wish with no x or y part counts as braking. Going from 4 to 6 along x speeds up, from 4 to
    // 3 brakes, and a gap of 0.1 or less counts as speeding up, so small corrections use the
    // acceleration limit.
    return (planar.x != 0.0f || planar.y != 0.0f) &&
           (current.Dot(diff) >= 0.0f || diff.Length() <= kAccelerationTolerance);
}

}  // namespace

void eSimulatedBipedController::AddConstraints(eConstraintSolver* solver, float dt) {
    eSimulatedState* state = BipedState();
    if (!state || !solver || state->body->IsSleeping()) return;
    const eSimulatedBipedControllerConfig* config = GetBipedConfig();
    if (m_nBipedFlags & kHasCastContacts) AddCastConstraints(solver, dt);
    const bool upMotion = (m_nBipedFlags & (kUpMotion | kRising)) != 0;
    if (!config || !config->UsesSimpleImpulses()) AddDesiredMotionConstraints(solver, dt, upMotion);
    // While rising, moving up or sliding, side contacts keep their rows whole, so they can still
    // act along n.
    if (!(m_nBipedFlags & (kUpMotion | kRising | kSliding)))
        FixBipedConstraints(solver, GetPlanarNormal((m_nBipedFlags & kOnGround) != 0, false));
}

void eSimulatedBipedController::AddDesiredMotionConstraints(eConstraintSolver* solver, float dt, bool upMotion) {
    eSimulatedState* state = BipedState();
    const eSimulatedBipedControllerConfig* config = GetBipedConfig();
    if (!state || !config) return;
    eRigidBodyState* body = state->body;
    const eDynamicModel* model = GetModel();
    const bool onGround = (m_nBipedFlags & kOnGround) != 0;

    mVec3 point;
    // Off the ground the rows act at the centre of mass with no second body; on it, at the contact
    // point against the ground body.
    body->GetCenterOfMass(&point);
    eRigidBodyState* groundBody = nullptr;
    uint8_t groundIgnoreBits = 0;
    if (onGround) {
        point = m_groundContact.point;
        groundBody = m_groundContact.body;
        groundIgnoreBits = m_groundContact.ignoreBits;
    }
    const mVec3 n = GetPlanarNormal(onGround, upMotion);

    // The config's friction is the fallback when off the ground or when the two surfaces have no
    // pair entry.
    float friction = config->GetGroundFriction();
    mVec3 ownSurfaceVelocity(0.0f, 0.0f, 0.0f), groundSurfaceVelocity(0.0f, 0.0f, 0.0f);
    const eShape* shape = body->GetShape();
    const eSurfacePropertyHandle own =
        model && shape ? model->GetSurfaceProperty(shape->GetSurface()) : eSurfacePropertyHandle();
    if (onGround) {
        if (const eSurfacePropertyPair* pair =
                eSurfacePropertyTable::GetPairProperties(own, m_groundContact.otherSurface, nullptr, nullptr))
            friction = pair->GetFriction();
        m_groundContact.GetSurfaceVelocity(&groundSurfaceVelocity);
    }
    if (const eSurfaceProperty* property = own.GetSubObject(0))
        property->GetSurfaceVelocity(m_groundContact.normal, body->GetLocalToWorld().basis, &ownSurfaceVelocity);

    // Both the config flag and the flag the game sets each frame are needed; either one missing
    // lifts the limit.
    const bool limitPower = config->DoesLimitPower() && (m_nBipedFlags & kPowerLimit);
    const bool animAccel = config->UsesAnimAccel();
    if (!(m_nBipedFlags & kSliding)) {
        const mVec3& g = GetGravityDirection();
        // Unlike the planar desired velocity, this leaves out the ground's motion, because the
        // ground body and both surface velocities are handed to the solver separately.
        const mVec3 velocity = Without(m_desiredVelocity, g);
        float maxForce;
        if (limitPower) {
            const mVec3 current = Without(body->GetLinearVelocity(), n);
            const bool accelerating = IsAccelerating(m_planarDesiredVelocity, current);
            // With the default friction 0.1 and acceleration 20 the limit is 2. An animation
            // acceleration of 40 raises it to 4 in the next line.
            maxForce = friction * (accelerating ? config->GetAcceleration() : config->GetDeceleration());
            if (animAccel) maxForce = mMax(maxForce, friction * m_fHorizontalAnimAccel);
        } else {
            // Without a power limit the row may close the whole speed gap in one step: a gap of 30
            // with a step of 0.02 allows 1500.
            const float reach = mMax(kMinPlanarSpeed, (velocity - ownSurfaceVelocity - groundSurfaceVelocity).Length());
            maxForce = mMax(m_fHorizontalAnimAccel, reach * InvDt(dt));
        }
        solver->AddBipedConstraint(body, groundBody, ownSurfaceVelocity, groundSurfaceVelocity, velocity, point,
                                   maxForce, n, false, groundIgnoreBits, dt);
    }

    if (upMotion) {
        float maxForce = mMax(kMinPlanarSpeed * InvDt(dt), m_fVerticalAnimAccel);
        if (limitPower) {
            // Replaces the nearly unbounded limit above. Gravity is added to the animation's
            // acceleration, so that holding the body up does not use up its share.
            maxForce = config->GetVerticalAcceleration();
            if (animAccel)
                maxForce = mMax(maxForce, m_fVerticalAnimAccel + (IsGravityEnabled() ? ePhysics::WorldGravity() : 0.0f));
        }
        solver->AddBipedConstraint(body, groundBody, ownSurfaceVelocity, groundSurfaceVelocity,
                                   n * m_fVerticalSpeedTarget, point, maxForce, n, true, groundIgnoreBits, dt);
    }
}

void eSimulatedBipedController::FixBipedConstraints(eConstraintSolver* solver, const mVec3& n) {
    const eSimulatedState* state = BipedState();
    if (!state) return;
    for (eSimBipedContact* c = m_contacts.GetFirst(); c; c = c->next) {
        // Soft and ground contacts, and those with ignore bit 0x1 set, keep their rows as they
        // are.
        if (!c->CheckFlags(C::kLive | C::kRefreshed) || (c->flags & (C::kSoft | C::kGround)) || (c->ignoreBits & 0x1))
            continue;
        // The bits are stored from the biped's side. When it is the row's second body the two
        // change places, so 0x2 becomes 0x1.
        const uint8_t swapped = static_cast<uint8_t>(((c->ignoreBits & 0x1) << 1) | ((c->ignoreBits & 0x2) >> 1));
        for (int i = 0; i < c->numRows && i < C::kMaxRows; ++i) {
            eSolverRow* row = c->rows[i];
            // Only axes more than 10 degrees off n, in either direction, are changed. At 5 degrees
            // the dot is 0.996 and the row stays; at 30 degrees it is 0.866 and the row is fixed.
            if (!row || mAbs(row->axis.Dot(n)) >= kSideContactDot) continue;
            const bool bipedFirst = row->dataA && row->dataA->body == state->body;
            solver->FixBipedContact(row, n, bipedFirst ? c->ignoreBits : swapped);
        }
    }
}

void eSimulatedBipedController::ApplySimpleImpulses(float dt, const mVec3& n, bool upMotion) {
    eSimulatedState* state = BipedState();
    const eSimulatedBipedControllerConfig* config = GetBipedConfig();
    if (!state || !config) return;
    eRigidBodyState* body = state->body;
    const eDynamicModel* model = GetModel();
    const bool limitPower = config->DoesLimitPower() && (m_nBipedFlags & kPowerLimit);
    const bool animAccel = config->UsesAnimAccel();
    // All changes are made on this copy and written back once at the end.
    mVec3 v = body->GetLinearVelocity();

    if (!(m_nBipedFlags & kSliding)) {
        if (limitPower) {
            float friction = config->GetGroundFriction();
            if (m_nBipedFlags & kOnGround) {
                const eShape* shape = body->GetShape();
                const eSurfacePropertyHandle own =
                    model && shape ? model->GetSurfaceProperty(shape->GetSurface()) : eSurfacePropertyHandle();
                if (const eSurfacePropertyPair* pair =
                        eSurfacePropertyTable::GetPairProperties(own, m_groundContact.otherSurface, nullptr, nullptr))
                    friction = pair->GetFriction();
            }
            // These are speed changes per second: friction 0.1 and deceleration 20 allow 0.04 in a
            // step of 0.02.
            float decel = friction * config->GetDeceleration();
            float accel = friction * config->GetAcceleration();
            if (animAccel) {
                decel = mMax(decel, friction * m_fHorizontalAnimAccel);
                accel = mMax(accel, friction * m_fHorizontalAnimAccel);
            }
            mVec3 current = Without(v, n);
            mVec3 diff = m_planarDesiredVelocity - current;
            bool accelerating = IsAccelerating(m_planarDesiredVelocity, current);
            if (!accelerating) {
                const mVec3 dir = Direction(diff);
                float step = diff.Length();
                // Moving against the wish: first brake to rest, then speed up the other way.
                if (current.Dot(m_planarDesiredVelocity) < 0.0f) {
                    // Example with a limit of 0.04: moving at 0.03 with a wish of -1, the braking
                    // step is 0.03 and ends at rest, then the speeding-up part below takes the
                    // velocity to -0.04 in the same step.
                    step = -current.Dot(dir);
                    accelerating = true;
                }
                // At rest with no wish the difference is zero and has no direction, so nothing is
                // changed.
                if (step > 0.0f) {
                    const mVec3 change = dir * mMin(step, decel * dt);
                    v = v + change;
                    current = current + change;
                }
            }
            if (accelerating) {
                // Braking may have changed the current velocity, so the gap is measured again; the
                // smaller of gap and limit keeps it from overshooting.
                diff = m_planarDesiredVelocity - current;
                v = v + Direction(diff) * mMin(diff.Length(), accel * dt);
            }
        } else {
            // Without a power limit the planar velocity is taken over at once and only the part
            // along n survives.
            v = m_planarDesiredVelocity + n * n.Dot(v);
        }
    }

    if (upMotion) {
        float dv = m_fVerticalSpeedTarget - v.Dot(n);
        if (limitPower) {
            float limit = config->GetVerticalAcceleration();
            if (animAccel) limit = mMax(limit, m_fVerticalAnimAccel + (IsGravityEnabled() ? ePhysics::WorldGravity() : 0.0f));
            // The default 20 allows 0.4 in a step of 0.02, so a gap of 3 takes 8 steps to close.
            limit *= dt;
            dv = mClamp(dv, -limit, limit);
        }
        v = v + n * dv;
    }
    body->SetLinearVelocity(v);
}

// --- Orientation and integration -------------------------------------------------------------------

void eSimulatedBipedController::ApplyGroundRotation(mBasis* basis, float dt) const {
    if (!(m_nBipedFlags & kOnGround) || !m_groundContact.body) return;
    const mVec3& w = m_groundContact.body->GetAngularVelocity();
    if (w.x == 0.0f && w.y == 0.0f && w.z == 0.0f) return;
    mBasis turn;
    // Only the ground's spin about the down direction turns the biped; tipping is ignored. A spin
    // of 1 radian per second turns it about 1.15 degrees in a step of 0.02.
    turn.SetAxisAngle(m_rotationDown, dt * w.Dot(m_rotationDown) * kDegreesPerRadian);
    basis->Xform(*basis, turn);
}

void eSimulatedBipedController::UpdateRotation(float dt) {
    eSimulatedState* state = BipedState();
    if (!state) return;
    // Down follows gravity at once here, with none of the easing a wall walker gets.
    m_rotationDown = GetGravityDirection();
    mBasis desired;
    desired.SetHPR(m_desiredHPR);
    mBasis inverseOffset;
    inverseOffset.Inverse(GetRootOffset().basis);
    mBasis basis;
    basis.Xform(inverseOffset, desired);
    ApplyGroundRotation(&basis, dt);
    state->body->SetIntegratedOrientation(basis);
}

void eSimulatedBipedController::UpdateWallWalkRotation(float dt) {
    eSimulatedState* state = BipedState();
    const eSimulatedBipedControllerConfig* config = GetBipedConfig();
    if (!state || !config) return;
    eRigidBodyState* body = state->body;
    const bool onGround = (m_nBipedFlags & kOnGround) != 0;
    // A copy, because the foot correction at the end compares the new up axis with the old one.
    const mBasis oldBasis = body->GetLocalToWorld().basis;

    const mVec3 target = onGround ? -m_groundUp : GetGravityDirection();
    float limit = dt * config->GetWallTurnRate();
    const eShape* shape = body->GetShape();
    if (onGround && shape && shape->GetBoundingRadius() > 0.0f)
        limit = mMax(limit, dt * m_planarDesiredVelocity.Length() / shape->GetBoundingRadius() * kDegreesPerRadian);
    // Turns by a fraction of the remaining angle, so it eases out: 90 degrees times 0.2 is 18, cut
    // to the limit. The floor below ends the approach by snapping.
    const float angle = mMin(mACos(m_rotationDown.Dot(target)) * config->GetWallTurnFraction(), limit);
    if (angle > kMinWallTurn) {
        mVec3 axis;
        axis.Cross(m_rotationDown, target);
        // Straight opposite (a ceiling walker whose gravity went back to world down)
        // gives no axis: turn about the body's own X axis to come upright.
        if (axis.Normalize() == 0.0f) {
            axis = oldBasis.X;
            axis.Normalize();
        }
        mBasis turn;
        turn.SetAxisAngle(axis, angle);
        m_rotationDown.Xform(m_rotationDown, turn);
        // Repeated turns would let the length drift, and the angle and basis here rely on a unit
        // vector.
        m_rotationDown.Normalize();
    } else {
        m_rotationDown = target;
    }

    mBasis desired;
    desired.SetHPR(m_desiredHPR);
    const mVec3 up = -m_rotationDown;
    mVec3 forward = desired.Y;
    mVec3 right = desired.X;
    // Up is fixed and the heading bends to fit it. When forward nearly lines up with up, their
    // cross product has almost no length, so the basis is built from right instead.
    if (mAbs(forward.Dot(up)) > kUprightDot) {
        forward.Cross(up, right);
        forward.Normalize();
        right.Cross(forward, up);
    } else {
        right.Cross(forward, up);
        right.Normalize();
        forward.Cross(up, right);
    }
    mBasis inverseOffset;
    inverseOffset.Inverse(GetRootOffset().basis);
    mBasis basis;
    basis.Xform(inverseOffset, mBasis(right, forward, up));
    ApplyGroundRotation(&basis, dt);
    body->SetIntegratedOrientation(basis);

    // Turn about the foot rather than the middle: the foot point stays where it was.
    float h = m_fFootDepth - (shape ? shape->GetMinimumRadius() : 0.0f);
    // A cast biped's foot is at the end of its cast: depth 1, cast distance 0.5 and radius 0.2
    // give 1.3 for a sphere cast.
    if (config->IsCastBiped()) {
        h = m_fFootDepth + config->GetCastDistance();
        if (config->IsSphereCastBiped()) h -= config->GetCastRadius();
    }
    // Tipping up from (0,0,1) to (1,0,0) with h of 1 moves the middle by (1,0,-1), which leaves
    // the foot point unchanged.
    const mVec3 move = (basis.Z - oldBasis.Z) * h;
    // Divided by the step because IntegrateLocalToWorld multiplies it back, then clears it, so the
    // shift never becomes real speed.
    body->SetErrorLinearVelocity(body->GetErrorLinearVelocity() + move * InvDt(dt));
}

void eSimulatedBipedController::IntegrateLocalToWorld(float dt) {
    eSimulatedState* state = BipedState();
    if (!state || state->body->IsSleeping()) return;
    eRigidBodyState* body = state->body;
    const eDynamicGeom* geom = body->GetGeom();
    // Without a geom or a room to be in, the body is stopped and its pose is not advanced.
    if (!geom || !geom->GetPrimaryRoom()) {
        body->SetLinearVelocity(mVec3(0.0f, 0.0f, 0.0f));
        body->SetAngularVelocity(mVec3(0.0f, 0.0f, 0.0f));
        state->UpdateSleeping();
        return;
    }
    const eSimulatedBipedControllerConfig* config = GetBipedConfig();
    // Rotation must come before the position below, which uses the foot correction that wall
    // walking adds to the error velocity.
    if (config && config->IsWallWalkBiped() && !(m_nBipedFlags & kPlainRotation))
        UpdateWallWalkRotation(dt);
    else
        UpdateRotation(dt);
    HardClampVelocities(body);

    const eShape* shape = body->GetShape();
    const float invMass = shape ? shape->GetInverseMass() : 0.0f;
    const mVec3 v = body->GetLinearVelocity() + body->GetErrorLinearVelocity() + body->GetUnembedLinearVelocity();
    // Adds half the force's acceleration times the step squared. Without a shape the inverse mass
    // is 0 and this term drops out.
    const mVec3 position =
        body->GetLocalToWorld().position + v * dt + state->force * (0.5f * invMass * dt * dt);
    body->SetIntegratedPosition(position);
    const mVec3 zero(0.0f, 0.0f, 0.0f);
    // The corrections are good for one step; left in place they would move the body again next
    // time.
    body->SetErrorLinearVelocity(zero);
    body->SetUnembedLinearVelocity(zero);
    body->SetCorrectionAngularVelocity(zero);
    body->SetAngularVelocity(zero);
    // Comes last, since the cast box body takes its pose and velocities from the body as just
    // updated.
    PlaceCastBoxBody();
}
