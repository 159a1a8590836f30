// Save data: a 4 KB profile written into the check-value scratch and its CRC-32 taken
// (the dirty test), beside zlib's crc32 of the same 4 KB; and a listing of 100
// profile files on the flash-folder stand-in through the memory-card thread, the OS
// clock moved on by host control so the one-second minimum is not waited for.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <thread>
#include <vector>

#include <zlib.h>

#include "core/cEnumeration.h"
#include "core/cManager.h"
#include "core/cStream.h"
#include "game/gcBackgroundSave.h"
#include "game/gcConfiguration.h"
#include "game/gcGame.h"
#include "game/gcGameSettings.h"
#include "game/gcProfile.h"
#include "platform/eMemCard.h"
#include "script/gcNamedSet.h"
#include "sdk/hostcontrol_time.h"
#include "tests/support/DiscFolder.h"
#include "tests/support/NandFolder.h"

namespace {

// Times the engine's profile check value against zlib's crc32, and the listing of saved profiles.
// World() builds one game with a single profile, which both engine benchmarks share; the zlib
// benchmark needs none of it. The check benchmark first proves that the two checksums agree, so
// the times compare equal work. The listing benchmark saves its files, freezes the host clock and
// then moves it by hand until the background thread has finished, after which Update runs on the
// calling thread.
constexpr OSTime kSecond = 60750000;  // 243 MHz bus clock / 4
// 1,016 numbers: counts and values fill the 4 KB profile size.
constexpr int kValues = 1016;

// If the game can't be created, settings stays null and the rest of the setup is skipped, so users
// must test settings first. The folder fixtures are members, so they exist before the constructor
// body and outlast the game.
struct SaveWorld {
    SaveWorld() {
        gcConfiguration::Create();
        game = gcGame::Create();
        settings = game ? &game->GetSettings() : nullptr;
        if (!settings) return;
        // Everything made below goes into the pool that holds the settings.
        cMemPool* pool = cMemPool::GetPoolFromPtr(settings);
        names = static_cast<cEnumeration*>(cEnumeration::New(pool, nullptr));
        names->SetGUID(cGUID(0x5A7E, 1));
        cManager::Add(names);
        // One entry per value: the count has to match the SetSize call on m_values.
        names->CreateSubObjects(cEnumerationEntry::Type(), kValues);
        auto* set = static_cast<gcFloatSet*>(gcFloatSet::New(pool, settings));
        set->m_enumeration = cHandleT<cEnumeration>(names);
        set->m_values.SetSize(kValues, 0.0f);
        for (int i = 0; i < kValues; ++i) set->m_values[i] = static_cast<float>(i) * 0.37f;
        settings->m_profileFloatSets.Add(set);
        settings->m_profiles.SetSize(1);
        settings->Reset(pool, false);
        eMemCard::Initialize();
    }
    // The enumeration lives in the settings' pool, so it is deleted before the game. The
    // configuration was created first and goes last.
    ~SaveWorld() {
        delete names;
        delete gcGame::s_pGame;
        gcConfiguration::Uninitialize();
    }

    fixture::DiscFolder disc;
    fixture::NandFolder nand;
    gcGame* game = nullptr;
    gcGameSettings* settings = nullptr;
    cEnumeration* names = nullptr;
};

// Built on the first call and kept until the program exits, because the library may call a
// benchmark function several times while it settles on an iteration count.
SaveWorld& World() {
    static SaveWorld world;
    return world;
}

void BM_ProfileCheck(benchmark::State& state) {
    SaveWorld& w = World();
    gcProfile* profile = w.settings ? w.settings->GetProfile(0) : nullptr;
    if (!profile || gcGameSettings::GetProfileSize() != 4096) {
        state.SkipWithError("no 4 KB profile");
        return;
    }
    // Bytes that Write doesn't reach stay zero. The crc32 call below covers all 4,096 bytes, so it
    // matches CalcCRC only if that counts the same zero tail.
    std::vector<uint8_t> body(4096, 0);
    cOutStream out(body.data(), 4096, false);
    profile->Write(out);
    // The 1,016 values alone take 4,064 bytes at four bytes each, so a count under 4,000 means
    // that the float set was not written in full.
    if (out.IsOverflow() || out.NumBytesWritten() < 4000) {
        state.SkipWithError("the body does not fill the profile");
        return;
    }
    if (crc32(0, body.data(), 4096) != profile->CalcCRC()) {
        state.SkipWithError("CalcCRC and zlib's crc32 disagree");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(profile->CalcCRC());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 4096);
}
BENCHMARK(BM_ProfileCheck)->Name("profile check 4KB/engine");

void BM_zlibCRC(benchmark::State& state) {
    std::vector<uint8_t> data(4096);
    // Cast to a byte, this runs 7, 138, 13 and so on (2 * 131 + 7 = 269, less 256). As 131 is odd,
    // each 256-byte stretch holds every byte value once.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 131 + 7);
    for (auto _ : state) benchmark::DoNotOptimize(crc32(0, data.data(), 4096));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 4096);
}
BENCHMARK(BM_zlibCRC)->Name("profile check 4KB/peer zlib");

void BM_ProfileListing(benchmark::State& state) {
    SaveWorld& w = World();
    if (!w.settings) {
        state.SkipWithError("no game");
        return;
    }
    std::vector<uint8_t> payload(static_cast<size_t>(gcGameSettings::GetProfileSize()), 0);
    for (int k = 0; k < 100; ++k) {
        gcProfileHeader h;
        h.m_nId = k;
        // All files share one payload buffer, and only the header at its front is rewritten for
        // each id.
        h.Write(payload.data());
        char name[16];
        gcGameSettings::GetFilename(name, gcGameSettings::kFileProfile, k, 0);
        eMemCard::Save(eMemCard::eSaveParams(0, name, nullptr, nullptr, gcGameSettings::GetSaveId(), payload.data(),
                                             static_cast<uint32_t>(payload.size()), true, false));
    }
    // From here on time passes only through AdvanceClock.
    host::SetClockFrozen(true);
    gcBackgroundSave* thread = gcBackgroundSave::Get();
    for (auto _ : state) {
        w.settings->ProfileList(0);
        // The listing's own work: the clock is moved past the minimum wait however
        // far the thread has got.
        while (thread->IsRunning()) {
            // Four of these steps make one second. Yielding between them gives the background
            // thread a chance to run.
            host::AdvanceClock(kSecond / 4);
            std::this_thread::yield();
        }
        thread->Update();
    }
    // The clock is shared by the whole process, so it is released again for whatever runs next.
    host::SetClockFrozen(false);
    if (w.settings->GetNumListedProfiles() != 100) state.SkipWithError("the listing missed files");
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 100);
}
BENCHMARK(BM_ProfileListing)->Name("profile listing 100 files")->Unit(benchmark::kMillisecond);

}  // namespace
