// Opaque colours the light and particle tests share (alpha first, as eColor takes them).
#pragma once
#include "math/eColor.h"

namespace fixture {

inline const eColor kWhite(255, 255, 255, 255), kBlack(255, 0, 0, 0), kRed(255, 255, 0, 0), kBlue(255, 0, 0, 255);

}  // namespace fixture
