// Weak stand-ins for the pair collision and sleeping operations the step calls,
// whose bodies another share of the physics work supplies, so that this share links
// on its own. A strong definition anywhere replaces them; the file goes once all the
// bodies are in.
#include "physics/eCollisionPair.h"
#include "physics/ePhysics.h"
#include "physics/eSimulatedController.h"

#define SEAM __attribute__((weak))

SEAM bool eCollisionPair::Collide(unsigned short, eConstraintSolver*, float) { return false; }
SEAM void ePhysics::HandleWakeBoxes() {
    m_nWakeBoxes = 0;
    m_nHandledWakeBox = -1;
}
SEAM void ePhysics::CheckForSleeping(float dt) {
    eSimulatedController* c = m_pUpdateList;
    if (!c) return;
    do {
        eSimulatedController* next = c->GetNextInList();
        c->UpdateSleeping(dt);
        c = next;
    } while (c && c != m_pUpdateList);
}
