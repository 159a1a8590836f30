// Floating-point traps off for a scope: damaged data may hold any number, and the
// test main traps invalid operations, division by zero and overflow.
#pragma once
#include <fenv.h>

class FloatTrapsOff {
public:
    FloatTrapsOff() : m_traps(fegetexcept()) { fedisableexcept(FE_ALL_EXCEPT); }
    // Flags raised meanwhile are cleared first, or the trap would fire on the next
    // operation after it is turned back on.
    ~FloatTrapsOff() {
        feclearexcept(FE_ALL_EXCEPT);
        feenableexcept(m_traps);
    }
    FloatTrapsOff(const FloatTrapsOff&) = delete;
    FloatTrapsOff& operator=(const FloatTrapsOff&) = delete;

private:
    int m_traps;
};
