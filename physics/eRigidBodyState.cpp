// Rigid bodies: the shape they carry, sleeping and waking, their place in the
// broadphase, the masks cached from their model, and their ring of collision pairs.
#include "physics/eRigidBodyState.h"

#include "collision/eMeshShape.h"
#include "physics/eBroadphase.h"
#include "physics/eCollisionPair.h"
#include "physics/ePhysics.h"
#include "platform/eConfigBase.h"
#include "physics/eDynamicModel.h"

namespace {

// The physics world while it runs; null otherwise.
ePhysics* EnabledWorld() {
    // A world without a broadphase also counts as not running, so callers use GetBroadphase() on
    // the result without a test.
    ePhysics* physics = ePhysics::Get();
    return physics && physics->IsEnabled() && physics->GetBroadphase() ? physics : nullptr;
}

const eDynamicModel* ModelOf(const eRigidBodyState* body) {
    return dcast<const eDynamicModel*>(static_cast<const cBase*>(body->GetGeom()));
}

}  // namespace

// Counts up before returning, so the first serial is 1.
uint32_t eRigidBodyState::NextSerial() {
    static uint32_t s_nSerials = 0;
    return ++s_nSerials;
}

// The serial is taken before the assignment, which keeps the target's own: a copy is a new body
// with a new serial.
eRigidBodyState::eRigidBodyState(const eRigidBodyState& source) : m_nSerial(NextSerial()) { *this = source; }

// Copies state but not membership: the target ends up outside the broadphase, with no pairs and no
// solver data. It should have left its pairs and the broadphase beforehand, because its ring head
// is simply overwritten. Geom, controller and shape are shared pointers to the same objects.
eRigidBodyState& eRigidBodyState::operator=(const eRigidBodyState& source) {
    if (this == &source) return *this;
    const uint32_t serial = m_nSerial;
    m_localToWorld = source.m_localToWorld;
    m_integratedLocalToWorld = source.m_integratedLocalToWorld;
    m_linearVelocity = source.m_linearVelocity;
    m_angularVelocity = source.m_angularVelocity;
    m_errorLinearVelocity = source.m_errorLinearVelocity;
    m_unembedLinearVelocity = source.m_unembedLinearVelocity;
    m_correctionAngularVelocity = source.m_correctionAngularVelocity;
    m_broadphaseBox = source.m_broadphaseBox;
    m_pGeom = source.m_pGeom;
    m_pController = source.m_pController;
    m_nFlags = source.m_nFlags & ~static_cast<uint32_t>(kInBroadphase);
    m_nSubObjectIndex = source.m_nSubObjectIndex;
    m_pFirstPair = nullptr;
    m_pSolverData = nullptr;
    m_pShape = source.m_pShape;
    m_nHitMask = source.m_nHitMask;
    m_nIgnoreMask = source.m_nIgnoreMask;
    m_nSameControllerBits = source.m_nSameControllerBits;
    m_nCachedCollisionMask = source.m_nCachedCollisionMask;
    m_nSerial = serial;
    return *this;
}

// Without update the broadphase box stays where it was until a later UpdateAABB, which suits a
// caller that sets several things first.
void eRigidBodyState::SetLocalToWorld(const mOCS& frame, bool update) {
    m_localToWorld = frame;
    if (update) UpdateAABB(false, false);
}

void eRigidBodyState::SetPosition(const mVec3& position) {
    m_localToWorld.position = position;
    UpdateAABB(false, false);
}

void eRigidBodyState::GetCenterOfMass(mVec3* out) const {
    // A body without a shape uses its origin.
    if (m_pShape)
        m_pShape->GetCenterOfMass(m_localToWorld, out);
    else
        *out = m_localToWorld.position;
}

// Does nothing when the state is unchanged, so neighbours waking each other do not go round for
// ever. The flag changes before the pairs are refreshed, so that the broadphase sees the new
// state.
void eRigidBodyState::SetSleepState(bool sleep) {
    if (GetFlag(kSleeping) == sleep) return;
    SetFlag(sleep, kSleeping);
    UpdatePairSleepStates();
    if (sleep) {
        m_linearVelocity.Zero();
        m_angularVelocity.Zero();
        // Forced, to replace a box stretched along the old velocity with the resting one.
        UpdateAABB(true, true);
    } else {
        // Before has-been-awake is set: a first wake-up also wakes what lies around.
        WakeUpNearbyObjects();
        SetFlag(true, kHasBeenAwake);
        SetFlag(false, kWakeUpThreshold);
    }
}

// The in-broadphase flag is only read here, not written. Without a broadphase the call has no
// effect.
void eRigidBodyState::EnableCollision(bool enable) {
    if (GetFlag(kInBroadphase) == enable) return;
    ePhysics* physics = ePhysics::Get();
    eBroadphase* broadphase = physics ? physics->GetBroadphase() : nullptr;
    if (!broadphase) return;
    if (enable) {
        broadphase->AddRigidBody(this);
    } else {
        // Bodies resting on this one are found through its pairs, so they are woken while it is
        // still in the broadphase.
        WakeUpNearbyObjects();
        broadphase->RemoveRigidBody(this);
    }
}

void eRigidBodyState::SetObliteratedState(bool obliterated) {
    if (GetFlag(kObliterated) == obliterated) return;
    SetFlag(obliterated, kObliterated);
    if (ePhysics* physics = ePhysics::Get())
        if (eBroadphase* broadphase = physics->GetBroadphase()) broadphase->CheckRigidBody(this);
    UpdatePairs();
}

// Goes through the body's whole pair ring; the last test ends the walk if waking has emptied it.
void eRigidBodyState::WakeUpTouchingPairs() {
    eCollisionPair* first = m_pFirstPair;
    if (!first) return;
    eCollisionPair* pair = first;
    do {
        // Waking a controller may re-file this very pair; its links stay valid.
        eCollisionPair* next = NextPair(pair);
        pair->WakeUpPair(true);
        pair = next;
    } while (pair && pair != first && m_pFirstPair);
}

void eRigidBodyState::WakeUpNearbyObjects() {
    ePhysics* physics = EnabledWorld();
    if (!physics || !DoesCollide() || IsCuller()) return;
    WakeUpTouchingPairs();
    // Only a body that has never been awake queues a box for its surroundings. HandleWakeBoxes
    // wakes the sleeping bodies inside it; later wake-ups reach just the pairs.
    if (!HasBeenAwake() && m_pShape) {
        mBox box;
        m_pShape->GetAABB(&box, m_localToWorld);
        physics->AddWakeBox(box, false);
    }
}

void eRigidBodyState::UpdatePairSleepStates() {
    ePhysics* physics = EnabledWorld();
    eCollisionPair* first = m_pFirstPair;
    if (!physics || !first) return;
    eBroadphase* broadphase = physics->GetBroadphase();
    eCollisionPair* pair = first;
    do {
        // This walks the body's own ring and reads the next link after the call, so the update
        // must leave that ring intact.
        broadphase->UpdatePairSleepState(pair);
        pair = NextPair(pair);
    } while (pair && pair != first);
}

// The mask is 0 without a model, mask set or shape. It is a snapshot: call again after any of them
// changes, as SetShape does not.
void eRigidBodyState::CacheCollisionMask() {
    const eDynamicModel* model = ModelOf(this);
    const eCollisionMaskSet* set = model ? model->GetAppliedCollisionMaskSet() : nullptr;
    m_nCachedCollisionMask = set && m_pShape ? m_pShape->GetAllCollisionMasks(set) : 0;
}

// Hard is the default: the flag is cleared only when a surface set and a shape are there and the
// shape finds no hard surface in the set.
void eRigidBodyState::CacheHardSurface() {
    SetFlag(true, kCachedHardSurface);
    const eDynamicModel* model = ModelOf(this);
    const eSurfacePropertySet* set = model ? model->GetAppliedSurfacePropertySet() : nullptr;
    if (set && m_pShape && !m_pShape->HasHardSurface(set)) SetFlag(false, kCachedHardSurface);
}

void eRigidBodyState::GenerateAABB(bool force) {
    mBox box;
    if (m_pShape)
        m_pShape->GetAABB(&box, m_localToWorld);
    else
        box.Set(m_localToWorld.position, m_localToWorld.position);
    GenerateAABB(force, box);
}

void eRigidBodyState::GenerateAABB(bool force, const mBox& shapeBox) {
    mBox box = shapeBox;
    // A resting box has a wide margin and no look-ahead, since the body is not expected to move.
    if (force || IsSleeping()) {
        box.Grow(mVec3(0.4f, 0.4f, 0.4f));
        m_broadphaseBox = box;
        return;
    }
    const float grow = IsSimulated() ? 0.1f : 0.4f;
    box.Grow(mVec3(grow, grow, grow));
    const float speed = m_linearVelocity.Length();
    // The test also keeps the division by speed below away from zero.
    if (speed > 0.0f) {
        const eConfigBase* c = eConfigBase::s_pInstance;
        const float time = c ? c->GetBroadphaseLookAheadTime() : kLookAheadTime;
        const float limit = c ? c->GetBroadphaseLookAheadLimit() : kLookAheadLimit;
        // Stretches the box along the velocity by the distance covered in the look-ahead time, up
        // to the limit. With a time of 0.1 and a limit of 1, a speed of 5 reaches 0.5 ahead, while
        // 20 would give 2 and is cut to 1.
        const float reach = mMin(speed * time, limit);
        const mVec3 d = m_linearVelocity * (reach / speed);
        box.Extend(mBox(box.min + d, box.max + d));
    }
    m_broadphaseBox = box;
}

// Both arguments skip the containment test, but force also selects the resting box. A body outside
// a world or the broadphase is left alone.
void eRigidBodyState::UpdateAABB(bool force, bool always) {
    ePhysics* physics = EnabledWorld();
    if (!physics || !m_pGeom || !m_pGeom->GetWorld() || !IsInBroadphase()) return;
    // While the shape stays inside its padded box the broadphase is not touched, which is what the
    // margins are for. A simulated body at rest with a 0.1 margin can drift 0.05 without an
    // update.
    if (!force && !always && !m_broadphaseBox.IsEmpty() && m_pShape) {
        mBox current;
        m_pShape->GetAABB(&current, m_localToWorld);
        if (m_broadphaseBox.Contains(current) == 2) return;
        // The shape's box is the one just made: no second making.
        GenerateAABB(force, current);
    } else {
        GenerateAABB(force);
    }
    physics->GetBroadphase()->UpdateRigidBody(this);
}

void eRigidBodyState::UpdatePairs() {
    ePhysics* physics = EnabledWorld();
    if (!physics || !m_pGeom || !m_pGeom->GetWorld() || !IsInBroadphase()) return;
    physics->GetBroadphase()->UpdatePairs(this);
}

void eRigidBodyState::SetShape(const eShape* shape) {
    // The body keeps the pointer and does not copy the shape, so the shape must outlive its use
    // here.
    m_pShape = shape;
    // Exactly a mesh shape: a subclass does not make the body a mesh body.
    if (shape && shape->GetType() == eMeshShape::Type()) SetFlag(true, kMeshShape);
}

// A pair sits in two rings, one per body, with a link set for each. Any body other than A is taken
// for B, so the pair must belong to this one.
eCollisionPair* eRigidBodyState::NextPair(const eCollisionPair* pair) const {
    return pair->m_pBodyA == this ? pair->m_pNextA : pair->m_pNextB;
}

// Appends at the ring's end, just before the first pair. The pair's bodies must already be set,
// because they decide which links are used.
void eRigidBodyState::AddToPair(eCollisionPair* pair) {
    // The link set of each pair that belongs to this body.
    auto next = [this](eCollisionPair* p) -> eCollisionPair*& { return p->m_pBodyA == this ? p->m_pNextA : p->m_pNextB; };
    auto prev = [this](eCollisionPair* p) -> eCollisionPair*& { return p->m_pBodyA == this ? p->m_pPrevA : p->m_pPrevB; };
    if (!m_pFirstPair) {
        next(pair) = pair;
        prev(pair) = pair;
        m_pFirstPair = pair;
        return;
    }
    // Read before the first pair's back link is overwritten. In a ring of one, last is the first
    // pair itself, and the same four writes make a ring of two.
    eCollisionPair* last = prev(m_pFirstPair);
    next(pair) = m_pFirstPair;
    prev(pair) = last;
    next(last) = pair;
    prev(m_pFirstPair) = pair;
}

// Leaves the other body's ring alone, so each body must remove the pair itself while the pair
// still names its bodies.
void eRigidBodyState::RemoveFromPair(eCollisionPair* pair) {
    auto next = [this](eCollisionPair* p) -> eCollisionPair*& { return p->m_pBodyA == this ? p->m_pNextA : p->m_pNextB; };
    auto prev = [this](eCollisionPair* p) -> eCollisionPair*& { return p->m_pBodyA == this ? p->m_pPrevA : p->m_pPrevB; };
    eCollisionPair* n = next(pair);
    if (n == pair) {
        m_pFirstPair = nullptr;
    } else {
        eCollisionPair* p = prev(pair);
        next(p) = n;
        prev(n) = p;
        // The following pair becomes the head, so the order of the rest is kept.
        if (m_pFirstPair == pair) m_pFirstPair = n;
    }
    next(pair) = nullptr;
    prev(pair) = nullptr;
}
