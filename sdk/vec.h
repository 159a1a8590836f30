// Plain vector records the SDK libraries pass around (controller reports, the Home
// Button menu cursor, matrix helpers).
#pragma once
#include "sdk/types.h"

struct Vec2 {
    f32 x, y;
};

struct Vec {
    f32 x, y, z;
};
