// Records that a mesh and its copies hold together (drawable data, colours, shapes,
// occluders): each carries a count of holders and the last one to let go frees it.
#pragma once
#include <cstdint>
#include <new>

#include "core/cArray.h"
#include "core/cMemPool.h"

class cBase;
class cReadBlock;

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

// Geometry that the graphics processor reads (positions, texture coordinates,
// colours) stays in its byte order, big-endian as stored: an s32 count, then that many
// 16-bit values kept byte for byte. False (the array emptied, the block damaged) for a
// count the block cannot hold or storage that cannot be had.
bool eReadGXArray(cReadBlock& block, cArray<uint16_t>& array);
bool eReadGXArray(cReadBlock& block, cArray<int16_t>& array);
// `count` entries from `first` on when the array holds them, else null.
template <typename T>
const T* eArrayRange(const cArray<T>& array, int first, int count) {
    if (first < 0 || count < 0 || first > array.GetSize() || count > array.GetSize() - first) return nullptr;
    return array.GetSize() ? &array[first] : nullptr;
}
// Whether a run starting at `first` and reaching `reach` entries lies in `size`.
inline bool eRangeInside(int first, int reach, int size) {
    return first >= 0 && first <= size && reach <= size - first;
}
// One value of such an array, for the processor's side of the host.
inline uint16_t eGXValue(const uint16_t& v) {
    const unsigned char* b = reinterpret_cast<const unsigned char*>(&v);
    return static_cast<uint16_t>(b[0] << 8 | b[1]);
}
inline int16_t eGXValue(const int16_t& v) {
    return static_cast<int16_t>(eGXValue(reinterpret_cast<const uint16_t&>(v)));
}
inline void eSetGXValue(int16_t* p, int16_t v) {
    unsigned char* b = reinterpret_cast<unsigned char*>(p);
    b[0] = static_cast<unsigned char>(static_cast<uint16_t>(v) >> 8);
    b[1] = static_cast<unsigned char>(v);
}
