// The world's frame: the rings of simulated controllers it steps, the update that
// divides the frame into sub-steps, and the sixteen stages of a sub-step.
#include "physics/eBroadphase.h"
#include "physics/eCollisionPair.h"
#include "physics/eConstraintSolver.h"
#include "physics/eKeyframedController.h"
#include "physics/ePhysics.h"
#include "physics/eSimulatedController.h"
#include "scene/eDynamicModel.h"

namespace {

// Links c after the ring's first member, or makes it the first of an empty ring.
void LinkAfterFirst(eSimulatedController*& first, eSimulatedController* c) {
    if (!first) {
        c->SetListLinks(c, c);
        first = c;
        return;
    }
    eSimulatedController* after = first->GetNextInList();
    c->SetListLinks(after, first);
    after->SetListLinks(after->GetNextInList(), c);
    first->SetListLinks(c, first->GetPrevInList());
}

void Unlink(eSimulatedController*& first, eSimulatedController* c) {
    eSimulatedController* next = c->GetNextInList();
    eSimulatedController* prev = c->GetPrevInList();
    if (!next || next == c) {
        if (first == c) first = nullptr;
    } else {
        prev->SetListLinks(next, prev->GetPrevInList());
        next->SetListLinks(next->GetNextInList(), prev);
        if (first == c) first = prev;
    }
    c->SetListLinks(nullptr, nullptr);
}

}  // namespace

// --- The controller rings ------------------------------------------------------------------------

void ePhysics::AddToUpdateList(eSimulatedController* controller) {
    if (!m_bEnabled || !controller || controller->IsInUpdateList()) return;
    const bool asleep = controller->IsSleeping();
    if (asleep) {
        LinkAfterFirst(m_pSleepList, controller);
        ++m_nSleepList;
    } else {
        LinkAfterFirst(m_pUpdateList, controller);
        ++m_nUpdateList;
    }
    controller->SetInUpdateList(true);
    controller->SetInSleepList(asleep);
}

void ePhysics::RemoveFromUpdateList(eSimulatedController* controller) {
    if (!m_bEnabled || !controller || !controller->IsInUpdateList()) return;
    if (controller->IsInSleepList()) {
        Unlink(m_pSleepList, controller);
        --m_nSleepList;
    } else {
        Unlink(m_pUpdateList, controller);
        --m_nUpdateList;
    }
    controller->SetInUpdateList(false);
    controller->SetInSleepList(false);
}

template <typename Visit>
void ePhysics::ForEachAwake(Visit visit) {
    // The first member is read again after each visit: a controller may leave or
    // join during its stage.
    eSimulatedController* c = m_pUpdateList;
    while (c) {
        eSimulatedController* next = c->GetNextInList();
        visit(c);
        if (!m_pUpdateList || next == m_pUpdateList || next == c) break;
        c = next;
    }
}

// --- The frame -----------------------------------------------------------------------------------

void ePhysics::Update(cTimeValue elapsed) {
    if (!m_bEnabled) return;
    const bool work = m_pUpdateList || m_pKeyframedList || (m_pBroadphase && m_pBroadphase->GetAwakePairs());
    if (!work) return;
    // A count below 1 (set in the configuration) steps once rather than never.
    const int steps = m_nSubSteps < 1 ? 1 : m_nSubSteps;
    const float dt = elapsed.GetSeconds() / static_cast<float>(steps);
    for (int i = 0; i < steps; ++i) {
        if (++s_nPhysicsFrame == 0) s_nPhysicsFrame = 1;
        Step(dt);
        ++m_nStepCounter;
    }
    ObliterateMarkedModels();
    CleanupUpdatingKeyframedControllers();
}

void ePhysics::Step(float dt) {
    if (!m_bEnabled || !m_pSolver || !m_pBroadphase) return;
    m_pSolver->ClearSolver();
    m_pBroadphase->LockBroadphase(true);
    PreStepCleanup(dt);
    HandleWakeBoxes();
    GenerateContinuousContacts(dt);
    CheckForCollision(dt);
    ApplyExternalForcesAndIntegrateVelocity(dt);
    UpdatePreSolve(dt);
    AddConstraints(dt);
    m_pSolver->Solve(m_nVelocityIterations, m_nPositionIterations);
    UpdatePostSolve(dt);
    m_pBroadphase->LockBroadphase(false);
    AnalyzeReportedContacts(dt);
    ClearExternalForcesAndIntegrateLocalToWorld(dt);
    CheckForContinuousCollision(dt);
    CheckForSleeping(dt);
}

void ePhysics::PreStepCleanup(float dt) {
    ForEachAwake([dt](eSimulatedController* c) { c->PrePhysicsStep(dt); });
}

void ePhysics::GenerateContinuousContacts(float dt) {
    eConstraintSolver* solver = m_pSolver;
    ForEachAwake([solver, dt](eSimulatedController* c) {
        c->GenerateContinuousContacts(solver, dt);
        c->RemoveContinuousHits(nullptr);
    });
}

void ePhysics::CheckForCollision(float dt) {
    eBroadphase* bp = m_pBroadphase;
    auto collide = [this, dt](eCollisionPair* pair) {
        if (!pair->IsDisjoint()) pair->Collide(s_nPhysicsFrame, m_pSolver, dt);
    };

    // The ring's first pair is read again after each pair: colliding may file pairs
    // into the ring or out of it.
    eCollisionPair* last = nullptr;
    for (eCollisionPair* pair = bp->GetAwakePairs(); pair;) {
        collide(pair);
        last = pair;
        eCollisionPair* next = pair->GetNext();
        if (next == bp->GetAwakePairs() || next == pair) break;
        pair = next;
    }

    ForEachAwake([dt](eSimulatedController* c) {
        if (c->NeedsExtraContacts()) c->GenerateExtraContacts(dt);
    });

    // The pairs the extra contacts linked behind the last one walked.
    eCollisionPair* first = bp->GetAwakePairs();
    if (!first) return;
    eCollisionPair* pair = last ? last->GetNext() : first;
    if (last && (!pair || pair == first)) return;
    do {
        collide(pair);
        eCollisionPair* next = pair->GetNext();
        if (next == pair) break;
        pair = next;
    } while (pair && pair != bp->GetAwakePairs());
}

void ePhysics::ApplyExternalForcesAndIntegrateVelocity(float dt) {
    const float gravity = m_fGravity;
    ForEachAwake([dt, gravity](eSimulatedController* c) {
        c->AddExternalForces(dt, gravity);
        c->IntegrateVelocity(dt);
    });
}

void ePhysics::UpdatePreSolve(float dt) {
    ForEachAwake([dt](eSimulatedController* c) {
        if (c->NeedsPreSolvePostSolve()) c->UpdatePreSolve(dt);
    });
}

void ePhysics::AddConstraints(float dt) {
    eConstraintSolver* solver = m_pSolver;
    ForEachAwake([solver, dt](eSimulatedController* c) { c->AddConstraints(solver, dt); });
}

void ePhysics::UpdatePostSolve(float dt) {
    ForEachAwake([dt](eSimulatedController* c) {
        if (c->NeedsPreSolvePostSolve()) c->UpdatePostSolve(dt);
    });
}

void ePhysics::AnalyzeReportedContacts(float dt) {
    ForEachAwake([dt](eSimulatedController* c) {
        if (c->IsReportingContacts()) c->AnalyzeReportedContacts(dt);
    });
}

void ePhysics::ClearExternalForcesAndIntegrateLocalToWorld(float dt) {
    ForEachAwake([dt](eSimulatedController* c) {
        c->ClearExternalForces();
        c->IntegrateLocalToWorld(dt);
    });
    if (eKeyframedController* first = m_pKeyframedList) {
        eKeyframedController* k = first;
        do {
            k->IntegrateLocalToWorld(dt);
            k = k->m_pNext;
        } while (k && k != first);
    }
}

void ePhysics::CheckForContinuousCollision(float dt) {
    ForEachAwake([dt](eSimulatedController* c) { c->CheckContinuousCollision(dt); });
}
