// The physics world: one for the program, made by the engine module "ePhysics" in
// the pool "Physics", owning the broadphase.
#pragma once
#include "core/cMemPool.h"
#include "core/cMemPoolAllocator.h"
#include "math/mBox.h"

class eBroadphase;
class eConfigBase;
class eGeom;

// A region whose sleeping bodies wake at the next step.
struct eWakeBox {
    enum : unsigned int {
        kValid = 0x1,
        kWakeAll = 0x2,  // also bodies that have been awake before
    };

    bool IsValid() const { return (flags & kValid) != 0; }
    bool IsWakeAll() const { return (flags & kWakeAll) != 0; }
    void SetFlagsOnOff(unsigned int on, unsigned int off) { flags = on | (flags & ~off); }

    mBox box;
    unsigned int flags = 0;
};

class ePhysics {
public:
    static constexpr int kMaxWakeBoxes = 32;
    // How much a queued box grows on each side.
    static constexpr float kWakeBoxGrowth = 0.01f;

    // Every tree and container of the physics world allocates from "Physics".
    static cDynamicMemPool s_physicsPool;
    class eAllocator : public cMemPoolAllocator<s_physicsPool> {};

    static ePhysics* Get() { return s_pPhysics; }
    eBroadphase* GetBroadphase() const { return m_pBroadphase; }
    bool IsEnabled() const { return m_bEnabled; }
    // Magnitude along world -Z.
    float GetGravity() const { return m_fGravity; }
    void SetGravity(float gravity) { m_fGravity = gravity; }

    // A geom leaves the world or stops colliding: what the world remembers of it
    // goes.
    void InvalidateCacheEntries(eGeom* geom);

    // Queues a box, grown a little, merged with a queued one where that adds little
    // volume; beyond 32 boxes it merges into the one that grows least, or is dropped.
    // Nothing while wake boxes are disabled.
    void AddWakeBox(const mBox& box, bool wakeAll);
    // false disables, true enables again; calls nest.
    void EnableWakeBoxes(bool enable);
    int GetNumWakeBoxes() const { return m_nWakeBoxes; }
    const eWakeBox& GetWakeBox(int i) const { return m_wakeBoxes[i]; }
    int GetWakeBoxDisableCount() const { return m_nWakeBoxDisableCount; }

    // The bytes "Physics" gets here for the configuration's budgets.
    static int GetPoolSize(const eConfigBase& config);
    // The engine module: "Physics" gets its memory and the world is made in it.
    static bool Initialize();
    static void Uninitialize();

    static ePhysics* s_pPhysics;

private:
    ePhysics();
    ~ePhysics();

    float m_fGravity = 9.8f;
    eBroadphase* m_pBroadphase = nullptr;
    bool m_bEnabled = true;
    int m_nWakeBoxDisableCount = 0;
    int m_nHandledWakeBox = -1;  // the slot being handled, -1 when none
    int m_nWakeBoxes = 0;
    eWakeBox m_wakeBoxes[kMaxWakeBoxes];
};
