// Last-in first-out work stack with inline storage, for tree walks that must not
// allocate. A walk over data read from disc can ask for more room than there is:
// a push onto a full stack is refused and the caller skips that subtree.
#pragma once
#include <new>
#include <utility>

template <typename T, int N>
class cStack {
public:
    static_assert(N > 0, "a stack needs room");

    // The room is raw: a walk's stack is made per walk, and constructing every slot
    // up front would cost more than a short walk itself.
    cStack() : m_pData(reinterpret_cast<T*>(m_storage)), m_count(0) {}
    ~cStack() {
        while (m_count > 0) m_pData[--m_count].~T();
    }
    // The data pointer points into this object: a copy would point into the source.
    cStack(const cStack&) = delete;
    cStack& operator=(const cStack&) = delete;

    // False, with the stack unchanged, when it is full.
    bool Push(const T& value) {
        if (m_count >= N) return false;
        ::new (static_cast<void*>(m_pData + m_count)) T(value);
        ++m_count;
        return true;
    }

    // False, with *out untouched, when the stack is empty.
    bool Pop(T* out) {
        if (m_count <= 0) return false;
        --m_count;
        if (out) *out = std::move(m_pData[m_count]);
        m_pData[m_count].~T();
        return true;
    }

    bool IsEmpty() const { return m_count == 0; }
    bool IsFull() const { return m_count >= N; }
    int GetSize() const { return m_count; }
    static constexpr int GetCapacity() { return N; }

private:
    alignas(T) unsigned char m_storage[sizeof(T) * N];
    T* m_pData;
    int m_count;
};
