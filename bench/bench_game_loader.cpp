// The loader's object-list job over 100 requests (50 distinct files, each asked for
// twice, 20 of them already in the map), on the loader thread and as the job body on
// the calling thread; and a small map with a region set loaded end to end by the
// game's LoadMap (preset from the header, pools re-sized, map read, start regions).
// No peer library does this work: the figures stand alone.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "core/cEnumeration.h"
#include "core/cFile.h"
#include "game/gcBackgroundLoader.h"
#include "game/gcConfiguration.h"
#include "game/gcGame.h"
#include "game/gcMap.h"
#include "game/gcRegion.h"
#include "tests/support/DiscFolder.h"
#include "tests/support/ObjectFiles.h"
#include "tools/lib/MapWriter.h"

namespace {

using namespace fixture;

// Shared by FreshMap, which passes this id to CreateMap, and by the LoadMap benchmark, which
// writes a map file under the same id.
constexpr uint32_t kMapLow = 0x3C0000u;
constexpr int kFiles = 50;
// With 50 files each asked for twice, 40 of the 100 requests name an object FreshMap has already
// loaded, 30 name a new one and 30 repeat one of those.
constexpr int kPreloaded = 20;

// Setup shared by the three benchmarks. The object files are written before the game is created,
// and disc, being a member, is destroyed only after the destructor body has deleted the game.
struct LoaderWorld {
    LoaderWorld() {
        gcConfiguration::Create();
        cFile::SetDataDirectory("");
        for (int i = 0; i < kFiles; ++i) {
            const cGUID guid(0xE0, static_cast<uint32_t>(i + 1));
            disc.Write(DiscName(cEnumeration::Type(), guid),
                       ObjectFile(false, cEnumeration::Type()->GetTypeId(), guid, "E", 0, [](auto& w) {
                           w.Begin(3);
                           WriteObjectBlock(w, "E");
                           w.S32(0).U8(0).S32(0);
                           WriteRef(w, NullRef(), false);
                           w.End();
                       }));
        }
        game = gcGame::Create();
        // The second half repeats the ids of the first under another mask: requests 0 and 50 both
        // name low word 1, with 0x40000 and 0x80000.
        for (int i = 0; i < 2 * kFiles; ++i) {
            gcMap::cObjectLoad r;
            r.m_pType = cEnumeration::Type();
            r.m_guid = cGUID(0xE0, static_cast<uint32_t>(i % kFiles + 1));
            r.m_nReferenceMask = i < kFiles ? 0x40000u : 0x80000u;
            requests.push_back(r);
        }
    }
    ~LoaderWorld() {
        // Teardown reverses the constructor: the game goes before the configuration that was
        // created ahead of it.
        delete gcGame::s_pGame;
        gcConfiguration::Uninitialize();
    }
    // A fresh map holding the first 20 objects already.
    bool FreshMap() {
        gcMap* map = game ? game->CreateMap(cGUID(0, kMapLow), gcConfig::kPresetRegions) : nullptr;
        if (!map) return false;
        // One failed preload fails the whole map, so a run never times a different mix of present
        // and absent objects.
        for (int i = 0; i < kPreloaded; ++i)
            if (!map->LoadObject(cEnumeration::Type(), cGUID(0xE0, static_cast<uint32_t>(i + 1)), 0, nullptr, false))
                return false;
        return true;
    }

    DiscFolder disc;
    gcGame* game = nullptr;
    std::vector<gcMap::cObjectLoad> requests;
};

void BM_ObjectListJobOnTheLoaderThread(benchmark::State& state) {
    LoaderWorld world;
    gcBackgroundLoader& loader = gcBackgroundLoader::Get();
    for (auto _ : state) {
        // Making the map and its 20 preloads stays off the clock.
        state.PauseTiming();
        const bool ready = world.FreshMap();
        state.ResumeTiming();
        if (!ready) {
            state.SkipWithError("no map");
            break;
        }
        // The wait is inside the timed part, so the figure covers the hand-over to the loader as
        // well as the loading, and the error flag is read only once the job has ended.
        loader.LoadObjects(static_cast<int>(world.requests.size()), world.requests.data());
        loader.WaitForFinish();
        if (loader.HasError()) {
            state.SkipWithError("an object did not load");
            break;
        }
    }
    // An item is a request, repeats included; the 100 is 2 * kFiles and has to change with it.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 100);
}
BENCHMARK(BM_ObjectListJobOnTheLoaderThread)->Unit(benchmark::kMicrosecond);

void BM_ObjectListJobOnTheCallingThread(benchmark::State& state) {
    LoaderWorld world;
    std::vector<gcMap::cObjectLoad> list = world.requests;
    for (auto _ : state) {
        state.PauseTiming();
        const bool ready = world.FreshMap();
        state.ResumeTiming();
        // The job is given no map, so FreshMap has to succeed first; the short circuit skips the
        // job when it does not.
        if (!ready || !gcBackgroundLoader::LoadObjectsThread(static_cast<int>(list.size()), list.data())) {
            state.SkipWithError("an object did not load");
            break;
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 100);
}
BENCHMARK(BM_ObjectListJobOnTheCallingThread)->Unit(benchmark::kMicrosecond);

void BM_SmallMapThroughLoadMap(benchmark::State& state) {
    LoaderWorld world;
    for (uint32_t r = 0x71; r <= 0x72; ++r)
        world.disc.Write(DiscName(gcRegion::Type(), cGUID(0, r)), RegionFile(0, r));
    MapBlock m;
    m.groups = {{"Main", {{0x5, {{0, 0x71}, {0, 0x72}}}}}};
    // Matches the set id in the group above, so regions 0x71 and 0x72 are the ones the map starts
    // with.
    m.startRegionSet = 0x5;
    world.disc.Write(DiscName(gcMap::Type(), cGUID(0, kMapLow)), MapFile(0, kMapLow, m, gcConfig::kPresetNoRegions));
    for (auto _ : state) {
        gcMap* map = world.game->LoadMap(cGUID(0, kMapLow), true);
        // A map that comes back without its start regions counts as a failure too.
        if (!map || !map->GetLoadedRegion(1)) {
            state.SkipWithError("the map did not load");
            break;
        }
        // Deleting is timed along with loading, and it lets the next pass load the map anew.
        world.game->DeleteMap();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_SmallMapThroughLoadMap)->Unit(benchmark::kMicrosecond);

}  // namespace
