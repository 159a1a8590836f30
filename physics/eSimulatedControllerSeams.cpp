// Weak stand-ins for simulated-controller operations whose bodies another share of
// the physics work supplies (contacts, sleeping, the world's rings), so that each
// share links on its own. A strong definition anywhere replaces them; the file goes
// once all the bodies are in.
#include "physics/ePhysics.h"
#include "physics/eRigidBodyState.h"
#include "physics/eSimulatedController.h"

#define SEAM __attribute__((weak))

SEAM void ePhysics::AddToUpdateList(eSimulatedController* c) {
    c->SetInUpdateList(true);
    c->SetInSleepList(c->IsSleeping());
}
SEAM void ePhysics::RemoveFromUpdateList(eSimulatedController* c) { c->SetInUpdateList(false); }
SEAM void eSimulatedController::AddContact(const mVec3&, const mVec3&, float, float, float, const eGeom*,
                                           const eSurfacePropertyHandle&, const eSurfacePropertyHandle&,
                                           const cHandleT<eCollisionMask>&, const cHandleT<eCollisionMask>&,
                                           eRigidBodyState*, eRigidBodyState*, eSolverRow*, int, bool, uint8_t) {}
SEAM void eSimulatedController::RemoveContacts(eGeom*) {}
SEAM void eSimulatedController::AnalyzeReportedContacts(float) {}
SEAM void eSimulatedController::UpdateSleeping(float) {}
SEAM bool eSimulatedController::IsReadyForModelSleep() const { return m_fModelSleepTimer > kModelSleepTime; }
SEAM void eSimulatedState::UpdateSleeping() { wokenThisStep = false; }
SEAM void eSimulatedState::Sleep() { body->SetSleepState(true); }
SEAM void eSimulatedState::WakeUp(bool) {
    body->SetSleepState(false);
    wokenThisStep = true;
}
SEAM void eSimulatedState::ResetSleepSpheres() {
    firstSphere.Reset();
    secondSphere.Reset();
}
