// Host-side controls of the ROM-font stand-in: the encoding, the host font the
// glyphs are drawn from, failure on demand and a texel reader for tests.
// The encoding starts from ENGINE_ROM_FONT_ENCODE (0 or 1, default 0), the font
// file from ENGINE_ROM_FONT (default the DejaVu Sans of the host).
// Engine code never includes this header.
#pragma once
#include <string>

#include "sdk/os_font.h"

namespace host {

void SetFontEncode(u16 encode);

// The TrueType file the glyphs are rendered from; null or "" goes back to the
// environment's choice or the default.
void SetROMFontPath(const char* path);
std::string ROMFontPath();

// While set, OSInitFont answers false and leaves no font in use.
void SetFontInitFails(bool fail);

// OSInitFont calls since the last ResetFont, and those that succeeded.
u32 FontInitCalls();
u32 FontInitSuccesses();

// Intensity 0..15 of texel (x, y) of sheet `sheet` of an unpacked font.
u8 FontSheetTexel(const OSFontHeader* font, int sheet, int x, int y);

// Back to the environment's settings: no failure, counts zero, no font in use.
void ResetFont();

}  // namespace host
