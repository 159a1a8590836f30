// Named memory pools: each owns one allocator; all pools form one ring so that
// the pool owning any address can be found.
#pragma once
#include <cstdint>

#include "core/cDynamicMemAllocator.h"
#include "core/cGUID.h"
#include "core/cMemAllocator.h"
#include "core/cPoolObject.h"

class cFactory;

// One pool's line in a listing of all pools.
struct cMemPoolUse {
    char name[32];
    unsigned int size;     // nominal size
    unsigned int used;     // in use now
    unsigned int peak;     // most in use at once so far
    unsigned int refused;  // requests refused for want of room
};

// Pools are objects too: one made inside another pool goes back to that pool when
// deleted, one made outside every pool to the main heap.
class cMemPool : public cPoolObject {
public:
    static constexpr int kNameSize = 32;
    static constexpr int kMaxValues = 8;

    cMemPool(cMemAllocator* allocator, const char* name);
    virtual ~cMemPool();

    cMemAllocator* GetAllocator() const { return m_pAllocator; }
    cFactory* GetFactory() const { return m_pFactory; }
    void SetFactory(cFactory* factory) { m_pFactory = factory; }
    const char* GetName() const { return m_name; }
    uint32_t GetNameCRC() const { return m_nameCRC; }
    void SetName(const char* name);

    // A ninth distinct key is refused quietly.
    void SetValue(const cGUID& key, void* value);
    bool GetValue(const cGUID& key, void** value) const;

    static cMemPool* GetPoolFromPtr(const void* p);
    static void OnFactoryDeleted(const cFactory* factory);
    static cMemPool* GetGlobalPool();
    static const cLock& GetPoolsListLock();
    // Lists the living pools in creation order, at most `max` of them; answers how
    // many there are.
    static int ListPools(cMemPoolUse* out, int max);

    // Allocation and free for holders that may live outside every pool (on the
    // stack, in static storage): a null pool means the main platform heap, and
    // memory in no pool but inside the main heap goes back there.
    static void* AllocFrom(cMemPool* pool, unsigned int size, int alignment, const char* file, int line);
    static void FreeToOwner(void* p);

    static cMemPool* s_pPoolList;
    static cMemPool* s_pGlobalPool;

    cMemPool* Next() const { return m_pNext; }

protected:
    uint32_t m_nameCRC = 0;
    char m_name[kNameSize];
    cMemAllocator* m_pAllocator;
    cFactory* m_pFactory = nullptr;
    cMemPool* m_pNext = nullptr;
    cMemPool* m_pPrev = nullptr;
    cGUID m_keys[kMaxValues];
    void* m_values[kMaxValues];
    int m_nKeys = 0;
};

class cStaticMemPool : public cMemPool {
public:
    cStaticMemPool();
    cStaticMemPool(const char* name, unsigned int size, unsigned int flags);
    ~cStaticMemPool() override;

    cFastMemAllocator& Allocator() { return m_allocator; }

private:
    cFastMemAllocator m_allocator;
};

class cDynamicMemPool : public cMemPool {
public:
    cDynamicMemPool(const char* name, unsigned int size, unsigned int flags, float scale);
    ~cDynamicMemPool() override;

    cDynamicMemAllocator& Allocator() { return m_allocator; }

private:
    cDynamicMemAllocator m_allocator;
};

// Objects that live in pools are created with this placement form.
void* operator new(unsigned long size, cMemPool* pool, const char* file, int line);
void* operator new[](unsigned long size, cMemPool* pool, const char* file, int line);
void operator delete(void* p, cMemPool* pool, const char* file, int line);
void operator delete[](void* p, cMemPool* pool, const char* file, int line);
