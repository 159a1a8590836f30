// Writes texture levels in the graphics processor's tiled layouts from the values
// each texel stores, for test fixtures, fuzz seeds and benchmarks. Sizes need not be
// whole tiles: the padding texels are written as zero. A mip chain is its levels
// encoded one after the other, each half the size of the one before.
#pragma once
#include <cstdint>
#include <vector>

namespace texenc {

// Format numbers as the graphics library gives them.
constexpr uint32_t kI4 = 0x0;
constexpr uint32_t kI8 = 0x1;
constexpr uint32_t kRGB565 = 0x4;
constexpr uint32_t kRGB5A3 = 0x5;
constexpr uint32_t kRGBA8 = 0x6;
constexpr uint32_t kCMPR = 0xE;
constexpr uint32_t kZ24X8 = 0x16;

struct Rgba {
    uint8_t r, g, b, a;
};

// 4-bit intensities (0 to 15), one per texel in rows, top row first.
std::vector<uint8_t> EncodeI4(int width, int height, const std::vector<uint8_t>& values);
// 8-bit intensities.
std::vector<uint8_t> EncodeI8(int width, int height, const std::vector<uint8_t>& values);
// 16-bit texel words of RGB565 or RGB5A3 (tpl::PackRGB5A3 makes the latter).
std::vector<uint8_t> Encode16(int width, int height, const std::vector<uint16_t>& words);
std::vector<uint8_t> EncodeRGBA8(int width, int height, const std::vector<Rgba>& texels);
// Depth words: the unused byte in bits 31-24, the depth in bits 23-0.
std::vector<uint8_t> EncodeZ24X8(int width, int height, const std::vector<uint32_t>& words);

// One 4x4 block of CMPR: the two end colours as RGB565 words and a palette index
// (0 to 3) per texel in rows.
struct CmprBlock {
    uint16_t c0, c1;
    uint8_t index[16];
};
// Blocks in rows of ceil(width / 4), ceil(height / 4) rows.
std::vector<uint8_t> EncodeCmpr(int width, int height, const std::vector<CmprBlock>& blocks);

// An RGB565 word from 8-bit channels (low bits dropped).
uint16_t Pack565(uint8_t r, uint8_t g, uint8_t b);

}  // namespace texenc
