// Skins: registration, both block versions with their three lists, copies and visits.
#include "collision/eSkin.h"

#include <gtest/gtest.h>

#include <vector>

#include "collision/eCollisionMask.h"
#include "collision/eSurfaceProperty.h"
#include "core/cReferenceVisitor.h"
#include "render/eMaterial.h"
#include "tests/collision/CollisionFixture.h"
#include "tools/lib/ModelTemplateWriter.h"

using namespace coltest;

namespace {

class eSkinTest : public CollisionTest {
protected:
    void SetUp() override {
        // The base fixture is set up first, since Create depends on it. The numbers 1 and 2 are
        // the ones that Read stores in its references, so these objects are what the handles of a
        // skin must resolve to.
        CollisionTest::SetUp();
        materials[0] = Create<eMaterialSet>(1);
        materials[1] = Create<eMaterialSet>(2);
        masks = Create<eCollisionMaskSet>(1);
        surfaces = Create<eSurfacePropertySet>(1);
    }
    // Writes one skin followed by a sentinel and reads it back. The writer is handed the same
    // lists for each version, so differences between the tests come from the version alone. The
    // skin is returned even when ok is false.
    const eSkin* Read(uint32_t version, bool* ok) {
        DataFileWriter w;
        fixture::WriteSkin(w, version, "Camo", {{kMaterialSetId, 1}, {kMaterialSetId, 2}}, {{kMaskSetId, 1}},
                           {{kSurfaceSetId, 1}});
        WriteSentinel(w);
        Open(w.Finish());
        return ReadNew<eSkin>(ok);
    }

    eMaterialSet* materials[2] = {};
    eCollisionMaskSet* masks = nullptr;
    eSurfacePropertySet* surfaces = nullptr;
};

TEST_F(eSkinTest, SkinAndGroupAreRegistered) {
    const cType* type = cType::GetTypeFromId(69);
    ASSERT_EQ(type, eSkin::Type());
    EXPECT_STREQ(type->GetFriendlyName(), "Skin");
    EXPECT_STREQ(type->GetDataDirectory(), "Skins");
    EXPECT_STREQ(type->GetFileExtension(), "skn");
    EXPECT_EQ(type->GetFlags(), 5u);
    EXPECT_EQ(cType::GetTypeFromId(70), eSkinGroup::Type());
    ASSERT_NE(set->FindGroup(eSkin::Type()), nullptr);
    EXPECT_STREQ(set->FindGroup(eSkin::Type())->GetFileExtension(), "skn");
}

TEST_F(eSkinTest, VersionOneHasNoSurfaceSets) {
    bool ok = false;
    const eSkin* skin = Read(1, &ok);
    ASSERT_TRUE(ok);
    EXPECT_STREQ(skin->GetNameRef().Get(), "Camo");
    ASSERT_EQ(skin->GetMaterialSets().GetSize(), 2);
    EXPECT_EQ(skin->GetMaterialSet(0), materials[0]);
    EXPECT_EQ(skin->GetMaterialSet(1), materials[1]);
    ASSERT_EQ(skin->GetCollisionMaskSets().GetSize(), 1);
    EXPECT_EQ(skin->GetCollisionMaskSet(0), masks);
    EXPECT_EQ(skin->GetSurfacePropertySets().GetSize(), 0);
    // An index outside a list answers null instead of failing. Here even 0 is outside, because
    // version 1 leaves the list empty.
    EXPECT_EQ(skin->GetSurfacePropertySet(0), nullptr);
    EXPECT_TRUE(SentinelFollows());
}

TEST_F(eSkinTest, VersionTwoReadsAllThreeLists) {
    bool ok = false;
    const eSkin* skin = Read(2, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(skin->GetMaterialSets().GetSize(), 2);
    EXPECT_EQ(skin->GetCollisionMaskSet(0), masks);
    ASSERT_EQ(skin->GetSurfacePropertySets().GetSize(), 1);
    EXPECT_EQ(skin->GetSurfacePropertySet(0), surfaces);
    // Both ends are tried: -1, and 2 for a list of two.
    EXPECT_EQ(skin->GetCollisionMaskSet(-1), nullptr);
    EXPECT_EQ(skin->GetMaterialSet(2), nullptr);
    EXPECT_TRUE(SentinelFollows());
}

TEST_F(eSkinTest, OtherVersionsAreSkipped) {
    // These are the versions directly below and above the two that are read. Refusal leaves the
    // lists empty but still moves the reader past the block.
    for (uint32_t version : {0u, 3u}) {
        SCOPED_TRACE(version);
        bool ok = true;
        const eSkin* skin = Read(version, &ok);
        EXPECT_FALSE(ok);
        EXPECT_EQ(skin->GetMaterialSets().GetSize(), 0);
        EXPECT_TRUE(SentinelFollows());
    }
}

TEST_F(eSkinTest, ACopyTakesTheListsAtTheirSizes) {
    bool ok = false;
    const eSkin* source = Read(2, &ok);
    ASSERT_TRUE(ok);
    DataFileWriter w;
    // The target starts with 0 material sets, 3 mask sets and 0 surface sets, while the source has
    // 2, 1 and 1. The copy must therefore grow two lists and shrink the third.
    fixture::WriteSkin(w, 2, "Other", {}, {{kMaskSetId, 1}, {kMaskSetId, 1}, {kMaskSetId, 1}}, {});
    Open(w.Finish());
    eSkin* copy = ReadNew<eSkin>(&ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(copy->GetCollisionMaskSets().GetSize(), 3);
    copy->AssignCopy(source);
    EXPECT_STREQ(copy->GetNameRef().Get(), "Camo");
    EXPECT_EQ(copy->GetMaterialSets().GetSize(), 2);
    EXPECT_EQ(copy->GetCollisionMaskSets().GetSize(), 1);
    EXPECT_EQ(copy->GetSurfacePropertySet(0), surfaces);
}

TEST_F(eSkinTest, ACopyOfEqualSizesKeepsTheListsInPlace) {
    bool ok = false;
    const eSkin* source = Read(2, &ok);
    ASSERT_TRUE(ok);
    DataFileWriter w;
    // The sizes match the source's 2, 1 and 1, but the first material handle names set 2 instead
    // of set 1. That way the copy has something to change while the storage stays where it is.
    fixture::WriteSkin(w, 2, "Other", {{kMaterialSetId, 2}, {kMaterialSetId, 2}}, {{kMaskSetId, 1}},
                       {{kSurfaceSetId, 1}});
    Open(w.Finish());
    eSkin* copy = ReadNew<eSkin>(&ok);
    ASSERT_TRUE(ok);
    const cHandleT<eMaterialSet>* before = &copy->GetMaterialSets()[0];
    copy->AssignCopy(source);
    // Copied element by element into the block it had.
    EXPECT_EQ(&copy->GetMaterialSets()[0], before);
    EXPECT_EQ(copy->GetMaterialSet(0), materials[0]);
    EXPECT_EQ(copy->GetMaterialSet(1), materials[1]);
}

TEST_F(eSkinTest, VisitsEverySetOnce) {
    bool ok = false;
    eSkin* skin = const_cast<eSkin*>(Read(2, &ok));
    ASSERT_TRUE(ok);
    std::vector<cBase*> seen;
    // The callback receives the vector through its user pointer, as it captures nothing. The
    // comparison below covers order as well as content: the skin comes first, then its materials,
    // masks and surfaces, and a set visited twice would make it fail.
    skin->VisitReferences(
        0, nullptr, [](cBase*, cBase* to, void* user) { static_cast<std::vector<cBase*>*>(user)->push_back(to); },
        &seen, 0);
    // The skin itself, then each of the four sets it names.
    const std::vector<cBase*> expected = {skin, materials[0], materials[1], masks, surfaces};
    EXPECT_EQ(seen, expected);
}

}  // namespace
