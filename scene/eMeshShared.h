// Records that a mesh and its copies hold together (drawable data, colours, shapes,
// occluders): each carries a count of holders and the last one to let go frees it.
#pragma once
#include <new>

#include "core/cMemPool.h"

class cBase;

struct eSharedRecord {
    int holders = 1;
};

// A new record with one holder in the pool, or null when it has no room.
template <typename T>
T* eNewShared(cMemPool* pool, int alignment) {
    void* p = cMemPool::AllocFrom(pool, sizeof(T), alignment > static_cast<int>(alignof(T)) ? alignment : alignof(T),
                                  __FILE__, __LINE__);
    return p ? ::new (p) T() : nullptr;
}

template <typename T>
T* eHoldShared(T* record) {
    if (record) ++record->holders;
    return record;
}

// Drops this holder's claim and clears the pointer.
template <typename T>
void eReleaseShared(T*& record) {
    if (record && --record->holders == 0) {
        record->~T();
        cMemPool::FreeToOwner(record);
    }
    record = nullptr;
}

// The video pool the loading pool names, where platform geometry goes; null when it
// names none.
cMemPool* eGetVideoPool(cMemPool* pool);

// An owned object (a collision shape) that a mesh and its copies share.
struct eSharedObject : eSharedRecord {
    cBase* object = nullptr;
    ~eSharedObject();
};
