// The game object's own costs: building and taking down the game with its pools and
// groups, reading a version-52 game block whose 48 events hold one action each, and
// handing the streamed-cinematic memory to the other slot. No peer library does
// this work: the figures stand alone.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "core/cFile.h"
#include "game/gcConfiguration.h"
#include "game/gcGame.h"
#include "game/gcStreamedCinematic.h"
#include "tests/support/DiscFolder.h"
#include "tools/lib/GameWriter.h"
#include "tools/lib/ScriptWriter.h"

namespace {

using namespace fixture;

// The default configuration sizes the pools, as at start-up.
struct Configured {
    Configured() { gcConfiguration::Create(); }
    ~Configured() {
        delete gcGame::s_pGame;
        gcConfiguration::Uninitialize();
    }
};

void BM_GameCreateAndDelete(benchmark::State& state) {
    Configured configured;
    for (auto _ : state) {
        gcGame* game = gcGame::Create();
        benchmark::DoNotOptimize(game);
        delete game;
    }
}
BENCHMARK(BM_GameCreateAndDelete)->Unit(benchmark::kMicrosecond);

void BM_GameBlockReadVersion52(benchmark::State& state) {
    Configured configured;
    DiscFolder disc;
    cFile::SetDataDirectory("");
    GameBlock g;
    for (uint32_t i = 0; i < 16; ++i) g.maps.push_back({0x10, i + 1});
    g.loadingScreens = {{0x20, 1}, {0x20, 2}};
    g.event = [](DataFileWriter& w, int index) { Event(w, 2, {Return(Num(static_cast<float>(index)))}); };
    const std::vector<uint8_t> file = GameFile(g);
    disc.Write("Games/0000000100000001.gam", file);
    gcGame* game = gcGame::Create();
    if (!game) {
        state.SkipWithError("no game");
        return;
    }
    for (auto _ : state) {
        if (!game->Load()) {
            state.SkipWithError("the game did not load");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(file.size()));
}
BENCHMARK(BM_GameBlockReadVersion52)->Unit(benchmark::kMicrosecond);

void BM_ResetNextCinematicPoolsAlternating(benchmark::State& state) {
    Configured configured;
    gcGame* game = gcGame::Create();
    if (!game) {
        state.SkipWithError("no game");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(game->ResetNextCinematicPools());
        gcStreamedCinematic::s_nStreamedCinematic ^= 1;
    }
    gcStreamedCinematic::s_nStreamedCinematic = 0;
}
BENCHMARK(BM_ResetNextCinematicPoolsAlternating);

}  // namespace
