// Type records: registration with inherited settings, the 1,000-type limit,
// lookup in unsigned id order, the tree of types and the factory call.
#include "core/cType.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {

// Registries of their own, so the program's table is never filled up here.
std::unique_ptr<cTypeRegistry> MakeRegistry() { return std::make_unique<cTypeRegistry>(); }

// Registers a type for tests where mostly the id matters. All can share one name, because the
// registry tells types apart by id. A null directory, a null extension and flags 0 mean not given
// and let the parent's values through.
cType* Register(cTypeRegistry& r, unsigned int id, const cType* parent = nullptr, const char* dir = nullptr,
                const char* ext = nullptr, int align = 4, unsigned int flags = 0, cType::cFactoryFn factory = nullptr,
                const char* name = "t") {
    return r.InitializeType(name, "T", id, parent, factory, dir, ext, align, flags);
}

}  // namespace

// The second call differs in each argument except id, parent and factory, so a field it overwrote
// would show. The caller gets the first record back rather than null, and the count stays at 1.
TEST(cTypeRegistry, DuplicateIdKeepsFirstRecord) {
    auto r = MakeRegistry();
    cType* first = r->InitializeType("First", "First One", 10, nullptr, nullptr, "DirA", "a", 4, 0x5);
    ASSERT_NE(first, nullptr);
    cType* second = r->InitializeType("Second", "Second One", 10, nullptr, nullptr, "DirB", "b", 16, 0x2);
    EXPECT_EQ(second, first);
    EXPECT_EQ(r->GetNumTypes(), 1);
    EXPECT_STREQ(first->GetName(), "First");
    EXPECT_STREQ(first->GetFriendlyName(), "First One");
    EXPECT_STREQ(first->GetDataDirectory(), "DirA");
    EXPECT_STREQ(first->GetFileExtension(), "a");
    EXPECT_EQ(first->GetAlignment(), 4);
    EXPECT_EQ(first->GetFlags(), 0x5u);
    EXPECT_EQ(r->GetTypeFromId(10), first);
}

TEST(cTypeRegistry, SubclassesInheritDirectoryExtensionAndFlagsButNotAlignment) {
    auto r = MakeRegistry();
    cType* root = Register(*r, 1, nullptr, nullptr, nullptr, 0, 0);
    cType* textures = Register(*r, 10, root, "Textures", "txr", 16, 0x5);
    // Flags 0 counts as not given, so a child cannot clear its parent's flags by passing 0. Flags
    // that are given replace the parent's whole: 0x2 under 0x5 gives 0x2, not 0x7. Alignment is
    // taken as passed, so a child asking for 4 gets 4 under a parent of 16.
    struct Case {
        const char* what;
        const char* dir;
        const char* ext;
        int align;
        unsigned int flags;
        const char* wantDir;
        const char* wantExt;
        unsigned int wantFlags;
    } cases[] = {
        {"nothing given", nullptr, nullptr, 4, 0, "Textures", "txr", 0x5},
        {"abstract keeps its 0", nullptr, nullptr, 0, 0, "Textures", "txr", 0x5},
        {"own directory only", "Maps", nullptr, 4, 0, "Maps", "txr", 0x5},
        {"own extension only", nullptr, "msh", 16, 0, "Textures", "msh", 0x5},
        {"own flags replace the parent's", nullptr, nullptr, 4, 0x2, "Textures", "txr", 0x2},
    };
    // Each case needs a fresh id, or registration would return an earlier record and ignore the
    // settings.
    unsigned int id = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cType* t = Register(*r, id++, textures, c.dir, c.ext, c.align, c.flags);
        ASSERT_NE(t, nullptr);
        EXPECT_STREQ(t->GetDataDirectory(), c.wantDir);
        EXPECT_STREQ(t->GetFileExtension(), c.wantExt);
        EXPECT_EQ(t->GetFlags(), c.wantFlags);
        EXPECT_EQ(t->GetAlignment(), c.align);
        EXPECT_EQ(t->GetParent(), textures);
    }
    // Inherited settings pass down a whole chain; a root gives none.
    cType* child = Register(*r, 200, textures, nullptr, nullptr, 4, 0);
    cType* grandchild = Register(*r, 201, child, nullptr, nullptr, 4, 0);
    EXPECT_STREQ(grandchild->GetDataDirectory(), "Textures");
    EXPECT_STREQ(grandchild->GetFileExtension(), "txr");
    EXPECT_EQ(grandchild->GetFlags(), 0x5u);
    EXPECT_EQ(root->GetDataDirectory(), nullptr);
    EXPECT_EQ(root->GetFileExtension(), nullptr);
    EXPECT_EQ(root->GetFlags(), 0u);
}

TEST(cTypeRegistry, LargeIdsSortAfterSmallOnesAndAreFound) {
    auto r = MakeRegistry();
    // 0x80000000 goes in first, so the repeated lookup of it in the loop must succeed while later
    // ids are placed on either side. Compared as a signed number it would be the smallest and sort
    // ahead of 1.
    const unsigned int ids[] = {0x80000000u, 5, 0xFFFFFFFFu, 1, 0x7FFFFFFFu, 800, 3776653898u, 171};
    for (unsigned int id : ids) {
        ASSERT_NE(Register(*r, id), nullptr);
        // Lookups in between registrations see every record made so far.
        EXPECT_NE(r->GetTypeFromId(id), nullptr);
        EXPECT_NE(r->GetTypeFromId(0x80000000u), nullptr);
    }
    const unsigned int ascending[] = {1, 5, 171, 800, 0x7FFFFFFFu, 0x80000000u, 3776653898u, 0xFFFFFFFFu};
    ASSERT_EQ(r->GetNumTypes(), 8);
    for (int i = 0; i < 8; ++i) {
        ASSERT_NE(r->GetTypeByIndex(i), nullptr);
        EXPECT_EQ(r->GetTypeByIndex(i)->GetTypeId(), ascending[i]) << i;
        EXPECT_EQ(r->GetTypeFromId(ascending[i])->GetTypeId(), ascending[i]);
    }
    EXPECT_EQ(r->GetTypeByIndex(-1), nullptr);
    EXPECT_EQ(r->GetTypeByIndex(8), nullptr);
    // These ids fall in the gaps: 0 is below the smallest, 2 and 172 are just above 1 and 171, and
    // the others lie right beside ids that exist, so a search that settles for the nearest record
    // would be caught.
    for (unsigned int missing : {0u, 2u, 172u, 0x7FFFFFFEu, 0x80000001u, 0xFFFFFFFEu})
        EXPECT_EQ(r->GetTypeFromId(missing), nullptr) << missing;
}

TEST(cTypeRegistry, ThousandthRegistrationWorksAndTheNextIsRefused) {
    auto r = MakeRegistry();
    EXPECT_EQ(r->GetTypeFromId(7), nullptr);  // empty table
    // 1,000 distinct ids over the whole unsigned range, in shuffled order.
    std::vector<unsigned int> ids;
    // The step keeps the ids distinct without wrapping: the last is 999 * 4294967 + 1 =
    // 4290672034, below 2^32.
    for (unsigned int i = 0; i < 1000; ++i) ids.push_back(i * 4294967u + (i & 1));
    std::mt19937 rng(12345);
    std::shuffle(ids.begin(), ids.end(), rng);
    std::vector<const cType*> records;
    for (unsigned int id : ids) {
        cType* t = Register(*r, id);
        ASSERT_NE(t, nullptr) << "registration " << records.size() + 1;
        records.push_back(t);
    }
    EXPECT_EQ(r->GetNumTypes(), 1000);
    // 0xFFFFFFF0 is above the largest id used, so it is not a duplicate; the refusal comes from
    // the full table alone.
    EXPECT_EQ(Register(*r, 0xFFFFFFF0u), nullptr);
    EXPECT_EQ(r->GetNumTypes(), 1000);
    EXPECT_EQ(r->GetTypeFromId(0xFFFFFFF0u), nullptr);

    for (size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(r->GetTypeFromId(ids[i]), records[i]) << ids[i];
    std::vector<unsigned int> sorted = ids;
    std::sort(sorted.begin(), sorted.end());
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(r->GetTypeByIndex(i)->GetTypeId(), sorted[i]) << i;
    // Records never move: each one is still where registration put it.
    for (size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(records[i]->GetTypeId(), ids[i]);
}

TEST(cTypeRegistry, ChildrenFormARingInRegistrationOrder) {
    auto r = MakeRegistry();
    cType* parent = Register(*r, 50);
    EXPECT_EQ(parent->GetFirstChild(), nullptr);
    EXPECT_EQ(parent->GetNextSibling(), parent);  // alone, it points to itself
    EXPECT_EQ(parent->GetPrevSibling(), parent);

    // Registered out of id order, so the ring cannot be the sorted table's order.
    cType* a = Register(*r, 90, parent);
    cType* b = Register(*r, 60, parent);
    cType* c = Register(*r, 70, parent);
    cType* other = Register(*r, 51);
    // A child of another parent, registered after the three above, must form a ring of its own and
    // leave theirs as it was.
    cType* d = Register(*r, 80, other);

    EXPECT_EQ(parent->GetFirstChild(), a);
    // Repeating a at the end closes the ring: the last pass checks that c leads on to a and that a
    // leads back to c.
    const cType* forward[] = {a, b, c, a};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(forward[i]->GetNextSibling(), forward[i + 1]) << i;
        EXPECT_EQ(forward[i + 1]->GetPrevSibling(), forward[i]) << i;
    }
    EXPECT_EQ(other->GetFirstChild(), d);
    EXPECT_EQ(d->GetNextSibling(), d);
    EXPECT_EQ(a->GetFirstChild(), nullptr);
}

// A type counts as derived from itself. The walk goes up only, so mid is not derived from leaf,
// and siblings do not match although they share root. A null argument gives false and does not
// match the end of the chain.
TEST(cTypeRegistry, DerivationWalksTheParentChain) {
    auto r = MakeRegistry();
    cType* root = Register(*r, 1);
    cType* mid = Register(*r, 2, root);
    cType* leaf = Register(*r, 3, mid);
    cType* sibling = Register(*r, 4, root);
    EXPECT_TRUE(leaf->IsDerivedFrom(leaf));
    EXPECT_TRUE(leaf->IsDerivedFrom(mid));
    EXPECT_TRUE(leaf->IsDerivedFrom(root));
    EXPECT_FALSE(mid->IsDerivedFrom(leaf));
    EXPECT_FALSE(leaf->IsDerivedFrom(sibling));
    EXPECT_FALSE(sibling->IsDerivedFrom(mid));
    EXPECT_FALSE(leaf->IsDerivedFrom(nullptr));
}

TEST(cTypeRegistry, FlagQueriesReadTheirBits) {
    auto r = MakeRegistry();
    // 0x1 marks external and 0x10 managed external, each read on its own: 0x31 has both. Either
    // 0x10 or 0x20 rules out automatic groups, so 0x20 alone blocks them while 0x5 and 0x186 do
    // not.
    struct Case {
        unsigned int flags;
        bool external, managedExternal, autoGroup;
    } cases[] = {
        {0x1, true, false, true},   {0x10, false, true, true},  {0x20, false, false, false},
        {0x5, true, false, true},   {0x31, true, true, false},  {0x2 | 0x4 | 0x80 | 0x100, false, false, true},
    };
    unsigned int id = 1;
    for (const Case& c : cases) {
        cType* t = Register(*r, id++, nullptr, nullptr, nullptr, 4, c.flags);
        EXPECT_EQ(t->IsExternal(), c.external) << std::hex << c.flags;
        EXPECT_EQ(t->IsManagedTypeExternal(), c.managedExternal) << std::hex << c.flags;
        EXPECT_EQ(t->CanAutoCreateGroup(), c.autoGroup) << std::hex << c.flags;
        EXPECT_EQ(t->GetFlags(), c.flags);  // other bits are kept as given
    }
}

namespace {

cMemPool* s_seenPool;
cBase* s_seenOwner;
int s_factoryCalls;
// Only the address of this buffer is used. No cBase is built in it, so the returned pointer may be
// compared but not followed.
alignas(8) unsigned char s_madeObject[8];

cBase* RecordingFactory(cMemPool* pool, cBase* owner) {
    s_seenPool = pool;
    s_seenOwner = owner;
    ++s_factoryCalls;
    return reinterpret_cast<cBase*>(s_madeObject);
}

}  // namespace

TEST(cTypeRegistry, NewCallsTheFactoryAndAbstractTypesMakeNothing) {
    auto r = MakeRegistry();
    cType* concrete = Register(*r, 1, nullptr, nullptr, nullptr, 4, 0, &RecordingFactory);
    // Its parent has a factory, so being abstract shows that the factory is not inherited the way
    // directory, extension and flags are.
    cType* abstract = Register(*r, 2, concrete, nullptr, nullptr, 0, 0, nullptr);
    EXPECT_FALSE(concrete->IsAbstract());
    EXPECT_TRUE(abstract->IsAbstract());

    // Two different made-up addresses are enough to show that pool and owner arrive unchanged and
    // in the right order. They must not be dereferenced.
    auto* pool = reinterpret_cast<cMemPool*>(0x1000);
    auto* owner = reinterpret_cast<cBase*>(0x2000);
    s_factoryCalls = 0;
    EXPECT_EQ(concrete->New(pool, owner), reinterpret_cast<cBase*>(s_madeObject));
    EXPECT_EQ(s_factoryCalls, 1);
    EXPECT_EQ(s_seenPool, pool);
    EXPECT_EQ(s_seenOwner, owner);
    EXPECT_EQ(abstract->New(pool, owner), nullptr);
    EXPECT_EQ(s_factoryCalls, 1);
}
