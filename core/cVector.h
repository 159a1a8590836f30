// Growable array with spare capacity on the main platform heap, for lists built
// up one element at a time (save dependencies, hull triangles, debug helpers).
#pragma once
#include <new>
#include <type_traits>

#include "core/cAssert.h"
#include "core/cMem.h"

// Never from a pool: vectors outlive pool resets.
class cVectorAllocator {
public:
    void* Alloc(int size, int alignment) {
        return cPlatformMalloc(static_cast<unsigned long>(size), alignment, false, nullptr);
    }
    void Free(void* p) {
        if (p) cPlatformFree(p, false, nullptr);
    }
};

template <typename T, typename A = cVectorAllocator>
class cVector {
public:
    cVector() : m_pData(nullptr), m_nSize(0), m_nCapacity(0) {}
    cVector(const cVector& other) : m_pData(nullptr), m_nSize(0), m_nCapacity(0) { CopyFrom(other); }
    ~cVector() { RemoveAll(); }

    cVector& operator=(const cVector& other) {
        CopyFrom(other);
        return *this;
    }

    void Add(const T& value) {
        int s = m_nSize;
        T* old = m_pData;
        T* block = old;
        if (s + 1 > m_nCapacity) {
            int capacity = GrownCapacity(s + 1);
            block = static_cast<T*>(m_allocator.Alloc(BlockBytes(capacity), alignof(T)));
            m_nCapacity = capacity;
        }
        // value may be one of our own elements: build the new one before the old block goes.
        if (block != old)
            for (int i = 0; i < s; ++i) ::new (static_cast<void*>(block + i)) T(old[i]);
        ::new (static_cast<void*>(block + s)) T(value);
        if (block != old) {
            Destruct(old, s);
            m_allocator.Free(old);
            m_pData = block;
        }
        m_nSize = s + 1;
    }

    // Sets the size to n with the slots not built; the caller builds them. Meant for
    // an empty vector, so any elements held are dropped first rather than leaked.
    void Allocate(int n) {
        if (m_nSize > 0) RemoveAll();
        if (n < 0) n = 0;
        if (n > m_nCapacity) {
            m_allocator.Free(m_pData);
            int capacity = GrownCapacity(n);
            m_pData = static_cast<T*>(m_allocator.Alloc(BlockBytes(capacity), alignof(T)));
            m_nCapacity = capacity;
        }
        m_nSize = n;
    }

    void RemoveAll() {
        Destruct(m_pData, m_nSize);
        m_allocator.Free(m_pData);
        m_pData = nullptr;
        m_nSize = 0;
        m_nCapacity = 0;
    }

    static void Destruct(T* first, int n) {
        if constexpr (!std::is_trivially_destructible_v<T>)
            for (int i = 0; i < n; ++i) first[i].~T();
    }

    bool IsEmpty() const { return m_nSize == 0; }
    int GetSize() const { return m_nSize; }
    int GetCapacity() const { return m_nCapacity; }
    T* GetData() { return m_pData; }
    const T* GetData() const { return m_pData; }
    T& operator[](int i) { return m_pData[i]; }
    const T& operator[](int i) const { return m_pData[i]; }

private:
    // n rounded up to a multiple of 4, plus half: 6, 12, 24, 42, 66 ...
    static int GrownCapacity(int n) {
        long c = (static_cast<long>(n) + 3) & ~3L;
        long capacity = c + c / 2;
        if (capacity > 0x7FFFFFFFL) cAssertDisplayFatal("cVector: too many elements");
        return static_cast<int>(capacity);
    }
    static int BlockBytes(int capacity) {
        unsigned long bytes = static_cast<unsigned long>(capacity) * sizeof(T);
        if (bytes > 0x7FFFFFFFul) cAssertDisplayFatal("cVector: block too large");
        return static_cast<int>(bytes);
    }

    void CopyFrom(const cVector& other) {
        if (&other == this) return;
        RemoveAll();
        Allocate(other.m_nSize);
        for (int i = 0; i < other.m_nSize; ++i) ::new (static_cast<void*>(m_pData + i)) T(other.m_pData[i]);
    }

    T* m_pData;
    int m_nSize;
    int m_nCapacity;
    A m_allocator;
};
