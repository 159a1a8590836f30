// The embedded frame buffer's clear.
#include "sdk/gx/efb.h"

#include <cstring>

namespace gxsw {

void ClearEfb() {
    Efb& efb = EFB();
    std::memset(efb.colorStore, 0, sizeof efb.colorStore);
    std::memset(efb.depthStore, 0, sizeof efb.depthStore);
}

}  // namespace gxsw
