// Placing an entity without motion: snaps and the model notifications that go with
// snaps and lerps.
#include <cmath>

#include "entity/gcEntity.h"
#include "entity/gcEntityController.h"
#include "physics/ePhysicsController.h"

// Moves an entity to a transform at once and tells its model and, recursively, its children's
// models. SnapTo can first end a running lerp, then queries triggers around the move, and informs
// the common state and primary controller only after the model hierarchy is updated. The recursive
// handlers notify an entity's own model before its children.
void gcEntity::SnapTo(const mOCS& transform, bool zeroVelocity, bool endLerp, bool noEnter) {
    if (endLerp && m_pCommonState && m_pCommonState->IsLerping()) {
        if (ePhysicsController* pc = m_model.GetCurrentPhysicsController()) pc->OnExternallyControlled(false);
        m_pCommonState->ResetLerpTo(true);
    }
    // Must run before SetLocalToWorld, while the model still has its old transform; the second
    // query follows the move.
    if (IsActive()) QueryTriggers(2);
    m_model.SetLocalToWorld(transform);
    m_model.UpdateLocalToWorldRecurse();
    HandleModelSnapRecurse();
    if (m_pCommonState) {
        m_pCommonState->OnEntitySnapped(transform, zeroVelocity);
        if (gcEntityController* c = GetPrimaryController()) c->OnSnapped();
    }
    if (IsActive()) QueryTriggers(noEnter ? 0 : 1);
}

void gcEntity::HandleModelLerpRecurse() {
    m_model.HandleLerp();
    gcEntity* children[kMaxChildren];
    // Walks a copied list, so the parent test below skips a child detached by an earlier handler.
    const int n = SnapshotChildren(children);
    for (int i = 0; i < n; ++i)
        if (children[i]->m_pParent == this) children[i]->HandleModelLerpRecurse();
}

void gcEntity::HandleModelSnapRecurse() {
    m_model.HandleSnap();
    gcEntity* children[kMaxChildren];
    const int n = SnapshotChildren(children);
    for (int i = 0; i < n; ++i)
        if (children[i]->m_pParent == this) children[i]->HandleModelSnapRecurse();
}

void gcEntity::QueryTriggers(const mVec3&, const mVec3&, unsigned int mode, const gcTrigger*) {
    // Positions and trigger are ignored; only the mode is forwarded.
    if (!(m_nFlags & kQueriesTriggers)) return;
    QueryTriggers(static_cast<int>(mode));
}
