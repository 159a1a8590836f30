// The narrowphase of the awake pairs worked out ahead on the solver's threads.
#include "physics/ePairPreparation.h"

#include <new>

#include "physics/eConstraintSolver.h"
#include "physics/eSimulatedController.h"

namespace {

// Pairs a thread takes at once: few enough that the threads end together.
constexpr int kChunk = 16;
// A thread's room starts here and doubles, up to the most, while it runs short.
constexpr unsigned int kFirstRoom = 64u * 1024u;
constexpr unsigned int kMostRoom = 2u * 1024u * 1024u;
// The most one answer takes: a header and a full info.
// Controllers with extra contacts worth waking the workers for.
constexpr int kMinExtraContacts = 8;
constexpr unsigned int kMostAnswer =
    (ePreparedCollision::kHeader + sizeof(eCollisionContactInfo) + 15u) & ~15u;

}  // namespace

ePairPreparation::~ePairPreparation() { delete[] m_pRoom; }

bool ePairPreparation::MakeRoom(int threads, unsigned int perThread) {
    if (m_pRoom && m_nThreads == threads && m_nRoomPerThread == perThread) return true;
    delete[] m_pRoom;
    m_pRoom = new (std::nothrow) char[static_cast<size_t>(threads) * perThread];
    m_nThreads = m_pRoom ? threads : 0;
    m_nRoomPerThread = m_pRoom ? perThread : 0;
    return m_pRoom != nullptr;
}

bool ePairPreparation::Run(eBroadphase* broadphase, eConstraintSolver* solver, unsigned short frame) {
    const int threads = solver->GetThreads();
    if (threads < 2 || !solver->IsSharing()) return false;
    unsigned int perThread = m_nRoomPerThread ? m_nRoomPerThread : kFirstRoom;
    if (m_bShort.exchange(false, std::memory_order_relaxed) && perThread < kMostRoom) perThread *= 2;
    if (!MakeRoom(threads, perThread)) return false;

    // The ring as the walk will start it.
    m_pairs.Clear();
    eCollisionPair* head = broadphase->GetAwakePairs();
    for (eCollisionPair* pair = head; pair;) {
        if (!m_pairs.Push(pair)) break;
        eCollisionPair* next = pair->GetNext();
        if (next == head || next == pair) break;
        pair = next;
    }
    m_nFrame = frame;
    m_nextPair.store(0, std::memory_order_relaxed);
    m_nextThread.store(0, std::memory_order_relaxed);
    if (solver->RunShared(&Job, this, m_pairs.GetSize() >= kMinPairs)) return true;
    m_pairs.Clear();
    return false;
}

void ePairPreparation::Job(void* context) {
    ePairPreparation* self = static_cast<ePairPreparation*>(context);
    const int slot = self->m_nextThread.fetch_add(1, std::memory_order_relaxed);
    if (slot >= self->m_nThreads) return;
    char* at = self->m_pRoom + static_cast<size_t>(slot) * self->m_nRoomPerThread;
    unsigned int left = self->m_nRoomPerThread;
    const int count = self->m_pairs.GetSize();
    for (;;) {
        int i = self->m_nextPair.fetch_add(kChunk, std::memory_order_relaxed);
        if (i >= count) return;
        const int end = i + kChunk < count ? i + kChunk : count;
        for (; i < end; ++i) {
            // The pairs left go to the walk, which works them out itself.
            if (left < kMostAnswer) {
                self->m_bShort.store(true, std::memory_order_relaxed);
                return;
            }
            eCollisionPair* pair = self->m_pairs[i];
            const unsigned int used = pair->Prepare(self->m_nFrame, at, left);
            if (!used) continue;
            pair->SetPrepared(reinterpret_cast<const ePreparedCollision*>(at));
            at += used;
            left -= used;
        }
    }
}

void ePairPreparation::Forget() {
    for (int i = 0; i < m_pairs.GetSize(); ++i) m_pairs[i]->TakePrepared();
    m_pairs.Clear();
}

bool ePairPreparation::RunExtraContacts(eConstraintSolver* solver, float dt) {
    const int count = m_extra.GetSize();
    if (count < 2 || solver->GetThreads() < 2 || !solver->IsSharing()) return false;
    for (int i = 0; i < count; ++i)
        if (!m_extra[i]->HasOwnExtraContacts()) return false;
    m_fDt = dt;
    m_nextExtra.store(0, std::memory_order_relaxed);
    return solver->RunShared(&ExtraJob, this, count >= kMinExtraContacts);
}

void ePairPreparation::ExtraJob(void* context) {
    ePairPreparation* self = static_cast<ePairPreparation*>(context);
    const int count = self->m_extra.GetSize();
    for (;;) {
        const int i = self->m_nextExtra.fetch_add(1, std::memory_order_relaxed);
        if (i >= count) return;
        self->m_extra[i]->GenerateExtraContacts(self->m_fDt);
    }
}
