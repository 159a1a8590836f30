// Impulses, forces and blasts on simulated bodies, and the sleep and joint-lock operation.
#include "script-nodes/entity/gcDoEntityImpulse.h"

#include <vector>

#include "collision/eShape.h"
#include "core/cReferenceVisitor.h"
#include "entity/gcEntity.h"
#include "math/mMath.h"
#include "physics/eRigidBodyState.h"
#include "physics/eSimulatedBipedController.h"
#include "physics/eSimulatedController.h"
#include "physics/eSimulatedControllerTemplate.h"
#include "physics/eDynamicModel.h"
#include "script/gcEvent.h"
#include "script/gcScriptUtil.h"

// Pushes an entity's simulated bodies, puts them to sleep or locks their joints. The push action's
// Evaluate picks a body, then a point and a direction where its kind needs them, and hands the
// resulting vectors to the entity's simulated controller. Single pushes go to one body, while
// blasts and line impulses walk the controller's bodies and work out a share for each. Where a
// wake-up threshold is in force, single pushes and blasts must exceed it to have an effect, and
// waking comes before applying. A result of 0.0 means that nothing was pushed.
cDEFINE_TYPE(gcDoEntityApplyRigidBodyImpulse, gcAction, 450, "Entity Apply Impulse", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcDoEntityPhysicsOp, gcAction, 4251979870u, "Entity Physics Op", nullptr, nullptr, 4, 0);

namespace {

using Impulse = gcDoEntityApplyRigidBodyImpulse;

constexpr float kZeroTolerance = 0.00001f;
// The blast's push through the centre of mass; the rest goes through the support point.
constexpr float kCentreShare = 0.8f;

// The simulated controller a push acts on: the current one, taking part in the simulation.
eSimulatedController* SimulatedOf(gcEntity* e) {
    // A controller that exists but is not activated counts as none, so the push action leaves it
    // alone.
    if (!e) return nullptr;
    auto* c = dcast<eSimulatedController*>(e->GetModel().GetCurrentPhysicsController());
    return c && c->IsActivated() ? c : nullptr;
}

// The controller's number of the body; -1 when the body is not one of its own.
int BodyIndex(const eSimulatedController* c, const eRigidBodyState* body) {
    if (!body) return -1;
    for (int i = 0; i < c->GetNumSubObjects(); ++i) {
        const eSimulatedState* s = c->GetState(i);
        if (s && s->body == body) return i;
    }
    return -1;
}

mVec3 Forward(float heading, float pitch) {
    mBasis b;
    b.SetHP(heading, pitch);
    return b.Y;
}

bool IsZero(const mVec3& v) {
    return mAbs(v.x) <= kZeroTolerance && mAbs(v.y) <= kZeroTolerance && mAbs(v.z) <= kZeroTolerance;
}

// A direction drawn evenly over the sphere from the gameplay stream.
mVec3 RandomDirection() {
    // Equal steps in z cut a sphere into bands of equal area, so an even z and an even heading
    // give an even cover. Draws of 0.75 and 0.25 give z -0.5, heading 90 and ring 0.866, thus
    // (-0.866, 0, -0.5). The mMax keeps rounding from putting a negative number under the root.
    const float z = 1.0f - 2.0f * mRand();
    const float heading = 360.0f * mRand();
    const float ring = mSqrt(mMax(0.0f, 1.0f - z * z));
    return mVec3(-mSin(heading) * ring, mCos(heading) * ring, z);
}

float ShapeMass(const eRigidBodyState* body) {
    const eShape* s = body ? body->GetShape() : nullptr;
    return s ? s->GetMass() : 0.0f;
}

// What a blast of a given strength does to the body's shape: its mass for a velocity
// change, else the area it shows the blast: 0.75 V over its mean radius, which is a
// sphere's cross-section.
float BlastFactor(const eShape* shape, bool isImpulse) {
    if (!shape) return 0.0f;
    if (!isImpulse) return shape->GetMass();
    // A sphere of radius 2 has a volume of 33.51, and 0.75 * 33.51 / 2 is 12.57, its
    // cross-section. A mean radius of zero yields 0, so such a body gets no push.
    const float meanRadius = 0.5f * (shape->GetMinimumRadius() + shape->GetBoundingRadius());
    return meanRadius > 0.0f ? 0.75f * shape->GetVolume() / meanRadius : 0.0f;
}

struct Push {
    int body;
    mVec3 point;
    mVec3 vector;
};

}  // namespace

Impulse::gcDoEntityApplyRigidBodyImpulse(cBase* owner)
    : gcAction(owner),
      m_entity(this, gcDesiredEntityHelper::kNone),
      m_heading(this),
      m_pitch(this),
      m_magnitude(this),
      m_angularHeading(this),
      m_angularPitch(this),
      m_angularMagnitude(this),
      m_colliderIndex(this),
      m_radius(this),
      m_referenceEntity(this, gcDesiredEntityHelper::kNone) {}

bool Impulse::Read(cFile& file, cMemPool* pool) {
    return gcReadNode<gcAction>(*this, file, pool, 4, 8, [&](cReadBlock& block, unsigned int version) {
        block.Read(m_nKind);
        block.Read(m_nPositionReference);
        m_node.Read(block);
        m_node.ToLower();
        m_entity.Read(file, pool);
        m_heading.Read(block);
        m_pitch.Read(block);
        m_magnitude.Read(block);
        if (version >= 5) {
            m_angularHeading.Read(block);
            m_angularPitch.Read(block);
            m_angularMagnitude.Read(block);
        }
        // Versions 4 to 6 hold three values here that are passed over. Version 6 has the
        // collider's index after them; versions 4 and 5 have none.
        if (version <= 6)
            for (int i = 0; i < 3; ++i) m_colliderIndex.SkipRead(block);
        if (version >= 6) m_colliderIndex.Read(block);
        if (version >= 7) {
            block.Read(m_nBodySelection);
            m_collider.Read(block);
            m_collider.ToLower();
            block.Read(m_nDirectionReference);
            m_radius.Read(block);
            m_referenceEntity.Read(file, pool);
        } else {
            // Older data named kinds 0 and 1 and references 0 to 2 of its own.
            const int oldKind = m_nKind;
            const int oldReference = m_nPositionReference;
            m_nBodySelection = kByIndex;
            if (oldKind == 0)
                m_nKind = oldReference == 2 ? kAngularImpulse : kImpulse;
            else if (oldKind == 1)
                m_nKind = oldReference == 2 ? kTorque : kForce;
            m_nDirectionReference = kWorldAxes;
            if (oldReference == 0)
                m_nPositionReference = kEventTransform;
            else if (oldReference == 1)
                m_nPositionReference = m_node.GetLength() == 0 ? kCenterOfMass : kNode;
            else
                m_nPositionReference = kCenterOfMass;
        }
        if (version >= 8) block.Read(m_bIsImpulse);
        return true;
    });
}

void Impulse::AssignCopy(const cBase* source) {
    const Impulse* o = dcast<const Impulse*>(source);
    if (!o) return;
    AssignAction(*o);
    m_nKind = o->m_nKind;
    m_nPositionReference = o->m_nPositionReference;
    m_node = o->m_node;
    m_entity = o->m_entity;
    m_heading = o->m_heading;
    m_pitch = o->m_pitch;
    m_magnitude = o->m_magnitude;
    m_angularHeading = o->m_angularHeading;
    m_angularPitch = o->m_angularPitch;
    m_angularMagnitude = o->m_angularMagnitude;
    m_colliderIndex = o->m_colliderIndex;
    m_nBodySelection = o->m_nBodySelection;
    m_collider = o->m_collider;
    m_nDirectionReference = o->m_nDirectionReference;
    m_radius = o->m_radius;
    m_referenceEntity = o->m_referenceEntity;
    m_bIsImpulse = o->m_bIsImpulse;
}

void Impulse::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                              unsigned int options) {
    gcAction::VisitReferences(mask, from, callback, user, options);
    cVisitReference(&m_entity, mask, this, callback, user, options);
    for (const gcDesiredValue* v : {&m_heading, &m_pitch, &m_magnitude, &m_angularHeading, &m_angularPitch,
                                    &m_angularMagnitude, &m_colliderIndex})
        v->VisitReferences(mask, this, callback, user, options);
    m_radius.VisitReferences(mask, this, callback, user, options);
    cVisitReference(&m_referenceEntity, mask, this, callback, user, options);
}

float Impulse::Evaluate() const {
    gcEntity* e = gcGetTargetEntity(m_entity, true);
    eSimulatedController* c = SimulatedOf(e);
    if (!c) return 0.0f;
    eDynamicModel& model = e->GetModel();

    // The body pushed, and its number within the controller.
    const bool whole = m_nKind == kBlastImpulse || m_nKind == kBlastForce || m_nKind == kLineImpulse;
    eRigidBodyState* body = nullptr;
    if (whole || m_nBodySelection == kMainBody) {
        body = c->GetRootBody();
    } else if (m_nBodySelection == kByName) {
        if (!model.GetCollisionInfoFromName(m_collider, &body)) return 0.0f;
    } else if (m_nBodySelection == kByIndex) {
        const int index = gcTruncate(m_colliderIndex.Evaluate());
        if (index < 0 || index >= model.GetNumColliderStates()) return 0.0f;
        // The index counts over the whole model, so it has to be mapped to the matching collider
        // of the current controller.
        const int sibling = model.GetCurrentControllerColliderSibling(index, true);
        if (sibling < 0 || !model.GetCollisionInfoFromIndex(sibling, &body)) return 0.0f;
    } else {
        return 0.0f;
    }
    const int bodyIndex = BodyIndex(c, body);
    // A body outside the controller cannot be pushed through it. The two blasts may go on without
    // one, as they number the bodies during their own walk; body can then be null, hence the test
    // for it further down.
    if (bodyIndex < 0 && (!whole || m_nKind == kLineImpulse)) return 0.0f;

    if (m_nKind == kAngularImpulse || m_nKind == kTorque) {
        // The angular kinds wake the controller without regard to its wake-up threshold.
        c->SetSleepState(false, true);
        mVec3 v = Forward(m_angularHeading.Evaluate(), m_angularPitch.Evaluate()) * m_angularMagnitude.Evaluate();
        const mVec3 zero(0.0f, 0.0f, 0.0f);
        if (m_nKind == kAngularImpulse) {
            if (m_bIsImpulse)
                c->ApplyImpulse(bodyIndex, zero, v);
            else
                c->ApplyPrecomputedImpulse(bodyIndex, zero, v);
        } else if (m_bIsImpulse) {
            c->ApplyForce(bodyIndex, zero, v);
        } else {
            // An angular acceleration: times the inertia, about the body's own axes.
            float invMass = 0.0f;
            mVec3 invInertia(0.0f, 0.0f, 0.0f);
            c->GetInvMass(bodyIndex, &invMass, &invInertia, mVec3(1.0f, 1.0f, 1.0f));
            // Torque is inertia times angular acceleration, and inertia is given per body axis, so
            // v is taken into the body's axes, divided by the inverse inertia and turned back. An
            // acceleration of 3 about an axis with inverse inertia 0.5 gives a torque of 6. If one
            // axis has an inverse inertia of zero no torque is applied, which avoids the division,
            // yet the result is still 1.0.
            if (invInertia.x != 0.0f && invInertia.y != 0.0f && invInertia.z != 0.0f) {
                const mBasis& axes = body->GetLocalToWorld().basis;
                mVec3 local;
                local.XformInv(v, axes);
                local = mVec3(local.x / invInertia.x, local.y / invInertia.y, local.z / invInertia.z);
                v.Xform(local, axes);
                c->ApplyForce(bodyIndex, zero, v);
            }
        }
        return 1.0f;
    }
    // The angular kinds are done by now. A kind that passes here and is neither a single push nor
    // a blast runs the line impulse at the end.
    if (m_nKind < kImpulse || m_nKind > kLineImpulse) return 0.0f;

    const eSimulatedControllerTemplate* t = c->GetSimulatedTemplate();
    const float threshold = c->HasWakeUpThreshold() && t ? t->GetWakeUpThreshold() : 0.0f;
    const gcEventParams* params = gcEvent::GetCurParams();
    const mOCS* eventFrame = params ? params->m_pTransform : nullptr;
    // One lookup serves both position and direction. A negative number fails only later, where the
    // node is really needed.
    int node = -1;
    if (m_nPositionReference == kNode || m_nDirectionReference == kNodeAxes) node = model.GetSubObjectIndex(m_node, 0);

    mVec3 at(0.0f, 0.0f, 0.0f);
    switch (m_nPositionReference) {
        case kCenterOfMass:
            if (!body) return 0.0f;
            body->GetCenterOfMass(&at);
            break;
        case kEventTransform:
            if (!eventFrame) return 0.0f;
            at = eventFrame->position;
            break;
        case kNode: {
            if (node < 0) return 0.0f;
            mOCS f;
            model.GetSubObjectToWorld(node, &f);
            at = f.position;
            break;
        }
        case kOrigin: break;
        case kEntity: {
            const gcEntity* r = m_referenceEntity.Get(true);
            if (!r) return 0.0f;
            at = r->GetLocalToWorld().position;
            break;
        }
        default: return 0.0f;
    }

    mVec3 dir(0.0f, 1.0f, 0.0f);
    if (m_nKind == kImpulse || m_nKind == kForce || m_nKind == kLineImpulse) {
        mBasis axes = mBasis::Identity();
        switch (m_nDirectionReference) {
            case kBodyAxes:
                if (!body) return 0.0f;
                axes = body->GetLocalToWorld().basis;
                break;
            case kEventAxes:
                if (!eventFrame) return 0.0f;
                axes = eventFrame->basis;
                break;
            case kNodeAxes: {
                if (node < 0) return 0.0f;
                mOCS f;
                model.GetSubObjectToWorld(node, &f);
                axes = f.basis;
                break;
            }
            case kWorldAxes: break;
            case kEntityAxes: {
                const gcEntity* r = m_referenceEntity.Get(true);
                if (!r) return 0.0f;
                axes = r->GetLocalToWorld().basis;
                break;
            }
            default: return 0.0f;
        }
        const float h = m_heading.Evaluate();
        const float p = m_pitch.Evaluate();
        // Heading and pitch turn within the chosen axes, so zero for both pushes along those axes'
        // own Y.
        if (h != 0.0f || p != 0.0f) {
            mBasis turn;
            turn.SetHP(h, p);
            axes.Xform(turn, axes);
        }
        dir = axes.Y;
    }
    float magnitude = m_magnitude.Evaluate();

    if (m_nKind == kImpulse || m_nKind == kForce) {
        // A velocity change becomes an impulse through the mass: 3 on a mass of 10 gives 30. The
        // size is compared without its sign, so a negative magnitude pushes backwards. At or under
        // the threshold nothing is woken or applied, though the result is still 1.0.
        const float size = magnitude * (m_bIsImpulse ? 1.0f : ShapeMass(body));
        if (mAbs(size) > threshold) {
            if (threshold > 0.0f) c->BreakWakeUpThreshold();
            c->SetSleepState(false, true);
            if (m_nKind == kImpulse)
                c->ApplyPositionedImpulse(bodyIndex, at, dir * size);
            else
                c->ApplyPositionedForce(bodyIndex, at, dir * size);
        }
        return 1.0f;
    }

    if (m_nKind == kBlastImpulse || m_nKind == kBlastForce) {
        const float radius = m_radius.Evaluate();
        // With no threshold the controller is woken even if no body lies within the radius. With
        // one, a single body whose strength exceeds it is enough, and the weaker pushes are then
        // applied too.
        bool wake = threshold == 0.0f;
        // Nothing is applied until every body's pushes are known to be sound.
        std::vector<Push> pushes;
        // The walk starts from -1, and the cursor doubles as the body's index in the apply calls.
        int cursor = -1;
        for (const eRigidBodyState* b = c->GetNextRigidBodyNode(&cursor); b; b = c->GetNextRigidBodyNode(&cursor)) {
            const int index = cursor;
            mVec3 centre;
            b->GetCenterOfMass(&centre);
            mVec3 away = centre - at;
            float distance = 0.0f;
            // A blast right at the centre of mass has no direction, so one is drawn, and distance
            // 0 gives it full strength.
            if (IsZero(away)) {
                away = RandomDirection();
            } else {
                distance = away.Length();
                away = away * (1.0f / distance);
            }
            if (!(radius > 0.0f && distance < radius)) continue;
            const eShape* shape = b->GetShape();
            // Strength falls evenly to zero at the radius: magnitude 100, radius 10 and distance 4
            // leave 60, times the body's factor. With a factor of 2 that is 120, of which 96 goes
            // through the centre and 24 through the support point.
            const float s = magnitude * (radius - distance) / radius * BlastFactor(shape, m_bIsImpulse);
            if (mAbs(s) > threshold) wake = true;
            pushes.push_back({index, centre, away * (kCentreShare * s)});
            mVec3 support = centre;
            // The support point is the shape's extreme along away. Where it lies off the line
            // through the centre of mass, the smaller share also spins the body.
            if (shape) shape->GetSupport(away, b->GetLocalToWorld(), &support);
            const mVec3 fromBlast = support - at;
            const float bound = shape ? shape->GetBoundingRadius() : 0.0f;
            // A support point on the blast itself gives no direction, and one farther from the
            // body's position than 1.1 times its bounding radius is refused: for a radius of 2 the
            // limit is 2.2. Either case drops the whole blast, with the pushes gathered so far.
            if (IsZero(fromBlast) || (support - b->GetLocalToWorld().position).Length() > 1.1f * bound) return 0.0f;
            mVec3 side = fromBlast;
            side.Normalize();
            pushes.push_back({index, support, side * ((1.0f - kCentreShare) * s)});
        }
        if (wake) {
            if (threshold > 0.0f) c->BreakWakeUpThreshold();
            c->SetSleepState(false, true);
            for (const Push& p : pushes) {
                if (m_nKind == kBlastImpulse)
                    c->ApplyPositionedImpulse(p.body, p.point, p.vector);
                else
                    c->ApplyPositionedForce(p.body, p.point, p.vector);
            }
        }
        return 1.0f;
    }

    // The line impulse: each body's share falls off with its distance from the line.
    if (!c->GetRootBody()) return 0.0f;
    struct Share {
        int body;
        mVec3 centre;
        // Holds the body's mass after the first walk and its falloff, 0 to 1, after the second.
        float weight;
        float share;
    };
    std::vector<Share> shares;
    mVec3 lo(0.0f, 0.0f, 0.0f), hi(0.0f, 0.0f, 0.0f);
    float totalMass = 0.0f;
    int cursor = -1;
    for (const eRigidBodyState* b = c->GetNextRigidBodyNode(&cursor); b; b = c->GetNextRigidBodyNode(&cursor)) {
        mVec3 centre;
        b->GetCenterOfMass(&centre);
        // The first centre starts the box; the zeros above would otherwise pull the world's origin
        // into it.
        if (shares.empty()) {
            lo = hi = centre;
        } else {
            lo = mVec3(mMin(lo.x, centre.x), mMin(lo.y, centre.y), mMin(lo.z, centre.z));
            hi = mVec3(mMax(hi.x, centre.x), mMax(hi.y, centre.y), mMax(hi.z, centre.z));
        }
        totalMass += ShapeMass(b);
        shares.push_back({cursor, centre, ShapeMass(b), 0.0f});
    }
    if (totalMass <= 0.0f) return 0.0f;
    // Half the diagonal of the box around the centres is the reach of the line. A single body
    // makes it 0 and then gets full weight.
    const float r = shares.empty() ? -1.0f : 0.5f * (hi - lo).Length();
    float sum = 0.0f;
    for (Share& s : shares) {
        const mVec3 rel = s.centre - at;
        // Taking away the part of rel along dir leaves the distance from the line. With rel (3, 4,
        // 0) and dir (0, 1, 0) that is 3, and a reach of 6 then makes w 0.5.
        const float e = (rel - dir * rel.Dot(dir)).Length();
        const float w = r == 0.0f ? 1.0f : (e < r ? (r - e) / r : 0.0f);
        s.share = s.weight * w / totalMass;
        s.weight = w;
        sum += s.share;
    }
    if (sum <= 0.0f) return 0.0f;
    if (!m_bIsImpulse) magnitude *= totalMass;
    // There is no comparison with the threshold here: a line impulse that reaches a body breaks it
    // whatever its size.
    if (threshold > 0.0f) c->BreakWakeUpThreshold();
    c->SetSleepState(false, true);
    for (const Share& s : shares) {
        // Dividing by sum makes the shares add up to 1, so the bodies together receive the whole
        // magnitude. Each share is split by falloff: with magnitude 100, n 0.4 and weight 0.5, 20
        // acts at the common point and 20 at the body's own centre.
        const float n = s.share / sum;
        if (n <= 0.0f) continue;
        c->ApplyPositionedImpulse(s.body, at, dir * (s.weight * magnitude * n));
        c->ApplyPositionedImpulse(s.body, s.centre, dir * ((1.0f - s.weight) * magnitude * n));
    }
    return 1.0f;
}

// --- Physics operation ------------------------------------------------------------------------

bool gcDoEntityPhysicsOp::Read(cFile& file, cMemPool* pool) {
    return gcReadNode<gcAction>(*this, file, pool, 1, 1, [&](cReadBlock& block, unsigned int) {
        block.Read(m_nOperation);
        m_entity.Read(file, pool);
        m_value.Read(block);
        return true;
    });
}

void gcDoEntityPhysicsOp::AssignCopy(const cBase* source) {
    const gcDoEntityPhysicsOp* o = dcast<const gcDoEntityPhysicsOp*>(source);
    if (!o) return;
    AssignAction(*o);
    m_nOperation = o->m_nOperation;
    m_entity = o->m_entity;
    m_value = o->m_value;
}

void gcDoEntityPhysicsOp::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                          unsigned int options) {
    gcAction::VisitReferences(mask, from, callback, user, options);
    cVisitReference(&m_entity, mask, this, callback, user, options);
    m_value.VisitReferences(mask, this, callback, user, options);
}

float gcDoEntityPhysicsOp::Evaluate() const {
    gcEntity* e = gcGetTargetEntity(m_entity, true);
    // Unlike the push action, this accepts a controller that is not activated.
    auto* c = e ? dcast<eSimulatedController*>(e->GetModel().GetCurrentPhysicsController()) : nullptr;
    if (!c) return 0.0f;
    if (m_nOperation == kSleep) {
        // A value other than zero puts the controller to sleep; zero wakes it.
        c->SetSleepState(m_value.Evaluate() != 0.0f, true);
        return 1.0f;
    }
    if (m_nOperation == kLockJoints) {
        // A biped's joints belong to its own balance.
        if (dcast<eSimulatedBipedController*>(c)) return 0.0f;
        c->LockJoints(m_value.Evaluate() != 0.0f, false);
        return 1.0f;
    }
    return 0.0f;
}
