// Named sets: sizing to the enumeration after reading, copies, names, refused and
// damaged blocks.
#include <cstring>

#include "script/gcNamedSet.h"
#include "tests/script/SelectionFixture.h"
#include "tools/lib/NamedSetWriter.h"

namespace selecttest {
namespace {

// Reads float and bool sets from records and checks that each ends up with one value per entry of
// the enumeration it names. MakeEnum registers an enumeration under a number and has to come
// before the read, because the sizing happens while reading. The tests also cover a later Reset,
// copying between sets, and blocks that are refused or damaged.
class gcNamedSetTest : public SelectionTest {
protected:
    std::vector<float> Values(const gcFloatSet* s) {
        std::vector<float> out;
        for (int i = 0; i < s->GetSize(); ++i) out.push_back(s->m_values[i]);
        return out;
    }
};

TEST_F(gcNamedSetTest, FloatSetTakesTheSizeOfItsEnumeration) {
    MakeEnum(1, 5);
    MakeEnum(2, 2);
    // It has five entries, so if a failed enumeration were used for sizing, the set would show two
    // added zeros.
    cEnumeration* failed = MakeEnum(3, 5);
    failed->SetFlags(cObject::kLoadFailed);
    const std::vector<float> stored = {1.5f, -2.0f, 3.25f};
    struct Case {
        const char* what;
        ObjRef enumeration;
        std::vector<float> expected;
    } cases[] = {
        {"fewer values than entries gain zeros", R<cEnumeration>(1), {1.5f, -2.0f, 3.25f, 0.0f, 0.0f}},
        {"more values than entries lose the extra ones", R<cEnumeration>(2), {1.5f, -2.0f}},
        {"a missing enumeration keeps what was stored", ObjRef{}, stored},
        {"an enumeration that failed to load keeps what was stored", R<cEnumeration>(3), stored},
        {"a record naming an unknown enumeration keeps what was stored", R<cEnumeration>(99), stored},
    };
    for (const Case& c : cases) {
        bool ok = false;
        gcFloatSet* s = ReadAs<gcFloatSet>(fixture::FloatSet(c.enumeration, stored), &ok);
        ASSERT_NE(s, nullptr) << c.what;
        // A missing or failed enumeration is no read error; the set merely keeps its stored size
        // of three.
        EXPECT_TRUE(ok) << c.what;
        EXPECT_EQ(Values(s), c.expected) << c.what;
    }
}

TEST_F(gcNamedSetTest, BoolSetReadsBytesAndResetsToItsEnumeration) {
    cEnumeration* e = MakeEnum(1, 4);
    // Three values are stored for four entries, so the last one is added as false.
    gcBoolSet* s = ReadAs<gcBoolSet>(fixture::BoolSet(R<cEnumeration>(1), {true, false, true}));
    ASSERT_EQ(s->GetSize(), 4);
    EXPECT_TRUE(s->Get(0));
    EXPECT_FALSE(s->Get(1));
    EXPECT_TRUE(s->Get(2));
    EXPECT_FALSE(s->Get(3));
    EXPECT_EQ(s->m_enumeration.Get(), e);
    // A later change of the enumeration takes effect on the next Reset.
    e->CreateSubObject(cEnumerationEntry::Type(), nullptr);
    s->Reset(&pool, true);
    EXPECT_EQ(s->GetSize(), 5);
    EXPECT_TRUE(s->Get(2)) << "elements are kept";
}

TEST_F(gcNamedSetTest, CopyingABoolSetCopiesTheEnumerationAndTheValues) {
    cEnumeration* e = MakeEnum(1, 3);
    e->SetName("Flags");
    gcBoolSet* s = ReadAs<gcBoolSet>(fixture::BoolSet(R<cEnumeration>(1), {false, true, true}));
    auto* copy = static_cast<gcBoolSet*>(gcBoolSet::New(&pool, nullptr));
    read.push_back(copy);
    copy->AssignCopy(s);
    EXPECT_EQ(copy->m_enumeration.Get(), e);
    ASSERT_EQ(copy->GetSize(), 3);
    EXPECT_FALSE(copy->Get(0));
    EXPECT_TRUE(copy->Get(1));
    EXPECT_TRUE(copy->Get(2));
    // The copy has storage of its own.
    s->Set(1, false);
    EXPECT_TRUE(copy->Get(1));
    // A set of the other kind is not a source.
    auto* floats = static_cast<gcFloatSet*>(gcFloatSet::New(&pool, nullptr));
    read.push_back(floats);
    floats->AssignCopy(s);
    EXPECT_TRUE(floats->m_enumeration.IsNull());
    EXPECT_EQ(floats->GetSize(), 0);
    char name[cName::kSize];
    copy->GetName(name);
    EXPECT_STREQ(name, "Flags");
    floats->GetName(name);
    EXPECT_STREQ(name, "<none>");
}

TEST_F(gcNamedSetTest, RefusedBlocksAndBadCountsFailTheRead) {
    MakeEnum(1, 2);
    // The last number, where given, replaces the true count. The third case claims 3 floats, which
    // need 12 bytes, while only 8 follow.
    struct Case {
        const char* what;
        fixture::Node node;
    } cases[] = {
        {"set block of version 2", fixture::FloatSet(R<cEnumeration>(1), {1.0f}, 2)},
        {"negative count", fixture::FloatSet(R<cEnumeration>(1), {1.0f}, 1, -1000)},
        {"count past the bytes left", fixture::FloatSet(R<cEnumeration>(1), {1.0f, 2.0f}, 1, 3)},
        {"huge count", fixture::BoolSet(R<cEnumeration>(1), {true}, 1, 0x7FFFFFFF)},
    };
    for (const Case& c : cases) {
        bool ok = true;
        cBase* s = ReadRecord(c.node, gcNamedSet::Type(), &ok);
        ASSERT_NE(s, nullptr) << c.what;
        EXPECT_FALSE(ok) << c.what;
        // A refused count must not size the storage. The enumeration has two entries and no case
        // stores more than two values, so a larger size could only come from the bad count.
        EXPECT_LE(static_cast<gcNamedSet*>(s)->GetSize(), 2) << c.what;
    }
    // The named-set block inside has its own window.
    const auto innerV2 = [](fixture::DataFileWriter& w) {
        w.Object(fixture::set_id::kFloatSet).Begin(1);
        // Only this inner block has an unaccepted version. The outer version and the single value
        // after it are in order, so the failure has to travel from the inner block to the whole
        // read.
        w.Begin(2).Reference(0, 0, 0).End();
        w.S32(1).F32(4.0f).End();
    };
    bool ok = true;
    ReadRecord(innerV2, gcFloatSet::Type(), &ok);
    EXPECT_FALSE(ok);
}

TEST_F(gcNamedSetTest, TruncatedAndBitFlippedSetsFailOrReadAWholeSet) {
    MakeEnum(1, 3);
    // Four values for three entries make even the intact record go through the trimming.
    const std::vector<uint8_t> good = RecordFile(fixture::FloatSet(R<cEnumeration>(1), {1.0f, 2.0f, 3.0f, 4.0f}));
    const auto check = [&](const std::vector<uint8_t>& bytes) {
        bool ok = false;
        auto* s = static_cast<gcFloatSet*>(ReadRecordFile(bytes, gcFloatSet::Type(), &ok));
        if (!s) return false;
        // Flipped bits can form signalling NaN patterns, which may trap once the values are
        // handled as floats. The guard lasts until the lambda returns.
        FloatTrapsOff off;
        // A set that read over its enumeration has one element per entry, and every
        // element it says it has is there.
        if (ok && s->m_enumeration.Get()) {
            EXPECT_EQ(s->GetSize(), 3);
        }
        // Reading and writing back every element touches all the storage that the size promises,
        // also after a failed read.
        for (int i = 0; i < s->GetSize(); ++i) s->Set(i, s->Get(i));
        return ok;
    };
    // The intact record goes first, to show that the check can succeed at all.
    EXPECT_TRUE(check(good));
    ReadDamagedCopies(good, 1, check);
}

}  // namespace
}  // namespace selecttest
