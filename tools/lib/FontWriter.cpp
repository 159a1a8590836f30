// Writers of font, font-style and sprite records, in the order the engine reads them.
#include "tools/lib/FontWriter.h"

namespace render {

namespace {

// The count comes first, so an empty list is a single zero.
void Refs(DataFileWriter& w, const std::vector<Ref>& refs) {
    w.S32(static_cast<int32_t>(refs.size()));
    for (const Ref& r : refs) WriteRef(w, r);
}

void Pair(DataFileWriter& w, const float v[2]) { w.F32(v[0]).F32(v[1]); }

}  // namespace

// No type id is written in front of the block. Versions 10 and 11 share everything up to the mask,
// and version 11 only appends to it.
void WriteFont(DataFileWriter& w, const FontDesc& f, uint32_t version) {
    w.Begin(version);
    WriteObjectBlock(w, f.name);
    Refs(w, f.pages);
    w.F32(f.extraFloat1).F32(f.lineHeight).U32(f.extraWord).F32(f.baselineShift);
    w.S32(static_cast<int32_t>(f.glyphs.size()));
    // Each glyph takes 13 bytes: three 16-bit values, then seven single bytes. The glyphs are
    // written in the order given and are not sorted here.
    for (const GlyphDesc& g : f.glyphs) {
        w.U16(g.character).U16(g.x).U16(g.y).U8(g.width).U8(g.height);
        // Signed spacings keep their bit pattern through the cast, so -1 is stored as 0xFF.
        w.U8(static_cast<uint8_t>(g.yOffset)).U8(static_cast<uint8_t>(g.leftSpacing)).U8(g.advance);
        w.U8(static_cast<uint8_t>(g.rightSpacing)).U8(g.page);
    }
    w.U16(f.fallback).U16(f.mask);
    if (version >= 11) {
        w.U32(f.extraWord2).F32(f.extraFloats[0]).F32(f.extraFloats[1]).F32(f.extraFloats[2]);
        // The bytes and the text file names each carry their own count, and both counts are
        // present even when the lists are empty.
        w.S32(static_cast<int32_t>(f.extraBytes.size()));
        for (uint8_t b : f.extraBytes) w.U8(b);
        w.S32(static_cast<int32_t>(f.textFiles.size()));
        for (const std::string& name : f.textFiles) w.Str(name);
    }
    w.End();
}

// Fonts, scales and colours are three separately counted lists; nothing here requires their
// lengths to agree.
void WriteFontStyle(DataFileWriter& w, const FontStyleDesc& s, uint32_t version) {
    w.Begin(version);
    WriteObjectBlock(w, s.name);
    w.U32(s.flags);
    Refs(w, s.fonts);
    w.S32(static_cast<int32_t>(s.scales.size()));
    for (float v : s.scales) w.F32(v);
    w.S32(static_cast<int32_t>(s.colours.size()));
    for (uint32_t c : s.colours) w.U32(c);
    w.F32(s.shadowOffset);
    w.End();
}

void WriteSpriteBlock(DataFileWriter& w, const SpriteDesc& s, uint32_t version) {
    w.Begin(version);
    WriteObjectBlock(w, s.name);
    Pair(w, s.size);
    Pair(w, s.offset);
    if (version >= 2) w.U32(s.colour);
    w.End();
}

void WriteSpriteSimple(DataFileWriter& w, const SpriteSimpleDesc& s, uint32_t version) {
    w.Begin(version);
    // No version is passed on, so the nested sprite block takes its default version 2 and includes
    // the colour, whatever version the outer block has.
    WriteSpriteBlock(w, s.sprite);
    WriteRef(w, s.material);
    Pair(w, s.texCoord1);
    Pair(w, s.texCoord2);
    w.S32(s.orientation);
    if (version >= 6) w.U32(s.tiling);
    w.End();
}

void WriteSpriteGrid(DataFileWriter& w, const SpriteGridDesc& g, uint32_t version) {
    w.Begin(version);
    WriteSpriteBlock(w, g.sprite);
    // The piece count is written from the list itself and is not compared with rows times columns.
    w.U8(g.rows).U8(g.columns);
    Refs(w, g.pieces);
    if (version >= 2) w.U32(g.flags);
    // The additions build up: version 2 has only the flags, version 3 adds four margin floats, and
    // version 4 four extension floats more.
    if (version >= 3) {
        Pair(w, g.marginLow);
        Pair(w, g.marginHigh);
    }
    if (version >= 4) {
        Pair(w, g.extensionLow);
        Pair(w, g.extensionHigh);
    }
    w.End();
}

}  // namespace render
