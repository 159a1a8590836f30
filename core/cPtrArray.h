// Array of owned object pointers, its block taken from the pool that holds the
// array; objects cut off, removed or left at destruction are deleted.
#pragma once
#include <cstdint>
#include <new>

#include "core/cMemPool.h"

template <typename T>
class cPtrArray : public cPoolObject {
public:
    cPtrArray() : m_pData(nullptr) {}
    ~cPtrArray() { RemoveAll(); }
    // Owning: a copy would delete the same objects twice.
    cPtrArray(const cPtrArray&) = delete;
    cPtrArray& operator=(const cPtrArray&) = delete;

    int GetSize() const { return m_pData ? static_cast<int>(CountWord()) : 0; }

    T* operator[](int i) const { return m_pData[i]; }
    T*& operator[](int i) { return m_pData[i]; }

    // Negative sizes act as 0. False, with nothing changed, when the block does not
    // fit 32 bits or a pool that tolerates failure has no room for it.
    bool SetSize(int n) {
        if (n < 0) n = 0;
        int old = GetSize();
        if (n == old) return true;
        T** fresh = nullptr;
        if (n > 0) {
            unsigned long bytes = kHeader + static_cast<unsigned long>(n) * sizeof(T*);
            if (bytes > 0xFFFFFFFFul) return false;
            char* block = static_cast<char*>(cMemPool::AllocFrom(cMemPool::GetPoolFromPtr(this),
                                                                static_cast<unsigned int>(bytes), alignof(T*), "cPtrArray", 0));
            if (!block) return false;
            ::new (static_cast<void*>(block + kHeader - 4)) uint32_t(static_cast<uint32_t>(n));
            fresh = reinterpret_cast<T**>(block + kHeader);
            for (int i = 0; i < n; ++i) fresh[i] = i < old ? m_pData[i] : nullptr;
        }
        for (int i = n; i < old; ++i) {
            delete m_pData[i];
            m_pData[i] = nullptr;
        }
        Free();
        m_pData = fresh;
        return true;
    }

    void RemoveAll() {
        int n = GetSize();
        for (int i = 0; i < n; ++i) {
            delete m_pData[i];
            m_pData[i] = nullptr;
        }
        Free();
    }

    // The block only: the objects stay alive.
    void Free() {
        if (!m_pData) return;
        cMemPool::FreeToOwner(reinterpret_cast<char*>(m_pData) - kHeader);
        m_pData = nullptr;
    }


private:
    // The count word sits right in front of the first pointer; with 8-byte
    // pointers the block starts with 4 bytes of padding to keep them aligned.
    static constexpr unsigned long kHeader = sizeof(T*) > 4 ? sizeof(T*) : 4;

    uint32_t CountWord() const { return *reinterpret_cast<const uint32_t*>(reinterpret_cast<const char*>(m_pData) - 4); }

    T** m_pData;
};
