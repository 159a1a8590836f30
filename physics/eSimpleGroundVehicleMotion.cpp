// The simple ground vehicle's motion: the chassis velocity set toward the throttle
// and turned along arcs within grip, drifting, the integration of the chassis frame
// at the contact level with its up axis following the ground or the trajectory, and
// heading, pitch and roll control.
#include "collision/eShape.h"
#include "math/mFilter.h"
#include "math/mQuat.h"
#include "physics/eBroadphase.h"
#include "physics/eKeyframedController.h"
#include "physics/ePhysics.h"
#include "physics/eSimpleGroundVehicleController.h"
#include "physics/eDynamicModel.h"
#include "scene/eStaticModel.h"

namespace {

// Drives the chassis through one physics step. UpdatePreSolve reads what the supports found and
// rewrites the chassis velocities in the model's frame, or in the drift frame while drifting.
// UpdatePostSolve takes the solved velocity and derives forward speed and wheel spin from it.
// IntegrateLocalToWorld then turns the velocities into a new pose by moving a frame at the contact
// level and standing the chassis above it. The steps share the control flags, the steer and drift
// values and m_driftFrame, so they rely on that order; ChassisState makes them do nothing for a
// sleeping chassis.
constexpr float kSettleLeft = 0.05f;
// Below this the up axis snaps to its target.
constexpr float kSnapAngle = 0.2f;

// The damping filter every motion value goes through: 95 % of the gap closed in T,
// at most R per second.
float Damp(float current, float target, float settle, float rate, float dt) {
    // The filter wants dt and the settle time first, unlike this wrapper; the parameters are plain
    // floats, so a swapped pair would still compile. With a settle time of 0.5, going from 0 to 1
    // reaches about 0.95 after half a second unless the rate limit holds it back.
    return mFilter::VelocityLimitedTimeIndependentDamping(dt, settle, current, target, rate, kSettleLeft);
}

// An exact test, without tolerance: it guards a normalise or skips a rotation, and tiny vectors
// still count as motion.
bool IsZeroVector(const mVec3& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }

// v turned by angle degrees about the unit axis.
mVec3 Turned(const mVec3& v, const mVec3& axis, float angle) {
    // SetAxisAngle works in degrees, so a caller holding radians has to convert first.
    mBasis turn;
    turn.SetAxisAngle(axis, angle);
    mVec3 out;
    out.Xform(v, turn);
    return out;
}

// The rotation that points forward along a direction, by its heading and pitch.
mQuat HeadingPitch(const mVec3& dir) {
    // Roll is dropped on purpose of the representation: a direction has none, and Forward gets the
    // same direction back from the result.
    mBasis b;
    b.SetDir(dir);
    float h = 0.0f, p = 0.0f;
    b.GetHP(&h, &p);
    mQuat q;
    q.SetHP(h, p);
    return q;
}

mVec3 Forward(const mQuat& q) {
    mBasis b;
    b.SetQuat(q);
    return b.Y;
}

// A body without a geom counts as outside, which makes IntegrateLocalToWorld hold it still.
bool StandsInRoom(const eRigidBodyState* body) {
    const eGeom* geom = body->GetGeom();
    return geom && geom->GetPrimaryRoom() != nullptr;
}

}  // namespace

eSimulatedState* eSimpleGroundVehicleController::ChassisState() const {
    if (!m_pChassis || !m_pChassis->GetsPhysicsIntegration() || m_pChassis->IsSleeping()) return nullptr;
    // GetState is not const, hence the cast. The sub-object index selects the state, and the body
    // comparison below rejects a state that belongs to another body.
    eSimulatedState* state = const_cast<eSimpleGroundVehicleController*>(this)->GetState(
        m_pChassis->GetSubObjectIndex());
    return state && state->body == m_pChassis ? state : nullptr;
}

// --- Before the solve -----------------------------------------------------------------------------

void eSimpleGroundVehicleController::UpdateSteering(float dt) {
    const eSimpleGroundVehicleControllerConfig* config = GetSimpleConfig();
    if (!config) return;
    // Outside a drift the drift values are held at their rest state, so the next drift begins at
    // the neutral amount with no curvature.
    if (!IsDrifting()) {
        m_fSteer = Damp(m_fSteer, m_fTurnInput, config->steerSettleTime, config->steerRate, dt);
        m_fDriftChassisAngle = 0.0f;
        m_fDriftAmount = config->neutralDriftAmount;
        m_fDriftCurvature = 0.0f;
        return;
    }
    // The drift's arc fades in. With a delay of 0.5 and a ramp time of 1, a drift 1 second old
    // gives 0.5. A ramp time of 0 skips the division and the delay and gives the full arc at once.
    const float ramp = config->driftRampTime > 0.0f
                           ? mClamp((m_fDriftTime - config->driftRampDelay) / config->driftRampTime, 0.0f, 1.0f)
                           : 1.0f;
    const float n = config->neutralDriftAmount;
    // Turning into the drift is made positive for both sides, so that one mapping serves left and
    // right.
    const float t = IsDriftingLeft() ? m_fTurnInput : -m_fTurnInput;
    // Maps input from -1 to 1 onto an amount from 0 to 1, with no input landing on the neutral
    // amount. For a neutral 0.4, an input of 0.5 gives 0.4 + 0.6 * 0.5 = 0.7 and -0.5 gives 0.4 *
    // 0.5 = 0.2.
    const float target = t > 0.0f ? n + (1.0f - n) * t : n * (1.0f + t);
    m_fDriftAmount = Damp(m_fDriftAmount, target, config->driftAmountSettleTime, config->driftAmountRate, dt);
    const float s = IsDriftingLeft() ? 1.0f : -1.0f;
    // Left is positive. With limits of 10 and 50 degrees, an amount of 0.7 asks for 38 degrees to
    // the left or -38 to the right.
    const float angle =
        s * (config->smallestDriftAngle + m_fDriftAmount * (config->largestDriftAngle - config->smallestDriftAngle));
    m_fDriftChassisAngle = Damp(m_fDriftChassisAngle, angle, config->driftAngleSettleTime, config->driftAngleRate, dt);
    // Steering restarts from centre when the drift ends.
    m_fSteer = 0.0f;
    // Blends the inverse radii, not the radii, so a ramp of 0 means a straight line. From 0.02 to
    // 0.1, an amount of 0.5 gives 0.06, a radius of about 16.7.
    m_fDriftCurvature = ramp * s *
                        (m_fInvWidestDriftRadius + m_fDriftAmount * (m_fInvTightestDriftRadius - m_fInvWidestDriftRadius));
}

void eSimpleGroundVehicleController::UpdateDrifting(float dt) {
    if (IsDrifting())
        m_fDriftTime += dt;
    else
        m_fDriftTime = 0.0f;
    // A drift starts here after UpdateSteering has run for the step, so its curvature is still 0
    // and the arc begins in a later step. The angle measured below is where UpdateSteering's
    // damping then starts from.
    if (WantsToDrift() && !IsDrifting()) {
        if (!m_pChassis) return;
        mOCS m;
        GetMeshRootToWorldFromChassisToWorld(&m);
        const mVec3& v = m_pChassis->GetLinearVelocity();
        // The part of the velocity along the vehicle's up axis is removed, since the drift frame
        // needs a direction of travel in the vehicle's plane.
        const mVec3 p = v - m.basis.Z * m.basis.Z.Dot(v);
        // Without such motion there is no direction to build a frame from. The wish to drift stays
        // set, so the next step tries again.
        if (IsZeroVector(p)) return;
        mVec3 y = p;
        y.Normalize();
        mVec3 x;
        // Y is the direction of travel and X = Y x Z lies to its right; Z is then rebuilt from
        // both so that the frame is orthonormal.
        x.Cross(y, m.basis.Z);
        x.Normalize();
        mVec3 z;
        z.Cross(x, y);
        mOCS mid;
        GetMidSupportToWorld(&mid);
        m_driftFrame = mOCS(mid.position, mBasis(x, y, z));
        // The arc cosine loses the side. A turn about Z is positive to the left, so a nose
        // pointing to the right of the travel gets a negative angle.
        m_fDriftChassisAngle = mACos(y.Dot(m.basis.Y));
        if (x.Dot(m.basis.Y) > 0.0f) m_fDriftChassisAngle = -m_fDriftChassisAngle;
        SetControlFlagsOnOff(kDrifting, 0);
        // The side is chosen when the drift starts, and later turn input changes the drift amount
        // instead. An input of exactly 0 picks the right side.
        SetControlFlagsOnOff(m_fTurnInput > 0.0f ? kDriftingLeft : 0, m_fTurnInput > 0.0f ? 0 : kDriftingLeft);
    } else if (!WantsToDrift() && IsDrifting()) {
        SetControlFlagsOnOff(0, kDrifting);
        m_fDriftTime = 0.0f;
        m_driftFrame = mOCS::Identity();
    }
}

void eSimpleGroundVehicleController::UpdatePreSolve(float dt) {
    const eSimpleGroundVehicleControllerConfig* config = GetSimpleConfig();
    eSimulatedState* state = ChassisState();
    // A positive dt is required, since the yaw rate further down divides by it.
    if (!config || !state || dt <= 0.0f) return;
    eRigidBodyState* body = m_pChassis;

    // 1. The supports' estimates and the steering.
    if (config->supportDamping) UpdateSupportDamping(dt);
    // The grouped supports are rebuilt from this step's support results before the estimates and
    // rows that follow.
    ConsolidateSupportConstraintInfo();
    UpdateSteering(dt);

    // 2. Gravity pulls into a clamping surface.
    mVec3 n(0.0f, 0.0f, 1.0f);
    // Without driveable ground the world's up axis stands, so gravity then points straight down
    // even for a clamped vehicle.
    if (m_bDriveable) ComputeGroundedPatchNormal(&n);
    SetGravityDirection(m_bClamped ? -n : mVec3(0.0f, 0.0f, -1.0f));

    // 3. Air time and the drift.
    if (m_bTouching)
        m_fAirTime = 0.0f;
    else
        m_fAirTime += dt;
    UpdateDrifting(dt);

    // Read after UpdateDrifting, so a drift that began or ended this step already selects the
    // right frame. While drifting, forward means the direction of travel, not the nose.
    mOCS m;
    GetMeshRootToWorldFromChassisToWorld(&m);
    const mBasis b = IsDrifting() ? m_driftFrame.basis : m.basis;
    const mVec3& x = b.X;
    const mVec3& y = b.Y;
    const mVec3& z = b.Z;

    // 4. Drag.
    const int index = body->GetSubObjectIndex();
    if (config->linearDrag > 0.0f || config->angularDrag > 0.0f)
        ApplyPrecomputedImpulse(index, body->GetLinearVelocity() * (-config->linearDrag * dt),
                                body->GetAngularVelocity() * (-config->angularDrag * dt * kDegToRad));

    // 5. Friction and what the ground does.
    const float mu = ComputeAverageFriction();
    mVec3 groundSpin;
    ComputeAverageGroundVelocities(&m_groundVelocity, &groundSpin);
    mVec3 v = body->GetLinearVelocity();
    // Grip acts on motion relative to the ground: at 15 on a platform moving at 5 the same way,
    // the vehicle is doing 10.
    const mVec3 r = v - m_groundVelocity;

    // 6. Targets.
    float forwardTarget = 0.0f, lateralTarget = 0.0f;
    // Direction input asks for a velocity on both axes. Throttle input leaves the lateral target
    // at 0, so lateral grip works against any sideslip. Braking leaves both targets at 0.
    if (config->directionInput) {
        mVec3 u(0.0f, 0.0f, 0.0f);
        if (!IsBraking()) u = m_velocityDirection * (m_fVelocityScale * config->maxSpeed);
        forwardTarget = u.Dot(y);
        lateralTarget = u.Dot(x);
    } else if (!IsBraking()) {
        forwardTarget = m_fVelocityScale * config->maxSpeed;
    }

    // 7. Lateral grip.
    auto grip = [this](float ground, float air) { return m_bTouching ? (m_bDriveable ? ground : 0.0f) : air; };
    // The largest speed change friction allows in a step, before the grip factor. For dt 0.02 and
    // friction 0.5 it is 0.02 * 9.8 * 0.5 = 0.098. The factor is 0 when touching ground that is
    // not driveable, and the air value when touching nothing.
    const float gripStep = dt * kGravity * mu;
    const float lateral = grip(config->lateralGrip, config->airLateralGrip);
    if (lateral > 0.0f) {
        const float limit = gripStep * lateral;
        // What exceeds the limit remains as a slide: a sideways speed of 1 with a limit of 0.2
        // leaves 0.8.
        const float err = mClamp(lateralTarget - r.Dot(x), -limit, limit);
        v = v + x * err;
    }

    // 8. Longitudinal grip: toward the forward target with the power that fits.
    const float longitudinal = grip(config->longitudinalGrip, config->airLongitudinalGrip);
    if (IsPowerEnabled() && longitudinal > 0.0f) {
        const float err = forwardTarget - r.Dot(y);
        // Acceleration power applies when the error points the same way as the target. At 10 with
        // a target of 20 the vehicle accelerates; at 25 it slows with the deceleration power, as
        // it does for a target of 0.
        float a = m_fAccelPower;
        if (IsBraking())
            a = config->brakePower;
        else if (forwardTarget == 0.0f || (err > 0.0f) != (forwardTarget > 0.0f))
            a = m_fDecelPower;
        const float limit = gripStep * longitudinal;
        // Power limits the step first and grip second, so the smaller wins. A power of 10 over
        // 0.02 s allows 0.2, but a grip limit of 0.098 leaves 0.098.
        float step = mClamp(err, -a * dt, a * dt);
        step = mClamp(step, -limit, limit);
        v = v + y * step;
    }

    // 9.
    m_fForwardSpeed = (v - m_groundVelocity).Dot(y);

    // 10. The arc: the drift's, the steering's, or the air turn.
    mVec3 w = body->GetAngularVelocity();
    // Heading control and direction input make no arc here, and the angular velocity then stays as
    // the body had it.
    if (!(GetControlFlags() & kHeadingControl) && !config->directionInput) {
        // A radius of 0 stands for no arc; the cases below leave it so when their curvature or
        // turn rate is 0.
        float radius = 0.0f;
        if (m_bTouching && IsDrifting()) {
            if (m_fDriftCurvature != 0.0f) radius = 1.0f / m_fDriftCurvature;
        } else if (m_bTouching && m_fSteer != 0.0f) {
            // A turn factor of 0 (no full-steer radius) makes no arc: the radius it
            // tends to is infinite.
            const float k = m_fTurnFactor * m_fSteer;
            // Below the full-steer turn speed the unclamped radius makes the yaw rate equal k;
            // above it the radius stops growing. With a turn factor and steer of 0.5, k is 0.25:
            // speed 5 gives radius 20, while speed 20 would give 80 but is held to 40 for a
            // full-steer turn speed of 10.
            if (k != 0.0f)
                radius = mSign(m_fSteer) * mClamp(mAbs(m_fForwardSpeed / k), config->minTurnRadius,
                                                  config->fullSteerTurnSpeed / (m_fTurnFactor * mAbs(m_fSteer)));
        } else if (!m_bTouching && m_fSteer != 0.0f) {
            // Likewise an air turn rate of 0.
            const float k = m_fSteer * config->airTurnRate * kDegToRad;
            // The speed cancels out in the angle below, so in the air the vehicle yaws at k
            // radians per second at whatever nonzero speed.
            if (k != 0.0f) radius = m_fForwardSpeed / k;
        }
        // With an arc but no friction neither branch runs, and the body keeps the spin it had.
        if (radius != 0.0f && mu > 0.0f) {
            // Signed radians. Speed 10 over 0.02 s on a radius of 20 gives 0.01; a negative speed
            // reverses the yaw, as for a car backing up.
            const float angle = m_fForwardSpeed * dt / radius;
            // The velocity relative to the ground is turned by the same angle as the chassis,
            // which keeps its magnitude and leaves the ground's own motion unturned.
            v = Turned(v - m_groundVelocity, z, angle * kRadToDeg) + m_groundVelocity;
            w = z * (angle / dt) + groundSpin;
        } else if (radius == 0.0f) {
            w = groundSpin;
        }
    }

    // 11. Kept as the vehicle was tuned: the clamped part along Z is added once more,
    // not taken away; the clamp rows hold the chassis against the surface.
    if (m_bClamped) v = v + z * z.Dot(v);

    // Written back before the heading, pitch and roll control, which reads the angular velocity
    // from the body and adjusts it there.
    body->SetLinearVelocity(v);
    body->SetAngularVelocity(w);

    // 12.
    ApplyArtificialHPRForces(dt);
}

void eSimpleGroundVehicleController::ApplyArtificialHPRForces(float dt) {
    const eSimpleGroundVehicleControllerConfig* config = GetSimpleConfig();
    if (!config || !m_pChassis) return;
    mOCS m;
    GetMeshRootToWorldFromChassisToWorld(&m);
    const mBasis& c = m.basis;
    mBasis desired;
    desired.SetHPR(GetDesiredHPR());
    mBasis relative;
    // The desired rotation as seen from the model's current frame, so its angles are what is left
    // to turn.
    relative.XformInv(desired, c);
    mVec3 e;
    relative.GetHPR(&e);
    // Heading, pitch and roll turn about Z, X and Y. The order has to match the first three
    // control flag bits, which the loop index tests.
    const mVec3 axes[3] = {c.Z, c.X, c.Y};
    const float rates[3] = {config->maxTurnRates.x, config->maxTurnRates.y, config->maxTurnRates.z};
    const float ups[3] = {config->turnUpTimes.x, config->turnUpTimes.y, config->turnUpTimes.z};
    const float downs[3] = {config->turnDownTimes.x, config->turnDownTimes.y, config->turnDownTimes.z};
    const float errors[3] = {e.x, e.y, e.z};
    for (int i = 0; i < 3; ++i) {
        if (!IsArtificialHPRControlEnabled(i) || rates[i] <= 0.0f) continue;
        // Read again on each pass, because the previous axis may have changed it.
        const mVec3 w = m_pChassis->GetAngularVelocity();
        const float rate = w.Dot(axes[i]) * kRadToDeg;
        float step = 0.0f, next = 0.0f;
        mFilter::OptimumAccelDecel(ups[i], downs[i], rates[i], 0.0f, rate, errors[i], dt, &step, &next);
        // Replaces just the part of the spin about this axis: from 30 to 45 degrees per second
        // adds 15, or about 0.26 radians per second.
        if (next != 0.0f) {
            m_pChassis->SetAngularVelocity(w + axes[i] * ((next - rate) * kDegToRad));
        } else if (step != 0.0f && dt > 0.0f) {
            // Arrived: the last bit goes through the correction, not the velocity.
            m_pChassis->SetCorrectionAngularVelocity(m_pChassis->GetCorrectionAngularVelocity() +
                                                     axes[i] * (step * kDegToRad / dt));
        }
    }
}

// --- After the solve ------------------------------------------------------------------------------

void eSimpleGroundVehicleController::UpdatePostSolve(float) {
    const eSimpleGroundVehicleControllerConfig* config = GetSimpleConfig();
    if (!config || !ChassisState()) return;
    mOCS m;
    GetMeshRootToWorldFromChassisToWorld(&m);
    mVec3 v = m_pChassis->GetLinearVelocity();
    // As before the solve: added once more, as tuned.
    if (m_bClamped) {
        v = v + m.basis.Z * m.basis.Z.Dot(v);
        m_pChassis->SetLinearVelocity(v);
    }
    // Measured again because the solver may have changed the velocity. This uses the model's
    // forward axis even in a drift, where UpdatePreSolve used the travel direction.
    m_fForwardSpeed = (v - m_groundVelocity).Dot(m.basis.Y);
    // Twice the radius: the wheels turn at half the rate of a wheel rolling.
    for (int i = 0; i < m_nWheels; ++i) {
        const eSimpleGroundVehicleWheelConfig* wheel = GetWheelConfig(i);
        const float radius = wheel ? wheel->radius : 0.0f;
        // Speed 10 with radius 0.5 gives -10 radians per second. A missing wheel config or a
        // radius of 0 leaves the wheel still.
        m_pWheels[i].spin = radius != 0.0f ? -m_fForwardSpeed / (2.0f * radius) : 0.0f;
    }
}

// --- Integration ----------------------------------------------------------------------------------

void eSimpleGroundVehicleController::UpdateRotation(float dt, mBasis* basis) {
    const eSimpleGroundVehicleControllerConfig* config = GetSimpleConfig();
    if (!config || !m_pChassis) return;
    mVec3 up(0.0f, 0.0f, 1.0f);
    if (m_bDriveable) {
        ComputeGroundedPatchNormal(&up);
        up.Normalize();
    }
    mVec3 target = up;
    float settle = config->groundUpSettleTime, rate = config->groundUpRate;
    const mVec3 v = m_pChassis->GetLinearVelocity();
    if (!m_bTouching) {
        settle = config->airUpSettleTime;
        rate = config->airUpRate;
        mVec3 d = v;
        d.Normalize();
        // The path's pitch counts from level up to straight up.
        if (d.z < 0.0f) {
            // A path straight down becomes a zero vector here; the cross products then vanish too,
            // and the fallback below takes the up axis opposite gravity.
            d.z = 0.0f;
            d.Normalize();
        }
        mVec3 airUp = -GetGravityDirection();
        mVec3 side, t;
        // Two cross products give the direction nearest to up that is square to the path. Climbing
        // at 45 degrees along Y yields (0, -0.71, 0.71), which tips the nose up by 45 degrees.
        side.Cross(d, airUp);
        t.Cross(side, d);
        if (t.Normalize() == 0.0f) t = airUp;
        target = t;
    }
    const mBasis old = *basis;
    const float a = mACos(old.Z.Dot(target));
    mVec3 newUp = target;
    if (a >= kSnapAngle) {
        // Damping from 0 to the whole angle yields the part closed this step, and its ratio is the
        // slerp fraction: 2 of 10 degrees gives 0.2. The snap test above also keeps the division
        // away from 0.
        const float step = Damp(0.0f, a, settle, rate, dt);
        mQuat q;
        q.Slerp(HeadingPitch(old.Z), HeadingPitch(target), step / a);
        newUp = Forward(q);
    }
    mVec3 x, y;
    // Built from the old forward axis, so the up axis can tilt without changing the heading more
    // than it must.
    x.Cross(old.Y, newUp);
    x.Normalize();
    y.Cross(newUp, x);
    *basis = mBasis(x, y, newUp);
    // On the ground the velocity is carried over from the old axes to the new, so 10 forward stays
    // 10 forward over a change of slope. In the air the path must not bend with the body.
    if (m_bTouching)
        m_pChassis->SetLinearVelocity(x * v.Dot(old.X) + y * v.Dot(old.Y) + newUp * v.Dot(old.Z));
}

void eSimpleGroundVehicleController::IntegrateLocalToWorld(float dt) {
    const eSimpleGroundVehicleControllerConfig* config = GetSimpleConfig();
    eSimulatedState* state = ChassisState();
    if (!config || !state || dt <= 0.0f) return;
    eRigidBodyState* body = m_pChassis;
    // Outside a room the chassis is stopped and its integrated pose set to the current one, but
    // sleeping is still updated.
    if (!StandsInRoom(body)) {
        body->SetLinearVelocity(mVec3(0.0f, 0.0f, 0.0f));
        body->SetAngularVelocity(mVec3(0.0f, 0.0f, 0.0f));
        body->SetIntegratedLocalToWorld(body->GetLocalToWorld());
        state->UpdateSleeping();
        return;
    }

    // The wheels' shown angles.
    for (int i = 0; i < m_nWheels; ++i)
        m_pWheels[i].angle = mWrap(m_pWheels[i].angle + m_pWheels[i].spin * dt * kRadToDeg, -180.0f, 180.0f);

    // Motion is integrated at the contact level, so the chassis pivots about the ground beneath
    // it. A drift continues from its own stored frame.
    mOCS o;
    if (IsDrifting())
        o = m_driftFrame;
    else
        GetMidSupportToWorld(&o);
    HardClampVelocities(body);

    const mVec3 w = body->GetAngularVelocity() + body->GetCorrectionAngularVelocity();
    if (!IsZeroVector(w)) eKeyframedController::IntegrateRotation(&o.basis, w, dt);
    // Runs after the yaw is applied and before the position, since it may redirect the linear
    // velocity that moves the frame.
    UpdateRotation(dt, &o.basis);

    const eShape* shape = body->GetShape();
    const float invMass = shape ? shape->GetInverseMass() : 0.0f;
    // The error and unembed velocities move the position without becoming momentum. The force adds
    // half its acceleration times dt squared, or nothing without a shape.
    o.position = o.position +
                 (body->GetLinearVelocity() + body->GetErrorLinearVelocity() + body->GetUnembedLinearVelocity()) * dt +
                 state->force * (0.5f * invMass * dt * dt);

    if (IsDrifting()) {
        // Stored before the chassis angle is applied; stored afterwards, the angle would pile up
        // step by step.
        m_driftFrame = o;
        mBasis turn;
        turn.SetAxisAngle(mVec3(0.0f, 0.0f, 1.0f), m_fDriftChassisAngle);
        o.basis.Xform(turn, m_driftFrame.basis);
    }

    // The chassis stands the contact depth above the frame.
    mOCS chassis;
    chassis.position = o.position + o.basis.Z * (config->rideHeight + m_fChassisDepth);
    mBasis shapeInModel;
    // The frame holds the model's basis, so the chassis's offset to the mesh root is undone to get
    // the body's basis.
    shapeInModel.Inverse(m_chassisToMeshRoot.basis);
    chassis.basis.Xform(shapeInModel, o.basis);
    body->SetIntegratedLocalToWorld(chassis);
    // These three velocities serve one step; left in place they would move the chassis again in
    // the next.
    body->SetErrorLinearVelocity(mVec3(0.0f, 0.0f, 0.0f));
    body->SetUnembedLinearVelocity(mVec3(0.0f, 0.0f, 0.0f));
    body->SetCorrectionAngularVelocity(mVec3(0.0f, 0.0f, 0.0f));
    state->UpdateSleeping();

    // The chassis is paired with what each grounded support stands on, so that
    // sleep and wake-ups pass between them.
    eBroadphase* broadphase = ePhysics::Get() ? ePhysics::Get()->GetBroadphase() : nullptr;
    if (!broadphase || !body->IsInBroadphase()) return;
    // Last step's pairs go first, so supports that have left their ground no longer tie the
    // chassis to it.
    broadphase->RemoveExternalPairs(body);
    for (int i = 0; i < m_nSupports; ++i) {
        const eSimpleGroundVehicleSupport& s = m_pSupports[i];
        if (!s.IsGrounded()) continue;
        if (s.groundBody) {
            if (s.groundBody != body) broadphase->AddDynamicPair(body, s.groundBody, 0, 0, true);
        } else if (const eStaticModel* ground = dcast<const eStaticModel*>(s.groundGeom)) {
            if (s.groundShape && s.groundPiece >= 0)
                broadphase->AddStaticPair(body, 0, ground, s.groundShape, static_cast<uint32_t>(s.groundPiece), true);
        }
    }
}
