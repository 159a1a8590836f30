// OS library, ROM font: the console's built-in font for system messages. The
// font is unpacked into a caller's buffer as a header, a width table and glyph
// sheets of 4-bit intensity texels in the graphics processor's tiled layout.
#pragma once
#include "sdk/types.h"

// Character sets of the console's font.
enum {
    OS_FONT_ENCODE_ANSI = 0,  // the Western set (Windows-1252)
    OS_FONT_ENCODE_SJIS = 1,  // Shift-JIS
};

// Bytes the caller gives OSInitFont for each encoding.
constexpr u32 OS_FONT_BUFFER_SIZE_ANSI = 0x20120;
constexpr u32 OS_FONT_BUFFER_SIZE_SJIS = 0x120F00;

// The unpacked font. Offsets count bytes from the start of the header, so the
// buffer may move; the structure itself is only ever in memory.
struct OSFontHeader {
    u16 fontType;       // OS_FONT_ENCODE_...
    u16 firstChar;      // first character code with a cell
    u16 lastChar;       // last character code with a cell
    u16 invalidChar;    // cell shown for codes the font lacks
    u16 ascent;         // pixels above the baseline in a cell
    u16 descent;        // pixels below it; ascent + descent = cellHeight
    u16 width;          // widest advance
    u16 leading;        // baseline to baseline
    u16 cellWidth;
    u16 cellHeight;
    u16 sheetFormat;    // graphics-library texture format of the sheets (0: 4-bit intensity)
    u16 sheetColumn;    // cells across a sheet
    u16 sheetRow;       // cells down a sheet
    u16 sheetWidth;     // texels
    u16 sheetHeight;
    u16 sheetCount;
    u32 sheetSize;      // bytes of one sheet
    u32 widthTable;     // offset of one advance byte per cell, firstChar first
    u32 sheetImage;     // offset of the first sheet (32-byte aligned); the others follow
};

// Encoding of the console's font.
u16 OSGetFontEncode();

// Unpacks the font for the present encoding into `fontData`, which must hold
// OS_FONT_BUFFER_SIZE_ANSI or OS_FONT_BUFFER_SIZE_SJIS bytes, and makes it the
// font the calls below read. False when the font cannot be made.
BOOL OSInitFont(OSFontHeader* fontData);

// The glyph of the character at `string`: its sheet, the texel position of its
// cell in the sheet and its advance width. Answers the text after the character
// (two bytes for a Shift-JIS double-byte code).
const char* OSGetFontTexture(const char* string, void** image, s32* x, s32* y, s32* width);

// The advance width of the character at `string`; answers the text after it.
const char* OSGetFontWidth(const char* string, s32* width);
