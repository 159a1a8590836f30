// Surface properties: registrations, the stored forms of properties, pairs, tables and
// surface sets, the salt-checked lookups, the pair lookup with its enumerations,
// repairs on reading, sorting, surface velocities and hard surfaces.
#include "collision/eSurfaceProperty.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <utility>
#include <vector>

#include "collision/eBoxShape.h"
#include "tests/collision/CollisionFixture.h"
#include "tests/math/MathTestHelpers.h"

using namespace coltest;
using mathtest::ExpectVec;

namespace {

using Sub = cSubHandleT<eSurfaceProperty>;

// Builds a property record whose other fields keep the defaults of PropertyData. A sub-handle has
// the index in its low 16 bits and a salt in its high 16 bits: 0x00130001 is place 1 with salt
// 0x13. The salt has to match for a lookup to succeed.
PropertyData Property(const std::string& name, uint32_t sub, uint32_t flags = 0) {
    PropertyData p;
    p.name = name;
    p.sub = sub;
    p.flags = flags;
    return p;
}

// A place of the property array that holds no object.
PropertyData EmptyPlace() { return Property("", 0xFFFFFFFFu); }

class eSurfacePropertyTest : public CollisionTest {
protected:
    // Stores a table under the given number and loads it. The table is returned even when loading
    // failed, so callers check DidLoadFail before they use its contents. Version 3 is the one that
    // reads.
    eSurfacePropertyTable* LoadTable(uint32_t guidLow, const TableData& t, uint32_t version = 3) {
        return Load<eSurfacePropertyTable>(guidLow, [&](DataFileWriter& w) { WriteTable(w, version, "Table", t); });
    }
    // An enumeration of four entries, e0 to e3, with their stored sub-handles.
    void MakeEnumeration() {
        // The number 1 is the one EnumRef names. This has to run before EntrySub is used, since
        // the entries are empty until CreateSubObject has filled them in.
        cEnumeration* e = Create<cEnumeration>(1);
        for (int i = 0; i < 4; ++i) {
            EnumPair p;
            e->CreateSubObject(cEnumerationEntry::Type(), &p);
            entries[i] = p;
        }
    }
    static fixture::Ref EnumRef() { return AssetRef(kEnumerationId, 1); }
    uint32_t EntrySub(int i) const { return entries[i].GetSubHandle().GetValue(); }

    EnumPair entries[4];
};

TEST_F(eSurfacePropertyTest, TypesAndGroupsAreRegistered) {
    const struct {
        unsigned int id;
        const cType* type;
        const cType* parent;
        const char* display;
        const char* directory;
        const char* extension;
        unsigned int flags;
    } rows[] = {
        {696, eSurfacePropertyTable::Type(), cObject::Type(), "Surface Property Table", "SurfaceProperties", "spt", 3},
        {695, eSurfaceProperty::Type(), cNamed::Type(), "Surface Property", nullptr, nullptr, 0},
        {0x46275ED8u, eSurfacePropertyPair::Type(), cBase::Type(), "Surface Property Pair", nullptr, nullptr, 0},
        {0x5245EFE1u, eSurfacePropertySet::Type(), cObject::Type(), "Surface Set", "SurfaceSets", "ss", 5},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.display);
        EXPECT_EQ(cType::GetTypeFromId(r.id), r.type);
        EXPECT_EQ(r.type->GetParent(), r.parent);
        EXPECT_STREQ(r.type->GetFriendlyName(), r.display);
        // The extension is compared only where a directory is expected, because the other rows
        // hold null there and EXPECT_STREQ is meant for real strings in this table.
        if (r.directory) {
            EXPECT_STREQ(r.type->GetDataDirectory(), r.directory);
            EXPECT_STREQ(r.type->GetFileExtension(), r.extension);
        } else {
            EXPECT_EQ(r.type->GetDataDirectory(), nullptr);
        }
        EXPECT_EQ(r.type->GetFlags(), r.flags);
    }
    EXPECT_EQ(cType::GetTypeFromId(697), eSurfacePropertyTableGroup::Type());
    EXPECT_EQ(cType::GetTypeFromId(0x811B48D6u), eSurfacePropertySetGroup::Type());
    EXPECT_TRUE(eSurfacePropertyTableGroup::IsManagedTypeExternalStatic());
    // A group reports the directory and extension of the type it manages, so these must agree with
    // the rows above.
    EXPECT_STREQ(set->FindGroup(eSurfacePropertySet::Type())->GetFileExtension(), "ss");
    EXPECT_STREQ(set->FindGroup(eSurfacePropertyTable::Type())->GetDataDirectory(), "SurfaceProperties");
}

// --- Stored forms ---------------------------------------------------------------------------

TEST_F(eSurfacePropertyTest, PropertyVersionsAddTheirFields) {
    MakeEnumeration();
    PropertyData p = Property("Ice", 0x00030002u, 0x5u);
    p.value = 9;
    p.defaultEnum = EnumRef();
    p.defaultEntry = EntrySub(1);
    p.speed = 2.0f;
    p.heading = 30.0f;
    p.pitch = 10.0f;
    DataFileWriter w;
    // One property is stored in five versions, one after the other. Each version must be read at
    // exactly its own length, or the next one would start in the wrong place and fail its checks.
    for (uint32_t version = 1; version <= 5; ++version) WriteProperty(w, version, p);
    WriteSentinel(w);
    Open(w.Finish());
    for (uint32_t version = 1; version <= 4; ++version) {
        SCOPED_TRACE(version);
        bool ok = false;
        const eSurfaceProperty* read = ReadNew<eSurfaceProperty>(&ok);
        ASSERT_TRUE(ok);
        char name[cName::kSize];
        read->GetName(name);
        EXPECT_STREQ(name, "Ice");
        EXPECT_EQ(read->GetSubHandle().GetValue(), 0x00030002u);
        // Version 1 carries just the name and the sub-handle. Version 2 adds value and flags,
        // version 3 the default enumeration, and version 4 speed, heading and pitch. Fields a
        // version lacks keep the defaults of a new property, which for the value is -1.
        EXPECT_EQ(read->GetValue(), version >= 2 ? 9 : -1);
        EXPECT_EQ(read->GetFlags(), version >= 2 ? 0x5u : 0u);
        // The flags 0x5 contain bit 0x1 but not bit 0x2, so one test of each kind is enough to
        // show that single bits are examined.
        EXPECT_EQ(read->GetSurfaceFlag(0x1), version >= 2);
        EXPECT_FALSE(read->GetSurfaceFlag(0x2));
        EXPECT_TRUE(read->GetDefaultEnum() == (version >= 3 ? entries[1] : EnumPair()));
        EXPECT_EQ(read->GetSpeed(), version >= 4 ? 2.0f : 0.0f);
        EXPECT_EQ(read->GetHeading(), version >= 4 ? 30.0f : 0.0f);
        EXPECT_EQ(read->GetPitch(), version >= 4 ? 10.0f : 0.0f);
    }
    bool ok = true;
    // The object is not needed; the call is made to see version 5 refused and its record passed
    // over.
    ReadNew<eSurfaceProperty>(&ok);
    EXPECT_FALSE(ok) << "version 5";
    EXPECT_TRUE(SentinelFollows());
}

TEST_F(eSurfacePropertyTest, PairVersionsAddTheColour) {
    MakeEnumeration();
    // The second enumeration is left unset on purpose, so that mixing up the two shows at once:
    // the first must be e2 and the second empty.
    PairData p = Pair(3, 8, 0.7f, 0.2f);
    p.enum1 = EnumRef();
    p.entry1 = EntrySub(2);
    p.rolling = 0.05f;
    p.rolling2 = 0.06f;
    p.color = 0x11223344u;
    DataFileWriter w;
    for (uint32_t version = 1; version <= 3; ++version) WritePair(w, version, p);
    WriteSentinel(w);
    Open(w.Finish());
    for (uint32_t version = 1; version <= 2; ++version) {
        SCOPED_TRACE(version);
        bool ok = false;
        const eSurfacePropertyPair* read = ReadNew<eSurfacePropertyPair>(&ok);
        ASSERT_TRUE(ok);
        EXPECT_TRUE(read->GetUserEnum1() == entries[2]);
        EXPECT_TRUE(read->GetUserEnum2().IsEmpty());
        EXPECT_EQ(read->GetId().first, 3);
        EXPECT_EQ(read->GetId().second, 8);
        EXPECT_EQ(read->GetRestitution(), 0.7f);
        EXPECT_EQ(read->GetFriction(), 0.2f);
        EXPECT_EQ(read->GetRollingFriction(), 0.05f);
        EXPECT_EQ(read->GetRollingFriction2(), 0.06f);
        // Version 2 stores the colour as one number, taken apart from the top byte down:
        // 0x11223344 gives alpha 0x11, red 0x22, green 0x33 and blue 0x44.
        const eColor& c = read->GetColor();
        if (version == 1)
            EXPECT_TRUE(c.r == 255 && c.g == 128 && c.b == 128 && c.a == 128) << "the default colour";
        else
            EXPECT_TRUE(c.a == 0x11 && c.r == 0x22 && c.g == 0x33 && c.b == 0x44);
    }
    bool ok = true;
    const eSurfacePropertyPair* refused = ReadNew<eSurfacePropertyPair>(&ok);
    EXPECT_FALSE(ok) << "version 3";
    // A refused pair has unset ids and the default coefficients. A table that has to make its own
    // default pair ends up with the same restitution and friction.
    EXPECT_TRUE(refused->GetId().IsUnset());
    EXPECT_EQ(refused->GetRestitution(), 0.3f);
    EXPECT_EQ(refused->GetFriction(), 0.5f);
    EXPECT_EQ(refused->GetRollingFriction(), 0.001f);
    EXPECT_EQ(refused->GetRollingFriction2(), 0.01f);
    EXPECT_TRUE(SentinelFollows());
}

TEST_F(eSurfacePropertyTest, TableReadsPropertiesDefaultPairAndPairs) {
    TableData t;
    t.properties = {Property("A", 0x00110000u), Property("B", 0x00130001u), Property("C", 0x00150002u)};
    const PairData fallback = Pair(0x7FFFFFFF, 0x7FFFFFFF, 0.1f, 0.9f);
    t.defaultPair = &fallback;
    t.pairs = {Pair(0, 1, 0.2f), Pair(1, 2, 0.4f)};
    const eSurfacePropertyTable* table = LoadTable(1, t);
    ASSERT_FALSE(table->DidLoadFail());
    // Loading the table has also made it the instance that the static GetPairProperties works
    // with.
    EXPECT_EQ(eSurfacePropertyTable::s_pInstance, table);
    ASSERT_EQ(table->GetNumProperties(), 3);
    char name[cName::kSize];
    table->GetProperty(2)->GetName(name);
    EXPECT_STREQ(name, "C");
    ASSERT_EQ(table->GetNumPairs(), 2);
    EXPECT_EQ(table->GetDefaultPair()->GetRestitution(), 0.1f);
    EXPECT_EQ(table->GetDefaultPair()->GetFriction(), 0.9f);
    // GetPair puts its two ids in ascending order before it searches, so (1, 0) finds the pair
    // stored as (0, 1). It returns null when there is no such pair and does not fall back on the
    // default pair; that is left to GetPairProperties.
    EXPECT_EQ(table->GetPair(1, 0)->GetRestitution(), 0.2f);
    EXPECT_EQ(table->GetPair(2, 1)->GetRestitution(), 0.4f);
    EXPECT_EQ(table->GetPair(0, 2), nullptr);
    EXPECT_EQ(table->GetPair(-1, 0), nullptr);
    // The result is a position in the pair array, or -1.
    EXPECT_EQ(table->FindPair(1, 2), 1);
    EXPECT_EQ(table->FindPair(2, 1), -1) << "FindPair takes the ids as stored";
}

TEST_F(eSurfacePropertyTest, TableWithoutDefaultPairMakesOne) {
    TableData t;
    t.properties = {Property("A", 0x00110000u)};
    const eSurfacePropertyTable* table = LoadTable(1, t);
    ASSERT_FALSE(table->DidLoadFail());
    ASSERT_NE(table->GetDefaultPair(), nullptr);
    EXPECT_EQ(table->GetDefaultPair()->GetRestitution(), 0.3f);
    EXPECT_EQ(table->GetDefaultPair()->GetFriction(), 0.5f);
    EXPECT_TRUE(table->GetDefaultPair()->GetId().IsUnset());
    // A surface against nothing gets that pair, its own default enumeration (none
    // here) and an empty second one.
    EnumPair first(nullptr, cSubHandleT<cEnumerationEntry>(0x0BAD0001u)), second = first;
    EXPECT_EQ(eSurfacePropertyTable::GetPairProperties(table->Get(0), Surface(), &first, &second),
              table->GetDefaultPair());
    EXPECT_TRUE(first.IsEmpty());
    EXPECT_TRUE(second.IsEmpty());
}

TEST_F(eSurfacePropertyTest, TableOfAnotherVersionFails) {
    TableData t;
    t.properties = {Property("A", 0x00110000u)};
    // Version 2 is refused for the table as a whole, and no property is kept from it.
    const eSurfacePropertyTable* table = LoadTable(1, t, 2);
    EXPECT_TRUE(table->DidLoadFail());
    EXPECT_EQ(table->GetNumProperties(), 0);
}

// --- Lookups --------------------------------------------------------------------------------

TEST_F(eSurfacePropertyTest, SubObjectsNeedTheirExactSubHandle) {
    TableData t;
    t.properties = {Property("A", 0x00110000u), EmptyPlace(), Property("C", 0x00150002u)};
    // Three pairs stand against three properties, and with equal counts reading repairs nothing.
    // None of the pairs names the empty place 1.
    t.pairs = {Pair(0, 2), Pair(2, 2), Pair(0, 0)};
    const eSurfacePropertyTable* table = LoadTable(1, t);
    ASSERT_FALSE(table->DidLoadFail());
    const eSurfaceProperty* a = table->GetProperty(0);
    const eSurfaceProperty* c = table->GetProperty(2);
    // The offset is added to the index after the salt of the starting handle has been checked.
    // From 0x00110000 an offset of 2 reaches place 2, although the salt there is 0x15 and not
    // 0x11. A handle whose own salt is wrong fails even at offset 0.
    const struct {
        uint32_t sub;
        int offset;
        const eSurfaceProperty* expect;
    } cases[] = {
        {0x00110000u, 0, a},       {0x00110000u, 2, c},       {0x00110000u, 1, nullptr},  // empty place
        {0x00110000u, 3, nullptr}, {0x00110000u, -1, nullptr}, {0x00130000u, 0, nullptr},  // another salt
        {0x80110000u, 0, nullptr}, {0x00000000u, 0, nullptr},  {0x00150002u, 0, c},
        {0x00010001u, 0, nullptr},  // names the empty place
        {0x00150003u, 0, nullptr},  // past the array
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << k.sub << " offset " << k.offset);
        EXPECT_EQ(table->GetSubObject(Sub(k.sub), k.offset), k.expect);
        EXPECT_EQ(table->IsValid(Sub(k.sub), k.offset), k.expect != nullptr);
        const Surface handle = table->GetSubObjectHandle(Sub(k.sub), k.offset);
        // The handle names the table whether or not the place resolves; only its sub-handle turns
        // to 0. On success it carries the sub-handle of the place reached, so A with offset 2
        // gives 0x00150002.
        EXPECT_EQ(handle.Get(), table);
        EXPECT_EQ(handle.GetSubHandle().GetValue(), k.expect ? k.expect->GetSubHandle().GetValue() : 0u);
        EXPECT_EQ(Surface(table, Sub(k.sub)).GetSubObject(k.offset), k.expect);
    }
    EXPECT_TRUE(table->Get(0) == Surface(table, Sub(0x00110000u)));
    // An empty place, an index past the end and a negative one give the same answer: the table
    // with a null sub-handle. Such a surface is therefore not equal to a default-made Surface,
    // which has no table.
    EXPECT_TRUE(table->Get(1) == Surface(table, Sub()));
    EXPECT_TRUE(table->Get(3) == Surface(table, Sub()));
    EXPECT_TRUE(table->Get(-1) == Surface(table, Sub()));
}

// Five surfaces a to e over entries e0 to e3: a, b and c default to e0, e1 and e2,
// d and e to nothing. Pairs: (a, b) with enumerations e3 and e2, (a, c) without,
// and one stored as (e, c), which a search never finds.
class ePairPropertiesTest : public eSurfacePropertyTest {
protected:
    void SetUp() override {
        eSurfacePropertyTest::SetUp();
        MakeEnumeration();
        TableData t;
        const char* names[] = {"a", "b", "c", "d", "e"};
        for (int i = 0; i < 5; ++i) {
            // The salts run 0x21, 0x23 and so on up to 0x29, so b for example is 0x00230001. They
            // are odd, like the ones a table makes itself, and no two surfaces share one.
            PropertyData p = Property(names[i], (0x21u + 2u * static_cast<uint32_t>(i)) << 16 | static_cast<uint32_t>(i));
            if (i < 3) {
                p.defaultEnum = EnumRef();
                p.defaultEntry = EntrySub(i);
            }
            t.properties.push_back(p);
        }
        // The default pair is given an enumeration of its own, e3, so that the tests can tell if
        // it were ever handed out. The record is a member because the table data points to it.
        fallback = Pair(0x7FFFFFFF, 0x7FFFFFFF, 0.15f, 0.25f);
        fallback.enum1 = EnumRef();
        fallback.entry1 = EntrySub(3);
        t.defaultPair = &fallback;
        // The pair's enumerations e3 and e2 differ from the defaults of a and b, which are e0 and
        // e1. A result therefore shows which of the two sources it came from.
        PairData ab = Pair(0, 1, 0.6f);
        ab.enum1 = EnumRef();
        ab.entry1 = EntrySub(3);
        ab.enum2 = EnumRef();
        ab.entry2 = EntrySub(2);
        t.pairs = {ab, Pair(0, 2, 0.7f), Pair(4, 2, 0.8f)};
        table = LoadTable(1, t);
        ASSERT_FALSE(table->DidLoadFail());
        for (int i = 0; i < 5; ++i) s[i] = table->Get(i);
    }

    // Resets both outputs before each lookup, so a value left from an earlier call cannot satisfy
    // a later check.
    eSurfacePropertyPair* Lookup(const Surface& x, const Surface& y) {
        first = second = Junk();
        return eSurfacePropertyTable::GetPairProperties(x, y, &first, &second);
    }
    // A value no lookup writes.
    EnumPair Junk() const { return EnumPair(nullptr, cSubHandleT<cEnumerationEntry>(0x0BAD0007u)); }

    PairData fallback;
    eSurfacePropertyTable* table = nullptr;
    Surface s[5];
    EnumPair first, second;
};

TEST_F(ePairPropertiesTest, PairEnumerationsComeInThePairsOrderWhateverTheArguments) {
    for (bool swapped : {false, true}) {
        SCOPED_TRACE(swapped);
        // Swapping the arguments does not swap the outputs: e3 still comes first. A caller that
        // needs to know which enumeration belongs to which surface has to go by the pair's ids,
        // not by its own argument order.
        const eSurfacePropertyPair* pair = swapped ? Lookup(s[1], s[0]) : Lookup(s[0], s[1]);
        ASSERT_NE(pair, nullptr);
        EXPECT_EQ(pair->GetRestitution(), 0.6f);
        EXPECT_TRUE(first == entries[3]);
        EXPECT_TRUE(second == entries[2]);
    }
}

TEST_F(ePairPropertiesTest, WithoutPairEnumerationsTheDefaultsFollowTheArguments) {
    EXPECT_EQ(Lookup(s[0], s[2])->GetRestitution(), 0.7f);
    // The pair (a, c) names no enumerations, so each surface contributes its own default in the
    // place of its argument: e0 and e2 one way round, e2 and e0 the other.
    EXPECT_TRUE(first == entries[0]);
    EXPECT_TRUE(second == entries[2]);
    EXPECT_EQ(Lookup(s[2], s[0])->GetRestitution(), 0.7f);
    EXPECT_TRUE(first == entries[2]);
    EXPECT_TRUE(second == entries[0]);
}

TEST_F(ePairPropertiesTest, SurfaceThatDoesNotResolveGivesTheDefaultPair) {
    // The default pair names nothing, so its own enumeration is passed over.
    const Surface stale(table, Sub(0x00990000u));
    for (const Surface& other : {Surface(), stale}) {
        EXPECT_EQ(Lookup(s[0], other), table->GetDefaultPair());
        EXPECT_EQ(table->GetDefaultPair()->GetRestitution(), 0.15f);
        EXPECT_TRUE(first == entries[0]);
        EXPECT_TRUE(second.IsEmpty());
    }
}

TEST_F(ePairPropertiesTest, SurfacesWithoutAPairGetTheDefault) {
    // Both surfaces resolve, but there is no pair (0, 3). The first output is a's default e0; the
    // second is written as empty because d has no default.
    EXPECT_EQ(Lookup(s[0], s[3]), table->GetDefaultPair());
    EXPECT_TRUE(first == entries[0]);
    EXPECT_TRUE(second.IsEmpty());
    // Stored as (e, c) it is out of order, so neither order finds it.
    EXPECT_EQ(Lookup(s[2], s[4]), table->GetDefaultPair());
    // Both calls search for (2, 4), while the stored ids are (4, 2).
    EXPECT_EQ(Lookup(s[4], s[2]), table->GetDefaultPair());
}

TEST_F(ePairPropertiesTest, WithoutAFirstOutputNothingIsWritten) {
    EnumPair untouched = Junk();
    // A null first output switches off the writing of both, so the second keeps its old value. The
    // pair itself is still returned.
    EXPECT_EQ(eSurfacePropertyTable::GetPairProperties(s[0], s[1], nullptr, &untouched)->GetRestitution(), 0.6f);
    EXPECT_TRUE(untouched == Junk());
}

TEST_F(ePairPropertiesTest, VisitingTheTableReachesWhatItsSurfacesName) {
    std::vector<const cBase*> reached;
    table->VisitReferences(
        0x40000, nullptr,
        [](cBase*, cBase* to, void* user) { static_cast<std::vector<const cBase*>*>(user)->push_back(to); }, &reached,
        0);
    // Only membership is tested here, not the order or the number of visits, because entries and
    // properties can be reached along more than one path.
    auto found = [&](const cBase* o) { return std::find(reached.begin(), reached.end(), o) != reached.end(); };
    EXPECT_TRUE(found(table->GetProperty(4)));
    EXPECT_TRUE(found(table->GetPairAt(2)));
    EXPECT_TRUE(found(table->GetDefaultPair()));
    // Named by the properties' defaults and by the pairs.
    EXPECT_TRUE(found(entries[0].Get()));
}

TEST_F(eSurfacePropertyTest, WithoutATableThereIsNoAnswer) {
    EnumPair a(nullptr, cSubHandleT<cEnumerationEntry>(0x0BAD0001u));
    EnumPair b = a;
    // With no table loaded there is not even a default pair to return. The result is null and the
    // outputs are left as they were, so callers have to test the pointer before they use it.
    EXPECT_EQ(eSurfacePropertyTable::GetPairProperties(Surface(), Surface(), &a, &b), nullptr);
    EXPECT_TRUE(a == b);
    EXPECT_EQ(a.GetSubHandle().GetValue(), 0x0BAD0001u);
}

TEST_F(eSurfacePropertyTest, FirstTableServesUntilItGoes) {
    eSurfacePropertyTable* first = Create<eSurfacePropertyTable>(1);
    eSurfacePropertyTable* second = Create<eSurfacePropertyTable>(2);
    EXPECT_EQ(eSurfacePropertyTable::s_pInstance, first);
    // Deleting the table that serves clears the instance pointer, so it does not dangle. The next
    // table created takes the free place, while tables that already exist are not considered.
    delete first;
    EXPECT_EQ(eSurfacePropertyTable::s_pInstance, nullptr) << "the second is not promoted";
    eSurfacePropertyTable* third = Create<eSurfacePropertyTable>(3);
    EXPECT_EQ(eSurfacePropertyTable::s_pInstance, third);
    // A table that is not the instance leaves the pointer alone when it goes.
    delete second;
    EXPECT_EQ(eSurfacePropertyTable::s_pInstance, third);
}

// --- Repairs on reading ---------------------------------------------------------------------

TEST_F(eSurfacePropertyTest, PropertiesWithoutSubHandleGetOneWhenCountsDiffer) {
    TableData t;
    t.properties = {Property("A", 0), Property("B", 0x00450001u), Property("C", 0)};
    // One pair against three properties makes the counts differ, and that is the condition for
    // handing out sub-handles.
    t.pairs = {Pair(0, 1)};
    const eSurfacePropertyTable* table = LoadTable(1, t);
    ASSERT_FALSE(table->DidLoadFail());
    for (int i : {0, 2}) {
        SCOPED_TRACE(i);
        const uint32_t sub = table->GetProperty(i)->GetSubHandle().GetValue();
        // The low half must be the property's own index. The salt is checked by its rules, odd and
        // at most 0x7FFF, and not by value. An odd salt is never 0, so a repaired sub-handle
        // cannot be mistaken for a null one, even at place 0.
        EXPECT_EQ(sub & 0xFFFFu, static_cast<uint32_t>(i));
        const uint32_t salt = sub >> 16;
        EXPECT_EQ(salt & 1u, 1u) << "odd";
        EXPECT_LE(salt, 0x7FFFu);
        EXPECT_EQ(table->GetSubObject(Sub(sub), 0), table->GetProperty(i));
    }
    // A sub-handle that is already there is kept, so surfaces stored elsewhere with 0x00450001
    // still resolve.
    EXPECT_EQ(table->GetProperty(1)->GetSubHandle().GetValue(), 0x00450001u);
}

TEST_F(eSurfacePropertyTest, NothingIsRepairedWhenCountsAgree) {
    TableData t;
    t.properties = {Property("A", 0), Property("B", 0)};
    // Two pairs and two properties agree in number, so the null sub-handles stay null although
    // they are the same kind that the test above sees replaced.
    t.pairs = {Pair(0, 1), Pair(1, 1)};
    const eSurfacePropertyTable* table = LoadTable(1, t);
    ASSERT_FALSE(table->DidLoadFail());
    EXPECT_TRUE(table->GetProperty(0)->GetSubHandle().IsNull());
    EXPECT_TRUE(table->GetProperty(1)->GetSubHandle().IsNull());
}

TEST_F(eSurfacePropertyTest, RecordsOfAnotherClassLeaveNoObjectAndTheirPairsGo) {
    // A box shape record where property 1 should be, one where a pair should be, and
    // one where the default pair should be.
    const fixture::Ref none = fixture::NullRef();
    const eSurfacePropertyTable* table = Load<eSurfacePropertyTable>(1, [&](DataFileWriter& w) {
        w.Begin(3);
        fixture::WriteObjectBlock(w, "Odd");
        w.S32(3);
        w.Object(kPropertyId);
        WriteProperty(w, 4, Property("A", 0x00110000u));
        // The box record is valid in itself; it just has the wrong class for this place. It has to
        // be read to its end so that property C is found behind it.
        w.Object(kBoxId);
        WritePrimitive(w, 1, ShapeData(), {1.0f, 1.0f, 1.0f});
        w.Object(kPropertyId);
        WriteProperty(w, 4, Property("C", 0x00150002u));
        // This is the place of the default pair, between the properties and the count of the
        // pairs.
        w.Object(kBoxId);
        WritePrimitive(w, 1, ShapeData(), {1.0f, 1.0f, 1.0f});
        const PairData pairs[] = {Pair(0, 1, 0.1f), Pair(0, 2, 0.2f), Pair(1, 2, 0.3f), Pair(2, 2, 0.4f)};
        // The count of 5 covers the four pairs and the box record that follows them.
        w.S32(5);
        for (const PairData& p : pairs) {
            w.Object(kPairId);
            WritePair(w, 2, p);
        }
        w.Object(kBoxId);
        WritePrimitive(w, 1, ShapeData(), {1.0f, 1.0f, 1.0f});
        w.End();
    });
    ASSERT_FALSE(table->DidLoadFail());
    ASSERT_EQ(table->GetNumProperties(), 3);
    EXPECT_EQ(table->GetProperty(1), nullptr);
    EXPECT_NE(table->GetProperty(2), nullptr) << "the record after the foreign one still reads";
    ASSERT_NE(table->GetDefaultPair(), nullptr);
    // The foreign record yields no default pair, so the table makes one with the usual restitution
    // of 0.3.
    EXPECT_EQ(table->GetDefaultPair()->GetRestitution(), 0.3f);
    // The pairs naming the empty place are gone; the others are still found.
    ASSERT_EQ(table->GetNumPairs(), 2);
    EXPECT_EQ(table->GetPair(0, 1), nullptr);
    EXPECT_EQ(table->GetPair(1, 2), nullptr);
    EXPECT_EQ(table->GetPair(0, 2)->GetRestitution(), 0.2f);
    EXPECT_EQ(table->GetPair(2, 2)->GetRestitution(), 0.4f);
    EXPECT_EQ(eSurfacePropertyTable::GetPairProperties(table->Get(2), table->Get(0), nullptr, nullptr)->GetRestitution(),
              0.2f);
}

TEST_F(eSurfacePropertyTest, SortingOrdersPairsByTheirIds) {
    // The seed is fixed, so each run sorts the same pairs and a failure can be repeated.
    std::mt19937 rng(7);
    for (int count : {0, 1, 2, 7, 8, 9, 31, 200, 1500}) {
        SCOPED_TRACE(count);
        // Ids from a small range, so that many are equal.
        std::uniform_int_distribution<int> id(0, count < 10 ? 3 : 12);
        TableData t;
        std::vector<std::pair<int, int>> expect;
        for (int i = 0; i < count; ++i) {
            const int a = id(rng), b = id(rng);
            t.pairs.push_back(Pair(a, b));
            expect.emplace_back(a, b);
        }
        // As many properties as pairs: reading repairs nothing.
        t.properties.assign(static_cast<size_t>(count), Property("P", 0x00010000u));
        // The number is count + 1, so each size gets a number of its own and the count of 0 does
        // not produce a number of 0.
        eSurfacePropertyTable* table = LoadTable(static_cast<uint32_t>(count) + 1, t);
        ASSERT_FALSE(table->DidLoadFail());
        table->SortTable();
        // Pairs compare by their first id and then by the second, which is the order the table
        // must reach. Equal ids cannot be told apart in the check, so the order among them is left
        // open.
        std::sort(expect.begin(), expect.end());
        ASSERT_EQ(table->GetNumPairs(), count);
        for (int i = 0; i < count; ++i) {
            EXPECT_EQ(table->GetPairAt(i)->GetId().first, expect[static_cast<size_t>(i)].first) << i;
            EXPECT_EQ(table->GetPairAt(i)->GetId().second, expect[static_cast<size_t>(i)].second) << i;
        }
        delete table;
    }
}

// --- Surface velocity -----------------------------------------------------------------------

TEST(eSurfaceVelocity, SlidingAndTurningSurfaces) {
    // A quarter turn about Z: local X is world +Y, local Y world -X.
    const mBasis quarter(mVec3(0.0f, 1.0f, 0.0f), mVec3(-1.0f, 0.0f, 0.0f), mVec3(0.0f, 0.0f, 1.0f));
    // Flag 0x4 makes the surface turn instead of slide, and 0x2 makes it follow the owner's basis.
    // Sliding with the owner: heading 90 gives (-2, 0, 0), and as local X is world +Y this becomes
    // (0, -2, 0). Turning is the cross product of axis times speed with the point: (0, 2, 0) x (1,
    // 0, 0) = (0, 0, -2), and with the axis turned to -X, (-2, 0, 0) x (0, 3, 0) = (0, 0, -6).
    const struct {
        const char* name;
        unsigned int flags;
        float speed, heading, pitch;
        mVec3 point, expect;
    } cases[] = {
        {"still", 0x6, 0.0f, 90.0f, 0.0f, mVec3(1.0f, 0.0f, 0.0f), mVec3(0.0f, 0.0f, 0.0f)},
        // Heading 90 points along -X; the pitch does not tilt a sliding surface.
        {"sliding", 0x0, 2.0f, 90.0f, 45.0f, mVec3(5.0f, 5.0f, 5.0f), mVec3(-2.0f, 0.0f, 0.0f)},
        {"sliding with the owner", 0x2, 2.0f, 90.0f, 0.0f, mVec3(5.0f, 5.0f, 5.0f), mVec3(0.0f, -2.0f, 0.0f)},
        // Turning about +Y: a point on the axis stands still, (1, 0, 0) moves along -Z.
        {"on the axis", 0x4, 2.0f, 0.0f, 0.0f, mVec3(0.0f, 3.0f, 0.0f), mVec3(0.0f, 0.0f, 0.0f)},
        {"off the axis", 0x4, 2.0f, 0.0f, 0.0f, mVec3(1.0f, 0.0f, 0.0f), mVec3(0.0f, 0.0f, -2.0f)},
        // The owner turns the axis to -X.
        {"turning with the owner", 0x6, 2.0f, 0.0f, 0.0f, mVec3(0.0f, 3.0f, 0.0f), mVec3(0.0f, 0.0f, -6.0f)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        eSurfaceProperty p(nullptr);
        p.SetFlags(c.flags);
        p.SetVelocity(c.speed, c.heading, c.pitch);
        // The output starts away from zero, so the surface that stands still has to write its zero
        // velocity too.
        mVec3 out(9.0f, 9.0f, 9.0f);
        p.GetSurfaceVelocity(c.point, quarter, &out);
        ExpectVec(out, c.expect.x, c.expect.y, c.expect.z, 1e-5f);
    }
}

// --- Surface sets ---------------------------------------------------------------------------

TEST_F(eSurfacePropertyTest, SetNamesSurfacesAndShapesAskItForHardness) {
    TableData t;
    t.properties = {Property("Stone", 0x00110000u), Property("Mud", 0x00130001u, eSurfaceProperty::kSoft)};
    const eSurfacePropertyTable* table = LoadTable(1, t);
    // The four entries are a hard surface, a soft one, one with the place of Mud but the salt 0x17
    // instead of 0x13, and one with Mud's sub-handle but no table. The last two load without
    // complaint and simply do not resolve.
    const eSurfacePropertySet* surfaces = Load<eSurfacePropertySet>(1, [](DataFileWriter& w) {
        WriteSurfaceSet(w, 1, "Skin",
                        {{AssetRef(kTableId, 1), 0x00110000u},
                         {AssetRef(kTableId, 1), 0x00130001u},
                         {AssetRef(kTableId, 1), 0x00170001u},
                         {fixture::NullRef(), 0x00130001u}});
    });
    ASSERT_FALSE(surfaces->DidLoadFail());
    ASSERT_EQ(surfaces->GetSize(), 4);
    EXPECT_TRUE(surfaces->Get(1) == Surface(table, Sub(0x00130001u)));
    // Outside its range a set answers with an empty handle. The table's own Get differs there, as
    // it still names the table.
    EXPECT_TRUE(surfaces->Get(4).IsEmpty());
    EXPECT_TRUE(surfaces->Get(-1).IsEmpty());

    // Soft only where the surface resolves to a soft property.
    eBoxShape box(nullptr);
    // The surface number of the shape is an index into the set. Numbers 2 and 3 are entries that
    // do not resolve, 4 and -1 lie outside, and all of them count as hard. A null set gives the
    // same answer.
    const struct {
        int surface;
        bool hard;
    } cases[] = {{0, true}, {1, false}, {2, true}, {3, true}, {4, true}, {-1, true}};
    for (const auto& c : cases) {
        box.SetBasicShapeProperties(mOCS::Identity(), cName(), 1.0f, mVec3(0.0f, 0.0f, 0.0f), c.surface, 0);
        EXPECT_EQ(box.HasHardSurface(surfaces), c.hard) << c.surface;
    }
    EXPECT_TRUE(box.HasHardSurface(nullptr));
}

TEST_F(eSurfacePropertyTest, SetOfAnotherVersionFails) {
    // The version is 2, where the set that loads in the test above has 1. The single entry must
    // not be kept.
    const eSurfacePropertySet* surfaces = Load<eSurfacePropertySet>(
        1, [](DataFileWriter& w) { WriteSurfaceSet(w, 2, "Skin", {{fixture::NullRef(), 0}}); });
    EXPECT_TRUE(surfaces->DidLoadFail());
    EXPECT_EQ(surfaces->GetSize(), 0);
}

// --- Copies ---------------------------------------------------------------------------------

TEST_F(eSurfacePropertyTest, TableCopiesAreDeep) {
    TableData t;
    t.properties = {Property("A", 0x00110000u), Property("B", 0x00130001u)};
    const PairData fallback = Pair(0x7FFFFFFF, 0x7FFFFFFF, 0.1f, 0.9f);
    t.defaultPair = &fallback;
    t.pairs = {Pair(0, 1, 0.6f), Pair(1, 1, 0.8f)};
    const eSurfacePropertyTable* source = LoadTable(1, t);
    // The copy is a table of its own under another number, created empty and then filled by
    // AssignCopy.
    eSurfacePropertyTable* copy = Create<eSurfacePropertyTable>(2);
    copy->AssignCopy(source);
    ASSERT_EQ(copy->GetNumProperties(), 2);
    ASSERT_EQ(copy->GetNumPairs(), 2);
    // The objects must be new ones, since a shared property would tie the two tables' lifetimes
    // together. The sub-handles are carried over unchanged, so a sub-handle that resolves in the
    // source also resolves in the copy.
    EXPECT_NE(copy->GetProperty(0), source->GetProperty(0));
    EXPECT_EQ(copy->GetProperty(1)->GetSubHandle().GetValue(), 0x00130001u);
    EXPECT_NE(copy->GetPairAt(1), source->GetPairAt(1));
    // The lookup runs on the copied pairs, which shows that their ids came along with their
    // coefficients.
    EXPECT_EQ(copy->GetPair(1, 1)->GetRestitution(), 0.8f);
    EXPECT_NE(copy->GetDefaultPair(), source->GetDefaultPair());
    EXPECT_EQ(copy->GetDefaultPair()->GetFriction(), 0.9f);
}

}  // namespace
