// Texture formats in the graphics processor's tiled layout: tile shapes, the bytes a
// texture with its levels takes, and the decoding of one level into RGBA texels.
#pragma once
#include "sdk/gx/texture.h"

namespace gxsw {

// A format's tile: width x height texels in `bytes` (RGBA8 and Z24X8 tiles are two
// 32-byte halves).
struct TileShape {
    u32 w, h, bytes;
};

// False for a value that is no texture format.
bool TileShapeOf(u32 format, TileShape* out);
u32 LevelSize(u32 width, u32 height, const TileShape& t);
// Levels from width x height down to 1 x 1 (1,024 texels: 11).
u32 FullMipLevels(u32 width, u32 height);
// Bytes of the first `levels` levels, each half the one before and whole tiles,
// stopping after 1 x 1.
u32 TexBufferSize(u32 width, u32 height, const TileShape& t, u32 levels);

// The format's name for messages ("IA4", "C8 (colour-indexed)", ...).
const char* TexFormatName(u32 format);
// Whether DecodeLevel draws the format: I4, I8, RGB565, RGB5A3, RGBA8, CMPR, Z24X8.
bool IsDecodable(u32 format);
// Decodes a width x height level of a decodable format from its LevelSize bytes at
// `src` into width x height texels in rows, top row first.
void DecodeLevel(u32 format, const u8* src, u32 width, u32 height, Texel* out);

}  // namespace gxsw
