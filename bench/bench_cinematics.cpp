// Cinematics per frame: the map's update of 128 playing instances of 50-event
// cinematics (the most that play at once), and the streamed-cinematic queue's
// per-frame step and skip check while a full-screen streamed cinematic plays. No peer
// library does this work: the figures stand alone.
#include <benchmark/benchmark.h>

#include <vector>

#include "core/cFile.h"
#include "game/gcCinematic.h"
#include "game/gcCinematicInstance.h"
#include "game/gcConfiguration.h"
#include "game/gcGame.h"
#include "game/gcMap.h"
#include "game/gcStreamedCinematic.h"

namespace {

constexpr int kEvents = 50;
constexpr int kStep = 20;

// Sets up and tears down what both benchmarks run in. The configuration is created before the game
// and removed after it, and the destructor stops and frees the playing instances while the game
// and its pools still exist.
struct CinematicGame {
    CinematicGame() {
        gcConfiguration::Create();
        game = gcGame::Create();
    }
    ~CinematicGame() {
        // Stopping and freeing are separate steps: the first ends the instances, the second
        // releases the ones already ended, so the order matters.
        gcCinematicInstance::StopAll(true);
        gcCinematicInstance::FreeAllDestroyed();
        delete game;
        gcConfiguration::Uninitialize();
    }
    // A cinematic of `events` events one frame step apart, in the game's pool.
    gcCinematic* Cinematic(cBase* owner, int events) {
        cMemPool* pool = &game->GetGamePool(gcGame::kPoolMain);
        auto* c = static_cast<gcCinematic*>(gcCinematic::New(pool, owner));
        for (int i = 0; i < events; ++i) {
            auto* e = static_cast<gcCinematicEvent*>(gcCinematicEvent::New(pool, c));
            // Event i falls due at i * 20, so with 50 events the first is at 0 and the last at
            // 980.
            e->m_time = cTimeValue(i * kStep);
            c->m_events.Add(e);
        }
        // The caller owns the result and has to delete it before the game goes, as its memory
        // comes from the game's pool.
        return c;
    }
    gcGame* game = nullptr;
};

void BM_UpdateAll128Instances(benchmark::State& state) {
    CinematicGame g;
    if (!g.game) {
        state.SkipWithError("no game");
        return;
    }
    gcCinematic* c = g.Cinematic(nullptr, kEvents);
    int64_t updates = 0;
    for (auto _ : state) {
        // Freeing the last pass's instances and starting new ones is set-up work, so the clock is
        // stopped around it.
        state.PauseTiming();
        gcCinematicInstance::FreeAllDestroyed();
        // Counting from the number still playing tops the set up to the limit instead of asking
        // for more than can play.
        for (int i = gcCinematicInstance::GetNumPlaying(); i < gcCinematicInstance::kMaxPlaying; ++i)
            gcMap::PlayCinematic(c, cHandle(), 0.0f, false, true);
        state.ResumeTiming();
        // One play through: every event of every instance, then the stops.
        for (int f = 0; f < kEvents + 2; ++f) gcCinematicInstance::UpdateAll(kStep);
        // The 52 steps of 20 reach 1040, past the last event at 980, which leaves room for the
        // instances to end.
        updates += kEvents + 2;
    }
    state.counters["frames"] = benchmark::Counter(static_cast<double>(updates), benchmark::Counter::kIsRate);
    // Scales frames back to events: one pass adds 52 to updates, and 52 * 128 * 50 / 52 gives the
    // 6,400 events it covered.
    state.counters["events"] =
        benchmark::Counter(static_cast<double>(updates) * 128.0 * kEvents / (kEvents + 2), benchmark::Counter::kIsRate);
    delete c;
}
BENCHMARK(BM_UpdateAll128Instances)->Unit(benchmark::kMillisecond);

void BM_QueueStepWhileAStreamedCinematicPlays(benchmark::State& state) {
    CinematicGame g;
    if (!g.game) {
        state.SkipWithError("no game");
        return;
    }
    gcMap* map = g.game->CreateMap(cGUID(0, 0x3C0001u), gcConfig::kPresetRegions);
    gcStreamedCinematicConfig config(g.game);
    config.m_streamedCinematic = cGUID(0x30, 1);
    config.m_bFullscreen = true;
    gcStreamedCinematic* streamed = g.game->CreateStreamedCinematic(&config);
    if (!map || !streamed) {
        state.SkipWithError("no map or cinematic");
        return;
    }
    // This static holds the slot of the streamed cinematic in play. It outlives the benchmark, so
    // it is put back to 0 at the end.
    gcStreamedCinematic::s_nStreamedCinematic = streamed->GetSlot();
    for (int i = 0; i < kEvents; ++i) {
        // The pool is looked up from the streamed cinematic's own address, so its events are
        // allocated beside it.
        auto* e = static_cast<gcCinematicEvent*>(gcCinematicEvent::New(cMemPool::GetPoolFromPtr(streamed),
                                                                       &streamed->GetCinematic()));
        e->m_time = cTimeValue(i * kStep);
        streamed->GetCinematic().m_events.Add(e);
    }
    map->SetFlag(gcMap::kFlagCinematicInProgress | gcMap::kFlagCinematicFullscreen, true);
    gcCinematicInstance* instance = gcMap::PlayCinematic(&streamed->GetCinematic(), cHandle(), 1.0f, true, true);
    if (!instance) {
        state.SkipWithError("no instance");
        return;
    }
    for (auto _ : state) {
        // The loop makes no UpdateAll call, so the time is that of these two map calls and not of
        // stepping events.
        map->HandleStreamedCinematicLoading();
        map->HandleCinematicSkip();
    }
    gcStreamedCinematic::Delete(streamed);
    gcStreamedCinematic::s_nStreamedCinematic = 0;
}
BENCHMARK(BM_QueueStepWhileAStreamedCinematicPlays);

}  // namespace
