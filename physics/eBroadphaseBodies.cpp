// The broadphase's rigid bodies: filing them in the rigid-body tree as their state
// asks, and re-filing them when their boxes move.
#include "physics/eBroadphase.h"

namespace {

bool WorldEnabled() {
    const ePhysics* physics = ePhysics::Get();
    return physics && physics->IsEnabled();
}

// A body that does not collide is never filed: taking one out is refused, so it
// could not leave again.
bool BelongsInBroadphase(const eRigidBodyState* body) {
    if (body->IsObliterated() || !body->DoesCollide()) return false;
    return body->GetCachedCollisionMask() != 0 || (body->IsSimulated() && body->GetHitMask() != 0);
}

}  // namespace

void eBroadphase::CheckRigidBody(eRigidBodyState* body) {
    if (!WorldEnabled()) return;
    const bool belongs = BelongsInBroadphase(body);
    if (!belongs && body->IsInBroadphase()) {
        RemoveRigidBody(body);
    } else if (belongs && !body->IsInBroadphase()) {
        body->InitializeAABB();
        eRigidBodyStateAABBObject entry;
        entry.body = body;
        m_rigidBodyTree.AddObject(entry, true);
        body->SetInBroadphase(true);
        UpdatePairs(body);
    }
}

void eBroadphase::RemoveRigidBody(eRigidBodyState* body) {
    if (!WorldEnabled() || !body->DoesCollide() || !body->IsInBroadphase()) return;
    body->SetInBroadphase(false);
    eRigidBodyStateAABBObject entry;
    entry.body = body;
    m_rigidBodyTree.RemoveObject(entry, true);
    mBox empty;
    empty.SetEmpty();
    body->SetCullAABB(empty);
}

void eBroadphase::UpdateRigidBody(eRigidBodyState* body) {
    if (!WorldEnabled() || !body->IsInBroadphase()) return;
    eRigidBodyStateAABBObject entry;
    entry.body = body;
    m_rigidBodyTree.UpdateObject(entry);
    UpdatePairs(body);
}

// Pairs are made by the pair scan of the step, which the broadphase does not run
// yet: a body has none to re-scan.
void eBroadphase::UpdatePairs(eRigidBodyState*) {}
