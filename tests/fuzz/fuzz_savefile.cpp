// libFuzzer target for save files: the input is a save file in the title's flash
// folder, loaded through the save service with the id and size its header names
// and with ones it does not, then found, checked for and deleted. Whatever the
// bytes, a load must either fail with a status or hand back exactly the payload
// that follows the header, never read or write past the caller's buffer, and leave
// no file open.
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
#include "core/cStr.h"
#include "platform/eMemCard.h"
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
    char name[] = "00000001";
    eMemCard::Delete(eMemCard::eSaveParams(0, name, false));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    s_disc = new fixture::DiscFolder();
    s_nand = new fixture::NandFolder();
    if (!eMemCard::Initialize()) abort();
    s_file = std::string(eMemCardPlatform::s_sHomeDir) + "/00000001.SAV";
    if (const char* seeds = getenv("FUZZ_SEED_DIR")) WriteSeeds(seeds);
    atexit([] {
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
    return 0;
}
