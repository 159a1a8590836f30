// libFuzzer target for the game's (its settings' block included), the loading
// screen's, the map's and a region's data blocks: byte 0 modulo 4 chooses which (0:
// the game's file, 1: a loading screen's, 2: a map's, 3: a region's with its static
// instances, light instances, prefab templates and prefabs), the rest is the file.
// The game is made afresh in the "Game" pool and loaded; the loading screen is loaded
// through the game into the loading/cinematic pool, the map into the map pools sized
// by its header's preset, the region into slot 0 of a well-formed map, then added to
// the world, taken out and deleted. Whatever the bytes, a load either fails, leaving
// nothing behind (no loading screen, no map, an empty slot, a game marked as failed),
// or gives an object whose lists hold what their counts said; every object registered
// meanwhile goes again with the game.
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
#include "game/gcGameSettings.h"
#include "game/gcLoadingScreen.h"
#include "game/gcMap.h"
#include "game/gcGameGlobals.h"
#include "game/gcPrefab.h"
#include "game/gcRegion.h"
#include "game/gcStaticInstance.h"
#include "physics/ePhysics.h"
#include "scene/eStaticModelTemplate.h"
#include "tests/fuzz/fuzz_seed.h"
#include "tests/support/DiscFolder.h"
#include "tests/support/ObjectFiles.h"
#include "tools/lib/GameWriter.h"
#include "tools/lib/LightWriter.h"
#include "tools/lib/MapWriter.h"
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
    // The settings' block inside the game's, in every version it is read in.
    for (uint32_t version = 4; version <= 11; ++version) {
        GameBlock g;
        g.settings = [version](DataFileWriter& w) {
            w.Begin(version).S32(2).S32(3);
            if (version >= 8) w.S32(2);
            w.S32(0).S32(0);
            if (version >= 7) w.S32(0);
            if (version >= 5) w.S32(0).S32(0);
            if (version >= 7) w.S32(0);
            w.S32(1).Reference(0, 0, 0).U32(0x10001);
            if (version >= 9) w.S32(1).Reference(0, 0, 0).U32(0x10002);
            const int titles = version <= 9 ? 2 : 4;
            if (version >= 11) w.S32(titles);
            for (int i = 0; i < titles; ++i) w.Reference(0, 0, 0).U32(0x10003 + i);
            w.End();
        };
        fuzzseed::Write(dir, "seed-game-settings-" + std::to_string(version), Tagged(0, GameFile(g)));
    }
    for (uint32_t version : {1u, 2u, 3u})
        fuzzseed::Write(dir, "seed-loading-" + std::to_string(version),
                        Tagged(1, LoadingScreenFile(0x20, 1, version,
                                                    [](DataFileWriter& w) { Event(w, 2, {Return(Num(3))}); })));
    for (uint32_t version : {16u, 19u, 21u, 22u, 23u}) {
        MapBlock m;
        m.version = version;
        m.groups = {{"Main", {{0x11, {{0, 1}, {0, 2}}}, {0x12, {{0, 3}}}}}};
        m.startRegionSet = 0x12;
        m.event = [](DataFileWriter& w, int index) { Event(w, 2, {Return(Num(static_cast<float>(index)))}); };
        fuzzseed::Write(dir, "seed-map-" + std::to_string(version), Tagged(2, MapFile(0x30, 1, m, version % 3)));
    }
}

// A region of every kind of content the region's block places: static instances (the
// template named is not on the disc), game light instances in two layouts, a prefab
// template and prefabs naming it, in the region and base versions that read differently.
std::vector<uint8_t> SeedRegion(uint32_t version, uint32_t baseVersion, uint32_t prefabVersion) {
    RegionContent c;
    StaticInstanceBlock s;
    s.templateType = eStaticModelTemplate::Type()->GetTypeId();
    s.templateGuid = {0x50, 1};
    s.scale = 0.0f;
    c.groups.push_back({kStaticInstanceGroupTypeId,
                        {{kStaticInstanceTypeId, {0x41, 1}, "Static", [s](DataFileWriter& w) { WriteStaticInstance(w, s); }}}});
    GroupRecord lights{630, {}};
    for (uint32_t lightVersion : {10u, 13u}) {
        light::Instance i;
        i.version = lightVersion;
        lights.objects.push_back({light::kGameLightInstanceId, {0x42, lightVersion}, "Lamp",
                                  [i, lightVersion](DataFileWriter& w) {
                                      light::WriteGameLightInstanceBlock(w, lightVersion, i, true);
                                  }});
    }
    c.groups.push_back(lights);
    PrefabEntryRecord entry;
    entry.objectType = eStaticModelTemplate::Type()->GetTypeId();
    entry.object = {0x50, 1};
    c.groups.push_back({kPrefabTemplateGroupTypeId,
                        {{kPrefabTemplateTypeId, {0x43, 1}, "Arrangement", [entry](DataFileWriter& w) {
                              WritePrefabTemplate(w, "Arrangement", {entry, std::nullopt, entry});
                          }}}});
    PrefabBlock p;
    p.version = prefabVersion;
    p.templateGuid = {0x43, 1};
    p.overrides = {std::nullopt, entry};
    if (prefabVersion <= 3) p.oldObjects.push_back([](DataFileWriter& w) { w.Object(0x1234).Begin(1).U32(7).End(); });
    c.groups.push_back({kPrefabGroupTypeId,
                        {{kPrefabTypeId, {0x44, 1}, "Prefab", [p](DataFileWriter& w) { WritePrefab(w, p); }}}});
    if (version <= 3) c.oldObjects.push_back([](DataFileWriter& w) { w.Object(0x1234).Begin(1).U32(7).End(); });
    return RegionFile(0x40, 1, version, baseVersion, c);
}

void WriteRegionSeeds(const char* dir) {
    const uint32_t forms[][3] = {{3, 3, 1}, {4, 5, 2}, {4, 8, 3}, {4, 11, 4}};
    for (const auto& f : forms)
        fuzzseed::Write(dir, "seed-region-" + std::to_string(f[0]) + "-" + std::to_string(f[1]),
                        Tagged(3, SeedRegion(f[0], f[1], f[2])));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* seeds = getenv("FUZZ_SEED_DIR")) {
        WriteSeeds(seeds);
        WriteRegionSeeds(seeds);
    }
    // The configuration sizes the game's pools; regions' entities need the globals
    // and the physics.
    gcConfiguration::Create();
    static cDynamicMemPool globalsPool("FuzzGlobals", 1u << 18, 0, 1.0f);
    new (&globalsPool, __FILE__, __LINE__) gcGameGlobals(nullptr);
    if (!ePhysics::Initialize()) abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static DiscFolder disc;
    // The folder is the disc itself: paths start at its root.
    cFile::SetDataDirectory("");
    const int kind = data[0] % 4;
    const char* const paths[] = {"Games/0000000100000001.gam", "LoadingScreens/0000002000000001.ls",
                                 "Maps/0000003000000001.map", nullptr};
    if (kind == 3) {
        disc.Write(DiscName(gcRegion::Type(), cGUID(0x40, 1)), data + 1, size - 1);
        disc.Write(paths[2], MapFile(0x30, 1, MapBlock(), gcConfig::kPresetNoRegions));
    } else {
        disc.Write(paths[kind], data + 1, size - 1);
    }
    const int registered = cManager::GetCount();

    gcGame* g = gcGame::Create();
    if (!g) abort();
    if (kind == 0) {
        const bool loaded = g->Load();
        // A load that reports success never leaves a half-read game behind.
        if (loaded && g->DidLoadFail()) abort();
        if (loaded) {
            // The settings hold what their counts allowed, sized by their reset.
            gcGameSettings& settings = g->GetSettings();
            if (settings.GetNumProfiles() > gcGameSettings::kMaxProfiles ||
                settings.GetNumCaptureBuffers() > gcGameSettings::kMaxCaptureBuffers ||
                settings.GetNumSaveGames() > gcGameSettings::kMaxSaveGames)
                abort();
            if (settings.GetNumProfiles() &&
                (!settings.ProfileGetHeader(gcGameSettings::kListSize - 1) ||
                 settings.GetSaveBufferBytes() < gcGameSettings::kMinSaveBufferSize))
                abort();
            // Lists hold exactly what they read.
            for (int i = 0; i < g->GetMaps().GetSize(); ++i) (void)g->GetMaps()[i].IsValid();
            for (int i = 0; i < g->GetLoadingScreens().GetSize(); ++i) (void)g->GetLoadingScreens()[i].IsValid();
            // The events run (at most as far as their bodies go; none loop here).
            gcEventParams params;
            gcEventStackData stack;
            (void)g->GetEvent(gcGame::kOnGameStarted).Apply(params, stack);
        }
    } else if (kind == 1) {
        gcLoadingScreen* screen = g->LoadLoadingScreen(cGUID(0x20, 1));
        if (screen) {
            if (gcLoadingScreen::s_pLoadingScreen != screen || screen->GetGUID() != cGUID(0x20, 1)) abort();
            if (screen->GetReferenceMask() != gcGame::kLoadingScreenMask) abort();
        } else if (gcLoadingScreen::s_pLoadingScreen ||
                   g->GetLoadingPool(gcGame::kPoolMain).GetAllocator()->GetUsedSize() != 0) {
            abort();
        }
    } else if (kind == 3) {
        gcMap* map = g->LoadMap(cGUID(0x30, 1), false);
        if (!map) abort();
        gcRegion* region = map->LoadRegion(cGUID(0x40, 1), 0, true);
        if (region) {
            if (map->GetLoadedRegion(0) != region) abort();
            if (!region->AddToWorld() || !region->IsAddedWorld()) abort();
            // A prefab has an instance slot and an entry per entry of its template,
            // and none without one.
            if (cGroup* prefabs = region->FindGroup(gcPrefab::Type()))
                for (cObject* o = prefabs->GetFirst(); o; o = prefabs->GetNext(o)) {
                    const gcPrefab* prefab = static_cast<gcPrefab*>(o);
                    const gcPrefabTemplate* tmpl = prefab->m_template.Get();
                    const int count = tmpl ? tmpl->m_entries.GetSize() : 0;
                    if (prefab->m_instances.GetSize() != count || prefab->m_entries.GetSize() != count) abort();
                }
            if (!region->RemoveFromWorld() || region->IsAddedWorld()) abort();
            map->DeleteRegion(0);
        }
        if (map->GetLoadedRegion(0)) abort();
    } else {
        // Start regions are asked for: none of them is on the disc.
        gcMap* map = g->LoadMap(cGUID(0x30, 1), true);
        if (!map && gcMap::s_pMap) abort();
        if (map) {
            if (gcMap::s_pMap != map || map->GetUserData() > 3) abort();
            for (int i = 0; i < map->GetRegionSetGroups().GetSize(); ++i)
                if (const gcRegionSetGroup* group = map->GetRegionSetGroups().Get(i))
                    for (int k = 0; k < group->GetSets().GetSize(); ++k) (void)group->GetRegionSet(k);
            gcEventParams params;
            gcEventStackData stack;
            (void)map->GetEvent(gcMap::kOnMapStarted).Apply(params, stack);
        }
    }
    delete g;
    if (gcLoadingScreen::s_pLoadingScreen || gcGame::s_pGame || gcMap::s_pMap) abort();
    if (cManager::GetCount() != registered) abort();
    return 0;
}
