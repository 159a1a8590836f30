// Rounding of sizes and addresses to alignments. Alignments need not be powers
// of two (a bump allocator may be asked for 12), so these divide.
#pragma once
#include <cstdint>

inline unsigned int cAlign(unsigned int value, unsigned int alignment) {
    return alignment <= 1 ? value : (value + alignment - 1) / alignment * alignment;
}

inline uintptr_t cAlignAddr(uintptr_t value, uintptr_t alignment) {
    return alignment <= 1 ? value : (value + alignment - 1) / alignment * alignment;
}

template <typename T>
inline T* cAlign(T* p, unsigned int alignment) {
    return reinterpret_cast<T*>(cAlignAddr(reinterpret_cast<uintptr_t>(p), alignment));
}

// Alignments of raw allocations are at least 4 and multiples of 4.
inline int cAlign4(int value) { return value <= 4 ? 4 : (value + 3) & ~3; }

inline unsigned int cAlign8(unsigned int value) { return (value + 7) & ~7u; }
