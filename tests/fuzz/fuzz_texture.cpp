// libFuzzer target for the graphics stand-in's texture unit: the input chooses a
// texture (format, size, levels, wrap, filters, LOD settings), fills exactly its
// buffer size with texel bytes, and then gives raw float bits as sample coordinates,
// LODs and derivatives. Every read must stay inside the buffer, no float may trap,
// and a sample through the cache must equal one from the texture held directly.
//
// Not part of the CMake build. scripts/fuzz-texture.sh [seconds] builds it with
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -DENGINE_DEV=1
//           -DENGINE_HOST_ALLOC=1 -I. tests/fuzz/fuzz_texture.cpp <the core and stand-in units>
// and runs it on a corpus kept in build-fuzz/ (outside the repository). With
// FUZZ_SEED_DIR set, a few well-formed textures are written there first.
#include <fenv.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "sdk/cache.h"
#include "sdk/gx.h"
#include "sdk/gx/texture.h"
#include "tests/fuzz/fuzz_seed.h"
#include "tools/lib/TextureEncoder.h"

namespace {

constexpr uint32_t kFormats[] = {texenc::kI4,    texenc::kI8,   texenc::kRGB565, texenc::kRGB5A3,
                                 texenc::kRGBA8, texenc::kCMPR, texenc::kZ24X8};
constexpr size_t kHeader = 9;

// Header bytes: format, width - 1, height - 1, mipmap, wrap and filters, edge LOD and
// bias clamp, min LOD, max LOD (which sets the levels of a mipmap), bias.
std::vector<uint8_t> Input(uint8_t format, uint8_t w, uint8_t h, uint8_t levels, const std::vector<uint8_t>& texels) {
    std::vector<uint8_t> in = {format, uint8_t(w - 1), uint8_t(h - 1), uint8_t(levels > 1),
                               0x17, 0x1, 0, uint8_t((levels - 1) * 16), 0xE0};
    in.insert(in.end(), texels.begin(), texels.end());
    // Two samples: the centre at LOD 0.5, and NaN everywhere.
    float centre[4] = {0.5f, 0.5f, 0.5f, 0.01f};
    uint32_t nan[4] = {0x7FC00000u, 0x7F800001u, 0xFF800000u, 0x7F800000u};
    const uint8_t* a = reinterpret_cast<const uint8_t*>(centre);
    const uint8_t* b = reinterpret_cast<const uint8_t*>(nan);
    in.insert(in.end(), a, a + sizeof centre);
    in.insert(in.end(), b, b + sizeof nan);
    return in;
}

void WriteSeeds(const char* dir) {
    std::vector<texenc::CmprBlock> blocks(16);
    for (size_t i = 0; i < blocks.size(); ++i) blocks[i] = {uint16_t(0xF800 - i * 97), uint16_t(0x001F + i * 131), {}};
    std::vector<uint8_t> cmpr = texenc::EncodeCmpr(16, 16, blocks);
    for (int size = 8; size >= 1; size /= 2) {
        std::vector<uint8_t> level = texenc::EncodeCmpr(size, size, blocks);
        cmpr.insert(cmpr.end(), level.begin(), level.end());
    }
    fuzzseed::Write(dir, "seed-cmpr-mips", Input(5, 16, 16, 5, cmpr));
    std::vector<texenc::Rgba> rgba(15);
    for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = {uint8_t(i * 17), uint8_t(255 - i), uint8_t(i), 200};
    fuzzseed::Write(dir, "seed-rgba8", Input(4, 5, 3, 1, texenc::EncodeRGBA8(5, 3, rgba)));
    std::vector<uint16_t> words(49);
    for (size_t i = 0; i < words.size(); ++i) words[i] = uint16_t(i * 1337);
    fuzzseed::Write(dir, "seed-rgb5a3", Input(3, 7, 7, 1, texenc::Encode16(7, 7, words)));
}

float FloatAt(const uint8_t* p) {
    uint32_t bits;
    memcpy(&bits, p, 4);
    return std::bit_cast<float>(bits);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* seeds = getenv("FUZZ_SEED_DIR")) WriteSeeds(seeds);
    // As in the tests: an invalid operation, a division by zero or an overflow stops here.
    feenableexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kHeader) return 0;
    uint32_t format = kFormats[data[0] % 7];
    int w = data[1] % 64 + 1, h = data[2] % 64 + 1;
    bool mipmap = data[3] & 1;
    // A mipmap holds the levels up to ceil(max LOD), as far as the chain goes.
    int maxLod16 = data[7] % 161;
    int levels = mipmap ? (maxLod16 + 15) / 16 + 1 : 1;
    uint32_t bytes = GXGetTexBufferSize(uint16_t(w), uint16_t(h), format, mipmap, uint8_t(levels));

    // Exactly the buffer size: a read past it is an overflow the sanitizer reports.
    void* p = nullptr;
    if (posix_memalign(&p, 32, bytes) != 0) abort();
    uint8_t* image = static_cast<uint8_t*>(p);
    size_t have = size - kHeader < bytes ? size - kHeader : bytes;
    memset(image, 0, bytes);
    memcpy(image, data + kHeader, have);
    DCStoreRange(image, bytes);

    GXTexObj obj;
    GXInitTexObj(&obj, image, uint16_t(w), uint16_t(h), static_cast<GXTexFmt>(format),
                 (data[4] & 1) ? GX_REPEAT : GX_CLAMP, (data[4] & 2) ? GX_REPEAT : GX_CLAMP, mipmap);
    float minLod = static_cast<float>(data[6] % 161) / 16.0f, maxLod = static_cast<float>(maxLod16) / 16.0f;
    float bias = static_cast<float>(static_cast<int8_t>(data[8])) / 32.0f;
    GXInitTexObjLOD(&obj, static_cast<GXTexFilter>((data[4] >> 2) % 6), (data[4] & 0x20) ? GX_LINEAR : GX_NEAR, minLod,
                    maxLod, bias, data[5] & 2, data[5] & 1, GX_ANISO_4);

    gxsw::Texture held = gxsw::Acquire(obj);
    if (!held) abort();
    for (size_t at = kHeader + have; at + 16 <= size; at += 16) {
        float s = FloatAt(data + at), t = FloatAt(data + at + 4), lod = FloatAt(data + at + 8);
        float d = FloatAt(data + at + 12);
        gxsw::Texel a = gxsw::Sample(obj, s, t, lod);
        gxsw::Texel b = gxsw::Sample(*held, obj, s, t, lod);
        if (!(a == b)) abort();
        float computed = gxsw::ComputeLod(obj, d, s, t, d);
        // A computed LOD is finite and inside the object's range.
        if (std::bit_cast<uint32_t>(computed) << 1 >= 0xFF000000u) abort();
        gxsw::Sample(obj, s, t, computed);
    }
    held.reset();
    gxsw::InvalidateRange(image, bytes);
    free(image);
    return 0;
}
