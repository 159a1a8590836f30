// The step and angle the physics tests share.
#pragma once

namespace phystest {

// One frame at 60 Hz.
constexpr float kDt = 1.0f / 60.0f;
constexpr float kPi = 3.14159265f;

}  // namespace phystest
