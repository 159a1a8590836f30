// Data files: the frame, versioned blocks with their alignment and checked ends,
// owned object records, names and texts in blocks, the inert write path, and
// truncated and bit-flipped files.
#include "core/cFile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "core/cAlign.h"
#include "core/cBaseArray.h"
#include "core/cBasePtr.h"
#include "core/cMemPool.h"
#include "core/cNamed.h"
#include "core/cReadBlock.h"
#include "sdk/hostcontrol_dvd.h"
#include "tests/support/ContainerWriter.h"
#include "tools/lib/DataFileWriter.h"
#include "tests/support/DiscFolder.h"

namespace {

using Bytes = std::vector<uint8_t>;
using fixture::DataFileWriter;

// Ids far from every engine class and from the other tests' types.
constexpr unsigned int kLeafId = 0xFFE20001u;
constexpr unsigned int kLeafPlusId = 0xFFE20002u;
constexpr unsigned int kAbstractId = 0xFFE20003u;
constexpr unsigned int kFileHolderId = 0xFFE20004u;
// No cDEFINE_TYPE in the tests names this id, so a record that carries it stands for a class the
// reader doesn't know.
constexpr unsigned int kUnregisteredId = 0xFFE2FFFFu;

// Counts destroyed leaves as well as holders, since both destructors raise it. A tLeafPlus adds
// one, not two, because only its tLeaf part counts. Tests reset it just before the step whose
// deletions they measure.
int s_fileHolderDestroyed = 0;
int s_nameChanges = 0;

// A named object with one int: its block (version 1) holds the cNamed block and the int.
class tLeaf : public cNamed {
    cDECLARE_TYPE(tLeaf)
    explicit tLeaf(cBase* owner) : cNamed(owner) {}
    ~tLeaf() override { ++s_fileHolderDestroyed; }
    bool Read(cFile& file, cMemPool* pool) override {
        // The block object lives until the function returns. Its destructor then steps over the
        // end marker, so the value must be read before the scope closes.
        cReadBlock block(file, 1);
        // The version is tested first and the || stops there, so an unknown version never reaches
        // the base reader. A damaged block takes the same path, because the version it reports is
        // not 1. Skip then moves past whatever was left unread, and value keeps its old contents.
        if (block.GetVersion() != 1 || !cNamed::Read(file, pool)) {
            block.Skip();
            return false;
        }
        block.Read(value);
        return true;
    }
    void AssignCopy(const cBase* source) override {
        cNamed::AssignCopy(source);
        // value is taken over only when the source really is a tLeaf or derives from it. From
        // another class just the part handled by cNamed is copied.
        if (const tLeaf* other = dcast<const tLeaf*>(source)) value = other->value;
    }
    void OnNameChanged() override { ++s_nameChanges; }
    int value = 0;
};

// Its block (version 1) holds tLeaf's block and one more int.
class tLeafPlus : public tLeaf {
    cDECLARE_TYPE(tLeafPlus)
    explicit tLeafPlus(cBase* owner) : tLeaf(owner) {}
    bool Read(cFile& file, cMemPool* pool) override {
        // This block encloses the one that tLeaf::Read opens, which in turn encloses the cNamed
        // block. In the file that gives three nested blocks, with value closing the second and
        // extra closing the first. Each class can therefore change its own version without
        // touching the others.
        cReadBlock block(file, 1);
        if (block.GetVersion() != 1 || !tLeaf::Read(file, pool)) {
            block.Skip();
            return false;
        }
        block.Read(extra);
        return true;
    }
    int extra = 0;
};

class tAbstract : public cNamed {
    cDECLARE_TYPE(tAbstract)
    explicit tAbstract(cBase* owner) : cNamed(owner) {}
    // The pure virtual means no tAbstract can exist, so its registered id names a class that
    // cannot be created.
    virtual void Pure() = 0;
};

// Owns sub-objects: block (version 1) of the cNamed block, the owned array, the
// owned pointer, a text and an int.
class tFileHolder : public cNamed {
    // Both containers get the holder as their owner here. CheckHolderTree later expects elements
    // read from a file to report this holder from GetOwner.
    cDECLARE_TYPE(tFileHolder) explicit tFileHolder(cBase* owner) : cNamed(owner), items(this), single(this) {}
    ~tFileHolder() override { ++s_fileHolderDestroyed; }
    bool Read(cFile& file, cMemPool* pool) override {
        cReadBlock block(file, 1);
        if (block.GetVersion() != 1 || !cNamed::Read(file, pool)) {
            block.Skip();
            return false;
        }
        // The order of these four reads is the file layout and has to match what HolderFile
        // writes. The containers and the text take the open block, not the file, so their reads
        // stay bound to its end.
        items.Read(block);
        single.Read(block);
        text.Read(block);
        block.Read(tail);
        // Damage met in a nested record also marks the enclosing block, and reads after it leave
        // their targets unchanged. One test after the last field therefore covers the four reads
        // above.
        if (block.IsDamaged()) return false;
        return true;
    }
    void AssignCopy(const cBase*) override {}
    cBaseArray items;
    cBasePtrT<tLeaf> single;
    cStr text;
    int tail = 0;
};

// The second argument names the parent type. It is what makes a tLeafPlus pass IsA for tLeaf, and
// so be accepted where a tLeaf pointer is read. IsExactlyA still tells the two apart.
cDEFINE_TYPE(tLeaf, cNamed, kLeafId, "Leaf", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(tLeafPlus, tLeaf, kLeafPlusId, "Leaf Plus", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(tAbstract, cNamed, kAbstractId, "Abstract", nullptr, nullptr, 0, 0);
cDEFINE_TYPE(tFileHolder, cNamed, kFileHolderId, "Holder", nullptr, nullptr, 4, 0);

// Writers of the records above, in their field order.
void WriteLeafBlock(DataFileWriter& w, const std::string& name, int value) {
    // The first Begin opens the leaf's block and the second the cNamed block inside it, matching
    // the nesting in tLeaf::Read. No type id is written here, so WriteLeafPlus can embed the same
    // bytes as its base part.
    w.Begin(1).Begin(1).Name(name).End().S32(value).End();
}
void WriteLeaf(DataFileWriter& w, const std::string& name, int value) {
    w.Object(kLeafId);
    WriteLeafBlock(w, name, value);
}
void WriteLeafPlus(DataFileWriter& w, const std::string& name, int value, int extra) {
    // An object record is one type id followed by one block. The embedded base part gets no id of
    // its own, because the reader reaches it through tLeaf::Read and not through ReadBase.
    w.Object(kLeafPlusId).Begin(1);
    WriteLeafBlock(w, name, value);
    w.S32(extra).End();
}

class cFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        host::ResetDVD();
        s_fileHolderDestroyed = 0;
        s_nameChanges = 0;
        // The level is taken per test after the pool is built, so TearDown compares only what the
        // test itself allocated. A test that reads objects into the pool has to delete them before
        // it ends.
        poolBefore = Used();
    }
    void TearDown() override { EXPECT_EQ(Used(), poolBefore) << "objects leaked"; }

    unsigned int Used() const { return pool.GetAllocator()->GetUsedSize(); }
    // Writes the bytes to the test disc and opens them under the same name. Loops reuse the
    // default name, so each round replaces the previous file.
    bool OpenBytes(cFile& f, const Bytes& bytes, const char* name = "t.dat") {
        disc.Write(name, bytes);
        return f.Open(name);
    }

    fixture::DiscFolder disc;
    cDynamicMemPool pool{"cFileTest", 1u << 20, 0, 1.0f};
    unsigned int poolBefore = 0;
};

// --- The frame ---------------------------------------------------------------------------

TEST_F(cFileTest, OpensOnlyFilesWithMagicAndPlatformThree) {
    struct Case {
        const char* what;
        Bytes bytes;
        bool opens;
        bool packed;
    };
    // Bare starts without a frame, so the cases can spell out the first words themselves. U32
    // stores the high byte first: 0xFBBFFBBF becomes FB BF FB BF, the same start as the
    // hand-written byte rows. The little-endian rows hold those bytes reversed and must be
    // refused.
    auto words = [](std::initializer_list<uint32_t> ws) {
        DataFileWriter w = DataFileWriter::Bare();
        for (uint32_t v : ws) w.U32(v);
        return w.Bytes();
    };
    const Case cases[] = {
        {"normal", words({0xFBBFFBBF, 3, 0}), true, false},
        {"packed", words({0xFAAFFAAF, 3, 0}), true, true},
        {"packed, no trailer", words({0xFAAFFAAF, 3}), true, true},
        {"packed for platform 0", words({0xFAAFFAAF, 0, 0}), false, false},
        {"platform 4", words({0xFBBFFBBF, 4, 0}), false, false},
        {"platform 3 little-endian", words({0xFBBFFBBF, 0x03000000, 0}), false, false},
        {"magic little-endian", words({0xBFFBBFFB, 3, 0}), false, false},
        {"other magic", words({0x12345678, 3, 0}), false, false},
        {"only the magic", words({0xFBBFFBBF}), false, false},
        {"magic and half an id", {0xFB, 0xBF, 0xFB, 0xBF, 0, 0}, false, false},
        {"three bytes", {0xFB, 0xBF, 0xFB}, false, false},
        {"empty", {}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cFile f;
        ASSERT_EQ(OpenBytes(f, c.bytes), c.opens);
        EXPECT_EQ(f.IsOpen(), c.opens);
        // The path is kept even when opening fails, so it can't be used to tell whether a file is
        // open.
        EXPECT_STREQ(f.GetPath().Get(), "t.dat");
        if (c.opens) {
            EXPECT_EQ(f.IsPacked(), c.packed);
            // Bit 0x1 is set for an open file and bit 0x2 is added for a packed one, giving 0x1 or
            // 0x3.
            EXPECT_EQ(f.GetFileFlags(), c.packed ? 0x3u : 0x1u);
            // Magic and platform take four bytes each, so the first block is looked for at 8. The
            // packed case without a trailer is exactly that long and still opens.
            EXPECT_EQ(f.GetCurrentPos(), 8u);
        }
    }
    cFile missing;
    EXPECT_FALSE(missing.Open("nowhere.dat"));
    EXPECT_FALSE(missing.IsOpen());
    // Refused files must give back their host handle as well. The cases above include files that
    // exist and fail only after their first bytes have been examined.
    EXPECT_EQ(host::OpenDVDFileCount(), 0);
}

TEST_F(cFileTest, ReadsThroughACompressedContainer) {
    DataFileWriter w;
    w.Begin(4).S32(0x01020304).Name("Packed").End();
    cFile f;
    // The finished data file, frame included, is wrapped in a container. From here on the calls
    // are the same as for a plain file, so block readers need no separate path for compressed
    // data.
    ASSERT_TRUE(OpenBytes(f, fixture::WriteContainer(w.Finish())));
    EXPECT_TRUE(f.IsCompressed());
    cReadBlock block(f);
    EXPECT_EQ(block.GetVersion(), 4u);
    int v = 0;
    block.Read(v);
    cName name;
    name.Read(block);
    EXPECT_EQ(v, 0x01020304);
    EXPECT_TRUE(name == cName("Packed"));
}

TEST_F(cFileTest, ClosingEndsTheFileOnce) {
    DataFileWriter w;
    w.Begin(1).End();
    Bytes bytes = w.Finish(0xDEADBEEF);
    for (bool trailer : {false, true}) {
        cFile f;
        ASSERT_TRUE(OpenBytes(f, bytes));
        { cReadBlock block(f); }
        // 24 is the 8-byte frame, a 12-byte block header, no fields and the 4-byte end marker. The
        // inner braces matter: the block has to end before the file is closed, because its
        // destructor still moves the file position.
        EXPECT_EQ(f.GetCurrentPos(), 24u);
        f.Close(trailer);
        EXPECT_FALSE(f.IsOpen());
        EXPECT_FALSE(f.IsPacked());
        f.Close(true);  // closed already: nothing happens
    }
    EXPECT_EQ(host::OpenDVDFileCount(), 0);
}

TEST_F(cFileTest, DependenciesAreKeptOnlyInAListHandedToTheFile) {
    int objects[3];
    // The list is tested on addresses alone. The ints are not cObjects and the pointers made from
    // them are only compared, so a version of AddDependency that looked inside its argument would
    // break this test.
    auto obj = [&](int i) { return reinterpret_cast<const cObject*>(&objects[i]); };
    cFile f;
    // AddDependency answers true only when it stores a new entry. Without a list, for a duplicate
    // and for a full list the answer is false, so false alone doesn't mean that the object is
    // absent.
    EXPECT_FALSE(f.AddDependency(obj(0)));
    const cObject* list[2] = {};
    f.SetDependencyList(list, 2);
    EXPECT_TRUE(f.AddDependency(obj(0)));
    EXPECT_FALSE(f.AddDependency(obj(0)));
    EXPECT_TRUE(f.AddDependency(obj(1)));
    EXPECT_FALSE(f.AddDependency(obj(2)));  // full: nothing is written past the list
    EXPECT_EQ(f.GetDependencyCount(), 2);
    EXPECT_EQ(f.GetDependency(1), obj(1));
}

TEST(cFileHelpers, SwapFlagsAndBits) {
    EXPECT_EQ(cSwapEndianess(0x11223344u), 0x44332211u);
    EXPECT_EQ(cSwapEndianess(static_cast<int>(0x80000001u)), 0x01000080);
    EXPECT_EQ(cSwapEndianess(static_cast<unsigned short>(0x1234)), 0x3412);
    // -2 is 0xFFFE in 16 bits, and swapping its two bytes gives 0xFEFF. The signed overloads must
    // move bytes without letting the sign spread into them.
    EXPECT_EQ(cSwapEndianess(static_cast<short>(-2)), static_cast<short>(0xFEFF));
    EXPECT_EQ(cFloatToIntBits(1.0f), 0x3F800000u);
    EXPECT_EQ(cFloatToIntBits(-2.5f), 0xC0200000u);
    unsigned int flags = 0x11;
    cSetFlag(flags, 0x6, true);
    // Setting ors the mask in: 0x11 | 0x6 is 0x17. Clearing removes the mask's bits and ignores
    // those already clear: 0x17 without 0x3 is 0x14.
    EXPECT_EQ(flags, 0x17u);
    cSetFlag(flags, 0x3, false);
    EXPECT_EQ(flags, 0x14u);
    EXPECT_EQ(cGetCurrentPlatform(), 3);
}

TEST(cFileHelpers, AlignRoundsUpToTheMultipleAndKeepsZero) {
    struct Case {
        unsigned int value, four, eight, sixteen, thirtyTwo;
    } cases[] = {
        {0, 0, 0, 0, 0},
        {1, 4, 8, 16, 32},
        {4, 4, 8, 16, 32},
        {5, 8, 8, 16, 32},
        {17, 20, 24, 32, 32},
        {32, 32, 32, 32, 32},
        {33, 36, 40, 48, 64},
        {0x7FFFFFFF, 0x80000000u, 0x80000000u, 0x80000000u, 0x80000000u},
    };
    // A multiple stays as it is and other values go up to the next one, so 17 becomes 20, 24, 32
    // and 32. The last row crosses into the top bit: 0x7FFFFFFF becomes 0x80000000, which fits an
    // unsigned int but not a signed one.
    for (const Case& c : cases) {
        EXPECT_EQ(cAlign4(c.value), c.four) << c.value;
        EXPECT_EQ(cAlign8(c.value), c.eight) << c.value;
        EXPECT_EQ(cAlign16(c.value), c.sixteen) << c.value;
        EXPECT_EQ(cAlign32(c.value), c.thirtyTwo) << c.value;
    }
    // Zero is already a multiple and stays zero for an alignment that is not a power of two as
    // well. With 12, a value of 13 lies between 12 and 24 and goes up to 24.
    EXPECT_EQ(cAlign(0u, 12), 0u);
    EXPECT_EQ(cAlign(13u, 12), 24u);  // any positive alignment, not only powers of two
    // Powers of two take the mask: same answers as the division.
    EXPECT_EQ(cAlign(13u, 16), 16u);
    EXPECT_EQ(cAlign(32u, 16), 32u);
    EXPECT_EQ(cAlign(33u, 64), 64u);
    EXPECT_EQ(cAlign(7u, 1), 7u);
    EXPECT_EQ(cAlignAddr(0x1001, 0x1000), uintptr_t(0x2000));
    EXPECT_EQ(cAlignAddr(0x3000, 0x1000), uintptr_t(0x3000));
    EXPECT_EQ(cAlignAddr(0x1001, 24), uintptr_t(0x1008));  // 0x1008 = 4104 = 171 * 24
}

// --- Blocks ------------------------------------------------------------------------------

TEST_F(cFileTest, BlockOpenedAtTenReadsItsMarkerAtTwelve) {
    DataFileWriter w;
    w.U16(0xAAAA);     // 8..10
    w.Begin(7).S32(-5).End();  // marker at 12, fields 24..28, end marker 28..32
    w.Begin(2).S32(99).End();  // 32..
    cFile f;
    ASSERT_TRUE(OpenBytes(f, w.Finish()));
    unsigned char two[2];
    ASSERT_EQ(f.Read(two, 2), 2u);
    ASSERT_EQ(f.GetCurrentPos(), 10u);
    {
        // Opening at 10 first rounds the position up to 12, then consumes marker, end field and
        // version, which leaves the file at 24. The end is a file position, not a length: 28 is
        // where the end marker starts, and 28 - 24 gives the 4 bytes remaining.
        cReadBlock block(f, 7);
        EXPECT_FALSE(block.IsDamaged());
        EXPECT_EQ(block.GetVersion(), 7u);
        EXPECT_EQ(block.GetEnd(), 28u);
        EXPECT_EQ(block.GetRemaining(), 4u);
        EXPECT_EQ(f.GetCurrentPos(), 24u);
        int v = 0;
        block.Read(v);
        EXPECT_EQ(v, -5);
    }
    // Reading the int stopped at 28. Leaving the scope stepped over the 4-byte end marker, so the
    // next block can be opened directly.
    EXPECT_EQ(f.GetCurrentPos(), 32u);
    cReadBlock next(f);
    EXPECT_EQ(next.GetVersion(), 2u);
    unsigned int v = 0;
    next.Read(v);
    EXPECT_EQ(v, 99u);
}

TEST_F(cFileTest, FieldsEndingAtThirtySevenPutTheEndMarkerAtFortyAndTheNextBlockAtFortyFour) {
    DataFileWriter w;
    w.Begin(1).U32(1).U32(2).U32(3).U32(4).U8(5);  // header 8..20, fields 20..37
    EXPECT_EQ(w.Pos(), 37u);
    w.End();
    w.Begin(3).U32(0xC0FFEE).End();
    Bytes bytes = w.Finish();
    // The writer's layout, by hand.
    EXPECT_EQ(fixture::GetWord(bytes, 8), 0xBBBBBBBBu);
    EXPECT_EQ(fixture::GetWord(bytes, 12), 40u);
    EXPECT_EQ(fixture::GetWord(bytes, 16), 1u);
    // The or of the three bytes is zero only if each of them is, so this checks the whole padding
    // from 37 to 40.
    EXPECT_EQ(bytes[37] | bytes[38] | bytes[39], 0);
    EXPECT_EQ(fixture::GetWord(bytes, 40), 0xBEBEBEBEu);
    EXPECT_EQ(fixture::GetWord(bytes, 44), 0xBBBBBBBBu);
    EXPECT_EQ(fixture::GetWord(bytes, 48), 60u);

    cFile f;
    ASSERT_TRUE(OpenBytes(f, bytes));
    {
        cReadBlock block(f);
        EXPECT_EQ(block.GetEnd(), 40u);
        // Remaining counts up to the end marker and so includes the padding: 40 - 20 is 20,
        // although only 17 bytes of fields were written. A reader can't take it as the exact size
        // of its fields.
        EXPECT_EQ(block.GetRemaining(), 20u);
        int v[4] = {};
        for (int& x : v) block.Read(x);
        unsigned char last = 0;
        block.ReadRaw(1, &last);
        EXPECT_EQ(v[3], 4);
        EXPECT_EQ(last, 5);
        // Reading doesn't skip the padding by itself. The position stays at 37 until the block
        // ends, which rounds it to 40 and passes the marker to reach 44.
        EXPECT_EQ(f.GetCurrentPos(), 37u);
    }
    EXPECT_EQ(f.GetCurrentPos(), 44u);
    cReadBlock next(f);
    EXPECT_EQ(next.GetVersion(), 3u);
    unsigned int v = 0;
    next.Read(v);
    EXPECT_EQ(v, 0xC0FFEEu);
}

// A reader accepting versions 1 to 3, in the engine's convention.
bool ReadVersion3(cFile& f, int& value) {
    // The block is opened with 3, the newest version accepted, and the range test then admits
    // older ones too. Zero, newer versions and the damaged version all end in Skip, leaving value
    // as the caller set it. The damage test reuses this function as a plain one-int reader for
    // block B.
    cReadBlock block(f, 3);
    if (block.GetVersion() < 1 || block.GetVersion() > 3) {
        block.Skip();
        return false;
    }
    block.Read(value);
    return true;
}

TEST_F(cFileTest, ANewerVersionIsSkippedAndTheNextBlockReads) {
    DataFileWriter w;
    w.Begin(5).S32(111).S32(222).S32(333).End();
    w.Begin(3).S32(42).End();
    cFile f;
    ASSERT_TRUE(OpenBytes(f, w.Finish()));
    int value = -1;
    EXPECT_FALSE(ReadVersion3(f, value));
    EXPECT_EQ(value, -1);
    EXPECT_EQ(f.GetCurrentPos(), 36u);  // 8 + 12 header + 12 fields + 4 marker
    EXPECT_TRUE(ReadVersion3(f, value));
    EXPECT_EQ(value, 42);
}

// Outer block A holding an int, child block C and another int; then block B.
//   A 8..52 (end field at 12, end 48), C 24..44 (end field at 28, end 40), B 52..72.
struct DamageCase {
    const char* what;
    size_t at;        // end field patched
    uint32_t end;     // its new value
    bool aReads;
    bool childRead;
    unsigned int afterA;
    bool bReads;
};

bool ReadChild(cFile& f, int& v) {
    cReadBlock c(f, 1);
    if (c.GetVersion() != 1) {
        c.Skip();
        return false;
    }
    c.Read(v);
    return true;
}

// Reads int, child, int, and stops at the first part that fails. A refused child makes the outer
// block skip its rest, so v[0] can be filled while v[1] and v[2] keep their start values.
bool ReadOuter(cFile& f, int (&v)[3]) {
    cReadBlock a(f, 1);
    if (a.GetVersion() != 1) {
        a.Skip();
        return false;
    }
    a.Read(v[0]);
    if (!ReadChild(f, v[1])) {
        a.Skip();
        return false;
    }
    a.Read(v[2]);
    return true;
}

TEST_F(cFileTest, AnEndOutsideItsEnclosingBlockDamagesTheBlock) {
    DataFileWriter w;
    w.Begin(1).S32(1).Begin(1).S32(2).End().S32(3).End();
    w.Begin(1).S32(77).End();
    const Bytes good = w.Finish();
    ASSERT_EQ(good.size(), 76u);
    ASSERT_EQ(fixture::GetWord(good, 12), 48u);
    ASSERT_EQ(fixture::GetWord(good, 28), 40u);

    // The child's fields start at 36 and the outer marker at 48, so a child end is accepted from
    // 36 up to 44, where its own marker still fits. The values near the top of the range wrap when
    // 4 is added: 0xFFFFFFFC + 4 is 0 in 32 bits. A check that compared the sum with the limit
    // would let them through.
    const DamageCase cases[] = {
        {"intact", 28, 40, true, true, 52, true},
        {"child marker right before the outer marker", 28, 44, true, true, 52, true},
        {"child end before its own fields", 28, 32, false, false, 52, true},
        {"child end one short of its fields", 28, 35, false, false, 52, true},
        {"child marker would overlap the outer marker", 28, 45, false, false, 52, true},
        {"child end at the outer end", 28, 48, false, false, 52, true},
        {"child end past the file", 28, 0xFFFFFFFC, false, false, 52, true},
        {"outer end before its fields", 12, 16, false, false, 76, false},
        {"outer end past the file", 12, 80, false, false, 76, false},
        {"outer end at the trailer", 12, 76, false, false, 76, false},
        {"outer end at the top of the range", 12, 0xFFFFFFFF, false, false, 76, false},
    };
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes bytes = good;
        fixture::PutWord(bytes, c.at, c.end);
        cFile f;
        ASSERT_TRUE(OpenBytes(f, bytes));
        int v[3] = {-1, -1, -1};
        EXPECT_EQ(ReadOuter(f, v), c.aReads);
        EXPECT_EQ(v[1], c.childRead ? 2 : -1);
        // With the child end patched to 44 the outer block still gets its 3, which lies at 44. A
        // block that is read and not skipped thus closes from where reading stopped, at 40, and
        // not from its stored end.
        EXPECT_EQ(v[2], c.aReads ? 3 : -1);
        // A damaged child costs only the outer block, whose own end still leads to 52, so B reads
        // normally. When the outer end itself is bad there is no valid place to go on from, so the
        // position goes to the file's size, 76, and B fails too.
        EXPECT_EQ(f.GetCurrentPos(), c.afterA);
        int b = -1;
        EXPECT_EQ(ReadVersion3(f, b), c.bReads);
        EXPECT_EQ(b, c.bReads ? 77 : -1);
    }
}

TEST_F(cFileTest, ADamagedBlockReadsNothingAndReportsAVersionNoReaderTakes) {
    DataFileWriter w;
    size_t start = 0;
    // The outer block starts at 8, the middle one at 20 and the inner one at 36. start receives
    // the offset of the middle block's marker, so start + 4 is its end field. A claimed end of 2
    // lies before the block's own fields at 32.
    w.Begin(1).Begin(1, &start).S32(5).Begin(1).S32(6).End().End().S32(7).End();
    Bytes bytes = w.Finish();
    fixture::PutWord(bytes, start + 4, 2);  // the middle block claims to end before it starts
    cFile f;
    ASSERT_TRUE(OpenBytes(f, bytes));
    cReadBlock outer(f);
    {
        cReadBlock middle(f);
        EXPECT_TRUE(middle.IsDamaged());
        EXPECT_EQ(middle.GetVersion(), cReadBlock::kDamagedVersion);
        // A damaged block can't tell where it stops, so the file goes to the end of the block
        // around it. That keeps later reads from taking the middle block's contents for something
        // else.
        EXPECT_EQ(f.GetCurrentPos(), outer.GetEnd());
        int v = -1;
        middle.Read(v);
        EXPECT_EQ(v, -1);
        cReadBlock inner(f);  // inside a damaged block nothing is read
        EXPECT_TRUE(inner.IsDamaged());
        EXPECT_EQ(f.GetCurrentPos(), outer.GetEnd());
    }
    // The enclosing block cannot trust what follows either, but its own end holds.
    EXPECT_TRUE(outer.IsDamaged());
    int v = -1;
    outer.Read(v);
    EXPECT_EQ(v, -1);
}

// --- Owned object records -------------------------------------------------------------------

enum Existing { kNone, kALeaf, kALeafPlus };
enum Expect { kNull, kSameObject, kNewLeaf, kNewLeafPlus };

struct RecordCase {
    const char* what;
    Existing existing;
    // The lambdas in the table capture nothing, so they convert to plain function pointers.
    void (*write)(DataFileWriter&);
    Expect expect;
    int deleted;
};

TEST_F(cFileTest, OwnedRecordsAreCreatedReadInPlaceOrSkippedByTypeId) {
    const RecordCase cases[] = {
        {"no object deletes the existing one", kALeaf, [](DataFileWriter& w) { w.NoObject(); }, kNull, 1},
        {"no object over nothing", kNone, [](DataFileWriter& w) { w.NoObject(); }, kNull, 0},
        {"same exact type is read in place", kALeaf, [](DataFileWriter& w) { WriteLeaf(w, "Same", 9); },
         kSameObject, 0},
        {"a derived type replaces", kALeaf, [](DataFileWriter& w) { WriteLeafPlus(w, "Plus", 9, 4); },
         kNewLeafPlus, 1},
        {"a parent type replaces", kALeafPlus, [](DataFileWriter& w) { WriteLeaf(w, "Base", 9); }, kNewLeaf, 1},
        {"created from nothing", kNone, [](DataFileWriter& w) { WriteLeaf(w, "New", 9); }, kNewLeaf, 0},
        {"unregistered id skips its one block", kALeaf,
         [](DataFileWriter& w) {
             // The nested block and the text bring their own end markers, and a field byte repeats
             // the marker byte 0xBB. A skip that stopped at the first end marker it found would
             // land inside the record and miss the sentinel.
             w.Object(kUnregisteredId).Begin(9).S32(1).Begin(2).U8(0xBB).End().Str("inside").End();
         },
         kNull, 1},
        {"abstract id skips its one block", kNone,
         [](DataFileWriter& w) { w.Object(kAbstractId).Begin(1).Begin(1).Name("Abs").End().End(); }, kNull, 0},
    };
    // The abstract row relies on this: the type is registered, but New has nothing to create.
    ASSERT_EQ(tAbstract::New(&pool, nullptr), nullptr);
    tLeaf owner(nullptr);
    for (const RecordCase& c : cases) {
        SCOPED_TRACE(c.what);
        DataFileWriter w;
        w.Begin(1);
        c.write(w);
        // The sentinel follows the record in the same block. If ReadBase consumed too little or
        // too much, this int would be read from the wrong place.
        w.S32(0x5EA1).End();
        cFile f;
        ASSERT_TRUE(OpenBytes(f, w.Finish()));

        cBase* object = nullptr;
        if (c.existing == kALeaf) object = tLeaf::New(&pool, &owner);
        if (c.existing == kALeafPlus) object = tLeafPlus::New(&pool, &owner);
        cBase* before = object;
        // The reset comes after the existing object is made and before the read, so the count
        // holds only what ReadBase deletes. It is also the evidence of a replacement, since a new
        // object may be given the address of the deleted one.
        s_fileHolderDestroyed = 0;
        {
            cReadBlock block(f);
            // The pointer is passed by reference and may come back unchanged, replaced or null. A
            // caller must not keep using an older copy of it after this call.
            block.ReadBase(&pool, &owner, object);
            int sentinel = 0;
            block.Read(sentinel);
            EXPECT_EQ(sentinel, 0x5EA1) << "the record did not consume exactly its block";
            EXPECT_FALSE(block.IsDamaged());
        }
        EXPECT_EQ(s_fileHolderDestroyed, c.deleted);
        switch (c.expect) {
            case kNull: EXPECT_EQ(object, nullptr); break;
            case kSameObject: EXPECT_EQ(object, before); break;
            // Reading in place needs the exact type, not just a related one. A tLeafPlus isn't
            // kept for a tLeaf record although it could hold the data, so the result has precisely
            // the class the file names.
            case kNewLeaf: ASSERT_NE(object, nullptr); EXPECT_TRUE(object->IsExactlyA(tLeaf::Type())); break;
            case kNewLeafPlus: ASSERT_NE(object, nullptr); EXPECT_TRUE(object->IsExactlyA(tLeafPlus::Type())); break;
        }
        if (object) {
            EXPECT_EQ(static_cast<tLeaf*>(object)->value, 9);
            // The owner is expected on new objects and on the one read in place, and so is the
            // pool.
            EXPECT_EQ(object->GetOwner(), &owner);
            EXPECT_EQ(cMemPool::GetPoolFromPtr(object), &pool);
            if (c.expect == kNewLeafPlus) {
                EXPECT_EQ(static_cast<tLeafPlus*>(object)->extra, 4);
            }
            delete object;
        }
    }
}

TEST_F(cFileTest, TypedRecordsRefuseOtherClasses) {
    DataFileWriter w;
    w.Begin(1);
    WriteLeafPlus(w, "Fine", 1, 2);                                  // a tLeaf subclass: taken
    // This holder record has only its name block and would not be complete as a holder. That
    // doesn't matter here, because the class is refused from its id before its fields count.
    w.Object(kFileHolderId).Begin(1).Begin(1).Name("H").End().End();  // not a tLeaf: skipped
    w.S32(0x5EA1).End();
    cFile f;
    ASSERT_TRUE(OpenBytes(f, w.Finish()));
    cReadBlock block(f);
    tLeaf* first = nullptr;
    tLeaf* second = nullptr;
    block.ReadBase(&pool, nullptr, first);
    block.ReadBase(&pool, nullptr, second);
    int sentinel = 0;
    block.Read(sentinel);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->IsExactlyA(tLeafPlus::Type()));
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(sentinel, 0x5EA1);
    delete first;
}

TEST_F(cFileTest, SkipBaseStepsOverExactlyOneRecordOfAnyKind) {
    DataFileWriter w;
    w.Begin(1).NoObject();
    WriteLeafPlus(w, "Known", 1, 2);
    // The empty nested block and three zero bytes leave the fields short of a multiple of 4. The
    // skip must pass the padding as well to reach the sentinel.
    w.Object(kUnregisteredId).Begin(4).Begin(1).End().Zeros(3).End();
    w.S32(0x5EA1).End();
    cFile f;
    ASSERT_TRUE(OpenBytes(f, w.Finish()));
    cReadBlock block(f);
    for (int i = 0; i < 3; ++i) block.SkipBase();
    int sentinel = 0;
    block.Read(sentinel);
    EXPECT_EQ(sentinel, 0x5EA1);
    // No deletion was counted, so the known leaf record was stepped over without creating an
    // object and throwing it away.
    EXPECT_EQ(s_fileHolderDestroyed, 0);
}

// --- Names and texts in blocks ------------------------------------------------------------

TEST_F(cFileTest, NamedReadsAVersionOneNameAndSkipsOtherVersions) {
    DataFileWriter w;
    w.Begin(1).Name("Door12").End();
    w.Begin(2).Name("Later").S32(1).End();
    // A wrong stored checksum is replaced by the right one.
    std::string gate = "Gate";
    gate.resize(36, '\0');
    // A stored name is a count, that many bytes, a 16-bit length and a 16-bit checksum. With a
    // count of 36 that makes 4 + 36 + 2 + 2 = 44 bytes.
    w.Begin(1).S32(36).Raw(gate.data(), 36).S16(4).U16(0x1234).End();
    cFile f;
    ASSERT_TRUE(OpenBytes(f, w.Finish()));
    tLeaf named(nullptr);
    // The qualified call goes past tLeaf::Read, which would expect an outer block with a value.
    // OnNameChanged is still virtual, so the tLeaf override counts the change.
    EXPECT_TRUE(named.cNamed::Read(f, &pool));
    EXPECT_TRUE(named.GetNameRef() == cName("Door12"));
    EXPECT_EQ(s_nameChanges, 1);
    // The version 2 block leaves both the name and the change count alone, yet is passed
    // completely, so the next call finds the third block.
    EXPECT_FALSE(named.cNamed::Read(f, &pool));
    EXPECT_TRUE(named.GetNameRef() == cName("Door12"));
    EXPECT_EQ(s_nameChanges, 1);
    EXPECT_TRUE(named.cNamed::Read(f, &pool));
    EXPECT_TRUE(named.GetNameRef() == cName("Gate"));
    EXPECT_EQ(named.GetNameRef().GetChecksum(), DataFileWriter::NameChecksum("Gate"));
}

TEST_F(cFileTest, StoredNameCountsAreClampedOrRefused) {
    struct Case {
        const char* what;
        int32_t count;
        int16_t length;
        const char* expect;  // null: the name is left as it was
    };
    const Case cases[] = {
        {"forty bytes keep thirty-six", 40, 35, "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345678"},
        {"a short count pads", 3, 3, "ABC"},
        {"a length past the bytes stops at the first zero", 3, 20, "ABC"},
        {"a negative length is empty", 36, -3, ""},
        {"a negative count is refused", -1, 3, nullptr},
        {"a count past the block is refused", 1000, 3, nullptr},
    };
    const std::string text = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcd";  // 40 bytes
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DataFileWriter w;
        // Counts from 1 to 39 write that many bytes. For 40, -1 and 1000 the full 40 bytes are
        // written, so in the last two cases the count disagrees with what the block holds.
        w.Begin(1).S32(c.count).Raw(text.data(), c.count > 0 && c.count < 40 ? c.count : 40).S16(c.length).U16(0);
        w.End().Begin(1).S32(0x5EA1).End();
        cFile f;
        ASSERT_TRUE(OpenBytes(f, w.Finish()));
        cName name("Before");
        {
            cReadBlock block(f);
            name.Read(block);
            // A count that can't be believed leaves the place of the length and checksum unknown,
            // so the block becomes damaged. A wrong length is only corrected: 20 over the three
            // bytes gives "ABC" and -3 gives an empty name.
            EXPECT_EQ(block.IsDamaged(), c.expect == nullptr);
        }
        EXPECT_TRUE(name == cName(c.expect ? c.expect : "Before")) << name.Get();
        int sentinel = 0;
        cReadBlock next(f);
        next.Read(sentinel);
        EXPECT_EQ(sentinel, 0x5EA1);
    }
}

TEST_F(cFileTest, TextsReadInBlockFormAndOlderRawForm) {
    const std::string longText(300, 'x');
    DataFileWriter w;
    w.Begin(1);
    w.U8(1).Str("hello");  // the block form starts on the next multiple of 4
    w.U8(2).OldStr("old text");
    w.Str(longText);
    w.Begin(1).S32(-4).End();  // a negative count: refused, the text stays
    w.S32(0x5EA1).End();
    cFile f;
    ASSERT_TRUE(OpenBytes(f, w.Finish()));
    cReadBlock block(f);
    unsigned char tag = 0;
    // The same Read call is used for both stored forms. The test passes no hint, so the text has
    // to recognise the form from the bytes it finds.
    cStr a, b, c, d("kept");
    block.ReadRaw(1, &tag);
    a.Read(block);
    block.ReadRaw(1, &tag);
    EXPECT_EQ(tag, 2);
    b.Read(block);
    c.Read(block);
    d.Read(block);
    int sentinel = 0;
    block.Read(sentinel);
    EXPECT_STREQ(a.Get(), "hello");
    EXPECT_STREQ(b.Get(), "old text");
    // The text keeps 255 of the 300 stored characters. The surplus still has to be passed, or d
    // and the sentinel would be read from the middle of the x's.
    EXPECT_EQ(c.GetLength(), 255);
    EXPECT_EQ(std::string(c.Get()), longText.substr(0, 255));
    EXPECT_STREQ(d.Get(), "kept");
    EXPECT_EQ(sentinel, 0x5EA1);
    // The negative count sits in the text's own nested block, so refusing it doesn't harm the
    // block around it. A bad name count differs: it lies directly in the caller's block and
    // damages that one.
    EXPECT_FALSE(block.IsDamaged());
}

// --- The write path --------------------------------------------------------------------

TEST_F(cFileTest, CreatingFailsAndWritesNothingButKeepsTheLayoutsPositions) {
    cFile f;
    EXPECT_FALSE(f.Create("made.dat"));
    EXPECT_STREQ(f.GetPath().Get(), "made.dat");
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(disc.Path()) / "made.dat"));

    // Nothing is stored, but the position moves as the block layout says.
    struct Case {
        const char* what;
        void (*write)(cFile&);
        unsigned int size;
    };
    const Case cases[] = {
        {"empty block", [](cFile& file) { cWriteBlock b(file, 1); }, 16},
        {"seventeen bytes of fields", [](cFile& file) {
             cWriteBlock b(file, 1);
             for (int i = 0; i < 4; ++i) b.Write(i);
             b.WriteRaw(1, "x");
         }, 12 + 20 + 4},
        {"a name: the block and 44 bytes", [](cFile& file) {
             tLeaf n(nullptr);
             n.SetName("Named");
             n.cNamed::Write(file);
         }, 12 + 44 + 4},
        {"a text: its own block of count and characters", [](cFile& file) {
             cWriteBlock b(file, 1);
             cStr("abc").Write(b);
         }, 12 + (12 + 4 + 4 + 4) + 4},
    };
    // Sizes are taken from a start position because Create's own position isn't part of the check.
    // The blocks are local to the lambdas, so they have ended and their end markers are counted
    // before the position is read. Seventeen field bytes round up to 20, giving 12 + 20 + 4 = 36.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cFile out;
        EXPECT_FALSE(out.Create("made.dat"));
        unsigned int start = out.GetCurrentPos();
        c.write(out);
        EXPECT_EQ(out.GetCurrentPos() - start, c.size);
    }
}

// --- Truncated and damaged files ---------------------------------------------------------

// An object file-like fixture: one outer block holding a holder record whose array
// holds leaves, a null, an unregistered record, and a nested holder.
Bytes HolderFile(size_t* outerStart) {
    DataFileWriter w;
    w.Begin(1, outerStart);
    w.Object(kFileHolderId).Begin(1).Begin(1).Name("Root").End();
    // The count covers the five records that follow, including the null and the unregistered one.
    // The leaf named Single comes after the nested holder closes and belongs to the root's
    // pointer, not to the array.
    w.S32(5);
    WriteLeaf(w, "First", 1);
    w.NoObject();
    w.Object(kUnregisteredId).Begin(3).S32(7).Begin(1).End().End();
    WriteLeafPlus(w, "Fourth", 4, 40);
    w.Object(kFileHolderId).Begin(1).Begin(1).Name("Inner").End();
    w.S32(1);
    WriteLeaf(w, "Deep", 11);
    w.NoObject().Str("inner text").S32(-2).End();
    WriteLeaf(w, "Single", 6);
    w.Str("holder text").S32(0x7A11).End();
    w.End();
    return w.Finish();
}

// Rounds up without using cAlign4, so the position checks don't depend on the code under test.
unsigned int Align4(size_t x) { return static_cast<unsigned int>((x + 3) & ~size_t(3)); }

// Reads the fixture's outer block and its record; null when nothing was made.
tFileHolder* ReadHolderFile(cFile& f, cDynamicMemPool& pool) {
    tFileHolder* root = nullptr;
    // The outer block ends when this function returns, so callers see the file position after its
    // end has been handled. The target is typed tFileHolder, so a record of an unrelated class
    // comes back as null.
    cReadBlock outer(f);
    outer.ReadBase(&pool, nullptr, root);
    return root;
}

// Every object below the holder is owned by it; the pointer holds only leaves.
// Strict: the array holds only the fixture's classes (a damaged file may name any
// registered class).
void CheckHolderTree(const tFileHolder* h, bool strict = true, int depth = 0) {
    // A tree that led back into itself would recurse without end, and this bound turns that into a
    // test failure. ASSERT only leaves the current call, so callers continue.
    ASSERT_LT(depth, 64);
    for (int i = 0; i < h->items.GetSize(); ++i) {
        const cBase* e = h->items.Get(i);
        if (!e) continue;
        EXPECT_EQ(e->GetOwner(), h);
        if (strict) {
            EXPECT_TRUE(e->IsA(tLeaf::Type()) || e->IsA(tFileHolder::Type()));
        }
        if (e->IsExactlyA(tFileHolder::Type())) CheckHolderTree(static_cast<const tFileHolder*>(e), strict, depth + 1);
    }
    if (h->single) {
        EXPECT_TRUE(h->single->IsA(tLeaf::Type()));
    }
    // The pointer keeps its owner even when it holds nothing, as in the inner holder.
    EXPECT_EQ(h->single.GetOwner(), h);
}

TEST_F(cFileTest, TheWholeHolderFileReads) {
    size_t outer = 0;
    cFile f;
    ASSERT_TRUE(OpenBytes(f, HolderFile(&outer)));
    tFileHolder* root = ReadHolderFile(f, pool);
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(root->GetNameRef() == cName("Root"));
    ASSERT_EQ(root->items.GetSize(), 5);
    EXPECT_EQ(static_cast<tLeaf*>(root->items[0])->value, 1);
    EXPECT_EQ(root->items[1], nullptr);
    // The unregistered record leaves a null entry and doesn't shorten the array. The later
    // elements therefore keep the indexes they had in the file.
    EXPECT_EQ(root->items[2], nullptr);
    ASSERT_TRUE(root->items[3]->IsExactlyA(tLeafPlus::Type()));
    EXPECT_EQ(static_cast<tLeafPlus*>(root->items[3])->extra, 40);
    ASSERT_TRUE(root->items[4]->IsExactlyA(tFileHolder::Type()));
    const tFileHolder* inner = static_cast<const tFileHolder*>(root->items[4]);
    ASSERT_EQ(inner->items.GetSize(), 1);
    EXPECT_EQ(static_cast<tLeaf*>(inner->items[0])->value, 11);
    EXPECT_FALSE(inner->single);
    EXPECT_EQ(inner->single.GetOwner(), inner);
    EXPECT_STREQ(inner->text.Get(), "inner text");
    EXPECT_EQ(inner->tail, -2);
    ASSERT_TRUE(root->single);
    EXPECT_EQ(root->single->value, 6);
    EXPECT_STREQ(root->text.Get(), "holder text");
    EXPECT_EQ(root->tail, 0x7A11);
    CheckHolderTree(root);
    delete root;
}

TEST_F(cFileTest, AFileCutAtAnyLengthReadsNothingPastItsEnd) {
    size_t outer = 0;
    const Bytes whole = HolderFile(&outer);
    const size_t outerEnd = fixture::GetWord(whole, outer + 4);
    for (size_t len = 0; len <= whole.size(); ++len) {
        SCOPED_TRACE(len);
        Bytes cut(whole.begin(), whole.begin() + static_cast<long>(len));
        cFile f;
        if (!OpenBytes(f, cut)) {
            EXPECT_LT(len, 8u);
            continue;
        }
        tFileHolder* root = ReadHolderFile(f, pool);
        // Blocks start and end on multiples of 4, so rounding may carry the position up to three
        // bytes past the cut, as from 37 to 40, but not further.
        EXPECT_LE(f.GetCurrentPos(), Align4(len));
        // The outer block's end marker must lie inside the file for anything to be read.
        EXPECT_EQ(root != nullptr, len >= outerEnd + 4) << "outer end " << outerEnd;
        if (root) {
            CheckHolderTree(root);
            EXPECT_EQ(root->tail, 0x7A11);
        }
        delete root;
        f.Close(true);
    }
}

TEST_F(cFileTest, ACutFileWhoseOuterEndClaimsTheCutReadsWithoutHarm) {
    // The outer block is told to end where the file is cut, so every block inside
    // that crosses the cut is met and refused.
    size_t outer = 0;
    const Bytes whole = HolderFile(&outer);
    int read = 0;
    // The first length leaves room for the 12-byte header, one word of fields and the end marker.
    // A shorter one would only test a refused outer block.
    for (size_t len = outer + 20; len <= whole.size(); ++len) {
        SCOPED_TRACE(len);
        Bytes cut(whole.begin(), whole.begin() + static_cast<long>(len));
        // The new end leaves four bytes for the marker and is rounded down to a multiple of 4. For
        // a length of 30 it is 26 rounded to 24, and the marker at 24 to 28 stays within the file.
        // Without this patch the outer block would be refused first and the cuts inside it would
        // not be reached.
        fixture::PutWord(cut, outer + 4, static_cast<uint32_t>((len - 4) & ~size_t(3)));
        cFile f;
        ASSERT_TRUE(OpenBytes(f, cut));
        tFileHolder* root = ReadHolderFile(f, pool);
        EXPECT_LE(f.GetCurrentPos(), Align4(len));
        if (root) {
            // A null result is allowed at each length, so the loop alone would also pass if
            // nothing were ever read. The count makes sure that some cuts yield a tree.
            ++read;
            CheckHolderTree(root);
        }
        delete root;
    }
    EXPECT_GT(read, 0);
}

TEST_F(cFileTest, BitFlippedFilesReadWithoutHarm) {
    size_t outer = 0;
    const Bytes whole = HolderFile(&outer);
    const uint32_t seed = 20240611;
    std::mt19937 rng(seed);
    for (int round = 0; round < 1500; ++round) {
        Bytes bytes = whole;
        const int flips = 1 + round % 3;
        for (int i = 0; i < flips; ++i) {
            // The generator is used directly with a fixed seed. Its sequence is set by the C++
            // standard, so a reported round can be repeated elsewhere, which a library
            // distribution would not promise. Rounds cycle through one, two and three flips, and
            // two flips of the same bit cancel out.
            size_t bit = rng() % (bytes.size() * 8);
            bytes[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
        }
        SCOPED_TRACE(testing::Message() << "seed " << seed << " round " << round);
        cFile f;
        // A flip in the magic or platform word makes opening fail, which is a correct outcome, so
        // such a round ends here.
        if (!OpenBytes(f, bytes)) continue;
        tFileHolder* root = ReadHolderFile(f, pool);
        EXPECT_LE(f.GetCurrentPos(), Align4(bytes.size()));
        // A flipped type id may name another registered class, so the classes in the array are not
        // checked. Ownership and the type held by the pointer must still be right.
        if (root) CheckHolderTree(root, false);
        delete root;
    }
}

}  // namespace
