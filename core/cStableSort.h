// A stable sort that needs no buffer: insertion sort for short runs, halves merged in
// place by rotating blocks. Equal elements keep their order.
#pragma once
#include <cstdint>
#include <cstring>

#include "core/cAlgorithm.h"

namespace cStableSortDetail {

constexpr int kInsertionLimit = 12;

inline int Gcd(int a, int b) {
    while (b != 0) {
        const int r = a % b;
        a = b;
        b = r;
    }
    return a;
}

// [first, middle) and [middle, last) exchange places, each keeping its order; the
// elements move along the cycles of the rotation, one copy each.
template <typename T>
T* Rotate(T* first, T* middle, T* last) {
    const int n = static_cast<int>(last - first);
    const int k = static_cast<int>(middle - first);
    if (k == 0) return last;
    if (k == n) return first;
    const int cycles = Gcd(n, k);
    for (int c = 0; c < cycles; ++c) {
        T held(first[c]);
        int hole = c;
        for (;;) {
            int next = hole + k;
            if (next >= n) next -= n;
            if (next == c) break;
            first[hole] = first[next];
            hole = next;
        }
        first[hole] = held;
    }
    return first + (n - k);
}

// The first element of a run partitioned by `before` (true for a leading part of the
// run, false after it) for which it is false.
template <typename T, typename Before>
T* PartitionPoint(T* first, T* last, Before before) {
    int count = static_cast<int>(last - first);
    while (count > 0) {
        const int half = count / 2;
        if (before(first[half])) {
            first += half + 1;
            count -= half + 1;
        } else {
            count = half;
        }
    }
    return first;
}

template <typename T, typename Less>
void InsertionSort(T* first, T* last, Less& less) {
    for (T* i = first + 1; i < last; ++i)
        for (T* j = i; j > first && less(*j, *(j - 1)); --j) cSwap(*j, *(j - 1));
}

}  // namespace cStableSortDetail

// Merges the sorted runs [first, middle) and [middle, last), of len1 and len2
// elements, in place: the longer run is cut at its middle, the other where that
// element belongs, the two inner blocks are rotated, and each side merges again.
template <typename T, typename Less>
void cStableSortRecurse(T* first, T* middle, T* last, int len1, int len2, Less& less) {
    using namespace cStableSortDetail;
    if (len1 == 0 || len2 == 0) return;
    if (len1 + len2 == 2) {
        if (less(*middle, *first)) cSwap(*first, *middle);
        return;
    }
    T* cut1;
    T* cut2;
    int len11, len22;
    if (len1 > len2) {
        len11 = len1 / 2;
        cut1 = first + len11;
        // The first of the later run that is not less than *cut1.
        cut2 = PartitionPoint(middle, last, [&](const T& x) { return less(x, *cut1); });
        len22 = static_cast<int>(cut2 - middle);
    } else {
        len22 = len2 / 2;
        cut2 = middle + len22;
        // The first of the earlier run that *cut2 is less than.
        cut1 = PartitionPoint(first, middle, [&](const T& x) { return !less(*cut2, x); });
        len11 = static_cast<int>(cut1 - first);
    }
    T* newMiddle = Rotate(cut1, middle, cut2);
    cStableSortRecurse(first, cut1, newMiddle, len11, len22, less);
    cStableSortRecurse(newMiddle, cut2, last, len1 - len11, len2 - len22, less);
}

// Sorts [first, last) by less (a strict order), keeping equal elements in order.
template <typename T, typename Less>
void cStableSort(T* first, T* last, Less less) {
    const int n = static_cast<int>(last - first);
    if (n < cStableSortDetail::kInsertionLimit) {
        if (n > 1) cStableSortDetail::InsertionSort(first, last, less);
        return;
    }
    T* middle = first + n / 2;
    cStableSort(first, middle, less);
    cStableSort(middle, last, less);
    cStableSortRecurse(first, middle, last, static_cast<int>(middle - first), static_cast<int>(last - middle), less);
}

// Orders the positions 0 .. n-1 by their keys, `words` 64-bit words per position (the
// first word the most significant), equal keys keeping the order of their positions:
// the order any stable sort by those keys gives. A radix sort from the least
// significant byte up; every pass is stable, and bytes that all keys share are
// skipped. `order` receives the result; `scratch` is room for n more positions.
inline void cStableSortByKeys(const uint64_t* keys, int words, int n, int* order, int* scratch) {
    for (int i = 0; i < n; ++i) order[i] = i;
    if (n < 2 || words < 1) return;
    int* from = order;
    int* to = scratch;
    for (int w = words - 1; w >= 0; --w) {
        uint64_t differ = 0;
        const uint64_t first = keys[w];
        for (int i = 1; i < n; ++i) differ |= keys[static_cast<long>(i) * words + w] ^ first;
        for (int shift = 0; shift < 64; shift += 8) {
            if (((differ >> shift) & 0xFF) == 0) continue;
            int start[257] = {};
            for (int i = 0; i < n; ++i) ++start[((keys[static_cast<long>(from[i]) * words + w] >> shift) & 0xFF) + 1];
            for (int d = 0; d < 256; ++d) start[d + 1] += start[d];
            for (int i = 0; i < n; ++i) {
                const int p = from[i];
                to[start[(keys[static_cast<long>(p) * words + w] >> shift) & 0xFF]++] = p;
            }
            int* t = from;
            from = to;
            to = t;
        }
    }
    if (from != order) memcpy(order, from, static_cast<size_t>(n) * sizeof(int));
}
