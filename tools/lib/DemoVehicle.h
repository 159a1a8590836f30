// The demo game's ground vehicle: its line read into the game's GameSpec, the objects
// it is made of (its assets, which the map loads, and its entity, which stands in its
// region and comes and goes with it) and what drives it: its state machine puts it on
// its loop, its region's drive trigger opens its throttle, and the controller steers
// it for the point ahead on the loop every update.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/lib/DemoGame.h"
#include "tools/lib/DemoPlayer.h"
#include "tools/lib/MapWriter.h"

namespace demo {

// The vehicles' GUIDs (second word; the first is kGameGuid): a block of
// kVehicleGuids for each, its entity first.
constexpr uint32_t kVehicleGuidBase = 0xC140;
constexpr uint32_t kVehicleGuids = 0x10;
constexpr int kMostVehicles = 2;
inline uint32_t VehicleEntityGuid(int i) { return kVehicleGuidBase + kVehicleGuids * static_cast<uint32_t>(i); }
// Its loop, a path of the same points with the first repeated at the end.
inline uint32_t VehiclePathGuid(int i) { return VehicleEntityGuid(i) + 10; }

// The vehicle line (tools/lib/DemoVehicleSpec.h); false with `known` unset for any
// other keyword.
bool ParseVehicleLine(const std::vector<std::string>& words, GameSpec* spec, std::string* why, bool* known);

// The vehicles' assets, each a file of its own, in load order (what an object names
// comes first): the controller names, the body's look, mesh and model template, the
// loop's path, the state machine and the entity template. Their entities are not
// among them.
std::vector<PlayerObject> VehicleAssets(const GameSpec& spec);

// Adds the vehicles standing in region `region` to its content: the list of their
// assets, which the region loads, and their entities; and its "OnRegionLoaded" event
// switches them on, standing.
void VehicleRegionContent(const GameSpec& spec, int region, fixture::RegionContent& content);

// The enter actions of region `region`'s drive trigger: they open its vehicles'
// throttles. Not the region's "OnRegionLoaded" event: that comes on the frame the
// loader's thread happens to finish, so how far a vehicle had driven by a later frame
// (and the saved game that holds it) would hang on the machine's speed, where the
// player's walk into the trigger comes on a frame the game fixes.
fixture::Nodes VehicleStartActions(const GameSpec& spec, int region);

// The loop's length (m), round the points and back to the first.
float VehicleLoopLength(const GameVehicle& vehicle);

}  // namespace demo
