// Rounding of sizes and addresses to alignments. Alignments need not be powers
// of two (a bump allocator may be asked for 12), so those divide; the usual
// powers of two take a mask instead, as allocation runs through here.
#pragma once
#include <cstdint>

inline unsigned int cAlign(unsigned int value, unsigned int alignment) {
    if (alignment <= 1) return value;
    if ((alignment & (alignment - 1)) == 0) return (value + alignment - 1) & ~(alignment - 1);
    return (value + alignment - 1) / alignment * alignment;
}

inline uintptr_t cAlignAddr(uintptr_t value, uintptr_t alignment) {
    if (alignment <= 1) return value;
    if ((alignment & (alignment - 1)) == 0) return (value + alignment - 1) & ~(alignment - 1);
    return (value + alignment - 1) / alignment * alignment;
}

template <typename T>
inline T* cAlign(T* p, unsigned int alignment) {
    return reinterpret_cast<T*>(cAlignAddr(reinterpret_cast<uintptr_t>(p), alignment));
}

// Round up to the next multiple; 0 stays 0.
inline unsigned int cAlign4(unsigned int value) { return (value + 3) & ~3u; }
inline unsigned int cAlign8(unsigned int value) { return (value + 7) & ~7u; }
inline unsigned int cAlign16(unsigned int value) { return (value + 15) & ~15u; }
inline unsigned int cAlign32(unsigned int value) { return (value + 31) & ~31u; }
