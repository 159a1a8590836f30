// Renders the debug font's page with FreeType.
#include "tools/lib/DemoFont.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdlib>

namespace demo {

namespace {
constexpr int kFontPageWidth = 256;
constexpr int kPadding = 1;  // empty texels between cells, so filtering does not bleed
}  // namespace

std::string HostFontPath() {
    const char* env = getenv("ENGINE_ROM_FONT");
    // A variable that is set but empty counts as unset.
    return env && *env ? env : "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
}

// Works in passes: every character is rasterised into its own cell, the cells are given places,
// and only then is the page allocated, since its height depends on where the last row ends. The
// result is built in a local page and moved out at the end, so a failure leaves `page` untouched.
bool RenderFontPage(const std::string& path, int pixelSize, FontPage* page, std::string* error) {
    // Both start null so that `fail` releases only what was opened, the face before the library
    // that owns it.
    FT_Library lib = nullptr;
    FT_Face face = nullptr;
    auto fail = [&](const std::string& why) {
        if (face) FT_Done_Face(face);
        if (lib) FT_Done_FreeType(lib);
        if (error) *error = why;
        return false;
    };
    if (FT_Init_FreeType(&lib) != 0) return fail("cannot start FreeType");
    if (FT_New_Face(lib, path.c_str(), 0, &face) != 0 || FT_Set_Pixel_Sizes(face, 0, pixelSize) != 0)
        return fail("cannot read the font " + path);
    // FreeType metrics count 64ths of a pixel; adding 63 rounds up, so an ascender of 950 gives
    // 15. The descender is negative below the baseline, hence the sign change.
    const int ascent = static_cast<int>((face->size->metrics.ascender + 63) >> 6);
    const int descent = static_cast<int>((-face->size->metrics.descender + 63) >> 6);

    struct Cell {
        std::vector<uint8_t> pixels;
        int width, height, left, top, advance;
    };
    std::vector<Cell> cells;
    for (int c = 0x20; c < 0x7F; ++c) {
        Cell cell{{}, 0, 0, 0, 0, 0};
        if (FT_Load_Char(face, static_cast<FT_ULong>(c), FT_LOAD_RENDER) == 0) {
            const FT_GlyphSlot g = face->glyph;
            const FT_Bitmap& bm = g->bitmap;
            cell.advance = static_cast<int>((g->advance.x + 32) >> 6);
            // A space has no bitmap, so its cell stays empty but keeps its advance.
            if (bm.pixel_mode == FT_PIXEL_MODE_GRAY && bm.width > 0 && bm.rows > 0) {
                cell.width = static_cast<int>(bm.width);
                cell.height = static_cast<int>(bm.rows);
                cell.left = g->bitmap_left;
                cell.top = g->bitmap_top;
                // The pixels are copied because the next load reuses the glyph slot. Rows lie
                // `pitch` bytes apart, which may exceed the width.
                for (unsigned row = 0; row < bm.rows; ++row)
                    for (unsigned col = 0; col < bm.width; ++col)
                        cell.pixels.push_back(bm.buffer[static_cast<int>(row) * bm.pitch + static_cast<int>(col)]);
            }
        }
        // Pushed even when the load failed: a cell's index plus 0x20 is its character code below.
        cells.push_back(cell);
    }

    // Cells left to right in rows as high as the tallest cell.
    FontPage p;
    p.width = kFontPageWidth;
    int x = kPadding, y = kPadding, rowHeight = 0;
    std::vector<std::pair<int, int>> at;
    for (const Cell& cell : cells) {
        // At x = 240 a cell 16 wide needs 257 texels with its padding, so it starts a new row.
        if (x + cell.width + kPadding > kFontPageWidth) {
            x = kPadding;
            y += rowHeight + kPadding;
            rowHeight = 0;
        }
        at.emplace_back(x, y);
        x += cell.width + kPadding;
        rowHeight = cell.height > rowHeight ? cell.height : rowHeight;
    }
    // Doubles up to a power of two: 56 texels needed give a height of 64.
    int height = 8;
    while (height < y + rowHeight + kPadding) height *= 2;
    p.height = height;
    p.coverage.assign(static_cast<size_t>(p.width) * height, 0);
    for (size_t i = 0; i < cells.size(); ++i) {
        const Cell& cell = cells[i];
        for (int r = 0; r < cell.height; ++r)
            for (int c = 0; c < cell.width; ++c)
                p.coverage[static_cast<size_t>(at[i].second + r) * p.width + at[i].first + c] =
                    cell.pixels[static_cast<size_t>(r) * cell.width + c];
        render::GlyphDesc g;
        g.character = static_cast<uint16_t>(0x20 + i);
        g.x = static_cast<uint16_t>(at[i].first);
        g.y = static_cast<uint16_t>(at[i].second);
        g.width = static_cast<uint8_t>(cell.width);
        g.height = static_cast<uint8_t>(cell.height);
        // The cell's bottom against the baseline, y up.
        g.yOffset = static_cast<int8_t>(cell.top - cell.height);
        g.leftSpacing = static_cast<int8_t>(cell.left);
        // The advance counts from after the left spacing: 9 with a spacing of 1 is stored as 8,
        // and never below 0.
        g.advance = static_cast<uint8_t>(cell.advance - cell.left > 0 ? cell.advance - cell.left : 0);
        p.glyphs.push_back(g);
    }
    p.lineHeight = static_cast<float>(ascent + descent);
    p.baselineShift = static_cast<float>(descent);
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
    *page = std::move(p);
    return true;
}

}  // namespace demo
