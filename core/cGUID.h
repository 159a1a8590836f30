// 64-bit object identifier held as two 32-bit words; null when both are 0.
#pragma once
#include <cstdint>

class cGUID {
public:
    uint32_t a = 0;
    uint32_t b = 0;

    constexpr cGUID() = default;
    constexpr cGUID(uint32_t hi, uint32_t lo) : a(hi), b(lo) {}

    constexpr bool IsNull() const { return a == 0 && b == 0; }
    constexpr bool operator==(const cGUID& o) const { return a == o.a && b == o.b; }
    constexpr bool operator!=(const cGUID& o) const { return !(*this == o); }
};
static_assert(sizeof(cGUID) == 8);
