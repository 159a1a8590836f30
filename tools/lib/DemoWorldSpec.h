// The demo game's moving things, as the game section states them (tools/lib/DemoGame.h
// lists every line); tools/lib/DemoWorld.cpp reads these lines and writes their
// objects. Lines:
//   crate REGION SX SY SZ MASS RRGGBB X Y    a box the player can push: full size,
//                                            kilograms, colour, the centre of its base
//   ball RADIUS SPEED BOUNCE RRGGBB DECAL_SIZE DECAL_RRGGBB
//                                            what the B button throws: a ball of the
//                                            radius and colour, launched straight
//                                            ahead of the player at the speed (m/s),
//                                            keeping BOUNCE of its speed at a bounce;
//                                            its first hit leaves a square mark of the
//                                            size and colour on what it hit
//   sparks COUNT SPEED LIFE SIZE RRGGBB      the ball's first hit throws COUNT sparks
//                                            off what it hit, at SPEED m/s within 60
//                                            degrees of the surface's normal, falling,
//                                            each LIFE seconds long and SIZE m across
//   flash RADIUS SECONDS RRGGBB              and lights a point light of the radius and
//                                            colour there for SECONDS
//   creature REGION X Y HEADING SPEED RRGGBB a walking box of the colour guarding its
//                                            post (X Y, facing HEADING) until the
//                                            variable demo.call calls it to the bell
//                                            (the region's bell trigger, declared
//                                            before); it walks at SPEED m/s along paths
//                                            over the region's navigation mesh
//                                            (tools/lib/DemoCreature.h)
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

struct GameBall {
    bool present = false;
    float radius = 0.1f;
    float speed = 10.0f;
    float bounce = 0.5f;
    uint32_t rgb = 0;
    float decalSize = 0.5f;
    uint32_t decalRgb = 0;
};

struct GameSparks {
    bool present = false;
    int count = 0;
    float speed = 1.0f;
    float life = 1.0f;
    float size = 0.1f;
    uint32_t rgb = 0;
};

struct GameFlash {
    bool present = false;
    float radius = 1.0f;
    float seconds = 0.5f;
    uint32_t rgb = 0;
};

// How far the sparks' directions stray from the hit surface's normal, in degrees
// of heading and of pitch.
constexpr float kSparkSpread = 60.0f;
// What pulls the sparks down (m/s/s).
constexpr float kSparkFall = 9.8f;

// Where the ball leaves the player: this far ahead of its body's edge and above its
// centre.
constexpr float kBallAhead = 0.3f;
constexpr float kBallAbove = 0.8f;

struct GameCreature {
    bool present = false;
    int region = 0;
    std::array<float, 2> post{0, 0};
    float heading = 0.0f;  // degrees, 0 faces +Y, 90 faces -X
    float speed = 2.0f;
    uint32_t rgb = 0;
    int bell = -1;  // the bell trigger's index
};

struct WorldSpec {
    std::vector<GameCrate> crates;
    GameBall ball;
    GameSparks sparks;
    GameFlash flash;
    GameCreature creature;
};

}  // namespace demo
