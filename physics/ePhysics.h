// The physics world: one for the program, made by the engine module "ePhysics" in
// the pool "Physics", owning the broadphase.
#pragma once
#include "core/cMemPool.h"
#include "core/cMemPoolAllocator.h"

class eBroadphase;
class eGeom;

class ePhysics {
public:
    // Every tree and container of the physics world allocates from "Physics".
    static cDynamicMemPool s_physicsPool;
    class eAllocator : public cMemPoolAllocator<s_physicsPool> {};

    static ePhysics* Get() { return s_pPhysics; }
    eBroadphase* GetBroadphase() const { return m_pBroadphase; }
    bool IsEnabled() const { return m_bEnabled; }

    // A geom leaves the world or stops colliding: what the world remembers of it
    // goes.
    void InvalidateCacheEntries(eGeom* geom);

    // The engine module: "Physics" gets its memory and the world is made in it.
    static bool Initialize();
    static void Uninitialize();

    static ePhysics* s_pPhysics;

private:
    ePhysics();
    ~ePhysics();

    eBroadphase* m_pBroadphase = nullptr;
    bool m_bEnabled = true;
};
