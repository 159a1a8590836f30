// Rest detection of the simulated controller: each body's two jitter spheres follow
// its centre of mass; a jointed controller also counts how long most of its bodies
// have jittered.
#include "physics/eJitterSphere.h"
#include "physics/eRigidBodyState.h"
#include "physics/eSimulatedController.h"
#include "physics/eSimulatedControllerTemplate.h"

namespace {

// A jointed controller's timer runs while more than this part of its bodies jitter.
constexpr float kJitteringPart = 0.85f;

}  // namespace

void eSimulatedState::UpdateSleeping() {
    if (body) {
        mVec3 centre;
        body->GetCenterOfMass(&centre);
        const float speed = body->GetLinearVelocity().Length();
        eJitterSphere::UpdateBoth(firstSphere, secondSphere, centre, speed);
    }
    wokenThisStep = false;
}

void eSimulatedState::Sleep() {
    if (body) body->SetSleepState(true);
}

void eSimulatedState::WakeUp(bool reset) {
    if (body) body->SetSleepState(false);
    if (reset) {
        ResetSleepSpheres();
    } else if (!wokenThisStep) {
        // Woken again and again in one step counts once against the spheres.
        firstSphere.Relax(1);
        secondSphere.Relax(1);
    }
    wokenThisStep = true;
}

void eSimulatedState::ResetSleepSpheres() {
    firstSphere.Reset();
    secondSphere.Reset();
}

bool eSimulatedController::IsReadyForModelSleep() const { return GetModelSleepTimer() > eSimulatedController::kModelSleepTime; }

void eSimulatedController::UpdateSleeping(float dt) {
    const eSimulatedControllerConfig* config = GetCurrentConfig();
    if (config && config->NeverSleep()) return;
    const int states = GetNumSubObjects();
    for (int i = 0; i < states; ++i)
        if (eSimulatedState* state = GetState(i)) state->UpdateSleeping();

    SetJitteringBodyCount(0);
    if (!HasJoints()) {
        SetModelSleepTimer(0.0f);
        return;
    }
    int jittering = 0;
    for (int i = 0; i < states; ++i) {
        const eSimulatedState* state = GetState(i);
        if (state && state->secondSphere.IsJittering()) ++jittering;
    }
    SetJitteringBodyCount(jittering);
    if (states > 0 && static_cast<float>(jittering) / static_cast<float>(states) > kJitteringPart)
        SetModelSleepTimer(GetModelSleepTimer() + dt);
    else
        SetModelSleepTimer(0.0f);
}
