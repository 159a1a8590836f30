// The demo game's moving things, as the game section states them (tools/lib/DemoGame.h
// lists every line); tools/lib/DemoWorld.cpp reads these lines and writes their
// objects. Lines:
//   crate REGION SX SY SZ MASS RRGGBB X Y    a box the player can push: full size,
//                                            kilograms, colour, the centre of its base
#pragma once
#include <array>
#include <cstdint>
#include <vector>

namespace demo {

struct GameCrate {
    int region = 0;
    std::array<float, 3> size{1, 1, 1};
    float mass = 1.0f;
    uint32_t rgb = 0;                      // 0xRRGGBB
    std::array<float, 3> position{0, 0, 0};  // the centre of its base
};

struct WorldSpec {
    std::vector<GameCrate> crates;
};

}  // namespace demo
