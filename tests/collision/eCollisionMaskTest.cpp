// Collision masks and mask sets: registrations, the current and legacy stored forms,
// the mask test, surface indices resolved through a set, copies and visits.
#include "collision/eCollisionMask.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "collision/eBoxShape.h"
#include "core/cReferenceVisitor.h"
#include "tests/collision/CollisionFixture.h"

using namespace coltest;

namespace {

// Stored-form tests write records into memory, open them through the fixture and compare the name,
// bits and second word read back. A sentinel follows the records, so a reader that consumes too
// much or too little is caught even when its values are right. Set tests create the masks first,
// then load a set whose references name them by type and id. A shape's surface index then picks a
// slot in that set, and the slot's mask supplies the bits.
class eCollisionMaskTest : public CollisionTest {};

TEST_F(eCollisionMaskTest, TypesAndGroupsAreRegistered) {
    const struct {
        unsigned int id;
        const cType* type;
        const char* display;
        const char* directory;
        const char* extension;
    } rows[] = {
        {126, eCollisionMask::Type(), "Collision Mask", "CollisionMasks", "srf"},
        {59, eCollisionMaskSet::Type(), "Collision Mask Set", "CollisionMaskSets", "ss"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.display);
        EXPECT_EQ(cType::GetTypeFromId(r.id), r.type);
        EXPECT_STREQ(r.type->GetFriendlyName(), r.display);
        EXPECT_STREQ(r.type->GetDataDirectory(), r.directory);
        EXPECT_STREQ(r.type->GetFileExtension(), r.extension);
        EXPECT_EQ(r.type->GetFlags(), 5u);
    }
    EXPECT_EQ(cType::GetTypeFromId(58), eCollisionMaskGroup::Type());
    EXPECT_EQ(cType::GetTypeFromId(60), eCollisionMaskSetGroup::Type());
    EXPECT_TRUE(eCollisionMaskGroup::IsManagedTypeExternalStatic());
    EXPECT_TRUE(eCollisionMaskSetGroup::CanManagedTypeAutoCreateGroup());
    // Groups are looked up by the type they manage, not by their own type.
    const cGroup* masks = set->FindGroup(eCollisionMask::Type());
    ASSERT_NE(masks, nullptr);
    EXPECT_EQ(masks->GetManagedType(), eCollisionMask::Type());
    EXPECT_STREQ(masks->GetFileExtension(), "srf");
    EXPECT_STREQ(set->FindGroup(eCollisionMaskSet::Type())->GetDataDirectory(), "CollisionMaskSets");

    // These defaults matter to the refused-version test below, which takes bits of 1 as proof that
    // nothing was read into the mask.
    eCollisionMask fresh(nullptr);
    EXPECT_EQ(fresh.GetCollisionBits(), 1u);
    EXPECT_EQ(fresh.GetSecondWord(), 0xFFA0A0A0u);
}

// Each version gets a file of its own. No getter here shows the reference and surface that version
// 9 carries, so only the sentinel proves they were consumed.
TEST_F(eCollisionMaskTest, CurrentVersionsReadNameBitsAndSecondWord) {
    // 9 also carries a dropped reference and surface; versions past 10 read as 10.
    for (uint32_t version : {9u, 10u, 11u, 200u}) {
        SCOPED_TRACE(version);
        DataFileWriter w;
        WriteMask(w, version, "Water", 0x24u, 0x12345678u);
        WriteSentinel(w);
        Open(w.Finish());
        bool ok = false;
        const eCollisionMask* mask = ReadNew<eCollisionMask>(&ok);
        ASSERT_TRUE(ok);
        EXPECT_STREQ(mask->GetNameRef().Get(), "Water");
        EXPECT_EQ(mask->GetCollisionBits(), 0x24u);
        EXPECT_EQ(mask->GetSecondWord(), 0x12345678u);
        EXPECT_TRUE(SentinelFollows());
    }
}

// The name passed to the writer must not come back: without an object block the mask stays
// unnamed, while the bits and second word are still read.
TEST_F(eCollisionMaskTest, VersionEightHasNoObjectBlock) {
    DataFileWriter w;
    WriteMask(w, 8, "Ignored", 0x8u, 0xABCDu);
    WriteSentinel(w);
    Open(w.Finish());
    bool ok = false;
    const eCollisionMask* mask = ReadNew<eCollisionMask>(&ok);
    ASSERT_TRUE(ok);
    EXPECT_TRUE(mask->GetNameRef().IsEmpty());
    EXPECT_EQ(mask->GetCollisionBits(), 0x8u);
    EXPECT_EQ(mask->GetSecondWord(), 0xABCDu);
    EXPECT_TRUE(SentinelFollows());
}

TEST_F(eCollisionMaskTest, LegacyVersionsReadTheInnerBlockAndSkipTheirEventRecords) {
    // Versions 2 to 7 carry 1, 2, 4, 4, 7 and 7 event records; 5 and 6 one more block.
    const struct {
        // The last column is the number of blocks to skip after the inner one: version 5 has 4
        // event records plus 1 block, so 5, and version 6 has 7 + 1 = 8. Inner versions 6 and 14
        // are the ends of the accepted range, as the next test refuses 5 and 15.
        uint32_t version, inner;
        int blocksAfter;
    } cases[] = {
        {2, 6, 1}, {3, 6, 2}, {4, 7, 4}, {5, 6, 5}, {6, 14, 8}, {7, 7, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "version " << c.version << " inner " << c.inner);
        DataFileWriter w;
        WriteLegacyMask(w, c.version, c.inner, "Old", 0x41u, 0x99u, c.blocksAfter);
        WriteSentinel(w);
        Open(w.Finish());
        bool ok = false;
        const eCollisionMask* mask = ReadNew<eCollisionMask>(&ok);
        ASSERT_TRUE(ok);
        EXPECT_STREQ(mask->GetNameRef().Get(), "Old");
        EXPECT_EQ(mask->GetCollisionBits(), 0x41u);
        // Getting the inner version's layout wrong would shift this read by four floats, 16 bytes.
        EXPECT_EQ(mask->GetSecondWord(), 0x99u) << "four floats come before it only in inner versions up to 6";
        EXPECT_TRUE(SentinelFollows());
    }
}

// Four bad records lie back to back: outer versions 1 and 0, then a good outer version 4 around
// inner versions 5 and 15. Each must be skipped whole, or the next read would start in the middle
// of a block and the sentinel would not be found.
TEST_F(eCollisionMaskTest, RefusedVersionsSkipTheBlockAndFail) {
    DataFileWriter w;
    WriteMask(w, 1, "One", 0x2u, 0x3u);
    WriteMask(w, 0, "Zero", 0x2u, 0x3u);
    WriteLegacyMask(w, 4, 5, "Inner five", 0x2u, 0x3u, 4);
    WriteLegacyMask(w, 4, 15, "Inner fifteen", 0x2u, 0x3u, 4);
    WriteSentinel(w);
    Open(w.Finish());
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        // Starts as true so that the reader has to report the failure itself.
        bool ok = true;
        const eCollisionMask* mask = ReadNew<eCollisionMask>(&ok);
        EXPECT_FALSE(ok);
        // The records store 0x2, so the default of 1 shows that a refused record leaves the mask
        // untouched.
        EXPECT_EQ(mask->GetCollisionBits(), 1u);
    }
    EXPECT_TRUE(SentinelFollows());
}

// The test is a bitwise AND: 0x4 & 0x6 leaves 0x4, while 0x4 & 0x3 leaves nothing. A query mask of
// 0 therefore meets no mask.
TEST_F(eCollisionMaskTest, BitsMeetAQueryMaskWhenTheyShareABit) {
    eCollisionMask mask(nullptr);
    mask.SetCollisionBits(0x4u);
    EXPECT_TRUE(mask.Matches(0x6u));
    EXPECT_FALSE(mask.Matches(0x3u));
    EXPECT_FALSE(mask.Matches(0u));
}

// Slots follow the stored order, not the ids: mask 2 is in slot 0 and mask 1 in slot 2. The null
// reference keeps slot 1, since dropping it would shift every later surface index.
TEST_F(eCollisionMaskTest, SetResolvesSurfaceIndicesInOrder) {
    Create<eCollisionMask>(1)->SetCollisionBits(0x10u);
    Create<eCollisionMask>(2)->SetCollisionBits(0x20u);
    const eCollisionMaskSet* masks = Load<eCollisionMaskSet>(1, [](DataFileWriter& w) {
        WriteMaskSet(w, 1, "Set", {AssetRef(kMaskId, 2), fixture::NullRef(), AssetRef(kMaskId, 1)});
    });
    ASSERT_NE(masks, nullptr);
    ASSERT_FALSE(masks->DidLoadFail());
    EXPECT_STREQ(masks->GetNameRef().Get(), "Set");
    ASSERT_EQ(masks->GetSize(), 3);
    EXPECT_EQ(masks->GetMask(0)->GetCollisionBits(), 0x20u);
    EXPECT_EQ(masks->GetMask(1), nullptr);
    EXPECT_EQ(masks->GetMask(2)->GetCollisionBits(), 0x10u);
    EXPECT_EQ(masks->GetMask(3), nullptr);
    EXPECT_EQ(masks->GetMask(-1), nullptr);

    // A shape reports the bits at its own surface index; none for -1 or past the set.
    eBoxShape box(nullptr);
    // Surface 1 is inside the set but its slot is null, so it gives 0 just like an index out of
    // range.
    const struct {
        int surface;
        unsigned int bits;
    } cases[] = {{0, 0x20u}, {1, 0u}, {2, 0x10u}, {3, 0u}, {-1, 0u}};
    for (const auto& c : cases) {
        box.SetBasicShapeProperties(mOCS::Identity(), cName(), 1.0f, mVec3(0.0f, 0.0f, 0.0f), c.surface, 0);
        EXPECT_EQ(box.GetAllCollisionMasks(masks), c.bits) << c.surface;
    }
    EXPECT_EQ(box.GetAllCollisionMasks(nullptr), 0u);
}

// With size 0 even index 0 is out of range, and the handle lookup must be as tolerant as the
// pointer lookup.
TEST_F(eCollisionMaskTest, SetOfNoMasksResolvesNothing) {
    const eCollisionMaskSet* masks = Load<eCollisionMaskSet>(1, [](DataFileWriter& w) { WriteMaskSet(w, 1, "None", {}); });
    ASSERT_FALSE(masks->DidLoadFail());
    EXPECT_EQ(masks->GetSize(), 0);
    for (int i : {-1, 0, 1, 100}) {
        EXPECT_EQ(masks->GetMask(i), nullptr);
        EXPECT_TRUE(masks->GetMaskHandle(i).IsNull());
    }
}

// Mask 1 exists, so the failure comes from the version alone, and no entry is kept.
TEST_F(eCollisionMaskTest, SetOfAnotherVersionFails) {
    Create<eCollisionMask>(1);
    const eCollisionMaskSet* masks = Load<eCollisionMaskSet>(
        1, [](DataFileWriter& w) { WriteMaskSet(w, 2, "Two", {AssetRef(kMaskId, 1)}); });
    EXPECT_TRUE(masks->DidLoadFail());
    EXPECT_EQ(masks->GetSize(), 0);
}

// A reference of the wrong kind does not fail the load. It still takes up a slot, but the lookup
// gives null rather than a set treated as a mask.
TEST_F(eCollisionMaskTest, SetReferenceToAnotherKindResolvesToNothing) {
    Create<eCollisionMaskSet>(7);
    const eCollisionMaskSet* masks = Load<eCollisionMaskSet>(
        1, [](DataFileWriter& w) { WriteMaskSet(w, 1, "Odd", {AssetRef(kMaskSetId, 7)}); });
    ASSERT_FALSE(masks->DidLoadFail());
    ASSERT_EQ(masks->GetSize(), 1);
    EXPECT_EQ(masks->GetMask(0), nullptr);
}

TEST_F(eCollisionMaskTest, CopiesTakeBitsAndEveryHandle) {
    eCollisionMask* a = Create<eCollisionMask>(1);
    a->SetName("A");
    a->SetCollisionBits(0x7u);
    eCollisionMask* b = Create<eCollisionMask>(2);
    b->AssignCopy(a);
    EXPECT_STREQ(b->GetNameRef().Get(), "A");
    EXPECT_EQ(b->GetCollisionBits(), 0x7u);

    const eCollisionMaskSet* two = Load<eCollisionMaskSet>(
        1, [](DataFileWriter& w) { WriteMaskSet(w, 1, "Two", {AssetRef(kMaskId, 1), AssetRef(kMaskId, 2)}); });
    // The target starts with one entry, mask 2, so the copy must replace its list: appending would
    // give size 3 and leave mask 2 in slot 0.
    eCollisionMaskSet* one = Load<eCollisionMaskSet>(
        2, [](DataFileWriter& w) { WriteMaskSet(w, 1, "One", {AssetRef(kMaskId, 2)}); });
    one->AssignCopy(two);
    ASSERT_EQ(one->GetSize(), 2);
    EXPECT_EQ(one->GetMask(0), a);
    EXPECT_EQ(one->GetMask(1), b);

    // Visiting a set reaches every mask it names.
    std::vector<const cBase*> reached;
    // The visit goes through the copy, so it also shows that copied handles are reported. The
    // callback captures nothing and receives the vector through its user pointer.
    one->VisitReferences(
        0x40000, nullptr, [](cBase*, cBase* to, void* user) { static_cast<std::vector<const cBase*>*>(user)->push_back(to); },
        &reached, 0);
    // Searches for the two masks instead of comparing the whole list, so their order and any other
    // reported objects do not matter.
    EXPECT_NE(std::find(reached.begin(), reached.end(), a), reached.end());
    EXPECT_NE(std::find(reached.begin(), reached.end(), b), reached.end());
}

}  // namespace
