// The running game captured and restored with 1,000 run-time spawned entities in its
// map (time per capture or restore, bytes used), and a network update pass over those
// entities when nothing changed against a full-state pass. No peer library does this
// work: the figures stand alone.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/cEnumeration.h"
#include "core/cFile.h"
#include "core/cManager.h"
#include "core/cStream.h"
#include "entity/gcEntity.h"
#include "entity/gcEntityTemplate.h"
#include "entity/gcReplicationVisitor.h"
#include "game/gcConfiguration.h"
#include "game/gcGame.h"
#include "game/gcGameGlobals.h"
#include "game/gcGameSettings.h"
#include "game/gcMap.h"
#include "physics/ePhysics.h"
#include "script/gcNamedSet.h"
#include "tests/support/DiscFolder.h"
#include "tests/support/ObjectFiles.h"
#include "tests/support/PlatformFixture.h"
#include "tools/lib/GameWriter.h"
#include "tools/lib/MapWriter.h"

namespace {

// Measures saving, restoring and network-writing a populated game. Each benchmark function builds
// its own CaptureWorld, whose constructor writes the game and map files, loads them and spawns the
// entities. Captures and restores go through the game settings, each call followed by
// HandleSaveGame(). The network benchmarks bypass the settings and send the entities through a
// replication visitor into a memory stream.
constexpr int kEntities = 1000;
constexpr uint32_t kMap = 0xBE8401u;

// Aborts because the set-up runs in a constructor, which has no benchmark state to report an error
// to.
[[noreturn]] void Fail(const char* what) {
    fprintf(stderr, "bench_game_capture: %s\n", what);
    abort();
}

// A game running a map without regions, its capture buffers sized for the entities,
// and 1,000 spawns of one template with four script variables, each spawn with its
// own values, placement and time scale; a quarter of them active.
struct CaptureWorld {
    CaptureWorld() {
        fixture::StartFrames(&frontEnd);
        gcConfiguration::Create();
        // The sizes are set after the configuration exists and before the game is created from it.
        gcConfig::s_pInstance->nDynamicInstanceSize = 16u << 20;
        gcConfig::s_pInstance->nGameCaptureSize = 1 << 20;
        gcConfig::s_pInstance->nMapCaptureSize = 0x4000;
        cFile::SetDataDirectory("");
        // The pointer is not kept here; the destructor deletes the object through s_pInstance.
        new (&globalsPool, __FILE__, __LINE__) gcGameGlobals(nullptr);
        if (!ePhysics::Initialize()) Fail("physics");
        fixture::GameBlock g;
        // The same map GUID names the entry in the game block, the file on disc and the LoadMap
        // call; all three must agree.
        g.maps = {{0, kMap}};
        disc.Write("Games/0000000100000001.gam", fixture::GameFile(g));
        disc.Write(fixture::DiscName(gcMap::Type(), cGUID(0, kMap)),
                   fixture::MapFile(0, kMap, fixture::MapBlock(), gcConfig::kPresetNoRegions));
        game = gcGame::Create();
        if (!game || !game->Load()) Fail("the game");
        // The number of buffers is set before the Reset that follows, which is given the pool the
        // settings themselves live in.
        Settings().SetNumCaptureBuffers(1);
        Settings().Reset(cMemPool::GetPoolFromPtr(&Settings()), true);
        map = game->LoadMap(cGUID(0, kMap), false);
        if (!map) Fail("the map");
        map->SetFlag(gcMap::kFlagRunning, true);

        names = static_cast<cEnumeration*>(cEnumeration::New(&pool, nullptr));
        // Four entries, one for each script variable; the float set's size and the loop that fills
        // in the values below rely on the same count.
        for (int i = 0; i < 4; ++i) names->CreateSubObject(cEnumerationEntry::Type(), nullptr);
        names->SetGUID(cGUID(0xBE84, 1));
        cManager::Add(names);
        names->SetFlags(cObject::kLoaded);
        tmpl = static_cast<gcEntityTemplate*>(gcEntityTemplate::New(&pool, nullptr));
        tmpl->SetGUID(cGUID(0xBE84, 2));
        cManager::Add(tmpl);
        tmpl->SetFlags(cObject::kLoaded);
        tmpl->m_nInstanceBlockSize = 1u << 13;
        auto* set = static_cast<gcFloatSet*>(gcFloatSet::New(&pool, tmpl));
        set->m_enumeration = cHandleT<cEnumeration>(names);
        set->m_values.SetSize(4, 0.0f);
        tmpl->m_variableSets.Add(set);
        for (int i = 0; i < kEntities; ++i) {
            // Each spawn gets a GUID of its own by adding its index to the base.
            gcEntity* e =
                tmpl->CreateDynamicInstance(cGUID(0xBE850000u + i, 0), gcInitialState(), 0, cHandleT<gcEntity>());
            if (!e) Fail("a spawn");
            mOCS at = mOCS::Identity();
            // Rows of 40, two units apart: entity 85 stands in column 5 of row 2, at (10, 4, 0).
            at.position = mVec3(static_cast<float>(i % 40) * 2.0f, static_cast<float>(i / 40) * 2.0f, 0.0f);
            e->SnapTo(at, true, true, false);
            // Time scales cycle through 0.5, 1.5 and 2.5.
            e->SetTimeScale(0.5f + static_cast<float>(i % 3));
            // Values differ from the template's zeros in most slots and vary between neighbours:
            // entity 5 gets 5, 6, 0, 1.
            for (int k = 0; k < 4; ++k) e->GetVariables()[0][k] = static_cast<float>((i + k) % 7);
            if (i % 4 == 0) e->Activate(true, false);
            entities.push_back(e);
        }
    }
    // Users go before what they use: the entities first, then the game, then the template and the
    // enumeration it refers to. The pools are members and outlive this body, so everything
    // allocated from them has to be deleted here.
    ~CaptureWorld() {
        gcEntity::DestroyAllDynamic();
        gcEntity::FreeAllDestroyed();
        delete game;
        delete tmpl;
        delete names;
        ePhysics::Uninitialize();
        delete gcGameGlobals::s_pInstance;
        fixture::StopFrames(frontEnd);
    }
    gcGameSettings& Settings() { return game->GetSettings(); }
    // The capture's length: the buffer without its zeroes at the end.
    int CaptureBytes() {
        const unsigned char* b = Settings().GetCaptureBuffer(0);
        // Counts down from the full size to the last non-zero byte; a buffer of nothing but zeros
        // gives 0.
        int n = Settings().GetCaptureBufferSize();
        while (n > 0 && b[n - 1] == 0) --n;
        return n;
    }

    eVideoPlatform::eFrontEnd frontEnd;
    fixture::DiscFolder disc;
    cDynamicMemPool globalsPool{"BenchCaptureGlobals", 1u << 18, 0, 1.0f};
    cDynamicMemPool pool{"BenchCapture", 1u << 20, 0, 1.0f};
    gcGame* game = nullptr;
    gcMap* map = nullptr;
    cEnumeration* names = nullptr;
    gcEntityTemplate* tmpl = nullptr;
    std::vector<gcEntity*> entities;
};

void BM_Capture(benchmark::State& state) {
    CaptureWorld w;
    for (auto _ : state) {
        w.Settings().Capture(0);
        w.Settings().HandleSaveGame();
        if (!w.Settings().IsCaptureAvailable(0)) {
            state.SkipWithError("the capture failed");
            break;
        }
        // Cleared so that the check in the next iteration can only be passed by that iteration's
        // own capture.
        w.Settings().SetCaptureAvailable(0, false);
    }
    w.Settings().SetCaptureAvailable(0, true);
    state.counters["bytes"] = w.CaptureBytes();
    state.counters["entities"] = kEntities;
}
BENCHMARK(BM_Capture)->Name("game capture 1000 entities")->Unit(benchmark::kMillisecond);

void BM_Restore(benchmark::State& state) {
    CaptureWorld w;
    // Captured once, outside the timing; every iteration restores this same state.
    w.Settings().Capture(0);
    w.Settings().HandleSaveGame();
    // An error raised ahead of the loop makes the library run no iterations of it.
    if (!w.Settings().IsCaptureAvailable(0)) state.SkipWithError("the capture failed");
    for (auto _ : state) {
        w.Settings().Restore(0);
        w.Settings().HandleSaveGame();
    }
    int spawned = 0;
    // The entities form a ring, so the walk ends on returning to the first one, and a null first
    // entity means there are none. The ring is used because the pointers in w.entities date from
    // before the restores.
    for (gcEntity* e = gcEntity::s_pFirstEntity; e;) {
        spawned += e->IsDynamicInstance() ? 1 : 0;
        e = e->GetNextEntityInRing();
        if (e == gcEntity::s_pFirstEntity) break;
    }
    if (spawned != kEntities) state.SkipWithError("the restore lost entities");
    state.counters["bytes"] = w.CaptureBytes();
    state.counters["entities"] = spawned;
}
BENCHMARK(BM_Restore)->Name("game restore 1000 entities")->Unit(benchmark::kMillisecond);

// One network update of every entity to connection 0; the bytes written.
int NetPass(CaptureWorld& w, std::vector<uint8_t>& buffer, bool full) {
    ++gcReplicationGroup::s_nUpdateCount;
    // Each pass writes from the start of the same buffer, so the byte count is that of one pass.
    cOutStream out(buffer.data(), static_cast<int>(buffer.size()), false);
    out.SetFullPrecision(false);  // as network messages are written
    gcReplicationVisitor v(gcReplicationVisitor::kNetUpdateWrite);
    v.SetNetStream(&out, nwConnectionHandle(), full, false);
    v.SetNetConnection(0);
    for (gcEntity* e : w.entities) v.Visit(e);
    // An overflow comes back as -1, which NetUpdate() reports as an error.
    return out.IsOverflow() ? -1 : out.NumBytesWritten();
}

void NetUpdate(benchmark::State& state, bool full) {
    CaptureWorld w;
    // 2 MB, or about 2,097 bytes for each entity.
    std::vector<uint8_t> buffer(1 << 21);
    // Everything once, then the owed resends run out.
    for (int i = 0; i < 4; ++i) NetPass(w, buffer, i == 0);
    int bytes = 0;
    for (auto _ : state) {
        // Nothing moves or changes the entities between passes, so without the full flag this
        // measures the cost of finding nothing new.
        bytes = NetPass(w, buffer, full);
        benchmark::DoNotOptimize(bytes);
    }
    if (bytes < 0) state.SkipWithError("the stream overflowed");
    state.counters["bytes"] = bytes;
    state.counters["entities"] = kEntities;
}
// Both variants share the same warm-up and differ only in the flag passed to the timed passes.
void BM_NetUnchanged(benchmark::State& state) { NetUpdate(state, false); }
void BM_NetFull(benchmark::State& state) { NetUpdate(state, true); }
BENCHMARK(BM_NetUnchanged)->Name("entity net update 1000 unchanged")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NetFull)->Name("entity net update 1000 full state")->Unit(benchmark::kMicrosecond);

}  // namespace
