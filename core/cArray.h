// The engine's dynamic array: one pointer to element 0, the count in the word in
// front of it, storage sized exactly and taken from the pool that holds the array.
#pragma once
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

#include "core/cAlign.h"
#include "core/cMemPool.h"

template <typename T>
class cArrayBase : public cPoolObject {
public:
    // The count word keeps bits 30-31 for the padding words, so counts stop here.
    static constexpr int kMaxSize = (1 << 30) - 1;
    static constexpr uint32_t kCountMask = 0x3FFFFFFFu;

    cArrayBase() : m_pData(nullptr) {}
    cArrayBase(const cArrayBase& other) : m_pData(nullptr) { *this = other; }
    ~cArrayBase() { RemoveAll(); }

    int GetSize() const { return m_pData ? static_cast<int>(CountWord(m_pData) & kCountMask) : 0; }

    T& operator[](int i) { return m_pData[i]; }
    const T& operator[](int i) const { return m_pData[i]; }
    T& operator[](unsigned int i) { return m_pData[i]; }  // else a[u] on a mutable array is ambiguous
    const T& operator[](unsigned int i) const { return m_pData[i]; }
    const T& Get(int i) const { return m_pData[i]; }
    void Set(int i, const T& value) { m_pData[i] = value; }

    bool SetSize(int n, const T& fill) {
        int old = GetSize();
        if (n < 0) n = 0;
        if (n == old) return true;
        T* fresh = Allocate(n);
        if (!fresh && n > 0) return false;
        // The old block goes only after every copy is made, so fill may be one of our elements.
        int kept = n < old ? n : old;
        CopyRun(fresh, m_pData, kept);
        for (int i = kept; i < n; ++i) ::new (static_cast<void*>(fresh + i)) T(fill);
        RemoveAll();
        m_pData = fresh;
        return true;
    }

    bool InsertAt(int i, const T& value) {
        int size = GetSize();
        if (size >= kMaxSize) return false;
        if (i < 0) i = 0;
        if (i > size) i = size;  // past the end appends rather than reading past the block
        T* fresh = Allocate(size + 1);
        if (!fresh) return false;
        // Ascending, in three runs so that plain elements copy as blocks.
        CopyRun(fresh, m_pData, i);
        ::new (static_cast<void*>(fresh + i)) T(value);
        CopyRun(fresh + i + 1, m_pData + i, size - i);
        RemoveAll();
        m_pData = fresh;
        return true;
    }

    bool RemoveAt(int i) {
        int size = GetSize();
        if (size == 0) return true;
        if (i < 0 || i >= size) return false;  // would copy one element too many
        T* fresh = Allocate(size - 1);
        if (!fresh && size > 1) return false;
        CopyRun(fresh, m_pData, i);
        CopyRun(fresh + i, m_pData + i + 1, size - i - 1);
        RemoveAll();
        m_pData = fresh;
        return true;
    }

    void RemoveAll() {
        if (!m_pData) return;
        if constexpr (!std::is_trivially_destructible_v<T>) {
            int n = GetSize();
            for (int i = 0; i < n; ++i) m_pData[i].~T();
        }
        cMemPool::FreeToOwner(BlockStart(m_pData));
        m_pData = nullptr;
    }

    cArrayBase& operator=(const cArrayBase& src) {
        if (&src == this) return *this;
        int n = src.GetSize();
        if (n == GetSize()) {
            for (int i = 0; i < n; ++i) m_pData[i] = src.m_pData[i];
            return *this;
        }
        if (Holds(&src)) {
            // The source lives inside our own storage (a record holding an array of
            // its own kind): copy it out before the block it lives in is released.
            T* fresh = Allocate(n);
            if (fresh) CopyRun(fresh, src.m_pData, n);
            RemoveAll();
            m_pData = fresh;
            return *this;
        }
        // Release first: a holder never has both blocks at once.
        RemoveAll();
        // With a pool that tolerates failure a missing block leaves the array empty.
        T* fresh = Allocate(n);
        if (fresh) CopyRun(fresh, src.m_pData, n);
        m_pData = fresh;
        return *this;
    }

    // A block for n elements from the pool holding this array, its count word
    // written and no element built. Null for n <= 0, for counts the count word cannot
    // hold, for sizes beyond 32 bits, and when a tolerant allocator has no room.
    T* Allocate(int n) const {
        // Element types aligned beyond the count word (the 16-byte math values and
        // the records holding them; on a 64-bit host also pointers) put element 0 at
        // their alignment and note the padding words in front of the count word.
        // Asked here rather than in the class, so holders may name incomplete types.
        constexpr bool kPadded = alignof(T) > 4;
        static_assert(alignof(T) <= 16, "two bits cannot count more than three padding words");
        if (n <= 0 || n > kMaxSize) return nullptr;
        constexpr unsigned long kHeader = kPadded ? alignof(T) : 4;
        unsigned long bytes = kHeader + static_cast<unsigned long>(n) * sizeof(T);
        if (bytes > 0xFFFFFFFFul) return nullptr;
        cMemPool* pool = cMemPool::GetPoolFromPtr(this);
        char* block;
        if constexpr (kPadded)
            block = static_cast<char*>(cMemPool::AllocFrom(pool, static_cast<unsigned int>(bytes), 0, nullptr, 0));
        else
            block = static_cast<char*>(
                cMemPool::AllocFrom(pool, static_cast<unsigned int>(bytes), alignof(T), "cArray", 290));
        if (!block) return nullptr;
        char* first = kPadded ? cAlign(block + 4, alignof(T)) : block + 4;
        uint32_t pad = static_cast<uint32_t>((first - block) / 4 - 1);
        ::new (static_cast<void*>(first - 4)) uint32_t(static_cast<uint32_t>(n) | pad << 30);
        return reinterpret_cast<T*>(first);
    }


protected:
    // Copy-constructs n elements into raw storage, ascending.
    static void CopyRun(T* dst, const T* src, int n) {
        if constexpr (std::is_trivially_copyable_v<T>) {
            if (n > 0) memcpy(static_cast<void*>(dst), src, static_cast<unsigned long>(n) * sizeof(T));
        } else {
            for (int i = 0; i < n; ++i) ::new (static_cast<void*>(dst + i)) T(src[i]);
        }
    }
    static uint32_t CountWord(const T* first) {
        return *reinterpret_cast<const uint32_t*>(reinterpret_cast<const char*>(first) - 4);
    }
    static void* BlockStart(T* first) {
        uint32_t pad = CountWord(first) >> 30;
        return reinterpret_cast<char*>(first) - 4 - 4 * pad;
    }
    bool Holds(const void* p) const {
        const char* c = static_cast<const char*>(p);
        const char* first = reinterpret_cast<const char*>(m_pData);
        return m_pData && c >= first && c < first + static_cast<unsigned long>(GetSize()) * sizeof(T);
    }

    T* m_pData;
};

template <typename T>
class cArray : public cArrayBase<T> {
public:
    cArray() {}
    cArray(const cArray& other) : cArrayBase<T>() { cArrayBase<T>::operator=(other); }
    ~cArray() {}

    cArray& operator=(const cArray& src) {
        cArrayBase<T>::operator=(src);
        return *this;
    }
};
