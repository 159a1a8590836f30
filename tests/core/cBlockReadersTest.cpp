// The typed block readers: scalars and their byte order, runs, enumerations,
// embedded objects, dynamic arrays with their checked counts, and the salt rule of
// sub-handles read in pairs.
#include "core/cBlockReaders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/cFile.h"
#include "core/cMemPool.h"
#include "core/cObject.h"
#include "sdk/hostcontrol_dvd.h"
#include "tools/lib/DataFileWriter.h"
#include "tests/support/DiscFolder.h"

namespace {

using Bytes = std::vector<uint8_t>;
using fixture::DataFileWriter;

constexpr unsigned int kEmbeddedId = 0xFFE60001u;

// A value that lives inside its holder: its block (version 1) holds one int. It
// notes the pool it was read with.
class tEmbedded : public cBase {
    cDECLARE_TYPE(tEmbedded)
    explicit tEmbedded(cBase* owner) : cBase(owner) {}
    bool Read(cFile& file, cMemPool* pool) override {
        cReadBlock block(file, 1);
        readWith = pool;
        if (block.GetVersion() != 1) {
            block.Skip();
            return false;
        }
        block.Read(value);
        return true;
    }
    void AssignCopy(const cBase*) override {}
    int value = 0;
    cMemPool* readWith = nullptr;
};
cDEFINE_TYPE(tEmbedded, cBase, kEmbeddedId, "Embedded", nullptr, nullptr, 4, 0);

// An element that reads its own fields from the block it is in, as path points do.
struct tPoint {
    int a = 7;
    short b = 7;
    void Read(cReadBlock& block) {
        block.Read(a);
        block.Read(b);
    }
};

enum eShade : int { kDark = 0, kLight = 1 };
enum class eMode : unsigned int { kOff = 0, kOn = 1 };

class cBlockReadersTest : public ::testing::Test {
protected:
    void SetUp() override { host::ResetDVD(); }

    // Opens the bytes as a data file; the caller then opens blocks on it.
    void Open(const Bytes& bytes) {
        disc.Write("t.dat", bytes);
        ASSERT_TRUE(file.Open("t.dat"));
    }
    unsigned int Pos() const { return file.GetCurrentPos(); }

    fixture::DiscFolder disc;
    cFile file;
};

// --- Scalars ---------------------------------------------------------------------------------

TEST_F(cBlockReadersTest, BoolIsOneByteAndAnyNonZeroByteIsTrue) {
    const uint8_t stored[] = {0x00, 0x01, 0x02, 0x80, 0xFF};
    const bool expect[] = {false, true, true, true, true};
    DataFileWriter w;
    w.Begin(1);
    for (uint8_t b : stored) w.U8(b);
    w.End();
    Open(w.Finish());
    cReadBlock block(file);
    for (size_t i = 0; i < sizeof stored; ++i) {
        SCOPED_TRACE(i);
        bool v = !expect[i];
        block.Read(v);
        EXPECT_EQ(v, expect[i]);
        EXPECT_EQ(Pos(), 20u + i + 1);
    }
}

TEST_F(cBlockReadersTest, ScalarsAreBigEndian) {
    DataFileWriter w;
    w.Begin(1)
        .U8(0x80)          // char
        .U8(0xC3)          // unsigned char
        .U16(0xFEFF)       // wchar_t: a 16-bit character, not sign-extended on the wider host
        .U32(0x3FC00000)   // float 1.5
        .U32(0xC0490FDB)   // float -3.14159274
        .U32(0x80000000)   // float -0
        .U16(0xFFFE)       // short -2
        .U16(0x8001)       // unsigned short
        .U32(0xFFFFFFFD)   // int -3
        .End();
    Open(w.Finish());
    cReadBlock block(file);
    char c = 0;
    unsigned char uc = 0;
    wchar_t wc = 0;
    float f1 = 0, f2 = 0, f3 = 0;
    short s = 0;
    unsigned short us = 0;
    int i = 0;
    block.Read(c);
    block.Read(uc);
    block.Read(wc);
    block.Read(f1);
    block.Read(f2);
    block.Read(f3);
    block.Read(s);
    block.Read(us);
    block.Read(i);
    EXPECT_EQ(static_cast<unsigned char>(c), 0x80);
    EXPECT_EQ(uc, 0xC3);
    EXPECT_EQ(static_cast<long>(wc), 0xFEFFL);
    EXPECT_EQ(f1, 1.5f);
    EXPECT_EQ(f2, -3.14159274f);
    EXPECT_EQ(f3, 0.0f);
    EXPECT_TRUE(std::signbit(f3));
    EXPECT_EQ(s, -2);
    EXPECT_EQ(us, 0x8001);
    EXPECT_EQ(i, -3);
    EXPECT_EQ(Pos(), 20u + 1 + 1 + 2 + 12 + 2 + 2 + 4);
}

TEST_F(cBlockReadersTest, ScalarsPastTheFileKeepTheirValues) {
    // An empty block and two loose bytes, no trailer: inside the block the end marker
    // and those two bytes are all that is left of the file.
    DataFileWriter w;
    w.Begin(1).End().U16(0xABCD);
    Open(w.Bytes());
    cReadBlock block(file);
    unsigned int marker = 0;
    block.Read(marker);
    EXPECT_EQ(marker, 0xBEBEBEBEu);
    float f = 9.0f;
    block.Read(f);  // two bytes left: a float needs four
    EXPECT_EQ(f, 9.0f);
    EXPECT_EQ(Pos(), 26u);
    bool b = false;
    wchar_t wc = L'x';
    block.Read(b);
    block.Read(wc);
    EXPECT_FALSE(b);  // 26 holds nothing: the two bytes went into the float's try
    EXPECT_EQ(wc, L'x');
}

// --- Runs ------------------------------------------------------------------------------------

TEST_F(cBlockReadersTest, RunsOfZeroOrLessReadNothing) {
    DataFileWriter w;
    w.Begin(1).U32(0x11111111).U32(0x22222222).End();
    Open(w.Finish());
    cReadBlock block(file);
    int ints[2] = {5, 6};
    float floats[2] = {1.0f, 2.0f};
    bool bools[2] = {false, false};
    char chars[2] = {'a', 'b'};
    for (int count : {0, -3, -2147483647 - 1}) {
        SCOPED_TRACE(count);
        block.Read(count, ints);
        block.Read(count, floats);
        block.Read(count, bools);
        block.Read(count, chars);
        block.ReadRaw(count, chars);
        EXPECT_EQ(Pos(), 20u);
    }
    EXPECT_EQ(ints[0], 5);
    EXPECT_EQ(floats[1], 2.0f);
    EXPECT_FALSE(bools[0]);
    EXPECT_EQ(chars[0], 'a');
    EXPECT_FALSE(block.IsDamaged());
}

TEST_F(cBlockReadersTest, RunsReadEachElementInItsStoredForm) {
    DataFileWriter w;
    w.Begin(1);
    w.U16(0x0001).U16(0xFFFE).U16(0x8000);               // short
    w.U16(0xFFFF).U16(0x1234);                           // unsigned short
    w.U16(0x0041).U16(0x263A);                           // wchar_t
    w.U32(0x00000001).U32(0x80000000);                   // int
    w.U32(0xDEADBEEF);                                   // unsigned int
    w.U32(0x40000000).U32(0xBF000000).U32(0x3E800000);   // float 2, -0.5, 0.25
    w.U8(0).U8(1).U8(2).U8(0xFF);                        // bool
    w.Raw("xyz", 3);                                     // char
    w.End();
    Open(w.Finish());
    cReadBlock block(file);
    short s[3] = {};
    unsigned short us[2] = {};
    wchar_t wc[2] = {};
    int i[2] = {};
    unsigned int u[1] = {};
    float f[3] = {};
    bool b[4] = {true, false, false, false};
    char c[3] = {};
    block.Read(3, s);
    block.Read(2, us);
    block.Read(2, wc);
    block.Read(2, i);
    block.Read(1, u);
    block.Read(3, f);
    block.Read(4, b);
    block.Read(3, c);
    EXPECT_EQ(s[0], 1);
    EXPECT_EQ(s[1], -2);
    EXPECT_EQ(s[2], -32768);
    EXPECT_EQ(us[0], 0xFFFF);
    EXPECT_EQ(us[1], 0x1234);
    EXPECT_EQ(wc[0], L'A');
    EXPECT_EQ(static_cast<long>(wc[1]), 0x263AL);
    EXPECT_EQ(i[0], 1);
    EXPECT_EQ(i[1], -2147483647 - 1);
    EXPECT_EQ(u[0], 0xDEADBEEFu);
    EXPECT_EQ(f[0], 2.0f);
    EXPECT_EQ(f[1], -0.5f);
    EXPECT_EQ(f[2], 0.25f);
    EXPECT_FALSE(b[0]);
    EXPECT_TRUE(b[1]);
    EXPECT_TRUE(b[2]);
    EXPECT_TRUE(b[3]);
    EXPECT_EQ(std::string(c, 3), "xyz");
    EXPECT_EQ(Pos(), 20u + 6 + 4 + 4 + 8 + 4 + 12 + 4 + 3);
}

TEST_F(cBlockReadersTest, ALongRunCrossesTheReadersBufferIntact) {
    // 300 ints are more than one bounce buffer holds.
    DataFileWriter w;
    w.Begin(1);
    for (int k = 0; k < 300; ++k) w.S32(k * 1000 - 7);
    w.End();
    Open(w.Finish());
    cReadBlock block(file);
    std::vector<int> v(300, 0);
    block.Read(300, v.data());
    for (int k = 0; k < 300; ++k) ASSERT_EQ(v[k], k * 1000 - 7) << k;
}

TEST_F(cBlockReadersTest, ARunCutOffByTheFileKeepsTheValuesItDidNotReachWhole) {
    // Inside an empty block: the end marker and two loose bytes, then the file ends.
    DataFileWriter w;
    w.Begin(1).End().U16(0x0102);
    Open(w.Bytes());
    cReadBlock block(file);
    unsigned int u[3] = {1, 2, 3};
    block.Read(3, u);
    EXPECT_EQ(u[0], 0xBEBEBEBEu);
    EXPECT_EQ(u[1], 2u);  // half a value is not stored
    EXPECT_EQ(u[2], 3u);
}

// --- Enumerations ----------------------------------------------------------------------------

TEST_F(cBlockReadersTest, EnumerationsTakeTheStoredWordUnchecked) {
    DataFileWriter w;
    w.Begin(1).S32(1).S32(-2).U32(7).End();
    Open(w.Finish());
    cReadBlock block(file);
    eShade a = kDark, b = kDark;
    eMode c = eMode::kOff;
    block.ReadEnum(a);
    block.ReadEnum(b);
    block.ReadEnum(c);
    EXPECT_EQ(a, kLight);
    EXPECT_EQ(static_cast<int>(b), -2);
    EXPECT_EQ(static_cast<unsigned int>(c), 7u);
    EXPECT_EQ(Pos(), 32u);
}

// --- Embedded objects and element types with their own reader ----------------------------------

TEST_F(cBlockReadersTest, AnEmbeddedValueReadsItsOwnBlockWithThePoolHoldingIt) {
    cDynamicMemPool pool{"BlockReaders", 1u << 16, 0, 1.0f};
    DataFileWriter w;
    w.Begin(1).S32(11).Begin(1).S32(22).End().S32(33).End();
    Open(w.Finish());
    tEmbedded* inPool = static_cast<tEmbedded*>(tEmbedded::Type()->New(&pool, nullptr));
    ASSERT_NE(inPool, nullptr);
    {
        cReadBlock block(file);
        int before = 0, after = 0;
        block.Read(before);
        block.Read(*inPool);
        block.Read(after);
        EXPECT_EQ(before, 11);
        EXPECT_EQ(inPool->value, 22);
        EXPECT_EQ(inPool->readWith, &pool);
        EXPECT_EQ(after, 33);
        EXPECT_FALSE(block.IsDamaged());
    }
    delete inPool;
}

TEST_F(cBlockReadersTest, ElementsWithTheirOwnReaderReadFromTheEnclosingBlock) {
    DataFileWriter w;
    w.Begin(1).S32(2).S32(100).S16(-1).S32(200).S16(2).S32(-9).End();
    Open(w.Finish());
    cReadBlock block(file);
    cArray<tPoint> points;
    block.Read(points);
    int tail = 0;
    block.Read(tail);
    ASSERT_EQ(points.GetSize(), 2);
    EXPECT_EQ(points[0].a, 100);
    EXPECT_EQ(points[0].b, -1);
    EXPECT_EQ(points[1].a, 200);
    EXPECT_EQ(points[1].b, 2);
    EXPECT_EQ(tail, -9);
}

// --- Dynamic arrays --------------------------------------------------------------------------

TEST_F(cBlockReadersTest, AnArrayOfTheStoredCountKeepsItsStorage) {
    DataFileWriter w;
    w.Begin(1).S32(3).U32(0x3F800000).U32(0x40000000).U32(0x40400000).S32(99).End();
    Open(w.Finish());
    cArray<float> a;
    a.SetSize(3, 0.0f);
    const float* storage = &a[0];
    cReadBlock block(file);
    block.Read(a);
    int tail = 0;
    block.Read(tail);
    ASSERT_EQ(a.GetSize(), 3);
    EXPECT_EQ(&a[0], storage);
    EXPECT_EQ(a[0], 1.0f);
    EXPECT_EQ(a[1], 2.0f);
    EXPECT_EQ(a[2], 3.0f);
    EXPECT_EQ(tail, 99);
}

TEST_F(cBlockReadersTest, ACountOfZeroOrLessEmptiesTheArrayAndReadsNoElements) {
    for (int32_t count : {0, -1, -2147483647 - 1}) {
        SCOPED_TRACE(count);
        DataFileWriter w;
        w.Begin(1).S32(count).S32(55).End();
        cFile f;
        disc.Write("z.dat", w.Finish());
        ASSERT_TRUE(f.Open("z.dat"));
        cArray<float> a;
        a.SetSize(3, 1.0f);
        cReadBlock block(f);
        block.Read(a);
        EXPECT_EQ(a.GetSize(), 0);
        int next = 0;
        block.Read(next);
        EXPECT_EQ(next, 55);
        EXPECT_FALSE(block.IsDamaged());
    }
}

TEST_F(cBlockReadersTest, ArraysOfScalarsUseTheirElementForms) {
    DataFileWriter w;
    w.Begin(1);
    w.S32(4).U8(0).U8(2).U8(0xFF).U8(1);              // bool, normalised one by one
    w.S32(2).U16(0x0041).U16(0xFFFF);                 // wchar_t
    w.S32(2).S32(-600).S32(30);                       // cTimeValue ticks
    w.S32(3).U16(0xFFFF).U16(1).U16(0x8000);          // short
    w.S32(2).Raw("hi", 2);                            // char
    w.End();
    Open(w.Finish());
    cReadBlock block(file);
    cArray<bool> b;
    cArray<wchar_t> wc;
    cArray<cTimeValue> t;
    cArray<short> s;
    cArray<char> c;
    block.Read(b);
    block.Read(wc);
    block.Read(t);
    block.Read(s);
    block.Read(c);
    ASSERT_FALSE(block.IsDamaged());
    ASSERT_EQ(b.GetSize(), 4);
    EXPECT_FALSE(b[0]);
    EXPECT_TRUE(b[1]);
    EXPECT_TRUE(b[2]);
    EXPECT_TRUE(b[3]);
    ASSERT_EQ(wc.GetSize(), 2);
    EXPECT_EQ(wc[0], L'A');
    EXPECT_EQ(static_cast<long>(wc[1]), 0xFFFFL);
    ASSERT_EQ(t.GetSize(), 2);
    EXPECT_EQ(static_cast<int>(t[0]), -600);
    EXPECT_EQ(t[1].GetSeconds(), 0.05f);
    ASSERT_EQ(s.GetSize(), 3);
    EXPECT_EQ(s[0], -1);
    EXPECT_EQ(s[2], -32768);
    ASSERT_EQ(c.GetSize(), 2);
    EXPECT_EQ(c[1], 'i');
}

TEST_F(cBlockReadersTest, ArraysOfArraysReadEachInnerCount) {
    DataFileWriter w;
    w.Begin(1).S32(3).S32(2).S32(10).S32(20).S32(0).S32(1).S32(30).S32(-5).End();
    Open(w.Finish());
    cReadBlock block(file);
    cArray<cArray<int>> a;
    block.Read(a);
    int tail = 0;
    block.Read(tail);
    ASSERT_EQ(a.GetSize(), 3);
    ASSERT_EQ(a[0].GetSize(), 2);
    EXPECT_EQ(a[0][1], 20);
    EXPECT_EQ(a[1].GetSize(), 0);
    ASSERT_EQ(a[2].GetSize(), 1);
    EXPECT_EQ(a[2][0], 30);
    EXPECT_EQ(tail, -5);
}

// A class that holds an array and reads it between two ints, in the engine's
// convention: false when the block could not be read whole.
struct tReaderHolder {
    int head = -1;
    cArray<int> items;
    int tail = -1;
    bool Read(cFile& f) {
        cReadBlock block(f, 1);
        if (block.GetVersion() != 1) {
            block.Skip();
            return false;
        }
        block.Read(head);
        block.Read(items);
        block.Read(tail);
        return !block.IsDamaged();
    }
};

TEST_F(cBlockReadersTest, OversizeCountsAreRefusedEmptyTheArrayAndSkipTheBlock) {
    // The holder's block carries 5 ints and the tail after the count: 24 bytes, so 6
    // is the most the count can be.
    struct Case {
        const char* what;
        uint32_t count;
        bool accepted;
    };
    const Case cases[] = {
        {"what is stored", 5, true},
        {"one more than is left", 7, false},
        {"2^30", 0x40000000u, false},
        {"2^30 - 1, far beyond the block", 0x3FFFFFFFu, false},
        {"2^31 - 1", 0x7FFFFFFFu, false},
        {"times four wraps to 4 in 32 bits", 0x40000001u, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DataFileWriter w;
        w.Begin(1).S32(1).U32(c.count).S32(10).S32(20).S32(30).S32(40).S32(50).S32(77).End();
        w.Begin(1).S32(2).S32(0).S32(3).End();
        cFile f;
        disc.Write("h.dat", w.Finish());
        ASSERT_TRUE(f.Open("h.dat"));
        tReaderHolder h;
        h.items.SetSize(2, 8);
        EXPECT_EQ(h.Read(f), c.accepted);
        EXPECT_EQ(h.head, 1);
        if (c.accepted) {
            ASSERT_EQ(h.items.GetSize(), 5);
            EXPECT_EQ(h.items[4], 50);
            EXPECT_EQ(h.tail, 77);
        } else {
            EXPECT_EQ(h.items.GetSize(), 0);
            EXPECT_EQ(h.tail, -1);  // nothing more was read from the block
        }
        // Either way the next block starts where it should.
        tReaderHolder next;
        EXPECT_TRUE(next.Read(f));
        EXPECT_EQ(next.head, 2);
        EXPECT_EQ(next.items.GetSize(), 0);
        EXPECT_EQ(next.tail, 3);
    }
}

TEST_F(cBlockReadersTest, TheSmallestStoredSizeOfTheElementBoundsTheCount) {
    // 12 bytes follow each count: 12 bools, 6 shorts, 3 floats or 3 arrays fit.
    struct Case {
        const char* what;
        int32_t count;
        bool accepted;
        bool (*read)(cReadBlock&);
    };
    auto bools = [](cReadBlock& b) { cArray<bool> a; b.Read(a); return a.GetSize() > 0; };
    auto shorts = [](cReadBlock& b) { cArray<unsigned short> a; b.Read(a); return a.GetSize() > 0; };
    auto floats = [](cReadBlock& b) { cArray<float> a; b.Read(a); return a.GetSize() > 0; };
    auto nested = [](cReadBlock& b) { cArray<cArray<unsigned char>> a; b.Read(a); return a.GetSize() > 0; };
    const Case cases[] = {
        {"12 bools", 12, true, bools},      {"13 bools", 13, false, bools},
        {"6 shorts", 6, true, shorts},      {"7 shorts", 7, false, shorts},
        {"3 floats", 3, true, floats},      {"4 floats", 4, false, floats},
        {"3 inner arrays", 3, true, nested}, {"4 inner arrays", 4, false, nested},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DataFileWriter w;
        w.Begin(1).S32(c.count).Zeros(12).End();
        cFile f;
        disc.Write("s.dat", w.Finish());
        ASSERT_TRUE(f.Open("s.dat"));
        cReadBlock block(f);
        EXPECT_EQ(c.read(block), c.accepted);
        EXPECT_EQ(block.IsDamaged(), !c.accepted);
    }
}

TEST_F(cBlockReadersTest, AnArrayWithoutRoomInItsPoolIsEmptiedAndDamagesTheBlock) {
    // A small pool that answers null instead of stopping; the block could hold the
    // 2,000 ints, the pool cannot.
    cDynamicMemPool small{"BlockReadersSmall", 4096, cMemAllocator::kTolerateFailure, 1.0f};
    struct tArrayBox {
        cArray<int> a;
    };
    tArrayBox* box = new (&small, __FILE__, __LINE__) tArrayBox;
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(box->a.SetSize(4, 1));
    DataFileWriter w;
    w.Begin(1).S32(2000).Zeros(8000).End();
    Open(w.Finish());
    {
        cReadBlock block(file);
        block.Read(box->a);
        EXPECT_EQ(box->a.GetSize(), 0);
        EXPECT_TRUE(block.IsDamaged());
    }
    EXPECT_EQ(Pos(), 8u + 12 + 4 + 8000 + 4);
    box->~tArrayBox();
    cMemPool::FreeToOwner(box);
}

TEST_F(cBlockReadersTest, AnArrayInADamagedBlockIsLeftAsItWas) {
    DataFileWriter w;
    w.Begin(1).S32(-1).S32(1).S32(4).End();
    Open(w.Finish());
    cReadBlock block(file);
    int bad = 0;
    EXPECT_FALSE(block.ReadCount(bad, 4));  // a negative count damages the block
    cArray<int> a;
    a.SetSize(2, 6);
    block.Read(a);
    ASSERT_EQ(a.GetSize(), 2);
    EXPECT_EQ(a[1], 6);
}

// --- References ------------------------------------------------------------------------------

TEST_F(cBlockReadersTest, NullReferenceRecordsTakeTheirStoredSizeInFieldsAndArrays) {
    DataFileWriter w;
    w.Begin(1);
    w.S16(-1).S16(0);                    // a field: null, version 0
    w.S32(3);                            // an array of three
    w.S16(-1).S16(1);                    //   null, version 1
    w.S16(-1).S16(2).U32(0x12345678);    //   null, version 2, with its type id
    w.S16(-5).S16(0);                    //   any negative kind is null
    w.S32(2).S16(-1).S16(0).S16(-1).S16(2).U32(1);  // typed handles
    w.S32(123);
    w.End();
    Open(w.Finish());
    cReadBlock block(file);
    cHandle field;
    cArray<cHandle> handles;
    cArray<cHandleT<cObject>> typed;
    block.Read(field);
    EXPECT_EQ(Pos(), 24u);
    block.Read(handles);
    block.Read(typed);
    int tail = 0;
    block.Read(tail);
    EXPECT_FALSE(block.IsDamaged());
    EXPECT_TRUE(field.IsNull());
    ASSERT_EQ(handles.GetSize(), 3);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(handles[i].IsNull()) << i;
    ASSERT_EQ(typed.GetSize(), 2);
    EXPECT_TRUE(typed[1].IsNull());
    EXPECT_EQ(tail, 123);
}

TEST_F(cBlockReadersTest, AHandleArrayCountIsBoundedByTheSmallestRecord) {
    // Eight bytes follow each count: two null records at most.
    for (int32_t count : {2, 3}) {
        SCOPED_TRACE(count);
        DataFileWriter w;
        w.Begin(1).S32(count).S16(-1).S16(0).S16(-1).S16(0).End();
        cFile f;
        disc.Write("r.dat", w.Finish());
        ASSERT_TRUE(f.Open("r.dat"));
        cReadBlock block(f);
        cArray<cHandle> handles;
        block.Read(handles);
        EXPECT_EQ(handles.GetSize(), count == 2 ? 2 : 0);
        EXPECT_EQ(block.IsDamaged(), count != 2);
    }
}

// --- Sub-handles read in pairs ---------------------------------------------------------------

TEST(cBlockReaders, ClearMagicGivesSaltOneKeepingBit31AndTheIndex) {
    struct Case {
        uint32_t stored, expect;
    };
    const Case cases[] = {
        {0x00010005u, 0x00010005u},  // salt 1 already
        {0x0ABD0005u, 0x00010005u},  // salt 0x55E (odd) replaced
        {0x8ABD0005u, 0x80010005u},  // bit 31 kept
        {0x7FFFFFFFu, 0x0001FFFFu},  // every salt bit set, top index
        {0xFFFF0000u, 0x80010000u},  // index 0 with bit 31
        {0x00000000u, 0x00000000u},  // the empty sub-handle names no entry and stays empty
    };
    for (const Case& c : cases) EXPECT_EQ(cSubHandleClearMagic(c.stored), c.expect) << std::hex << c.stored;
}

}  // namespace
