// The object root and named objects: registration before main, creation by type
// id in a pool with an owner, type tests and dcast, copies, pool-aware deletion,
// owner walks and generated names.
#include "core/cBase.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <string>

#include "core/cMemPool.h"
#include "core/cNamed.h"

namespace {

// Ids far from every engine class.
constexpr unsigned int kAnimalId = 0xFFE10001u;
constexpr unsigned int kDogId = 0xFFE10002u;
constexpr unsigned int kCatId = 0xFFE10003u;
constexpr unsigned int kPuppyId = 0xFFE10004u;
constexpr unsigned int kWideId = 0xFFE10005u;
constexpr unsigned int kBasePlainId = 0xFFE10006u;
constexpr unsigned int kUntouchedId = 0xFFE10007u;

// Shared by the whole program and raised by each tDog destructor, stack objects included, so a
// test that counts deletions must set it to zero first.
int s_baseDestroyed = 0;

class tAnimal : public cNamed {
    cDECLARE_TYPE(tAnimal)
    explicit tAnimal(cBase* owner) : cNamed(owner) {}
    // Being pure virtual, this keeps tAnimal from being instantiated, which is what the
    // abstract-class test relies on when New gives null.
    virtual int Legs() const = 0;
};

class tDog : public tAnimal {
    cDECLARE_TYPE(tDog)
    explicit tDog(cBase* owner) : tAnimal(owner) {}
    // Runs for a tPuppy as well, since a derived destructor goes on to its base's, so deleting one
    // puppy adds exactly one.
    ~tDog() override { ++s_baseDestroyed; }
    int Legs() const override { return 4; }
    // The kind check comes before any change: from a null source or one that is not a tDog,
    // neither name nor barks is touched. It calls cNamed directly because tAnimal has no fields of
    // its own to copy.
    void AssignCopy(const cBase* source) override {
        const tDog* other = dcast<const tDog*>(source);
        if (!other) return;
        cNamed::AssignCopy(source);
        barks = other->barks;
    }
    int barks = 0;
};

class tPuppy : public tDog {
    cDECLARE_TYPE(tPuppy)
    explicit tPuppy(cBase* owner) : tDog(owner) {}
    // The two steps check separately. A plain tDog source still passes its name and barks through
    // the base call, while weeks keeps its old value because the second dcast gives null.
    void AssignCopy(const cBase* source) override {
        tDog::AssignCopy(source);
        if (const tPuppy* other = dcast<const tPuppy*>(source)) weeks = other->weeks;
    }
    int weeks = 0;
};

class tCat : public tAnimal {
    cDECLARE_TYPE(tCat)
    explicit tCat(cBase* owner) : tAnimal(owner) {}
    int Legs() const override { return 4; }
    // Copies the name but not renames, which counts hook calls on this one object.
    void AssignCopy(const cBase* source) override { cNamed::AssignCopy(source); }
    // Lets the naming tests see how often the hook fires; SetName and GenerateName are each
    // expected to fire it once per call.
    void OnNameChanged() override { ++renames; }
    int renames = 0;
};

// Holds a 16-byte-aligned value, so it registers with alignment 16.
class tWide : public cBase {
    cDECLARE_TYPE(tWide)
    explicit tWide(cBase* owner) : cBase(owner) {}
    void AssignCopy(const cBase*) override {}
    // The alignas raises the alignment of the whole class, so the 16 given at registration has to
    // agree with it or New could place the object at a bad address.
    alignas(16) float v[4] = {};
};

// Overrides nothing but what it must: the root behaviour shows through.
class tBasePlain : public cBase {
    cDECLARE_TYPE(tBasePlain) explicit tBasePlain(cBase* owner) : cBase(owner) {}
    void AssignCopy(const cBase*) override {}
};

// Nothing but its registrar ever touches this class.
class tUntouched : public tCat {
    cDECLARE_TYPE(tUntouched)
    explicit tUntouched(cBase* owner) : tCat(owner) {}
};

// The directory, extension and flag set here are meant to be inherited. tDog passes null and 0 and
// is expected to report "Animals", "ani" and external; tPuppy replaces only the extension with
// "pup" and still gets the directory from two levels up.
cDEFINE_TYPE(tAnimal, cNamed, kAnimalId, "Animal", "Animals", "ani", 0, 0x1);
cDEFINE_TYPE(tDog, tAnimal, kDogId, "Dog", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(tPuppy, tDog, kPuppyId, "Puppy", nullptr, "pup", 4, 0);
cDEFINE_TYPE(tCat, tAnimal, kCatId, "Cat", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(tWide, cBase, kWideId, "Wide", nullptr, nullptr, 16, 0);
cDEFINE_TYPE(tBasePlain, cBase, kBasePlainId, "Plain", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(tUntouched, tCat, kUntouchedId, "Untouched", nullptr, nullptr, 4, 0);

class cBaseInPool : public ::testing::Test {
protected:
    // Bytes in use in the fixture's pool; comparing it before and after a step shows whether
    // everything taken was given back.
    unsigned int Used() const { return pool.GetAllocator()->GetUsedSize(); }
    // Declared before owner, so it is destroyed after it. The owner is a plain member outside the
    // pool's memory. Objects a test creates in the pool must be deleted in the test body, while
    // both still exist.
    cDynamicMemPool pool{"cBaseTest", 1u << 16, 0, 1.0f};
    tBasePlain owner{nullptr};
};

TEST(cBaseRegistration, ClassesAreRegisteredBeforeMainParentsFirst) {
    // No code of this program calls tUntouched::Type(): only its static registrar.
    ASSERT_NE(tUntouched::s_pType, nullptr);
    EXPECT_EQ(cType::GetTypeFromId(kUntouchedId), tUntouched::s_pType);
    // Walks up one parent at a time through the static pointers, without calling Type(), so each
    // link must already have been made by the registrars.
    EXPECT_EQ(tUntouched::s_pType->GetParent(), tCat::s_pType);
    EXPECT_EQ(tCat::s_pType->GetParent(), tAnimal::s_pType);
    EXPECT_EQ(tAnimal::s_pType->GetParent(), cNamed::s_pType);
    EXPECT_EQ(cNamed::s_pType->GetParent(), cBase::s_pType);
    EXPECT_STREQ(tUntouched::s_pType->GetName(), "tUntouched");
    EXPECT_STREQ(tUntouched::s_pType->GetFriendlyName(), "Untouched");
}

TEST(cBaseRegistration, CoreRecordsHoldTheirSettings) {
    // Looks the record up by number and then compares it with the class's own, which ties id 1 to
    // cBase. The ASSERT ends the test before a wrong or null record is read.
    const cType* base = cType::GetTypeFromId(1);
    ASSERT_EQ(base, cBase::Type());
    EXPECT_STREQ(base->GetName(), "cBase");
    EXPECT_STREQ(base->GetFriendlyName(), "Base");
    EXPECT_EQ(base->GetParent(), nullptr);
    EXPECT_EQ(base->GetAlignment(), 0);
    EXPECT_EQ(base->GetFlags(), 0u);
    EXPECT_TRUE(base->IsAbstract());

    const cType* named = cType::GetTypeFromId(2);
    ASSERT_EQ(named, cNamed::Type());
    EXPECT_STREQ(named->GetName(), "cNamed");
    EXPECT_STREQ(named->GetFriendlyName(), "Named");
    EXPECT_EQ(named->GetParent(), base);
    EXPECT_EQ(named->GetAlignment(), 4);
    EXPECT_EQ(named->GetDataDirectory(), nullptr);
    EXPECT_FALSE(named->IsAbstract());
}

TEST(cBaseRegistration, AbstractClassesRegisterNoFactoryAndPassSettingsDown) {
    EXPECT_TRUE(tAnimal::Type()->IsAbstract());
    // An abstract type answers null instead of failing, so code that creates objects from a type
    // id has to check the result.
    EXPECT_EQ(tAnimal::New(nullptr, nullptr), nullptr);
    EXPECT_FALSE(tDog::Type()->IsAbstract());
    EXPECT_STREQ(tDog::Type()->GetDataDirectory(), "Animals");
    EXPECT_STREQ(tDog::Type()->GetFileExtension(), "ani");
    EXPECT_TRUE(tDog::Type()->IsExternal());
    EXPECT_STREQ(tPuppy::Type()->GetFileExtension(), "pup");
    EXPECT_STREQ(tPuppy::Type()->GetDataDirectory(), "Animals");
}

TEST_F(cBaseInPool, ObjectsAreCreatedByTypeIdInThePoolWithTheOwner) {
    // The last id, 2, is cNamed itself, which is not abstract and can be created like the others.
    // tAnimal is left out because its New gives null.
    const unsigned int ids[] = {kDogId, kPuppyId, kCatId, kWideId, 2};
    for (unsigned int id : ids) {
        SCOPED_TRACE(id);
        const cType* type = cType::GetTypeFromId(id);
        ASSERT_NE(type, nullptr);
        cBase* object = type->New(&pool, &owner);
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->GetType(), type);
        EXPECT_TRUE(object->IsExactlyA(type));
        EXPECT_EQ(object->GetOwner(), &owner);
        // The pool is found from the address alone; the object is not asked. Deletion depends on
        // the same link to return memory to the right place.
        EXPECT_EQ(cMemPool::GetPoolFromPtr(object), &pool);
        delete object;
    }
}

TEST_F(cBaseInPool, ObjectsAreAlignedForTheirRegisteredAlignment) {
    // Odd-sized blocks in between make a merely 4-aligned address likely.
    for (int i = 0; i < 8; ++i) {
        // The filler grows from 4 to 32 bytes in steps of 4 over the eight rounds, so the next
        // free address shifts each time and an alignment that held by luck would not hold in every
        // round.
        void* filler = pool.GetAllocator()->Malloc(4 + 4 * i, 4, __FILE__, __LINE__);
        cBase* wide = tWide::New(&pool, &owner);
        cBase* dog = tDog::New(&pool, &owner);
        // Placement new on the pool goes round the type's factory, so this path must get the
        // alignment right without the registered value.
        cBase* direct = new (&pool, __FILE__, __LINE__) tDog(&owner);
        ASSERT_NE(wide, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(wide) % 16, 0u) << i;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(dog) % alignof(tDog), 0u) << i;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(direct) % alignof(tDog), 0u) << i;
        delete direct;
        delete dog;
        delete wide;
        pool.GetAllocator()->Free(filler);
    }
    // Zero after all rounds shows that any padding added for alignment is given back too, along
    // with the fillers.
    EXPECT_EQ(Used(), 0u);
}

TEST_F(cBaseInPool, DeletingAnObjectFreesItToItsPool) {
    const unsigned int before = Used();
    s_baseDestroyed = 0;
    cBase* dog = cType::GetTypeFromId(kDogId)->New(&pool, &owner);
    cBase* puppy = tPuppy::New(&pool, &owner);
    // Covers the third way to create an object. Its plain delete must work just like the
    // factory-made ones, as callers can't tell them apart.
    cBase* direct = new (&pool, __FILE__, __LINE__) tDog(&owner);
    EXPECT_GT(Used(), before);
    delete dog;
    delete puppy;  // through the base's virtual destructor
    delete direct;
    // One each for dog, puppy and direct; the puppy counts because its destructor chain passes
    // through tDog.
    EXPECT_EQ(s_baseDestroyed, 3);
    EXPECT_EQ(Used(), before);
}

TEST_F(cBaseInPool, ObjectsFreeToTheirOwnPoolWhicheverPoolIsAtHand) {
    cDynamicMemPool other{"cBaseTestOther", 1u << 14, 0, 1.0f};
    cBase* dog = tDog::New(&other, &owner);
    ASSERT_EQ(cMemPool::GetPoolFromPtr(dog), &other);
    EXPECT_GT(other.GetAllocator()->GetUsedSize(), 0u);
    // Taken before the delete, so the last check would show if the block were wrongly credited to
    // the fixture's pool.
    const unsigned int mine = Used();
    delete dog;
    EXPECT_EQ(other.GetAllocator()->GetUsedSize(), 0u);
    EXPECT_EQ(Used(), mine);
}

TEST(cBaseMemory, ObjectsWithoutAPoolLiveOnTheMainHeapAndAreFreedSafely) {
    s_baseDestroyed = 0;
    cBase* dog = tDog::New(nullptr, nullptr);
    ASSERT_NE(dog, nullptr);
    // Null here means no pool holds the object, and delete must then use the main heap instead of
    // a pool.
    EXPECT_EQ(cMemPool::GetPoolFromPtr(dog), nullptr);
    delete dog;
    EXPECT_EQ(s_baseDestroyed, 1);
}

TEST_F(cBaseInPool, CopyMakesTheSourcesOwnTypeInTheGivenPoolWithTheGivenOwner) {
    tPuppy* puppy = static_cast<tPuppy*>(tPuppy::New(&pool, &owner));
    puppy->SetName("Rex");
    puppy->barks = 3;
    puppy->weeks = 9;
    cDynamicMemPool other{"cBaseTestCopies", 1u << 14, 0, 1.0f};
    tBasePlain otherOwner{nullptr};

    // Copying through a pointer to the const root class hides the static type, so Copy has to find
    // tPuppy from the object itself. A copy made as tDog would lose weeks.
    const cBase* source = puppy;
    cBase* copy = source->Copy(&other, &otherOwner);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, puppy);
    EXPECT_TRUE(copy->IsExactlyA(tPuppy::Type()));
    EXPECT_EQ(copy->GetOwner(), &otherOwner);
    EXPECT_EQ(cMemPool::GetPoolFromPtr(copy), &other);
    tPuppy* typed = dcast<tPuppy*>(copy);
    ASSERT_NE(typed, nullptr);
    EXPECT_STREQ(typed->GetNameRef().Get(), "Rex");
    EXPECT_EQ(typed->barks, 3);
    EXPECT_EQ(typed->weeks, 9);
    // Both objects must go before the end of the test, because the second pool and its owner are
    // locals destroyed there.
    delete copy;
    delete puppy;
}

TEST(cBaseMemory, CopyIntoAPoolWithoutRoomGivesNull) {
    // Sixteen bytes are too few for a tDog, and the tolerate flag turns the failed allocation into
    // a null result. Copy must pass that null on without assigning into it.
    cStaticMemPool tiny("cBaseTestTiny", 16, cMemAllocator::kTolerateFailure);
    tDog dog(nullptr);
    EXPECT_EQ(dog.Copy(&tiny, nullptr), nullptr);
}

TEST(cBaseTypes, IsAWalksTheTreeAndIsExactlyAMatchesOneType) {
    tPuppy puppy(nullptr);
    tCat cat(nullptr);
    tBasePlain plain(nullptr);
    struct Case {
        const cBase* object;
        const cType* type;
        // Holds the expected answers for IsA and IsExactlyA. A sibling fails both tests, an
        // ancestor passes only the first, and a null type fails both without being read.
        bool isA, exactly;
    } cases[] = {
        {&puppy, tPuppy::Type(), true, true},   {&puppy, tDog::Type(), true, false},
        {&puppy, tAnimal::Type(), true, false}, {&puppy, cNamed::Type(), true, false},
        {&puppy, cBase::Type(), true, false},   {&puppy, tCat::Type(), false, false},
        {&cat, tDog::Type(), false, false},     {&cat, tCat::Type(), true, true},
        {&plain, cNamed::Type(), false, false}, {&plain, cBase::Type(), true, false},
        {&puppy, nullptr, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type ? c.type->GetName() : "null");
        EXPECT_EQ(c.object->IsA(c.type), c.isA);
        EXPECT_EQ(c.object->IsExactlyA(c.type), c.exactly);
    }
}

TEST(cBaseTypes, DcastGivesTheObjectOnlyForItsOwnKind) {
    tPuppy puppy(nullptr);
    tCat cat(nullptr);
    cBase* p = &puppy;
    cBase* c = &cat;
    const cBase* cp = &puppy;
    // A cast to an ancestor or to the exact class gives back the same address; a sibling, a null
    // pointer or a parent object gives null, so one null check covers every failure.
    EXPECT_EQ(dcast<tDog*>(p), &puppy);
    EXPECT_EQ(dcast<tAnimal*>(p), &puppy);
    EXPECT_EQ(dcast<const tPuppy*>(cp), &puppy);
    EXPECT_EQ(dcast<tDog*>(c), nullptr);
    EXPECT_EQ(dcast<tPuppy*>(static_cast<cBase*>(nullptr)), nullptr);
    tAnimal* animal = &cat;
    EXPECT_EQ(dcast<tCat*>(animal), &cat);
    EXPECT_EQ(dcast<tDog*>(animal), nullptr);
    // A parent object is not its child.
    tDog dog(nullptr);
    EXPECT_EQ(dcast<tPuppy*>(static_cast<cBase*>(&dog)), nullptr);
}

TEST(cBaseOwners, FirstOwnerStartsAboveTheObject) {
    // Builds the chain leaf, middle, cat, top, where each object is owned by the next and top has
    // no owner.
    tDog top(nullptr);
    tCat cat(&top);
    tDog middle(&cat);
    tDog leaf(&middle);
    // The leaf is a tDog too, yet the answer is middle, since the search skips the object it
    // starts from.
    EXPECT_EQ(leaf.GetFirstOwner(tDog::Type()), &middle);
    EXPECT_EQ(leaf.GetFirstOwner(tCat::Type()), &cat);
    // Derived kinds match as well: middle is a tDog, not exactly a tAnimal, and wins over cat
    // because it is nearer.
    EXPECT_EQ(leaf.GetFirstOwner(tAnimal::Type()), &middle);
    EXPECT_EQ(middle.GetFirstOwner(tDog::Type()), &top);
    EXPECT_EQ(top.GetFirstOwner(tDog::Type()), nullptr);
    EXPECT_EQ(leaf.GetFirstOwner(tWide::Type()), nullptr);
    // Moving leaf directly under top takes cat out of its chain, so the same search for a tCat now
    // runs to the end and gives null.
    leaf.SetOwner(&top);
    EXPECT_EQ(leaf.GetOwner(), &top);
    EXPECT_EQ(leaf.GetFirstOwner(tCat::Type()), nullptr);
}

TEST(cBaseRoot, RootBehaviourOfTheVirtualInterface) {
    tBasePlain plain(nullptr);
    // Filled with text first, so the empty result proves that GetName wrote a terminator and did
    // not just leave the buffer alone.
    char name[8] = "junk";
    plain.GetName(name);
    EXPECT_STREQ(name, "");
    EXPECT_EQ(plain.GetProperties(), nullptr);
    EXPECT_FALSE(plain.IsEditable());
    EXPECT_EQ(plain.GetType(), tBasePlain::Type());

    struct Seen {
        int calls = 0;
        cBase* from = nullptr;
        cBase* to = nullptr;
    } seen;
    auto callback = [](cBase* from, cBase* to, void* user) {
        Seen* s = static_cast<Seen*>(user);
        ++s->calls;
        s->from = from;
        s->to = to;
    };
    tDog from(nullptr);
    // The root class reports itself once: the callback gets the given object as from, the visited
    // object as to, and the user pointer unchanged.
    plain.VisitReferences(0x100000, &from, callback, &seen, 1);
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.from, &from);
    EXPECT_EQ(seen.to, &plain);
    // A null callback must be tolerated; the count staying at 1 shows nothing was called.
    plain.VisitReferences(0x100000, &from, nullptr, &seen, 0);
    EXPECT_EQ(seen.calls, 1);
}

TEST(cBaseRoot, AssignmentKeepsTheTargetsOwner) {
    tBasePlain a(nullptr), b(nullptr);
    tDog source(&a), target(&b);
    source.barks = 5;
    // Assignment copies the fields but not the owner, so the target stays with b. Taking over a as
    // owner would silently move it in the ownership chain.
    target = source;
    EXPECT_EQ(target.barks, 5);
    EXPECT_EQ(target.GetOwner(), &b);
}

TEST(cNamed, NamesAreSetCopiedAndReported) {
    tCat cat(nullptr);
    char out[cName::kSize];
    cat.GetName(out);
    EXPECT_STREQ(out, "");
    cat.SetName("Tom");
    EXPECT_EQ(cat.renames, 1);
    cat.GetName(out);
    EXPECT_STREQ(out, "Tom");

    const std::string longName(40, 'x');
    cat.SetName(longName.c_str());
    cat.GetName(out);
    // A name holds at most 35 characters; the 40 given are cut, not refused.
    EXPECT_EQ(std::string(out), std::string(35, 'x'));

    tCat other(nullptr);
    other.AssignCopy(&cat);
    EXPECT_TRUE(other.GetNameRef() == cat.GetNameRef());
    // A source that is not named leaves the name alone.
    tBasePlain plain(nullptr);
    // The source here is a cBase but not a cNamed, so the kind check must stop the copy before a
    // name is read from it.
    other.AssignCopy(&plain);
    EXPECT_TRUE(other.GetNameRef() == cat.GetNameRef());
}

TEST(cNamed, GeneratedNamesDropTrailingDigitsAndAddThree) {
    // Each stem is what should remain of the base. "A1B22" loses only the 22, as the inner 1 is
    // not trailing. A null base acts like an empty one. The long bases are cut to 32 characters,
    // leaving room for three digits within the 35-character limit.
    struct Case {
        const char* base;
        std::string stem;
    } cases[] = {
        {"Door12", "Door"},
        {"Door", "Door"},
        {"A1B22", "A1B"},
        {"12345", ""},
        {"", ""},
        {nullptr, ""},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdef"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn77", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdef"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.base ? c.base : "null");
        tCat cat(nullptr);
        cat.GenerateName(c.base);
        EXPECT_EQ(cat.renames, 1);
        const std::string name = cat.GetNameRef().Get();
        ASSERT_EQ(name.size(), c.stem.size() + 3);
        EXPECT_EQ(name.substr(0, c.stem.size()), c.stem);
        // Starts just past the stem, so for "Door12" it checks characters 4 to 6.
        for (size_t i = c.stem.size(); i < name.size(); ++i) EXPECT_TRUE(name[i] >= '0' && name[i] <= '9') << name;
    }
}

TEST(cNamed, GeneratedNumbersVary) {
    std::set<std::string> seen;
    tCat cat(nullptr);
    for (int i = 0; i < 50; ++i) {
        // The base is the same in each round, so any difference between names comes from the
        // generated digits.
        cat.GenerateName("Door12");
        seen.insert(cat.GetNameRef().Get());
    }
    // Asks only for two different names in 50, since numbers may repeat and uniqueness is not
    // promised.
    EXPECT_GT(seen.size(), 1u);
}

}  // namespace
