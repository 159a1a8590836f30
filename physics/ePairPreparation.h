// The collision walk's narrowphase worked out ahead, pair by pair, on the solver's
// threads: the walk itself stays on the caller and in its order, so every row,
// accumulator, wake-up and report is made as one thread makes it.
#pragma once
#include <atomic>

#include "physics/eBroadphase.h"

class eConstraintSolver;
class eSimulatedController;

class ePairPreparation {
public:
    // Pairs fewer than this are not worth waking the workers for (the solver's own
    // timing then decides whether sharing pays).
    static constexpr int kMinPairs = 64;

    ePairPreparation() = default;
    ~ePairPreparation();
    ePairPreparation(const ePairPreparation&) = delete;
    ePairPreparation& operator=(const ePairPreparation&) = delete;

    // Prepares the awake ring's pairs for the walk of this frame on the solver's
    // threads; false when the solver did not share the work (nothing is prepared).
    bool Run(eBroadphase* broadphase, eConstraintSolver* solver, unsigned short frame);
    // Each pair of the last run forgets its answer: those the walk did not reach
    // would otherwise keep it into the next one.
    void Forget();

    // The controllers whose extra contacts the step makes, gathered by the world.
    eGrowingList<eSimulatedController*, 256>& ExtraContacts() { return m_extra; }
    // Their extra contacts made on the solver's threads, when every one of them has
    // its own (HasOwnExtraContacts): each touches only itself, so the order they run
    // in changes nothing. False when not shared: the world makes them itself.
    bool RunExtraContacts(eConstraintSolver* solver, float dt);

private:
    static void Job(void* self);
    static void ExtraJob(void* self);
    // Room for the given threads, each a share of `perThread` bytes; false without it.
    bool MakeRoom(int threads, unsigned int perThread);

    eGrowingList<eCollisionPair*, 1024> m_pairs;
    eGrowingList<eSimulatedController*, 256> m_extra;
    float m_fDt = 0.0f;
    std::atomic<int> m_nextExtra{0};
    char* m_pRoom = nullptr;
    unsigned int m_nRoomPerThread = 0;
    int m_nThreads = 0;
    unsigned short m_nFrame = 0;
    std::atomic<int> m_nextPair{0};
    std::atomic<int> m_nextThread{0};
    // A thread's share ran out: the next run has twice the room.
    std::atomic<bool> m_bShort{false};
};
