// The keyframed controller: velocities from poses, sleeping bodies that stop, and
// the integration of deferred moves.
#include "physics/eKeyframedController.h"

#include "collision/eShape.h"
#include "core/cReadBlock.h"
#include "math/mQuat.h"
#include "physics/ePhysics.h"
#include "physics/ePhysicsControllerTemplate.h"
#include "physics/eRigidBodyState.h"
#include "physics/eDynamicModel.h"

// Turns each pose given to a keyframed body into the velocities that lead there from its current
// pose. TakeBodies borrows the model's collider states and pairs them with still counters; until
// Reset or NotifyStateChange has run it, a fresh controller ignores SetLocalToWorld. That method
// then places, wakes or sleeps a body, and a deferred move puts the controller on the world's
// ring, leaving the stored velocities for IntegrateLocalToWorld to apply. The collider queries
// work from the one body the current config names.
cDEFINE_TYPE(eKeyframedController, ePhysicsController, 570, "Keyframed Controller", nullptr, nullptr, 16, 0);

namespace {

// Bounds the change seen by one SetLocalToWorld call, whatever its dt, for the position and the
// basis alike.
constexpr float kRestTolerance = 0.00001f;

void CenterOfMass(const eRigidBodyState& body, const mOCS& frame, mVec3* out) {
    if (const eShape* shape = body.GetShape())
        shape->GetCenterOfMass(frame, out);
    else
        *out = frame.position;
}

}  // namespace

eKeyframedController::~eKeyframedController() {}

eKeyframedController& eKeyframedController::operator=(const eKeyframedController& source) {
    ePhysicsController::operator=(source);
    m_stillCounters = source.m_stillCounters;
    // Only the pointer is copied: the states belong to the model, and the next TakeBodies replaces
    // it.
    m_pBodies = source.m_pBodies;
    m_nBodies = source.m_nBodies;
    m_nCurrentShape = source.m_nCurrentShape;
    // The ring holds the controllers that moved, not their copies: a copy starts
    // outside it (the source's links would let it unlink the source's neighbours).
    m_bInKeyframedList = false;
    m_pPrev = m_pNext = nullptr;
    return *this;
}

bool eKeyframedController::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 1);
    // The base data is read inside this block, so a failure there skips the rest of the block too.
    if (block.GetVersion() != 1 || !ePhysicsController::Read(file, pool)) {
        block.Skip();
        return false;
    }
    return !block.IsDamaged();
}

void eKeyframedController::AssignCopy(const cBase* source) {
    if (const eKeyframedController* other = dcast<const eKeyframedController*>(source)) *this = *other;
}

// The counters get the same size as the body array, which is why SetLocalToWorld can check an
// index against them alone before touching m_pBodies. Without a model both are empty. Clearing
// before sizing keeps old counts from passing to new bodies.
void eKeyframedController::TakeBodies() {
    eDynamicModel* model = GetModel();
    m_pBodies = model ? model->GetColliderStates() : nullptr;
    m_nBodies = model ? model->GetNumColliderStates() : 0;
    m_stillCounters.RemoveAll();
    if (m_nBodies > 0) m_stillCounters.SetSize(m_nBodies, 0);
}

void eKeyframedController::Reset(cMemPool*, bool) { TakeBodies(); }

void eKeyframedController::NotifyStateChange() { TakeBodies(); }

void eKeyframedController::SetLocalToWorld(int i, const mOCS& pose, cTimeValue dt, bool teleport, bool deferred) {
    if (i < 0 || i >= m_stillCounters.GetSize()) return;
    eRigidBodyState& body = m_pBodies[i];
    const mOCS& current = body.GetLocalToWorld();
    // Exact equality and rest are separate tests: a pose within the tolerance but not identical is
    // still written and flagged as changed, so tiny moves are not lost while the body counts as
    // still.
    const bool unchanged = pose == current;
    const bool resting = pose.position.ApproxEqual(current.position, kRestTolerance) &&
                         pose.basis.ApproxEqual(current.basis, kRestTolerance);
    if (resting || teleport) {
        body.SetLocalToWorld(pose, !unchanged);
        // The count is tested before it is raised: from 0, five resting calls bring it to 5, and
        // the sixth finds 5 > 4 and puts the body to sleep. A teleport sleeps at once, and its
        // jump is never turned into velocity.
        if (teleport || m_stillCounters[i] > kStillUpdatesBeforeSleep)
            body.SetSleepState(true);
        else
            ++m_stillCounters[i];
        return;
    }

    const int ticks = dt;
    // A step of no ticks gives zero velocities instead of a division by zero.
    const float inverseTime = ticks > 0 ? 1.0f / dt.GetSeconds() : 0.0f;
    // The linear velocity is that of the centre of mass, not of the frame's origin, to agree with
    // GetVelocity, which adds the spin about that centre.
    mVec3 from, to;
    CenterOfMass(body, current, &from);
    CenterOfMass(body, pose, &to);
    body.SetLinearVelocity((to - from) * inverseTime);
    mVec3 axis;
    float angle = 0.0f;
    current.basis.GetAxisAngleTo(pose.basis, &axis, &angle);
    // The angle comes in degrees and is stored as radians per second: 90 degrees over 0.5 s gives
    // 90 * 2 * 0.01745, about 3.14.
    body.SetAngularVelocity(axis * (angle * inverseTime * (3.14159265f / 180.0f)));

    // One real move restarts the count, so only an unbroken run of resting calls leads to sleep.
    m_stillCounters[i] = 0;
    body.SetSleepState(false);
    // A deferred move waits for the world's keyframed update of its step.
    if (!deferred)
        body.SetLocalToWorld(pose, true);
    else if (!m_bInKeyframedList)
        if (ePhysics* physics = ePhysics::Get()) physics->AddToKeyframedUpdateList(this);
}

void eKeyframedController::IntegrateRotation(mBasis* basis, const mVec3& w, float dt) {
    mQuat q;
    basis->GetQuat(&q);
    // Not the textbook derivative 0.5 (w, 0) q: the spin quaternion carries 1 as its
    // fourth component and the factor is -0.5. Kept exactly so, on purpose:
    // keyframed bodies must follow the paths their data was tuned with, and the pose
    // set at the next update corrects any drift.
    mQuat spin(w.x, w.y, w.z, 1.0f);
    mQuat half(q.x * -0.5f, q.y * -0.5f, q.z * -0.5f, q.w * -0.5f);
    mQuat dq;
    dq.Mult(spin, half);
    mQuat next(q.x + dq.x * dt, q.y + dq.y * dt, q.z + dq.z * dt, q.w + dq.w * dt);
    // Adding the scaled change moves the quaternion's length away from one, so it is restored
    // before a basis is built from it.
    next.Normalize();
    basis->SetQuat(next);
}

void eKeyframedController::IntegrateLocalToWorld(float dt) {
    for (int i = 0; i < m_nBodies; ++i) {
        eRigidBodyState& body = m_pBodies[i];
        const mVec3& v = body.GetLinearVelocity();
        const mVec3& w = body.GetAngularVelocity();
        const mVec3 zero(0.0f, 0.0f, 0.0f);
        // Skipping here avoids flagging a body as changed when it has no motion to apply.
        if (v == zero && w == zero) continue;
        mOCS frame = body.GetLocalToWorld();
        // Each part is applied only when its velocity is not zero, so a body that merely slides
        // keeps its basis exactly, without the rounding of a trip through a quaternion.
        if (!(v == zero)) frame.position = frame.position + v * dt;
        if (!(w == zero)) IntegrateRotation(&frame.basis, w, dt);
        body.SetLocalToWorld(frame, true);
    }
}

void eKeyframedController::Initialize() {}
void eKeyframedController::Uninitialize() {}
bool eKeyframedController::Activate() { return true; }
void eKeyframedController::Deactivate() {}
void eKeyframedController::PostUpdate(mOCS*) const {}
int eKeyframedController::ChangeShape(int, const mVec3&, bool) { return 0; }

int eKeyframedController::GetNumSubObjects() const {
    const eDynamicModel* model = GetModel();
    return model ? model->GetColliderCapacity() : 0;
}

// Goes from the current shape index to the template's config, and from its name to the model's
// body. A miss at any stage gives null, which callers must test.
const eRigidBodyState* eKeyframedController::ConfiguredBody() const {
    const ePhysicsControllerTemplate* t = GetTemplate();
    eDynamicModel* model = GetModel();
    if (!t || !model || m_nCurrentShape < 0 || m_nCurrentShape >= t->GetNumConfigs()) return nullptr;
    const ePhysicsControllerConfig* config = t->GetConfig(m_nCurrentShape);
    if (!config) return nullptr;
    eRigidBodyState* body = nullptr;
    return model->GetCollisionInfoFromName(config->GetNameRef(), &body) ? body : nullptr;
}

void eKeyframedController::GetColliderAABB(mBox* box, const mOCS& frame) const {
    box->SetEmpty();
    const eRigidBodyState* body = ConfiguredBody();
    if (!body || !body->GetShape()) return;
    mOCS relative;
    // The body's world pose is re-expressed in the given frame, so the box comes out in that
    // frame's axes. With no body or shape it stays empty.
    relative.XformInv(body->GetLocalToWorld(), frame);
    body->GetShape()->GetAABB(box, relative);
}

float eKeyframedController::GetColliderSnapHeight() const {
    const eRigidBodyState* body = ConfiguredBody();
    if (!body || !body->GetShape()) return 0.0f;
    float low = 0.0f, high = 0.0f;
    body->GetShape()->GetColliderSnapHeight(mVec3(0.0f, 0.0f, 1.0f), body->GetLocalToWorld(), &low, &high);
    // The height of the model's origin above the shape's low point: origin at z 10 and low at 8.5
    // give 1.5. GetModel() cannot be null here, since ConfiguredBody found a body through it.
    return GetModel()->GetLocalToWorld().position.z - low;
}

// The velocity of a point on the body is v + w x r, with r taken from the centre of mass: a spin
// of (0, 0, 2) at r = (1, 0, 0) adds (0, 2, 0). The index is not checked, so it must be below
// m_nBodies.
void eKeyframedController::GetVelocity(int i, const mVec3& point, mVec3* out) const {
    const eRigidBodyState& body = m_pBodies[i];
    mVec3 centre;
    body.GetCenterOfMass(&centre);
    mVec3 spin;
    spin.Cross(body.GetAngularVelocity(), point - centre);
    *out = body.GetLinearVelocity() + spin;
}

void eKeyframedController::GetVelocity(int i, mVec3* linear, mVec3* angular) const {
    *linear = m_pBodies[i].GetLinearVelocity();
    *angular = m_pBodies[i].GetAngularVelocity();
}

// Zero inverse mass and inertia express infinite mass: an impulse scaled by them changes no
// velocity.
void eKeyframedController::GetInvMass(int, float* invMass, mVec3* invInertia, const mVec3&) const {
    *invMass = 0.0f;
    invInertia->Zero();
}

void eKeyframedController::GetLocalToWorld(int, mOCS* out) const { *out = mOCS::Identity(); }
void eKeyframedController::GetPosition(int, mVec3* out) const { out->Zero(); }
void eKeyframedController::SetPosition(int, const mVec3&) {}
void eKeyframedController::ApplyImpulse(int, const mVec3&, const mVec3&) {}
void eKeyframedController::ApplyPositionedImpulse(int, const mVec3&, const mVec3&) {}
void eKeyframedController::ApplyPrecomputedImpulse(int, const mVec3&, const mVec3&) {}
void eKeyframedController::ApplyPositionedForce(int, const mVec3&, const mVec3&) {}
void eKeyframedController::ApplyForce(int, const mVec3&, const mVec3&) {}
