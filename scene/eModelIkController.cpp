// IK controller records: their reset and the ring of target states they own.
#include "scene/eModelIkController.h"

#include "core/cMemPool.h"
#include "core/cRing.h"
#include "scene/eGeom.h"
#include "scene/eModelIkState.h"

eModelIkController& eModelIkController::operator=(const eModelIkController& other) {
    if (&other == this) return *this;
    frame = other.frame;
    CopyFields(other);
    return *this;
}

void eModelIkController::ResetState() {
    flags = 0;
    frame.MakeIdentity();
    weight = 0.0f;
    blendInRate = 0.0f;
    blendOutRate = 0.0f;
    probeTimer = -1.0f;
    probeInterval = -1.0f;
    RemoveAllStates();
}

struct eModelIkStateRing {
    static cRingLinks<eModelIkState> Links(eModelIkState* s) { return {s->m_pPrev, s->m_pNext}; }
};

void eModelIkController::AddTargetState(eModelIkState* state) {
    if (!state || (state->m_pPrev && state->m_pNext)) return;
    cRingAdd(m_pFirstState, state, &eModelIkStateRing::Links);
    ++m_nStates;
    if (eDynamicGeom* geom = state->GetTargetGeom()) geom->AddIkTargetState(state);
}

void eModelIkController::RemoveTargetState(eModelIkState* state) {
    if (!state || !state->m_pPrev || !state->m_pNext) return;
    if (m_pCurrentState == state) m_pCurrentState = nullptr;
    cRingRemove(m_pFirstState, state, &eModelIkStateRing::Links);
    --m_nStates;
    if (eDynamicGeom* geom = state->GetTargetGeom()) geom->RemoveIkTargetState(state);
    state->~eModelIkState();
    cMemPool::FreeToOwner(state);
}

void eModelIkController::RemoveAllStates() {
    while (m_pFirstState) RemoveTargetState(m_pFirstState);
    m_pCurrentState = nullptr;
    m_nStates = 0;
}
