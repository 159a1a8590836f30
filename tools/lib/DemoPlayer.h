// The demo's player: an entity of a template with a biped controller, a two-node
// box model carried by a simulated biped and walked by a looping clip, a tone it can
// sound, and a state machine that turns the nunchuk stick into the biped's speed
// scale and heading every frame. Every object is written by this folder's writers.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/lib/DataFileWriter.h"
#include "tools/lib/DemoGame.h"
#include "tools/lib/StateMachineWriter.h"

namespace demo {

// The state machine's first state (slot 0) and the sub-handle of the controller
// template's name.
constexpr uint32_t kWalkStateSub = 0x00030000u;
constexpr uint32_t kBipedNameSub = 0x00010000u;

// What the caller decides; the GUIDs are the caller's to keep unique on the disc.
struct PlayerSpec {
    // The entity's and its template's name, and the template's flags (0x40: it sets
    // off triggers).
    std::string name = "Player";
    uint8_t templateFlags = 0x40;
    std::array<float, 3> start = {0.0f, 0.0f, 0.0f};
    float heading = 0.0f;        // degrees, 0 faces +Y, 90 faces -X
    float speed = 4.0f;          // m/s of the walk clip at speed scale 1
    uint32_t colour = 0xFF8000;  // 0xRRGGBB
    float toneHz = 880.0f;
    float toneSeconds = 1.0f;
    // The collision-mask bits the body stands on and walks against (the floors' and
    // walls' masks must carry one of them), and those its contacts report.
    uint32_t hitMask = 0x1;
    // The material template the body's material names: an opaque one that shows the
    // texture on stage 0 (by default the demo world's, which its boxes share).
    std::array<uint32_t, 2> materialTemplate = {kGameGuid, kMaterialTemplateGuid};
    // The collision-mask set the body collides as (by default the world's).
    std::array<uint32_t, 2> maskSet = {kGameGuid, kMaskSetGuid};
    uint32_t guidA = 0x0DE30000u;  // the first GUID word of every object
    struct {
        uint32_t entity = 1, entityTemplate = 2, controllerNames = 3, modelTemplate = 4, mesh = 5, clip = 6,
                 animation = 7, soundData = 8, soundEffect = 9, soundGroup = 10, stateMachine = 11, texture = 12,
                 material = 13, materialSet = 14, skin = 15;
    } guid;
    // More states of the player's machine in slots 1 on (slot 0, Walk's, is skipped),
    // and the state the machine starts in (the entity's stored state).
    std::vector<std::optional<fixture::StateData>> states;
    uint32_t initialState = kWalkStateSub;
    // More actions the Walk state's update runs, after the stick's.
    fixture::Nodes updateActions;
};

// Box half sizes (x, y, z) of the player, metres; the body is a sphere of the
// largest horizontal half size, the box stands on the sphere's lowest point.
constexpr float kPlayerHalfWidth = 0.4f;
constexpr float kPlayerHalfHeight = 0.5f;
// The walk clip: one second, a key every 20 ticks.
constexpr int kWalkTicks = 600;
constexpr int kWalkFrameTicks = 20;
// The tone's sample rate: all sample data plays at this rate.
constexpr int kToneRate = 22050;

// Stick inputs the state machine reads (the nunchuk's stick is the left stick) and
// the controller variables it writes.
constexpr int kStickMagnitudeButton = 26;
constexpr int kStickAngleButton = 28;

// The machine's Walk state, and the game globals' update message its handlers answer.
fixture::StateRef WalkState(const PlayerSpec& spec);
fixture::EntryRef UpdateMessage();

// One object of the player: its type, GUID and name, and what writes its block(s).
struct PlayerObject {
    uint32_t typeId = 0;
    uint32_t a = 0, b = 0;
    std::string name;
    std::function<void(fixture::DataFileWriter&)> body;
};

// The objects in load order (what an object refers to comes before it): the
// controller names, the body's texture (one colour, the player's), material,
// material set and skin, the mesh, model template, clip, animation, sound data,
// group, effect, state machine, entity template and the entity placed at the start.
std::vector<PlayerObject> PlayerObjects(const PlayerSpec& spec);

// The object's block(s) in a plain data file (what the object's own reader reads).
std::vector<uint8_t> BlockFile(const PlayerObject& object);
// The object as a disc object file (header and block).
std::vector<uint8_t> ObjectFile(const PlayerObject& object);

// The tone's samples: a sine of the player's tone pitch, amplitude 12000, faded in and
// out over 2 ms so that it starts and ends without a click.
std::vector<int16_t> ToneSamples(const PlayerSpec& spec);

// 0xRRGGBB to the mesh's 5-6-5 vertex colour.
uint16_t Colour565(uint32_t rgb);

}  // namespace demo
