// Movie decoder stand-in: ADPCM blocks against values worked out by hand, block
// validation, and JPEG frames against the colour planes of their pictures.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include <jpeglib.h>

#include "sdk/thp.h"
#include "tools/lib/AdpcmEncoder.h"
#include "tools/lib/ThpWriter.h"

namespace {

void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (24 - 8 * i));
}
void Put16(std::vector<uint8_t>& b, size_t at, int16_t v) {
    b[at] = uint8_t(uint16_t(v) >> 8);
    b[at + 1] = uint8_t(v);
}

// An audio block of one ADPCM frame per channel, laid out field by field.
struct BlockFields {
    int16_t coefs[2][16];
    int16_t yn1[2], yn2[2];
    uint8_t frame[2][8];
    uint32_t channels = 1;
    uint32_t samples = 14;
};

std::vector<uint8_t> MakeBlock(const BlockFields& s) {
    std::vector<uint8_t> b(96 + 8 * s.channels, 0);
    Put32(b, 0, 8);
    Put32(b, 4, s.samples);
    Put32(b, 8, s.channels);
    for (uint32_t c = 0; c < s.channels; ++c) {
        for (int k = 0; k < 16; ++k) Put16(b, 16 + c * 32 + k * 2, s.coefs[c][k]);
        Put16(b, 80 + c * 4, s.yn1[c]);
        Put16(b, 82 + c * 4, s.yn2[c]);
        for (int k = 0; k < 8; ++k) b[96 + c * 8 + k] = s.frame[c][k];
    }
    return b;
}

class THPDecoderTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(THPInit()); }
};

struct AdpcmCase {
    const char* name;
    int16_t c1, c2;  // predictor 3's pair
    int16_t yn1, yn2;
    uint8_t frame[8];
    int16_t expect[14];
};

// Each sample is (c1 y[n-1] + c2 y[n-2] + nibble x 2^scale x 2048 + 1024) >> 11,
// clamped to 16 bits; the values below follow that by hand.
const AdpcmCase kAdpcmCases[] = {
    // y[n-1] + 1 each step.
    {"CountsUp", 2048, 0, 0, 0, {0x30, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11},
     {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}},
    // No prediction, scale 3: nibble -1 gives (-16384 + 1024) >> 11 = -8 (floor of -7.5),
    // nibble 7 gives (114688 + 1024) >> 11 = 56, nibble -8 gives -64.
    {"ScaledNibbles", 0, 0, 100, 50, {0x33, 0xF7, 0x80, 0xF7, 0x80, 0xF7, 0x80, 0xF7},
     {-8, 56, -64, 0, -8, 56, -64, 0, -8, 56, -64, 0, -8, 56}},
    // 2 y[n-1] - y[n-2] from 10, 5: 15.5 -> 15, then 20, 25, ... (each x.5 floors).
    {"ExtrapolatesHistory", 4096, -2048, 10, 5, {0x30, 0, 0, 0, 0, 0, 0, 0},
     {15, 20, 25, 30, 35, 40, 45, 50, 55, 60, 65, 70, 75, 80}},
    // 32760 + 7 x 16 passes the top and is held at 32767.
    {"ClampsHigh", 2048, 0, 32760, 0, {0x34, 0x77, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
     {32767, 32767, 32767, 32767, 32767, 32767, 32767, 32767, 32767, 32767, 32767, 32767, 32767, 32767}},
};

class THPAdpcmTest : public THPDecoderTest, public ::testing::WithParamInterface<AdpcmCase> {};

TEST_P(THPAdpcmTest, MonoBlockDecodesToBothSides) {
    const AdpcmCase& c = GetParam();
    BlockFields s = {};
    s.coefs[0][6] = c.c1;  // predictor 3
    s.coefs[0][7] = c.c2;
    s.yn1[0] = c.yn1;
    s.yn2[0] = c.yn2;
    for (int k = 0; k < 8; ++k) s.frame[0][k] = c.frame[k];
    std::vector<uint8_t> block = MakeBlock(s);
    int16_t out[28] = {};
    ASSERT_EQ(THPAudioDecode(out, 14, block.data(), static_cast<u32>(block.size())), 14u);
    for (int i = 0; i < 14; ++i) {
        EXPECT_EQ(out[i * 2], c.expect[i]) << "sample " << i;
        EXPECT_EQ(out[i * 2 + 1], c.expect[i]) << "sample " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, THPAdpcmTest, ::testing::ValuesIn(kAdpcmCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(THPDecoderTest, StereoBlockKeepsChannelsApartAndStopsAtTheSampleCount) {
    BlockFields s = {};
    s.channels = 2;
    s.samples = 5;
    s.coefs[0][0] = 2048;  // left counts up from 0
    s.frame[0][0] = 0x00;
    for (int k = 1; k < 8; ++k) s.frame[0][k] = 0x11;
    s.coefs[1][2] = 2048;  // right: predictor 1, scale 1, nibble -1 -> y - 2
    s.yn1[1] = 100;
    s.frame[1][0] = 0x11;
    for (int k = 1; k < 8; ++k) s.frame[1][k] = 0xFF;
    std::vector<uint8_t> block = MakeBlock(s);
    int16_t out[30];
    for (int16_t& v : out) v = 0x5555;
    ASSERT_EQ(THPAudioDecode(out, 5, block.data(), static_cast<u32>(block.size())), 5u);
    const int16_t expect[10] = {1, 98, 2, 96, 3, 94, 4, 92, 5, 90};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(out[i], expect[i]) << i;
    EXPECT_EQ(out[10], 0x5555);  // nothing past the sample count
}

TEST_F(THPDecoderTest, DamagedAudioBlocksDecodeNothing) {
    BlockFields s = {};
    s.coefs[0][0] = 2048;
    const std::vector<uint8_t> good = MakeBlock(s);
    struct Case {
        const char* what;
        size_t at;  // u32 field to replace, or SIZE_MAX for a size change
        uint32_t value;
        size_t size;
        uint32_t maxSamples;
    } cases[] = {
        {"no channels", 8, 0, good.size(), 14},
        {"three channels", 8, 3, good.size(), 14},
        {"channel size not whole frames", 0, 12, good.size(), 14},
        {"channel data past the block", 0, 16, good.size(), 14},
        {"huge channel size", 0, 0xFFFFFFF8u, good.size(), 14},
        {"more samples than the frames hold", 4, 15, good.size(), 100},
        {"more samples than the buffer holds", SIZE_MAX, 0, good.size(), 13},
        {"shorter than its header", SIZE_MAX, 0, 95, 14},
        {"data cut short", SIZE_MAX, 0, good.size() - 1, 14},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> b = good;
        if (c.at != SIZE_MAX) Put32(b, c.at, c.value);
        int16_t out[200] = {};
        EXPECT_EQ(THPAudioDecode(out, c.maxSamples, b.data(), static_cast<u32>(c.size)), 0u) << c.what;
    }
    int16_t out[28];
    EXPECT_EQ(THPAudioDecode(out, 14, good.data(), static_cast<u32>(good.size())), 14u);
}

TEST_F(THPDecoderTest, EncodedToneComesBackWithinAdpcmTolerance) {
    // 2,000 samples of a 440 Hz tone at 32 kHz, amplitude 8,000.
    std::vector<int16_t> pcm(2000);
    for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = int16_t(std::lround(8000 * std::sin(2 * M_PI * 440 * i / 32000.0)));
    int16_t coefs[16];
    adpcm::ChooseCoefficients(pcm.data(), pcm.size(), coefs);
    adpcm::History h;
    std::vector<uint8_t> data;
    adpcm::Encode(pcm.data(), pcm.size(), coefs, h, data);
    std::vector<uint8_t> block(96, 0);
    Put32(block, 0, static_cast<uint32_t>(data.size()));
    Put32(block, 4, static_cast<uint32_t>(pcm.size()));
    Put32(block, 8, 1);
    for (int k = 0; k < 16; ++k) Put16(block, 16 + k * 2, coefs[k]);
    block.insert(block.end(), data.begin(), data.end());
    std::vector<int16_t> out(pcm.size() * 2);
    ASSERT_EQ(THPAudioDecode(out.data(), 2000, block.data(), static_cast<u32>(block.size())), 2000u);
    double sq = 0;
    int worst = 0;
    for (size_t i = 0; i < pcm.size(); ++i) {
        int d = std::abs(out[i * 2] - pcm[i]);
        worst = std::max(worst, d);
        sq += double(d) * d;
    }
    // Four bits per sample on a well-predicted tone: errors of a few dozen at most.
    EXPECT_LE(worst, 160);
    EXPECT_LE(std::sqrt(sq / pcm.size()), 40.0);
}

// A smooth picture (JPEG keeps gradients within a few levels) of the given size.
std::vector<uint8_t> Gradient(uint32_t w, uint32_t h, int seed) {
    std::vector<uint8_t> rgb(size_t(w) * h * 3);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            uint8_t* p = &rgb[(size_t(y) * w + x) * 3];
            p[0] = uint8_t(20 + x * 160 / w + seed * 10);
            p[1] = uint8_t(30 + y * 150 / h);
            p[2] = uint8_t(200 - (x + y) * 120 / (w + h) - seed * 5);
        }
    return rgb;
}

// The colour planes a picture stands for (JFIF YCbCr, chroma averaged over 2x2).
void ExpectedPlanes(const std::vector<uint8_t>& rgb, uint32_t w, uint32_t h, std::vector<double>& Y,
                    std::vector<double>& U, std::vector<double>& V) {
    Y.assign(size_t(w) * h, 0);
    U.assign(size_t(w / 2) * (h / 2), 0);
    V.assign(U.size(), 0);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const uint8_t* p = &rgb[(size_t(y) * w + x) * 3];
            double r = p[0], g = p[1], b = p[2];
            Y[size_t(y) * w + x] = 0.299 * r + 0.587 * g + 0.114 * b;
            size_t c = size_t(y / 2) * (w / 2) + x / 2;
            U[c] += (-0.168736 * r - 0.331264 * g + 0.5 * b + 128) / 4;
            V[c] += (0.5 * r - 0.418688 * g - 0.081312 * b + 128) / 4;
        }
}

double WorstError(const std::vector<double>& expect, const uint8_t* got) {
    double worst = 0;
    for (size_t i = 0; i < expect.size(); ++i) worst = std::max(worst, std::fabs(expect[i] - got[i]));
    return worst;
}

TEST_F(THPDecoderTest, FrameDecodesToThePlanesOfItsPicture) {
    // 40 x 24 is not a whole number of 16-pixel blocks: the edges must still land.
    for (auto [w, h] : {std::pair<uint32_t, uint32_t>{32, 32}, {40, 24}}) {
        std::vector<uint8_t> rgb = Gradient(w, h, 1);
        std::vector<uint8_t> jpeg = thp::EncodeJpeg(rgb.data(), w, h, 95);
        std::vector<uint8_t> y(w * h + 1, 0xEE), u(w * h / 4 + 1, 0xEE), v(w * h / 4 + 1, 0xEE);
        alignas(32) static uint8_t work[THP_DECODER_WORK_SIZE];
        ASSERT_EQ(THPVideoDecode(jpeg.data(), static_cast<u32>(jpeg.size()), y.data(), u.data(), v.data(), w, h, work), 0);
        std::vector<double> Y, U, V;
        ExpectedPlanes(rgb, w, h, Y, U, V);
        EXPECT_LE(WorstError(Y, y.data()), 6.0) << w << "x" << h;
        EXPECT_LE(WorstError(U, u.data()), 6.0) << w << "x" << h;
        EXPECT_LE(WorstError(V, v.data()), 6.0) << w << "x" << h;
        // Nothing written past the planes.
        EXPECT_EQ(y.back(), 0xEE);
        EXPECT_EQ(u.back(), 0xEE);
        EXPECT_EQ(v.back(), 0xEE);
    }
}

// A JPEG of a kind the decoder does not take, made directly with libjpeg.
std::vector<uint8_t> OtherJpeg(bool grey, bool progressive, int chromaFactor) {
    const uint32_t w = 32, h = 32;
    std::vector<uint8_t> rgb = Gradient(w, h, 0);
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char* mem = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &mem, &size);
    cinfo.image_width = w;
    cinfo.image_height = h;
    cinfo.input_components = grey ? 1 : 3;
    cinfo.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    if (!grey) {
        cinfo.comp_info[0].h_samp_factor = chromaFactor;
        cinfo.comp_info[0].v_samp_factor = chromaFactor;
    }
    if (progressive) jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<uint8_t> row(w * 3);
    while (cinfo.next_scanline < h) {
        const uint8_t* src = &rgb[size_t(cinfo.next_scanline) * w * 3];
        for (uint32_t x = 0; x < w; ++x) {
            if (grey)
                row[x] = src[x * 3 + 1];
            else
                for (int k = 0; k < 3; ++k) row[x * 3 + k] = src[x * 3 + k];
        }
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&cinfo, &r, 1);
    }
    jpeg_finish_compress(&cinfo);
    std::vector<uint8_t> out(mem, mem + size);
    jpeg_destroy_compress(&cinfo);
    free(mem);
    return out;
}

TEST_F(THPDecoderTest, RefusesFramesOfAnotherKindOrSize) {
    alignas(32) static uint8_t work[THP_DECODER_WORK_SIZE];
    std::vector<uint8_t> y(32 * 32), u(16 * 16), v(16 * 16);
    struct Case {
        const char* what;
        std::vector<uint8_t> jpeg;
        uint32_t w, h;
    } cases[] = {
        {"grey", OtherJpeg(true, false, 2), 32, 32},
        {"progressive", OtherJpeg(false, true, 2), 32, 32},
        {"4:4:4", OtherJpeg(false, false, 1), 32, 32},
        {"smaller than the planes", OtherJpeg(false, false, 2), 32, 16},
        {"not a JPEG", std::vector<uint8_t>(200, 0x42), 32, 32},
    };
    for (const Case& c : cases)
        EXPECT_NE(THPVideoDecode(c.jpeg.data(), static_cast<u32>(c.jpeg.size()), y.data(), u.data(), v.data(), c.w,
                                 c.h, work),
                  0)
            << c.what;
    // The same picture in the expected form decodes.
    std::vector<uint8_t> ok = OtherJpeg(false, false, 2);
    EXPECT_EQ(THPVideoDecode(ok.data(), static_cast<u32>(ok.size()), y.data(), u.data(), v.data(), 32, 32, work), 0);
}

TEST_F(THPDecoderTest, CutOrFlippedFramesNeverWritePastThePlanes) {
    alignas(32) static uint8_t work[THP_DECODER_WORK_SIZE];
    std::vector<uint8_t> rgb = Gradient(32, 32, 2);
    std::vector<uint8_t> jpeg = thp::EncodeJpeg(rgb.data(), 32, 32, 90);
    std::vector<uint8_t> y(32 * 32), u(16 * 16), v(16 * 16);
    // Every cut shorter than the whole picture loses data and is refused.
    for (size_t cut = 0; cut < jpeg.size() - 2; cut += 7)
        EXPECT_NE(THPVideoDecode(jpeg.data(), static_cast<u32>(cut), y.data(), u.data(), v.data(), 32, 32, work), 0)
            << "cut at " << cut;
    // Flipped bits may decode to other pixels or fail, but stay inside the planes
    // (the sanitizer build checks the writes).
    for (size_t at = 0; at < jpeg.size(); at += 3) {
        std::vector<uint8_t> bad = jpeg;
        bad[at] ^= uint8_t(1u << (at % 8));
        THPVideoDecode(bad.data(), static_cast<u32>(bad.size()), y.data(), u.data(), v.data(), 32, 32, work);
    }
}

}  // namespace
