// libFuzzer target for the single-picture TPL files the start-up reads: the input
// is written as both pages of the health-and-safety screen, as the Home Button's
// "not available" icon and as the save banner's icon and banner pictures, and each
// reader loads it. Whatever the bytes, a reader must refuse them or load exactly
// the picture it announced, without reading or writing past a buffer.
//
// Not part of the CMake build. scripts/fuzz-picture.sh [seconds] builds it with
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -DENGINE_DEV=1
//           -DENGINE_HOST_ALLOC=1 -I. tests/fuzz/fuzz_picture.cpp <the engine units>
// and runs it on a corpus kept in build-fuzz/ (outside the repository). With
// FUZZ_SEED_DIR set, a few well-formed pictures are written there first.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "core/cLanguage.h"
#include "platform/eConfigWii.h"
#include "platform/shell/eHomeButton.h"
#include "platform/eMemCard.h"
#include "platform/shell/eSafetyScreen.h"
#include "tests/fuzz/fuzz_seed.h"
#include "tests/support/DiscFolder.h"
#include "tools/lib/TplWriter.h"

namespace {

fixture::DiscFolder* s_disc = nullptr;
std::optional<eConfigWii> s_config;
std::vector<std::string> s_names;

void WriteSeeds(const char* dir) {
    struct {
        uint16_t width, height;
        bool tiled;
    } sizes[] = {{48, 48, true}, {192, 64, true}, {32, 16, true}, {5, 3, true}, {8, 4, false}};
    int n = 0;
    for (const auto& s : sizes) {
        std::vector<uint16_t> texels(size_t{s.width} * s.height);
        for (size_t i = 0; i < texels.size(); ++i) texels[i] = static_cast<uint16_t>(0x8000 | (i * 37));
        tpl::TplOptions options;
        options.tiled = s.tiled;
        fuzzseed::Write(dir, "seed-picture" + std::to_string(n++), tpl::WriteTpl(s.width, s.height, texels, options));
    }
}

// A picture a reader took must fit the file's pixel area, and its block must hold
// every texel the graphics processor will sample.
void CheckPixels(size_t size, const void* loaded, size_t bytes) {
    if (size < 64 + bytes) abort();
    const volatile uint8_t* p = static_cast<const uint8_t*>(loaded);
    for (size_t i = 0; i < bytes; ++i) (void)p[i];
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* seeds = getenv("FUZZ_SEED_DIR")) WriteSeeds(seeds);
    s_disc = new fixture::DiscFolder();
    // Both safety pages are read.
    s_config.emplace(nullptr);
    s_config->bSafetyScreenExtra = true;
    const std::string language = cLanguage::GetLanguageShortName(cLanguage::GetSystemLanguage());
    s_names = {"Warning/warning_" + language + ".tpl", "Warning/warningExt_" + language + ".tpl",
               "HomeButton/homeBtnNotAvailIcon.tpl", "icon_" + language + ".tpl", "banner_" + language + ".tpl"};
    atexit([] { delete s_disc; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (const std::string& name : s_names) s_disc->Write(name, data, size);

    eSafetyScreen::ResetForTest();
    if (eSafetyScreen::Initialize()) {
        if (!eSafetyScreen::s_pWarningTexData || !eSafetyScreen::s_pWarningExtTexData) abort();
        const int w = eSafetyScreen::s_nWidth, h = eSafetyScreen::s_nHeight;
        if (w < 1 || h < 1 || w > 1024 || h > 1024) abort();
        CheckPixels(size, eSafetyScreen::s_pWarningTexData, eSafetyScreen::PictureTexelBytes(w, h));
    } else if (eSafetyScreen::s_pWarningTexData || eSafetyScreen::s_pWarningExtTexData) {
        abort();  // a refused page keeps nothing
    }
    eSafetyScreen::ResetForTest();

    eHomeButton::ResetForTest();
    if (eHomeButton::LoadHomeButtonNotAvailIcon()) {
        const int w = eHomeButton::s_nIconWidth, h = eHomeButton::s_nIconHeight;
        if (!eHomeButton::s_pNotAvailIconTexData || w < 1 || h < 1 || w > 1024 || h > 1024) abort();
        CheckPixels(size, eHomeButton::s_pNotAvailIconTexData, eSafetyScreen::PictureTexelBytes(w, h));
    } else if (eHomeButton::s_pNotAvailIconTexData) {
        abort();
    }
    eHomeButton::ResetForTest();

    // Exactly sized host blocks, so that a write past the picture shows.
    std::vector<char> icon(eMemCardPlatform::kIconBytes), banner(eMemCardPlatform::kBannerBytes);
    eMemCardPlatform::ReadTPL("icon_%s.tpl", icon.data(), eMemCardPlatform::kIconWidth, eMemCardPlatform::kIconHeight);
    eMemCardPlatform::ReadTPL("banner_%s.tpl", banner.data(), eMemCardPlatform::kBannerWidth,
                              eMemCardPlatform::kBannerHeight);
    return 0;
}
