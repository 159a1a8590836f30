// The demo game's ground vehicle as the game section states it (tools/lib/DemoGame.h
// lists every line); tools/lib/DemoVehicle.cpp reads the line and writes its objects.
// Line:
//   vehicle REGION SX SY SZ RIDE RRGGBB SPEED X Y X Y X Y ...
//       a box body of the full size (SX across, SY long, SZ high) and colour, its
//       underside RIDE above the ground on four wheels at the corners of its
//       footprint (drawn dark, RIDE in radius), that drives at SPEED m/s round the
//       closed loop through the points (at least three, all in the region), starting
//       on the first facing the second. It comes and goes with its region.
#pragma once
#include <array>
#include <vector>

namespace demo {

struct GameVehicle {
    int region = 0;
    std::array<float, 3> size{1, 1, 1};
    float ride = 0.2f;
    uint32_t rgb = 0;
    float speed = 1.0f;
    std::vector<std::array<float, 2>> loop;  // the points, the first not repeated
};

// The wheels are drawn this wide (m), standing just outside the body's sides.
constexpr float kWheelWidth = 0.16f;
// The body's mass (kg): the supports carry it; nothing else takes its weight.
constexpr float kVehicleMass = 50.0f;
// How far ahead along the loop it steers for, in seconds of its speed.
constexpr float kVehicleLeadTime = 0.6f;
// Its tightest turn and the turn its full lock gives at its speed (m).
constexpr float kVehicleMinTurn = 0.8f;
constexpr float kVehicleFullLockTurn = 1.25f;

}  // namespace demo
