// ROM-font stand-in: the unpacked layout, real glyphs, look-ups by encoding and failure.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstring>
#include <vector>

#include "sdk/hostcontrol_font.h"
#include "sdk/os_font.h"

namespace {

constexpr size_t kGuard = 4096;
// Differs from the zero fill of the rest, so even an overrun that writes zeros is noticed.
constexpr u8 kGuardByte = 0xCD;

// A buffer of the size the engine gives for an encoding, followed by a guard zone.
struct FontBuffer {
    // The 32 spare bytes pay for the alignment shift of at most 31, so font area and guard both
    // fit wherever the vector's storage begins.
    explicit FontBuffer(u32 size) : size(size), bytes(size + kGuard + 32, 0) {
        uintptr_t p = reinterpret_cast<uintptr_t>(bytes.data());
        // Rounds the address up to a multiple of 32 and keeps the distance: an address ending in
        // 0x10 becomes one ending in 0x20, offset 16. The offset suits this allocation only, so
        // copying the struct or resizing bytes can lose the alignment.
        offset = ((p + 31) & ~uintptr_t(31)) - p;
        memset(bytes.data() + offset + size, kGuardByte, kGuard);
    }
    OSFontHeader* Font() { return reinterpret_cast<OSFontHeader*>(bytes.data() + offset); }
    bool GuardIntact() const {
        for (size_t i = 0; i < kGuard; ++i)
            if (bytes[offset + size + i] != kGuardByte) return false;
        return true;
    }
    u32 size;
    std::vector<u8> bytes;
    size_t offset = 0;
};

// Texels of one cell that are not blank, and a digest to tell cells apart.
struct Cell {
    int lit = 0;
    std::vector<u8> texels;
};

// Reads the cell whose top left texel is at x, y of the sheet that image points to. Texels are
// stored row by row, so two cells of one font can be compared whole with ==.
Cell ReadCell(const OSFontHeader* font, const void* image, int x, int y) {
    // Turns the sheet's address back into its index: the distance from the first sheet divided by
    // the size of one, so an image at sheetImage + sheetSize gives 1.
    const int sheet = static_cast<int>((static_cast<const u8*>(image) - reinterpret_cast<const u8*>(font) -
                                        static_cast<long>(font->sheetImage)) /
                                       static_cast<long>(font->sheetSize));
    Cell c;
    for (int ty = 0; ty < font->cellHeight; ++ty)
        for (int tx = 0; tx < font->cellWidth; ++tx) {
            u8 v = host::FontSheetTexel(font, sheet, x + tx, y + ty);
            c.texels.push_back(v);
            if (v) ++c.lit;
        }
    return c;
}

// The look-up uses the font now in use, so the font passed in must be that same one or the sheet
// index comes out wrong.
Cell CellOf(const OSFontHeader* font, const char* text) {
    void* image = nullptr;
    s32 x = 0, y = 0, w = 0;
    OSGetFontTexture(text, &image, &x, &y, &w);
    return ReadCell(font, image, x, y);
}

// Starts at -1 so that a look-up which leaves the width alone can be told from one that sets it to
// 0.
s32 WidthOf(const char* text) {
    s32 w = -1;
    OSGetFontWidth(text, &w);
    return w;
}

class OSFontStandIn : public ::testing::Test {
protected:
    // Loads the western font once for the whole suite. The variables are cleared before ResetFont
    // because the reset is what reads them.
    static void SetUpTestSuite() {
        unsetenv("ENGINE_ROM_FONT");
        unsetenv("ENGINE_ROM_FONT_ENCODE");
        host::ResetFont();
        s_ansi = new FontBuffer(OS_FONT_BUFFER_SIZE_ANSI);
        // The result is kept rather than checked here; SetUp asserts it before each test.
        s_ansiOk = OSInitFont(s_ansi->Font());
    }
    static void TearDownTestSuite() {
        // The font goes out of use before the buffer that holds it is freed.
        host::ResetFont();
        delete s_ansi;
        s_ansi = nullptr;
    }
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running on a font that never loaded.
        ASSERT_TRUE(s_ansiOk);
        // Tests that load another font put the shared one back in use.
        host::ResetFont();
        // This is the first load after the reset, and it counts in the FontInitCalls total checked
        // further down.
        ASSERT_TRUE(OSInitFont(s_ansi->Font()));
    }
    void TearDown() override {
        unsetenv("ENGINE_ROM_FONT");
        unsetenv("ENGINE_ROM_FONT_ENCODE");
        host::ResetFont();
    }
    static const OSFontHeader* Ansi() { return s_ansi->Font(); }

    static FontBuffer* s_ansi;
    static bool s_ansiOk;
};

FontBuffer* OSFontStandIn::s_ansi = nullptr;
bool OSFontStandIn::s_ansiOk = false;

TEST_F(OSFontStandIn, WesternFontFitsItsBufferWithTheHeaderTheEngineReads) {
    const OSFontHeader* f = Ansi();
    EXPECT_TRUE(s_ansi->GuardIntact());
    EXPECT_EQ(f->fontType, OS_FONT_ENCODE_ANSI);
    EXPECT_EQ(f->firstChar, 0x20);
    EXPECT_EQ(f->lastChar, 0xFF);
    EXPECT_EQ(f->cellWidth, 24);
    EXPECT_EQ(f->cellHeight, 24);
    EXPECT_EQ(f->ascent + f->descent, f->cellHeight);
    EXPECT_GT(f->descent, 0);
    EXPECT_EQ(f->leading, 24);
    EXPECT_EQ(f->sheetFormat, 0);  // 4-bit intensity
    EXPECT_EQ(f->sheetColumn, 16);
    EXPECT_EQ(f->sheetRow, 7);
    // 16 columns of 24 texels make 384, and 7 rows of 24 make 168.
    EXPECT_EQ(f->sheetWidth, 384);
    EXPECT_EQ(f->sheetHeight, 168);
    // Two 4-bit texels share a byte, so a sheet takes 32,256 bytes.
    EXPECT_EQ(f->sheetSize, 384u * 168u / 2u);
    // 224 codes in cells of 16 x 7 per sheet need two sheets.
    EXPECT_EQ(f->sheetCount, 2);
    EXPECT_EQ(f->sheetImage % 32, 0u);
    // Codes 0x20 to 0xFF are 224 characters, so the width table needs at least 224 bytes before
    // the first sheet may begin.
    EXPECT_GE(f->sheetImage, f->widthTable + 224u);
    EXPECT_LE(f->sheetImage + f->sheetCount * f->sheetSize, OS_FONT_BUFFER_SIZE_ANSI);
}

// A code's cell is code - 0x20, with 112 cells to a sheet. Within a sheet the column is the cell
// modulo 16 and the row is the cell divided by 16, each times 24 texels: 0x8F is cell 111, row 6,
// column 15, so x 360 and y 144.
TEST_F(OSFontStandIn, CellsAreFoundByCodeAcrossBothSheets) {
    const OSFontHeader* f = Ansi();
    const u8* sheet0 = reinterpret_cast<const u8*>(f) + f->sheetImage;
    struct Case {
        const char* text;
        const u8* sheet;
        s32 x, y;
    } cases[] = {
        {" ", sheet0, 0, 0},                           // cell 0
        {"1", sheet0, 24, 24},                         // 0x31: cell 17, row 1, column 1
        {"\x8F", sheet0, 360, 144},                    // cell 111: last of sheet 0
        {"\x90", sheet0 + f->sheetSize, 0, 0},         // cell 112: first of sheet 1
        {"\xFF", sheet0 + f->sheetSize, 360, 144},     // cell 223
    };
    for (const Case& c : cases) {
        void* image = nullptr;
        s32 x = -1, y = -1, w = -1;
        const char* next = OSGetFontTexture(c.text, &image, &x, &y, &w);
        // The look-up returns the position after the character it used, which lets a caller walk
        // along a string.
        EXPECT_EQ(next, c.text + 1) << c.text;
        EXPECT_EQ(image, c.sheet) << static_cast<int>(static_cast<u8>(c.text[0]));
        EXPECT_EQ(x, c.x) << static_cast<int>(static_cast<u8>(c.text[0]));
        EXPECT_EQ(y, c.y) << static_cast<int>(static_cast<u8>(c.text[0]));
        // Both look-ups must report the same advance, or measured text would not match drawn text.
        EXPECT_EQ(w, WidthOf(c.text));
    }
}

TEST_F(OSFontStandIn, GlyphsAreDrawnFromTheHostFont) {
    const OSFontHeader* f = Ansi();
    EXPECT_EQ(CellOf(f, " ").lit, 0);
    const Cell m = CellOf(f, "M");
    EXPECT_GT(m.lit, 40);
    // The trade-mark sign and accented letters are glyphs of their own, not the
    // stand-in for missing characters.
    const Cell question = CellOf(f, "?");
    const Cell tm = CellOf(f, "\x99");
    EXPECT_GT(tm.lit, 10);
    EXPECT_NE(tm.texels, question.texels);
    EXPECT_NE(CellOf(f, "\xE9").texels, CellOf(f, "e").texels);
    EXPECT_NE(CellOf(f, "\xFC").texels, CellOf(f, "u").texels);
    // Proportional advances, none wider than a cell; the header names the widest.
    EXPECT_LT(WidthOf("i"), WidthOf("M"));
    // A space lights no texels but must still move the pen.
    EXPECT_GT(WidthOf(" "), 0);
    s32 widest = 0;
    for (int code = 0x20; code <= 0xFF; ++code) {
        // The look-ups take a string, so each code gets a terminator of its own.
        const char s[2] = {static_cast<char>(code), 0};
        EXPECT_LE(WidthOf(s), f->cellWidth) << code;
        if (WidthOf(s) > widest) widest = WidthOf(s);
    }
    EXPECT_EQ(f->width, widest);
}

TEST_F(OSFontStandIn, CodesWithoutACharacterShowTheInvalidCell) {
    const OSFontHeader* f = Ansi();
    void* qi = nullptr;
    s32 qx, qy, qw;
    OSGetFontTexture("?", &qi, &qx, &qy, &qw);
    // Below the first code: the invalid character's own cell.
    for (const char* s : {"\n", "\x01"}) {
        void* image = nullptr;
        s32 x, y, w;
        EXPECT_EQ(OSGetFontTexture(s, &image, &x, &y, &w), s + 1);
        // Codes below 0x20 have no cell, so the look-up gives the very cell of the question mark:
        // same sheet, same position.
        EXPECT_EQ(image, qi);
        EXPECT_EQ(x, qx);
        EXPECT_EQ(y, qy);
        EXPECT_EQ(w, qw);
    }
    // Codes Windows-1252 leaves empty have cells that show the same glyph.
    for (const char* s : {"\x7F", "\x81", "\x8D", "\x9D"}) {
        // These codes lie inside the font's range and own cells elsewhere on the sheets, so the
        // texels are compared instead of the positions.
        EXPECT_EQ(CellOf(f, s).texels, CellOf(f, "?").texels) << static_cast<int>(static_cast<u8>(s[0]));
        EXPECT_EQ(WidthOf(s), qw);
    }
}

TEST_F(OSFontStandIn, ShiftJisTakesDoubleByteCodesWhole) {
    // The encoding is set before the load because OSInitFont builds the font for the encoding in
    // force, and the buffer below is sized for it.
    host::SetFontEncode(OS_FONT_ENCODE_SJIS);
    ASSERT_EQ(OSGetFontEncode(), OS_FONT_ENCODE_SJIS);
    FontBuffer sjis(OS_FONT_BUFFER_SIZE_SJIS);
    ASSERT_TRUE(OSInitFont(sjis.Font()));
    EXPECT_TRUE(sjis.GuardIntact());
    const OSFontHeader* f = sjis.Font();
    EXPECT_EQ(f->fontType, OS_FONT_ENCODE_SJIS);
    EXPECT_EQ(f->lastChar, 0x7E);

    // This font has no glyphs past 0x7E, so whatever lies beyond should measure as wide as the
    // question mark.
    s32 question = WidthOf("?");
    // The literal is split because a hex escape takes every hex digit that follows, and the A
    // would join \xA0. The bytes are 82 A0, 41, B1, 82 and the terminator.
    const char text[] = "\x82\xA0" "A\xB1\x82";
    s32 w = -1;
    const char* p = OSGetFontWidth(text, &w);
    EXPECT_EQ(p, text + 2);  // lead and trail byte
    EXPECT_EQ(w, question);
    p = OSGetFontWidth(p, &w);
    EXPECT_EQ(p, text + 3);
    EXPECT_EQ(w, WidthOf("A"));
    // Shows that the two widths differ, without which the checks against question would prove
    // little.
    EXPECT_NE(w, question);
    p = OSGetFontWidth(p, &w);  // a single byte above the Latin letters
    EXPECT_EQ(p, text + 4);
    EXPECT_EQ(w, question);
    // Only one byte is taken here; taking two would step over the terminator and off the end of
    // the string.
    p = OSGetFontWidth(p, &w);  // a lead byte with nothing after it
    EXPECT_EQ(p, text + 5);
    EXPECT_EQ(w, question);
}

TEST_F(OSFontStandIn, LoadFailsWithoutAFontOrWhenAsked) {
    host::SetROMFontPath("/nonexistent/rom-font.ttf");
    FontBuffer buffer(OS_FONT_BUFFER_SIZE_ANSI);
    EXPECT_FALSE(OSInitFont(buffer.Font()));
    // No font in use afterwards: look-ups give nothing.
    EXPECT_EQ(WidthOf("M"), 0);

    // A null path goes back to the default font, as the successful load below shows.
    host::SetROMFontPath(nullptr);
    host::SetFontInitFails(true);
    EXPECT_FALSE(OSInitFont(buffer.Font()));
    host::SetFontInitFails(false);
    EXPECT_FALSE(OSInitFont(nullptr));
    EXPECT_TRUE(OSInitFont(buffer.Font()));
    // Failed loads count as calls too, even the one given a null buffer.
    EXPECT_EQ(host::FontInitCalls(), 5u);  // SetUp's load and these four
    // SetUp's load and the last one above.
    EXPECT_EQ(host::FontInitSuccesses(), 2u);
}

TEST_F(OSFontStandIn, EnvironmentChoosesEncodingAndFontFile) {
    setenv("ENGINE_ROM_FONT_ENCODE", "1", 1);
    setenv("ENGINE_ROM_FONT", "/nonexistent/other.ttf", 1);
    // SetUp has already reset the font with these variables unset, so a second reset is needed for
    // the new values to be read.
    host::ResetFont();
    EXPECT_EQ(OSGetFontEncode(), OS_FONT_ENCODE_SJIS);
    EXPECT_EQ(host::ROMFontPath(), "/nonexistent/other.ttf");
    FontBuffer buffer(OS_FONT_BUFFER_SIZE_SJIS);
    // The path is taken as given and fails only here, when the file has to be opened.
    EXPECT_FALSE(OSInitFont(buffer.Font()));
    unsetenv("ENGINE_ROM_FONT_ENCODE");
    unsetenv("ENGINE_ROM_FONT");
    host::ResetFont();
    EXPECT_EQ(OSGetFontEncode(), OS_FONT_ENCODE_ANSI);
    // The default path, so this suite needs that font installed on the host.
    EXPECT_EQ(host::ROMFontPath(), "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
}

}  // namespace
