// libFuzzer target for the text printer: the input's first bytes choose the
// request's flags, origin, width and scale, the rest is split into the text and two
// inserted strings of 16-bit characters. The tag parser walks the text tag by tag;
// the text is measured and then laid out and recorded (a font of pages 0 to 2 with
// glyphs on pages up to 5, numbers of every kind, a sprite and a cursor). Whatever
// the text, both passes must end within their fixed arrays.
//
// Not part of the CMake build. scripts/fuzz-text.sh [seconds] builds it with
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -DENGINE_DEV=1
//           -DENGINE_HOST_ALLOC=1 -I. tests/fuzz/fuzz_text.cpp <the engine units>
// and runs it on a corpus kept in build-fuzz/ (outside the repository). With
// FUZZ_SEED_DIR set, a few marked-up texts are written there first.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "core/cManager.h"
#include "core/cMemPool.h"
#include "platform/eDisplayList.h"
#include "render/eFontPrinter.h"
#include "render/eMaterial.h"
#include "render/eSpriteSimple.h"
#include "tests/fuzz/fuzz_seed.h"

namespace {

struct World {
    cDynamicMemPool pool{"FuzzText", 1u << 18, cMemAllocator::kTolerateFailure, 1.0f};
    eFont* font = nullptr;
    eSpriteSimple* sprite = nullptr;
    cArray<float> numbers;
    cArray<cHandleT<eSprite>> sprites;

    World() {
        eDisplayList::Initialize();
        font = static_cast<eFont*>(eFont::New(&pool, nullptr));
        cArray<cHandleT<eMaterial>> pages;
        for (int i = 0; i < 3; ++i) {
            eMaterial* m = static_cast<eMaterial*>(eMaterial::New(&pool, nullptr));
            m->SetGUID(cGUID(0xF7E7, static_cast<uint32_t>(i + 1)));
            cManager::Add(m);
            pages.InsertAt(i, cHandleT<eMaterial>(m));
        }
        font->SetPageMaterials(pages);
        cArray<eFontCharKern> glyphs;
        const wchar_t chars[] = L" *-.0123456789ABab{}";
        for (int i = 0; chars[i]; ++i) {
            eFontCharKern k;
            k.character = chars[i];
            k.width = static_cast<unsigned char>(3 + i);
            k.height = 9;
            k.advance = static_cast<unsigned char>(2 + i);
            k.leftSpacing = static_cast<signed char>(i % 3 - 1);
            k.rightSpacing = static_cast<signed char>(i % 4 - 2);
            k.yOffset = static_cast<signed char>(i % 5 - 2);
            k.page = static_cast<unsigned char>(i % 6);  // pages 3 to 5 are not drawn
            glyphs.InsertAt(i, k);
        }
        font->SetGlyphs(glyphs);
        font->Reset(&pool, false);
        sprite = static_cast<eSpriteSimple*>(eSpriteSimple::New(&pool, nullptr));
        sprite->SetGUID(cGUID(0xF7E7, 9));
        cManager::Add(sprite);
        sprite->SetSize(mVec2(12.0f, 30.0f));
        sprite->SetOffset(mVec2(-2.0f, 3.0f));
        sprites.InsertAt(0, cHandleT<eSprite>(sprite));
        sprites.InsertAt(1, cHandleT<eSprite>());
        const float values[] = {3.14159f, -2.5f, 0.0f, 1e30f, -1e-30f, std::numeric_limits<float>::max(),
                                std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()};
        for (int i = 0; i < 8; ++i) numbers.InsertAt(i, values[i]);
    }
};

std::vector<uint8_t> Seed(uint8_t flags, const std::u16string& text) {
    std::vector<uint8_t> b = {flags, 5, 40, 0x80};
    for (char16_t c : text) b.push_back(static_cast<uint8_t>(c)), b.push_back(static_cast<uint8_t>(c >> 8));
    return b;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* dir = getenv("FUZZ_SEED_DIR")) {
        fuzzseed::Write(dir, "plain", Seed(0, u"ab AB ab\nAB"));
        fuzzseed::Write(dir, "tags", Seed(1, u"a{number:0:.2} {string:0}{sprite:0}{nbsp}{color:rgb(1,2,3)}b{scale:2}"));
        fuzzseed::Write(dir, "nested", Seed(9, u"{string:0}|{string:0}{string:1}|{number:6:64.20}"));
        fuzzseed::Write(dir, "masked", Seed(0x25, u"secret {nbsp}"));
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static World world;
    if (size < 4) return 0;
    // Characters of 16 bits; the text and two strings split at the first two 0x7C ('|').
    std::vector<wchar_t> chars;
    for (size_t i = 4; i + 1 < size; i += 2) chars.push_back(static_cast<wchar_t>(data[i] | data[i + 1] << 8));
    cArray<cArray<wchar_t>> strings;
    std::vector<wchar_t> text;
    int part = 0;
    for (wchar_t c : chars) {
        if (c == L'|' && part < 2) {
            strings.InsertAt(part++, cArray<wchar_t>());
            continue;
        }
        if (c == 0) c = L' ';
        if (part == 0)
            text.push_back(c);
        else
            strings[part - 1].InsertAt(strings[part - 1].GetSize(), c);  // no terminator
    }
    text.push_back(0);

    for (const wchar_t* p = text.data(); p && *p;) {
        eFont::eTag tag;
        const wchar_t* next = eFont::ParseNextTag(p, &tag);
        if (!next || next <= p || next > text.data() + text.size() - 1) abort();
        p = next;
    }
    (void)eFont::HasTags(text.data());

    eFontDraw r;
    r.flags = data[0] & 0x3F;
    r.origin = data[1] % 11;
    r.maxWidth = static_cast<float>(data[2]) * 2.0f;
    r.scale.Set(0.25f + static_cast<float>(data[3] & 0x0F) / 4.0f, 0.25f + static_cast<float>(data[3] >> 4) / 4.0f);
    r.text = text.data();
    r.numbers = &world.numbers;
    r.strings = &strings;
    r.sprites = &world.sprites;
    r.cursorIndex = data[1] / 11;
    r.cursorSprite = world.sprite;
    r.rect = eRect(0.0f, 0.0f, 100.0f, 50.0f);
    const unsigned int flags = r.flags;
    r.flags = flags | eFontDraw::kMeasureOnly;
    world.font->Print(nullptr, nullptr, r);
    if (r.info.lineCount < 1 || r.info.lineCount > eFont::ePrinter::kMaxLines) abort();
    r.flags = flags & ~eFontDraw::kMeasureOnly;
    eDisplayList::Flip();
    eFont::ePrinter printer;
    printer.Print(nullptr, nullptr, world.font, &r);
    if (printer.GetNumSprites() > eFont::ePrinter::kMaxSprites) abort();
    return 0;
}
