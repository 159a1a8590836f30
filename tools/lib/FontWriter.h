// Writers of font, font-style and sprite records, field by field in file order, in
// any block version the engine reads.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/lib/RenderWriter.h"

namespace render {

// The writers below start at the block and do not write these ids, so code that needs a typed
// record has to put the id in front itself.
constexpr uint32_t kFontTypeId = 64;
constexpr uint32_t kFontGroupTypeId = 65;
constexpr uint32_t kFontStyleTypeId = 0xD7E6D82Au;
constexpr uint32_t kFontStyleGroupTypeId = 0x1CCC5042u;
constexpr uint32_t kSpriteSimpleTypeId = 61;
constexpr uint32_t kSpriteGroupTypeId = 62;
constexpr uint32_t kSpriteGridTypeId = 77;

// One glyph record (13 bytes).
struct GlyphDesc {
    // Sixteen bits hold characters up to 0xFFFF; higher code points do not fit in a glyph.
    uint16_t character = 0;
    uint16_t x = 0, y = 0;
    uint8_t width = 0, height = 0;
    // The signed fields range from -128 to 127, whereas the advance and page beside them run from
    // 0 to 255.
    int8_t yOffset = 0;
    int8_t leftSpacing = 0;
    uint8_t advance = 0;
    int8_t rightSpacing = 0;
    uint8_t page = 0;
};

struct FontDesc {
    std::string name = "Font";
    std::vector<Ref> pages;
    float extraFloat1 = 16.0f;
    float lineHeight = 16.0f;
    uint32_t extraWord = 0;
    float baselineShift = 0.0f;
    // The caller has to supply this order, as WriteFont copies the list as it stands.
    std::vector<GlyphDesc> glyphs;  // sorted by character
    // Stored as a character code, not as an index into the glyph list. Nothing checks that a glyph
    // for it exists.
    uint16_t fallback = '*';
    uint16_t mask = '*';
    // Version 11.
    uint32_t extraWord2 = 3;
    // This field and the two lists after it are ignored when version 10 is written, so values set
    // here are lost without notice.
    float extraFloats[3] = {1.0f, 0.0f, 0.0f};
    std::vector<uint8_t> extraBytes;
    std::vector<std::string> textFiles;
};
// The font's block, version 10 or 11.
void WriteFont(DataFileWriter& w, const FontDesc& font, uint32_t version = 11);

struct FontStyleDesc {
    std::string name = "Style";
    uint32_t flags = 0;
    std::vector<Ref> fonts;
    // Written with its own count, so it may be shorter or longer than the font list.
    std::vector<float> scales;
    std::vector<uint32_t> colours;  // 0xAARRGGBB
    float shadowOffset = 2.0f;
};
void WriteFontStyle(DataFileWriter& w, const FontStyleDesc& style, uint32_t version = 1);

struct SpriteDesc {
    std::string name = "Sprite";
    float size[2] = {32.0f, 32.0f};
    float offset[2] = {0.0f, 0.0f};
    // Left out of a version 1 block, where any value set here has no effect.
    uint32_t colour = 0xFFFFFFFFu;  // version 2
};
// The eSprite block, version 1 or 2.
void WriteSpriteBlock(DataFileWriter& w, const SpriteDesc& sprite, uint32_t version = 2);

struct SpriteSimpleDesc {
    // Becomes a nested block of its own ahead of the material, in version 2 even when the outer
    // block is older.
    SpriteDesc sprite;
    Ref material;
    float texCoord1[2] = {0.0f, 0.0f};
    // The two default corners, (0, 0) and (1, 1), span the whole texture.
    float texCoord2[2] = {1.0f, 1.0f};
    int32_t orientation = 0;
    uint32_t tiling = 0;  // version 6
};
void WriteSpriteSimple(DataFileWriter& w, const SpriteSimpleDesc& s, uint32_t version = 6);

struct SpriteGridDesc {
    SpriteDesc sprite;
    // Each is stored in one byte, which limits a grid to 255 rows and 255 columns.
    uint8_t rows = 1, columns = 1;
    // The caller must keep this in step with rows and columns; a 3 by 2 grid with one piece for
    // each cell needs six entries.
    std::vector<Ref> pieces;
    uint32_t flags = 0;                                          // version 2 on
    float marginLow[2] = {0, 0}, marginHigh[2] = {0, 0};         // version 3 on
    // Dropped below version 4, just as the margins are dropped below version 3.
    float extensionLow[2] = {0, 0}, extensionHigh[2] = {0, 0};  // version 4
};
void WriteSpriteGrid(DataFileWriter& w, const SpriteGridDesc& g, uint32_t version = 4);

}  // namespace render
