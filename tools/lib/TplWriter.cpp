// Single-picture TPL containers: big-endian header area of 64 bytes, then the texels.
#include "tools/lib/TplWriter.h"

#include <algorithm>

#include "tools/lib/TextureEncoder.h"

namespace tpl {
namespace {

void Put16(std::vector<uint8_t>& out, size_t at, uint16_t v) {
    out[at] = static_cast<uint8_t>(v >> 8);
    out[at + 1] = static_cast<uint8_t>(v);
}

void Put32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    out[at] = static_cast<uint8_t>(v >> 24);
    out[at + 1] = static_cast<uint8_t>(v >> 16);
    out[at + 2] = static_cast<uint8_t>(v >> 8);
    out[at + 3] = static_cast<uint8_t>(v);
}

// Adds 3 and clears the two low bits: 5 becomes 8, while 0 and 8 stay as they are.
size_t RoundUp4(size_t v) { return (v + 3) & ~size_t{3}; }

}  // namespace

// Low bits are cut off, not rounded: opaque (255, 128, 0) gives 0x8000 | 0x7C00 | 0x0200 = 0xFE00.
// Alpha 254 already takes the second form and loses colour bits, though its 3-bit alpha of 7
// unpacks to 255.
uint16_t PackRGB5A3(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    if (a == 255) {
        return static_cast<uint16_t>(0x8000 | ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3));
    }
    return static_cast<uint16_t>(((a >> 5) << 12) | ((r >> 4) << 8) | ((g >> 4) << 4) | (b >> 4));
}

void UnpackRGB5A3(uint16_t texel, uint8_t out[4]) {
    if (texel & 0x8000) {
        uint8_t r = (texel >> 10) & 0x1F, g = (texel >> 5) & 0x1F, b = texel & 0x1F;
        // Repeats the top bits in the low ones so that the full range is reached: 31 becomes 255
        // and 16 becomes 132.
        out[0] = static_cast<uint8_t>((r << 3) | (r >> 2));
        out[1] = static_cast<uint8_t>((g << 3) | (g >> 2));
        out[2] = static_cast<uint8_t>((b << 3) | (b >> 2));
        out[3] = 255;
    } else {
        uint8_t a = (texel >> 12) & 0x7, r = (texel >> 8) & 0xF, g = (texel >> 4) & 0xF,
                b = texel & 0xF;
        // Multiplying by 17 writes the four bits twice, so 15 gives 255 and 8 gives 136.
        out[0] = static_cast<uint8_t>(r * 17);
        out[1] = static_cast<uint8_t>(g * 17);
        out[2] = static_cast<uint8_t>(b * 17);
        // Repeats the three bits down the byte: 7 gives 255, 4 gives 128 + 16 + 2 = 146.
        out[3] = static_cast<uint8_t>((a << 5) | (a << 2) | (a >> 1));
    }
}

size_t PixelBytes(uint16_t width, uint16_t height, bool tiled) {
    // A 5 x 3 picture takes 8 * 4 * 2 = 64 bytes in tiles, against 30 in plain rows.
    if (tiled) return RoundUp4(width) * RoundUp4(height) * 2;
    return size_t{width} * height * 2;
}

std::vector<uint8_t> WriteTpl(uint16_t width, uint16_t height,
                              const std::vector<uint16_t>& texels,
                              const TplOptions& options) {
    size_t pixelBytes = PixelBytes(width, height, options.tiled);
    // An offset below the header area still places the pixels at byte 64, so they cannot overwrite
    // the header; a larger one leaves a gap of zeros. The start p below must use the same maximum,
    // or the pixels would run past the buffer.
    size_t size = std::max<size_t>(kHeaderAreaSize, size_t{options.pixelOffset}) + pixelBytes;
    std::vector<uint8_t> out(size, 0);

    auto texel = [&](size_t x, size_t y) -> uint16_t {
        if (x >= width || y >= height) return 0;
        size_t i = y * width + x;
        return i < texels.size() ? texels[i] : 0;
    };

    Put32(out, 0, kTplMagic);
    Put32(out, 4, options.imageCount);
    Put32(out, 8, options.imageTableOffset);
    // The table entry always sits at its usual place; a moved table offset then
    // points at whatever lies there, which is what a damaged file looks like.
    Put32(out, kImageTableOffset, options.imageHeaderOffset);
    Put32(out, kImageTableOffset + 4, 0);  // no palette

    size_t h = kImageHeaderOffset;
    // Height comes before width. Replaced dimensions change only these fields; the buffer and the
    // texels follow the real ones.
    Put16(out, h + 0, options.headerHeight ? options.headerHeight : height);
    Put16(out, h + 2, options.headerWidth ? options.headerWidth : width);
    // Only a label: the texels are written as 16-bit values whatever format is named here.
    Put32(out, h + 4, options.format);
    Put32(out, h + 8, options.pixelOffset);
    Put32(out, h + 12, 0);  // wrap s: clamp
    Put32(out, h + 16, 0);  // wrap t: clamp
    Put32(out, h + 20, 1);  // min filter: linear
    Put32(out, h + 24, 1);  // mag filter: linear
    // LOD bias, edge LOD, min/max LOD, unpacked: all zero.

    size_t p = std::max<size_t>(kHeaderAreaSize, options.pixelOffset);
    if (options.tiled) {
        // The copy has no bound of its own and relies on the encoder returning no more than
        // PixelBytes counted.
        std::vector<uint8_t> tiles = texenc::Encode16(width, height, texels);
        std::copy(tiles.begin(), tiles.end(), out.begin() + static_cast<std::ptrdiff_t>(p));
    } else {
        for (size_t y = 0; y < height; ++y)
            for (size_t x = 0; x < width; ++x, p += 2) Put16(out, p, texel(x, y));
    }

    // Can only shorten the file, and may cut into the header as well as the pixels.
    if (options.truncateTo < out.size()) out.resize(options.truncateTo);
    return out;
}

std::vector<uint8_t> WriteSolidTpl(uint16_t width, uint16_t height, uint16_t texel,
                                   const TplOptions& options) {
    return WriteTpl(width, height, std::vector<uint16_t>(size_t{width} * height, texel), options);
}

}  // namespace tpl
