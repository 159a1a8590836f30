// The world's frame: the rings of simulated controllers it steps, the update that
// divides the frame into sub-steps, and the sixteen stages of a sub-step.
#include "core/cTimeValue.h"
#include "physics/eBroadphase.h"
#include "physics/eCollisionPair.h"
#include "physics/eConstraintSolver.h"
#include "physics/eKeyframedController.h"
#include "physics/ePairPreparation.h"
#include "physics/ePhysics.h"
#include "physics/eSimulatedController.h"
#include "physics/eDynamicModel.h"

namespace {

// Pairs fetched ahead in the collision walk only in a world of more than this many.
constexpr int kFetchMinPairs = 64;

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
        if (controller == m_pWalkNext)
            m_pWalkNext = controller == m_pWalkLast ? nullptr : controller->GetNextInList();
        else if (controller == m_pWalkLast)
            m_pWalkLast = controller->GetPrevInList();
        if (!m_pWalkNext) m_pWalkLast = nullptr;
        Unlink(m_pUpdateList, controller);
        --m_nUpdateList;
    }
    controller->SetInUpdateList(false);
    controller->SetInSleepList(false);
}

// The members a walk still has to visit lie together from the next one to the last:
// newcomers go after the ring's first member, which is either visited already or,
// once the first has left, the last one to visit, so they never land among them.
void ePhysics::StartAwakeWalk() {
    m_pWalkNext = m_pUpdateList;
    m_pWalkLast = m_pUpdateList ? m_pUpdateList->GetPrevInList() : nullptr;
}

eSimulatedController* ePhysics::NextAwake() {
    eSimulatedController* c = m_pWalkNext;
    if (!c) return nullptr;
    if (c == m_pWalkLast) {
        m_pWalkNext = m_pWalkLast = nullptr;
    } else {
        m_pWalkNext = c->GetNextInList();
    }
    return c;
}

template <typename Visit>
void ePhysics::ForEachAwake(Visit visit) {
    StartAwakeWalk();
    // The next member is fetched while this one is visited.
    while (eSimulatedController* c = NextAwake()) {
        if (m_pWalkNext) __builtin_prefetch(m_pWalkNext);
        visit(c);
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
    // The step's wall time tells the solver whether its threads pay.
    const cMinWait clock(0.0);
    m_pSolver->ClearSolver();
    m_pBroadphase->LockBroadphase(true);
    PreStepCleanup(dt);
    HandleWakeBoxes();
    GenerateContinuousContacts(dt);
    CheckForCollision(dt);
    // Solver threads take a while to wake: they do it while the stages before the
    // solve run.
    m_pSolver->WakeThreads();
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
    m_pSolver->EndStep(clock.GetElapsed());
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
        if (const ePreparedCollision* prepared = pair->TakePrepared()) {
            // IsDisjoint with the axis test done ahead.
            if (!pair->IsExternal() && !pair->BodiesSleeping() && !prepared->apart)
                pair->Collide(s_nPhysicsFrame, m_pSolver, dt, prepared);
        } else if (!pair->IsDisjoint()) {
            pair->Collide(s_nPhysicsFrame, m_pSolver, dt);
        }
    };

    // With the solver's threads, they work out the pairs' narrowphase first; the walk
    // below then makes the rows and reports from their answers, in its own order.
    bool prepared = false;
    if (m_pSolver->IsSharing()) {
        if (!m_pPreparation) m_pPreparation = new ePairPreparation;
        prepared = m_pPreparation->Run(bp, m_pSolver, s_nPhysicsFrame);
    }

    // The ring's first pair is read again after each pair: colliding may file pairs
    // into the ring or out of it. A world of a few pairs stays in the cache from
    // step to step: fetching ahead would only cost.
    const bool fetch = bp->GetPairs().GetSize() > kFetchMinPairs;
    eCollisionPair* last = nullptr;
    for (eCollisionPair* pair = bp->GetAwakePairs(); pair;) {
        if (fetch) pair->PrefetchFollowing(bp->GetAwakePairs());
        collide(pair);
        last = pair;
        eCollisionPair* next = pair->GetNext();
        if (next == bp->GetAwakePairs() || next == pair) break;
        pair = next;
    }
    // Before the extra contacts, which may add and remove pairs.
    if (prepared) m_pPreparation->Forget();

    // Controllers that make their extra contacts alone make them on the solver's
    // threads; any other among them and they all run here, in the ring's order.
    bool extraShared = false;
    if (m_pSolver->IsSharing()) {
        if (!m_pPreparation) m_pPreparation = new ePairPreparation;
        eGrowingList<eSimulatedController*, 256>& extra = m_pPreparation->ExtraContacts();
        extra.Clear();
        bool gathered = true;
        ForEachAwake([&extra, &gathered](eSimulatedController* c) {
            if (c->NeedsExtraContacts()) gathered = extra.Push(c) && gathered;
        });
        extraShared = gathered && m_pPreparation->RunExtraContacts(m_pSolver, dt);
        extra.Clear();
    }
    if (!extraShared)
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
