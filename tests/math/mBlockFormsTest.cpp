// The stored forms of the math records, colours and loop regions: big-endian floats
// in field order (the frame's position first), whole records only, and their
// dynamic arrays with checked counts.
#include "math/mBlockForms.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "core/cFile.h"
#include "tools/lib/DataFileWriter.h"
#include "tests/support/DiscFolder.h"

namespace {

using fixture::DataFileWriter;

// The bit patterns of 1.0 to 16.0, worked out by hand: sign 0, exponent 127 + e,
// mantissa the bits after the leading one.
constexpr uint32_t kOne[17] = {
    0x00000000, 0x3F800000, 0x40000000, 0x40400000, 0x40800000, 0x40A00000, 0x40C00000,
    0x40E00000, 0x41000000, 0x41100000, 0x41200000, 0x41300000, 0x41400000, 0x41500000,
    0x41600000, 0x41700000, 0x41800000,
};

// Writes the floats 1.0, 2.0, ... n.0 as their big-endian words.
void Counting(DataFileWriter& w, int n) {
    for (int i = 1; i <= n; ++i) w.U32(kOne[i]);
}

class mBlockFormsTest : public ::testing::Test {
protected:
    void Open(const std::vector<uint8_t>& bytes) {
        disc.Write("m.dat", bytes);
        ASSERT_TRUE(file.Open("m.dat"));
    }
    unsigned int Pos() const { return file.GetCurrentPos(); }

    fixture::DiscFolder disc;
    cFile file;
};

TEST_F(mBlockFormsTest, EveryRecordReadsItsFieldsInStoredOrder) {
    DataFileWriter w;
    w.Begin(1);
    Counting(w, 2);   // mVec2
    Counting(w, 3);   // mVec3
    Counting(w, 4);   // mVec4
    Counting(w, 4);   // mQuat
    Counting(w, 4);   // mSphere
    Counting(w, 4);   // mPlane
    Counting(w, 6);   // mBox
    Counting(w, 9);   // mBasis
    Counting(w, 12);  // mOCS
    w.End();
    Open(w.Finish());
    cReadBlock block(file);

    mVec2 v2(0, 0);
    mVec3 v3(0, 0, 0);
    v3.w = 99.0f;
    mVec4 v4(0, 0, 0, 0);
    mQuat q(0, 0, 0, 0);
    mSphere s(mVec3(0, 0, 0), 0);
    mPlane p(mVec3(0, 0, 0), 0);
    mBox box(mVec3(0, 0, 0), mVec3(0, 0, 0));
    mBasis basis(mVec3(0, 0, 0), mVec3(0, 0, 0), mVec3(0, 0, 0));
    mOCS ocs(mVec3(0, 0, 0), basis);

    block.Read(v2);
    EXPECT_EQ(Pos(), 28u);
    block.Read(v3);
    EXPECT_EQ(Pos(), 40u);  // the fourth word is not stored
    block.Read(v4);
    block.Read(q);
    block.Read(s);
    block.Read(p);
    block.Read(box);
    block.Read(basis);
    block.Read(ocs);
    EXPECT_EQ(Pos(), 40u + 16 * 4 + 24 + 36 + 48);
    EXPECT_FALSE(block.IsDamaged());

    EXPECT_EQ(v2, mVec2(1, 2));
    EXPECT_EQ(v3, mVec3(1, 2, 3));
    EXPECT_EQ(v3.w, 99.0f);
    EXPECT_EQ(v4, mVec4(1, 2, 3, 4));
    EXPECT_EQ(q.x, 1.0f);
    EXPECT_EQ(q.y, 2.0f);
    EXPECT_EQ(q.z, 3.0f);
    EXPECT_EQ(q.w, 4.0f);
    EXPECT_EQ(s.x, 1.0f);
    EXPECT_EQ(s.z, 3.0f);
    EXPECT_EQ(s.radius, 4.0f);
    EXPECT_EQ(p.GetNormal(), mVec3(1, 2, 3));
    EXPECT_EQ(p.GetOffset(), 4.0f);
    EXPECT_EQ(box.min, mVec3(1, 2, 3));
    EXPECT_EQ(box.max, mVec3(4, 5, 6));
    EXPECT_EQ(basis.X, mVec3(1, 2, 3));
    EXPECT_EQ(basis.Y, mVec3(4, 5, 6));
    EXPECT_EQ(basis.Z, mVec3(7, 8, 9));
    // The frame is stored position first, then its rows.
    EXPECT_EQ(ocs.position, mVec3(1, 2, 3));
    EXPECT_EQ(ocs.basis.X, mVec3(4, 5, 6));
    EXPECT_EQ(ocs.basis.Y, mVec3(7, 8, 9));
    EXPECT_EQ(ocs.basis.Z, mVec3(10, 11, 12));
}

TEST_F(mBlockFormsTest, AColourIsOneWordAlphaInTheTopByte) {
    DataFileWriter w;
    w.Begin(1).U32(0x80FF4020).U32(0x11223344).U32(0xFF000000).End();
    Open(w.Finish());
    cReadBlock block(file);
    eColor c;
    block.Read(c);
    EXPECT_EQ(c, eColor(0x80, 0xFF, 0x40, 0x20));
    eColor run[2];
    block.Read(2, run);
    EXPECT_EQ(run[0].a, 0x11);
    EXPECT_EQ(run[0].r, 0x22);
    EXPECT_EQ(run[0].g, 0x33);
    EXPECT_EQ(run[0].b, 0x44);
    EXPECT_EQ(run[1], eColor(0xFF, 0, 0, 0));
}

TEST_F(mBlockFormsTest, ARecordCutOffByTheFileIsLeftWhole) {
    // Ten floats and the end marker are all the file holds after the block header:
    // 44 bytes, four short of a frame.
    DataFileWriter w;
    w.Begin(1);
    Counting(w, 10);
    w.End();
    Open(w.Bytes());
    cReadBlock block(file);
    const mOCS before(mVec3(-1, -1, -1), mBasis(mVec3(-2, -2, -2), mVec3(-3, -3, -3), mVec3(-4, -4, -4)));
    mOCS ocs = before;
    block.Read(ocs);
    EXPECT_EQ(ocs, before);
}

TEST_F(mBlockFormsTest, RunsOfVectorsReadWholeVectorsUntilTheFileEnds) {
    // Seven floats and the end marker: two vectors and two words of a third.
    DataFileWriter w;
    w.Begin(1);
    Counting(w, 7);
    w.End();
    Open(w.Bytes());
    cReadBlock block(file);
    mVec3 v[3] = {mVec3(0, 0, 0), mVec3(0, 0, 0), mVec3(-5, -5, -5)};
    block.Read(3, v);
    EXPECT_EQ(v[0], mVec3(1, 2, 3));
    EXPECT_EQ(v[1], mVec3(4, 5, 6));
    EXPECT_EQ(v[2], mVec3(-5, -5, -5));
    mVec3 untouched(8, 8, 8);
    block.Read(0, &untouched);
    block.Read(-3, &untouched);
    EXPECT_EQ(untouched, mVec3(8, 8, 8));
}

TEST_F(mBlockFormsTest, DynamicArraysOfMathRecordsUseTheirStoredSizes) {
    DataFileWriter w;
    w.Begin(1);
    w.S32(2);
    Counting(w, 6);  // two mVec3
    w.S32(1);
    Counting(w, 4);  // one mPlane: normal, then offset
    w.S32(1);
    Counting(w, 6);  // one mBox
    w.S32(2).U32(0x01020304).U32(0xFFFFFFFF);  // two eColor
    w.S32(1).S32(2).S32(5).S32(3);             // one loop region
    w.S32(-7);                                  // an emptied mVec3 array
    w.End();
    Open(w.Finish());
    cReadBlock block(file);
    cArray<mVec3> vecs;
    cArray<mPlane> planes;
    cArray<mBox> boxes;
    cArray<eColor> colours;
    cArray<eGraph::eLoopRegion> regions;
    cArray<mVec3> emptied;
    emptied.SetSize(2, mVec3(1, 1, 1));
    block.Read(vecs);
    block.Read(planes);
    block.Read(boxes);
    block.Read(colours);
    block.Read(regions);
    block.Read(emptied);
    ASSERT_FALSE(block.IsDamaged());
    ASSERT_EQ(vecs.GetSize(), 2);
    EXPECT_EQ(vecs[1], mVec3(4, 5, 6));
    ASSERT_EQ(planes.GetSize(), 1);
    EXPECT_EQ(planes[0].GetNormal(), mVec3(1, 2, 3));
    EXPECT_EQ(planes[0].GetOffset(), 4.0f);
    ASSERT_EQ(boxes.GetSize(), 1);
    EXPECT_EQ(boxes[0].max, mVec3(4, 5, 6));
    ASSERT_EQ(colours.GetSize(), 2);
    EXPECT_EQ(colours[0], eColor(1, 2, 3, 4));
    EXPECT_EQ(colours[1], eColor(255, 255, 255, 255));
    ASSERT_EQ(regions.GetSize(), 1);
    EXPECT_EQ(regions[0].first, 2);
    EXPECT_EQ(regions[0].last, 5);
    EXPECT_EQ(regions[0].count, 3);
    EXPECT_EQ(emptied.GetSize(), 0);
}

TEST_F(mBlockFormsTest, CountsBeyondTheBlockAreRefusedAtTheStoredSize) {
    // 24 bytes follow each count.
    struct Case {
        const char* what;
        uint32_t count;
        bool accepted;
        int (*read)(cReadBlock&);
    };
    auto vecs = [](cReadBlock& b) { cArray<mVec3> a; b.Read(a); return a.GetSize(); };
    auto boxes = [](cReadBlock& b) { cArray<mBox> a; b.Read(a); return a.GetSize(); };
    auto planes = [](cReadBlock& b) { cArray<mPlane> a; b.Read(a); return a.GetSize(); };
    const Case cases[] = {
        // Twelve stored bytes each, though sixteen in memory.
        {"2 vectors", 2, true, vecs},
        {"3 vectors", 3, false, vecs},
        // 0x15555556 x 12 wraps to 8 in 32 bits.
        {"a count whose 32-bit size wraps", 0x15555556u, false, vecs},
        {"1 box", 1, true, boxes},
        {"2 boxes", 2, false, boxes},
        {"1 plane", 1, true, planes},
        {"2 planes", 2, false, planes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DataFileWriter w;
        w.Begin(1).U32(c.count).Zeros(24).End();
        cFile f;
        disc.Write("c.dat", w.Finish());
        ASSERT_TRUE(f.Open("c.dat"));
        cReadBlock block(f);
        EXPECT_EQ(c.read(block), c.accepted ? static_cast<int>(c.count) : 0);
        EXPECT_EQ(block.IsDamaged(), !c.accepted);
    }
}

// A record of several arrays, read in the engine's convention.
struct tShapes {
    cArray<int> ids;
    cArray<mVec3> points;
    cArray<cArray<unsigned short>> strips;
    cArray<bool> flags;
    cArray<eColor> colours;
    int tail = 0;
    bool Read(cFile& f) {
        cReadBlock block(f, 1);
        if (block.GetVersion() != 1) {
            block.Skip();
            return false;
        }
        block.Read(ids);
        block.Read(points);
        block.Read(strips);
        block.Read(flags);
        block.Read(colours);
        block.Read(tail);
        return !block.IsDamaged();
    }
    // The fewest bytes the elements read can have come from.
    size_t StoredBytes() const {
        size_t n = ids.GetSize() * 4u + points.GetSize() * 12u + flags.GetSize() + colours.GetSize() * 4u;
        for (int i = 0; i < strips.GetSize(); ++i) n += 4u + strips[i].GetSize() * 2u;
        return n;
    }
};

std::vector<uint8_t> ShapesFile() {
    DataFileWriter w;
    w.Begin(1);
    w.S32(3).S32(1).S32(2).S32(3);
    w.S32(2);
    Counting(w, 6);
    w.S32(2).S32(3).U16(1).U16(2).U16(3).S32(1).U16(9);
    w.S32(5).U8(1).U8(0).U8(1).U8(0).U8(1);
    w.S32(1).U32(0xFF102030);
    w.S32(42);
    w.End();
    return w.Finish();
}

TEST_F(mBlockFormsTest, ArraysReadBackTheirFile) {
    Open(ShapesFile());
    tShapes s;
    ASSERT_TRUE(s.Read(file));
    EXPECT_EQ(s.ids.GetSize(), 3);
    EXPECT_EQ(s.points[1], mVec3(4, 5, 6));
    ASSERT_EQ(s.strips.GetSize(), 2);
    EXPECT_EQ(s.strips[0][2], 3);
    EXPECT_EQ(s.strips[1][0], 9);
    EXPECT_EQ(s.flags.GetSize(), 5);
    EXPECT_EQ(s.colours[0], eColor(0xFF, 0x10, 0x20, 0x30));
    EXPECT_EQ(s.tail, 42);
}

TEST_F(mBlockFormsTest, DamagedFilesNeverGiveMoreElementsThanTheyHold) {
    // Every element read came from the file: whatever the bytes, the elements' stored
    // sizes add up to no more than the file.
    const std::vector<uint8_t> good = ShapesFile();
    const uint32_t seed = 0x5EED1234u;
    std::mt19937 rng(seed);
    auto check = [&](const std::vector<uint8_t>& bytes, const char* what, size_t n) {
        SCOPED_TRACE(testing::Message() << what << " " << n << " (seed " << seed << ")");
        disc.Write("d.dat", bytes);
        cFile f;
        if (!f.Open("d.dat")) return;
        tShapes s;
        s.Read(f);
        EXPECT_LE(s.StoredBytes(), bytes.size());
    };
    for (size_t len = 0; len < good.size(); ++len)
        check(std::vector<uint8_t>(good.begin(), good.begin() + len), "cut at", len);
    for (int round = 0; round < 300; ++round) {
        std::vector<uint8_t> bytes = good;
        const int flips = 1 + static_cast<int>(rng() % 3);
        for (int k = 0; k < flips; ++k) bytes[8 + rng() % (bytes.size() - 8)] ^= static_cast<uint8_t>(1u << (rng() % 8));
        check(bytes, "flip round", static_cast<size_t>(round));
    }
}

}  // namespace
