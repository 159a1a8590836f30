// ROM-font stand-in: renders the Western character set from a host TrueType font
// with FreeType into 4-bit intensity sheets, laid out as the console's unpacked
// font, and answers glyph look-ups from them.
#include "sdk/os_font.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "sdk/host_env.h"
#include "sdk/hostcontrol_font.h"

namespace {

// Geometry of the unpacked font: 16 x 7 cells of 24 x 24 texels on each of two
// sheets, room for the 224 codes 0x20..0xFF.
constexpr u16 kFirstChar = 0x20;
constexpr u16 kLastCharAnsi = 0xFF;
constexpr u16 kLastCharSjis = 0x7E;  // only the single-byte Latin letters have glyphs
// Lies inside both the Western and the Shift-JIS code range, so replacing a code with it in Lookup
// gives a cell that exists under either encoding.
constexpr u16 kInvalidChar = '?';
constexpr u16 kCell = 24;
constexpr u16 kColumns = 16;
constexpr u16 kRows = 7;
constexpr u16 kSheets = 2;
constexpr u16 kSheetWidth = kColumns * kCell;
constexpr u16 kSheetHeight = kRows * kCell;
constexpr u32 kSheetSize = kSheetWidth * kSheetHeight / 2;  // two texels a byte
constexpr u32 kCells = kColumns * kRows * kSheets;
constexpr u32 kWidthTable = sizeof(OSFontHeader);
// Rounds the end of the width table up to the next multiple of 32: a 44-byte header and 224 widths
// end at 268, so the first sheet starts at 288.
constexpr u32 kSheetImage = (kWidthTable + kCells + 31) & ~31u;
constexpr u32 kFontBytes = kSheetImage + kSheets * kSheetSize;
constexpr int kPixelSize = 20;  // em size tried first; smaller until a line fits the cell

static_assert(kCells >= kLastCharAnsi - kFirstChar + 1, "every Western code has a cell");
static_assert(kSheetWidth % 8 == 0 && kSheetHeight % 8 == 0, "sheets are whole 8x8 tiles");
static_assert(kFontBytes <= OS_FONT_BUFFER_SIZE_ANSI, "the font fits the Western buffer");
static_assert(kFontBytes <= OS_FONT_BUFFER_SIZE_SJIS, "the font fits the Shift-JIS buffer");

const char kDefaultFont[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Unicode of the Windows-1252 codes 0x80..0x9F; 0 where the set has no character.
const u16 kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// Codes outside 0x80..0x9F have the same number in Windows-1252 and Unicode, while 0x80 goes
// through the table to 0x20AC. A result of 0 makes RenderCell draw the invalid character.
u32 Unicode(u16 code) {
    if (code == 0x7F) return 0;
    if (code >= 0x80 && code <= 0x9F) return kCp1252High[code - 0x80];
    return code;
}

// One record shared by the OS calls and the host controls, with its fields read and written under
// `lock`.
struct FontState {
    std::mutex lock;
    // -1 means no override; a plain 0 could not say that, since it is the Western encoding.
    int encodeOverride = -1;
    std::string pathOverride;
    bool fail = false;
    u32 calls = 0;
    u32 successes = 0;
    // Points into the caller's buffer and owns nothing, so that buffer has to outlive the look-ups
    // made through it.
    const OSFontHeader* active = nullptr;
};

FontState& Font() {
    static FontState s;
    return s;
}

u16 EncodeFromEnvironment() {
    return host::SettingFlag("ENGINE_ROM_FONT_ENCODE") ? OS_FONT_ENCODE_SJIS : OS_FONT_ENCODE_ANSI;
}

// The caller holds s.lock. The override wins over the environment setting, which wins over the
// default; the answer is a copy, so it stays usable after the lock is released.
std::string PathLocked(const FontState& s) {
    if (!s.pathOverride.empty()) return s.pathOverride;
    const char* env = host::SettingText("ENGINE_ROM_FONT");
    return env ? std::string(env) : std::string(kDefaultFont);
}

void PutTexel(u8* sheet, int x, int y, u8 value) {
    // A tile is 8x8 texels in 32 bytes, four bytes a row, and tiles run left to right, then down.
    // With 48 tiles across, texel (9, 10) is in tile 49, row 2: byte 49 * 32 + 2 * 4 + 0 = 1576,
    // low half because x is odd.
    u8& b = sheet[((y / 8) * (kSheetWidth / 8) + x / 8) * 32 + (y % 8) * 4 + (x % 8) / 2];
    if (x % 2 == 0)
        b = static_cast<u8>((b & 0x0F) | (value << 4));
    else
        b = static_cast<u8>((b & 0xF0) | value);
}

// Draws the glyph of `unicode` (or the invalid character's) into its cell with
// the baseline `ascent` texels below the cell top; answers the advance width.
u8 RenderCell(FT_Face face, u32 unicode, u8* sheet, int cellX, int cellY, int ascent) {
    // FreeType answers index 0 for a character the face lacks, which leads to the same fallback as
    // a code without a Unicode value.
    FT_UInt index = unicode ? FT_Get_Char_Index(face, unicode) : 0;
    if (!index) index = FT_Get_Char_Index(face, kInvalidChar);
    // On failure the cell keeps the zeros Render filled it with and gets a width of 0.
    if (FT_Load_Glyph(face, index, FT_LOAD_RENDER) != 0) return 0;
    const FT_GlyphSlot g = face->glyph;
    const FT_Bitmap& bm = g->bitmap;
    if (bm.pixel_mode == FT_PIXEL_MODE_GRAY) {
        for (unsigned row = 0; row < bm.rows; ++row) {
            // bitmap_top counts upward from the baseline while y counts downward from the cell
            // top: with ascent 19 and bitmap_top 15, the first bitmap row lands on y = 4.
            const int y = ascent - g->bitmap_top + static_cast<int>(row);
            // Clipping to the cell, here and for x below, keeps an oversized glyph from drawing
            // into its neighbours or outside the sheet.
            if (y < 0 || y >= kCell) continue;
            for (unsigned col = 0; col < bm.width; ++col) {
                const int x = g->bitmap_left + static_cast<int>(col);
                if (x < 0 || x >= kCell) continue;
                const u8 v = bm.buffer[static_cast<int>(row) * bm.pitch + static_cast<int>(col)];
                // Scales 0..255 to 0..15 with rounding: 128 gives (1920 + 127) / 255 = 8, and 255
                // gives 15, so the value fits the four bits PutTexel writes.
                PutTexel(sheet, cellX + x, cellY + y, static_cast<u8>((v * 15 + 127) / 255));
            }
        }
    }
    // The advance is in 1/64 pixels and is rounded to the nearest whole one: 736 (11.5 pixels)
    // gives 768 >> 6 = 12. It is then held to 0..24.
    long advance = (g->advance.x + 32) >> 6;
    if (advance < 0) advance = 0;
    if (advance > kCell) advance = kCell;
    return static_cast<u8>(advance);
}

// Finds a size whose line fits the cell before it touches the buffer, so a missing file or an
// unsuitable face leaves the caller's memory as it was.
bool Render(const std::string& path, u16 encode, OSFontHeader* font) {
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib) != 0) return false;
    FT_Face face = nullptr;
    bool ok = FT_New_Face(lib, path.c_str(), 0, &face) == 0 && FT_Select_Charmap(face, FT_ENCODING_UNICODE) == 0;
    int ascent = 0;
    if (ok) {
        ok = false;
        for (int px = kPixelSize; px >= 6 && !ok; --px) {
            if (FT_Set_Pixel_Sizes(face, 0, px) != 0) break;
            // Both metrics round up to whole pixels, and the descender is negated because FreeType
            // gives it as negative below the baseline. An ascender of 18.5 and a descender of -4.5
            // become 19 and 5, which just fill 24.
            ascent = static_cast<int>((face->size->metrics.ascender + 63) >> 6);
            const int descent = static_cast<int>((-face->size->metrics.descender + 63) >> 6);
            ok = ascent > 0 && ascent + descent <= kCell;
        }
    }
    if (ok) {
        u8* base = reinterpret_cast<u8*>(font);
        // Blank cells, unused sheet space and header padding depend on this clearing, as PutTexel
        // changes just the texels a glyph covers.
        memset(base, 0, kFontBytes);
        font->fontType = encode;
        font->firstChar = kFirstChar;
        font->lastChar = encode == OS_FONT_ENCODE_SJIS ? kLastCharSjis : kLastCharAnsi;
        font->invalidChar = kInvalidChar;
        font->ascent = static_cast<u16>(ascent);
        // Takes the rest of the cell rather than the face's own descent, so that ascent + descent
        // equals cellHeight.
        font->descent = static_cast<u16>(kCell - ascent);
        font->leading = kCell;
        font->cellWidth = kCell;
        font->cellHeight = kCell;
        font->sheetFormat = 0;
        font->sheetColumn = kColumns;
        font->sheetRow = kRows;
        font->sheetWidth = kSheetWidth;
        font->sheetHeight = kSheetHeight;
        font->sheetCount = kSheets;
        font->sheetSize = kSheetSize;
        font->widthTable = kWidthTable;
        font->sheetImage = kSheetImage;
        u8* widths = base + kWidthTable;
        u16 widest = 0;
        for (u16 code = font->firstChar; code <= font->lastChar; ++code) {
            // Code 0xE9 is cell 201, which is cell 89 of the second sheet: column 9, row 5, at
            // texel (216, 120). The Shift-JIS range ends at cell 94, so its second sheet stays
            // blank.
            const u32 cell = code - font->firstChar;
            const u32 onSheet = cell % (kColumns * kRows);
            u8* sheet = base + kSheetImage + (cell / (kColumns * kRows)) * kSheetSize;
            widths[cell] = RenderCell(face, Unicode(code), sheet, static_cast<int>(onSheet % kColumns) * kCell,
                                      static_cast<int>(onSheet / kColumns) * kCell, ascent);
            if (widths[cell] > widest) widest = widths[cell];
        }
        font->width = widest;
    }
    // Reached on success and failure alike; the face is released before the library it belongs to.
    if (face) FT_Done_Face(face);
    FT_Done_FreeType(lib);
    return ok;
}

// The cell of the character at `s` and the text after it.
const char* Lookup(const OSFontHeader* font, const char* s, u16* code) {
    const u8 c = static_cast<u8>(*s);
    // The end of the text answers `s` itself, so a caller stepping through a string stays on the
    // terminator.
    if (c == 0) {
        *code = font ? font->invalidChar : 0;
        return s;
    }
    // The second byte is checked for the terminator so that a cut-off pair cannot step past the
    // end. A lone lead byte falls through, lies above lastChar and counts as one invalid
    // character.
    if (font && font->fontType == OS_FONT_ENCODE_SJIS && ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) &&
        s[1] != 0) {
        // A double-byte code; the stand-in has no glyphs for them.
        *code = font->invalidChar;
        return s + 2;
    }
    *code = c;
    if (font && (c < font->firstChar || c > font->lastChar)) *code = font->invalidChar;
    return s + 1;
}

const OSFontHeader* Active() {
    FontState& s = Font();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.active;
}

}  // namespace

u16 OSGetFontEncode() {
    FontState& s = Font();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.encodeOverride >= 0 ? static_cast<u16>(s.encodeOverride) : EncodeFromEnvironment();
}

BOOL OSInitFont(OSFontHeader* fontData) {
    // Fetched before the lock is taken below, because OSGetFontEncode locks the same non-recursive
    // mutex.
    const u16 encode = OSGetFontEncode();
    FontState& s = Font();
    std::string path;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        ++s.calls;
        // Cleared first, so look-ups find no font while the buffer is being filled, and none after
        // a failed call.
        s.active = nullptr;
        if (!fontData || s.fail) return FALSE;
        path = PathLocked(s);
    }
    // Runs without the lock, on the copied path and encoding; the font becomes active once it is
    // complete.
    if (!Render(path, encode, fontData)) return FALSE;
    std::lock_guard<std::mutex> guard(s.lock);
    ++s.successes;
    s.active = fontData;
    return TRUE;
}

const char* OSGetFontTexture(const char* string, void** image, s32* x, s32* y, s32* width) {
    const OSFontHeader* font = Active();
    u16 code = 0;
    const char* next = Lookup(font, string, &code);
    if (!font || *string == 0) {
        *image = nullptr;
        *x = *y = *width = 0;
        return next;
    }
    // Cannot go below zero, as Lookup has already replaced codes outside the font. '?' (0x3F) is
    // cell 31: column 15, row 1, so x = 360 and y = 24.
    const u32 cell = code - font->firstChar;
    const u32 perSheet = static_cast<u32>(font->sheetColumn) * font->sheetRow;
    const u32 onSheet = cell % perSheet;
    const u8* base = reinterpret_cast<const u8*>(font);
    *image = const_cast<u8*>(base + font->sheetImage + (cell / perSheet) * font->sheetSize);
    *x = static_cast<s32>((onSheet % font->sheetColumn) * font->cellWidth);
    *y = static_cast<s32>((onSheet / font->sheetColumn) * font->cellHeight);
    *width = base[font->widthTable + cell];
    return next;
}

const char* OSGetFontWidth(const char* string, s32* width) {
    const OSFontHeader* font = Active();
    u16 code = 0;
    const char* next = Lookup(font, string, &code);
    if (!font || *string == 0) {
        *width = 0;
        return next;
    }
    *width = reinterpret_cast<const u8*>(font)[font->widthTable + (code - font->firstChar)];
    return next;
}

namespace host {

// Applies from the next OSInitFont; a font already unpacked keeps the encoding in its header,
// which is what Lookup follows.
void SetFontEncode(u16 encode) {
    FontState& s = Font();
    std::lock_guard<std::mutex> guard(s.lock);
    s.encodeOverride = encode;
}

// Null or an empty string removes the override, and the environment setting or the default applies
// again.
void SetROMFontPath(const char* path) {
    FontState& s = Font();
    std::lock_guard<std::mutex> guard(s.lock);
    s.pathOverride = path ? path : "";
}

std::string ROMFontPath() {
    FontState& s = Font();
    std::lock_guard<std::mutex> guard(s.lock);
    return PathLocked(s);
}

void SetFontInitFails(bool fail) {
    FontState& s = Font();
    std::lock_guard<std::mutex> guard(s.lock);
    s.fail = fail;
}

u32 FontInitCalls() {
    FontState& s = Font();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.calls;
}

u32 FontInitSuccesses() {
    FontState& s = Font();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.successes;
}

// Reads back what PutTexel wrote, as 0..15, from the header's geometry. It works on any unpacked
// font, active or not; sheet, x and y must lie within it.
u8 FontSheetTexel(const OSFontHeader* font, int sheet, int x, int y) {
    const u8* p = reinterpret_cast<const u8*>(font) + font->sheetImage + sheet * font->sheetSize;
    const u8 b = p[((y / 8) * (font->sheetWidth / 8) + x / 8) * 32 + (y % 8) * 4 + (x % 8) / 2];
    return x % 2 == 0 ? static_cast<u8>(b >> 4) : static_cast<u8>(b & 0x0F);
}

void ResetFont() {
    FontState& s = Font();
    std::lock_guard<std::mutex> guard(s.lock);
    s.encodeOverride = -1;
    s.pathOverride.clear();
    s.fail = false;
    s.calls = 0;
    s.successes = 0;
    // The caller's buffer is left alone; look-ups answer a null image and zero width until the
    // next successful OSInitFont.
    s.active = nullptr;
}

}  // namespace host
