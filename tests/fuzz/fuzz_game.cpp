// libFuzzer target for the game's and the loading screen's data blocks: byte 0
// chooses which (even: the game's file, odd: a loading screen's), the rest is the
// file. The game is made afresh in the "Game" pool and loaded; the loading screen is
// loaded through the game into the loading/cinematic pool. Whatever the bytes, a
// load either fails, leaving nothing behind (no loading screen, a game marked as
// failed), or gives an object whose lists hold what their counts said; every
// object registered meanwhile goes again with the game.
//
// Not part of the CMake build. scripts/fuzz-game.sh [seconds] builds it with
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -DENGINE_DEV=1
//           -DENGINE_HOST_ALLOC=1 -I. tests/fuzz/fuzz_game.cpp <the engine units>
// and runs it on a corpus kept in build-fuzz/ (outside the repository). With
// FUZZ_SEED_DIR set, a few well-formed files of each kind are written there first.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/cFile.h"
#include "core/cManager.h"
#include "game/gcConfiguration.h"
#include "game/gcGame.h"
#include "game/gcLoadingScreen.h"
#include "tests/fuzz/fuzz_seed.h"
#include "tests/support/DiscFolder.h"
#include "tools/lib/GameWriter.h"
#include "tools/lib/ScriptWriter.h"

namespace {

using namespace fixture;

std::vector<uint8_t> Tagged(uint8_t kind, const std::vector<uint8_t>& file) {
    std::vector<uint8_t> bytes(1, kind);
    bytes.insert(bytes.end(), file.begin(), file.end());
    return bytes;
}

void WriteSeeds(const char* dir) {
    for (uint32_t version : {30u, 36u, 40u, 44u, 50u, 52u}) {
        GameBlock g;
        g.version = version;
        g.maps = {{1, 2}, {3, 4}};
        g.defaultMap = {1, 2};
        g.loadingScreens = {{5, 6}};
        g.cameraEffects = version < 38 ? 1 : 0;
        g.event = [](DataFileWriter& w, int index) {
            Event(w, 2, {Return(Binary(0, Num(static_cast<float>(index)), Num(1)))});
        };
        fuzzseed::Write(dir, "seed-game-" + std::to_string(version), Tagged(0, GameFile(g)));
    }
    for (uint32_t version : {1u, 2u, 3u})
        fuzzseed::Write(dir, "seed-loading-" + std::to_string(version),
                        Tagged(1, LoadingScreenFile(0x20, 1, version,
                                                    [](DataFileWriter& w) { Event(w, 2, {Return(Num(3))}); })));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* seeds = getenv("FUZZ_SEED_DIR")) WriteSeeds(seeds);
    // The configuration sizes the game's pools.
    gcConfiguration::Create();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static DiscFolder disc;
    // The folder is the disc itself: paths start at its root.
    cFile::SetDataDirectory("");
    const bool game = (data[0] & 1) == 0;
    const char* path = game ? "Games/0000000100000001.gam" : "LoadingScreens/0000002000000001.ls";
    disc.Write(path, data + 1, size - 1);
    const int registered = cManager::GetCount();

    gcGame* g = gcGame::Create();
    if (!g) abort();
    if (game) {
        const bool loaded = g->Load();
        // A load that reports success never leaves a half-read game behind.
        if (loaded && g->DidLoadFail()) abort();
        if (loaded) {
            // Lists hold exactly what they read.
            for (int i = 0; i < g->GetMaps().GetSize(); ++i) (void)g->GetMaps()[i].IsValid();
            for (int i = 0; i < g->GetLoadingScreens().GetSize(); ++i) (void)g->GetLoadingScreens()[i].IsValid();
            // The events run (at most as far as their bodies go; none loop here).
            gcEventParams params;
            gcEventStackData stack;
            (void)g->GetEvent(gcGame::kOnGameStarted).Apply(params, stack);
        }
    } else {
        gcLoadingScreen* screen = g->LoadLoadingScreen(cGUID(0x20, 1));
        if (screen) {
            if (gcLoadingScreen::s_pLoadingScreen != screen || screen->GetGUID() != cGUID(0x20, 1)) abort();
            if (screen->GetReferenceMask() != gcGame::kLoadingScreenMask) abort();
        } else if (gcLoadingScreen::s_pLoadingScreen ||
                   g->GetLoadingPool(gcGame::kPoolMain).GetAllocator()->GetUsedSize() != 0) {
            abort();
        }
    }
    delete g;
    if (gcLoadingScreen::s_pLoadingScreen || gcGame::s_pGame) abort();
    if (cManager::GetCount() != registered) abort();
    return 0;
}
