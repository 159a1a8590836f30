// Texture-coordinate generators: the three channel waves, the transform and
// flip-book matrices worked out by hand, reading both versions, and curves that
// would divide by nothing.
#include <gtest/gtest.h>

#include <vector>

#include "core/cFile.h"
#include "core/cManager.h"
#include "core/cMemPool.h"
#include "math/eGraphObject.h"
#include "math/mMatrix4.h"
#include "render/eTexCoordGen.h"
#include "sdk/hostcontrol_dvd.h"
#include "tests/support/DiscFolder.h"
#include "tools/lib/DataFileWriter.h"

namespace {

// (u, v, 0, 1) times the matrix, rows as the generator writes them.
void Map(const mMatrix4& m, float u, float v, float* ou, float* ov) {
    *ou = u * m.row[0].x + v * m.row[1].x + m.row[3].x;
    *ov = u * m.row[0].y + v * m.row[1].y + m.row[3].y;
}

// Row 2 is all zero and row 3 carries a 1 in z as well as in w, so this is not a plain identity
// matrix. The time of 3.7 must make no difference, because the default channels are constant. The
// x and y columns are allowed rounding, z and w have to match exactly.
TEST(eTexCoordGen, ADefaultGeneratorGivesTheIdentityRowsAndTheUnitFourthRow) {
    eTexCoordGen gen;
    mMatrix4 m;
    gen.GetTextureMatrix(3.7f, &m);
    const float expected[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, 0}, {0, 0, 1, 1}};
    for (int r = 0; r < 4; ++r) {
        EXPECT_NEAR(m.row[r].x, expected[r][0], 1e-6f) << r;
        EXPECT_NEAR(m.row[r].y, expected[r][1], 1e-6f) << r;
        EXPECT_EQ(m.row[r].z, expected[r][2]) << r;
        EXPECT_EQ(m.row[r].w, expected[r][3]) << r;
    }
}

TEST(eTexCoordGen, TransformsAboutTheTextureCentre) {
    // Rotation is counted in whole turns, so 0.25 is 90 degrees. Rotation and scale act on the
    // distance from 0.5, 0.5: the point 1.0, 0.5 lies 0.5 along u, is turned to 0.5 along v and
    // ends at 0.5, 1.0. The offset is then added: 0.5 + 0.25 = 0.75.
    struct Case {
        const char* what;
        float rotation, su, sv, ou, ov;
        float u, v, eu, ev;
    } cases[] = {
        // A quarter turn keeps the centre and takes the right edge's middle to the bottom's.
        {"quarter turn, centre", 0.25f, 1, 1, 0, 0, 0.5f, 0.5f, 0.5f, 0.5f},
        {"quarter turn", 0.25f, 1, 1, 0, 0, 1.0f, 0.5f, 0.5f, 1.0f},
        // Doubling U about the centre: 1.0 goes to 1.5, 0 to -0.5.
        {"scale U", 0.0f, 2, 1, 0, 0, 1.0f, 0.0f, 1.5f, 0.0f},
        {"scale U, far corner", 0.0f, 2, 1, 0, 0, 0.0f, 1.0f, -0.5f, 1.0f},
        {"offset", 0.0f, 1, 1, 0.25f, -0.5f, 0.5f, 0.5f, 0.75f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        eTexCoordGen gen;
        // Just the values are set. The waves stay at their constant default, so the numbers reach
        // the matrix unchanged and the time passed below has no influence.
        gen.m_channels[eTexCoordGen::kRotation].value = c.rotation;
        gen.m_channels[eTexCoordGen::kScaleU].value = c.su;
        gen.m_channels[eTexCoordGen::kScaleV].value = c.sv;
        gen.m_channels[eTexCoordGen::kOffsetU].value = c.ou;
        gen.m_channels[eTexCoordGen::kOffsetV].value = c.ov;
        mMatrix4 m;
        gen.GetTextureMatrix(0.0f, &m);
        float u, v;
        Map(m, c.u, c.v, &u, &v);
        EXPECT_NEAR(u, c.eu, 1e-6f);
        EXPECT_NEAR(v, c.ev, 1e-6f);
    }
}

// The three curves cover a normal ramp, a single point at time 0, whose length of 0 cannot be used
// for wrapping, and no points at all. Each gets its own GUID and is registered before a handle to
// it is made.
TEST(eTexCoordGen, WavesGiveConstantFractionAndCurve) {
    cDynamicMemPool pool("eTexCoordGenTest", 1u << 14, 0, 1.0f);
    eDataGraphObject* ramp = static_cast<eDataGraphObject*>(eDataGraphObject::New(&pool, nullptr));
    ramp->SetGUID(cGUID(0x7E22, 1));
    ASSERT_TRUE(cManager::Add(ramp));
    ramp->GetDataGraph().AddPoint(0.0f, 0.0f);
    ramp->GetDataGraph().AddPoint(2.0f, 4.0f);
    eDataGraphObject* flat = static_cast<eDataGraphObject*>(eDataGraphObject::New(&pool, nullptr));
    flat->SetGUID(cGUID(0x7E22, 2));
    ASSERT_TRUE(cManager::Add(flat));
    flat->GetDataGraph().AddPoint(0.0f, 0.75f);
    eDataGraphObject* empty = static_cast<eDataGraphObject*>(eDataGraphObject::New(&pool, nullptr));
    empty->SetGUID(cGUID(0x7E22, 3));
    ASSERT_TRUE(cManager::Add(empty));

    // Scrolling keeps the fraction of time times value: 2.5 x 0.5 = 1.25 gives 0.25. The fraction
    // is cut towards zero, so -1.25 gives -0.25 and not 0.75. The curve rows use 9 as their
    // constant, which no curve here contains, so a 9 in the result can come from the fallback
    // alone.
    struct Case {
        const char* what;
        float t;
        eTexCoordGen::eWaveGen wave;
        float value;
        eDataGraphObject* curve;
        float expected;
    } cases[] = {
        {"constant", 9.0f, eTexCoordGen::kWaveConstant, 0.3f, nullptr, 0.3f},
        {"scroll whole", 2.0f, eTexCoordGen::kWaveScroll, 0.5f, nullptr, 0.0f},
        {"scroll", 2.5f, eTexCoordGen::kWaveScroll, 0.5f, nullptr, 0.25f},
        {"scroll backwards keeps the sign", 2.5f, eTexCoordGen::kWaveScroll, -0.5f, nullptr, -0.25f},
        // The ramp runs 0..4 over 2 s (linear), wrapped: 3 s reads as 1 s.
        {"curve wrapped", 3.0f, eTexCoordGen::kWaveCurve, 9.0f, ramp, 2.0f},
        {"missing curve gives the constant", 3.0f, eTexCoordGen::kWaveCurve, 9.0f, nullptr, 9.0f},
        {"a curve ending at 0 gives its first point", 3.0f, eTexCoordGen::kWaveCurve, 9.0f, flat, 0.75f},
        {"a curve without points gives the constant", 3.0f, eTexCoordGen::kWaveCurve, 9.0f, empty, 9.0f},
        {"unknown wave", 3.0f, static_cast<eTexCoordGen::eWaveGen>(7), 9.0f, nullptr, 0.0f},
    };
    eTexCoordGen gen;
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(gen.Evaluate(c.t, c.wave, c.value, cHandleT<eDataGraphObject>(c.curve)), c.expected) << c.what;
    // The curves were allocated from the local pool, so they have to go before it leaves scope at
    // the end of the test.
    delete ramp;
    delete flat;
    delete empty;
}

TEST(eTexCoordGen, FlipBookShowsTheCellOfTheFrame) {
    // The frame count is time times rate, rounded down, and wraps over the length of the range:
    // 0.55 s at 10 per second is frame 5, which in four columns is column 1 of row 1. In the
    // reversed range, five steps from 2 through the four frames 2 to 5 end at 3.
    struct Case {
        const char* what;
        uint8_t columns, rows, first, last, start, fps;
        float t;
        int column, row;
    } cases[] = {
        {"frame 3 at 0.35 s", 4, 2, 0, 7, 0, 10, 0.35f, 3, 0},
        {"frame 0 again at 0.8 s", 4, 2, 0, 7, 0, 10, 0.8f, 0, 0},
        {"frame 5 on the second row", 4, 2, 0, 7, 0, 10, 0.55f, 1, 1},
        // First 5 and last 2 give 2..5: four frames from 2.
        {"reversed range", 4, 2, 5, 2, 2, 1, 5.0f, 3, 0},
        // A start below the range shows frames below it until n reaches it.
        {"start below the range", 4, 2, 4, 7, 1, 1, 1.0f, 2, 0},
        {"no columns or rows read as one", 0, 0, 0, 0, 0, 1, 3.0f, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        eTexCoordGen gen;
        gen.m_nMode = eTexCoordGen::kModeFlipBook;
        gen.m_nColumns = c.columns;
        gen.m_nRows = c.rows;
        gen.m_nFirstFrame = c.first;
        gen.m_nLastFrame = c.last;
        gen.m_nStartFrame = c.start;
        gen.m_nFramesPerSecond = c.fps;
        mMatrix4 m;
        gen.GetTextureMatrix(c.t, &m);
        // Zero columns or rows count as one here too, which also keeps the expected values below
        // from dividing by zero. The cell's size ends up in the diagonal and its corner in row 3.
        const float cols = c.columns ? c.columns : 1, rows = c.rows ? c.rows : 1;
        EXPECT_FLOAT_EQ(m.row[0].x, 1.0f / cols);
        EXPECT_FLOAT_EQ(m.row[1].y, 1.0f / rows);
        EXPECT_FLOAT_EQ(m.row[3].x, c.column / cols);
        EXPECT_FLOAT_EQ(m.row[3].y, c.row / rows);
        EXPECT_EQ(m.row[3].z, 1.0f);
    }
}

TEST(eTexCoordGen, AnUnknownModeWritesTheIdentity) {
    eTexCoordGen gen;
    gen.m_nMode = 4;
    mMatrix4 m;
    // Filled with 7 beforehand, so an element the generator left unwritten would not pass for a 0
    // or a 1.
    for (mVec4& r : m.row) r = mVec4(7.0f);
    gen.GetTextureMatrix(1.0f, &m);
    for (int r = 0; r < 4; ++r) {
        EXPECT_EQ(m.row[r].x, r == 0 ? 1.0f : 0.0f);
        EXPECT_EQ(m.row[r].w, r == 3 ? 1.0f : 0.0f);
    }
}

class eTexCoordGenReadTest : public ::testing::Test {
protected:
    void SetUp() override { host::ResetDVD(); }
    // The result is false when the file cannot be opened as well as when the generator refuses it.
    // Each call overwrites the same file.
    bool Read(eTexCoordGen& gen, const std::vector<uint8_t>& bytes) {
        disc.Write("gen.dat", bytes);
        cFile f;
        return f.Open("gen.dat") && gen.Read(f, nullptr);
    }
    // The five channels get the values 0, 0.5, 1, 1.5 and 2, and the last one alone gets wave 1,
    // so a channel read into the wrong slot shows. A cut of 0 means the whole file, so an empty
    // file cannot be asked for.
    static std::vector<uint8_t> File(uint32_t version, size_t cut = 0) {
        fixture::DataFileWriter w;
        w.Begin(version).S32(1).U8(4).U8(2).U8(3);
        if (version >= 2) w.U8(6).U8(1).U8(12);
        for (int i = 0; i < 5; ++i) w.S32(i == 4 ? 1 : 0).F32(0.5f * i).S16(-1).S16(2).U32(0);
        w.End();
        std::vector<uint8_t> bytes = w.Finish();
        if (cut) bytes.resize(cut);
        return bytes;
    }
    fixture::DiscFolder disc;
};

TEST_F(eTexCoordGenReadTest, BothVersionsRead) {
    eTexCoordGen two;
    ASSERT_TRUE(Read(two, File(2)));
    EXPECT_EQ(two.m_nMode, 1);
    EXPECT_EQ(two.m_nColumns, 4);
    EXPECT_EQ(two.m_nRows, 2);
    EXPECT_EQ(two.m_nFirstFrame, 3);
    EXPECT_EQ(two.m_nStartFrame, 6);
    // The last frame, 1, lies below the first, 3, and is kept as read. A reversed range is sorted
    // out when the matrix is made, as the flip-book cases show.
    EXPECT_EQ(two.m_nLastFrame, 1);
    EXPECT_EQ(two.m_nFramesPerSecond, 12);
    EXPECT_EQ(two.m_channels[eTexCoordGen::kRotation].wave, eTexCoordGen::kWaveScroll);
    EXPECT_EQ(two.m_channels[eTexCoordGen::kRotation].value, 2.0f);
    EXPECT_EQ(two.m_channels[eTexCoordGen::kOffsetV].value, 0.5f);

    eTexCoordGen one;
    ASSERT_TRUE(Read(one, File(1)));
    EXPECT_EQ(one.m_nFirstFrame, 3);
    // Version 1 stores neither start frame nor rate. They read as 0 and 1 and not as the 6 and 12
    // that a version 2 file holds.
    EXPECT_EQ(one.m_nStartFrame, 0);
    EXPECT_EQ(one.m_nFramesPerSecond, 1);
    // The product is the number File writes for channel 2; the reader does not scale it.
    EXPECT_EQ(one.m_channels[eTexCoordGen::kScaleU].value, 1.0f);  // read 0.5 x 2
}

TEST_F(eTexCoordGenReadTest, OtherVersionsAndCutBlocksFail) {
    eTexCoordGen gen;
    // The file for version 3 has the layout of version 2 and the one for version 0 that of version
    // 1, so the version number is the sole reason to refuse them.
    EXPECT_FALSE(Read(gen, File(3)));
    EXPECT_FALSE(Read(gen, File(0)));
    // Cut anywhere before the last channel's curve reference.
    for (size_t n = 8; n < 112; n += 5) EXPECT_FALSE(Read(gen, File(2, n))) << n;
}

}  // namespace
