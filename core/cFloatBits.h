// Float classification by bit pattern. A float read raw from outside bytes may be a
// signalling NaN, which raises the invalid-operation trap in any comparison or
// conversion (std::isfinite and std::isnan included); looking at its bits never does.
#pragma once

#include <cstdint>
#include <cstring>

inline uint32_t cFloatBits(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Neither infinite nor NaN: the exponent is not all ones.
inline bool cIsFinite(float value) { return (cFloatBits(value) & 0x7F800000u) != 0x7F800000u; }

inline bool cIsNaN(float value) { return (cFloatBits(value) & 0x7FFFFFFFu) > 0x7F800000u; }

inline uint64_t cDoubleBits(double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

inline bool cIsFinite(double value) {
    return (cDoubleBits(value) & 0x7FF0000000000000ull) != 0x7FF0000000000000ull;
}

inline bool cIsNaN(double value) { return (cDoubleBits(value) & 0x7FFFFFFFFFFFFFFFull) > 0x7FF0000000000000ull; }
