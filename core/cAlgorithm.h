// Small algorithms over values and sorted runs: exchange, binary search and a
// less-than function object.
#pragma once

template <typename T>
inline void cSwap(T& a, T& b) {
    T temp(a);
    a = b;
    b = temp;
}

// Searches records sorted by the comparator's order. compare.Compare(key, record)
// answers below 0 when the key orders before the record, above 0 when after, 0 on
// a match. Null when nothing matches (also for a count of 0 or less); among equal
// records, whichever the halving meets first.
template <typename K, typename T, typename C>
inline const T* cBinarySearch(const K& key, const T* records, int count, const C& compare) {
    int lo = 0;
    int hi = count - 1;
    while (lo <= hi) {
        int mid = lo + ((hi - lo) >> 1);  // (lo + hi) / 2 without overflow
        int order = compare.Compare(key, records[mid]);
        if (order < 0)
            hi = mid - 1;
        else if (order > 0)
            lo = mid + 1;
        else
            return &records[mid];
    }
    return nullptr;
}

template <typename T>
struct cLess {
    bool operator()(const T& a, const T& b) const { return a < b; }
};
