// Last-in first-out work stack with inline storage, for tree walks that must not
// allocate. A walk over data read from disc can ask for more room than there is:
// a push onto a full stack is refused and the caller skips that subtree.
#pragma once

template <typename T, int N>
class cStack {
public:
    static_assert(N > 0, "a stack needs room");

    cStack() : m_pData(m_storage), m_count(0) {}
    // The data pointer points into this object: a copy would point into the source.
    cStack(const cStack&) = delete;
    cStack& operator=(const cStack&) = delete;

    // False, with the stack unchanged, when it is full.
    bool Push(const T& value) {
        if (m_count >= N) return false;
        m_pData[m_count] = value;
        ++m_count;
        return true;
    }

    // False, with *out untouched, when the stack is empty.
    bool Pop(T* out) {
        if (m_count <= 0) return false;
        --m_count;
        if (out) *out = m_pData[m_count];
        return true;
    }

    bool IsEmpty() const { return m_count == 0; }
    bool IsFull() const { return m_count >= N; }
    int GetSize() const { return m_count; }
    static constexpr int GetCapacity() { return N; }

private:
    T m_storage[N];
    T* m_pData;
    int m_count;
};
