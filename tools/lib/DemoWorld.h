// The demo game's moving things: their lines read into the game's WorldSpec, the
// objects each is made of (written by this folder's writers, loaded by the map after
// the player's) and the script nodes that start them when the map starts.
#pragma once
#include <cstdint>
#include <vector>

#include "tools/lib/DemoGame.h"
#include "tools/lib/DemoPlayer.h"
#include "tools/lib/ScriptWriter.h"

namespace demo {

// Where the moving things' GUIDs start (second word; the first is kGameGuid): their
// controller names, then a block of kWorldItemGuids GUIDs for each thing in turn.
constexpr uint32_t kWorldGuidBase = 0xC000;
constexpr uint32_t kWorldItemGuids = 0x10;
// The entity of crate `i` (a block's first GUID names its entity).
inline uint32_t CrateEntityGuid(int i) {
    return kWorldGuidBase + kWorldItemGuids * (1u + static_cast<uint32_t>(i));
}

// The ball's block of GUIDs, after the crates'.
inline uint32_t BallGuid() { return kWorldGuidBase + kWorldItemGuids * kWorldItemGuids; }
// The ball's entity template (what B spawns).
inline uint32_t BallTemplateGuid() { return BallGuid() + 1; }
// The block of the burst the ball's hit makes, after the ball's; its first GUID names
// its entity template.
inline uint32_t BurstGuid() { return BallGuid() + kWorldItemGuids; }

// Every moving thing's objects, in load order (what an object names comes first);
// their entities stand in the map's entity group beside the player.
std::vector<PlayerObject> WorldObjects(const GameSpec& spec);

// What the map's start adds: each moving thing switched on.
fixture::Nodes WorldStartActions(const GameSpec& spec);

// What the player's machine adds to its every update: B throws the ball.
fixture::Nodes WorldPlayerActions(const GameSpec& spec);

}  // namespace demo
