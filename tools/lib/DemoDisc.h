// The demo disc: a readable source text (configuration values and the lines of the
// health-and-safety pages) turned into the disc folder the programs boot from.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tools/lib/DemoGame.h"

namespace demo {

// The fifteen language short names, in the engine's language order.
extern const char* const kLanguageShortNames[15];
// The four region short names, in the engine's region order.
extern const char* const kRegionShortNames[4];

struct RegionOffer {
    int defaultLanguage = 0;
    std::vector<int> offered;  // language values
};

struct DemoSource {
    int region = 0;
    RegionOffer regions[4];
    // Engine and game configuration values by key ("engine.max_controllers", ...).
    std::map<std::string, double> values;
    // Warning page lines per language value: [0] the main page, [1] the extra page.
    std::map<int, std::vector<std::string>> pages[2];
    // The lines after a line "game": the demo game's world (absent without one).
    GameSpec game;
};

// Lines of "key arguments..."; '#' starts a comment; the line "game" starts the game
// section, whose lines ParseGameLine reads. False with a message naming
// the line for anything it does not understand.
bool ParseDemoSource(const std::string& text, DemoSource* out, std::string* error);

// The configuration object's data file ("Configurations/0000000100000001.cfg").
std::vector<uint8_t> WriteConfiguration(const DemoSource& source);
// The renderer configuration (version 99) and what it names: a default renderer
// with one render buffer and one render bin for an opaque material type and pass,
// the pass and the material type, and the debug font (rendered from the host font,
// with its page texture, material and template); as (relative path, bytes).
std::vector<std::pair<std::string, std::vector<uint8_t>>> RendererFiles();
// One warning page as a picture container: the lines drawn on a plain card, a
// coloured band along the top (another colour for the EU variant).
std::vector<uint8_t> WriteWarningPage(const std::vector<std::string>& lines, bool eu);

// Writes every file of the disc below `folder` (made as needed). False with a
// message when a file cannot be written.
bool WriteDemoDisc(const DemoSource& source, const std::string& folder, std::string* error);

// The files WriteDemoDisc writes, as (relative path, bytes): with a game section,
// the playable game (PlayableGameFiles), or the world alone with the scripts the
// `hooks` write when they are given.
std::vector<std::pair<std::string, std::vector<uint8_t>>> DemoDiscFiles(const DemoSource& source,
                                                                        const GameHooks* hooks = nullptr);

}  // namespace demo
