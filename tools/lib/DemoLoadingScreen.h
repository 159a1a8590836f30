// The demo's start-up loading screen, shown while the game's own file loads: a dialog
// of one sprite widget, a panel centred on the screen whose texture is a checker of
// the game section's loading colour (ColourTexture: the colour in the top-left and
// bottom-right quarters, three fifths of it in the other two). The screen's
// "OnLoadingScreenStarted" event opens the dialog full screen; it closes when the
// screen's pool is emptied after the load.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tools/lib/DemoGame.h"

namespace demo {

// The start-up screen shares the game's GUID (1, 1). Its assets' GUIDs (second word;
// the first is kGameGuid): texture, material template, material, sprite, dialog.
constexpr uint32_t kLoadingAssetBase = 0xC000;

// The screen's file and the files of what it shows; none without a loading line.
std::vector<std::pair<std::string, std::vector<uint8_t>>> LoadingScreenFiles(const GameSpec& spec);

}  // namespace demo
