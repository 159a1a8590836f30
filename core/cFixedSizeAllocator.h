// A pool of N slots held inside its owner: never-used slots go out in storage
// order, then freed ones most recent first; nothing here ever touches a heap.
#pragma once
#include <cstring>
#include <new>

template <typename T>
class cFixedSizeAllocatorBase {
public:
    // A freed slot keeps the free-list link in its first word.
    static_assert(sizeof(T) >= sizeof(T*), "a slot must hold the free-list link");

    cFixedSizeAllocatorBase(T* slots, int capacity) : m_pSlots(slots), m_capacity(capacity) {}
    cFixedSizeAllocatorBase(const cFixedSizeAllocatorBase&) = delete;
    cFixedSizeAllocatorBase& operator=(const cFixedSizeAllocatorBase&) = delete;

    // Null when every slot is live.
    template <typename A>
    T* New(const A& argument) {
        T* slot;
        if (m_nextUnused < m_capacity) {
            slot = m_pSlots + m_nextUnused++;
        } else if (m_pFreeList) {
            slot = m_pFreeList;
            memcpy(&m_pFreeList, static_cast<void*>(slot), sizeof(T*));
        } else {
            return nullptr;
        }
        ++m_liveCount;
        return new (slot) T(argument);
    }

    // The slot's destructor is the caller's business; it is only put back.
    void Delete(T* slot) {
        if (!slot) return;
        memcpy(static_cast<void*>(slot), &m_pFreeList, sizeof(T*));
        m_pFreeList = slot;
        --m_liveCount;
    }

    int GetCapacity() const { return m_capacity; }
    int GetLiveCount() const { return m_liveCount; }
    T* GetSlots() const { return m_pSlots; }

protected:
    T* m_pSlots;
    T* m_pFreeList = nullptr;
    int m_capacity;
    int m_nextUnused = 0;
    int m_liveCount = 0;
};

template <typename T, int N>
class cFixedSizeAllocator : public cFixedSizeAllocatorBase<T> {
public:
    static_assert(N > 0, "a fixed-size allocator needs slots");

    cFixedSizeAllocator() : cFixedSizeAllocatorBase<T>(reinterpret_cast<T*>(m_storage), N) {
        for (int i = 0; i < N; ++i) new (reinterpret_cast<T*>(m_storage) + i) T();
    }
    // Raw storage on purpose: slots are rebuilt in place by New and their
    // destructors are never run, so nothing is torn down twice.
    ~cFixedSizeAllocator() = default;

private:
    alignas(T) unsigned char m_storage[sizeof(T) * N];
};
