// Tick-based game time.
#include "core/cTimeValue.h"

#include "core/cFloatBits.h"

#include <climits>
#include <cmath>

float cTimeValue::GetSeconds() const { return static_cast<float>(m_ticks) * (1.0f / 600.0f); }

cTimeValue cTimeValue::FromSeconds(float s) {
    if (cIsNaN(s)) return cTimeValue(0);
    // Out of range, the host's conversion is undefined (and traps under test); the
    // console's saturates, so saturate. Far out, the product itself would overflow.
    if (s >= 4e6f) return cTimeValue(INT_MAX);
    if (s <= -4e6f) return cTimeValue(INT_MIN);
    const float ticks = 600.0f * s;
    // 2^31 is the first float past the int range; -2^31 is still inside it.
    if (ticks >= 2147483648.0f) return cTimeValue(INT_MAX);
    if (ticks < -2147483648.0f) return cTimeValue(INT_MIN);
    return cTimeValue(static_cast<int>(ticks));
}

cTimeValue& cTimeValue::operator+=(cTimeValue other) {
    m_ticks = static_cast<int32_t>(static_cast<uint32_t>(m_ticks) + static_cast<uint32_t>(other.m_ticks));
    return *this;
}

cTimeValue& cTimeValue::operator-=(cTimeValue other) {
    m_ticks = static_cast<int32_t>(static_cast<uint32_t>(m_ticks) - static_cast<uint32_t>(other.m_ticks));
    return *this;
}
