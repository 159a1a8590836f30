// Writes game and loading-screen files: the game's block in any version from 30 to
// 52 with its records in file order, the 48 events in the order the file holds
// them, and the loading screen's block in versions 1 to 3.
#pragma once
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "tools/lib/DataFileWriter.h"

namespace fixture {

using GUIDWords = std::pair<uint32_t, uint32_t>;

// Writes the event block of one game event (by its index); null writes an empty
// version-2 event.
using GameEventWriter = std::function<void(DataFileWriter&, int index)>;

struct GameBlock {
    uint32_t version = 52;
    std::vector<GUIDWords> maps;
    GUIDWords defaultMap{0, 0};
    GUIDWords spareLoadingScreen{0, 0};  // from version 31
    GUIDWords defaultLoadingScreen{0, 0};
    std::vector<GUIDWords> loadingScreens;
    // Old games' camera effects (before version 38): this many null references.
    int cameraEffects = 0;
    GameEventWriter event;
    // The settings' block (the writer opens and closes it); without one a block of
    // version 1, which the game steps over.
    std::function<void(DataFileWriter&)> settings;
    // The owned array of streamed-cinematic configuration groups (from version 44);
    // null writes none.
    std::function<void(DataFileWriter&)> cinematicConfigGroups;
    // The reference record of the entity template that prefabs leave out (from
    // version 47); null writes the null record.
    std::function<void(DataFileWriter&)> excludedEntityTemplate;
    // The factory's groups with their objects (count first); null writes none.
    std::function<void(DataFileWriter&)> groups;
};

// The game settings' block (version 11) with no variable sets, tables, header values
// or region titles: only the counts of profiles, save games and capture buffers.
struct GameSettingsRecord {
    int32_t profiles = 1;
    int32_t saveGames = 1;
    int32_t captureBuffers = 1;
};
void WriteGameSettings(DataFileWriter& w, const GameSettingsRecord& s);

// The event indices in the order a game block holds them, each with the first
// version that carries it.
struct GameEventSlot {
    int index;
    uint32_t since;
};
const std::vector<GameEventSlot>& GameEventFileOrder();

// The game's block (the factory part named "Game", no groups, every reference null).
void WriteGameBlock(DataFileWriter& w, const GameBlock& g);
// A game's file: GUID (1, 1), type 100.
std::vector<uint8_t> GameFile(const GameBlock& g);

// A loading screen's block: the factory part, from version 2 the group list (`groups`
// writes it; empty when null), from 3 the event (an empty one when null), before that
// a null reference.
void WriteLoadingScreenBlock(DataFileWriter& w, uint32_t version, const std::function<void(DataFileWriter&)>& event,
                             const std::function<void(DataFileWriter&)>& groups = nullptr);
std::vector<uint8_t> LoadingScreenFile(uint32_t guidA, uint32_t guidB, uint32_t version,
                                       const std::function<void(DataFileWriter&)>& event = nullptr,
                                       const std::function<void(DataFileWriter&)>& groups = nullptr);

}  // namespace fixture
