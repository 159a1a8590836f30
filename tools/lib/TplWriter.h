// Writes single-picture texture containers (TPL) as the engine reads them, for host
// tools and test fixtures, with knobs that damage chosen fields for failure tests.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tpl {

constexpr uint32_t kTplMagic = 0x0020AF30u;
constexpr uint32_t kFormatRGB5A3 = 5;
constexpr uint32_t kFormatRGBA8 = 6;
// Everything before the pixels: file header, image table, image header, padding.
constexpr size_t kHeaderAreaSize = 64;
constexpr size_t kImageTableOffset = 12;
constexpr size_t kImageHeaderOffset = 20;
constexpr size_t kImageHeaderSize = 36;

// One RGB5A3 texel from 8-bit channels: opaque texels (a == 255) keep 5 bits per
// colour with the top bit set; others keep 3 bits of alpha and 4 per colour.
uint16_t PackRGB5A3(uint8_t r, uint8_t g, uint8_t b, uint8_t a);
// The 8-bit channels a texel stands for (r, g, b, a in that order).
void UnpackRGB5A3(uint16_t texel, uint8_t out[4]);

// Fields the writer normally derives, each replaceable to make a damaged file.
struct TplOptions {
    uint32_t format = kFormatRGB5A3;
    uint32_t imageCount = 1;
    uint32_t imageTableOffset = kImageTableOffset;
    uint32_t imageHeaderOffset = kImageHeaderOffset;
    uint32_t pixelOffset = kHeaderAreaSize;
    // Header dimensions differing from the real picture (0: the real ones).
    uint16_t headerWidth = 0;
    uint16_t headerHeight = 0;
    // Lay texels out in the 4x4 tiles the graphics processor samples (true), or
    // plain rows (false).
    bool tiled = true;
    // Cut the finished file to this many bytes (SIZE_MAX: keep it whole).
    size_t truncateTo = SIZE_MAX;
};

// Number of pixel bytes a width x height RGB5A3 picture occupies once tiled
// (each side rounded up to 4 texels) or in plain rows.
size_t PixelBytes(uint16_t width, uint16_t height, bool tiled = true);

// A container holding one width x height picture. `texels` are RGB5A3 values in
// row order, top row first (width x height of them; missing ones are written as 0).
std::vector<uint8_t> WriteTpl(uint16_t width, uint16_t height,
                              const std::vector<uint16_t>& texels,
                              const TplOptions& options = {});

// A picture of one colour, convenient for fixtures.
std::vector<uint8_t> WriteSolidTpl(uint16_t width, uint16_t height, uint16_t texel,
                                   const TplOptions& options = {});

}  // namespace tpl
