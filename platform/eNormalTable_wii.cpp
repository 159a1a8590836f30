// The normal table, filled before main: 256 directions along a spiral from the
// south pole to the north pole of the unit sphere.
#include "platform/eNormalTable.h"

#include <cmath>

signed char eNormalTable::s_normalTable[kNumNormals][3] = {};
// The table above is zero before any unit's start-up runs, so filling it here is safe.
bool eNormalTable::s_bInitialized = eNormalTable::Initialize();

namespace {

signed char ToByte(double v) {
    double s = v * 64.0;
    if (s > 127.0) s = 127.0;
    if (s < -127.0) s = -127.0;
    return static_cast<signed char>(static_cast<int>(s));  // toward zero
}

}  // namespace

bool eNormalTable::Initialize() {
    const double pi = 3.14159265358979323846;
    for (int i = 0; i < kNumNormals; ++i) {
        const double z = -1.0 + 2.0 * i / 255.0;
        const double a = 2.0 * pi * std::sqrt(256.0) * i / 255.0;
        const double r = std::sqrt(1.0 - z * z);
        s_normalTable[i][0] = ToByte(r * std::cos(a));
        s_normalTable[i][1] = ToByte(r * std::sin(a));
        s_normalTable[i][2] = ToByte(z);
    }
    return true;
}
