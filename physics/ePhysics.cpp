// The physics world's life and its broadphase's tree records.
#include "physics/ePhysics.h"

#include <cstdint>
#include <new>

#include "math/mSphere.h"
#include "physics/eBroadphase.h"
#include "platform/eConfigBase.h"
#include "platform/eEngine.h"

cDynamicMemPool ePhysics::s_physicsPool("Physics", 0, 0, 1.0f);
ePhysics* ePhysics::s_pPhysics = nullptr;

namespace {

const bool s_module =
    eEngine::SetModuleFunctions(eEngine::kPhysics, {&ePhysics::Initialize, &ePhysics::Uninitialize, nullptr});

template <typename T>
T* NewInPhysicsPool() {
    void* p = cMemPool::AllocFrom(&ePhysics::s_physicsPool, sizeof(T), 16, "ePhysics", 0);
    return p ? ::new (p) T() : nullptr;
}

}  // namespace

// --- Tree records --------------------------------------------------------------------------------

void eCollisionGeomAABBObject::GetAABB(mBox* box) const {
    mSphere s;
    s.Xform(geom->GetCollisionVolume(), geom->GetLocalToWorld());
    const float h = s.radius > 0.01f ? s.radius : 0.01f;
    const mVec3 c = s.GetCenter();
    box->Set(c - mVec3(h, h, h), c + mVec3(h, h, h));
}

// --- The world -----------------------------------------------------------------------------------

ePhysics::ePhysics() { m_pBroadphase = NewInPhysicsPool<eBroadphase>(); }

ePhysics::~ePhysics() {
    if (m_pBroadphase) {
        m_pBroadphase->~eBroadphase();
        cMemPool::FreeToOwner(m_pBroadphase);
    }
}

int ePhysics::GetPoolSize(const eConfigBase& config) {
    // The configured figure counts console bytes, whose records hold 4-byte pointers.
    // Every budget is grown by one factor: a pair's bytes here over its bytes there (80
    // of record and three words of tree node), so the pool holds as many pairs, rows,
    // records and events as the console's.
    constexpr int64_t kConsolePairBytes = 92;
    constexpr int64_t kHostPairBytes = sizeof(eBroadphase::ePairSet::Node);
    const int64_t size = int64_t{config.GetPhysicsMemPoolSize()} * kHostPairBytes / kConsolePairBytes;
    return size > INT32_MAX ? INT32_MAX : static_cast<int>(size);
}

bool ePhysics::Initialize() {
    if (s_pPhysics) return true;
    cMemAllocator* allocator = s_physicsPool.GetAllocator();
    if (!allocator->GetStart()) {
        const eConfigBase* c = eConfigBase::s_pInstance;
        const int size = c ? GetPoolSize(*c) : GetPoolSize(eConfigBase(nullptr));
        if (size > 0) allocator->AllocPoolMemory(static_cast<unsigned int>(size), nullptr);
    }
    void* p = cMemPool::AllocFrom(&s_physicsPool, sizeof(ePhysics), 16, "ePhysics", 0);
    if (!p) return false;
    s_pPhysics = ::new (p) ePhysics();
    return s_pPhysics->m_pBroadphase != nullptr;
}

void ePhysics::Uninitialize() {
    if (!s_pPhysics) return;
    s_pPhysics->~ePhysics();
    cMemPool::FreeToOwner(s_pPhysics);
    s_pPhysics = nullptr;
}

void ePhysics::InvalidateCacheEntries(eGeom* geom) {
    if (!geom || !m_bEnabled) return;
    // No controller keeps contacts yet; the broadphase forgets the geom's pairs.
    if (m_pBroadphase) m_pBroadphase->RemoveGeomPairs(geom);
}
