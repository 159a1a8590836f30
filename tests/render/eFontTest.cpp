// Fonts and font styles: the files in every version read, the glyph lookup with its
// fallback, the localised text files a font depends on, the style's scales and
// colours, and files cut short or damaged.
#include "render/eFont.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/cFileSystem.h"
#include "render/eFontStyle.h"
#include "tests/support/TextureFiles.h"
#include "tools/lib/FontWriter.h"

namespace {

using render::FontDesc;
using render::FontStyleDesc;
using render::GlyphDesc;

// Sets just the code and the advance; the remaining fields keep the defaults of GlyphDesc, which
// is enough for tests that compare nothing but the character of the record found.
GlyphDesc Glyph(uint16_t c, uint8_t advance = 8) {
    GlyphDesc g;
    g.character = c;
    g.advance = advance;
    return g;
}

class eFontTest : public ::testing::Test {
protected:
    // Writes the description in the requested layout and reads it back through eFont. The result
    // can be dereferenced even when ok comes back false, and the tests of refused versions rely on
    // that to look at the defaults left behind.
    eFont* ReadFont(const FontDesc& d, uint32_t version = 11, bool* ok = nullptr) {
        return files.Read<eFont>([&](fixture::DataFileWriter& w) { render::WriteFont(w, d, version); }, ok);
    }
    eFontStyle* ReadStyle(const FontStyleDesc& d, uint32_t version = 1, bool* ok = nullptr) {
        return files.Read<eFontStyle>([&](fixture::DataFileWriter& w) { render::WriteFontStyle(w, d, version); }, ok);
    }

    fixture::TextureFiles files;
};

TEST_F(eFontTest, VersionElevenReadsEveryFieldInFileOrder) {
    // The values are chosen so that a wrong width, sign or byte order shows. 300 does not fit in a
    // byte, 250 would come back as -6 from a signed byte, -5 needs a signed field, and 0x1234
    // would turn into 0x3412 with its bytes swapped.
    FontDesc d;
    d.extraFloat1 = 12.5f;
    d.lineHeight = 20.0f;
    d.extraWord = 0xA1B2C3D4u;
    d.baselineShift = -3.0f;
    GlyphDesc g;
    g.character = 0xFF21;  // high enough to need all 16 bits
    g.x = 300, g.y = 0x1234, g.width = 200, g.height = 17;
    g.yOffset = -5, g.leftSpacing = -2, g.advance = 250, g.rightSpacing = 3, g.page = 1;
    d.glyphs = {Glyph('A'), g};
    d.fallback = '?';
    d.mask = '#';
    d.extraWord2 = 7;
    d.extraFloats[0] = 2.0f, d.extraFloats[1] = 3.0f, d.extraFloats[2] = 4.0f;
    d.extraBytes = {9, 8, 7};
    d.textFiles = {"Menu", "Credits"};
    bool ok = false;
    const eFont* f = ReadFont(d, 11, &ok);
    ASSERT_TRUE(ok);
    // The getter's index joins two separately stored groups: index 0 is extraFloat1, and indices 1
    // to 3 are extraFloats[0] to [2]. That is why index 3 is expected to give 4.0 further down.
    EXPECT_FLOAT_EQ(f->GetExtraFloat(0), 12.5f);
    EXPECT_FLOAT_EQ(f->GetLineHeight(), 20.0f);
    EXPECT_EQ(f->GetExtraWord(), 0xA1B2C3D4u);
    EXPECT_FLOAT_EQ(f->GetBaselineShift(), -3.0f);
    ASSERT_EQ(f->GetNumGlyphs(), 2);
    const eFontCharKern& k = f->GetGlyph(1);
    EXPECT_EQ(k.character, 0xFF21);
    EXPECT_EQ(k.x, 300);
    EXPECT_EQ(k.y, 0x1234);
    EXPECT_EQ(k.width, 200);
    EXPECT_EQ(k.height, 17);
    EXPECT_EQ(k.yOffset, -5);
    EXPECT_EQ(k.leftSpacing, -2);
    EXPECT_EQ(k.advance, 250);
    EXPECT_EQ(k.rightSpacing, 3);
    EXPECT_EQ(k.page, 1);
    EXPECT_EQ(f->GetFallbackChar(), L'?');
    EXPECT_EQ(f->GetMaskChar(), L'#');
    EXPECT_EQ(f->GetExtraWord2(), 7u);
    EXPECT_FLOAT_EQ(f->GetExtraFloat(1), 2.0f);
    EXPECT_FLOAT_EQ(f->GetExtraFloat(3), 4.0f);
    ASSERT_EQ(f->GetExtraBytes().GetSize(), 3);
    EXPECT_EQ(f->GetExtraBytes()[2], 7);

    // Each stored name becomes a path by putting the LocalizedText directory before it and .txt
    // after it, in stored order. The font file itself holds the bare names.
    cVector<cFilename> deps;
    f->GetExternalDependencies(deps);
    ASSERT_EQ(deps.GetSize(), 2);
    EXPECT_STREQ(deps[0].Get(), "LocalizedText/Menu.txt");
    EXPECT_STREQ(deps[1].Get(), "LocalizedText/Credits.txt");
}

TEST_F(eFontTest, VersionTenKeepsTheDefaultsOfTheLaterFields) {
    // The description asks for 99 and for one text file, yet neither may show up in a version 10
    // font. The word stays at 3, the floats at 1, 0 and 0, and without names there are no
    // dependencies either.
    FontDesc d;
    d.extraWord2 = 99;
    d.textFiles = {"Menu"};
    bool ok = false;
    const eFont* f = ReadFont(d, 10, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(f->GetExtraWord2(), 3u);
    EXPECT_FLOAT_EQ(f->GetExtraFloat(1), 1.0f);
    EXPECT_FLOAT_EQ(f->GetExtraFloat(2), 0.0f);
    EXPECT_FLOAT_EQ(f->GetExtraFloat(3), 0.0f);
    EXPECT_EQ(f->GetTextFileNames().GetSize(), 0);
    cVector<cFilename> deps;
    f->GetExternalDependencies(deps);
    EXPECT_EQ(deps.GetSize(), 0);
}

TEST_F(eFontTest, OtherVersionsAreRefused) {
    // 9 and 12 are the direct neighbours of the accepted versions 10 and 11, so a bound that is
    // off by one fails here. ok starts as true, so that false has to come from the read, and the
    // line height must be the default 16 and not the 40 that was written.
    for (uint32_t version : {9u, 12u}) {
        FontDesc d;
        d.lineHeight = 40.0f;
        bool ok = true;
        const eFont* f = ReadFont(d, version, &ok);
        EXPECT_FALSE(ok) << version;
        EXPECT_FLOAT_EQ(f->GetLineHeight(), 16.0f) << version;
    }
}

TEST_F(eFontTest, GlyphLookupSearchesUnsignedCodesThenTheFallback) {
    // The tables list their codes in ascending unsigned order. Seen as signed 16-bit numbers,
    // 0x8000 and above would rank below the space, and an ordered search would look for them in
    // the wrong half. The single-record cases miss once just below 'K' and once just above it.
    struct Case {
        std::vector<uint16_t> table;
        uint16_t fallback;
        wchar_t wanted;
        // An int, so that -1 stays distinct from 0xFFFF, which is a real code in the larger
        // tables.
        int found;  // the character of the record found, -1 none
    } cases[] = {
        {{'K'}, 0, L'K', 'K'},
        {{'K'}, 0, L'J', -1},
        {{'K'}, 0, L'L', -1},
        {{}, 0, L'K', -1},
        {{}, '*', L'K', -1},
        {{'*', 'A', 'B'}, 0, L'C', -1},
        {{'*', 'A', 'B'}, '*', L'C', '*'},
        {{'*', 'A', 'B'}, 'Z', L'C', -1},  // a fallback without glyph finds nothing
        {{' ', 'a', 0x7FFF, 0x8000, 0xFF01, 0xFFFF}, 0, 0xFF01, 0xFF01},
        {{' ', 'a', 0x7FFF, 0x8000, 0xFF01, 0xFFFF}, 0, 0x8000, 0x8000},
        {{' ', 'a', 0x7FFF, 0x8000, 0xFF01, 0xFFFF}, 0, 0xFFFF, 0xFFFF},
        {{' ', 'a', 0x7FFF, 0x8000, 0xFF01, 0xFFFF}, 0, L' ', ' '},
        {{' ', 'a', 0x7FFF, 0x8000, 0xFF01, 0xFFFF}, 'a', 0x9000, 'a'},
    };
    for (const Case& c : cases) {
        FontDesc d;
        for (uint16_t ch : c.table) d.glyphs.push_back(Glyph(ch));
        // A fallback of 0 acts as no fallback in these cases. Any other code is itself looked up
        // in the table, so 'Z' with a table of '*', 'A' and 'B' still ends in null.
        d.fallback = c.fallback;
        const eFont* f = ReadFont(d);
        const eFontCharKern* k = f->GetKern(c.wanted);
        SCOPED_TRACE(::testing::Message() << c.table.size() << " records, wanted " << int(c.wanted));
        if (c.found < 0) {
            EXPECT_EQ(k, nullptr);
        } else {
            ASSERT_NE(k, nullptr);
            EXPECT_EQ(k->character, static_cast<wchar_t>(c.found));
        }
    }
}

TEST_F(eFontTest, AFontWithoutPagesLeavesTheTextInfoUntouched) {
    FontDesc d;
    d.glyphs = {Glyph('A')};
    const eFont* f = ReadFont(d);
    // The font has a glyph for 'A' but no page, so Print must return before it measures anything.
    // 77 and 5 are marker values that measuring three letters would overwrite, and the null
    // arguments must not matter on this path.
    eFontDraw r;
    r.flags = eFontDraw::kMeasureOnly;
    r.text = L"AAA";
    r.info.lineCount = 77;
    r.info.size.Set(5.0f, 6.0f);
    f->Print(nullptr, nullptr, r);
    EXPECT_EQ(r.info.lineCount, 77);
    EXPECT_FLOAT_EQ(r.info.size.x, 5.0f);
}

TEST_F(eFontTest, RequestAndInfoStartWithTheirDefaults) {
    // Code that fills in a request sets just the fields it cares about, so a changed default
    // alters the text of callers that leave the field alone. The last check looks at the fourth
    // quad counter, to show that clearing reaches past the first element.
    const eFontDraw r;
    EXPECT_EQ(r.flags, 0u);
    EXPECT_EQ(r.origin, 7);
    EXPECT_EQ(r.textColor.GetARGB(), 0xFFFFFFFFu);
    EXPECT_EQ(r.shadowColor.GetARGB(), 0xFF000000u);
    EXPECT_FLOAT_EQ(r.maxWidth, 2048.0f);
    EXPECT_EQ(r.cursorIndex, -1);
    EXPECT_TRUE(r.transform == mOCS::Identity());
    EXPECT_FLOAT_EQ(r.opacity, 1.0f);
    EXPECT_FLOAT_EQ(r.scale.x, 1.0f);
    EXPECT_FLOAT_EQ(r.scale.y, 1.0f);
    EXPECT_FLOAT_EQ(r.shadowOffset, 1.0f);
    EXPECT_EQ(r.info.lineCount, 0);
    EXPECT_EQ(r.info.quads[3], 0);
}

TEST_F(eFontTest, StyleScalesFollowTheFontListAndNonPositiveOnesBecomeOne) {
    FontStyleDesc d;
    d.flags = 1;
    d.fonts = {render::Ref(), render::Ref(), render::Ref()};
    // Two scales for three fonts: -2 is not positive and becomes 1, 0.75 is kept, and the missing
    // third is filled in with 1. The scale list therefore has the length of the font list, and a
    // font's index is valid in both.
    d.scales = {-2.0f, 0.75f};
    d.shadowOffset = 3.5f;
    bool ok = false;
    const eFontStyle* s = ReadStyle(d, 1, &ok);
    ASSERT_TRUE(ok);
    EXPECT_TRUE(s->IsShadow());
    ASSERT_EQ(s->GetFontScales().GetSize(), 3);
    EXPECT_FLOAT_EQ(s->GetFontScales()[0], 1.0f);
    EXPECT_FLOAT_EQ(s->GetFontScales()[1], 0.75f);
    EXPECT_FLOAT_EQ(s->GetFontScales()[2], 1.0f);
    EXPECT_FLOAT_EQ(s->GetShadowOffset(), 3.5f);
}

TEST_F(eFontTest, StyleColoursFillTheFiveSlotsAndFurtherOnesAreDropped) {
    struct Case {
        std::vector<uint32_t> stored;
        uint32_t expected[5];
    } cases[] = {
        // Fewer than five: the rest keep their defaults.
        {{0x11223344u, 0x55667788u}, {0x11223344u, 0x55667788u, 0xFFFFFF00u, 0xFF00FFFFu, 0xFF000000u}},
        {{1, 2, 3, 4, 5, 6, 7}, {1, 2, 3, 4, 5}},
    };
    for (const Case& c : cases) {
        FontStyleDesc d;
        d.colours = c.stored;
        d.shadowOffset = 4.0f;  // read after the colours
        bool ok = false;
        const eFontStyle* s = ReadStyle(d, 1, &ok);
        ASSERT_TRUE(ok) << c.stored.size();
        for (int i = 0; i < eFontStyle::kNumColors; ++i) EXPECT_EQ(s->GetColor(i).GetARGB(), c.expected[i]) << i;
        // With seven colours stored, the sixth and seventh have no slot but must still be
        // consumed. If they were left in the stream, this float would be read from the colour 6
        // instead of giving 4.
        EXPECT_FLOAT_EQ(s->GetShadowOffset(), 4.0f);
    }
    // Covers what the cases above cannot: they overwrite the first two slots, and the grey
    // expected here is not among the defaults they list for the other three.
    const eFontStyle* defaults = ReadStyle(FontStyleDesc(), 2);
    EXPECT_FALSE(defaults->IsShadow());
    EXPECT_EQ(defaults->GetColor(eFontStyle::kColorDisabled).GetARGB(), 0xFF808080u);
    EXPECT_FLOAT_EQ(defaults->GetShadowOffset(), 2.0f);
}

// Every cut of the files and every flipped bit in them reads without a crash.
TEST_F(eFontTest, CutAndDamagedFilesReadSafely) {
    // Every list gets at least one element, so that cuts and flipped bits also land inside lists
    // and their counts. Six colours are one more than the style has slots for, which takes the
    // reader through the dropping of surplus ones too.
    FontDesc font;
    font.glyphs = {Glyph('A'), Glyph('B'), Glyph('C')};
    font.extraBytes = {1, 2, 3, 4, 5};
    font.textFiles = {"Menu", "Other"};
    FontStyleDesc style;
    style.fonts = {render::Ref()};
    style.scales = {1.5f};
    style.colours = {1, 2, 3, 4, 5, 6};
    const std::vector<uint8_t> fontBytes =
        fixture::TextureFiles::Bytes([&](fixture::DataFileWriter& w) { render::WriteFont(w, font); });
    const std::vector<uint8_t> styleBytes =
        fixture::TextureFiles::Bytes([&](fixture::DataFileWriter& w) { render::WriteFontStyle(w, style); });
    // Cuts anywhere before the trailer word fail the read.
    for (size_t n = 0; n + 4 < fontBytes.size(); n += 3) {
        // The first round reads an empty file. The loop adds 4 to n rather than subtracting it
        // from the size, because an unsigned size below 4 would wrap to a huge bound.
        bool ok = true;
        files.Read<eFont>(std::vector<uint8_t>(fontBytes.begin(), fontBytes.begin() + static_cast<long>(n)), &ok);
        EXPECT_FALSE(ok) << n;
        files.Drop();
    }
    for (size_t n = 0; n + 4 < styleBytes.size(); n += 3) {
        bool ok = true;
        files.Read<eFontStyle>(std::vector<uint8_t>(styleBytes.begin(), styleBytes.begin() + static_cast<long>(n)),
                               &ok);
        EXPECT_FALSE(ok) << n;
        files.Drop();
    }
    for (const std::vector<uint8_t>* bytes : {&fontBytes, &styleBytes}) {
        // 13 shares no factor with 8, so the stride moves through all eight positions within a
        // byte: bit 0 of byte 0, then bit 5 of byte 1, then bit 2 of byte 3. Each round damages a
        // fresh copy, so a file has exactly one wrong bit.
        for (size_t bit = 0; bit < bytes->size() * 8; bit += 13) {
            std::vector<uint8_t> b = *bytes;
            b[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
            if (bytes == &fontBytes) {
                // Success is not checked, since a flipped bit may leave a well-formed file that
                // merely holds another value.
                const eFont* f = files.Read<eFont>(b);
                // A damaged code can break the order of the table, so each lookup has to end and
                // stay within the records even then. It may find nothing, which is why the result
                // is ignored.
                for (int i = 0; i < f->GetNumGlyphs(); ++i) (void)f->GetKern(f->GetGlyph(i).character);
            } else {
                files.Read<eFontStyle>(b);
            }
            files.Drop();
        }
    }
}

}  // namespace
