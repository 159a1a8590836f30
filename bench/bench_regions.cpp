// Regions in a real map: a region of 2,000 static instances, 200 entities and 50
// triggers entering and leaving the map's world; a prefab's Reset over a template of
// 500 entries, with its instances kept and made anew; and one region of the pair
// changed end to end by the map's streaming handlers on the loader thread (removal,
// deletion, the load from the disc folder, installation and the events), frames
// stepped as soon as the loader is idle. The statics carry the tests' static geom (no
// mesh: the world takes them without culling data). No peer library does this work;
// the figures stand alone.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

#include "core/cFile.h"
#include "core/cGroup.h"
#include "core/cMemPool.h"
#include "entity/gcEntity.h"
#include "entity/gcEntityTemplate.h"
#include "game/gcBackgroundLoader.h"
#include "game/gcConfiguration.h"
#include "game/gcGame.h"
#include "game/gcGameGlobals.h"
#include "game/gcMap.h"
#include "game/gcPrefab.h"
#include "game/gcRegion.h"
#include "game/gcStaticInstance.h"
#include "game/gcTrigger.h"
#include "physics/ePhysics.h"
#include "scene/eStaticModelTemplate.h"
#include "tests/support/DiscFolder.h"
#include "tests/support/ObjectFiles.h"
#include "tests/support/PlatformFixture.h"
#include "tests/support/TestGeoms.h"
#include "tools/lib/GameWriter.h"
#include "tools/lib/MapWriter.h"
#include "tools/lib/ModelTemplateWriter.h"
#include "tools/lib/ScriptWriter.h"

namespace {

using namespace fixture;

constexpr uint32_t kMap = 0x3D0000u;
constexpr uint32_t kStaticTemplate = 0x3D0101u, kEntityTemplate = 0x3D0102u, kModelTemplate = 0x3D0103u;
constexpr uint32_t kPrefabTemplate = 0x3D0201u;
// Regions by the low word of their GUID: A stays, B and X take turns in slot 1, F is
// the full region and P the prefab's.
constexpr uint32_t kA = 0xA, kB = 0xB, kX = 0xE, kFull = 0xF, kPrefabRegion = 0x10;
constexpr int kStatics = 2000, kEntities = 200, kTriggers = 50, kPrefabEntries = 500;

InlineObject Static(uint32_t region, int i) {
    StaticInstanceBlock s;
    s.templateType = tStaticGeomTemplate::Type()->GetTypeId();
    s.templateGuid = {0, kStaticTemplate};
    s.geomType = tStaticGeom::Type()->GetTypeId();
    s.geomBody = [](DataFileWriter& w) { w.Begin(1).End(); };
    return {gcStaticInstance::Type()->GetTypeId(), {region, static_cast<uint32_t>(0x10000 + i)}, "Static",
            [s](DataFileWriter& w) { WriteStaticInstance(w, s); }};
}

// An entity of the map's template, spread over a grid, with its dynamic model.
InlineObject Entity(uint32_t region, int i) {
    const float x = static_cast<float>(i % 20) * 4.0f, z = static_cast<float>(i / 20) * 4.0f;
    return {gcEntity::Type()->GetTypeId(), {region, static_cast<uint32_t>(0x20000 + i)}, "Entity",
            [x, z](DataFileWriter& w) {
                w.Begin(17).ObjectBlock("Entity");
                w.Reference(gcEntityTemplate::Type()->GetTypeId(), 0, kEntityTemplate);
                w.Reference(0, 0, 0).U8(0).U8(0).U8(0).U8(0).U32(0);
                w.Vec3({x, 0, z}).Vec3({1, 0, 0}).Vec3({0, 1, 0}).Vec3({0, 0, 1});
                w.S32(0).Reference(0, 0, 0).U32(0);
                w.S32(0);
                w.End();
                WriteDynamicModel(w, DynamicModelData{});
            }};
}

// A box trigger switched on at entry, with empty events.
InlineObject Trigger(uint32_t region, int i) {
    const float x = static_cast<float>(i) * 8.0f;
    return {gcTrigger::Type()->GetTypeId(), {region, static_cast<uint32_t>(0x30000 + i)}, "Trigger",
            [x](DataFileWriter& w) {
                w.Begin(5).ObjectBlock("trigger");
                w.U8(1);
                for (int e = 0; e < 3; ++e) Event(w, 2, {});
                w.Begin(1).S32(0).F32(2.5f).Vec3({x, 0, 0});
                w.Vec3({4, 5, 6}).Vec3({1, 0, 0}).Vec3({0, 1, 0}).Vec3({0, 0, 1}).End();
                w.S32(2).Reference(0, 0, 0).S32(0).U32(0).U32(0);
                w.End();
            }};
}

std::vector<uint8_t> ContentRegion(uint32_t b, int statics, int entities, int triggers) {
    RegionContent c;
    GroupRecord s{kStaticInstanceGroupTypeId, {}}, e{gcEntityGroup::Type()->GetTypeId(), {}},
        t{gcTriggerGroup::Type()->GetTypeId(), {}};
    for (int i = 0; i < statics; ++i) s.objects.push_back(Static(b, i));
    for (int i = 0; i < entities; ++i) e.objects.push_back(Entity(b, i));
    for (int i = 0; i < triggers; ++i) t.objects.push_back(Trigger(b, i));
    c.groups = {s, e, t};
    return RegionFile(0, b, 4, 11, c);
}

std::vector<uint8_t> PrefabRegion(uint32_t b) {
    PrefabEntryRecord entry;
    entry.objectType = eStaticModelTemplate::Type()->GetTypeId();
    entry.object = {0, kModelTemplate};
    std::vector<std::optional<PrefabEntryRecord>> entries;
    for (int i = 0; i < kPrefabEntries; ++i) {
        entry.transform[0] = static_cast<float>(i);
        entries.push_back(entry);
    }
    RegionContent c;
    c.groups.push_back({kPrefabTemplateGroupTypeId,
                        {{kPrefabTemplateTypeId, {0, kPrefabTemplate}, "Arrangement",
                          [entries](DataFileWriter& w) { WritePrefabTemplate(w, "Arrangement", entries); }}}});
    PrefabBlock p;
    p.templateGuid = {0, kPrefabTemplate};
    c.groups.push_back(
        {kPrefabGroupTypeId, {{kPrefabTypeId, {1, 1}, "Prefab", [p](DataFileWriter& w) { WritePrefab(w, p); }}}});
    return RegionFile(0, b, 4, 11, c);
}

[[noreturn]] void Fail(const char* what) {
    fprintf(stderr, "bench_regions: %s\n", what);
    abort();
}

struct RegionWorld {
    RegionWorld() {
        fixture::StartFrames(&frontEnd);
        gcConfiguration::Create();
        // Region pools sized for the full region (the default configuration's hold a
        // few hundred objects).
        gcConfig::s_pInstance->nRegionPoolSize = 16u << 20;
        gcConfig::s_pInstance->CalcPresetSizes();
        cFile::SetDataDirectory("");
        new (&globalsPool, __FILE__, __LINE__) gcGameGlobals(nullptr);
        if (!ePhysics::Initialize()) Fail("physics");
        game = gcGame::Create();
        GameBlock g;
        g.maps = {{0, kMap}};
        disc.Write("Games/0000000100000001.gam", GameFile(g));
        if (!game || !game->Load()) Fail("game");
        for (uint32_t r : {kA, kB, kX}) Write(r, ContentRegion(r, kStatics / 10, kEntities / 10, kTriggers / 10));
        Write(kFull, ContentRegion(kFull, kStatics, kEntities, kTriggers));
        Write(kPrefabRegion, PrefabRegion(kPrefabRegion));
        MapBlock m;
        // No start set: the regions are loaded once the templates they name are there.
        m.groups = {{"G", {{0x10, {{0, kA}, {0, kX}}}, {0x11, {{0, kA}, {0, kB}}}}}};
        disc.Write(DiscName(gcMap::Type(), cGUID(0, kMap)), MapFile(0, kMap, m, gcConfig::kPresetNoRegions));
        map = gcMap::LoadBackground(cGUIDT<gcMap>(cGUID(0, kMap)), cGUIDT<gcLoadingScreen>(), 1);
        if (!map || !map->AddToWorld()) Fail("map");
        Objects();
    }
    ~RegionWorld() {
        gcBackgroundLoader::Get().OnExit();
        game->DeleteMap();
        delete game;
        ePhysics::Uninitialize();
        delete gcGameGlobals::s_pInstance;
        fixture::StopFrames(frontEnd);
    }
    void Write(uint32_t r, const std::vector<uint8_t>& file) { disc.Write(DiscName(gcRegion::Type(), cGUID(0, r)), file); }
    // The templates the regions name, kept by the map (made again after a deletion
    // took what only the deleted region used).
    void Objects() {
        const std::pair<const cType*, uint32_t> objects[] = {{tStaticGeomTemplate::Type(), kStaticTemplate},
                                                              {gcEntityTemplate::Type(), kEntityTemplate},
                                                              {eStaticModelTemplate::Type(), kModelTemplate}};
        for (const auto& [type, b] : objects)
            if (!map->FindObject(type, cGUID(0, b), false) && !map->CreateObject(type, cGUID(0, b), false, 0, true))
                Fail("template");
    }
    // The region in slot 1, loaded in the foreground after the streamed one left it.
    gcRegion* LoadIntoSlot1(uint32_t r) {
        if (map->GetLoadedRegion(1)) map->DeleteRegion(1);
        Objects();
        gcRegion* region = map->LoadRegion(cGUID(0, r), 1, true);
        if (!region) Fail("region");
        return region;
    }
    // One frame of the streaming handlers, once the loader is idle.
    void Frame() {
        while (gcBackgroundLoader::Get().IsRunning()) {
        }
        map->HandleSingleRegionLoading();
        map->HandleMultiRegionLoading(false);
    }

    eVideoPlatform::eFrontEnd frontEnd;
    cDynamicMemPool globalsPool{"BenchGlobals", 1u << 18, 0, 1.0f};
    DiscFolder disc;
    gcGame* game = nullptr;
    gcMap* map = nullptr;
};

RegionWorld& World() {
    static RegionWorld world;
    return world;
}

void BM_RegionEntersAndLeavesTheWorld(benchmark::State& state) {
    RegionWorld& w = World();
    gcRegion* region = w.LoadIntoSlot1(kFull);
    if (region->IsAddedWorld()) region->RemoveFromWorld();
    const std::pair<const cType*, int> counts[] = {
        {gcStaticInstance::Type(), kStatics}, {gcEntity::Type(), kEntities}, {gcTrigger::Type(), kTriggers}};
    for (const auto& [type, count] : counts) {
        const cGroup* group = region->FindGroup(type);
        int n = 0;
        for (cObject* o = group ? group->GetFirst() : nullptr; o; o = group->GetNext(o)) ++n;
        if (n != count) Fail("region content");
    }
    for (auto _ : state) {
        if (!region->AddToWorld() || !region->RemoveFromWorld()) Fail("add/remove");
    }
    state.counters["objects"] = kStatics + kEntities + kTriggers;
    w.map->DeleteRegion(1);
}
BENCHMARK(BM_RegionEntersAndLeavesTheWorld)->Unit(benchmark::kMicrosecond);

// Reset with every instance kept, as a template change or a pool reset runs it.
void BM_PrefabReset(benchmark::State& state) {
    RegionWorld& w = World();
    gcRegion* region = w.LoadIntoSlot1(kPrefabRegion);
    auto* prefab = dcast<gcPrefab*>(region->FindObject(gcPrefab::Type(), cGUID(1, 1), false));
    if (!prefab || prefab->m_instances.GetSize() != kPrefabEntries || !prefab->m_instances.Get(kPrefabEntries - 1))
        Fail("prefab");
    for (auto _ : state) prefab->Reset(&w.map->GetSlotPool(1), false);
    state.SetItemsProcessed(state.iterations() * kPrefabEntries);
    w.map->DeleteRegion(1);
}
BENCHMARK(BM_PrefabReset)->Unit(benchmark::kMicrosecond);

// The prefab's region read from the disc folder: its first Reset makes the 500
// instances (slot pools free only with their region, so this is how they are made
// anew). The deletion is not timed.
void BM_PrefabRegionLoad(benchmark::State& state) {
    RegionWorld& w = World();
    for (auto _ : state) {
        w.LoadIntoSlot1(kPrefabRegion);
        state.PauseTiming();
        w.map->DeleteRegion(1);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kPrefabEntries);
}
BENCHMARK(BM_PrefabRegionLoad)->Unit(benchmark::kMicrosecond);

// Slot 1 alternates between B and X (200 statics, 20 entities, 5 triggers each) while
// A stays in the world.
void BM_SingleRegionChange(benchmark::State& state) {
    RegionWorld& w = World();
    if (!w.map->GetLoadedRegion(0) || !w.map->GetLoadedRegion(1)) {
        const cGUIDT<gcRegion> start[2] = {cGUIDT<gcRegion>(cGUID(0, kA)), cGUIDT<gcRegion>(cGUID(0, kX))};
        w.Objects();
        if (!w.map->LoadRegionsBackground(start, true, true)) Fail("start set");
        w.Frame();
        if (!w.map->GetLoadedRegion(0) || !w.map->GetLoadedRegion(1)) Fail("start set loaded");
    }
    uint32_t next = w.map->GetLoadedRegion(1)->GetGUID().b == kX ? kB : kX;
    int frames = 0;
    for (auto _ : state) {
        const cGUIDT<gcRegion> pair[2] = {cGUIDT<gcRegion>(cGUID(0, kA)), cGUIDT<gcRegion>(cGUID(0, next))};
        if (!w.map->LoadRegionsBackground(pair, false, false)) Fail("request");
        do {
            w.Frame();
            ++frames;
        } while (w.map->GetNumPendingRegions() || w.map->GetFlag(gcMap::kFlagLoadingRegion));
        if (!w.map->GetLoadedRegion(1) || w.map->GetLoadedRegion(1)->GetGUID().b != next) Fail("change");
        next = next == kX ? kB : kX;
    }
    state.counters["frames"] = benchmark::Counter(frames, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SingleRegionChange)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
