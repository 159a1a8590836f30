// Binary max-heap with inline storage for the path search and the penetration
// depth search. A push onto a full queue is refused, so a runaway search stops
// growing instead of writing past the heap.
#pragma once

// Orders by T's less-than.
template <typename T>
class cPriorityQueueCompare {
public:
    static int Compare(const T& a, const T& b) {
        if (a < b) return -1;
        if (b < a) return 1;
        return 0;
    }
};

template <typename T, int N, typename C = cPriorityQueueCompare<T>>
class cPriorityQueue {
public:
    static_assert(N > 0, "a queue needs room");

    cPriorityQueue() : m_count(0) {}

    // False, with the queue unchanged, when it is full. An element equal to its
    // parent stays below it, so equal elements leave in the order they came as
    // far as the heap shape allows.
    bool Push(const T& value) {
        if (m_count >= N) return false;
        int i = m_count++;
        while (i > 0) {
            int p = (i - 1) >> 1;
            if (C::Compare(value, m_heap[p]) <= 0) break;
            m_heap[i] = m_heap[p];
            i = p;
        }
        m_heap[i] = value;
        return true;
    }

    // Takes the top element; false, with *out untouched, when the queue is empty.
    // The heap is left uninitialised on purpose (it may be large and is a local of
    // every search); instrumented builds cannot see that only pushed slots are read.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
    bool Pop(T* out) {
        if (m_count <= 0) return false;
        T result = m_heap[0];
        --m_count;
        T last = m_heap[m_count];
        int i = 0;
        int c = 1;
        while (c < m_count) {
            // Left child wins ties.
            if (c + 1 < m_count && C::Compare(m_heap[c], m_heap[c + 1]) < 0) ++c;
            if (C::Compare(m_heap[c], last) <= 0) break;
            m_heap[i] = m_heap[c];
            i = c;
            c = 2 * c + 1;
        }
        m_heap[i] = last;
        if (out) *out = result;
        return true;
    }
#pragma GCC diagnostic pop

    bool IsEmpty() const { return m_count == 0; }
    bool IsFull() const { return m_count >= N; }
    int GetSize() const { return m_count; }
    static constexpr int GetCapacity() { return N; }

private:
    T m_heap[N];
    int m_count;
};
