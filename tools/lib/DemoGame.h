// The demo game's world as the disc source states it: regions, boxes, lights, sky
// and sun, region sets, triggers, the player's start and the tone, parsed from the
// game section's plain lines, and the files that hold the world: the game, the map,
// its regions with their static boxes, lights and triggers, and what the boxes are
// made of (meshes, collision meshes, model templates, checker materials).
//
// The section's lines (metres, degrees, colours as RRGGBB; names declared before use):
//   gravity X Y Z
//   sky RRGGBB
//   sun HEADING PITCH INTENSITY RRGGBB
//   region NAME X0 Y0 X1 Y1 RRGGBB           its floor, top at height 0
//   box REGION SX SY SZ RRGGBB X Y Z         X Y Z: the centre of its base
//   mark REGION SX SY RRGGBB X Y             a marking on the floor: drawn, never collided with
//   light REGION X Y Z RADIUS RRGGBB         a point light
//   set NAME REGION [REGION] [start]         a region set of the group "Main"
//   trigger REGION NAME X Y Z SX SY SZ ACTION [SET]
//                                            ACTION: load-set SET, bell, save or drive
//   player X Y Z HEADING SPEED RRGGBB
//   tone FREQUENCY SECONDS
//   loading RRGGBB WIDTH HEIGHT              the start-up loading screen's panel: a checker
//                                            of the colour, centred, in interface units
// and the moving things' lines of tools/lib/DemoWorldSpec.h and the vehicle's of
// tools/lib/DemoVehicleSpec.h.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tools/lib/DataFileWriter.h"
#include "tools/lib/DemoVehicleSpec.h"
#include "tools/lib/DemoWorldSpec.h"
#include "tools/lib/MapWriter.h"

namespace demo {

struct Colour {
    uint8_t r = 0, g = 0, b = 0;
    // 0xAARRGGBB, opaque.
    uint32_t Argb() const { return 0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | b; }
    bool operator==(const Colour& o) const { return r == o.r && g == o.g && b == o.b; }
};

using Vec3 = std::array<float, 3>;

// A stretch of ground: its floor spans [x0, x1] x [y0, y1] at height 0.
struct GameRegion {
    std::string name;
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    Colour colour;
};

// A static box standing in a region: full size, colour and the centre of its base.
struct GameBox {
    int region = 0;
    Vec3 size{1, 1, 1};
    Colour colour;
    Vec3 position{0, 0, 0};
    bool marking = false;  // drawn a centimetre high; nothing collides with it
};

// A marking's height above the floor.
constexpr float kMarkHeight = 0.01f;

struct GameLight {
    int region = 0;
    Vec3 position{0, 0, 0};
    float radius = 4.0f;
    Colour colour;
};

struct GameSet {
    std::string name;
    std::vector<int> regions;  // one or two
};

// What entering a trigger does, by name; the map's scripts carry it out.
struct GameTrigger {
    int region = 0;
    std::string name;
    Vec3 position{0, 0, 0};  // the centre of the box's base
    Vec3 size{1, 1, 1};
    std::string action;  // "load-set", "bell", "save" or "drive"
    int set = -1;        // load-set: the set it asks for
};

struct GamePlayer {
    Vec3 position{0, 0, 0};
    float heading = 0.0f;  // degrees about +Z, 0 facing +Y
    float speed = 4.0f;    // metres a second
    Colour colour;
};

struct GameTone {
    float frequency = 880.0f;
    float seconds = 0.5f;
};

// The panel the start-up loading screen shows while the game loads.
struct GameLoading {
    bool present = false;
    Colour colour;
    float width = 0.0f, height = 0.0f;
};

struct GameSpec {
    bool present = false;  // the source has a game section
    Vec3 gravity{0, 0, -9.8f};
    Colour sky{128, 176, 224};
    // The sun: heading and pitch in degrees, intensity, colour.
    float sunHeading = 45.0f, sunPitch = -60.0f, sunIntensity = 1.0f;
    Colour sun{255, 240, 208};
    std::vector<GameRegion> regions;
    std::vector<GameBox> boxes;
    std::vector<GameLight> lights;
    std::vector<GameSet> sets;
    int startSet = 0;
    std::vector<GameTrigger> triggers;
    GamePlayer player;
    GameTone tone;
    GameLoading loading;
    WorldSpec world;
    std::vector<GameVehicle> vehicles;
};

// The names of the trigger actions the game section knows.
extern const char* const kTriggerActions[4];

// One line of the game section, already split into words (the keyword first). False
// with the reason (without the line number) for anything it does not understand;
// names used must be declared on earlier lines.
bool ParseGameLine(const std::vector<std::string>& words, GameSpec* spec, std::string* why);
// What the whole section must hold once read; false with the reason.
bool CheckGameSpec(const GameSpec& spec, std::string* why);
// A line of the moving things (tools/lib/DemoWorldSpec.h); false with `known` unset
// for a keyword that is not one of theirs.
bool ParseWorldLine(const std::vector<std::string>& words, GameSpec* spec, std::string* why, bool* known);

// The GUIDs the game's files take (first word kGameGuid).
constexpr uint32_t kGameGuid = 0xDE310000u;
constexpr uint32_t kMapGuid = 0x1;
constexpr uint32_t kEnvironmentGuid = 0x2;
constexpr uint32_t kBellsGuid = 0x3;
// The opaque material template every box's material names: a texture on stage 0.
constexpr uint32_t kMaterialTemplateGuid = 0x10;
// The collision-mask set of the world's one surface kind (bits kWorldCollisionBits).
constexpr uint32_t kMaskSetGuid = 0x14;
// The map's one outdoor room and the room set holding it.
constexpr uint32_t kRoomGuid = 0x4;
constexpr uint32_t kRoomSetGuid = 0x5;
inline uint32_t RegionGuid(int region) { return 0x100u + static_cast<uint32_t>(region); }
inline uint32_t TriggerGuid(int trigger) { return 0x7000u + static_cast<uint32_t>(trigger); }
// Where the statics' assets' GUIDs start (second word), one of each per static:
// the regions' floors first, then the boxes in source order, then the sky.
constexpr uint32_t kMeshBase = 0x1000;
constexpr uint32_t kTemplateBase = 0x2000;
constexpr uint32_t kMaterialSetBase = 0x3000;
constexpr uint32_t kMaterialBase = 0x4000;
constexpr uint32_t kTextureBase = 0x5000;
constexpr uint32_t kStaticBase = 0x6000;
// The id of a region set of the group "Main" (the map's start set 0 names none).
inline uint32_t RegionSetId(int set) { return 1u + static_cast<uint32_t>(set); }
// A light's prefab.
inline uint32_t LightGuid(int light) { return 0x8000u + static_cast<uint32_t>(light); }
// The collision category of every static box: what walkers stand on.
constexpr uint32_t kWorldCollisionBits = 0x1;
// The map's room reaches this far past every region's extent and below the floor;
// above the highest thing placed it reaches kRoomHeadroom. Walkers and the camera
// anywhere on the route are in it, and the physics moves only bodies in a room.
constexpr float kRoomMargin = 5.0f;
constexpr float kRoomHeadroom = 20.0f;
// The room's box (min x, y, z, max x, y, z), within the coordinates' limits.
std::array<float, 6> RoomBox(const GameSpec& spec);
// The external variable that counts the bell's rings.
constexpr const char* kBellsVariable = "demo.bells";

// What the scripts of other writers put into the world's files; null: empty events.
struct GameHooks {
    // The "OnEnter" event of a trigger.
    std::function<void(fixture::DataFileWriter&, const GameTrigger&)> triggerEnter;
    // One of the map's events (by its index).
    std::function<void(fixture::DataFileWriter&, int index)> mapEvent;
    // Adds what stands in a region (by its index) to its content.
    std::function<void(int region, fixture::RegionContent&)> regionContent;
    // Adds objects to the map's own groups (the player and its scripts).
    std::function<void(std::vector<fixture::GroupRecord>&)> mapGroups;
    // One of the game's events (by its index), and objects for the game's groups.
    std::function<void(fixture::DataFileWriter&, int index)> gameEvent;
    std::function<void(std::vector<fixture::GroupRecord>&)> gameGroups;
    // Whether a region (by its index) has a navigation mesh, and its block; null: no
    // region has one.
    std::function<void(fixture::DataFileWriter&, int region)> regionNavMesh;
    std::function<bool(int region)> regionHasNavMesh;
};

// The files of the game (relative path, bytes): the game with the map as its
// default, the settings (one profile, one saved game, one capture buffer) and the
// bell counter; the map (preset 1, gravity, environment, group "Main" with the
// sets, a room set of one outdoor room over every region, the surface table that
// contacts take their response from); each region with its floor, boxes, lights and
// triggers; the meshes, shapes, templates, materials and checker textures of the
// boxes.
std::vector<std::pair<std::string, std::vector<uint8_t>>> GameFiles(const GameSpec& spec,
                                                                     const GameHooks& hooks = {});

// The file name of an object: "<dir>/<A><B>.<ext>" with each GUID word in eight
// upper-case hexadecimal digits.
std::string FileName(const char* dir, uint32_t a, uint32_t b, const char* ext);

}  // namespace demo
