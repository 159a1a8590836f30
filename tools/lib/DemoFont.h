// The demo disc's debug font: the printable ASCII characters rendered from the host
// TrueType font the console stand-in's ROM font uses, packed into one page of
// coverage texels with a glyph record per character.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/lib/FontWriter.h"

namespace demo {

struct FontPage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> coverage;  // one byte a texel, rows from the top
    std::vector<render::GlyphDesc> glyphs;  // sorted by character
    float lineHeight = 0.0f;
    float baselineShift = 0.0f;  // the descent: the baseline above a line's bottom
};

// The font file the stand-in's ROM font reads (ENGINE_ROM_FONT, else DejaVu Sans).
std::string HostFontPath();
// Renders characters 0x20 to 0x7E at the pixel size into a page 256 texels wide.
// False with a message when the font cannot be read.
bool RenderFontPage(const std::string& path, int pixelSize, FontPage* page, std::string* error);

}  // namespace demo
