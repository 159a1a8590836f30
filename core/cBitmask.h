// A 32-bit set of bits passed around as a plain value (masks and groups).
#pragma once

class cBitmask {
public:
    constexpr cBitmask() = default;
    constexpr explicit cBitmask(unsigned int mask) : m_mask(mask) {}
    constexpr cBitmask(const cBitmask&) = default;
    constexpr cBitmask& operator=(const cBitmask&) = default;

    constexpr unsigned int Get() const { return m_mask; }
    constexpr void Set(unsigned int mask) { m_mask = mask; }

    // Bits outside 0..31 are never set.
    constexpr bool IsSet(int bit) const { return bit >= 0 && bit < 32 && (m_mask >> bit) & 1u; }
    constexpr void SetBit(int bit) {
        if (bit >= 0 && bit < 32) m_mask |= 1u << bit;
    }
    constexpr void ClearBit(int bit) {
        if (bit >= 0 && bit < 32) m_mask &= ~(1u << bit);
    }

    // Whether the two sets share a bit.
    constexpr bool Intersects(const cBitmask& other) const { return (m_mask & other.m_mask) != 0; }

    constexpr bool operator==(const cBitmask& other) const { return m_mask == other.m_mask; }

private:
    unsigned int m_mask = 0;
};

static_assert(sizeof(cBitmask) == 4, "stored and streamed as one 32-bit word");
