// Quantisation registers: the host has no paired-single unit, so the settings are
// only kept for the host to read back.
#include "sdk/os_gqr.h"

#include "sdk/hostcontrol_hbm.h"

namespace {

host::GQRSetting s_gqr[8] = {};

}  // namespace

void OSSetGQR(u32 reg, u32 type, u32 scale) {
    // Register 0 is the plain float conversion the compiler relies on.
    if (reg == 0 || reg >= 8) return;
    s_gqr[reg].type = type;
    s_gqr[reg].scale = scale;
    ++s_gqr[reg].sets;
}

namespace host {

GQRSetting GetGQR(int reg) { return reg >= 0 && reg < 8 ? s_gqr[reg] : GQRSetting{}; }

void ResetGQR() {
    for (GQRSetting& g : s_gqr) g = {};
}

}  // namespace host
