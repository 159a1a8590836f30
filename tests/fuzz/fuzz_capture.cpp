// libFuzzer target for restoring the running game from outside bytes: a small real map
// (a region in the world with running timers and an active trigger, three run-time
// spawned entities carrying variables, a time scale) is captured once into capture
// buffer 1; each input then goes, by byte 0 modulo 3, (0) after that capture's header
// into capture buffer 0 and is restored, (1) whole into buffer 0 (header included)
// and restored, or (2) read as the region's saved state into the region.
// Whatever the bytes: nothing reads outside its buffer, the restore ends with its
// request flags cleared and the event-enable counter where it was, a map named by the
// bytes is only asked for (the running map stays), a capture of what the bytes left
// and a capture after restoring it have the same length, and putting the first
// capture back leaves exactly the objects the map had.
//
// Not part of the CMake build. scripts/fuzz-capture.sh [seconds] builds it with
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -DENGINE_DEV=1
//           -DENGINE_HOST_ALLOC=1 -I. tests/fuzz/fuzz_capture.cpp <the engine units>
// and runs it on a corpus kept in build-fuzz/ (outside the repository). With
// FUZZ_SEED_DIR set, the first capture and the region's state are written there first.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
#include "game/gcRegion.h"
#include "game/gcSaveHeaders.h"
#include "game/gcTimer.h"
#include "game/gcTrigger.h"
#include "physics/ePhysics.h"
#include "script/gcEvent.h"
#include "script/gcNamedSet.h"
#include "tests/fuzz/fuzz_seed.h"
#include "tests/support/DiscFolder.h"
#include "tests/support/ObjectFiles.h"
#include "tests/support/PlatformFixture.h"
#include "tools/lib/GameWriter.h"
#include "tools/lib/MapWriter.h"
#include "tools/lib/ScriptWriter.h"

namespace {

using namespace fixture;

constexpr uint32_t kMapA = 0xCA0001u, kMapB = 0xCA0002u, kRegion = 0xCA10u;
constexpr int kSpawns = 3;

InlineObject Timer(uint32_t b) {
    return {gcTimer::Type()->GetTypeId(), {0, b}, "Timer", [](DataFileWriter& w) {
                w.Begin(1).ObjectBlock("timer").U32(0).S32(6000);
                for (int e = 0; e < 4; ++e) Event(w, 2, {Return(Num(1))});
                w.End();
            }};
}

InlineObject Trigger(uint32_t b) {
    return {gcTrigger::Type()->GetTypeId(), {0, b}, "Trigger", [](DataFileWriter& w) {
                w.Begin(5).ObjectBlock("trigger");
                w.U8(1);
                for (int e = 0; e < 3; ++e) Event(w, 2, {Return(Num(1))});
                w.Begin(1).S32(0).F32(2.5f).Vec3({1, 2, 3});
                w.Vec3({4, 5, 6}).Vec3({1, 0, 0}).Vec3({0, 1, 0}).Vec3({0, 0, 1}).End();
                w.S32(2).Reference(0, 0, 0).S32(0).U32(0).U32(0);
                w.End();
            }};
}

struct World {
    DiscFolder disc;
    cDynamicMemPool pool{"FuzzCapture", 1u << 20, 0, 1.0f};
    gcGame* game = nullptr;
    gcMap* map = nullptr;
    gcRegion* region = nullptr;
    gcEntityTemplate* tmpl = nullptr;
    std::vector<unsigned char> first;  // the first capture, as buffer 1 holds it
    int objects = 0;                   // registered objects with the first capture in place
};

World* s_world = nullptr;

gcGameSettings& Settings() { return s_world->game->GetSettings(); }

std::vector<unsigned char> Buffer(int i) {
    const unsigned char* b = Settings().GetCaptureBuffer(i);
    return std::vector<unsigned char>(b, b + Settings().GetCaptureBufferSize());
}

void Put(int i, const std::vector<unsigned char>& bytes) {
    std::memcpy(Settings().GetCaptureBuffer(i), bytes.data(), bytes.size());
    Settings().SetCaptureAvailable(i, true);
}

// Runs a requested capture or restore as the map's frame does; a capture must succeed.
// With `frame`, a restore is followed by the next frame's region handlers, which take
// the target regions in.
void RunRequest(bool capture, bool frame = false) {
    if (capture) {
        Settings().Capture(0);
        Settings().HandleSaveGame();
        if (!Settings().IsCaptureAvailable(0) || Settings().GetCaptureFlags() != 0) {
            fprintf(stderr, "the capture failed (flags %x)\n", Settings().GetCaptureFlags());
            abort();
        }
    } else {
        Settings().Restore(0);
        Settings().HandleSaveGame();
        if (gcMap* map = gcMap::s_pMap; map && frame) {
            map->PostUpdate();
            map->WaitForBackgroundLoad(false);
        }
    }
}

gcEntityTemplate* MakeTemplate(cMemPool* pool) {
    auto* names = static_cast<cEnumeration*>(cEnumeration::New(pool, nullptr));
    for (int i = 0; i < 2; ++i) names->CreateSubObject(cEnumerationEntry::Type(), nullptr);
    names->SetGUID(cGUID(0xCA20, 1));
    cManager::Add(names);
    names->SetFlags(cObject::kLoaded);
    auto* t = static_cast<gcEntityTemplate*>(gcEntityTemplate::New(pool, nullptr));
    t->SetGUID(cGUID(0xCA20, 2));
    cManager::Add(t);
    t->SetFlags(cObject::kLoaded);
    t->m_nInstanceBlockSize = 1u << 16;
    auto* set = static_cast<gcFloatSet*>(gcFloatSet::New(pool, t));
    set->m_enumeration = cHandleT<cEnumeration>(names);
    set->m_values.SetSize(2, 0.0f);
    set->m_values[0] = 3.0f;
    t->m_variableSets.Add(set);
    return t;
}

void Build() {
    // The restore clears the screen; a frame copied whole would take most of the
    // time, so the copies cover a corner of it.
    static eVideoPlatform::eFrontEnd frontEnd;
    if (!StartFrames(&frontEnd)) abort();
    eVideoPlatform::s_renderMode.fbWidth = 16;
    eVideoPlatform::s_renderMode.efbHeight = 16;
    gcConfiguration::Create();
    gcConfig::s_pInstance->nGameCaptureSize = 0x8000;
    gcConfig::s_pInstance->nMapCaptureSize = 0x4000;
    static cDynamicMemPool globalsPool("FuzzCaptureGlobals", 1u << 18, 0, 1.0f);
    new (&globalsPool, __FILE__, __LINE__) gcGameGlobals(nullptr);
    if (!ePhysics::Initialize()) abort();

    s_world = new World;
    World& w = *s_world;
    cFile::SetDataDirectory("");
    GameBlock g;
    g.maps = {{0, kMapA}, {0, kMapB}};
    w.disc.Write("Games/0000000100000001.gam", GameFile(g));
    RegionContent c;
    c.groups = {{gcTimerGroup::Type()->GetTypeId(), {Timer(0xCA11), Timer(0xCA12)}},
                {gcTriggerGroup::Type()->GetTypeId(), {Trigger(0xCA13)}}};
    w.disc.Write(DiscName(gcRegion::Type(), cGUID(0, kRegion)), RegionFile(0, kRegion, 4, 11, c));
    for (uint32_t m : {kMapA, kMapB}) {
        MapBlock block;
        block.groups = {{"G", {{0x10, {{0, kRegion}}}}}};
        w.disc.Write(DiscName(gcMap::Type(), cGUID(0, m)), MapFile(0, m, block, gcConfig::kPresetNoRegions));
    }
    w.game = gcGame::Create();
    if (!w.game || !w.game->Load()) abort();
    Settings().SetNumCaptureBuffers(2);
    Settings().Reset(cMemPool::GetPoolFromPtr(&Settings()), true);
    w.map = w.game->LoadMap(cGUID(0, kMapA), false);
    if (!w.map) abort();
    w.map->SetFlag(gcMap::kFlagRunning, true);
    w.region = w.map->LoadRegion(cGUID(0, kRegion), 0, true);
    if (!w.region || !w.region->AddToWorld()) abort();
    auto* timer = dcast<gcTimer*>(w.region->FindObject(gcTimer::Type(), cGUID(0, 0xCA11), false));
    if (!timer) abort();
    timer->Activate(true, true);
    timer->SetElapsed(321);
    gcConfig::s_fUpdateTimeScale = 0.75f;

    w.tmpl = MakeTemplate(&w.pool);
    for (int i = 0; i < kSpawns; ++i) {
        gcEntity* e = w.tmpl->CreateDynamicInstance(cGUID(0xCA30 + i, 0), gcInitialState(), 0, cHandleT<gcEntity>());
        if (!e) abort();
        e->SetTimeScale(0.5f + i);
        e->GetVariables()[0][1] = 2.5f * i;
        e->Activate(true, false);
    }
    RunRequest(true);
    w.first = Buffer(0);
    Put(1, w.first);
    w.objects = cManager::GetCount();
}

// The bytes of a capture up to its last non-zero one.
size_t Used(const std::vector<unsigned char>& bytes) {
    size_t end = bytes.size();
    while (end > 0 && bytes[end - 1] == 0) --end;
    return end;
}

// The capture without its zeroes at the end.
std::vector<uint8_t> Trimmed(const std::vector<unsigned char>& bytes, size_t from) {
    size_t end = bytes.size();
    while (end > from && bytes[end - 1] == 0) --end;
    return std::vector<uint8_t>(bytes.begin() + static_cast<long>(from), bytes.begin() + static_cast<long>(end));
}

void WriteSeeds(const char* dir) {
    const World& w = *s_world;
    std::vector<uint8_t> tail = Trimmed(w.first, gcSaveGameHeader::kSize);
    tail.insert(tail.begin(), 0);
    fuzzseed::Write(dir, "seed-capture-tail", tail);
    std::vector<uint8_t> whole = Trimmed(w.first, 0);
    whole.insert(whole.begin(), 1);
    fuzzseed::Write(dir, "seed-capture-whole", whole);
    std::vector<unsigned char> state(4096, 0);
    cOutStream out(state.data(), static_cast<int>(state.size()), false);
    gcReplicationVisitor v(gcReplicationVisitor::kMemCardWrite);
    v.SetMemCardStream(&out);
    w.region->MemCardReplicate(v);
    std::vector<uint8_t> region(1, 2);
    region.insert(region.end(), state.begin(), state.begin() + out.NumBytesWritten());
    fuzzseed::Write(dir, "seed-region-state", region);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Build();
    if (const char* seeds = getenv("FUZZ_SEED_DIR")) WriteSeeds(seeds);
    atexit([] {
        if (gcMap* map = gcMap::s_pMap) map->UnloadAllRegions();
        gcEntity::DestroyAllDynamic();
        gcEntity::FreeAllDestroyed();
        delete s_world->game;
        delete s_world;
        s_world = nullptr;
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    World& w = *s_world;
    const int kind = data[0] % 3;
    const uint8_t* bytes = data + 1;
    const size_t n = size - 1;
    const int enabled = gcEvent::s_nEnableEvents;
    const size_t capacity = static_cast<size_t>(Settings().GetCaptureBufferSize());

    if (kind == 2) {
        if (!w.region) abort();
        // The stream ends where the input does: reading on stays inside it.
        std::vector<unsigned char> copy(bytes, bytes + n);
        cInStream in(copy.data(), static_cast<int>(copy.size()));
        gcReplicationVisitor v(gcReplicationVisitor::kMemCardRead);
        v.SetMemCardStream(&in);
        w.region->MemCardReplicate(v);
    } else {
        std::vector<unsigned char> buffer(capacity, 0);
        size_t at = 0;
        if (kind == 0) {
            std::memcpy(buffer.data(), w.first.data(), gcSaveGameHeader::kSize);
            at = gcSaveGameHeader::kSize;
        }
        std::memcpy(buffer.data() + at, bytes, std::min(n, capacity - at));
        Put(0, buffer);
        RunRequest(false, true);
        if (Settings().GetCaptureFlags() & 0xBu) abort();
        if (gcMap::s_pMap != w.map) abort();
        // A capture naming another map only asks for it.
        if (Settings().GetCaptureFlags() & 0x4u) {
            if (!w.map->IsExiting()) abort();
            Settings().SetCaptureFlags(0);
            w.map->SetFlag(gcMap::kFlagExiting, false);
        }
    }
    if (gcEvent::s_nEnableEvents != enabled) abort();

    // What the bytes left is captured and put back twice, with no frame between: the
    // captures keep their length. (Their bytes may differ in the last bits of a
    // rotation, which the saved form keeps as heading, pitch and roll.)
    RunRequest(true);
    const size_t first = Used(Buffer(0));
    RunRequest(false);
    RunRequest(true);
    const size_t second = Used(Buffer(0));
    if (first != second) {
        fprintf(stderr, "the capture of a restored capture is %zu bytes, not %zu\n", second, first);
        abort();
    }

    // The first capture puts everything back as it was.
    Put(0, w.first);
    RunRequest(false, true);
    if (gcEvent::s_nEnableEvents != enabled || Settings().GetCaptureFlags() != 0) abort();
    w.region = w.map->GetLoadedRegion(0);
    if (!w.region || !w.region->IsAddedWorld() || w.region->GetGUID() != cGUID(0, kRegion)) {
        fprintf(stderr, "region after the first capture: %p %d slot1 %p\n", (void*)w.region,
                w.region ? w.region->IsAddedWorld() : -1, (void*)w.map->GetLoadedRegion(1));
        abort();
    }
    if (cManager::GetCount() != w.objects) abort();
    return 0;
}
