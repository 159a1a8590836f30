// Sleeping in the step: whole islands of touching controllers fall asleep together
// once every body in them rests, and queued wake boxes wake the sleeping bodies
// inside them.
#include "collision/eCollisionIterator.h"
#include "physics/eCollisionPair.h"
#include "physics/ePhysics.h"
#include "physics/eRigidBodyState.h"
#include "physics/eSimulatedController.h"
#include "physics/eSimulatedControllerTemplate.h"
#include "physics/eDynamicModel.h"

namespace {

// Controllers examined for sleep in one sub-step, and the size of one island.
constexpr int kMaxSleepCandidates = 1024;
constexpr int kMaxIsland = 1024;

}  // namespace

void ePhysics::CheckForSleeping(float dt) {
    eSimulatedController* candidates[kMaxSleepCandidates];
    int numCandidates = 0;
    // Every island is built from a candidate, and one that never sleeps holds its
    // island awake: with no other candidate, no island can fall asleep.
    bool anyMaySleep = false;
    StartAwakeWalk();
    while (eSimulatedController* c = NextAwake()) {
        c->UpdateSleeping(dt);
        if (numCandidates == kMaxSleepCandidates) break;
        candidates[numCandidates++] = c;
        const eSimulatedControllerConfig* config = c->GetCurrentConfig();
        if (!config || !config->NeverSleep()) anyMaySleep = true;
    }
    // A walk left early must not be moved on by later removals.
    m_pWalkNext = m_pWalkLast = nullptr;
    if (!anyMaySleep) numCandidates = 0;

    eSimulatedController* island[kMaxIsland];
    for (int i = 0; i < numCandidates; ++i) {
        if (candidates[i]->IsVisited()) continue;
        int count = 0;
        bool canSleep = true;
        BuildIslandForSleep(candidates[i], &count, island, &canSleep);
        if (!canSleep) continue;
        for (int k = 0; k < count; ++k) island[k]->SetSleepState(true, true);
    }

    for (eSimulatedController* first : {m_pUpdateList, m_pSleepList}) {
        if (!first) continue;
        eSimulatedController* c = first;
        do {
            c->SetVisited(false);
            c = c->GetNextInList();
        } while (c && c != first);
    }
}

void ePhysics::BuildIslandForSleep(eSimulatedController* controller, int* count, eSimulatedController** island,
                                   bool* canSleep) {
    controller->SetVisited(true);
    // A full island list takes no more: the island stays awake this step.
    if (*count >= kMaxIsland) {
        *canSleep = false;
        return;
    }
    island[(*count)++] = controller;

    // The integration updates the spheres of every body, so a controller that never
    // sleeps must hold its island awake itself.
    const eSimulatedControllerConfig* config = controller->GetCurrentConfig();
    if (config && config->NeverSleep()) *canSleep = false;
    const bool ready = controller->IsReadyForModelSleep();
    for (int i = 0; i < controller->GetNumSubObjects(); ++i) {
        const eSimulatedState* state = controller->GetState(i);
        eRigidBodyState* body = state ? state->body : nullptr;
        if (!body || !body->GetsPhysicsIntegration()) continue;
        if (!body->IsSleeping() && !ready && !state->firstSphere.IsJittering()) *canSleep = false;

        eCollisionPair* first = body->GetFirstPair();
        for (eCollisionPair* pair = first; pair;) {
            if (pair->GetFlags() & eCollisionPair::kTouching) {
                eRigidBodyState* a = pair->GetBodyA();
                eRigidBodyState* b = pair->GetBodyB();
                eRigidBodyState* other = nullptr;
                if (a != body && a->IsSimulated())
                    other = a;
                else if (b && b != body && b->IsSimulated())
                    other = b;
                eSimulatedController* next = other ? dcast<eSimulatedController*>(other->GetController()) : nullptr;
                if (next && !next->IsVisited()) BuildIslandForSleep(next, count, island, canSleep);
            }
            pair = body->NextPair(pair);
            if (pair == first) break;
        }
    }
}

void ePhysics::HandleWakeBoxes() {
    if (!m_bEnabled) return;
    // Boxes queued while this runs (woken bodies wake their neighbours) land after
    // the handled slot and are handled in this pass.
    for (int i = 0; i < m_nWakeBoxes; ++i) {
        m_nHandledWakeBox = i;
        const eWakeBox box = m_wakeBoxes[i];
        if (!box.IsValid()) continue;
        eCollisionCullBins bins;
        eBoxCullCollisionIterator cull(0xFFFF, 0, 0xFFFF, kCollideSkipStatic, &bins, box.box);
        cull.Traverse();
        for (int k = 0; k < bins.GetNumDynamic(); ++k) {
            const eCollisionInfo& info = bins.GetDynamic(k);
            auto* model = const_cast<eDynamicModel*>(dcast<const eDynamicModel*>(info.geom));
            eRigidBodyState* body = nullptr;
            if (!model || !model->GetCollisionInfoFromIndex(info.colliderIndex, &body)) continue;
            if (!body->GetsPhysicsIntegration() || !body->IsSleeping()) continue;
            if (!box.IsWakeAll() && body->HasBeenAwake()) continue;
            if (ePhysicsController* c = body->GetController()) c->SetSleepState(false, true);
        }
    }
    m_nWakeBoxes = 0;
    m_nHandledWakeBox = -1;
}
