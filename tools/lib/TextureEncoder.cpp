// Tiled texture layouts: each texel's place is worked out from its position (which
// tile, where in the tile), so the writer walks the picture in rows.
#include "tools/lib/TextureEncoder.h"

#include <cstddef>

namespace texenc {
namespace {

size_t Tiles(int size, int tile) { return (static_cast<size_t>(size) + tile - 1) / tile; }

// The texel's number in the tiled stream: tiles in rows, texels in rows inside a tile.
size_t Ordinal(int x, int y, int width, int tileW, int tileH) {
    size_t tile = (y / tileH) * Tiles(width, tileW) + x / tileW;
    return tile * tileW * tileH + static_cast<size_t>((y % tileH) * tileW + x % tileW);
}

std::vector<uint8_t> Sized(int width, int height, int tileW, int tileH, size_t tileBytes) {
    return std::vector<uint8_t>(Tiles(width, tileW) * Tiles(height, tileH) * tileBytes, 0);
}

template <typename T>
T At(const std::vector<T>& v, int x, int y, int width) {
    size_t i = static_cast<size_t>(y) * width + x;
    return i < v.size() ? v[i] : T{};
}

}  // namespace

std::vector<uint8_t> EncodeI4(int width, int height, const std::vector<uint8_t>& values) {
    std::vector<uint8_t> out = Sized(width, height, 8, 8, 32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            size_t n = Ordinal(x, y, width, 8, 8);
            // The first texel of a byte takes its high half.
            out[n / 2] |= static_cast<uint8_t>((At(values, x, y, width) & 0xF) << (n % 2 == 0 ? 4 : 0));
        }
    }
    return out;
}

std::vector<uint8_t> EncodeI8(int width, int height, const std::vector<uint8_t>& values) {
    std::vector<uint8_t> out = Sized(width, height, 8, 4, 32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) out[Ordinal(x, y, width, 8, 4)] = At(values, x, y, width);
    return out;
}

std::vector<uint8_t> Encode16(int width, int height, const std::vector<uint16_t>& words) {
    std::vector<uint8_t> out = Sized(width, height, 4, 4, 32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            size_t at = Ordinal(x, y, width, 4, 4) * 2;
            uint16_t w = At(words, x, y, width);
            out[at] = static_cast<uint8_t>(w >> 8);
            out[at + 1] = static_cast<uint8_t>(w);
        }
    }
    return out;
}

namespace {

// RGBA8 and Z24X8 tiles: 16 pairs of bytes, then 16 more pairs.
std::vector<uint8_t> EncodePairs(int width, int height, const std::vector<uint32_t>& words) {
    std::vector<uint8_t> out = Sized(width, height, 4, 4, 64);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            size_t n = Ordinal(x, y, width, 4, 4);
            size_t at = (n / 16) * 64 + (n % 16) * 2;
            uint32_t w = At(words, x, y, width);
            out[at] = static_cast<uint8_t>(w >> 24);
            out[at + 1] = static_cast<uint8_t>(w >> 16);
            out[at + 32] = static_cast<uint8_t>(w >> 8);
            out[at + 33] = static_cast<uint8_t>(w);
        }
    }
    return out;
}

}  // namespace

std::vector<uint8_t> EncodeRGBA8(int width, int height, const std::vector<Rgba>& texels) {
    // First half alpha and red, second half green and blue.
    std::vector<uint32_t> words(texels.size());
    for (size_t i = 0; i < texels.size(); ++i) {
        const Rgba& c = texels[i];
        words[i] = (uint32_t{c.a} << 24) | (uint32_t{c.r} << 16) | (uint32_t{c.g} << 8) | c.b;
    }
    return EncodePairs(width, height, words);
}

std::vector<uint8_t> EncodeZ24X8(int width, int height, const std::vector<uint32_t>& words) {
    return EncodePairs(width, height, words);
}

std::vector<uint8_t> EncodeCmpr(int width, int height, const std::vector<CmprBlock>& blocks) {
    std::vector<uint8_t> out = Sized(width, height, 8, 8, 32);
    int across = static_cast<int>(Tiles(width, 4)), down = static_cast<int>(Tiles(height, 4));
    for (int by = 0; by < down; ++by) {
        for (int bx = 0; bx < across; ++bx) {
            size_t i = static_cast<size_t>(by) * across + bx;
            if (i >= blocks.size()) continue;
            const CmprBlock& b = blocks[i];
            // An 8x8 tile holds four blocks: top left, top right, bottom left, bottom right.
            size_t at = Ordinal(bx, by, across, 2, 2) * 8;
            out[at] = static_cast<uint8_t>(b.c0 >> 8);
            out[at + 1] = static_cast<uint8_t>(b.c0);
            out[at + 2] = static_cast<uint8_t>(b.c1 >> 8);
            out[at + 3] = static_cast<uint8_t>(b.c1);
            for (int row = 0; row < 4; ++row) {
                uint8_t bits = 0;
                for (int x = 0; x < 4; ++x) bits = static_cast<uint8_t>(bits | ((b.index[row * 4 + x] & 3) << (6 - 2 * x)));
                out[at + 4 + row] = bits;
            }
        }
    }
    return out;
}

uint16_t Pack565(uint8_t r, uint8_t g, uint8_t b) {
    return static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}

}  // namespace texenc
