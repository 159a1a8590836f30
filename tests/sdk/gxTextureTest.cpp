// Texture unit of the graphics stand-in: texel formats against values worked out
// from the encoder's input, wrap, bilinear and mip filtering, the level of detail,
// the decoded-texture cache's invalidation, refusals, and damaged or hostile input
// read at exactly the texture's buffer size.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <ostream>
#include <random>
#include <thread>
#include <vector>

#include "sdk/cache.h"
#include "sdk/gx.h"
#include "tests/sdk/GXFifo.h"
#include "sdk/gx/texture.h"
#include "sdk/hostcontrol_gx.h"
#include "sdk/hostcontrol_gxtexture.h"
#include "sdk/os_cache.h"
#include "tools/lib/TextureEncoder.h"
#include "tools/lib/TplWriter.h"

namespace gxsw {
void PrintTo(const Texel& t, std::ostream* os) {
    *os << "(" << int(t.r) << ", " << int(t.g) << ", " << int(t.b) << ", " << int(t.a) << ")";
}
}  // namespace gxsw

namespace {

using gxsw::Texel;
using Bytes = std::vector<uint8_t>;

// Texture bytes in a block of exactly their size, so AddressSanitizer sees any read past it.
class Image {
public:
    explicit Image(const Bytes& bytes) : size_(bytes.size()) {
        void* p = nullptr;
        if (posix_memalign(&p, 32, size_) != 0) abort();
        data_ = static_cast<u8*>(p);
        memcpy(data_, bytes.data(), size_);
        // As a loader does: the graphics processor reads what was written back.
        DCStoreRange(data_, static_cast<u32>(size_));
    }
    ~Image() { free(data_); }
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;
    u8* data() const { return data_; }
    u32 size() const { return static_cast<u32>(size_); }

private:
    u8* data_ = nullptr;
    size_t size_;
};

struct Sampler {
    GXTexFilter minFilter = GX_NEAR;
    GXTexFilter magFilter = GX_NEAR;
    GXTexWrapMode wrapS = GX_CLAMP;
    GXTexWrapMode wrapT = GX_CLAMP;
    bool mipmap = false;
    float minLod = 0.0f, maxLod = 0.0f, bias = 0.0f;
    bool edgeLod = false, biasClamp = false;
};

GXTexObj Obj(const Image& image, int w, int h, u32 format, const Sampler& s = {}) {
    GXTexObj obj;
    GXInitTexObj(&obj, image.data(), static_cast<u16>(w), static_cast<u16>(h), static_cast<GXTexFmt>(format),
                 s.wrapS, s.wrapT, s.mipmap ? GX_TRUE : GX_FALSE);
    GXInitTexObjLOD(&obj, s.minFilter, s.magFilter, s.minLod, s.maxLod, s.bias, s.biasClamp, s.edgeLod, GX_ANISO_1);
    return obj;
}

// The texel at (x, y) of the base level, sampled at its centre.
Texel At(const GXTexObj& obj, int x, int y) {
    return gxsw::Sample(obj, (static_cast<float>(x) + 0.5f) / obj.width, (static_cast<float>(y) + 0.5f) / obj.height,
                        0.0f);
}

bool Near(Texel a, Texel b, int tolerance) {
    auto close = [&](int p, int q) { return std::abs(p - q) <= tolerance; };
    return close(a.r, b.r) && close(a.g, b.g) && close(a.b, b.b) && close(a.a, b.a);
}

Texel Grey(int v) { return {u8(v), u8(v), u8(v), u8(v)}; }

class GXTexture : public ::testing::Test {
protected:
    void SetUp() override { host::ResetGX(); }
    void TearDown() override {
        host::SetGXTextureCacheLimit(0);
        host::ResetGX();
    }
};

// --- Formats ------------------------------------------------------------------------------

struct FormatCase {
    const char* name;
    int width, height;
    u32 format;
    Bytes bytes;
    std::function<Texel(int, int)> expected;
};

std::vector<FormatCase> FormatCases() {
    std::vector<FormatCase> cases;

    // 4-bit intensity: v stands for v * 17 in every channel. 13 x 9 spans 2 x 2 tiles of 8 x 8.
    {
        int w = 13, h = 9;
        std::vector<uint8_t> v(w * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) v[y * w + x] = static_cast<uint8_t>((x + 2 * y) % 16);
        cases.push_back({"I4", w, h, texenc::kI4, texenc::EncodeI4(w, h, v),
                         [](int x, int y) { return Grey((x + 2 * y) % 16 * 17); }});
    }
    // 8-bit intensity in every channel; 11 x 7 spans 2 x 2 tiles of 8 x 4.
    {
        int w = 11, h = 7;
        std::vector<uint8_t> v(w * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) v[y * w + x] = static_cast<uint8_t>(x * 16 + y * 5);
        cases.push_back({"I8", w, h, texenc::kI8, texenc::EncodeI8(w, h, v),
                         [](int x, int y) { return Grey(x * 16 + y * 5); }});
    }
    // RGB565 words and their colours, worked by hand (5 and 6 bits repeat their top bits).
    {
        static const struct {
            uint16_t word;
            Texel colour;
        } kWords[] = {{0xF800, {255, 0, 0, 255}},   {0x07E0, {0, 255, 0, 255}},     {0x001F, {0, 0, 255, 255}},
                      {0x8410, {132, 130, 132, 255}}, {0x0000, {0, 0, 0, 255}},     {0xFFFF, {255, 255, 255, 255}},
                      {0x4A69, {74, 77, 74, 255}}};
        int w = 5, h = 6;
        std::vector<uint16_t> words(w * h);
        for (int i = 0; i < w * h; ++i) words[i] = kWords[i % 7].word;
        cases.push_back({"RGB565", w, h, texenc::kRGB565, texenc::Encode16(w, h, words),
                         [w](int x, int y) { return kWords[(y * w + x) % 7].colour; }});
    }
    // RGB5A3, both branches: top bit set is opaque RGB555, clear is A3 RGB444.
    {
        static const struct {
            uint16_t word;
            Texel colour;
        } kWords[] = {{0xFC00, {255, 0, 0, 255}},   {0x83E0, {0, 255, 0, 255}},    {0x801F, {0, 0, 255, 255}},
                      {0xC210, {132, 132, 132, 255}}, {0x0000, {0, 0, 0, 0}},      {0x7FFF, {255, 255, 255, 255}},
                      {0x4F80, {255, 136, 0, 146}},   {0x1234, {34, 51, 68, 36}}};
        int w = 7, h = 5;
        std::vector<uint16_t> words(w * h);
        for (int i = 0; i < w * h; ++i) words[i] = kWords[i % 8].word;
        cases.push_back({"RGB5A3", w, h, texenc::kRGB5A3, texenc::Encode16(w, h, words),
                         [w](int x, int y) { return kWords[(y * w + x) % 8].colour; }});
    }
    // RGBA8 keeps its bytes.
    {
        int w = 7, h = 5;
        auto colour = [](int x, int y) {
            return texenc::Rgba{u8(x * 30), u8(y * 40), u8(255 - x * 10 - y), u8(x * y * 7)};
        };
        std::vector<texenc::Rgba> t(w * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) t[y * w + x] = colour(x, y);
        cases.push_back({"RGBA8", w, h, texenc::kRGBA8, texenc::EncodeRGBA8(w, h, t), [colour](int x, int y) {
                             texenc::Rgba c = colour(x, y);
                             return Texel{c.r, c.g, c.b, c.a};
                         }});
    }
    // Depth: bits 23-16, 15-8, 7-0 in red, green, blue; the unused byte in alpha.
    {
        int w = 5, h = 7;
        auto word = [](int x, int y) {
            return (uint32_t(0xA0 + x) << 24) | (0x123456u + uint32_t(x) * 0x010203u + uint32_t(y) * 0x111111u);
        };
        std::vector<uint32_t> words(w * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) words[y * w + x] = word(x, y);
        cases.push_back({"Z24X8", w, h, texenc::kZ24X8, texenc::EncodeZ24X8(w, h, words), [word](int x, int y) {
                             uint32_t v = word(x, y);
                             return Texel{u8(v >> 16), u8(v >> 8), u8(v), u8(v >> 24)};
                         }});
    }
    // CMPR: four kinds of block, palettes worked by hand on 8-bit channels, rounding
    // down: (5 c0 + 3 c1) / 8 and (3 c0 + 5 c1) / 8 when c0 > c1, else the mean twice,
    // the second transparent. 12 x 9 is 3 x 3 blocks in 2 x 2 tiles.
    {
        static const struct {
            uint16_t c0, c1;
            Texel p[4];
        } kBlocks[] = {
            // c0 > c1: red over blue.
            {0xF800, 0x001F, {{255, 0, 0, 255}, {0, 0, 255, 255}, {159, 0, 95, 255}, {95, 0, 159, 255}}},
            // c0 < c1: the mean, then the mean transparent.
            {0x001F, 0xF800, {{0, 0, 255, 255}, {255, 0, 0, 255}, {127, 0, 127, 255}, {127, 0, 127, 0}}},
            // c0 == c1 counts as c0 <= c1.
            {0x07E0, 0x07E0, {{0, 255, 0, 255}, {0, 255, 0, 255}, {0, 255, 0, 255}, {0, 255, 0, 0}}},
            // Grey 132,130,132 over 8,8,8: eighths round down.
            {0x8410, 0x0841, {{132, 130, 132, 255}, {8, 8, 8, 255}, {85, 84, 85, 255}, {54, 53, 54, 255}}},
        };
        int w = 12, h = 9;
        std::vector<texenc::CmprBlock> blocks(9);
        for (int i = 0; i < 9; ++i) {
            blocks[i].c0 = kBlocks[i % 4].c0;
            blocks[i].c1 = kBlocks[i % 4].c1;
            for (int k = 0; k < 16; ++k) blocks[i].index[k] = static_cast<uint8_t>((k + i) % 4);
        }
        cases.push_back({"CMPR", w, h, texenc::kCMPR, texenc::EncodeCmpr(w, h, blocks), [](int x, int y) {
                             int block = (y / 4) * 3 + x / 4, k = (y % 4) * 4 + x % 4;
                             return kBlocks[block % 4].p[(k + block) % 4];
                         }});
    }
    return cases;
}

TEST_F(GXTexture, EveryFormatSampledAtTexelCentresGivesItsTexels) {
    for (const FormatCase& c : FormatCases()) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.bytes.size(), GXGetTexBufferSize(u16(c.width), u16(c.height), c.format, GX_FALSE, 0));
        Image image(c.bytes);
        GXTexObj obj = Obj(image, c.width, c.height, c.format);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) ASSERT_EQ(At(obj, x, y), c.expected(x, y)) << "texel " << x << ", " << y;
    }
}

TEST_F(GXTexture, DepthTextureGivesItsTwentyFourBits) {
    Image image(texenc::EncodeZ24X8(1, 1, {0xFF00ABCDu}));
    EXPECT_EQ(gxsw::DepthOf(At(Obj(image, 1, 1, texenc::kZ24X8), 0, 0)), 0x00ABCDu);
}

// --- Wrap and filters -------------------------------------------------------------------------

// A 4 x 4 picture whose texels name their position.
Texel Position(int x, int y) { return {u8(60 * x), u8(60 * y), 7, 255}; }

Bytes PositionPicture() {
    std::vector<texenc::Rgba> t(16);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) t[y * 4 + x] = {u8(60 * x), u8(60 * y), 7, 255};
    return texenc::EncodeRGBA8(4, 4, t);
}

TEST_F(GXTexture, RepeatWrapsAndClampHoldsTheEdgeOverCoordinatesZeroToTwo) {
    Image image(PositionPicture());
    Sampler a;
    a.wrapS = GX_REPEAT;
    a.wrapT = GX_CLAMP;
    Sampler b;
    b.wrapS = GX_CLAMP;
    b.wrapT = GX_REPEAT;
    GXTexObj repeatS = Obj(image, 4, 4, texenc::kRGBA8, a), repeatT = Obj(image, 4, 4, texenc::kRGBA8, b);
    // Texel centres from -1/8 to 15/8 in steps of a texel.
    for (int k = -1; k < 8; ++k) {
        SCOPED_TRACE(k);
        float c = (static_cast<float>(k) + 0.5f) / 4.0f;
        int wrapped = (k + 4) % 4, clamped = k < 0 ? 0 : k > 3 ? 3 : k;
        EXPECT_EQ(gxsw::Sample(repeatS, c, c, 0.0f), Position(wrapped, clamped));
        EXPECT_EQ(gxsw::Sample(repeatT, c, c, 0.0f), Position(clamped, wrapped));
    }
    // Exactly 2.0 with repeat is the first texel again; with clamp the last.
    EXPECT_EQ(gxsw::Sample(repeatS, 2.0f, 2.0f, 0.0f), Position(0, 3));
}

// Clamped bilinear sampling reads a NaN coordinate as 0 and a coordinate past an
// edge, however far, as that edge: at 0 both texels weighed are the first (the
// point half a texel before it clamps to it), past the edge both are the last.
TEST_F(GXTexture, ClampedBilinearReadsNaNAsZeroAndFarCoordinatesAsTheEdge) {
    Image image(PositionPicture());
    Sampler linear;
    linear.minFilter = linear.magFilter = GX_LINEAR;
    const GXTexObj obj = Obj(image, 4, 4, texenc::kRGBA8, linear);
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const struct {
        float s, t;
        Texel want;
    } cases[] = {
        {nan, nan, Position(0, 0)},       {nan, 1e30f, Position(0, 3)},  {1e30f, -1e30f, Position(3, 0)},
        {-inf, inf, Position(0, 3)},      {inf, nan, Position(3, 0)},    {0.0f, 0.0f, Position(0, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.s << ", " << c.t);
        EXPECT_EQ(gxsw::Sample(obj, c.s, c.t, 0.0f), c.want);
        // Many at once, as drawing samples them.
        float s[20], t[20];
        for (int i = 0; i < 20; ++i) s[i] = c.s, t[i] = c.t;
        Texel out[20];
        gxsw::SampleQuads(*gxsw::Acquire(obj), obj, s, t, nullptr, 20, out);
        for (const Texel& o : out) EXPECT_EQ(o, c.want);
    }
}

TEST_F(GXTexture, BilinearMidpointsAreTheMeanOfTheirTexels) {
    std::vector<texenc::Rgba> t = {{0, 100, 200, 255}, {255, 0, 50, 0}, {10, 20, 30, 40}, {90, 80, 70, 60}};
    Image image(texenc::EncodeRGBA8(2, 2, t));
    Sampler clamp;
    clamp.minFilter = clamp.magFilter = GX_LINEAR;
    Sampler repeat = clamp;
    repeat.wrapS = repeat.wrapT = GX_REPEAT;
    GXTexObj c = Obj(image, 2, 2, texenc::kRGBA8, clamp), r = Obj(image, 2, 2, texenc::kRGBA8, repeat);
    const Texel firstRowMean = {128, 50, 125, 128};  // (0 + 255) / 2 = 127.5 ...
    const Texel allMean = {89, 50, 88, 89};          // (0 + 255 + 10 + 90) / 4 = 88.75 ...
    struct {
        const GXTexObj* obj;
        float s, t;
        Texel expected;
    } cases[] = {
        {&c, 0.5f, 0.25f, firstRowMean},
        {&c, 0.5f, 0.5f, allMean},
        {&c, 0.25f, 0.75f, {10, 20, 30, 40}},  // a texel centre is the texel
        {&c, 0.0f, 0.25f, {0, 100, 200, 255}},  // clamp: the edge texel alone
        {&r, 0.0f, 0.25f, firstRowMean},        // repeat: the edge blends with the far side
        {&r, 1.0f, 1.0f, allMean},
    };
    for (const auto& k : cases) {
        Texel got = gxsw::Sample(*k.obj, k.s, k.t, 0.0f);
        EXPECT_TRUE(Near(got, k.expected, 2)) << k.s << ", " << k.t << ": " << testing::PrintToString(got);
    }
}

// A 16 x 16 chain: red 16 x 16, green 8 x 8, blue 4 x 4.
Bytes ColourChain() {
    Bytes chain;
    uint16_t words[3] = {0xF800, 0x07E0, 0x001F};
    for (int l = 0, size = 16; l < 3; ++l, size /= 2) {
        Bytes level = texenc::Encode16(size, size, std::vector<uint16_t>(size * size, words[l]));
        chain.insert(chain.end(), level.begin(), level.end());
    }
    return chain;
}

TEST_F(GXTexture, MipChainShowsTheLevelItsScalePicks) {
    const Texel red = {255, 0, 0, 255}, green = {0, 255, 0, 255}, blue = {0, 0, 255, 255};
    const Texel greenBlue = {0, 128, 128, 255};
    Bytes chain = ColourChain();
    ASSERT_EQ(chain.size(), GXGetTexBufferSize(16, 16, GX_TF_RGB565, GX_TRUE, 3));
    Image image(chain);
    struct {
        GXTexFilter filter;
        float texelsPerPixel;  // along both screen axes
        float bias, minLod;
        Texel expected;
    } cases[] = {
        {GX_LIN_MIP_LIN, 1.0f, 0.0f, 0.0f, red},
        {GX_LIN_MIP_LIN, 0.25f, 0.0f, 0.0f, red},  // magnified
        {GX_LIN_MIP_LIN, 0.0f, 0.0f, 0.0f, red},   // no footprint at all
        {GX_LIN_MIP_LIN, 2.0f, 0.0f, 0.0f, green},
        {GX_LIN_MIP_LIN, 4.0f, 0.0f, 0.0f, blue},
        {GX_LIN_MIP_LIN, 16.0f, 0.0f, 0.0f, blue},  // past the last level
        {GX_LIN_MIP_LIN, 2.828427f, 0.0f, 0.0f, greenBlue},  // LOD 1.5 blends two levels
        {GX_NEAR_MIP_LIN, 2.828427f, 0.0f, 0.0f, greenBlue},
        {GX_NEAR_MIP_NEAR, 2.639016f, 0.0f, 0.0f, green},  // LOD 1.4: the nearer level
        {GX_LIN_MIP_NEAR, 3.031433f, 0.0f, 0.0f, blue},    // LOD 1.6
        {GX_LINEAR, 4.0f, 0.0f, 0.0f, red},                // no mip filter: the base level
        {GX_LIN_MIP_LIN, 4.0f, -1.0f, 0.0f, green},
        {GX_LIN_MIP_LIN, 1.0f, 1.0f, 0.0f, green},
        {GX_LIN_MIP_LIN, 1.0f, 0.0f, 1.0f, green},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "filter " << c.filter << " scale " << c.texelsPerPixel << " bias " << c.bias
                                        << " min " << c.minLod);
        Sampler s;
        s.minFilter = c.filter;
        s.magFilter = GX_LINEAR;
        s.mipmap = true;
        s.minLod = c.minLod;
        s.maxLod = 2.0f;
        s.bias = c.bias;
        GXTexObj obj = Obj(image, 16, 16, GX_TF_RGB565, s);
        float d = c.texelsPerPixel / 16.0f;
        float lod = gxsw::ComputeLod(obj, d, 0.0f, 0.0f, d);
        Texel got = gxsw::Sample(obj, 0.5f, 0.5f, lod);
        EXPECT_TRUE(Near(got, c.expected, 2)) << "LOD " << lod << ": " << testing::PrintToString(got);
    }
}

// The batch sampler groups quads whose level of detail chooses alike; every sample
// must still be the one a single call gives, across runs longer than a batch, level
// changes mid-run, a count that is no whole number of quads, and each wrap.
TEST_F(GXTexture, BatchSamplesEqualSingleSamples) {
    std::mt19937 rng(0xBA7Cu);
    SCOPED_TRACE("seed 0xBA7C");
    Bytes chain = ColourChain();
    for (u8& b : chain) b = static_cast<u8>(rng());
    Image mipped(chain);
    Bytes odd(GXGetTexBufferSize(13, 11, GX_TF_RGBA8, GX_FALSE, 1));
    for (u8& b : odd) b = static_cast<u8>(rng());
    Image plain(odd);
    struct {
        const Image* image;
        int w, h;
        u32 format;
        GXTexFilter min, mag;
        GXTexWrapMode wrap;
    } cases[] = {
        {&mipped, 16, 16, GX_TF_RGB565, GX_LIN_MIP_LIN, GX_LINEAR, GX_REPEAT},
        {&mipped, 16, 16, GX_TF_RGB565, GX_NEAR_MIP_NEAR, GX_NEAR, GX_CLAMP},
        {&mipped, 16, 16, GX_TF_RGB565, GX_LIN_MIP_NEAR, GX_NEAR, GX_REPEAT},
        {&plain, 13, 11, GX_TF_RGBA8, GX_LINEAR, GX_LINEAR, GX_REPEAT},
        {&plain, 13, 11, GX_TF_RGBA8, GX_LINEAR, GX_NEAR, GX_CLAMP},
        {&plain, 13, 11, GX_TF_RGBA8, GX_NEAR, GX_NEAR, GX_REPEAT},
    };
    constexpr int kCount = 4 * 50 + 3;
    const float lods[] = {-1.0f, 0.0f, 0.3f, 1.0f, 1.25f, 1.5f, 1.75f, 2.0f, 5.0f};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " min " << c.min << " mag " << c.mag << " wrap "
                                        << c.wrap);
        Sampler sm;
        sm.minFilter = c.min;
        sm.magFilter = c.mag;
        sm.wrapS = sm.wrapT = c.wrap;
        sm.mipmap = c.image == &mipped;
        sm.maxLod = sm.mipmap ? 2.0f : 0.0f;
        const GXTexObj obj = Obj(*c.image, c.w, c.h, c.format, sm);
        const gxsw::Texture tex = gxsw::Acquire(obj);
        ASSERT_TRUE(tex);
        float s[kCount], t[kCount], lod[(kCount + 3) / 4];
        std::uniform_real_distribution<float> coord(-2.5f, 2.5f);
        for (int i = 0; i < kCount; ++i) s[i] = coord(rng), t[i] = coord(rng);
        // Runs of equal levels, some longer than a batch, then a new level each quad.
        for (int q = 0; q < (kCount + 3) / 4; ++q) lod[q] = q < 20 ? lods[5] : q < 40 ? lods[2] : lods[rng() % 9];
        Texel batch[kCount];
        gxsw::SampleQuads(*tex, obj, s, t, lod, kCount, batch);
        for (int i = 0; i < kCount; ++i)
            ASSERT_EQ(batch[i], gxsw::Sample(*tex, obj, s[i], t[i], lod[i / 4])) << "sample " << i;
        // Without level-of-detail values, the texels of level of detail 0; when the
        // level of detail cannot matter, those of any level of detail.
        gxsw::SampleQuads(*tex, obj, s, t, nullptr, kCount, batch);
        const bool matters = gxsw::LodMatters(*tex, obj);
        EXPECT_EQ(matters, sm.mipmap || c.min != c.mag);
        for (int i = 0; i < kCount; ++i) {
            ASSERT_EQ(batch[i], gxsw::Sample(*tex, obj, s[i], t[i], 0.0f)) << "sample " << i;
            if (!matters) {
                ASSERT_EQ(batch[i], gxsw::Sample(*tex, obj, s[i], t[i], lod[i / 4])) << "sample " << i;
            }
        }
    }
}

// Bilinear sampling worked out in plain integers from its definition: the
// coordinate in 1/256 texels rounded down, half a texel back, wrapped or clamped;
// the four texels weighed by the areas (256 - fx) (256 - fy) ... and rounded once.
// Square and long power-of-two levels, a side of one texel, sides of other
// lengths, every pair of wraps, and coordinates on texel edges, far out, and far
// enough out (on a 1,024-texel level) that a repeated coordinate leaves the fast
// path.
TEST_F(GXTexture, BilinearSamplesWeighTheirFourTexelsToTheBit) {
    std::mt19937 rng(0xB11Eu);
    SCOPED_TRACE("seed 0xB11E");
    const int sizes[][2] = {{16, 8}, {1024, 2}, {1, 4}, {8, 1}, {13, 11}};
    const GXTexWrapMode wraps[][2] = {{GX_REPEAT, GX_REPEAT}, {GX_REPEAT, GX_CLAMP}, {GX_CLAMP, GX_REPEAT}, {GX_CLAMP, GX_CLAMP}};
    for (const auto& size : sizes) {
        const int w = size[0], h = size[1];
        std::vector<texenc::Rgba> texels(w * h);
        for (auto& t : texels) t = {u8(rng()), u8(rng()), u8(rng()), u8(rng())};
        Image image(texenc::EncodeRGBA8(w, h, texels));
        for (const auto& wrap : wraps) {
            SCOPED_TRACE(testing::Message() << w << "x" << h << " wraps " << wrap[0] << " " << wrap[1]);
            Sampler sm;
            sm.minFilter = sm.magFilter = GX_LINEAR;
            sm.wrapS = wrap[0], sm.wrapT = wrap[1];
            const GXTexObj obj = Obj(image, w, h, texenc::kRGBA8, sm);
            const gxsw::Texture tex = gxsw::Acquire(obj);
            ASSERT_TRUE(tex);
            // Texel i0, its neighbour i1 and the weight of i1 on one axis.
            auto axis = [](float c, int n, bool repeat, int& i0, int& i1, int& f) {
                const double limit = repeat ? 65536.0 : 8.0;  // past these nothing samples differently
                const double v = std::floor(std::fmax(-limit, std::fmin(limit, double(c))) * n * 256) - 128;
                const long long u = static_cast<long long>(v);
                if (repeat) {
                    const long long period = 256LL * n, m = ((u % period) + period) % period;
                    i0 = int(m / 256), i1 = (i0 + 1) % n, f = int(m % 256);
                } else {
                    const long long whole = u >= 0 ? u / 256 : -((-u + 255) / 256);
                    f = int(u - whole * 256);
                    auto clampTo = [n](long long i) { return int(i < 0 ? 0 : i >= n ? n - 1 : i); };
                    i0 = clampTo(whole), i1 = clampTo(whole + 1);
                }
            };
            std::vector<float> s, t;
            std::uniform_real_distribution<float> near(-3.0f, 3.0f);
            for (int i = 0; i < 300; ++i) s.push_back(near(rng)), t.push_back(near(rng));
            for (int k = -3; k <= 3 * w; ++k) s.push_back(float(k) / float(w)), t.push_back(float(k) / float(h));
            for (float far : {9000.37f, -12345.6f, 8191.99f, 70000.5f, -1.0e9f, 3.0e38f})
                s.push_back(far), t.push_back(-far), s.push_back(0.3f), t.push_back(far);
            while (s.size() % 4) s.push_back(0.1f), t.push_back(0.2f);
            std::vector<Texel> batch(s.size());
            gxsw::SampleQuads(*tex, obj, s.data(), t.data(), nullptr, static_cast<int>(s.size()), batch.data());
            for (size_t i = 0; i < s.size(); ++i) {
                int x0, x1, fx, y0, y1, fy;
                axis(s[i], w, wrap[0] == GX_REPEAT, x0, x1, fx);
                axis(t[i], h, wrap[1] == GX_REPEAT, y0, y1, fy);
                const texenc::Rgba* q[4] = {&texels[y0 * w + x0], &texels[y0 * w + x1], &texels[y1 * w + x0],
                                            &texels[y1 * w + x1]};
                const int weight[4] = {(256 - fx) * (256 - fy), fx * (256 - fy), (256 - fx) * fy, fx * fy};
                int sum[4] = {32768, 32768, 32768, 32768};
                for (int k = 0; k < 4; ++k) {
                    sum[0] += q[k]->r * weight[k], sum[1] += q[k]->g * weight[k];
                    sum[2] += q[k]->b * weight[k], sum[3] += q[k]->a * weight[k];
                }
                const Texel expected = {u8(sum[0] >> 16), u8(sum[1] >> 16), u8(sum[2] >> 16), u8(sum[3] >> 16)};
                ASSERT_EQ(batch[i], expected) << "sample " << i << " at " << s[i] << ", " << t[i];
                ASSERT_EQ(gxsw::Sample(*tex, obj, s[i], t[i], 0.0f), expected) << "sample " << i;
            }
        }
    }
}

TEST_F(GXTexture, LevelOfDetailFollowsTheQuadFootprint) {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const float snan = std::numeric_limits<float>::signaling_NaN();
    alignas(32) static u8 texels[64 * 64];
    struct {
        const char* what;
        float dsdx, dtdx, dsdy, dtdy;  // in texels of 64; as they stand when `raw`
        bool raw, edge, biasClamp;
        float bias, minLod;
        float expected;
    } cases[] = {
        {"one texel a pixel", 1, 0, 0, 1, false, true, false, 0, 0, 0.0f},
        {"four texels a pixel", 4, 0, 0, 4, false, true, false, 0, 0, 2.0f},
        {"turned 45 degrees, two texels", 1.41421356f, 1.41421356f, -1.41421356f, 1.41421356f, false, false, false, 0, 0, 1.0f},
        {"stretched across, edge LOD", 4, 0, 0, 0, false, true, false, 0, 0, 2.0f},
        {"stretched across, diagonals", 4, 0, 0, 0, false, false, false, 0, 0, 1.5f},
        {"negative bias", 4, 0, 0, 4, false, true, false, -1, 0, 1.0f},
        {"bias past the smaller footprint", 8, 0, 0, 2, false, true, false, -3, 0, 0.0f},
        {"bias clamped at the smaller footprint", 8, 0, 0, 2, false, true, true, -3, 0, 1.0f},
        {"magnified to the minimum", 0.25f, 0, 0, 0.25f, false, true, false, 0, 0.5f, 0.5f},
        {"no footprint", 0, 0, 0, 0, false, false, false, 0, 0.5f, 0.5f},
        {"beyond the maximum", 1e30f, 0, 0, 1e30f, true, true, false, 0, 0, 6.0f},
        {"infinite", inf, -inf, inf, inf, true, false, false, 0, 0, 6.0f},
        {"NaN reads as no footprint", nan, nan, snan, snan, true, true, false, 0, 0, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GXTexObj obj;
        GXInitTexObj(&obj, texels, 64, 64, GX_TF_I8, GX_REPEAT, GX_REPEAT, GX_TRUE);
        GXInitTexObjLOD(&obj, GX_LIN_MIP_LIN, GX_LINEAR, c.minLod, 6.0f, c.bias, c.biasClamp, c.edge, GX_ANISO_4);
        // The derivatives are in texels: scale them to the texture's width.
        auto n = [&c](float v) { return c.raw ? v : v / 64.0f; };
        EXPECT_NEAR(gxsw::ComputeLod(obj, n(c.dsdx), n(c.dtdx), n(c.dsdy), n(c.dtdy)), c.expected, 0.01f);
    }
}

// --- The decoded-texture cache ----------------------------------------------------------------

TEST_F(GXTexture, RepeatedSamplesDecodeOnceAndUnrelatedWriteBacksKeepTheTexture) {
    Image image(texenc::EncodeI8(8, 4, std::vector<uint8_t>(32, 40)));
    Image other(Bytes(64, 0));
    GXTexObj obj = Obj(image, 8, 4, texenc::kI8);
    u32 before = host::GXTextureDecodes();
    EXPECT_EQ(At(obj, 1, 1), Grey(40));
    EXPECT_EQ(At(obj, 2, 2), Grey(40));
    DCStoreRange(other.data(), other.size());
    DCStoreRange(image.data() + image.size(), 32);  // the bytes just after it
    EXPECT_EQ(At(obj, 3, 3), Grey(40));
    EXPECT_EQ(host::GXTextureDecodes() - before, 1u);
}

TEST_F(GXTexture, FullCacheDropsTheLeastRecentlyUsedTexture) {
    // Three 8 x 4 textures of 128 decoded bytes each; room for two.
    Image a(texenc::EncodeI8(8, 4, std::vector<uint8_t>(32, 1)));
    Image b(texenc::EncodeI8(8, 4, std::vector<uint8_t>(32, 2)));
    Image c(texenc::EncodeI8(8, 4, std::vector<uint8_t>(32, 3)));
    GXTexObj ta = Obj(a, 8, 4, texenc::kI8), tb = Obj(b, 8, 4, texenc::kI8), tc = Obj(c, 8, 4, texenc::kI8);
    host::SetGXTextureCacheLimit(256);
    u32 before = host::GXTextureDecodes();
    gxsw::Acquire(ta);
    gxsw::Acquire(tb);
    gxsw::Acquire(ta);  // b is now the least recent
    gxsw::Acquire(tc);
    EXPECT_EQ(host::GXTextureDecodes() - before, 3u);
    EXPECT_EQ(gxsw::Acquire(ta)->level[0].texels[0], Grey(1));
    EXPECT_EQ(gxsw::Acquire(tc)->level[0].texels[0], Grey(3));
    EXPECT_EQ(host::GXTextureDecodes() - before, 3u);
    EXPECT_EQ(gxsw::Acquire(tb)->level[0].texels[0], Grey(2));
    EXPECT_EQ(host::GXTextureDecodes() - before, 4u);
}

TEST_F(GXTexture, ChangedBytesAreSeenAfterEveryInvalidation) {
    fixture::GXFifo fifo;
    struct {
        const char* what;
        std::function<void(u8* image, u32 size)> invalidate;
    } cases[] = {
        {"DCStoreRange over the last byte", [](u8* p, u32 n) { DCStoreRange(p + n - 1, 1); }},
        {"DCStoreRangeNoSync over the first byte", [](u8* p, u32) { DCStoreRangeNoSync(p, 1); }},
        {"DCFlushRange", [](u8* p, u32 n) { DCFlushRange(p, n); }},
        {"DCInvalidateRange", [](u8* p, u32 n) { DCInvalidateRange(p, n); }},
        {"GXInvalidateTexAll", [](u8*, u32) { GXInvalidateTexAll(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GXInit(&fifo, sizeof fifo);
        Image image(texenc::EncodeI8(8, 4, std::vector<uint8_t>(32, 40)));
        GXTexObj obj = Obj(image, 8, 4, texenc::kI8);
        EXPECT_EQ(At(obj, 5, 2), Grey(40));
        memset(image.data(), 99, image.size());
        c.invalidate(image.data(), image.size());
        EXPECT_EQ(At(obj, 5, 2), Grey(99));
    }
}

TEST_F(GXTexture, TextureCopyOverTheBytesIsSeenByTheNextSample) {
    fixture::GXFifo fifo;
    GXInit(&fifo, sizeof fifo);
    Image image(texenc::Encode16(4, 4, std::vector<uint16_t>(16, 0x001F)));
    GXTexObj obj = Obj(image, 4, 4, GX_TF_RGB565);
    EXPECT_EQ(At(obj, 2, 1), Texel({0, 0, 255, 255}));
    for (u32 y = 0; y < 4; ++y)
        for (u32 x = 0; x < 4; ++x) host::SetGXEfbPixel(x, y, GXColor{255, 0, 0, 255});
    GXSetTexCopySrc(0, 0, 4, 4);
    GXSetTexCopyDst(4, 4, GX_TF_RGB565, GX_FALSE);
    GXCopyTex(image.data(), GX_FALSE);
    EXPECT_EQ(At(obj, 2, 1), Texel({255, 0, 0, 255}));
}

TEST_F(GXTexture, AnotherThreadsWriteBackReachesTheDrawingThread) {
    Image image(texenc::EncodeI8(8, 4, std::vector<uint8_t>(32, 40)));
    GXTexObj obj = Obj(image, 8, 4, texenc::kI8);
    EXPECT_EQ(At(obj, 0, 0), Grey(40));
    // A loader thread replaces the texels while this thread holds the texture.
    std::thread([&] {
        memset(image.data(), 7, image.size());
        DCStoreRangeNoSync(image.data(), image.size());
    }).join();
    EXPECT_EQ(At(obj, 0, 0), Grey(7));
}

// --- Refusals and what the engine never draws ------------------------------------------------

TEST_F(GXTexture, NullImageIsRefusedAsTransparentBlack) {
    alignas(32) static u8 texels[32];
    GXTexObj obj;
    GXInitTexObj(&obj, texels, 8, 4, GX_TF_I8, GX_CLAMP, GX_CLAMP, GX_FALSE);
    obj.image = nullptr;
    u32 before = host::GXTextureRefusals();
    EXPECT_EQ(gxsw::Sample(obj, 0.5f, 0.5f, 0.0f), Texel({0, 0, 0, 0}));
    EXPECT_FALSE(gxsw::Acquire(obj));
    EXPECT_EQ(host::GXTextureRefusals() - before, 2u);
}

TEST(GXTextureDeathTest, FormatsAndWrapsTheEngineNeverUsesStopNamingThem) {
    alignas(32) static u8 texels[4096];
    struct {
        u8 format, wrap;
        const char* message;
    } cases[] = {
        {GX_TF_IA4, GX_CLAMP, "format IA4"},
        {GX_TF_IA8, GX_CLAMP, "format IA8"},
        {0x9, GX_CLAMP, "C8 \\(colour-indexed\\)"},
        {GX_TF_Z16, GX_CLAMP, "format Z16"},
        {GX_TF_I8, GX_MIRROR, "mirror wrap"},
    };
    for (const auto& c : cases) {
        GXTexObj obj;
        GXInitTexObj(&obj, texels, 8, 8, GX_TF_I8, GX_CLAMP, GX_CLAMP, GX_FALSE);
        obj.format = c.format;
        obj.wrapT = c.wrap;
        EXPECT_DEATH(gxsw::Sample(obj, 0.5f, 0.5f, 0.0f), c.message);
    }
}

// --- Hostile input at exactly the buffer size -------------------------------------------------

const float kHostile[] = {0.0f,
                          0.5f,
                          0.99999994f,
                          1.0f,
                          -0.25f,
                          2.75f,
                          1e30f,
                          -1e30f,
                          std::numeric_limits<float>::max(),
                          std::numeric_limits<float>::lowest(),
                          std::numeric_limits<float>::denorm_min(),
                          std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity(),
                          std::numeric_limits<float>::quiet_NaN(),
                          std::numeric_limits<float>::signaling_NaN()};

// Samples `obj` over every hostile coordinate pair, LOD and filter; clamped samples past
// either edge must give the edge texels, NaN the first.
void SampleEverywhere(GXTexObj obj) {
    const GXTexFilter filters[] = {GX_NEAR, GX_LINEAR, GX_NEAR_MIP_NEAR, GX_LIN_MIP_NEAR, GX_NEAR_MIP_LIN, GX_LIN_MIP_LIN};
    for (GXTexFilter f : filters) {
        obj.minFilter = static_cast<u8>(f);
        obj.magFilter = static_cast<u8>(f == GX_NEAR ? GX_NEAR : GX_LINEAR);
        for (float s : kHostile) {
            for (float t : kHostile) {
                for (float lod : kHostile) gxsw::Sample(obj, s, t, lod);
                gxsw::ComputeLod(obj, s, t, t, s);
            }
        }
    }
    obj.minFilter = obj.magFilter = GX_NEAR;
    obj.wrapS = obj.wrapT = GX_CLAMP;
    float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(gxsw::Sample(obj, 1e30f, -1e30f, 0.0f), At(obj, obj.width - 1, 0));
    EXPECT_EQ(gxsw::Sample(obj, nan, nan, nan), At(obj, 0, 0));
}

TEST_F(GXTexture, RandomAndDamagedBytesAtExactlyTheBufferSizeReadInsideIt) {
    const u32 formats[] = {texenc::kI4, texenc::kI8, texenc::kRGB565, texenc::kRGB5A3, texenc::kRGBA8, texenc::kCMPR,
                           texenc::kZ24X8};
    const unsigned seed = 0x7E57u;
    std::mt19937 rng(seed);
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    for (u32 format : formats) {
        for (int round = 0; round < 6; ++round) {
            int w = 1 + static_cast<int>(rng() % 40), h = 1 + static_cast<int>(rng() % 40);
            bool mip = round % 2 == 1;
            u32 levels = mip ? 1 + rng() % 7 : 1;
            u32 size = GXGetTexBufferSize(u16(w), u16(h), format, mip ? GX_TRUE : GX_FALSE, u8(levels));
            Bytes bytes(size);
            for (u8& b : bytes) b = static_cast<u8>(rng());
            SCOPED_TRACE(testing::Message() << "format " << format << " " << w << "x" << h << " levels " << levels);
            Image image(bytes);
            Sampler s;
            s.wrapS = round % 3 == 0 ? GX_REPEAT : GX_CLAMP;
            s.wrapT = round % 3 == 1 ? GX_REPEAT : GX_CLAMP;
            s.mipmap = mip;
            s.maxLod = static_cast<float>(levels - 1);
            GXTexObj obj = Obj(image, w, h, format, s);
            SampleEverywhere(obj);
            // Flip bits and sample the damaged texture again.
            for (int flip = 0; flip < 8; ++flip) image.data()[rng() % size] ^= static_cast<u8>(1u << (rng() % 8));
            DCStoreRange(image.data(), size);
            SampleEverywhere(obj);
        }
    }
}

}  // namespace
