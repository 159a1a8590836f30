// The demo game's planning creature: a walking box of its own colour that guards a
// post in its region until the external variable `demo.call` calls it to the bell.
// Its goal planner (planner tasks on the disc) chooses by that variable between
// walking to the bell and walking back to its post; each walk is a path found over
// the region's navigation mesh (written here from the region's floor less its boxes)
// that the creature's controller steers along. Reaching the bell, it rings it and
// puts the variable back, so the planner sends it home.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tools/lib/DemoGame.h"
#include "tools/lib/DemoPlayer.h"
#include "tools/lib/NavMeshWriter.h"
#include "tools/lib/ScriptWriter.h"

namespace demo {

// The creature's GUIDs (second word; the first is kGameGuid): its body's objects
// from the base on (the entity first), then the call variable, the point of the post
// and the planner tasks.
constexpr uint32_t kCreatureGuidBase = 0xC160;
constexpr uint32_t kCreatureEntityGuid = kCreatureGuidBase;
constexpr uint32_t kCallGuid = 0xC170;
constexpr uint32_t kPostGuid = 0xC171;
constexpr uint32_t kLifeTaskGuid = 0xC178;    // compound: choose, again and again
constexpr uint32_t kChooseTaskGuid = 0xC179;  // compound: answer the call, or guard the post
constexpr uint32_t kToBellTaskGuid = 0xC17A;  // primitive: walk into the bell's trigger
constexpr uint32_t kToPostTaskGuid = 0xC17B;  // primitive: walk back to the post, wait there
// The external variable that calls the creature to the bell (1) or leaves it at its
// post (0).
constexpr const char* kCallVariable = "demo.call";
// The radius its paths keep from every wall and corner of the mesh (the engine adds
// its margin), the height under a path's ends that finds the mesh, the seconds of
// path it steers ahead, and how often (ticks) a walk asks whether it is done.
constexpr float kCreaturePathRadius = 0.6f;
constexpr float kCreaturePathHeight = 2.0f;
constexpr float kCreatureLeadTime = 0.25f;
constexpr int32_t kCreatureCheckTicks = 60;
// A walk shorter than this (metres) is no walk: the creature is there.
constexpr float kCreatureArrived = 0.1f;

// `creature REGION X Y HEADING SPEED RRGGBB` (tools/lib/DemoWorldSpec.h): false with
// the reason.
bool ParseCreatureLine(const std::vector<std::string>& words, GameSpec* spec, std::string* why);

// The creature's body: a player-like box of the creature's colour walking at its
// speed, whose machine plays the walk and leaves steering to the planner.
PlayerSpec CreatureBody(const GameSpec& spec);

// In load order: the point of the post, the planner tasks (the walk to the bell names
// the region's bell trigger) and the body's objects; nothing without a creature.
std::vector<PlayerObject> CreatureObjects(const GameSpec& spec);

// The call variable's file, and the variable in the game's variable group (type 359).
std::vector<std::pair<std::string, std::vector<uint8_t>>> CreatureFiles(const GameSpec& spec);
void CreatureGameGroups(const GameSpec& spec, std::vector<fixture::GroupRecord>& groups);

// Map start: the creature switched on, given its goal and started on it (on a network
// client only switched on: the host plans for it).
fixture::Nodes CreatureStartActions(const GameSpec& spec);
// What calls it (as the save pad's capture starts to be saved): the variable to 1.
fixture::Nodes CreatureCallActions(const GameSpec& spec);

// The walkable floor of a region as navigation-mesh triangles: its floor less every
// box standing in it, cut on the lines of the boxes' sides into rectangles of two
// triangles each; the sides of the floor and of the boxes are constrained edges.
// Empty for a region that holds no creature.
std::vector<fixture::NavTri> RegionNavMesh(const GameSpec& spec, int region);
bool RegionHasNavMesh(const GameSpec& spec, int region);

}  // namespace demo
