// Factories and groups: making the groups, lookups through parent factories, the
// ring of a group, reading factory data (group lists, localised lists), copying,
// and the refusal to copy groups and factories.
#include <gtest/gtest.h>

#include <vector>

#include "core/cDynamicMemAllocator.h"
#include "core/cFile.h"
#include "core/cLanguage.h"
#include "core/cReadBlock.h"
#include "tests/core/ObjectTestTypes.h"

using namespace objtest;

namespace {

// Gives each test a factory with the three test groups, made by the callback AddTestGroups, in the
// pool of the base fixture.
class cFactoryTest : public ObjectTest {
protected:
    void SetUp() override {
        ObjectTest::SetUp();
        set = NewSet(nullptr);
        set->CreateGroups(false, false, false, AddTestGroups);
        // Copy finds its factory through the pool, so without this line copies made in this pool
        // would come back null.
        pool.SetFactory(set);
    }
    void TearDown() override {
        // The factory lives in the base fixture's pool, so it is deleted before the base class
        // tears down.
        delete set;
        ObjectTest::TearDown();
    }
    tSet* NewSet(cBase* owner) { return static_cast<tSet*>(tSet::New(&pool, owner)); }
    template <typename T>
    T* Add(cFactory* f, const cGUID& guid, bool platformSpecific = false, bool refForced = false) {
        // FindGroup also climbs to parent factories, so an object added through a child lands in
        // the parent's group when the child has none for the type. Some factory on the way up must
        // have one, as the result is used unchecked.
        return static_cast<T*>(f->FindGroup(T::Type())->CreateObject(T::Type(), guid, &pool, platformSpecific,
                                                                     refForced));
    }
    bool Open(cFile& file, const std::vector<uint8_t>& bytes) {
        disc.Write("f.dat", bytes);
        return file.Open("f.dat");
    }

    tSet* set = nullptr;
};

// --- Groups -------------------------------------------------------------------------------

TEST_F(cFactoryTest, CreateGroupsFiltersByManagedTypeAndAutomaticGroups) {
    // The first three fields are the arguments, the others the groups expected. A group is made
    // when its managed type's kind is asked for; the one marked as not automatic also needs
    // noAuto, which is why statics is false in row two and true in row three.
    struct Case {
        bool internal, external, noAuto;
        bool thing, part, statics;
    } cases[] = {
        {true, false, false, false, true, false},
        {false, true, false, true, false, false},
        {false, true, true, true, false, true},
        {true, true, true, true, true, true},
        {false, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        tSet* f = NewSet(nullptr);
        f->CreateGroups(c.internal, c.external, c.noAuto, nullptr);
        EXPECT_EQ(f->FindGroup(tThing::Type()) != nullptr, c.thing);
        EXPECT_EQ(f->FindGroup(tPart::Type()) != nullptr, c.part);
        EXPECT_EQ(f->FindGroup(tStatic::Type()) != nullptr, c.statics);
        // Groups that were filtered out must leave no null place in the list, so the whole list is
        // walked.
        for (int i = 0; i < f->GetNumGroups(); ++i) {
            ASSERT_NE(f->GetGroup(i), nullptr);
            EXPECT_EQ(f->GetGroup(i)->GetOwner(), f);
        }
        delete f;
    }
}

TEST_F(cFactoryTest, GroupsKnowTheirManagedTypeAndRegisterItsFlags) {
    cGroup* things = set->FindGroup(tThing::Type());
    cGroup* parts = set->FindGroup(tPart::Type());
    cGroup* statics = set->FindGroup(tStatic::Type());
    ASSERT_TRUE(things && parts && statics);
    EXPECT_EQ(set->GetNumGroups(), 3);
    EXPECT_FALSE(things->IsInternal());
    EXPECT_TRUE(parts->IsInternal());
    EXPECT_STREQ(things->GetDataDirectory(), "Things");
    EXPECT_STREQ(things->GetFileExtension(), "thg");
    EXPECT_EQ(tThingGroup::Type()->GetFlags(), static_cast<unsigned int>(cType::kManagedTypeExternal));
    EXPECT_EQ(tPartGroup::Type()->GetFlags(), 0u);
    EXPECT_EQ(tStaticGroup::Type()->GetFlags(),
              static_cast<unsigned int>(cType::kManagedTypeExternal | cType::kNoAutoGroup));
    EXPECT_EQ(tThingGroup::Type()->GetFriendlyName(), nullptr);
}

TEST_F(cFactoryTest, MakingGroupsAgainDeletesTheOldOnesAndTheirObjects) {
    tPart* part = Add<tPart>(set, cGUID(1, 1));
    // A handle turns null when its object is deleted, so it can be asked afterwards; the raw
    // pointer would dangle.
    const cHandle h(part);
    const int live = g_live;
    set->CreateGroups(false, false, false, AddTestGroups);
    EXPECT_EQ(h.Get(), nullptr);
    EXPECT_EQ(g_live, live - 1);
    EXPECT_EQ(set->GetNumGroups(), 3);
    EXPECT_EQ(set->FindGroup(tPart::Type())->GetCount(), 0);
}

TEST_F(cFactoryTest, FindGroupClimbsToTheParentFactory) {
    // The owner passed in becomes the parent factory, which is what links the two for the lookups
    // below.
    tSet* child = NewSet(set);
    child->CreateGroups(false, false, false, AddPartGroupOnly);
    EXPECT_EQ(child->GetParentFactory(), set);
    EXPECT_EQ(set->GetParentFactory(), nullptr);
    // Both factories have a group for this type, and the nearer one wins.
    EXPECT_EQ(child->FindGroup(tPart::Type()), child->GetGroup(0));
    EXPECT_EQ(child->FindGroup(tThing::Type()), set->FindGroup(tThing::Type())) << "no group here: the parent's";
    EXPECT_EQ(child->FindGroup(tBigThing::Type()), set->FindGroup(tThing::Type())) << "derived: the managed group";
    EXPECT_EQ(child->FindGroup(cNamed::Type()), nullptr);
    EXPECT_EQ(child->FindGroup(nullptr), nullptr);
    delete child;
}

TEST_F(cFactoryTest, FindObjectSearchesParentsOnlyWhenAsked) {
    tSet* child = NewSet(set);
    child->CreateGroups(false, false, false, AddPartGroupOnly);
    tPart* inParent = Add<tPart>(set, cGUID(2, 1));
    tThing* thing = Add<tThing>(set, cGUID(2, 2));
    tPart* inChild = Add<tPart>(child, cGUID(2, 3));
    EXPECT_EQ(child->FindObject(tPart::Type(), cGUID(2, 1), false), nullptr);
    EXPECT_EQ(child->FindObject(tPart::Type(), cGUID(2, 1), true), inParent);
    EXPECT_EQ(child->FindObject(tPart::Type(), cGUID(2, 3), false), inChild);
    // The last argument is false and the parent's object is found all the same. Looking up the
    // group climbs by itself; the flag only decides whether the search goes on once a group of the
    // child's own has come up empty.
    EXPECT_EQ(child->FindObject(tThing::Type(), cGUID(2, 2), false), thing) << "the parent's group is this type's";
    EXPECT_EQ(set->FindObject(tPart::Type(), cGUID(2, 3), true), nullptr) << "children are not searched";
    delete child;
}

TEST_F(cFactoryTest, RingKeepsOrderAndDeletingTheHeadMovesIt) {
    cGroup* things = set->FindGroup(tThing::Type());
    tThing* a = Add<tThing>(set, cGUID(3, 1));
    tThing* b = Add<tThing>(set, cGUID(3, 2));
    tThing* c = Add<tThing>(set, cGUID(3, 3));
    EXPECT_EQ(things->GetFirst(), a);
    EXPECT_EQ(things->GetNext(a), b);
    // Although the objects form a ring, GetNext gives null after the last one, so a loop from
    // GetFirst comes to an end.
    EXPECT_EQ(things->GetNext(c), nullptr);
    EXPECT_EQ(things->FindObject(cGUID(3, 2)), b);
    // Deleting an object takes it out of its group. Since this one was the head, the next in order
    // becomes the first.
    delete a;
    EXPECT_EQ(things->GetFirst(), b);
    EXPECT_EQ(things->GetNext(b), c);
    EXPECT_EQ(things->GetNext(c), nullptr);
    EXPECT_EQ(things->GetCount(), 2);
    delete c;
    EXPECT_EQ(things->GetNext(b), nullptr);
    delete b;
    EXPECT_EQ(things->GetFirst(), nullptr);
}

TEST_F(cFactoryTest, FindObjectTakesTheFirstOfTheRingWithTheGUIDInThisGroupOnly) {
    cGroup* things = set->FindGroup(tThing::Type());
    tPart* other = Add<tPart>(set, cGUID(3, 9));  // same GUID, another group
    tThing* first = Add<tThing>(set, cGUID(3, 9));
    tThing* second = Add<tThing>(set, cGUID(3, 9));
    // Duplicate GUIDs are accepted within a group, and the lookup returns the one added earliest.
    // Once that is deleted, the later one is found.
    EXPECT_EQ(things->FindObject(cGUID(3, 9)), first);
    EXPECT_EQ(set->FindGroup(tPart::Type())->FindObject(cGUID(3, 9)), other);
    delete first;
    EXPECT_EQ(things->FindObject(cGUID(3, 9)), second);
    EXPECT_EQ(things->FindObject(cGUID(3, 8)), nullptr);
}

TEST_F(cFactoryTest, AddObjectSetsIdentityAndFlags) {
    cGroup* things = set->FindGroup(tThing::Type());
    cGroup* parts = set->FindGroup(tPart::Type());
    tThing* t = Add<tThing>(set, cGUID(4, 1), true, false);
    EXPECT_EQ(t->GetFlags(), static_cast<unsigned int>(cObject::kPlatformSpecific));
    EXPECT_EQ(t->GetOwner(), things);
    EXPECT_EQ(cManager::Find(tThing::Type(), cGUID(4, 1)), t);
    tPart* p = Add<tPart>(set, cGUID(4, 2));
    // Add passed false for the forced flag; the internal group sets it regardless.
    EXPECT_EQ(p->GetFlags(), static_cast<unsigned int>(cObject::kRefForced)) << "internal groups force";
    EXPECT_EQ(p->GetOwner(), parts);
    // Types that are abstract, or no persistent objects, are never made.
    EXPECT_EQ(things->CreateObject(cObject::Type(), cGUID(4, 3), &pool, false, false), nullptr);
    EXPECT_EQ(things->CreateObject(cNamed::Type(), cGUID(4, 4), &pool, false, false), nullptr);
    EXPECT_EQ(set->CreateObject(cNamed::Type(), cGUID(4, 5), false, 0, false), nullptr);
    // The refused types left nothing behind: only the first object is counted.
    EXPECT_EQ(things->GetCount(), 1);
}

TEST_F(cFactoryTest, CopiesKeepPlatformAndForcedFlagsUnderANewGUIDOutsideAnyBlock) {
    tThing* source = Add<tThing>(set, cGUID(5, 1), true, true);
    source->SetName("Source");
    source->m_value = 42;
    // The loaded flag is set so that its absence from the copy can be seen; the other is one that
    // a copy keeps.
    source->SetFlags(cObject::kLoaded | cObject::kForceExternal);

    void* outerMemory;
    tThing* copy;
    {
        // Opens a block on the same pool while the copy is made. The copy must not be placed in
        // it, or it would be lost when the block's memory is freed.
        cMemBlockAllocation outer(&pool, 4096, 8, false);
        outerMemory = outer.GetMemory();
        copy = static_cast<tThing*>(source->Copy(&pool, nullptr));
    }
    // The end of the scope does not release the block's memory, so it is freed by hand. The checks
    // that follow read the copy after this point.
    pool.GetAllocator()->Free(outerMemory);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetOwner(), source->GetOwner());
    EXPECT_NE(copy->GetGUID(), source->GetGUID());
    EXPECT_EQ(copy->GetFlags(),
              static_cast<unsigned int>(cObject::kPlatformSpecific | cObject::kRefForced | cObject::kForceExternal));
    EXPECT_EQ(copy->m_value, 42);
    EXPECT_STREQ(copy->GetNameRef().Get(), "Source");
    EXPECT_EQ(copy->GetMemorySize(), 0u);
    const char* at = reinterpret_cast<const char*>(copy);
    // The block covers 4096 bytes from its start, so the copy's address must lie below the start
    // or at 4096 or more above it.
    EXPECT_TRUE(at < static_cast<const char*>(outerMemory) || at >= static_cast<const char*>(outerMemory) + 4096);

    cDynamicMemPool bare("Bare", 1u << 16, 0, 1.0f);
    EXPECT_EQ(source->Copy(&bare, nullptr), nullptr) << "a pool without a factory makes no copies";
}

TEST_F(cFactoryTest, ObjectsCreatedWithASizeLiveInABlockOfThatSize) {
    const unsigned int before = Used();
    cObject* placeholder = set->CreateObject(tThing::Type(), cGUID(6, 1), false, 2048, true);
    ASSERT_NE(placeholder, nullptr);
    // The whole requested size is taken from the pool, however small the object is.
    EXPECT_GE(Used(), before + 2048);
    EXPECT_GT(placeholder->GetMemorySize(), 0u);
    cObject* loose = set->CreateObject(tThing::Type(), cGUID(6, 2), false, 0, false);
    EXPECT_EQ(loose->GetMemorySize(), 0u);
    set->FindGroup(tThing::Type())->RemoveAll();
    // Removing the objects must give back the sized block as well as the loose object, down to the
    // starting figure.
    EXPECT_EQ(Used(), before);
}

// A thing class registered without a factory, as data can name one.
class tUnmade : public tThing {
    cDECLARE_TYPE(tUnmade)
    explicit tUnmade(cBase* owner) : tThing(owner) {}
};
cDEFINE_TYPE_NO_FACTORY(tUnmade, tThing, 0xFFE70041u, "Unmade", nullptr, nullptr, 4, 0);

TEST_F(cFactoryTest, AnObjectThatCannotBeMadeGivesItsBlockBack) {
    const unsigned int before = Used();
    // One size is far too small to hold the object and one is ample. In both cases the used size
    // must return to its starting figure after the refusal.
    for (unsigned int size : {1u, 2048u}) {
        EXPECT_EQ(set->CreateObject(tUnmade::Type(), cGUID(6, 4), false, size, false), nullptr);
        EXPECT_EQ(Used(), before) << "block of " << size;
    }
    // Code can still make one.
    cBase* made = tUnmade::New(&pool, nullptr);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetType(), tUnmade::Type());
    delete made;
}

// --- Reading ------------------------------------------------------------------------------

// A tSet block: the factory block, two null roots, and the group list `groups`.
std::vector<uint8_t> SetData(bool packed, const std::function<void(DataFileWriter&)>& groups) {
    // The magic and the form of the references have to agree, so the same flag picks both.
    DataFileWriter w(packed ? fixture::kPackedDataMagic : fixture::kDataMagic);
    // The outer block belongs to the set and the inner one to the factory; the inner is closed
    // after the object data, and the rest lies directly in the set's block.
    w.Begin(1).Begin(1);
    WriteObjectBlock(w, "The Set");
    w.End();
    WriteRef(w, NullRef(), packed);
    WriteRef(w, NullRef(), packed);
    if (groups)
        groups(w);
    else
        w.S32(0);
    // The sentinel lies just past the set's block, so a test can read on and see where the reader
    // stopped.
    w.End().U32(kSentinel);
    return w.Finish();
}

TEST_F(cFactoryTest, ReadingUnpackedDataEmptiesTheGroupsAndPackedDataKeepsThem) {
    for (bool packed : {true, false}) {
        // The flag serves as the low half of the GUID, 1 for packed and 0 for unpacked, so the two
        // rounds use different objects.
        tThing* t = Add<tThing>(set, cGUID(7, packed));
        const cHandle h(t);
        cFile file;
        ASSERT_TRUE(Open(file, SetData(packed, nullptr)));
        EXPECT_TRUE(set->Read(file, &pool));
        EXPECT_EQ(h.Get() != nullptr, packed) << packed;
        EXPECT_STREQ(set->GetNameRef().Get(), "The Set");
        // The packed round leaves its object in place, so the group is cleared before the next
        // round.
        set->FindGroup(tThing::Type())->RemoveAll();
    }
}

TEST_F(cFactoryTest, GroupListsReadObjectListsAndSkipUnknownGroups) {
    cFile file;
    ASSERT_TRUE(Open(file, SetData(false, [](DataFileWriter& w) {
        w.S32(4);
        w.U8(0);                                                 // an empty entry
        // The type is unknown, so nothing can interpret the contents; the block's extent lets the
        // reader step over them to the next entry.
        w.U8(1).U32(0xFFE7EEEE).Begin(3).S32(1).S32(2).End();    // no such group type: skipped
        w.U8(1).U32(kThingGroupId).Begin(1).Begin(2);            // a list of two references
        w.U8(1);
        WriteRef(w, MakeRef(kPartId, cGUID(8, 1), 0, "Part", true), false);
        // The part is internal, so its data follows its reference in the same file. The thing
        // below is external: only its reference is stored, and its own file does not exist.
        WritePart(w, "Listed Part", NullRef(), 5, false);
        w.U8(1);
        WriteRef(w, MakeRef(kThingId, cGUID(8, 2), 0, "Missing Thing", true), false);
        w.U8(0).End().End();
        w.U8(1).U32(0).Begin(1).Begin(2).U8(0).End().End();      // id 0: an empty list
    })));
    // A missing external object does not fail the read of the set; the failure is recorded on that
    // object.
    EXPECT_TRUE(set->Read(file, &pool));
    unsigned char next[4] = {};
    file.Read(next, 4);
    EXPECT_EQ(next[0], 0x5E) << "read to the end of the set's block, where the sentinel lies";
    EXPECT_EQ(next[3], 0x1F);
    tPart* part = static_cast<tPart*>(set->FindObject(tPart::Type(), cGUID(8, 1), false));
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->m_value, 5);
    EXPECT_TRUE(part->IsRefForced());
    cObject* thing = set->FindObject(tThing::Type(), cGUID(8, 2), false);
    ASSERT_NE(thing, nullptr);
    EXPECT_TRUE(thing->IsRefForced());
    EXPECT_TRUE(thing->DidLoadFail());
    // The object that failed to load stands in under the name from the reference, with a star
    // added.
    EXPECT_STREQ(thing->GetNameRef().Get(), "Missing Thing*");
}

TEST_F(cFactoryTest, AGroupCountTheBlockCannotHoldReadsNothing) {
    cFile file;
    // The count claims 2147483647 groups with a single byte behind it. The read has to fail on the
    // count and not loop over it.
    ASSERT_TRUE(Open(file, SetData(false, [](DataFileWriter& w) { w.S32(0x7FFFFFFF).U8(1); })));
    EXPECT_FALSE(set->Read(file, &pool)) << "the block is damaged";
}

TEST_F(cFactoryTest, LocalisedListsMarkTheirObjectsLanguageSpecific) {
    set->SetGUID(cGUID(0x10C, 0xA1));
    cStr path;
    set->GetLocalizedFilename(&path);
    // Each half of the GUID is written as eight hex digits: 0x10C becomes 0000010C and 0xA1
    // becomes 000000A1.
    EXPECT_STREQ(path, "/Sets/eng/0000010C000000A1.loc");
    EXPECT_FALSE(set->LoadLocalized()) << "no file: nothing to do";

    DataFileWriter w;
    w.Begin(2);
    // The first byte announces a list and the one after the block start an object in it; a zero in
    // either place ends that level. The second list below is therefore present but empty.
    w.U8(1).Begin(1).U8(1);
    WriteRef(w, MakeRef(kPartId, cGUID(9, 1), 0, "Localised", true), false);
    WritePart(w, "Localised Part", NullRef(), 8, false);
    w.U8(0).End();
    w.U8(1).Begin(1).U8(0).End();
    w.U8(0).End();
    disc.Write("Sets/eng/0000010C000000A1.loc", w.Finish());
    EXPECT_TRUE(set->LoadLocalized());
    cObject* part = set->FindObject(tPart::Type(), cGUID(9, 1), false);
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->GetFlags(),
              static_cast<unsigned int>(cObject::kLanguageSpecific | cObject::kRefForced | cObject::kLoaded));
}

// --- Copies of groups and factories ----------------------------------------------------------------

TEST_F(cFactoryTest, GroupsAndFactoriesAreNeverCopied) {
    cGroup* things = set->FindGroup(tThing::Type());
    // A death test runs its statement in a child process, so the set and the other factory are
    // still whole here and can be deleted normally.
    EXPECT_DEATH(things->AssignCopy(set->FindGroup(tPart::Type())), "a group is never copied");
    tSet* other = NewSet(nullptr);
    EXPECT_DEATH(other->AssignCopy(set), "a factory is never copied");
    // Plain assignment halts as well, so the refusal can't be bypassed by leaving out AssignCopy.
    EXPECT_DEATH(*other = *set, "veHalt");
    delete other;
}

}  // namespace
