// The ground vehicle's per-step drive: steering and engine force before the solve,
// the suspension and traction rows that hold the chassis on its wheels, and the
// wheel spins and slip flags read back from the solved rows.
#include <cmath>

#include "collision/eShape.h"
#include "collision/eSurfaceProperty.h"
#include "math/mBasis.h"
#include "math/mFilter.h"
#include "math/mMath.h"
#include "math/mOCS.h"
#include "physics/eConstraintSolver.h"
#include "physics/eGroundVehicleController.h"
#include "physics/ePhysics.h"
#include "physics/eRigidBodyState.h"

namespace {

constexpr float kPi = 3.14159265f;
// Above this the chassis counts as upright and gets no roll control.
constexpr float kUprightDot = 0.999f;
// Past this the chassis looks nearly straight up and its pitch axis is taken from
// the heading instead.
constexpr float kSteepForwardDot = 0.996f;
// The suspension's spring row pushes the chassis away from the ground at this speed.
constexpr float kSuspensionTarget = 5.0f;

float Gravity() { return ePhysics::Get() ? ePhysics::Get()->GetGravity() : 0.0f; }

// Steering and skid turning fade out between the falloff speeds. Equal speeds make
// a step: from the end speed on, the end factor.
float SpeedFalloff(const eGroundVehicleControllerConfig& c, float speed) {
    const float start = c.steerFalloffStartSpeed;
    const float end = c.steerFalloffEndSpeed;
    const float endFactor = c.steerFalloffEndFactor;
    if (speed < start) return 1.0f;
    if (speed > end) return endFactor;
    if (end <= start) return endFactor;
    return mClamp(1.0f - (1.0f - endFactor) * (speed - start) / (end - start), 0.0f, 1.0f);
}

// The spring's force at travel x from the rest point, between the two spring values.
// A support without travel has only its compressed spring.
float SpringForce(float kE, float kC, float x, float up, float down) {
    if (up + down <= 0.0f) return kC;
    return kE + (kC - kE) * (x + down) / (up + down);
}

// An angle error brought into -180..180 by whole turns.
float WrapError(float error) {
    if (error > 180.0f) return -180.0f + mMod(error - 180.0f, 360.0f);
    if (error < -180.0f) return 180.0f - mMod(-180.0f - error, 360.0f);
    return error;
}

// The config of support i, or null where the shape's config has none.
const eGroundVehicleSupportConfig* SupportConfig(const eGroundVehicleControllerConfig* c, int i) {
    if (!c || i < 0 || i >= c->GetSupports().GetSize()) return nullptr;
    return c->GetSupports().Get(i);
}

// The drive group a support config names, or null (not in a group, or a group the
// shape did not build).
eGroundVehicleDriveGroup* GroupOf(const eGroundVehicleController& vc, const eGroundVehicleSupportConfig& sc) {
    if (!sc.IsInDriveGroup() || sc.driveGroup >= static_cast<unsigned int>(eGroundVehicleController::kMaxDriveGroups))
        return nullptr;
    return vc.GetDriveGroup(static_cast<int>(sc.driveGroup));
}

// The support's axle turned by its steer angle about its suspension axis, in world
// space.
mVec3 SteeredAxle(const eGroundVehicleSupport& s, const mBasis& chassis) {
    mBasis turn;
    turn.SetAxisAngle(s.localFrame.basis.Z, s.steerAngle);
    mVec3 axle;
    axle.Xform(s.localFrame.basis.X, turn);
    axle.Xform(axle, chassis);
    return axle;
}

// The ground surface's own velocity under the support (a belt, a turntable), zero
// without one.
mVec3 GroundSurfaceVelocity(const eGroundVehicleSupport& s) {
    mVec3 out(0.0f, 0.0f, 0.0f);
    if (const eSurfaceProperty* property = s.groundSurface.GetSubObject(0))
        property->GetSurfaceVelocity(s.contactNormal,
                                     s.groundBody ? s.groundBody->GetLocalToWorld().basis : mBasis::Identity(), &out);
    return out;
}

}  // namespace

// --- Before the solve ---------------------------------------------------------------

void eGroundVehicleController::UpdatePreSolve(float dt) {
    // Without its chassis the vehicle has nothing to drive.
    eRigidBodyState* chassis = m_pChassis;
    const eGroundVehicleControllerConfig* config = GetGroundConfig();
    if (!chassis || !config || !chassis->GetsPhysicsIntegration() || IsSleeping()) return;

    for (int i = 0; i < m_nDriveGroups; ++i)
        if (m_driveGroups[i]) m_driveGroups[i]->UpdateGroundedSupports();

    CalculateSupportSteering(dt);
    CalculateSupportPower(dt);

    const mVec3 v = chassis->GetLinearVelocity();
    const mVec3 w = chassis->GetAngularVelocity();
    // Drag as a precomputed impulse: straight onto the velocities.
    chassis->SetLinearVelocity(v - v * (config->linearDrag * dt));
    chassis->SetAngularVelocity(w - w * (config->angularDrag * dt * kPi / 180.0f));

    // A vehicle whose supports are all unpowered is pushed along directly.
    if (m_nSupports > 0 && m_nPoweredSupports == 0 && IsPowerEnabled()) {
        const mVec3 desired = m_velocityDirection * (m_fVelocityScale * config->maxSpeed);
        const mVec3 up = chassis->GetLocalToWorld().basis.Z;
        const mVec3 vel = chassis->GetLinearVelocity();
        mVec3 diff = desired - vel;
        diff = diff - up * diff.Dot(up);
        const float length = diff.Length();
        if (length > 0.0f) {
            const float step = mMin(length, config->powerFactor * Gravity() * dt);
            chassis->SetLinearVelocity(vel + diff * (step / length));
        }
    }

    ApplyArtificialHPRForces(dt);
    ApplyAntiRollForces(dt);
}

void eGroundVehicleController::CalculateSupportSteering(float dt) {
    const eGroundVehicleControllerConfig* config = GetGroundConfig();
    if (!config || !m_pChassis) return;
    const float falloff = SpeedFalloff(*config, m_pChassis->GetLinearVelocity().Length());
    const float step = config->steerRate * dt;
    for (int i = 0; i < m_nSupports; ++i) {
        eGroundVehicleSupport* s = m_supports[i];
        const eGroundVehicleSupportConfig* sc = SupportConfig(config, i);
        if (!s || !sc) continue;
        const bool steerable = sc->IsSteerable();
        if (!steerable && mAbs(s->steerAngle) <= 0.01f) continue;
        float target = 0.0f;
        if (steerable) {
            const float t = mClamp(0.5f * (1.0f + m_fTurnInput), 0.0f, 1.0f);
            target = (sc->minSteerAngle + t * (sc->maxSteerAngle - sc->minSteerAngle)) * falloff;
        }
        // Rear wheels do not steer: they go back to straight.
        if (!s->IsFront()) target = 0.0f;
        s->steerAngle += mClamp(target - s->steerAngle, -step, step) * (1.0f - config->steerDamping);
    }
}

void eGroundVehicleController::CalculateSupportPower(float) {
    const eGroundVehicleControllerConfig* config = GetGroundConfig();
    if (!config || !m_pChassis || m_nSupports == 0 || m_nPoweredSupports == 0) return;
    const bool braking = IsBraking();
    if (!IsPowerEnabled() && !braking) {
        for (int i = 0; i < m_nSupports; ++i)
            if (m_supports[i]) m_supports[i]->driveForce = 0.0f;
        return;
    }

    const eShape* shape = m_pChassis->GetShape();
    const float mass = shape ? shape->GetMass() : 0.0f;
    const float force = config->powerFactor * config->GetGravityScale() * Gravity() * mass;
    const float powered = force / static_cast<float>(m_nPoweredSupports);
    // Counts of 0 divide nothing: no support brakes then.
    const float brake = m_nBrakingSupports > 0 ? force / static_cast<float>(m_nBrakingSupports) : 0.0f;
    const float target = m_fVelocityScale * config->maxSpeed;
    // Skid steering turns by running the two sides at different speeds.
    const bool skid = !m_bHasSteerable;
    float skidTurn = 0.0f;
    if (skid) {
        const float forwardSpeed = m_pChassis->GetLinearVelocity().Dot(m_pChassis->GetLocalToWorld().basis.Y);
        skidTurn = config->steerRate * kPi / 180.0f * SpeedFalloff(*config, forwardSpeed) * m_fTurnInput;
    }

    for (int i = 0; i < m_nSupports; ++i) {
        eGroundVehicleSupport* s = m_supports[i];
        const eGroundVehicleSupportConfig* sc = SupportConfig(config, i);
        if (!s || !sc) continue;
        const eGroundVehicleDriveGroup* group = GroupOf(*this, *sc);
        const float m = group ? group->GetPowerMultiplierForGroundedSupports() : 1.0f;
        if (braking && sc->CanBrake()) {
            s->driveForce = brake * sc->brakeStrength * m;
            s->targetSpeed = 0.0f;
        } else if (sc->IsPowered()) {
            if (skid) {
                s->driveForce = powered * m;
                s->targetSpeed = target + skidTurn * s->localFrame.position.x;
            } else {
                // Without throttle a steered vehicle's wheels roll freely.
                s->driveForce = target == 0.0f ? 0.0f : powered * m;
                s->targetSpeed = target;
            }
        } else {
            s->driveForce = 0.0f;
            s->targetSpeed = 0.0f;
        }
    }
}

void eGroundVehicleController::ApplyArtificialHPRForces(float dt) {
    const eGroundVehicleControllerConfig* config = GetGroundConfig();
    if (!config || !m_pChassis) return;
    const mBasis& basis = m_pChassis->GetLocalToWorld().basis;
    float angles[3];
    basis.GetHPR(&angles[0], &angles[1], &angles[2]);
    const mVec3 zUp(0.0f, 0.0f, 1.0f);
    const bool upright = basis.Z.Dot(zUp) > kUprightDot;
    const float desired[3] = {m_desiredHPR.x, m_desiredHPR.y, m_desiredHPR.z};
    const float maxRates[3] = {config->maxTurnRates.x, config->maxTurnRates.y, config->maxTurnRates.z};
    const float upTimes[3] = {config->turnUpTimes.x, config->turnUpTimes.y, config->turnUpTimes.z};
    const float downTimes[3] = {config->turnDownTimes.x, config->turnDownTimes.y, config->turnDownTimes.z};

    mVec3 w = m_pChassis->GetAngularVelocity();
    for (int i = 0; i < 3; ++i) {
        if (!(m_nControlFlags & (1u << i)) || maxRates[i] <= 0.0f) continue;
        if (i == 2 && upright) continue;
        mVec3 axis = zUp;
        if (i == 1) {
            const mVec3& forward = basis.Y;
            if (forward.Dot(zUp) > kSteepForwardDot) {
                axis.SetHP(angles[0], 0.0f);
            } else {
                axis.Cross(forward, zUp);
                axis.Normalize();
            }
        } else if (i == 2) {
            axis = basis.Y;
        }
        const float error = WrapError(desired[i] - angles[i]);
        const float rate = w.Dot(axis) * 180.0f / kPi;
        float position, newRate;
        mFilter::OptimumAccelDecel(upTimes[i], downTimes[i], maxRates[i], angles[i], rate, angles[i] + error, dt,
                                   &position, &newRate);
        w = w + axis * ((newRate - rate) * kPi / 180.0f);
    }
    m_pChassis->SetAngularVelocity(w);
}

// No anti-roll in this version: the config's value is carried only.
void eGroundVehicleController::ApplyAntiRollForces(float) {}

// --- Rows ---------------------------------------------------------------------------

void eGroundVehicleController::AddConstraints(eConstraintSolver* solver, float dt) {
    const eGroundVehicleControllerConfig* config = GetGroundConfig();
    eRigidBodyState* chassis = m_pChassis;
    if (!config || !chassis || !solver) return;
    const float weight = Gravity() * config->GetGravityScale();
    const mBasis& basis = chassis->GetLocalToWorld().basis;
    // Rows on static ground are all between the chassis and nothing: its mass and
    // turned basis are looked up once for them.
    solver->BeginRowGroup(chassis, nullptr, 0);

    for (int i = 0; i < m_nSupports; ++i) {
        eGroundVehicleSupport* s = m_supports[i];
        const eGroundVehicleSupportConfig* sc = SupportConfig(config, i);
        if (!s || !sc) continue;
        s->suspensionRow = nullptr;
        if (!s->IsGrounded()) continue;
        const float kE = sc->springExtension * weight;
        const float kC = sc->springCompression * weight;
        const float U = sc->upLength, D = sc->downLength;
        const float spring = mMax(dt * SpringForce(kE, kC, s->compression, U, D), 0.0f);
        const float damping =
            mMax(sc->damping * SpringForce(kE, kC, 0.0f, U, D) * (s->compression - s->shownCompression), -spring);
        if (s->groundBody && s->groundBody->GetController())
            s->groundBody->GetController()->SetSleepState(false, false);
        mVec3 axis;
        axis.Xform(s->localFrame.basis.Z, basis);
        s->suspensionRow = solver->AddSuspensionConstraint(chassis, s->groundBody, axis, s->contactPoint,
                                                           s->contactPoint, dt, nullptr, 0, kSuspensionTarget, spring,
                                                           damping);
    }

    const bool braking = IsBraking();
    for (int i = 0; i < m_nSupports; ++i) {
        eGroundVehicleSupport* s = m_supports[i];
        const eGroundVehicleSupportConfig* sc = SupportConfig(config, i);
        if (!s || !sc) continue;
        s->forwardRow = nullptr;
        s->lateralRow = nullptr;
        if (!s->IsGrounded()) continue;
        const mVec3& n = s->contactNormal;
        const mVec3 axle = SteeredAxle(*s, basis);
        mVec3 forward, lateral;
        forward.Cross(n, axle);
        forward.Normalize();
        lateral.Cross(forward, n);
        lateral.Normalize();

        const eSurfacePropertyPair* pair =
            eSurfacePropertyTable::GetPairProperties(config->surface, s->groundSurface, nullptr, nullptr);
        const float friction = pair ? pair->GetFriction() : 1.0f;
        const float kE = sc->springExtension * weight;
        const float kC = sc->springCompression * weight;
        const float U = sc->upLength, D = sc->downLength;
        const float t = U + D > 0.0f ? mClamp((s->compression + D) / (U + D), 0.0f, 1.0f) : 1.0f;
        const float load = kE + t * (kC - kE);
        const bool brakingSupport = braking && sc->CanBrake();
        s->forwardTractionLimit = config->forwardTractionScale * load * friction * dt;
        s->lateralTractionLimit = config->lateralTractionScale * load * friction * dt;
        if (brakingSupport) s->forwardTractionLimit *= config->brakeTractionScale;

        const mVec3 surfaceVelocity = GroundSurfaceVelocity(*s);
        if (s->driveForce > 0.0f) {
            // Braking and skid steering pull both ways; otherwise the engine only
            // pushes the way the throttle points.
            const int mode = brakingSupport || !m_bHasSteerable ? 0 : (m_fVelocityScale >= 0.0f ? 1 : 2);
            s->forwardRow = solver->AddFakeTractionConstraint(chassis, s->groundBody, surfaceVelocity, forward,
                                                              s->contactPoint, s->contactPoint, s->targetSpeed,
                                                              s->driveForce * dt, s->forwardTractionLimit, mode,
                                                              config->forwardTractionInertiaScale);
        }
        s->lateralRow = solver->AddFakeTractionConstraint(chassis, s->groundBody, surfaceVelocity, lateral,
                                                          s->contactPoint, s->contactPoint, 0.0f,
                                                          s->lateralTractionLimit, s->lateralTractionLimit, 0,
                                                          config->lateralTractionInertiaScale);
    }
    solver->EndRowGroup();
}

// --- After the solve ----------------------------------------------------------------

void eGroundVehicleController::UpdatePostSolve(float) {
    const eGroundVehicleControllerConfig* config = GetGroundConfig();
    eRigidBodyState* chassis = m_pChassis;
    if (!config || !chassis || m_nSupports == 0) return;
    float groupSpin[kMaxDriveGroups] = {};
    int marker[kMaxDriveGroups] = {};
    const mBasis& basis = chassis->GetLocalToWorld().basis;
    const mVec3& chassisY = basis.Y;
    const float maxSpeed = config->maxSpeed;
    const bool braking = IsBraking();

    for (int i = 0; i < m_nSupports; ++i) {
        eGroundVehicleSupport* s = m_supports[i];
        const eGroundVehicleSupportConfig* sc = SupportConfig(config, i);
        if (!s || !sc) continue;
        s->SetFlags(eGroundVehicleSupport::kSlipping, false);
        // The shown suspension drops slowly and rises at once.
        if (s->compression < s->shownCompression) {
            const float k = mClamp(1.0f - sc->shownCompressionSmoothing, 0.0f, 1.0f);
            s->shownCompression = mFilter::LowPass(k, s->compression, s->shownCompression);
        } else {
            s->shownCompression = s->compression;
        }

        const float surfaceSpeed = GroundSurfaceVelocity(*s).Dot(chassisY);
        const float r = sc->radius;
        const float q0 = -s->wheelSpin * 2.0f * r;
        const bool brakingSupport = braking && sc->CanBrake();
        const float spinning = s->targetSpeed < 0.0f ? -2.0f * maxSpeed : 2.0f * maxSpeed;
        float rateCap = -1.0f;
        float q;
        if (s->forwardRow) {
            if (mAbs(s->forwardRow->GetAccumulatedImpulse()) >= s->forwardTractionLimit) {
                // The tyre lost its grip: the wheel locks or spins up.
                s->SetFlags(eGroundVehicleSupport::kSlipping, true);
                q = brakingSupport ? 0.0f : spinning;
                rateCap = 0.1f * maxSpeed;
            } else {
                q = s->forwardRow->currentVelocity - surfaceSpeed;
            }
        } else if (s->IsGrounded()) {
            // A free-rolling wheel turns with the ground under its rest point.
            const mVec3& p = s->localFrame.position;
            mVec3 wp;
            wp.Cross(chassis->GetAngularVelocity(), p);
            const mVec3 velocity = chassis->GetLinearVelocity() + wp;
            mVec3 rolling;
            rolling.Cross(s->contactNormal, SteeredAxle(*s, basis));
            q = velocity.Dot(rolling) - surfaceSpeed;
        } else {
            rateCap = 0.1f * maxSpeed;
            if (brakingSupport) {
                q = 0.0f;
            } else if (s->targetSpeed != 0.0f) {
                q = spinning;
            } else {
                q = 0.0f;
                rateCap = 0.003f * maxSpeed;
            }
        }
        if (rateCap > 0.0f) q = q0 + mClamp(q - q0, -rateCap, rateCap);
        // A wheel without a radius cannot turn.
        s->wheelSpin = r > 0.0f ? -q / (2.0f * r) : 0.0f;

        const eGroundVehicleDriveGroup* group = GroupOf(*this, *sc);
        if (group && sc->IsPowered()) {
            const int g = static_cast<int>(sc->driveGroup);
            if (marker[g] == 0 || mAbs(s->wheelSpin) > mAbs(groupSpin[g])) {
                groupSpin[g] = s->wheelSpin;
                ++marker[g];
            }
        }
        if (s->lateralRow && mAbs(s->lateralRow->GetAccumulatedImpulse()) >= s->lateralTractionLimit)
            s->SetFlags(eGroundVehicleSupport::kSlipping, true);
    }

    // The members of a drive group turn together, at the fastest powered spin.
    bool anyGroup = false;
    for (int g = 0; g < kMaxDriveGroups; ++g) anyGroup = anyGroup || marker[g] > 0;
    if (!anyGroup) return;
    for (int i = 0; i < m_nSupports; ++i) {
        eGroundVehicleSupport* s = m_supports[i];
        const eGroundVehicleSupportConfig* sc = SupportConfig(config, i);
        if (!s || !sc || !GroupOf(*this, *sc)) continue;
        const int g = static_cast<int>(sc->driveGroup);
        if (marker[g] > 0) s->wheelSpin = groupSpin[g];
    }
}
