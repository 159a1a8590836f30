// Tick-based game time.
#include "core/cTimeValue.h"

#include <climits>
#include <cmath>

float cTimeValue::GetSeconds() const { return static_cast<float>(m_ticks) * (1.0f / 600.0f); }

cTimeValue cTimeValue::FromSeconds(float s) {
    if (std::isnan(s)) return cTimeValue(0);
    // Out of range, the host's conversion is undefined (and traps under test); the
    // console's saturates, so saturate. The bound also keeps 600 x s finite.
    if (s >= 3.6e6f) return cTimeValue(INT_MAX);
    if (s <= -3.6e6f) return cTimeValue(INT_MIN);
    return cTimeValue(static_cast<int>(600.0f * s));
}

cTimeValue& cTimeValue::operator+=(cTimeValue other) {
    m_ticks = static_cast<int32_t>(static_cast<uint32_t>(m_ticks) + static_cast<uint32_t>(other.m_ticks));
    return *this;
}

cTimeValue& cTimeValue::operator-=(cTimeValue other) {
    m_ticks = static_cast<int32_t>(static_cast<uint32_t>(m_ticks) - static_cast<uint32_t>(other.m_ticks));
    return *this;
}
