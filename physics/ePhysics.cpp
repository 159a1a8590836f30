// The physics world's life, its settings and its broadphase's tree records.
#include "physics/ePhysics.h"

#include <cstdint>
#include <new>
#include <optional>

#include "math/mSphere.h"
#include "physics/eBroadphase.h"
#include "physics/eConstraintSolver.h"
#include "physics/eKeyframedController.h"
#include "physics/ePairPreparation.h"
#include "platform/eConfigBase.h"
#include "platform/eEngine.h"

// Builds and tears down the single physics world inside a memory pool of its own, sized from the
// configuration. Initialize fills the pool on first use and constructs the world there; the
// constructor then takes the broadphase, the solver and the event arrays from the same pool, and
// Uninitialize gives them back. An allocation that fails leaves a null pointer or a zero capacity,
// so later code has to test for it. The rest bounds geoms for the broadphase's trees and keeps the
// ring of keyframed controllers with deferred moves.
cDynamicMemPool ePhysics::s_physicsPool("Physics", 0, 0, 1.0f);
ePhysics* ePhysics::s_pPhysics = nullptr;
uint16_t ePhysics::s_nPhysicsFrame = 0;

namespace {

// The variable exists for its initialiser, which registers the two functions with the engine
// during static initialisation.
const bool s_physicsModule =
    eEngine::SetModuleFunctions(eEngine::kPhysics, {&ePhysics::Initialize, &ePhysics::Uninitialize, nullptr});

void* AllocPhysics(size_t bytes, const char* name) {
    return cMemPool::AllocFrom(&ePhysics::s_physicsPool, static_cast<unsigned int>(bytes), 16, name, 0);
}

// Constructs in pool memory and returns null, without running the constructor, when the pool has
// no room. Such an object must go back through DeleteFromPhysicsPool, since plain delete would
// hand pool memory to the heap.
template <typename T, typename... Args>
T* NewInPhysicsPool(Args... args) {
    void* p = AllocPhysics(sizeof(T), "ePhysics");
    return p ? ::new (p) T(args...) : nullptr;
}

template <typename T>
void DeleteFromPhysicsPool(T* p) {
    if (!p) return;
    p->~T();
    cMemPool::FreeToOwner(p);
}

// An event array of its capacity, every element default-made; null (capacity 0) when
// it does not fit.
template <typename T>
T* NewEventArray(int* capacity) {
    if (*capacity <= 0) {
        *capacity = 0;
        return nullptr;
    }
    void* p = AllocPhysics(sizeof(T) * static_cast<size_t>(*capacity), "ePhysics events");
    if (!p) {
        *capacity = 0;
        return nullptr;
    }
    T* items = static_cast<T*>(p);
    // Pool memory is raw, so each element needs its constructor run before use.
    for (int i = 0; i < *capacity; ++i) ::new (items + i) T();
    return items;
}

// The capacity must be the one NewEventArray left behind, because it is the number of elements
// constructed and so to be destroyed.
template <typename T>
void DeleteEventArray(T* items, int capacity) {
    if (!items) return;
    for (int i = 0; i < capacity; ++i) items[i].~T();
    cMemPool::FreeToOwner(items);
}

}  // namespace

// --- Tree records --------------------------------------------------------------------------------

void eCollisionGeomAABBObject::GetAABB(mBox* box) const {
    // The box encloses the world-space sphere, so turning the geom about the sphere's centre does
    // not change it.
    mSphere s;
    s.Xform(geom->GetCollisionVolume(), geom->GetLocalToWorld());
    // A minimum half-size keeps the box from collapsing: a sphere of radius 0 at x = 1 still spans
    // 0.99 to 1.01.
    const float h = s.radius > 0.01f ? s.radius : 0.01f;
    const mVec3 c = s.GetCenter();
    box->Set(c - mVec3(h, h, h), c + mVec3(h, h, h));
}

// --- The world -----------------------------------------------------------------------------------

ePhysics::ePhysics() {
    // A configuration made here would take the instance over and clear it when it
    // goes: the defaults are made only when there is none.
    std::optional<eConfigBase> defaults;
    if (!eConfigBase::s_pInstance) defaults.emplace(nullptr);
    // The reference may point into the local defaults, so it must not outlive the constructor.
    const eConfigBase& config = eConfigBase::s_pInstance ? *eConfigBase::s_pInstance : *defaults;
    SetSubStepCount(config.GetPhysicsSubSteps());
    SetVelocityIterations(config.GetVelocityIterations());
    SetPositionIterations(config.GetPositionIterations());
    m_pBroadphase = NewInPhysicsPool<eBroadphase>();
    m_pSolver = NewInPhysicsPool<eConstraintSolver>(config.GetMaxSolverRows(), config.GetMaxRigidBodySolverRecords(),
                                                    config.GetMaxSolverIslands());
    m_nMaxContactEvents = config.GetContactEvents();
    // The capacity is passed by address so that a failed allocation sets it to 0, and a limit
    // above zero always has an array behind it.
    m_pContactEvents = NewEventArray<eContactEvent>(&m_nMaxContactEvents);
    m_nMaxSleepingContactEvents = config.GetSleepingContactEvents();
    m_pSleepingContactEvents = NewEventArray<eContactEvent>(&m_nMaxSleepingContactEvents);
    m_nMaxSleepEvents = config.GetSleepEvents();
    m_pSleepEvents = NewEventArray<eSleepEvent>(&m_nMaxSleepEvents);
    m_nMaxObliterateEvents = config.GetObliterateEvents();
    m_pObliterateEvents = NewEventArray<eObliterateEvent>(&m_nMaxObliterateEvents);
}

ePhysics::~ePhysics() {
    // Released with plain delete, unlike the pool-held members below; a null pointer is allowed.
    delete m_pPreparation;
    DeleteFromPhysicsPool(m_pBroadphase);
    DeleteFromPhysicsPool(m_pSolver);
    DeleteEventArray(m_pContactEvents, m_nMaxContactEvents);
    DeleteEventArray(m_pSleepingContactEvents, m_nMaxSleepingContactEvents);
    DeleteEventArray(m_pSleepEvents, m_nMaxSleepEvents);
    DeleteEventArray(m_pObliterateEvents, m_nMaxObliterateEvents);
}

int ePhysics::GetPoolSize(const eConfigBase& config) {
    // The configured figure counts console bytes, whose records hold 4-byte pointers.
    // Every budget is grown by one factor: a pair's bytes here over its bytes there (80
    // of record and three words of tree node), so the pool holds as many pairs, rows,
    // records and events as the console's.
    constexpr int64_t kConsolePairBytes = 92;
    constexpr int64_t kHostPairBytes = sizeof(eBroadphase::ePairSet::Node);
    // The product is formed in 64 bits before dividing, as a pool of some tens of megabytes times
    // the node size would overflow an int. With a node of 184 bytes the budget would double.
    const int64_t size = int64_t{config.GetPhysicsMemPoolSize()} * kHostPairBytes / kConsolePairBytes;
    return size > INT32_MAX ? INT32_MAX : static_cast<int>(size);
}

bool ePhysics::Initialize() {
    if (s_pPhysics) return true;
    cMemAllocator* allocator = s_physicsPool.GetAllocator();
    // Uninitialize leaves the pool's memory in place, so a later Initialize finds a start address
    // and reuses it at its old size.
    if (!allocator->GetStart()) {
        const eConfigBase* c = eConfigBase::s_pInstance;
        // The temporary configuration is gone by the end of this statement, so the constructor
        // finds no instance and makes its own defaults.
        const int size = c ? GetPoolSize(*c) : GetPoolSize(eConfigBase(nullptr));
        if (size > 0) allocator->AllocPoolMemory(static_cast<unsigned int>(size), nullptr);
    }
    void* p = AllocPhysics(sizeof(ePhysics), "ePhysics");
    if (!p) return false;
    s_pPhysics = ::new (p) ePhysics();
    // The event arrays do not count towards success: a world without room for them still runs with
    // zero capacities. On false the object stays until Uninitialize.
    return s_pPhysics->m_pBroadphase != nullptr && s_pPhysics->m_pSolver != nullptr;
}

void ePhysics::Uninitialize() {
    if (!s_pPhysics) return;
    // The destructor comes first because it returns the members to the pool; only then is the
    // world's own block freed.
    s_pPhysics->~ePhysics();
    cMemPool::FreeToOwner(s_pPhysics);
    s_pPhysics = nullptr;
}

void ePhysics::SetErrorCorrectionFactor(float factor) {
    // Without a solver the factor is dropped, not kept for later.
    if (m_pSolver) m_pSolver->SetErrorCorrectionFactor(factor);
}

void ePhysics::SetUnembedFactor(float factor) {
    if (m_pSolver) m_pSolver->SetUnembedFactor(factor);
}

void ePhysics::Reset() {
    // Setting a count to zero is enough to empty its list; the storage stays for reuse.
    m_nContactEvents = 0;
    m_nWakeBoxes = 0;
    if (!m_pBroadphase) return;
    m_pBroadphase->GetRigidBodyTree().RemoveAll();
    m_pBroadphase->GetStaticGeomTree().RemoveAll();
    m_pBroadphase->GetDynamicGeomTree().RemoveAll();
}

// --- The keyframed ring --------------------------------------------------------------------------

void ePhysics::AddToKeyframedUpdateList(eKeyframedController* controller) {
    // The flag keeps a controller from being linked twice, which would break the ring, so several
    // bodies of one controller may ask in the same update.
    if (!m_bEnabled || !controller || controller->m_bInKeyframedList) return;
    // A newcomer goes right after the head, which stays put: adding A, B, then C gives the ring A,
    // C, B.
    if (eKeyframedController* first = m_pKeyframedList) {
        eKeyframedController* after = first->m_pNext;
        controller->m_pPrev = first;
        controller->m_pNext = after;
        after->m_pPrev = controller;
        first->m_pNext = controller;
    } else {
        // A lone member links to itself, so the insertion above never meets a null neighbour.
        controller->m_pPrev = controller->m_pNext = controller;
        m_pKeyframedList = controller;
    }
    controller->m_bInKeyframedList = true;
    ++m_nKeyframedList;
}

void ePhysics::CleanupUpdatingKeyframedControllers() {
    if (eKeyframedController* first = m_pKeyframedList) {
        eKeyframedController* c = first;
        do {
            // The next link is read before it is cleared, or the walk would end at the first
            // controller. Clearing the flag lets each one join again.
            eKeyframedController* next = c->m_pNext;
            c->m_bInKeyframedList = false;
            c->m_pNext = c->m_pPrev = nullptr;
            c = next;
        } while (c && c != first);
    }
    m_pKeyframedList = nullptr;
    m_nKeyframedList = 0;
}
