// Number conversions of the script nodes.
#include "script/gcScriptUtil.h"

#include "core/cFloatBits.h"

#include <climits>
#include <cmath>

// Converts floats to ints without undefined results: NaN and range tests run before the cast, and
// rounding goes through them too.
int gcTruncate(float x) {
    if (cIsNaN(x)) return INT_MIN;
    if (x >= 2147483648.0f) return INT_MAX;
    if (x <= -2147483648.0f) return INT_MIN;
    return static_cast<int>(x);
}

int gcRound(float x) { return std::signbit(x) ? gcTruncate(x - 0.5f) : gcTruncate(x + 0.5f); }
