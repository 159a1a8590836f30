// The ring of all pools, pointer-to-pool lookup, value slots and the pool
// placement new.
#include "core/cMemPool.h"

#include <cstring>

#include "core/cCRC.h"
#include "core/cMem.h"

// Links the pools into a circular list in creation order and uses it to trace an address back to
// the allocator that must free it. Constructors and destructors link and unlink under the list
// lock, and the searches walk the ring under the same lock. AllocFrom and FreeToOwner are the pair
// beneath the new and delete forms: the first takes a pool or falls back to the main heap, the
// second needs only the address.
cMemPool* cMemPool::s_pPoolList = nullptr;
cMemPool* cMemPool::s_pGlobalPool = nullptr;

namespace {
// Set while the global pool itself is being made.
bool s_bMakingGlobalPool = false;
}  // namespace

// A local static is built on first use, so the lock is ready for static pools of any unit.
const cLock& cMemPool::GetPoolsListLock() {
    static cLock s_lock;
    return s_lock;
}

// Only stores the allocator pointer, since the pool kinds pass a member that is built after this
// base. The making flag keeps the global pool's own constructor from calling GetGlobalPool again.
cMemPool::cMemPool(cMemAllocator* allocator, const char* name) : m_pAllocator(allocator) {
    // The global pool heads the ring whatever order the units' static pools are
    // made in.
    if (!s_pGlobalPool && !s_bMakingGlobalPool) GetGlobalPool();
    m_name[0] = 0;
    SetName(name);
    for (void*& v : m_values) v = nullptr;
    cLockRef lock(GetPoolsListLock(), true);
    if (!s_pPoolList) {
        s_pPoolList = this;
        m_pNext = m_pPrev = this;
    } else {
        // Just before the head: the ring keeps creation order.
        m_pNext = s_pPoolList;
        // The head's previous pool is the tail, and must be read before the head is pointed at the
        // new pool. With A and B in the ring, C gets B before it and A after it.
        m_pPrev = s_pPoolList->m_pPrev;
        m_pPrev->m_pNext = this;
        s_pPoolList->m_pPrev = this;
    }
}

cMemPool::~cMemPool() {
    // The pool kinds hold their allocator as a member, already destroyed when this base destructor
    // runs.
    m_pAllocator = nullptr;
    cLockRef lock(GetPoolsListLock(), true);
    if (m_pNext == this) {
        s_pPoolList = nullptr;
    } else {
        m_pPrev->m_pNext = m_pNext;
        m_pNext->m_pPrev = m_pPrev;
        if (s_pPoolList == this) s_pPoolList = m_pNext;
    }
    m_pNext = m_pPrev = nullptr;
}

// Keeps at most 31 characters, and null becomes an empty name. The CRC covers the shortened text,
// so names that differ only later share it.
void cMemPool::SetName(const char* name) {
    size_t n = name ? strnlen(name, kNameSize - 1) : 0;
    memcpy(m_name, name ? name : "", n);
    m_name[n] = 0;
    m_nameCRC = cCRC::Calc(m_name, n);
}

// Replacing comes before the full test, so a known key can still be updated when all eight slots
// are taken. A null value keeps its slot, and GetValue then answers true with null.
void cMemPool::SetValue(const cGUID& key, void* value) {
    for (int i = 0; i < m_nKeys; ++i) {
        if (m_keys[i] == key) {
            m_values[i] = value;
            return;
        }
    }
    if (m_nKeys == kMaxValues) return;  // full: refused quietly
    m_keys[m_nKeys] = key;
    m_values[m_nKeys] = value;
    ++m_nKeys;
}

bool cMemPool::GetValue(const cGUID& key, void** value) const {
    *value = nullptr;
    for (int i = 0; i < m_nKeys; ++i) {
        if (m_keys[i] == key) {
            *value = m_values[i];
            return true;
        }
    }
    return false;
}

// The first match in creation order wins, so of two nested ranges the older pool is found unless
// it is disabled or has kNotFound. Contains may take the allocator's lock while the list lock is
// held: list first, allocator second.
cMemPool* cMemPool::GetPoolFromPtr(const void* p) {
    cLockRef lock(GetPoolsListLock(), true);
    cMemPool* pool = s_pPoolList;
    if (!pool) return nullptr;
    do {
        if (pool->m_pAllocator && pool->m_pAllocator->Contains(p)) return pool;
        pool = pool->m_pNext;
    } while (pool != s_pPoolList);
    return nullptr;
}

// Clears the factory in every pool that names it, so GetFactory can't return the deleted one.
void cMemPool::OnFactoryDeleted(const cFactory* factory) {
    cLockRef lock(GetPoolsListLock(), true);
    cMemPool* pool = s_pPoolList;
    if (!pool) return;
    do {
        if (pool->m_pFactory == factory) pool->m_pFactory = nullptr;
        pool = pool->m_pNext;
    } while (pool != s_pPoolList);
}

cMemPool* cMemPool::GetGlobalPool() {
    if (!s_pGlobalPool) {
        // Left on afterwards: once s_pGlobalPool is set, the constructor no longer looks at it.
        s_bMakingGlobalPool = true;
        static cStaticMemPool s_global("Global", 0x6000, 0);
        s_pGlobalPool = &s_global;
    }
    return s_pGlobalPool;
}

void* cPoolObject::operator new(unsigned long size, cMemPool* pool, const char* name, int line) {
    return cMemPool::AllocFrom(pool, static_cast<unsigned int>(size), kPoolObjectAlign, name, line);
}
void* cPoolObject::operator new(unsigned long size) {
    return cMemPool::AllocFrom(nullptr, static_cast<unsigned int>(size), kPoolObjectAlign, nullptr, 0);
}
void cPoolObject::operator delete(void* p) { cMemPool::FreeToOwner(p); }
// Called by the language when a constructor throws after the placement new above.
void cPoolObject::operator delete(void* p, cMemPool*, const char*, int) { cMemPool::FreeToOwner(p); }

void* cMemPool::AllocFrom(cMemPool* pool, unsigned int size, int alignment, const char* file, int line) {
    if (pool) return pool->GetAllocator()->Malloc(size, alignment, file, line);
    return cPlatformMalloc(size, alignment, false, nullptr);
}

void cMemPool::FreeToOwner(void* p) {
    if (!p) return;
    if (cMemPool* pool = GetPoolFromPtr(p)) {
        // In a static pool this frees nothing; the space returns only with Reset.
        pool->GetAllocator()->Free(p);
        return;
    }
    // A disabled or unlisted pool still owns its blocks: look again ignoring the
    // lookup flags, and take the innermost range, since sub-pools are carved out
    // of other pools.
    cMemAllocator* owner = nullptr;
    {
        cLockRef lock(GetPoolsListLock(), true);
        cMemPool* pool = s_pPoolList;
        if (pool) {
            do {
                cMemAllocator* a = pool->m_pAllocator;
                const char* start = a ? static_cast<const char*>(a->GetStart()) : nullptr;
                // Of the ranges holding p the smallest wins: for a 0x1000 sub-pool inside a 0x6000
                // pool, the sub-pool gets its block back.
                if (start && p >= start && static_cast<const char*>(p) < start + a->GetAllocatedSize() &&
                    (!owner || a->GetAllocatedSize() < owner->GetAllocatedSize()))
                    owner = a;
                pool = pool->m_pNext;
            } while (pool != s_pPoolList);
        }
    }
    if (owner) {
        owner->Free(p);
        return;
    }
    // In no pool at all: only the main heap's own blocks may go back to it.
    if (cPlatformHeapContains(p, false)) cPlatformFree(p, false, nullptr);
}

// --- Pool kinds --------------------------------------------------------------------------

cStaticMemPool::cStaticMemPool() : cMemPool(&m_allocator, ""), m_allocator(m_name, 0, 0, nullptr) {}

// The base fills m_name before the allocator is built. The allocator keeps the pointer, so a later
// SetName also changes the name in its failure reports.
cStaticMemPool::cStaticMemPool(const char* name, unsigned int size, unsigned int flags)
    : cMemPool(&m_allocator, name), m_allocator(m_name, size, flags, nullptr) {}

// The allocator member gives its range back first, then the base destructor unlinks the pool.
cStaticMemPool::~cStaticMemPool() {}

cDynamicMemPool::cDynamicMemPool(const char* name, unsigned int size, unsigned int flags, float scale)
    : cMemPool(&m_allocator, name), m_allocator(m_name, size, flags, scale, nullptr) {}

cDynamicMemPool::~cDynamicMemPool() {}

// --- Placement forms ---------------------------------------------------------------------


void* operator new(unsigned long size, cMemPool* pool, const char* file, int line) {
    return cMemPool::AllocFrom(pool, static_cast<unsigned int>(size), kPoolObjectAlign, file, line);
}
void* operator new[](unsigned long size, cMemPool* pool, const char* file, int line) {
    return cMemPool::AllocFrom(pool, static_cast<unsigned int>(size), kPoolObjectAlign, file, line);
}
// These two run only when a constructor throws inside the matching new. The pool argument is
// ignored, as the address identifies the owner.
void operator delete(void* p, cMemPool*, const char*, int) { cMemPool::FreeToOwner(p); }
void operator delete[](void* p, cMemPool*, const char*, int) { cMemPool::FreeToOwner(p); }
