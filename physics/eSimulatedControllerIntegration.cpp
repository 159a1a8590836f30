// The simulated controller's stages that move its bodies: external forces, the
// velocity and position integration with the solver's corrections and the joint
// fix-up, and continuous collision (each move swept against the world, its hits
// turned into contacts at the next step).
#include <bit>
#include <cstdint>
#include <new>

#include "collision/eCollisionIterator.h"
#include "collision/eConstrainedShape.h"
#include "collision/eRayCast.h"
#include "collision/eShape.h"
#include "collision/eSurfaceProperty.h"
#include "collision/eSweptVolumeCollisionHandler.h"
#include "collision/eVectorLanes.h"
#include "math/mCollideInfo.h"
#include "math/mQuat.h"
#include "physics/eCollisionPair.h"
#include "physics/eConstraintSolver.h"
#include "physics/eFluidForces.h"
#include "physics/eJoint.h"
#include "physics/ePhysics.h"
#include "physics/eRigidBodyState.h"
#include "physics/eSimulatedController.h"
#include "physics/eSimulatedControllerTemplate.h"
#include "physics/eDynamicModel.h"
#include "scene/eStaticModel.h"

namespace {

constexpr float kSmall = 0.00001f;
// Bodies whose frames integration keeps on the stack; more take pool memory.
constexpr int kStackFrames = 32;
// Share of a continuous hit's restitution that bounces.
constexpr float kContinuousRestitution = 0.8f;

// x, y and z all equal to zero (quiet compares, so a NaN is not zero), in one go.
bool IsZero(const mVec3& v) {
    return (_mm_movemask_ps(_mm_cmpeq_ps(lanes::LoadXyz(v), _mm_setzero_ps())) & 0x7) == 0x7;
}

// A quaternion of a vector part and no scalar part.
mQuat Pure(const mVec3& v) { return mQuat(v.x, v.y, v.z, 0.0f); }

// The rate of change of an orientation turning at w (world space), halved: in this
// engine's quaternion order the turn stands on the right and its sign flips.
// Inline, so that the rate stays in registers rather than going back through memory.
inline __attribute__((always_inline)) mQuat HalfSpin(const mVec3& w, const mQuat& q) {
    mQuat r;
    r.Mult(Pure(w), q);
    return mQuat(r.x * -0.5f, r.y * -0.5f, r.z * -0.5f, r.w * -0.5f);
}

// A torque's angular acceleration: into body space, through the inverse inertia,
// back to world.
mVec3 AngularAcceleration(const mVec3& torque, const mBasis& basis, const mVec3& invInertia) {
    mVec3 local;
    local.XformInv(torque, basis);
    const mVec3 scaled(local.x * invInertia.x, local.y * invInertia.y, local.z * invInertia.z);
    mVec3 world;
    world.Xform(scaled, basis);
    return world;
}

// The geom whose room a body stands in (null: outside every room).
bool InRoom(const eRigidBodyState* body) {
    const eGeom* geom = body->GetGeom();
    return geom && geom->GetPrimaryRoom() != nullptr;
}

// The angle of a shape's two radii. Most bodies of a world share their shapes'
// proportions: the last answer is kept for the same two radii, bit for bit.
float TurnLimit(float minimum, float bounding) {
    struct eLast {
        uint32_t minimum = 0, bounding = 0;
        float angle = 0.0f;
        bool set = false;
    };
    static thread_local eLast last;
    const uint32_t m = std::bit_cast<uint32_t>(minimum), b = std::bit_cast<uint32_t>(bounding);
    if (!last.set || last.minimum != m || last.bounding != b) {
        last.angle = mATan2(minimum, bounding);
        last.minimum = m;
        last.bounding = b;
        last.set = true;
    }
    return last.angle;
}

int SubStepCount() {
    const ePhysics* physics = ePhysics::Get();
    return physics ? physics->GetSubStepCount() : 1;
}

// Frames for one integration: on the stack up to 32 bodies, else from the pool.
class eFrameScratch {
public:
    explicit eFrameScratch(int count) : m_frames(reinterpret_cast<eEntry*>(m_stack)) {
        if (count > kStackFrames) {
            void* p = cMemPool::AllocFrom(&ePhysics::s_physicsPool, static_cast<unsigned int>(sizeof(eEntry) * count),
                                          16, "eSimulatedController", 0);
            m_frames = p ? static_cast<eEntry*>(p) : nullptr;
        }
    }
    ~eFrameScratch() {
        if (m_frames && m_frames != reinterpret_cast<eEntry*>(m_stack)) cMemPool::FreeToOwner(m_frames);
    }
    eFrameScratch(const eFrameScratch&) = delete;
    eFrameScratch& operator=(const eFrameScratch&) = delete;

    struct eEntry {
        mOCS frame;
        bool kept;  // integrated this step: the joint pass may move it
    };
    bool IsValid() const { return m_frames != nullptr; }
    eEntry& operator[](int i) { return m_frames[i]; }

private:
    // Raw: every entry used is written whole first, so none is built that a step
    // with one body would not read.
    alignas(eEntry) unsigned char m_stack[sizeof(eEntry) * kStackFrames];
    eEntry* m_frames;
};

// What a continuous sweep hands back: the hits it met.
struct eSweepResult {
    eSimulatedController* controller;
    const eRigidBodyState* body;
    int subObject;
};

void eSweepContacts(eContactCollector*, void* user, eContact* contacts, int count) {
    const eSweepResult* r = static_cast<const eSweepResult*>(user);
    const eDynamicModel* model = r->controller->GetModel();
    const eShape* shape = r->body->GetShape();
    const int surface = shape ? shape->GetSurface() : -1;
    for (int i = 0; i < count; ++i) {
        const eContact& c = contacts[i];
        eContinuousHit hit;
        hit.otherGeom = c.geom;
        hit.subObject = r->subObject;
        hit.otherShape = c.shape;
        hit.otherPiece = static_cast<unsigned int>(c.pieceIndex);
        hit.position = c.point;
        hit.normal = c.normal;
        if (const eDynamicModel* other = dcast<const eDynamicModel*>(static_cast<const cBase*>(c.geom))) {
            eRigidBodyState* otherBody = nullptr;
            const_cast<eDynamicModel*>(other)->GetCollisionInfoFromIndex(c.colliderIndex, &otherBody);
            hit.otherBody = otherBody;
        }
        if (model && surface >= 0) {
            hit.surface = model->GetSurfaceProperty(surface);
            hit.mask = model->GetCollisionMask(surface);
        }
        hit.otherSurface = c.surface;
        hit.otherMask = c.mask;
        r->controller->AddContinuousContact(hit);
    }
}

}  // namespace

// --- Forces ---------------------------------------------------------------------------------------

void eSimulatedController::PrePhysicsStep(float) {
    for (int i = 0; i < m_nStates; ++i)
        if (m_pStates[i]) m_pStates[i]->penetrationDepth = 0.0f;
}

bool eSimulatedController::AddFluidForces(const mOCS& fluidToWorld, const eFluidVolume* fluid, const mOCS& bodyPose,
                                          const mVec3& gravity, const eShape* shape,
                                          const eSimulatedControllerConfig* config, int body, float dt) {
    const eSimulatedState* state = body >= 0 && body < m_nStates ? m_pStates[body] : nullptr;
    if (!state || !state->body) return false;
    return eFluidForces::Add(this, body, *state->body, fluidToWorld, fluid, bodyPose, gravity, shape,
                             config ? config->GetGravityScale() : 1.0f, dt);
}

void eSimulatedController::AddExternalForces(float dt, float gravity) {
    const eSimulatedControllerConfig* config = GetCurrentConfig();
    const float scale = config ? config->GetGravityScale() : 1.0f;
    const mVec3 g = m_gravityDirection * (gravity * scale);
    eDynamicModel* model = GetModel();
    for (int i = 0; i < m_nStates; ++i) {
        eSimulatedState* state = IntegratedState(i);
        if (!state || state->body->IsSleeping()) continue;
        const eShape* shape = state->body->GetShape();
        const float invMass = shape ? shape->GetInverseMass() : 0.0f;
        if (invMass == 0.0f) continue;
        if (model && (model->GetGeomFlags() & eGeom::kDirty)) model->UpdateLocalToWorld();
        if (IsGravityEnabled()) state->force = state->force + g * (1.0f / invMass);
        state->body->SetInFluid(false);
        // At most one room fluid and one dynamic fluid per body and step.
        const bool inFluid = eFluidForces::Search(model ? model->GetPrimaryRoom() : nullptr,
                                                  [&](const mOCS& fluidToWorld, const eFluidVolume* fluid) {
                                                      return AddFluidForces(fluidToWorld, fluid,
                                                                            state->body->GetLocalToWorld(), g, shape,
                                                                            config, i, dt);
                                                  });
        if (inFluid) state->body->SetInFluid(true);
    }
}

void eSimulatedController::IntegrateVelocity(float dt) {
    for (int i = 0; i < m_nStates; ++i) {
        eSimulatedState* state = IntegratedState(i);
        if (!state || state->body->IsSleeping()) continue;
        eRigidBodyState* body = state->body;
        if (!InRoom(body)) {
            body->SetLinearVelocity(mVec3(0.0f, 0.0f, 0.0f));
            body->SetAngularVelocity(mVec3(0.0f, 0.0f, 0.0f));
            continue;
        }
        const eShape* shape = body->GetShape();
        if (!shape) continue;
        const bool fluid = body->IsInFluid();
        const float linear = fluid ? shape->GetLinearDampingFluid() : shape->GetLinearDampingAir();
        const float angular = fluid ? shape->GetAngularDampingFluid() : shape->GetAngularDampingAir();
        float invMass = 0.0f;
        mVec3 invInertia;
        GetInvMass(i, &invMass, &invInertia, mVec3(1.0f, 1.0f, 1.0f));
        body->SetLinearVelocity(body->GetLinearVelocity() * linear + state->force * (invMass * dt));
        mVec3 w = body->GetAngularVelocity() * angular;
        if (!IsZero(state->torque))
            w = w + AngularAcceleration(state->torque, body->GetLocalToWorld().basis, invInertia) * dt;
        body->SetAngularVelocity(w);
    }
}

void eSimulatedController::ClearExternalForces() {
    for (int i = 0; i < m_nStates; ++i)
        if (eSimulatedState* state = m_pStates[i]) {
            state->force.Zero();
            state->torque.Zero();
        }
}

// --- Integration ----------------------------------------------------------------------------------

void eSimulatedController::IntegrateLocalToWorld(float dt) {
    if (dt <= kSmall || m_nStates <= 0) return;
    eFrameScratch frames(m_nStates);
    if (!frames.IsValid()) return;
    const bool jointPass = HasJoints();
    const float gravity = ePhysics::WorldGravity();

    for (int i = 0; i < m_nStates; ++i) {
        eSimulatedState* state = m_pStates[i];
        frames[i].kept = false;
        if (!state || !state->IsValid()) continue;
        eRigidBodyState* body = state->body;
        // Only the joint pass reads the frames.
        if (jointPass) frames[i].frame = body->GetLocalToWorld();
        if (body->IsSleeping() || !body->GetsPhysicsIntegration()) continue;
        const eShape* shape = body->GetShape();
        if (!InRoom(body) || !shape) {
            // Frozen where it stands.
            body->SetLinearVelocity(mVec3(0.0f, 0.0f, 0.0f));
            body->SetAngularVelocity(mVec3(0.0f, 0.0f, 0.0f));
            body->SetIntegratedLocalToWorld(body->GetLocalToWorld());
            state->UpdateSleeping();
            continue;
        }

        // A body may not turn further in one step than its shape's own proportions allow.
        const float limit = TurnLimit(shape->GetMinimumRadius(), shape->GetBoundingRadius()) * SubStepCount();
        const float spin = body->GetAngularVelocity().Length();
        if (spin > limit && spin > kSmall) body->SetAngularVelocity(body->GetAngularVelocity() * (limit / spin));
        HardClampVelocities(body);

        float invMass = 0.0f;
        mVec3 invInertia;
        GetInvMass(i, &invMass, &invInertia, mVec3(1.0f, 1.0f, 1.0f));
        const mOCS& old = body->GetLocalToWorld();
        mOCS next = old;
        const mVec3 v = body->GetLinearVelocity();
        next.position = old.position +
                        (v + body->GetErrorLinearVelocity() + body->GetUnembedLinearVelocity()) * dt +
                        state->force * (0.5f * invMass * dt * dt);

        // Made whole, lane by lane operator+'s adds: IsZero reads it at once, and would
        // wait on three separate stores.
        mVec3 w;
        _mm_store_ps(&w.x, _mm_add_ps(lanes::LoadXyz(body->GetAngularVelocity()),
                                      lanes::LoadXyz(body->GetCorrectionAngularVelocity())));
        const bool torque = !IsZero(state->torque);
        if (!IsZero(w) || torque) {
            mQuat q;
            old.basis.GetQuat(&q);
            const mQuat dq = HalfSpin(w, q);
            mQuat q1(q.x + dq.x * dt, q.y + dq.y * dt, q.z + dq.z * dt, q.w + dq.w * dt);
            if (torque) {
                const mVec3 a = AngularAcceleration(state->torque, old.basis, invInertia);
                const mQuat da = HalfSpin(a, q);
                const float k = dq.Dot(dq);
                const float h = 0.5f * dt * dt;
                q1.Set(q1.x + h * (da.x - k * q.x), q1.y + h * (da.y - k * q.y), q1.z + h * (da.z - k * q.z),
                       q1.w + h * (da.w - k * q.w));
            }
            q1.Normalize();
            next.basis.SetQuat(q1);
            // The body turns about its centre of mass, not its origin.
            const mVec3& com = shape->GetLocalCenterOfMass();
            if (!IsZero(com)) {
                mVec3 before, after;
                before.Xform(com, old.basis);
                after.Xform(com, next.basis);
                next.position = next.position + before - after;
            }
        }
        // Unembedding that pushes against gravity takes the fall out of the body's
        // velocity first, then spin, so that it does not bounce out of what it sank into.
        const float a = -body->GetUnembedLinearVelocity().Dot(m_gravityDirection) * dt;
        if (a > kSmall) {
            const float s = mSqrt(a * gravity);
            float taken = 0.0f;
            const float along = body->GetLinearVelocity().Dot(m_gravityDirection);
            if (along > kSmall) {
                taken = mMin(s, along);
                body->SetLinearVelocity(body->GetLinearVelocity() - m_gravityDirection * taken);
            }
            const float r = s - taken;
            const mVec3& spinNow = body->GetAngularVelocity();
            const float speed = spinNow.Length();
            if (r > 0.0f && speed > 0.0f && invInertia.x != 0.0f && invInertia.y != 0.0f && invInertia.z != 0.0f) {
                const mVec3 axis = spinNow * (1.0f / speed);
                const float k = mAbs(invInertia.Dot(axis));
                if (k > 0.0f) {
                    const float energy = mMin(0.5f * shape->GetMass() * r * r, 0.01f * 0.5f * k * speed * speed);
                    const float cut = mSqrt(2.0f * energy / k);
                    body->SetAngularVelocity(axis * mMax(speed - cut, 0.0f));
                }
            }
        }

        state->UpdateSleeping();
        body->SetErrorLinearVelocity(mVec3(0.0f, 0.0f, 0.0f));
        body->SetUnembedLinearVelocity(mVec3(0.0f, 0.0f, 0.0f));
        body->SetCorrectionAngularVelocity(mVec3(0.0f, 0.0f, 0.0f));
        // The new frame goes out last: nothing above reads it, and its rows, stored a
        // component at a time, are copied whole once those stores have settled.
        if (jointPass) {
            frames[i].frame = next;
            frames[i].kept = true;
        } else {
            body->SetIntegratedLocalToWorld(next);
        }
    }
    if (!jointPass) return;

    // Each joint's child is carried so that its anchor meets its parent's.
    eDynamicModel* model = GetModel();
    // The mesh is looked for once: with it there the bodies lie in one array.
    eRigidBodyState* states = nullptr;
    const int count = model && model->GetMesh() ? model->GetNumColliderStates() : 0;
    if (count > 0) model->GetCollisionInfoFromIndex(0, &states);
    auto bodyAt = [states, count](int i) { return states && i >= 0 && i < count ? states + i : nullptr; };
    for (int o = 0; o < m_nJointOrder && model; ++o) {
        eJointState* joint = model->GetJointState(m_pJointOrder[o]);
        const eJoint* data = joint ? joint->GetJoint() : nullptr;
        if (!data) continue;
        eRigidBodyState* a = bodyAt(joint->GetBodyA());
        if (!a) continue;
        eRigidBodyState* b = bodyAt(joint->GetBodyB());
        const int ia = a->GetSubObjectIndex();
        const int ib = b ? b->GetSubObjectIndex() : -1;
        if (ia >= m_nStates || ib >= m_nStates) continue;
        mVec3 anchorA, anchorB;
        anchorA.Xform(data->GetFrameA().position, frames[ia].frame);
        if (b)
            anchorB.Xform(data->GetFrameB().position, frames[ib].frame);
        else
            anchorB = joint->GetFrameBInWorld().position;
        const mVec3 d = anchorA - anchorB;
        const int nodeA = a->GetShape() ? a->GetShape()->GetNodeIndex() : 0;
        const int nodeB = b && b->GetShape() ? b->GetShape()->GetNodeIndex() : 0;
        if (b && nodeA < nodeB)
            frames[ib].frame.position = frames[ib].frame.position + d;
        else
            frames[ia].frame.position = frames[ia].frame.position - d;
    }
    for (int i = 0; i < m_nStates; ++i)
        if (frames[i].kept) m_pStates[i]->body->SetIntegratedLocalToWorld(frames[i].frame);
}

void eSimulatedController::ActivateShapeJoints() {
    SetFlag(false, kHasJoints | kJointToWorld);
    eDynamicModel* model = GetModel();
    const int joints = model ? model->GetNumJointStates() : 0;
    if (m_pJointOrder) cMemPool::FreeToOwner(m_pJointOrder);
    m_pJointOrder = nullptr;
    m_nJointOrder = 0;
    if (joints <= 0 || !AllocateJointOrder(joints)) return;
    for (int j = 0; j < joints; ++j) {
        eJointState* state = model->GetJointState(j);
        const eJoint* joint = state ? state->GetJoint() : nullptr;
        eRigidBodyState* a = nullptr;
        eRigidBodyState* b = nullptr;
        if (!joint || !model->GetCollisionInfoFromIndex(state->GetBodyA(), &a) || a->GetController() != this) continue;
        if (state->GetBodyB() >= 0 && (!model->GetCollisionInfoFromIndex(state->GetBodyB(), &b) ||
                                       b->GetController() != this))
            continue;
        SetFlag(true, kHasJoints);
        if (!b) SetFlag(true, kJointToWorld);
        if (!(joint->GetFlags() & eJoint::kBodiesCollide) && b) {
            // Bits past 31 do not exist: those siblings never collide anyway.
            const unsigned int ia = a->GetSubObjectIndex(), ib = b->GetSubObjectIndex();
            if (ib < 32) a->SetSameControllerCollisionBits(a->GetSameControllerCollisionBits() & ~(1u << ib));
            if (ia < 32) b->SetSameControllerCollisionBits(b->GetSameControllerCollisionBits() & ~(1u << ia));
        }
        // By the nearer end to the root, stable among equal keys.
        auto key = [model](const eJointState* s) {
            eRigidBodyState* x = nullptr;
            eRigidBodyState* y = nullptr;
            model->GetCollisionInfoFromIndex(s->GetBodyA(), &x);
            if (s->GetBodyB() < 0 || !model->GetCollisionInfoFromIndex(s->GetBodyB(), &y)) return 0;
            const int nx = x && x->GetShape() ? x->GetShape()->GetNodeIndex() : 0;
            const int ny = y && y->GetShape() ? y->GetShape()->GetNodeIndex() : 0;
            return mMin(nx, ny);
        };
        const int k = key(state);
        int at = m_nJointOrder;
        while (at > 0 && key(model->GetJointState(m_pJointOrder[at - 1])) > k) {
            m_pJointOrder[at] = m_pJointOrder[at - 1];
            --at;
        }
        m_pJointOrder[at] = j;
        ++m_nJointOrder;
    }
}

// --- Continuous collision -------------------------------------------------------------------------

void eSimulatedController::AddContinuousContact(const eContinuousHit& hit) {
    if (m_nContinuousHits >= kMaxContinuousHits) return;
    void* p = cMemPool::AllocFrom(&ePhysics::s_physicsPool, sizeof(eContinuousHit), 16, "eContinuousHit", 0);
    if (!p) return;
    eContinuousHit* record = ::new (p) eContinuousHit(hit);
    record->next = m_pFirstContinuousHit;
    m_pFirstContinuousHit = record;
    ++m_nContinuousHits;
}

void eSimulatedController::RemoveContinuousHits(eGeom* geom) {
    eContinuousHit** link = &m_pFirstContinuousHit;
    while (eContinuousHit* hit = *link) {
        if (geom && hit->otherGeom != geom) {
            link = &hit->next;
            continue;
        }
        *link = hit->next;
        hit->~eContinuousHit();
        cMemPool::FreeToOwner(hit);
        --m_nContinuousHits;
    }
}

bool eSimulatedController::HasContinuousHitObj(const eGeom* geom) const {
    for (const eContinuousHit* hit = m_pFirstContinuousHit; hit; hit = hit->next)
        if (hit->otherGeom == geom) return true;
    return false;
}

namespace {

// The most colliders a sweep lists as not integrated; a model with more is walked
// collider by collider.
constexpr int kMaxUnintegrated = 32;

// The model's colliders with a shape that physics does not integrate, in order:
// all a sweep that skips integrated bodies can meet in it. A jointed model's group
// collider (a constrained shape, which no sweep ever touches) is left out. False
// when there are too many to list (or the states are not there).
bool ListUnintegrated(const eDynamicModel* model, unsigned short* out, int* count) {
    *count = 0;
    const eRigidBodyState* states = nullptr;
    if (!model->GetCollisionInfoFromIndex(0, &states)) return false;
    for (int i = 0; i < model->GetNumColliderStates(); ++i) {
        const eShape* shape = states[i].GetShape();
        if (!shape || states[i].GetsPhysicsIntegration()) continue;
        if (shape->GetType() == eConstrainedShape::Type()) continue;
        if (*count == kMaxUnintegrated) return false;
        out[(*count)++] = static_cast<unsigned short>(i);
    }
    return true;
}

}  // namespace

void eSimulatedController::CheckContinuousCollision(float) {
    RemoveContinuousHits(nullptr);
    if (!m_pRootBody || !m_pRootBody->GetsPhysicsIntegration()) return;
    const eSimulatedControllerConfig* config = GetCurrentConfig();
    const bool always = config && config->AlwaysChecksContinuous();
    // The model's colliders a sweep can meet, listed at the first sweep through the
    // world (-1 until then, 0 when not listed). Sweeps move bodies only, so the list
    // holds for the whole pass.
    unsigned short unintegrated[kMaxUnintegrated];
    int numUnintegrated = 0;
    int listed = -1;
    for (int i = 0; i < m_nStates; ++i) {
        eSimulatedState* state = IntegratedState(i);
        if (!state || state->body->IsSleeping()) continue;
        eRigidBodyState* body = state->body;
        const eShape* shape = body->GetShape();
        const mOCS integrated = body->GetIntegratedLocalToWorld();
        if (!shape || body->GetCachedCollisionMask() == 0) {
            body->SetLocalToWorld(integrated, true);
            continue;
        }
        const mVec3 d = integrated.position - body->GetLocalToWorld().position;
        const float length = d.Length();
        if (!always && (length == 0.0f || length <= shape->GetMinimumRadius() - state->penetrationDepth)) {
            body->SetLocalToWorld(integrated, true);
            continue;
        }
        if (length == 0.0f) {
            body->SetLocalToWorld(integrated, true);
            continue;
        }

        mVec3 start;
        start.Xform(shape->GetCenterOfCollision(), body->GetLocalToWorld());
        const mVec3 dir = d * (1.0f / length);
        const mCollideInfo sweep(start, dir, length);
        eSweptVolumeCollisionHandler* handler = shape->GetCollisionHandler(sweep, integrated.basis,
                                                                           kContinuousTolerance);
        if (!handler) {
            body->SetLocalToWorld(integrated, true);
            continue;
        }

        // What the whole move could reach: the body's own neighbourhood when its box
        // holds the move, else the world through the controller's masks.
        eCollisionCullBins bins;
        const unsigned int options =
            kCollideSkipIntegrated | (config && config->ReportSoftContacts() ? 0u : kCollideIgnoreSoft);
        const float reach = shape->GetBoundingRadius();
        const mSphere region(start, reach + length);
        mBox box;
        body->GetCullAABB(&box);
        mVec3 end;
        end.AddScaled(start, dir, length);
        if (!box.IsEmpty() && box.Contains(mSphere(start, reach)) == 2 && box.Contains(mSphere(end, reach)) == 2) {
            eSphereCullCollisionIterator cull(body, options, &bins, region);
            cull.Traverse();
        } else {
            eSphereCullCollisionIterator cull(m_nHitMask, m_nIgnoreMask, 0, options, &bins, region);
            eDynamicModel* model = GetModel();
            if (listed < 0) listed = model && model->GetNumColliderStates() < 0x10000 &&
                                     ListUnintegrated(model, unintegrated, &numUnintegrated);
            if (listed) cull.SetUnintegratedColliders(model, unintegrated, numUnintegrated);
            cull.Traverse();
        }

        eSweepResult result{this, body, i};
        handler->SetFlags(0);
        handler->ClearIgnoreGeoms();
        handler->SetCullBins(&bins);
        handler->SetSweep(sweep);
        handler->SetDirection(dir);
        handler->SetCollided(false);
        // Passing contacts come to the callback at the end of the run; blocking ones
        // only count when they stop the move.
        handler->SetCallback(nullptr, nullptr);
        if (bins.GetNumStatic() == 0 && bins.GetNumDynamic() == 0) {
            // Nothing in reach: the run would meet nothing and leave the move whole.
            body->SetLocalToWorld(integrated, true);
            handler->SetCullBins(nullptr);
            continue;
        }
        const bool stopped = handler->Run();
        const eContactCollector& collector = handler->GetCollector();
        eSweepContacts(nullptr, &result,
                       const_cast<eContact*>(collector.GetContacts(eContactCollector::kSoft)),
                       collector.GetNumContacts(eContactCollector::kSoft));
        if (stopped) {
            eSweepContacts(nullptr, &result,
                           const_cast<eContact*>(collector.GetContacts(eContactCollector::kHard)),
                           collector.GetNumContacts(eContactCollector::kHard));
            mOCS stop = integrated;
            stop.position = body->GetLocalToWorld().position + (handler->GetSweep().start - start);
            body->SetLocalToWorld(stop, true);
        } else {
            body->SetLocalToWorld(integrated, true);
        }
        handler->SetCullBins(nullptr);
    }
}

void eSimulatedController::GenerateContinuousContacts(eConstraintSolver* solver, float dt) {
    for (const eContinuousHit* hit = m_pFirstContinuousHit; hit; hit = hit->next) {
        eSimulatedState* state = GetState(hit->subObject);
        if (!state || !state->IsValid()) continue;
        eRigidBodyState* body = state->body;
        eRigidBodyState* other = hit->otherBody;
        const eStaticModel* staticModel =
            other ? nullptr : dcast<const eStaticModel*>(static_cast<const cBase*>(hit->otherGeom));
        if (!other && !staticModel) continue;
        eCollisionPair pair = other ? eCollisionPair(body, other, 0, 0, 0)
                                    : eCollisionPair(body, 0, staticModel, hit->otherShape, hit->otherPiece, 0);
        if (!pair.CanCollide()) continue;
        pair.SetFlags(eCollisionPair::kTouching, 0);
        pair.WakeUpPair(false);

        // The approach along the normal, which points at this body.
        mVec3 vA, vB(0.0f, 0.0f, 0.0f);
        GetVelocity(hit->subObject, hit->position, &vA);
        if (other && other->GetController()) other->GetController()->GetVelocity(other->GetSubObjectIndex(), hit->position, &vB);
        const mVec3 w = vA - vB;
        const float approach = -w.Dot(hit->normal);
        const float relative = w.Length();
        const float headOn = relative > kSmall ? mAbs(approach / relative) : 1.0f;

        const bool soft = (pair.GetFlags() & eCollisionPair::kSoft) != 0;
        eSolverRow* row = nullptr;
        if (!soft && solver) {
            const eSurfacePropertyPair* properties =
                eSurfacePropertyTable::GetPairProperties(hit->surface, hit->otherSurface, nullptr, nullptr);
            float restitution = properties ? kContinuousRestitution * properties->GetRestitution() : 0.0f;
            if (body->IsBiped() || (other && other->IsBiped())) restitution = 0.0f;
            row = solver->AddNonPenetrationConstraint(body, other, restitution, hit->normal, hit->position,
                                                      hit->position, dt, nullptr, 0, false);
        }
        const int rows = row ? 1 : 0;
        if (body->DoesNotifyControllerOnContact())
            AddContact(hit->position, hit->normal, approach, 0.0f, headOn, hit->otherGeom, hit->surface,
                       hit->otherSurface, hit->mask, hit->otherMask, body, other, row, rows, soft, 0);
        if (other && other->DoesNotifyControllerOnContact())
            if (eSimulatedController* c = dcast<eSimulatedController*>(other->GetController()))
                c->AddContact(hit->position, -hit->normal, approach, 0.0f, headOn, GetModel(), hit->otherSurface,
                              hit->surface, hit->otherMask, hit->mask, other, body, row, rows, soft, 0);
    }
}

float eSimulatedController::ComputeContinuousHitTime(eSimulatedState* state, eRayHit* hit) {
    if (!state || !state->IsValid() || !state->body->GetShape()) return 1.0f;
    const eRigidBodyState* body = state->body;
    const eShape* shape = body->GetShape();
    const mVec3 d = body->GetIntegratedLocalToWorld().position - body->GetLocalToWorld().position;
    const float length = d.Length();
    if (length <= 0.0f) return 1.0f;
    mVec3 start;
    start.Xform(shape->GetCenterOfCollision(), body->GetLocalToWorld());
    eSphereCast cast(start, start + d, shape->GetMinimumRadius(), m_nHitMask, m_nIgnoreMask);
    if (eDynamicModel* model = GetModel()) cast.AddIgnoreGeom(model);
    if (!cast.Intersect()) return 1.0f;
    if (hit) *hit = cast.GetHit();
    return mMin(cast.GetHit().distance / length, 1.0f);
}
