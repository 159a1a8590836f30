// Reference records: their layout in each version, packed and unpacked, and how a
// record resolves: an object found, one loaded at once (inline or from its own
// file), a placeholder, or nothing; and the memory blocks objects are built in.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "core/cDynamicMemAllocator.h"
#include "core/cFile.h"
#include "core/cHandle.h"
#include "core/cReadBlock.h"
#include "tests/core/ObjectTestTypes.h"

using namespace objtest;

namespace {

// A type whose id fits the 16-bit kind of the older records.
constexpr unsigned int kOldThingId = 30042;
// Older records store the kind in 16 bits and carry no separate type id, so a type needs a small
// id to be named by one. It adds nothing to tThing but that id.
class tOldThing : public tThing {
    cDECLARE_TYPE(tOldThing)
    explicit tOldThing(cBase* owner) : tThing(owner) {}
};
cDEFINE_TYPE(tOldThing, tThing, kOldThingId, "Old Thing", nullptr, nullptr, 4, 0);

class cReferenceTest : public ObjectTest {
protected:
    // Records resolve through the factory of the pool they are read into, so the set must be
    // installed in the pool before the first read. The groups are looked up once, and the set owns
    // them.
    void SetUp() override {
        ObjectTest::SetUp();
        set = static_cast<tSet*>(tSet::New(&pool, nullptr));
        set->CreateGroups(false, false, false, AddTestGroups);
        pool.SetFactory(set);
        things = set->FindGroup(tThing::Type());
        parts = set->FindGroup(tPart::Type());
    }
    // The set goes first, while the base fixture is still up, and its groups go with it. Its
    // destructor must also detach it from the pool, or the pool would keep a dangling factory.
    void TearDown() override {
        delete set;
        EXPECT_EQ(pool.GetFactory(), nullptr) << "a deleted factory is no pool's factory";
        ObjectTest::TearDown();
    }

    // Writes a block holding the record, whatever `after` adds, and a sentinel; reads
    // the record into the handle and checks that the sentinel comes next.
    template <typename H>
    void ReadRecord(bool packed, const Ref& ref, H& handle,
                    const std::function<void(DataFileWriter&)>& after = {}, cMemPool* readPool = nullptr) {
        // The file's magic number and the layout of the record must agree, so the same flag drives
        // both.
        DataFileWriter w(packed ? fixture::kPackedDataMagic : fixture::kDataMagic);
        w.Begin(1);
        WriteRef(w, ref, packed);
        // Inline data comes directly after its record, so the reader must have consumed or skipped
        // exactly this much when it gets to the sentinel.
        if (after) after(w);
        w.U32(kSentinel).End();
        disc.Write("r.dat", w.Finish());
        cFile file;
        // A fatal failure in here leaves the helper but not the test, and the handle then keeps
        // the value it came in with.
        ASSERT_TRUE(file.Open("r.dat"));
        cReadBlock block(file);
        handle.Read(block, readPool ? readPool : &pool);
        uint32_t next = 0;
        // Reading too little would find the rest of the record or of the inline data here, and
        // reading too much would miss the sentinel.
        block.Read(next);
        EXPECT_EQ(next, kSentinel) << "the record and what belongs to it were not read exactly";
    }

    // A tThing block carried inline.
    static std::function<void(DataFileWriter&)> InlineThing(const std::string& name, int value, bool packed) {
        // Captures by copy because the writer runs later, inside ReadRecord, when the string
        // passed in may be gone.
        return [=](DataFileWriter& w) { WriteThing(w, name, NullRef(), value, packed); };
    }

    // Makes an object directly, with no record involved. Tests use it to fill a handle beforehand,
    // so that a handle left alone can be told from one set to null.
    tThing* AddThing(const cGUID& guid) {
        return static_cast<tThing*>(things->CreateObject(tThing::Type(), guid, &pool, false, false));
    }

    tSet* set = nullptr;
    cGroup* things = nullptr;
    cGroup* parts = nullptr;
};

// --- Layout -----------------------------------------------------------------------------------

TEST_F(cReferenceTest, NullRecordsTakeKindVersionAndInVersionTwoTheTypeId) {
    tThing* keep = AddThing(cGUID(1, 1));
    for (int version = 0; version <= 2; ++version) {
        DataFileWriter w;
        w.Begin(1);
        // Taken after the block has begun, so the size measured is that of the record alone.
        const size_t start = w.Pos();
        WriteRef(w, NullRef(version), false);
        const size_t size = w.Pos() - start;
        // Kind and version take two bytes each, which makes 4. Version 2 adds a four-byte type id,
        // even for a null record, which makes 8.
        EXPECT_EQ(size, version == 2 ? 8u : 4u) << version;
        cHandle h(keep);
        ReadRecord(false, NullRef(version), h);
        EXPECT_EQ(h.Get(), keep) << "a null record leaves the handle as it was";
    }
}

TEST_F(cReferenceTest, OlderRecordsTakeTheTypeFromTheKindAndVersionZeroHasNoMemorySize) {
    for (int version = 0; version <= 1; ++version) {
        cHandle h;
        // The version is part of the GUID, so the second pass cannot simply find the object that
        // the first one made.
        Ref ref = MakeRef(kOldThingId, cGUID(0x42, version), 256, "Old", true, version);
        ReadRecord(false, ref, h);  // the sentinel shows where the record ended
        cObject* o = h.Get();
        ASSERT_NE(o, nullptr) << version;
        EXPECT_EQ(o->GetType(), tOldThing::Type());
        EXPECT_TRUE(o->DidLoadFail()) << "no file for it";
        // Both records ask for 256 bytes, but version 0 has no field to carry the number, so its
        // object is made without a reservation.
        EXPECT_EQ(o->GetMemorySize() != 0, version == 1) << "version 0 reserves nothing";
    }
    // An unregistered kind: the record is still read to its end.
    cHandle h;
    ReadRecord(false, MakeRef(42, cGUID(1, 2), 0, "Nobody", false, 0), h);
    EXPECT_TRUE(h.IsNull());
}

TEST_F(cReferenceTest, RecordsOfUnknownVersionsDamageTheirBlock) {
    DataFileWriter w;
    // The record is laid out by hand: kind 0, then version 3, which no reader knows. Its length
    // cannot be known either, so the block is marked as damaged instead of being read on from a
    // guessed position.
    w.Begin(1).S16(0).S16(3).U32(kThingId).U32(kSentinel).End();
    disc.Write("r.dat", w.Finish());
    cFile file;
    ASSERT_TRUE(file.Open("r.dat"));
    cReadBlock block(file);
    cHandle h;
    h.Read(block, &pool);
    EXPECT_TRUE(h.IsNull());
    EXPECT_TRUE(block.IsDamaged());
}

// --- Resolution ---------------------------------------------------------------------------------

TEST_F(cReferenceTest, AMissingFileGivesAPlaceholderNamedAfterTheRecord) {
    cHandle h;
    ReadRecord(false, MakeRef(kThingId, cGUID(0xAA, 0xBB), 0, "ABCDEFGHIJKLMNOPQRSTUVWXYZ", true), h);
    cObject* o = h.Get();
    ASSERT_NE(o, nullptr);
    EXPECT_STREQ(o->GetNameRef().Get(), "ABCDEFGHIJKLMNOPQR*");
    // The loaded flag is set together with the failure, since loading was tried. A placeholder for
    // an object not asked for now has the failure without the loaded flag.
    EXPECT_EQ(o->GetFlags(), static_cast<unsigned int>(cObject::kLoaded | cObject::kLoadFailed));
    EXPECT_EQ(o->GetGUID(), cGUID(0xAA, 0xBB));
    EXPECT_EQ(o->GetOwner(), things);
    EXPECT_EQ(things->GetCount(), 1);
}

TEST_F(cReferenceTest, AnExternalObjectLoadsFromItsOwnFile) {
    const cGUID guid(0xCC, 0xDD);
    // The file must be on the disc under the name built from type and GUID before the record is
    // read, as the object is loaded during that read.
    disc.Write(DiscName(tThing::Type(), guid), ObjectFile(false, kThingId, guid, "Own", 0, [](DataFileWriter& w) {
                   WriteThing(w, "Own File", NullRef(), 31, false);
               }));
    cHandleT<tThing> h;
    ReadRecord(false, MakeRef(kThingId, guid, 0, "Ignored", true), h);
    ASSERT_NE(h.Get(), nullptr);
    EXPECT_EQ(h->m_value, 31);
    // The name comes from the object's own data and replaces the one in the record, which matters
    // only for a placeholder.
    EXPECT_STREQ(h->GetNameRef().Get(), "Own File");
    EXPECT_EQ(h->GetFlags(), static_cast<unsigned int>(cObject::kLoaded));
}

// Records that load or create nothing, and what they leave behind them.
TEST_F(cReferenceTest, RecordsThatResolveToNothingLeaveTheHandleAndReadToTheirEnd) {
    struct Case {
        const char* what;
        bool packed;
        Ref ref;
        // Says whether an inline block follows the record. The two unpacked rows of unknown type
        // differ only in this, so the reader has to notice for itself whether there is a block to
        // skip.
        bool withBlock;
    } cases[] = {
        {"external, unpacked, not now", false, MakeRef(kThingId, cGUID(3, 1), 64, "X", false), false},
        {"packed, no reservation, now", true, MakeRef(kThingId, cGUID(3, 2), 0, "", true), true},
        {"packed, no reservation, later", true, MakeRef(kThingId, cGUID(3, 3), 0, "", false), false},
        {"unknown type, packed, now", true, MakeRef(0xFFE7FFFF, cGUID(3, 4), 64, "", true), true},
        {"unknown type, unpacked, now, data", false, MakeRef(0xFFE7FFFF, cGUID(3, 5), 64, "X", true), true},
        {"unknown type, unpacked, now, none", false, MakeRef(0xFFE7FFFF, cGUID(3, 6), 64, "X", true), false},
        {"a type no group manages", true, MakeRef(cObject::Type()->GetTypeId(), cGUID(3, 7), 64, "", true), true},
    };
    tThing* keep = AddThing(cGUID(1, 1));
    for (const Case& c : cases) {
        // Starts out filled, since a record that resolves to nothing must leave the old target in
        // place and not clear it.
        cHandle h(keep);
        ReadRecord(c.packed, c.ref, h, c.withBlock ? InlineThing("Inline", 5, c.packed) : nullptr);
        EXPECT_EQ(h.Get(), keep) << c.what;
        // The one object counted is the one made before the loop.
        EXPECT_EQ(things->GetCount(), 1) << c.what << ": nothing may be created";
    }
}

// A pool without a factory has no groups to look in or create in. The first record still brings an
// inline block, which has to be skipped for the sentinel to be found.
TEST_F(cReferenceTest, RecordsInAPoolWithoutAFactoryResolveToNothing) {
    cDynamicMemPool bare("Bare", 1u << 16, 0, 1.0f);
    cHandle h;
    ReadRecord(true, MakeRef(kThingId, cGUID(4, 1), 64, "", true), h, InlineThing("Inline", 5, true), &bare);
    EXPECT_TRUE(h.IsNull());
    ReadRecord(false, MakeRef(kPartId, cGUID(4, 2), 64, "P", false), h, nullptr, &bare);
    EXPECT_TRUE(h.IsNull());
}

TEST_F(cReferenceTest, LaterObjectsInsideTheDataBecomePlaceholders) {
    // Not loaded now, but carried inside the data (an internal type, or a packed
    // file): a placeholder stands in, listed as forced.
    cHandle h;
    ReadRecord(false, MakeRef(kPartId, cGUID(5, 1), 0, "The Part Of A Long Name", false), h);
    cObject* p = h.Get();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetOwner(), parts);
    // Forced and failed but not loaded: the object has not been asked for yet, so no load was
    // tried.
    EXPECT_EQ(p->GetFlags(), static_cast<unsigned int>(cObject::kRefForced | cObject::kLoadFailed));
    EXPECT_STREQ(p->GetNameRef().Get(), "The Part Of A Long*");

    // The same handle now moves from the part to the thing. Packed records carry no name, so the
    // placeholder's name is the star alone.
    ReadRecord(true, MakeRef(kThingId, cGUID(5, 2), 128, "", false), h);
    cObject* t = h.Get();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->GetFlags(), static_cast<unsigned int>(cObject::kRefForced | cObject::kLoadFailed));
    EXPECT_STREQ(t->GetNameRef().Get(), "*");
}

TEST_F(cReferenceTest, ObjectsLoadedNowAreReadInlineWhenPackedOrInternal) {
    cHandleT<tThing> thing;
    ReadRecord(true, MakeRef(kThingId, cGUID(6, 1), 512, "", true), thing, InlineThing("Packed", 11, true));
    ASSERT_NE(thing.Get(), nullptr);
    EXPECT_EQ(thing->m_value, 11);
    EXPECT_STREQ(thing->GetNameRef().Get(), "Packed");
    // The forced flag marks types kept inside other data. tThing can have its own file, so being
    // inline in a packed file does not set it, while the part below has it even when fully loaded.
    EXPECT_EQ(thing->GetFlags(), static_cast<unsigned int>(cObject::kLoaded)) << "not forced, not failed";
    EXPECT_GT(thing->GetMemorySize(), 0u);
    // The size noted for the object may be less than the 512 bytes reserved, but never more.
    EXPECT_LE(thing->GetMemorySize(), 512u);

    cHandleT<tPart> part;
    ReadRecord(false, MakeRef(kPartId, cGUID(6, 2), 0, "P", true), part, [](DataFileWriter& w) {
        WritePart(w, "Internal", NullRef(), 12, false);
    });
    ASSERT_NE(part.Get(), nullptr);
    EXPECT_EQ(part->m_value, 12);
    EXPECT_EQ(part->GetFlags(), static_cast<unsigned int>(cObject::kLoaded | cObject::kRefForced));
    EXPECT_EQ(part->GetMemorySize(), 0u) << "no reservation, no block";
}

TEST_F(cReferenceTest, AnInlineObjectThatFailsToReadStaysAPlaceholder) {
    cHandle h;
    ReadRecord(true, MakeRef(kThingId, cGUID(7, 1), 256, "", true), h, [](DataFileWriter& w) {
        // The failed object keeps its placeholder state, and the sentinel check in ReadRecord
        // shows that the unread block was skipped to its end.
        w.Begin(5).S32(0).End();  // a version tThing does not read
    });
    cObject* o = h.Get();
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->GetFlags(), static_cast<unsigned int>(cObject::kLoaded | cObject::kLoadFailed));
    EXPECT_STREQ(o->GetNameRef().Get(), "*") << "packed records carry no name";
}

TEST_F(cReferenceTest, AFoundObjectIsTakenAndItsInlineCopySkipped) {
    tThing* existing = AddThing(cGUID(8, 1));
    existing->m_value = 1;
    cHandle h;
    ReadRecord(true, MakeRef(kThingId, cGUID(8, 1), 256, "", true), h, InlineThing("Copy", 99, true));
    EXPECT_EQ(h.Get(), existing);
    // Would be 99 if the inline copy had been read over the existing object. The copy is skipped
    // as a whole, so whatever was changed since loading stays.
    EXPECT_EQ(existing->m_value, 1);
    EXPECT_EQ(things->GetCount(), 1);
    // An unpacked record of an external object has no inline copy to skip.
    ReadRecord(false, MakeRef(kThingId, cGUID(8, 1), 0, "Name", true), h);
    // The record was read without any data after it. Had the reader tried to skip a copy here too,
    // it would have swallowed the sentinel.
    EXPECT_EQ(h.Get(), existing);
}

TEST_F(cReferenceTest, TypedHandlesRefuseObjectsOfAnotherClass) {
    tThing* existing = AddThing(cGUID(9, 1));
    tPart* part = static_cast<tPart*>(parts->CreateObject(tPart::Type(), cGUID(9, 2), &pool, false, false));
    cHandleT<tPart> h(part);
    ReadRecord(true, MakeRef(kThingId, cGUID(9, 1), 64, "", false), h);
    EXPECT_EQ(h.Get(), part) << "a record naming a thing leaves a part handle as it was";
    cHandle plain;
    // The same record is read into an untyped handle, which takes the object. So the lookup
    // worked, and it was the part handle's type that refused.
    ReadRecord(true, MakeRef(kThingId, cGUID(9, 1), 64, "", false), plain);
    EXPECT_EQ(plain.Get(), existing);
}

TEST_F(cReferenceTest, SkipReadStillCreatesWhatTheRecordAsks) {
    DataFileWriter w;
    w.Begin(1);
    WriteRef(w, MakeRef(kPartId, cGUID(10, 1), 0, "Skipped", false), false);
    w.U32(kSentinel).End();
    disc.Write("r.dat", w.Finish());
    cFile file;
    ASSERT_TRUE(file.Open("r.dat"));
    cReadBlock block(file);
    // No handle takes the result, but the record is resolved all the same, so the part exists
    // afterwards and later references can find it.
    cHandle::SkipRead(block, &pool);
    uint32_t next = 0;
    block.Read(next);
    EXPECT_EQ(next, kSentinel);
    EXPECT_NE(parts->FindObject(cGUID(10, 1)), nullptr);
}

// --- Placeholders of a parent data set ---------------------------------------------------------

// A map and one of its regions: the region's data set is a child factory in a pool
// of its own, with groups of its own.
class cPlaceholderTest : public cReferenceTest {
protected:
    // Sets up the region as a child of the map's set, with its own pool. The caller must delete it
    // before the test ends, since TearDown deletes the parent set.
    tSet* LoadRegion() {
        tSet* region = static_cast<tSet*>(tSet::New(&regionPool, set));
        region->CreateGroups(false, false, false, AddTestGroups);
        regionPool.SetFactory(region);
        return region;
    }
    // The map's data names the region's part before the region is loaded: a
    // placeholder in the map.
    tPart* MapNamesPart(cHandleT<tPart>& named) {
        // Not to be loaded now, and of an internal type, so a placeholder is made. This has to run
        // before the region is loaded, because afterwards the handle would lead to the loaded
        // object instead.
        ReadRecord(false, MakeRef(kPartId, kBell, 0, "Bell", false), named);
        return named.Get();
    }
    // The region's group list carries the part inline.
    void RegionCarriesPart(cHandle& h, int value) {
        // Reading into regionPool is what makes the region's set the factory. The record asks for
        // loading now and brings the data, the combination that can replace a placeholder.
        ReadRecord(false, MakeRef(kPartId, kBell, 0, "Bell", true), h,
                   [value](DataFileWriter& w) { WritePart(w, "Bell", NullRef(), value, false); }, &regionPool);
    }

    // The map and the region use this one GUID, which is how the loaded part is recognised as the
    // object the map named.
    static inline const cGUID kBell{0xB, 0xE11};
    cDynamicMemPool regionPool{"Region", 1u << 20, 0, 1.0f};
};

TEST_F(cPlaceholderTest, TheRegionsObjectLoadsAndHandlesToTheMapsPlaceholderReachIt) {
    cHandleT<tPart> named;
    tPart* placeholder = MapNamesPart(named);
    ASSERT_NE(placeholder, nullptr);
    ASSERT_TRUE(placeholder->DidLoadFail());

    // The region is loaded twice, with the values 41 and 42, to show that the placeholder is as
    // good as new after the first region has gone and can be answered for again.
    for (int visit = 1; visit <= 2; ++visit) {
        tSet* region = LoadRegion();
        cHandle h;
        RegionCarriesPart(h, 40 + visit);
        tPart* loaded = dcast<tPart*>(h.Get());
        ASSERT_NE(loaded, nullptr) << visit;
        ASSERT_NE(loaded, placeholder) << visit << ": the inline copy was skipped";
        EXPECT_EQ(loaded->GetOwner(), region->FindGroup(tPart::Type())) << visit << ": it is the region's";
        EXPECT_EQ(loaded->m_value, 40 + visit) << visit;
        EXPECT_STREQ(loaded->GetNameRef().Get(), "Bell") << visit;
        EXPECT_EQ(loaded->GetFlags(), static_cast<unsigned int>(cObject::kLoaded | cObject::kRefForced)) << visit;
        // The handle was filled before the region existed and nobody wrote to it since; what it
        // reaches changed behind it.
        EXPECT_EQ(named.Get(), loaded) << visit << ": the map's handle reaches the data";
        // Lookups by GUID and by key (saves, messages) find the loaded object.
        EXPECT_EQ(cManager::Find(tPart::Type(), kBell), loaded) << visit;
        // The key is built from the placeholder itself, yet leads to the loaded object, so keys
        // taken before the region was loaded still work.
        EXPECT_EQ(cManager::Find(cObjectKey(placeholder)), loaded) << visit;
        // So do the data sets' lookups, the map's (which holds the placeholder) too.
        EXPECT_EQ(set->FindObject(tPart::Type(), kBell, true), loaded) << visit;
        EXPECT_EQ(parts->FindObject(kBell), loaded) << visit;
        EXPECT_EQ(region->FindObject(tPart::Type(), kBell, true), loaded) << visit;
        // A later reference through the map still finds the placeholder, which leads
        // to the loaded object too.
        cHandle later;
        ReadRecord(false, MakeRef(kPartId, kBell, 0, "Bell", false), later);
        EXPECT_EQ(later.Get(), loaded) << visit;
        EXPECT_EQ(parts->GetCount(), 1) << visit << ": the map keeps its placeholder, and no other";

        // Destroys the loaded part with its group. The map's handles must fall back to the
        // placeholder and not dangle, and each way of looking it up must follow.
        delete region;
        EXPECT_EQ(named.Get(), placeholder) << visit << ": back to the placeholder when the region goes";
        EXPECT_TRUE(named->DidLoadFail());
        EXPECT_EQ(cManager::Find(tPart::Type(), kBell), placeholder) << visit;
        EXPECT_EQ(set->FindObject(tPart::Type(), kBell, true), placeholder) << visit;
    }
}

// Two regions carry the object the map named: the first one's copy answers for the
// map's placeholder; the second loads a copy of its own, under its own handle, which
// stays when the first region goes.
TEST_F(cPlaceholderTest, ASecondRegionCarryingTheObjectLoadsItsOwnCopy) {
    cHandleT<tPart> named;
    tPart* placeholder = MapNamesPart(named);
    ASSERT_NE(placeholder, nullptr);
    tSet* first = LoadRegion();
    cHandle h1;
    RegionCarriesPart(h1, 1);
    tPart* one = dcast<tPart*>(h1.Get());
    ASSERT_NE(one, nullptr);
    ASSERT_EQ(named.Get(), one);

    // The fixture has one region pool and the first region occupies it. The second needs its own
    // pool, because a pool's factory decides where its records resolve.
    cDynamicMemPool otherPool{"Region2", 1u << 20, 0, 1.0f};
    tSet* second = static_cast<tSet*>(tSet::New(&otherPool, set));
    second->CreateGroups(false, false, false, AddTestGroups);
    otherPool.SetFactory(second);
    cHandle h2;
    ReadRecord(false, MakeRef(kPartId, kBell, 0, "Bell", true), h2,
               [](DataFileWriter& w) { WritePart(w, "Bell", NullRef(), 2, false); }, &otherPool);
    tPart* two = dcast<tPart*>(h2.Get());
    ASSERT_NE(two, nullptr);
    EXPECT_NE(two, one);
    EXPECT_EQ(two->GetOwner(), second->FindGroup(tPart::Type()));
    EXPECT_EQ(two->m_value, 2);
    // The two copies share a GUID but not a handle value, so deleting either region cannot pull
    // the other's object away.
    EXPECT_NE(h2.GetValue(), h1.GetValue()) << "a handle of its own";
    EXPECT_EQ(named.Get(), one) << "the map's handle still reaches the first copy";

    delete first;
    // When the first copy goes, the map's handle returns to the placeholder; it does not move on
    // to the second region's copy.
    EXPECT_EQ(named.Get(), placeholder);
    EXPECT_EQ(h2.Get(), two);
    // Must come before the end of the scope, where otherPool, which holds the region's set, is
    // destroyed.
    delete second;
}

TEST_F(cPlaceholderTest, APlaceholderDeletedFirstLeavesTheLoadedObjectItsHandle) {
    cHandleT<tPart> named;
    ASSERT_NE(MapNamesPart(named), nullptr);
    tSet* region = LoadRegion();
    cHandle h;
    RegionCarriesPart(h, 5);
    tPart* loaded = dcast<tPart*>(h.Get());
    ASSERT_NE(loaded, nullptr);
    // Deletes the placeholder while the region's part is standing in for it. The handle value they
    // share must stay in use, or the map's handle would lose a part that is still alive.
    parts->RemoveAll();
    EXPECT_EQ(named.Get(), loaded);
    delete region;
    EXPECT_EQ(named.Get(), nullptr) << "nothing left to name";
    EXPECT_EQ(cManager::Find(tPart::Type(), kBell), nullptr);
}

// Records of a region that find a map object and leave it as it is.
TEST_F(cPlaceholderTest, OnlyInlineDataLoadedNowOfThePlaceholdersOwnTypeReplacesIt) {
    // Each row misses one condition for replacing a placeholder: loading now, a reservation in a
    // packed file, the same type, or the map object being a placeholder at all.
    struct Case {
        const char* what;
        bool packed;
        Ref mapRef;     // read by the map first
        Ref regionRef;  // then by the region, with an inline thing or part when loaded now
        bool loaded;    // the map object is loaded, not a placeholder
    } cases[] = {
        {"not loaded now", false, MakeRef(kPartId, cGUID(20, 1), 0, "P", false),
         MakeRef(kPartId, cGUID(20, 1), 0, "P", false), false},
        {"packed, no reservation", true, MakeRef(kThingId, cGUID(20, 2), 64, "", false),
         MakeRef(kThingId, cGUID(20, 2), 0, "", true), false},
        {"another type", true, MakeRef(kThingId, cGUID(20, 3), 64, "", false),
         MakeRef(kBigThingId, cGUID(20, 3), 64, "", true), false},
        {"a loaded object", false, MakeRef(kPartId, cGUID(20, 4), 0, "P", true),
         MakeRef(kPartId, cGUID(20, 4), 0, "P", true), true},
    };
    for (const Case& c : cases) {
        // Supplies inline data only when the record asks for loading now, as otherwise the reader
        // would not expect any. The same block is written for the part rows, whose loaded case
        // must come out without a failure.
        auto data = [&c](const Ref& ref) -> std::function<void(DataFileWriter&)> {
            if (!ref.loadNow) return nullptr;
            return [&c](DataFileWriter& w) { WriteThing(w, "Inline", NullRef(), 9, c.packed); };
        };
        cHandle inMap;
        ReadRecord(c.packed, c.mapRef, inMap, data(c.mapRef));
        cObject* mapObject = inMap.Get();
        ASSERT_NE(mapObject, nullptr) << c.what;
        ASSERT_EQ(mapObject->DidLoadFail(), !c.loaded) << c.what;
        tSet* region = LoadRegion();
        cHandle h;
        ReadRecord(c.packed, c.regionRef, h, data(c.regionRef), &regionPool);
        EXPECT_EQ(h.Get(), mapObject) << c.what;
        EXPECT_EQ(inMap.Get(), mapObject) << c.what;
        // Looks through each group of the region, as an object created there needlessly would not
        // show through either handle.
        for (int i = 0; i < region->GetNumGroups(); ++i)
            EXPECT_EQ(region->GetGroup(i)->GetCount(), 0) << c.what << ": nothing loads in the region";
        // The region goes before the map objects it may refer to, and both groups are emptied so
        // that the next case starts afresh.
        delete region;
        things->RemoveAll();
        parts->RemoveAll();
    }
}

// --- Memory blocks ------------------------------------------------------------------------------

TEST_F(cReferenceTest, AnObjectWithAReservationLivesInOneBlockFreedWithIt) {
    const unsigned int before = Used();
    cHandleT<tThing> h;
    ReadRecord(true, MakeRef(kThingId, cGUID(11, 1), 4096, "", true), h, InlineThing("Blocked", 1, true));
    ASSERT_NE(h.Get(), nullptr);
    // At least, not exactly, because the allocator may add space of its own for bookkeeping.
    EXPECT_GE(Used(), before + 4096) << "the whole reservation is taken";
    things->RemoveAll();
    // Back to the exact figure from before the read: deleting the object returned the whole block,
    // including the part of the reservation it never used.
    EXPECT_EQ(Used(), before);
}

TEST_F(cReferenceTest, ReservationsThatCannotHoldTheObjectOrThePoolAreNotMade) {
    const unsigned int before = Used();
    struct Case {
        const char* what;
        // The size is also used in the GUID, so the cases cannot find each other's objects.
        // 0xFFFFFFF0 lies so close to the 32-bit limit that adding 16 wraps to 0, so a size check
        // must not add to it carelessly.
        uint32_t size;
    } cases[] = {
        {"smaller than the object", 8},
        {"larger than the pool", 0xFFFFFFF0u},
        {"just beyond the pool", 1u << 21},
    };
    for (const Case& c : cases) {
        cHandleT<tThing> h;
        ReadRecord(true, MakeRef(kThingId, cGUID(12, c.size), c.size, "", true), h, InlineThing("Big", 2, true));
        ASSERT_NE(h.Get(), nullptr) << c.what;
        EXPECT_EQ(h->m_value, 2) << c.what;
        // A reservation that cannot be made is not a failure to load. The object is built with
        // ordinary allocations and notes a size of 0, just as if none had been asked for.
        EXPECT_EQ(h->GetMemorySize(), 0u) << c.what << ": built outside any block";
        things->RemoveAll();
        EXPECT_EQ(Used(), before) << c.what;
    }
}

TEST_F(cReferenceTest, AnObjectWithoutAReservationStaysOutOfTheCallersBlock) {
    // A block some caller holds open must not swallow an object that can be deleted
    // on its own.
    void* outerMemory;
    cHandleT<tPart> h;
    {
        cMemBlockAllocation outer(&pool, 4096, 8, false);
        // Kept beyond the scope because the block outlives the allocation object and is given back
        // by hand at the end.
        outerMemory = outer.GetMemory();
        ASSERT_NE(outerMemory, nullptr);
        ReadRecord(false, MakeRef(kPartId, cGUID(13, 1), 0, "P", true), h, [](DataFileWriter& w) {
            WritePart(w, "Unreserved", NullRef(), 3, false);
        });
        ASSERT_NE(h.Get(), nullptr);
        const char* at = reinterpret_cast<const char*>(h.Get());
        const char* start = static_cast<const char*>(outerMemory);
        // The object must lie wholly before the block's 4096 bytes or start after them. Inside, it
        // would vanish when the caller frees the block.
        EXPECT_TRUE(at < start || at >= start + 4096);
        EXPECT_EQ(h->m_value, 3);
    }
    // The object is deleted on its own while the block is still allocated, which works only
    // because the two are separate pieces of memory.
    parts->RemoveAll();
    pool.GetAllocator()->Free(outerMemory);
}

}  // namespace
