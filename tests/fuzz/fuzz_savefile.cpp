// libFuzzer target for save files: the input is a save file in the title's flash
// folder, loaded through the save service with the id and size its header names
// and with ones it does not, then found, checked for and deleted. Whatever the
// bytes, a load must either fail with a status or hand back exactly the payload
// that follows the header, never read or write past the caller's buffer, and leave
// no file open. The payload then goes to the game's readers as if it had passed its
// check: a profile file, a saved game (with and without a game state) and a
// save-game listing's headers; each keeps the shape of the profile it fills.
//
// Not part of the CMake build. scripts/fuzz-savefile.sh [seconds] builds it with
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -DENGINE_DEV=1
//           -DENGINE_HOST_ALLOC=1 -I. tests/fuzz/fuzz_savefile.cpp <the engine units>
// and runs it on a corpus kept in build-fuzz/ (outside the repository). With
// FUZZ_SEED_DIR set, files written by real saves are put there first.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/cApp.h"
#include "core/cEnumeration.h"
#include "core/cManager.h"
#include "core/cStr.h"
#include "core/cStream.h"
#include "game/gcBackgroundSave.h"
#include "game/gcConfiguration.h"
#include "game/gcGame.h"
#include "game/gcGameSettings.h"
#include "game/gcProfile.h"
#include "platform/eMemCard.h"
#include "script/gcNamedSet.h"
#include "script/gcStringSet.h"
#include "sdk/hostcontrol_nand.h"
#include "tests/support/DiscFolder.h"
#include "tests/support/NandFolder.h"

namespace {

// Payloads larger than this are asked for with this size: the header's own size
// only ever gets a mismatch for them, and a caller would not hold more room.
constexpr uint32_t kMaxPayload = 1u << 18;

fixture::DiscFolder* s_disc = nullptr;
fixture::NandFolder* s_nand = nullptr;
std::string s_file;

uint32_t Be32(const uint8_t* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

eMemCard::eStatus Load(uint32_t id, std::vector<uint8_t>& out) {
    char name[] = "00000001";
    eMemCard::Load(eMemCard::eSaveParams(0, name, id, out.data(), static_cast<uint32_t>(out.size())));
    return eMemCard::GetStatus(0);
}

void WriteSeeds(const char* dir) {
    const size_t sizes[] = {0, 3, 100, 40000};
    int n = 0;
    for (size_t size : sizes) {
        std::vector<uint8_t> payload(size);
        for (size_t i = 0; i < size; ++i) payload[i] = static_cast<uint8_t>(i * 13 + size);
        char name[] = "00000001";
        eMemCard::Save(eMemCard::eSaveParams(0, name, nullptr, nullptr, 0x100u + static_cast<uint32_t>(size),
                                             payload.data(), static_cast<uint32_t>(size), true, false));
        if (eMemCard::GetStatus(0) != eMemCard::kStatusOk) abort();
        std::vector<uint8_t> bytes = s_nand->Read(s_file.c_str());
        std::string path = std::string(dir) + "/seed-save" + std::to_string(n++);
        FILE* f = fopen(path.c_str(), "wb");
        if (!f) abort();
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    }
    // A profile file and a saved game as the game writes them.
    gcGameSettings* settings = gcGameSettings::Get();
    gcProfile* profile = settings->GetProfile(0);
    for (int kind = 0; kind < 2; ++kind) {
        std::vector<uint8_t> payload(static_cast<size_t>(kind ? settings->GetSaveBufferBytes() : gcGameSettings::GetProfileSize()));
        cOutStream out(payload.data(), gcGameSettings::GetProfileSize(), false);
        uint8_t raw[gcSaveGameHeader::kSize] = {};
        if (kind) {
            gcSaveGameHeader h;
            profile->GetSaveGameHeader(h, 1, false);
            h.Write(raw);
            out.WriteRaw(gcSaveGameHeader::kSize, raw);
            profile->WriteSaveGameVariables(out);
        } else {
            gcProfileHeader h;
            h.m_nId = 1;
            h.Write(raw);
            out.WriteRaw(gcProfileHeader::kSize, raw);
            profile->Write(out);
        }
        char file[] = "00000001";
        eMemCard::Save(eMemCard::eSaveParams(0, file, nullptr, nullptr, 0x200u, payload.data(),
                                             static_cast<uint32_t>(payload.size()), true, false));
        if (eMemCard::GetStatus(0) != eMemCard::kStatusOk) abort();
        std::vector<uint8_t> bytes = s_nand->Read(s_file.c_str());
        std::string path = std::string(dir) + (kind ? "/seed-savegame" : "/seed-profile");
        FILE* f = fopen(path.c_str(), "wb");
        if (!f) abort();
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    }
    char name[] = "00000001";
    eMemCard::Delete(eMemCard::eSaveParams(0, name, false));
}

// A game whose settings give one profile three numbers and two texts, and its saved
// games one number and one text, four save-game slots and a capture buffer.
cEnumeration* MakeNames(cMemPool* pool, uint32_t n, int count) {
    cEnumeration* e = static_cast<cEnumeration*>(cEnumeration::New(pool, nullptr));
    e->SetGUID(cGUID(0x5A7E, n));
    cManager::Add(e);
    for (int i = 0; i < count; ++i) e->CreateSubObject(cEnumerationEntry::Type(), nullptr);
    return e;
}

void MakeGame() {
    gcConfiguration::Create();
    gcGame* game = gcGame::Create();
    if (!game) abort();
    gcGameSettings& settings = game->GetSettings();
    cMemPool* pool = cMemPool::GetPoolFromPtr(&settings);
    struct Part {
        cBaseArrayT<gcFloatSet>* floats;
        cBaseArrayT<gcStringSet>* texts;
        int numbers, strings;
    } parts[] = {{&settings.m_profileFloatSets, &settings.m_profileStringSets, 3, 2},
                 {&settings.m_saveGameFloatSets, &settings.m_saveGameStringSets, 1, 1}};
    uint32_t n = 1;
    for (const Part& part : parts) {
        auto* numbers = static_cast<gcFloatSet*>(gcFloatSet::New(pool, &settings));
        numbers->m_enumeration = cHandleT<cEnumeration>(MakeNames(pool, n++, part.numbers));
        part.floats->Add(numbers);
        auto* texts = static_cast<gcStringSet*>(gcStringSet::New(pool, &settings));
        texts->m_enumeration = cHandleT<cEnumeration>(MakeNames(pool, n++, part.strings));
        part.texts->Add(texts);
    }
    settings.m_profiles.SetSize(1);
    settings.SetNumCaptureBuffers(1);
    settings.Reset(pool, false);
    settings.SetNumSaveGames(4);
}

// The profile's arrays keep the sets' shape whatever was read into them.
void CheckShape(const gcProfile* p) {
    if (p->m_variables.GetSize() != 1 || p->m_variables[0].GetSize() != 3) abort();
    if (p->m_saveGameVariables.GetSize() != 1 || p->m_saveGameVariables[0].GetSize() != 1) abort();
    if (p->m_strings.GetSize() != 1 || p->m_strings[0].GetSize() != 2) abort();
    if (p->GetNumListedSaveGames() < 0 || p->GetNumListedSaveGames() > 4) abort();
}

void ReadAsSaveData(const uint8_t* payload, size_t size) {
    gcGameSettings* settings = gcGameSettings::Get();
    gcProfile* profile = settings->GetProfile(0);
    unsigned char* buffer = settings->GetSaveBuffer();
    const size_t room = static_cast<size_t>(settings->GetSaveBufferBytes());
    gcBackgroundSave& save = *gcBackgroundSave::Get();
    save.m_nProfileIndex = 0;
    auto fill = [&] {
        memset(buffer, 0, room);
        memcpy(buffer, payload, size < room ? size : room);
    };
    fill();
    gcProfile::OnLoadComplete(save);
    CheckShape(profile);
    for (int capture : {-1, 0}) {
        fill();
        save.m_nCaptureIndex = capture;
        gcProfile::OnSaveGameLoadComplete(save);
        CheckShape(profile);
    }
    fill();
    save.m_nFoundCount = 100;
    save.m_nNewest = -1;
    gcProfile::OnSaveGameListComplete(save);
    CheckShape(profile);
    (void)profile->SaveGameGetCount();
    (void)profile->CalcCRC();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    s_disc = new fixture::DiscFolder();
    s_nand = new fixture::NandFolder();
    if (!eMemCard::Initialize()) abort();
    s_file = std::string(eMemCardPlatform::s_sHomeDir) + "/00000001.SAV";
    MakeGame();
    if (const char* seeds = getenv("FUZZ_SEED_DIR")) WriteSeeds(seeds);
    atexit([] {
        // The game's pools live inside static pools that go after this.
        delete gcGame::s_pGame;
        gcConfiguration::Uninitialize();
        delete s_nand;
        delete s_disc;
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    s_nand->Write(s_file.c_str(), std::vector<uint8_t>(data, data + size));

    // As the header asks: the one load that can succeed.
    const uint32_t id = size >= 8 ? Be32(data + 4) : 0;
    const uint32_t want = size >= 12 ? Be32(data + 8) : 0;
    std::vector<uint8_t> out(want < kMaxPayload ? want : kMaxPayload, 0xEE);
    if (Load(id, out) == eMemCard::kStatusOk) {
        // Exactly the payload after the header, and the file held its padded pieces.
        if (out.size() != want || size < eMemCardSaveInfo::kSize + ((want + 31u) & ~31u)) abort();
        if (want && memcmp(out.data(), data + eMemCardSaveInfo::kSize, want) != 0) abort();
    }
    // Another id and another size must both be refused.
    if (Load(id + 1, out) == eMemCard::kStatusOk) abort();
    std::vector<uint8_t> other(out.size() + 1);
    if (Load(id, other) == eMemCard::kStatusOk) abort();

    char name[] = "00000001";
    eMemCard::eSaveParams params(0, name, false);
    if (!eMemCard::FileExists(params, nullptr)) abort();
    eMemCardFinder finder(0, "0000");
    cStr found;
    int count = 0;
    while (finder.Find(&found, nullptr))
        if (++count > 1) abort();
    eMemCard::Delete(params);
    if (eMemCard::GetStatus(0) != eMemCard::kStatusOk || s_nand->Exists(s_file.c_str())) abort();
    if (host::OpenNANDFileCount() != 0 || cResetDisabler::s_nRefCount != 0) abort();

    const size_t header = eMemCardSaveInfo::kSize;
    ReadAsSaveData(data + (size > header ? header : size), size > header ? size - header : 0);
    return 0;
}
