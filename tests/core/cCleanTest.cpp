// Reference visiting and cleaning: marks per data set, unloading one set while
// another still reaches an object, full collection over a factory tree, internal
// objects, keeping, cycles and the callback that sees every reference.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "core/cReferenceVisitor.h"
#include "tests/core/ObjectTestTypes.h"

using namespace objtest;

namespace {

// A map set owns things and parts in its groups, and region sets made under it hold handles to the
// map's things. The tests build small graphs through Add, let a factory mark what its references
// reach, then clean and check what is left. An object's flags carry one mark bit per factory, so
// cleaning for one mask drops that bit and deletes an external object once it has no mark left.
// Marking therefore has to come before a masked clean, while the full Clean does its own marking.
constexpr unsigned int kMapMask = 0x100000;
// Each factory needs a bit of its own: an object reached by both regions carries 0x3000000, and
// cleaning region A leaves 0x2000000.
constexpr unsigned int kRegionA = 0x1000000;
constexpr unsigned int kRegionB = 0x2000000;

class cCleanTest : public ObjectTest {
protected:
    void SetUp() override {
        ObjectTest::SetUp();
        map = NewSet(nullptr);
        map->CreateGroups(false, false, false, AddTestGroups);
        pool.SetFactory(map);
    }
    // The regions go before the map that owns them and the things they refer to. Tests that made
    // no region delete null here, which does nothing.
    void TearDown() override {
        delete regionB;
        delete regionA;
        delete map;
        ObjectTest::TearDown();
    }
    tSet* NewSet(cBase* owner) { return static_cast<tSet*>(tSet::New(&pool, owner)); }
    // A region gets a group for parts only, so things have to be added to the map even when just a
    // region refers to them.
    tSet* NewRegion(unsigned int mask) {
        tSet* r = NewSet(map);
        r->CreateGroups(false, false, false, AddPartGroupOnly);
        r->SetReferenceMask(mask);
        return r;
    }
    template <typename T>
    T* Add(cFactory* f, const cGUID& guid) {
        // The group is used without a null check, so f must have a group for T.
        return static_cast<T*>(f->FindGroup(T::Type())->CreateObject(T::Type(), guid, &pool, false, false));
    }

    tSet* map = nullptr;
    tSet* regionA = nullptr;
    tSet* regionB = nullptr;
};

TEST_F(cCleanTest, AnObjectSharedByTwoRegionsGoesWithTheLastOfThem) {
    regionA = NewRegion(kRegionA);
    regionB = NewRegion(kRegionB);
    tThing* shared = Add<tThing>(map, cGUID(1, 1));  // external: lives in the map's group
    tThing* onlyA = Add<tThing>(map, cGUID(1, 2));
    tPart* partA = Add<tPart>(regionA, cGUID(1, 3));  // internal: lives in the region
    tPart* partA2 = Add<tPart>(regionA, cGUID(1, 4));
    partA->m_thing = shared;
    partA2->m_thing = onlyA;
    regionB->m_roots[0] = shared;
    // Handles are taken before cleaning because they read null once their object is deleted,
    // whereas the raw pointers must not be followed by then.
    const cHandle hShared(shared);
    const cHandle hOnlyA(onlyA);
    const cHandle hPart(partA);

    regionA->MarkVisitedReferences();
    regionB->MarkVisitedReferences();
    EXPECT_EQ(shared->GetFlags() & cObject::kVisitMarks, kRegionA | kRegionB);
    EXPECT_EQ(onlyA->GetFlags() & cObject::kVisitMarks, kRegionA);

    // WillBeDeleted only predicts, so it has to be asked while onlyA still exists.
    EXPECT_TRUE(cObject::WillBeDeleted(onlyA, nullptr, kRegionA));
    EXPECT_FALSE(cObject::WillBeDeleted(shared, nullptr, kRegionA));
    EXPECT_TRUE(regionA->CleanGroups(kRegionA, false, true));
    EXPECT_EQ(hShared.Get(), shared) << "region B still reaches it";
    EXPECT_EQ(hOnlyA.Get(), nullptr);
    EXPECT_EQ(hPart.Get(), partA) << "internal objects live with their factory";
    EXPECT_EQ(shared->GetFlags() & cObject::kVisitMarks, kRegionB);

    // Marks decide here, not live references: partA and region B's root were both pointed at
    // shared and never reset, yet it goes with its last mark.
    EXPECT_TRUE(regionB->CleanGroups(kRegionB, false, true));
    EXPECT_EQ(hShared.Get(), nullptr);
}

TEST_F(cCleanTest, FullCleanDeletesUnreachedExternalObjectsOnly) {
    tThing* reached = Add<tThing>(map, cGUID(2, 1));
    tThing* viaLink = Add<tThing>(map, cGUID(2, 2));
    tThing* loose = Add<tThing>(map, cGUID(2, 3));
    tPart* internal = Add<tPart>(map, cGUID(2, 4));
    reached->m_link = viaLink;
    map->m_roots[1] = reached;
    loose->SetFlags(kRegionA);  // an old mark does not save it from a full collection
    const cHandle hLoose(loose);

    EXPECT_TRUE(map->Clean(false));
    EXPECT_EQ(hLoose.Get(), nullptr);
    EXPECT_EQ(map->FindObject(tThing::Type(), cGUID(2, 1), false), reached);
    EXPECT_EQ(map->FindObject(tThing::Type(), cGUID(2, 2), false), viaLink);
    EXPECT_EQ(map->FindObject(tPart::Type(), cGUID(2, 4), false), internal) << "internal objects are never cleaned";
    EXPECT_EQ(reached->GetFlags() & cObject::kVisitMarks, kMapMask);
    EXPECT_EQ(viaLink->GetFlags() & cObject::kVisitMarks, kMapMask);

    // Both things still carry the map's mark from the first Clean. Their deletion shows that a
    // full collection marks afresh, and that viaLink lived only through reached.
    map->m_roots[1] = cHandleT<tThing>();
    EXPECT_TRUE(map->Clean(false));
    EXPECT_EQ(map->FindObject(tThing::Type(), cGUID(2, 1), false), nullptr);
    EXPECT_EQ(map->FindObject(tThing::Type(), cGUID(2, 2), false), nullptr);
    EXPECT_EQ(map->FindGroup(tThing::Type())->GetCount(), 0);
}

// The true passed as keep turns every clean into a dry run: marks stay, and both things survive
// although nothing refers to them.
TEST_F(cCleanTest, KeepingChangesNothing) {
    tThing* loose = Add<tThing>(map, cGUID(3, 1));
    loose->SetFlags(kRegionA | kRegionB);
    tThing* unmarked = Add<tThing>(map, cGUID(3, 2));
    EXPECT_TRUE(map->CleanGroups(kRegionA, true, true));
    EXPECT_EQ(loose->GetFlags() & cObject::kVisitMarks, kRegionA | kRegionB);
    map->DeleteMarkedForClean(true);
    EXPECT_EQ(map->FindGroup(tThing::Type())->GetCount(), 2);
    EXPECT_TRUE(map->Clean(true));
    EXPECT_EQ(map->FindObject(tThing::Type(), cGUID(3, 2), false), unmarked);
}

TEST_F(cCleanTest, ChildFactoriesMarkAndCleanWithTheTree) {
    regionA = NewRegion(kRegionA);
    tThing* held = Add<tThing>(map, cGUID(4, 1));
    regionA->m_roots[0] = held;
    map->m_children[0] = nullptr;  // empty places are passed over
    map->m_children[1] = regionA;
    // The count covers places rather than children, so it is 2 for the empty place and the region
    // behind it.
    map->m_nChildren = 2;
    EXPECT_TRUE(map->Clean(false));
    EXPECT_EQ(map->FindObject(tThing::Type(), cGUID(4, 1), false), held) << "the child reaches it";
    // Each factory in the tree marks with its own mask. The map has no reference to held, so only
    // the region's bit is set.
    EXPECT_EQ(held->GetFlags() & cObject::kVisitMarks, kRegionA);

    regionA->m_roots[0] = cHandleT<tThing>();
    EXPECT_TRUE(map->Clean(false));
    EXPECT_EQ(map->FindObject(tThing::Type(), cGUID(4, 1), false), nullptr);
}

struct Seen {
    std::vector<std::pair<cBase*, cBase*>> calls;
    // Static so that it can be passed as a plain callback; the user pointer brings back the Seen
    // to append to.
    static void Note(cBase* from, cBase* to, void* user) {
        static_cast<Seen*>(user)->calls.emplace_back(from, to);
    }
};

TEST_F(cCleanTest, ACycleEndsAndTheCallbackSeesEveryReference) {
    tThing* x = Add<tThing>(map, cGUID(5, 1));
    tThing* y = Add<tThing>(map, cGUID(5, 2));
    x->m_link = y;
    y->m_link = x;
    map->m_roots[0] = x;
    Seen seen;
    map->VisitReferences(kRegionA, nullptr, &Seen::Note, &seen, kVisitSkipExternalGroups);
    // The set itself, its three groups (the external ones not walked), then the
    // root, its link, and the link back, which only meets the callback.
    ASSERT_EQ(seen.calls.size(), 7u);
    EXPECT_EQ(seen.calls[0], std::make_pair(static_cast<cBase*>(nullptr), static_cast<cBase*>(map)));
    EXPECT_EQ(seen.calls[4], std::make_pair(static_cast<cBase*>(map), static_cast<cBase*>(x)));
    EXPECT_EQ(seen.calls[5], std::make_pair(static_cast<cBase*>(x), static_cast<cBase*>(y)));
    EXPECT_EQ(seen.calls[6], std::make_pair(static_cast<cBase*>(y), static_cast<cBase*>(x)));
    EXPECT_TRUE(x->WasReferenceVisited(kRegionA));
    EXPECT_TRUE(y->WasReferenceVisited(kRegionA));

    // A second pass with the same mark stops at the root.
    seen.calls.clear();
    map->VisitReferences(kRegionA, nullptr, &Seen::Note, &seen, kVisitSkipExternalGroups);
    // One call for the set, three for its groups and one for the root: x already has the mark, so
    // its link is not followed.
    ASSERT_EQ(seen.calls.size(), 5u);
    EXPECT_EQ(seen.calls[4], std::make_pair(static_cast<cBase*>(map), static_cast<cBase*>(x)));

    // Without option bit 0 the external groups are walked too.
    seen.calls.clear();
    // This pass needs a fresh mask, because x and y already carry region A's mark and their links
    // would be skipped. The two extra calls come from the external group that holds them.
    map->VisitReferences(kRegionB, nullptr, &Seen::Note, &seen, 0);
    EXPECT_EQ(seen.calls.size(), 7u + 2u);
}

TEST_F(cCleanTest, OnlyRegisteredObjectsAreMarkedAndOnlyInTheMarkRange) {
    // Made directly instead of through a group, so no factory knows it and the test has to delete
    // it itself.
    tThing* loose = static_cast<tThing*>(tThing::New(&pool, nullptr));
    loose->VisitReferences(kRegionA, nullptr, nullptr, nullptr, 0);
    EXPECT_EQ(loose->GetFlags(), 0u) << "not registered: no mark";
    delete loose;

    tThing* t = Add<tThing>(map, cGUID(6, 1));
    t->VisitReferences(0xFFFFFFFFu, nullptr, nullptr, nullptr, 0);
    // Marks occupy bits 18 to 31; the low 18 bits of the mask, 0x3FFFF, are dropped.
    EXPECT_EQ(t->GetFlags(), 0xFFFC0000u);
    EXPECT_TRUE(t->IsDynamicallyLoaded());
    EXPECT_FALSE(t->WasReferenceVisited(0x3FFFF));
    t->ClearVisitedReferences(0xFFFFFFFFu);
    t->SetFlags(0x80000);
    EXPECT_TRUE(t->IsDynamicallyLoaded());
    // Bit 19 has to be cleared first, or it would still make the object count as dynamically
    // loaded when bit 20 is tested alone.
    t->ClearVisitedReferences(0x80000);
    t->SetFlags(0x100000);
    EXPECT_FALSE(t->IsDynamicallyLoaded());
}

}  // namespace

namespace {

TEST_F(cCleanTest, ANeverCleanedGroupKeepsWhatNothingReaches) {
    tThing* lost = Add<tThing>(map, cGUID(2, 1));
    const cHandle hLost(lost);
    cGroup* things = map->FindGroup(tThing::Type());
    ASSERT_NE(things, nullptr);
    things->SetNeverClean(true);
    // Neither a masked clean nor a full collection takes it.
    EXPECT_TRUE(map->CleanGroups(kMapMask, false, false));
    EXPECT_TRUE(map->CleanGroups(0, false, false));
    map->Clean(false);
    EXPECT_EQ(hLost.Get(), lost);
    // Switched back, the same clean deletes it.
    things->SetNeverClean(false);
    EXPECT_TRUE(map->CleanGroups(kMapMask, false, false));
    EXPECT_EQ(hLost.Get(), nullptr);
}

}  // namespace
