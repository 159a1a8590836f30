// The demo game whole: the world of the game section with the player standing in
// it and the scripts that make it play (map start, the triggers, the memory-card
// machine under the player's walk state).
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tools/lib/DemoGame.h"
#include "tools/lib/DemoPlayer.h"

namespace demo {

// Where the player's objects' GUIDs start (second word; the first is kGameGuid).
constexpr uint32_t kPlayerGuidBase = 0xB000;

// The player the game section describes, its objects' GUIDs on the game's disc.
PlayerSpec GamePlayer(const GameSpec& spec);

// The game's files (as GameFiles) with the player's and the scripts.
std::vector<std::pair<std::string, std::vector<uint8_t>>> PlayableGameFiles(const GameSpec& spec);

}  // namespace demo
