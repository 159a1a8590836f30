// Prefabs placed by regions that the real map loads: the derived GUIDs of their
// objects, overrides, the instance kinds, the data versions, copies, and the static
// and dynamic passes of the region's entry into and exit from the world.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "core/cGroup.h"
#include "core/cManager.h"
#include "effects/eLight.h"
#include "effects/eLightTemplate.h"
#include "entity/gcEntity.h"
#include "entity/gcEntityTemplate.h"
#include "game/gcLightInstance.h"
#include "game/gcPrefab.h"
#include "game/gcStaticInstance.h"
#include "physics/ePhysics.h"
#include "scene/eGeom.h"
#include "scene/eStaticModelTemplate.h"
#include "scene/eWorld.h"
#include "tests/game/MapFixture.h"
#include "tools/lib/EntityTemplateWriter.h"
#include "tools/lib/GameWriter.h"

using namespace maptest;

namespace {

// Second halves of GUIDs whose first half is 0. The regions are 0xB1 to 0xB9 and the prefabs carry
// a first half of 1, so none of the GUIDs written here collide.
constexpr uint32_t kPrefabMap = 0x3C0000u;
constexpr uint32_t kStaticA = 0x3C0101u, kStaticB = 0x3C0102u, kEntityT = 0x3C0103u, kLightT = 0x3C0104u;
constexpr uint32_t kTemplate = 0x3C0201u;

using Transform = std::array<float, 12>;
// Position first, then the three axes of an identity rotation: At(1, 0, 0) gives 1,0,0 followed by
// 1,0,0, 0,1,0 and 0,0,1. With no rotation anywhere, a prefab's and an entry's positions simply
// add up in the checks.
Transform At(float x, float y, float z) { return {x, y, z, 1, 0, 0, 0, 1, 0, 0, 0, 1}; }

// Fixture that brings up physics and a map without regions, then lets each test write a region
// file to the test disc and load it into slot 0. Load goes through File, which first calls
// Objects, so the objects that the entries name are in the map before the region's references are
// read.
class gcPrefabTest : public MapTest {
protected:
    void SetUp() override {
        MapTest::SetUp();
        // Physics comes up before the map is loaded and goes down after the regions are deleted;
        // the two calls must stay paired across SetUp and TearDown.
        ASSERT_TRUE(ePhysics::Initialize());
        fixture::MapBlock m;
        WriteMap(0, kPrefabMap, m, gcConfig::kPresetNoRegions);
        map = game->LoadMap(cGUID(0, kPrefabMap), false);
        ASSERT_NE(map, nullptr);
        Objects();
    }
    void TearDown() override {
        // Regions go while physics is still up. The null check covers a SetUp that stopped at a
        // failed assertion before the map was loaded.
        for (int slot = 0; slot < 2; ++slot)
            if (map && map->GetLoadedRegion(slot)) map->DeleteRegion(slot);
        ePhysics::Uninitialize();
        MapTest::TearDown();
    }
    // Kept by the map (or the game), where the regions' references find them. Deleting a region
    // cleans from the map what only that region used: they are made again.
    void Objects() {
        // The same four objects serve every test; the type has to match the one an entry names,
        // since the lookup below goes by type and GUID together.
        const std::pair<const cType*, uint32_t> objects[] = {{eStaticModelTemplate::Type(), kStaticA},
                                                              {eStaticModelTemplate::Type(), kStaticB},
                                                              {gcEntityTemplate::Type(), kEntityT},
                                                              {eLightTemplate::Type(), kLightT}};
        for (const auto& [type, b] : objects) {
            // Looking first makes the call repeatable: an object still in the map is kept, and
            // only one that a region's deletion removed is created again. A second object under
            // the same GUID is thereby avoided.
            cObject* object = map->FindObject(type, cGUID(0, b), true);
            if (!object) object = map->CreateObject(type, cGUID(0, b), false, 0, true);
            // A failed assertion here returns from Objects alone, not from the test that called
            // it.
            ASSERT_NE(object, nullptr);
            // Stored on every call, because an object that was made again has a new address and
            // the old pointer must not be compared against.
            byGuid[b] = object;
        }
    }
    // One position of a template or of an override list. The type is written beside the GUID, so a
    // caller can name an object that does not exist, as 0x3C09FF does.
    static fixture::PrefabEntryRecord Entry(uint32_t type, uint32_t b, const Transform& t = At(0, 0, 0),
                                            bool saved = false) {
        fixture::PrefabEntryRecord e;
        e.objectType = type;
        e.object = {0, b};
        e.saved = saved;
        e.transform = t;
        return e;
    }
    // A region holding one template and the prefabs, loaded into slot 0.
    gcRegion* Load(uint32_t b, const std::vector<std::optional<fixture::PrefabEntryRecord>>& entries,
                   const std::vector<std::pair<uint32_t, fixture::PrefabBlock>>& prefabs) {
        // Writing under the region's own GUID replaces an earlier file, so a loop can load the
        // same region again with other content.
        disc.Write(fixture::DiscName(gcRegion::Type(), cGUID(0, b)), File(b, entries, prefabs));
        return map->LoadRegion(cGUID(0, b), 0, true);
    }
    // Builds the bytes of the region file without writing them, which lets the truncation test cut
    // them at will. The template has GUID (0, kTemplate) and each prefab (1, guid), the pair that
    // Find looks up.
    std::vector<uint8_t> File(uint32_t b, const std::vector<std::optional<fixture::PrefabEntryRecord>>& entries,
                              const std::vector<std::pair<uint32_t, fixture::PrefabBlock>>& prefabs) {
        // Must run before the load: a region deleted earlier may have taken the referenced objects
        // with it, and the entries would then come out empty for the wrong reason.
        Objects();
        fixture::RegionContent content;
        content.groups.push_back(
            {fixture::kPrefabTemplateGroupTypeId,
             {{fixture::kPrefabTemplateTypeId, {0, kTemplate}, "Arrangement", [entries](fixture::DataFileWriter& w) {
                   fixture::WritePrefabTemplate(w, "Arrangement", entries);
               }}}});
        // The writers capture their block by value, so each record keeps its own data after the
        // loop variable has moved on.
        fixture::GroupRecord group{fixture::kPrefabGroupTypeId, {}};
        for (const auto& [guid, block] : prefabs)
            group.objects.push_back({fixture::kPrefabTypeId, {1, guid}, block.name,
                                     [block](fixture::DataFileWriter& w) { fixture::WritePrefab(w, block); }});
        content.groups.push_back(group);
        // 4 is the region's data version and 11 the base version below it, a pair that the reader
        // accepts.
        return fixture::RegionFile(0, b, 4, 11, content);
    }
    // Names the template that File writes. Tests that need a broken reference, overrides or an
    // older version change the returned block.
    static fixture::PrefabBlock Prefab(const Transform& t = At(0, 0, 0)) {
        fixture::PrefabBlock p;
        p.templateGuid = {0, kTemplate};
        p.transform = t;
        return p;
    }
    // The first half is 1 to match File; b is the number given with the prefab in the test's list.
    static gcPrefab* Find(gcRegion* region, uint32_t b) {
        return dcast<gcPrefab*>(region->FindObject(gcPrefab::Type(), cGUID(1, b), false));
    }

    gcMap* map = nullptr;
    // Keyed by the second half of the GUID, and valid only until the next region deletion; Objects
    // refreshes it.
    std::map<uint32_t, cObject*> byGuid;
    const uint32_t kStaticType = eStaticModelTemplate::Type()->GetTypeId();
    const uint32_t kEntityType = gcEntityTemplate::Type()->GetTypeId();
    const uint32_t kLightType = eLightTemplate::Type()->GetTypeId();
};

// Pins fixed values, since a derived GUID has to be the same on every load. For prefab (0, 0),
// index 1 ends in 0xE9574F4E, the first half of index 0: neighbouring indices share a word, so
// only the pair as a whole tells them apart.
TEST_F(gcPrefabTest, DerivedGUIDsFollowThePrefabAndTheIndex) {
    struct Case {
        cGUID prefab;
        int index;
        cGUID expected;
    } cases[] = {
        {cGUID(0, 0), 0, cGUID(0xE9574F4E, 0x5208F10F)},
        {cGUID(0, 0), 1, cGUID(0x8FBCB0D8, 0xE9574F4E)},
        {cGUID(1, 1), 0, cGUID(0x151BC0F6, 0x88B42D0B)},
    };
    for (const Case& c : cases) EXPECT_EQ(gcPrefab::DeriveGUID(c.prefab, c.index), c.expected) << c.index;
}

TEST_F(gcPrefabTest, EachEntryGetsItsKindPlacedInThePrefabsFrameWithTheSameGUIDsOnEveryRead) {
    // Three usable entries of different kinds, then two that yield nothing: a reference without an
    // object and an empty position.
    const std::vector<std::optional<fixture::PrefabEntryRecord>> entries = {
        Entry(kStaticType, kStaticA, At(1, 0, 0)),
        Entry(kEntityType, kEntityT, At(0, 2, 0)),
        Entry(kLightType, kLightT, At(0, 0, 3), true),
        Entry(kStaticType, 0x3C09FF),  // names nothing
        std::nullopt,
    };
    std::vector<cGUID> first;
    // The region is loaded, entered, left and deleted twice, so the second round shows that the
    // GUIDs do not depend on what the first one created.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        gcRegion* region = Load(0xB1, entries, {{1, Prefab(At(10, 0, 0))}});
        ASSERT_NE(region, nullptr);
        gcPrefab* prefab = Find(region, 1);
        ASSERT_NE(prefab, nullptr);
        // Unusable entries keep their place as null instances. The index therefore still matches
        // the template's entry, which the derived GUIDs and the overrides rely on.
        ASSERT_EQ(prefab->m_instances.GetSize(), 5);
        ASSERT_EQ(prefab->m_entries.GetSize(), 5);
        EXPECT_EQ(prefab->m_instances.Get(3), nullptr);
        EXPECT_EQ(prefab->m_instances.Get(4), nullptr);
        auto* s = dcast<gcStaticInstancePrefabInstance*>(prefab->m_instances.Get(0));
        auto* e = dcast<gcEntityPrefabInstance*>(prefab->m_instances.Get(1));
        auto* l = dcast<gcLightInstancePrefabInstance*>(prefab->m_instances.Get(2));
        ASSERT_NE(s, nullptr);
        ASSERT_NE(e, nullptr);
        ASSERT_NE(l, nullptr);
        // Decides the pass in which the instance enters the world: static ones with the static
        // content, the others after the region's entities.
        EXPECT_TRUE(s->IsStatic());
        EXPECT_FALSE(e->IsStatic());
        EXPECT_TRUE(l->IsStatic());
        // Prefab (1, 1): entry 0 as worked out from the counter stream.
        EXPECT_EQ(static_cast<cObject*>(s->GetInstance())->GetGUID(), cGUID(0x151BC0F6, 0x88B42D0B));
        std::vector<cGUID> guids;
        // Stops at 3 because positions 3 and 4 hold null.
        for (int i = 0; i < 3; ++i) guids.push_back(static_cast<cObject*>(prefab->m_instances.Get(i)->GetInstance())->GetGUID());
        // Round 0 only records, so its comparison passes trivially; the one that counts is made in
        // round 1.
        if (round == 0) first = guids;
        EXPECT_EQ(guids, first);
        auto* statik = static_cast<gcStaticInstance*>(s->GetInstance());
        ASSERT_NE(statik->GetGeom(), nullptr);
        // The prefab's 10 plus the entry's 1. The entity below likewise gets x 10 from the prefab
        // and y 2 from its entry.
        EXPECT_EQ(statik->GetGeom()->GetLocalToWorld().position.x, 11.0f);
        auto* entity = static_cast<gcEntity*>(e->GetInstance());
        EXPECT_EQ(entity->GetLocalToWorld().position.x, 10.0f);
        EXPECT_EQ(entity->GetLocalToWorld().position.y, 2.0f);
        auto* light = static_cast<gcLightInstance*>(l->GetInstance());
        // The light's entry is the only one written with saved set, and on the light it shows up
        // as this flag.
        EXPECT_TRUE(light->m_bScriptControllable);
        // The position is checked only when the instance has made its light; the rest of the test
        // holds without one.
        if (light->GetLight()) {
            EXPECT_EQ(light->GetLight()->GetLocalToWorld().position.z, 3.0f);
        }

        // Statics and lights go in with the static content, the entity after the
        // region's own entities; leaving takes them all out.
        ASSERT_TRUE(region->AddToWorld());
        // The prefab remembers the world it is in, and the pointer must be null again after the
        // exit below.
        EXPECT_EQ(prefab->m_pWorld, map->GetWorld());
        EXPECT_TRUE(statik->IsActive());
        EXPECT_EQ(statik->GetGeom()->GetWorld(), map->GetWorld());
        EXPECT_TRUE(light->GetWantedActive());
        EXPECT_EQ(light->GetWorld(), map->GetWorld());
        // The entity goes in by the dynamic pass, but by the time AddToWorld returns both passes
        // have run.
        EXPECT_EQ(entity->GetModel().GetWorld(), map->GetWorld());
        ASSERT_TRUE(region->RemoveFromWorld());
        EXPECT_EQ(prefab->m_pWorld, nullptr);
        EXPECT_FALSE(statik->IsActive());
        EXPECT_FALSE(light->GetWantedActive());
        // Empties slot 0 for the next round. It may also clean the referenced objects from the
        // map, which Load makes up for.
        map->DeleteRegion(0);
    }
}

TEST_F(gcPrefabTest, TheGamesExcludedEntityTemplateIsNeverPlaced) {
    // The map from SetUp has to go before the game data is loaded. The map pointer is stale from
    // here until LoadMap sets it again.
    game->DeleteMap();
    // The game loads the template its reference names from the template's own file.
    const cGUID kind(0, kEntityT);
    // The template needs a file of its own here, because the game's reference is resolved before
    // any map exists in which Objects could create it.
    disc.Write(fixture::DiscName(gcEntityTemplate::Type(), kind),
               fixture::ObjectFile(false, kEntityType, kind, "kind", 0, [](fixture::DataFileWriter& w) {
                   fixture::WriteEntityTemplate(w, fixture::EntityTemplateBlock{});
               }));
    fixture::GameBlock g;
    g.excludedEntityTemplate = [&](fixture::DataFileWriter& w) {
        fixture::WriteRef(w, fixture::MakeRef(kEntityType, kind, 0, "kind", true), false);
    };
    disc.Write("Games/0000000100000001.gam", fixture::GameFile(g));
    ASSERT_TRUE(game->Load());
    // Without this the test could pass emptily: a reference that found nothing would exclude
    // nothing.
    ASSERT_NE(game->GetExcludedEntityTemplate().Get(), nullptr);
    WriteMap(0, kPrefabMap, fixture::MapBlock(), gcConfig::kPresetNoRegions);
    map = game->LoadMap(cGUID(0, kPrefabMap), false);
    ASSERT_NE(map, nullptr);
    // The new map starts without the test's objects. The entity template is already loaded by the
    // game, so the lookup has to find that one instead of creating another.
    Objects();
    // The exclusion is only tested if the entry names the very object that the game excludes.
    ASSERT_EQ(byGuid[kEntityT], game->GetExcludedEntityTemplate().Get());

    gcRegion* region = Load(0xB8, {Entry(kEntityType, kEntityT), Entry(kStaticType, kStaticA)}, {{8, Prefab()}});
    ASSERT_NE(region, nullptr);
    gcPrefab* prefab = Find(region, 8);
    ASSERT_NE(prefab, nullptr);
    ASSERT_EQ(prefab->m_instances.GetSize(), 2);
    // The excluded entity leaves a null at its position, and the static after it stays at index 1
    // instead of moving up.
    EXPECT_EQ(prefab->m_instances.Get(0), nullptr);
    EXPECT_NE(dcast<gcStaticInstancePrefabInstance*>(prefab->m_instances.Get(1)), nullptr);
    EXPECT_TRUE(region->AddToWorld());
    EXPECT_TRUE(region->RemoveFromWorld());
}

TEST_F(gcPrefabTest, AnOverrideReplacesOnlyItsPositionsObjectAndItsTransformIsIgnored) {
    fixture::PrefabBlock p = Prefab(At(5, 0, 0));
    // Overrides match the template's entries by position. The first swaps in kStaticB with a
    // transform far away; the second is a default record that names no object, so position 1 keeps
    // kStaticA.
    p.overrides = {Entry(kStaticType, kStaticB, At(100, 100, 100)), fixture::PrefabEntryRecord{}};
    gcRegion* region =
        Load(0xB2, {Entry(kStaticType, kStaticA, At(1, 0, 0)), Entry(kStaticType, kStaticA, At(2, 0, 0))}, {{2, p}});
    ASSERT_NE(region, nullptr);
    gcPrefab* prefab = Find(region, 2);
    ASSERT_NE(prefab, nullptr);
    ASSERT_EQ(prefab->m_instances.GetSize(), 2);
    auto* first = static_cast<gcStaticInstance*>(prefab->m_instances.Get(0)->GetInstance());
    auto* second = static_cast<gcStaticInstance*>(prefab->m_instances.Get(1)->GetInstance());
    // Handles are compared by value against the objects in byGuid, which tells the two templates
    // apart although both are of one type.
    EXPECT_EQ(first->GetGeomTemplate().GetValue(), cHandle(byGuid[kStaticB]).GetValue());
    EXPECT_EQ(second->GetGeomTemplate().GetValue(), cHandle(byGuid[kStaticA]).GetValue());
    ASSERT_NE(first->GetGeom(), nullptr);
    // 5 from the prefab plus 1 from the template's entry. Had the override's transform been used,
    // x would be 105 and y 100.
    EXPECT_EQ(first->GetGeom()->GetLocalToWorld().position.x, 6.0f);
    EXPECT_EQ(first->GetGeom()->GetLocalToWorld().position.y, 0.0f);
}

TEST_F(gcPrefabTest, AnEntryTurnedFromLightToEntityIsReplacedInPlace) {
    gcRegion* region = Load(0xB3, {Entry(kStaticType, kStaticA), Entry(kLightType, kLightT)}, {{3, Prefab()}});
    ASSERT_NE(region, nullptr);
    gcPrefab* prefab = Find(region, 3);
    ASSERT_NE(prefab, nullptr);
    // Held to show that Reset leaves an instance alone when its entry has not changed.
    gcPrefabInstance* kept = prefab->m_instances.Get(0);
    ASSERT_NE(dcast<gcLightInstancePrefabInstance*>(prefab->m_instances.Get(1)), nullptr);
    gcPrefabTemplate* tmpl = prefab->m_template.Get();
    ASSERT_NE(tmpl, nullptr);
    // Changes the shared template in memory, without a load. The prefab does not follow until it
    // is reset.
    tmpl->m_entries.Get(1)->m_object = cHandle(byGuid[kEntityT]);
    // Takes the pool that the prefab itself lives in, so whatever Reset creates lies beside it.
    prefab->Reset(cMemPool::GetPoolFromPtr(prefab), false);
    ASSERT_EQ(prefab->m_instances.GetSize(), 2);
    // The same pointer, not merely an equal instance: only the position whose kind changed is
    // rebuilt.
    EXPECT_EQ(prefab->m_instances.Get(0), kept);
    auto* entity = dcast<gcEntityPrefabInstance*>(prefab->m_instances.Get(1));
    ASSERT_NE(entity, nullptr);
    // The GUID is derived from the prefab (1, 3) and index 1 alone, so turning the light into an
    // entity does not alter it.
    EXPECT_EQ(static_cast<cObject*>(entity->GetInstance())->GetGUID(), gcPrefab::DeriveGUID(cGUID(1, 3), 1));
}

TEST_F(gcPrefabTest, ACopiedInstanceNeverSharesTheCreatedObject) {
    gcRegion* region = Load(0xB4, {Entry(kStaticType, kStaticA), Entry(kLightType, kLightT)}, {{4, Prefab()}});
    ASSERT_NE(region, nullptr);
    gcPrefab* prefab = Find(region, 4);
    ASSERT_NE(prefab, nullptr);
    cMemPool* pool = cMemPool::GetPoolFromPtr(prefab);
    // Runs over a static and a light instance, so both kinds are held to the same copying rule.
    for (int i = 0; i < 2; ++i) {
        gcPrefabInstance* source = prefab->m_instances.Get(i);
        ASSERT_NE(source, nullptr);
        cBase* object = source->GetInstance();
        ASSERT_NE(object, nullptr);
        // Created through the source's own type, so the copy is of the same kind as the source.
        cBase* copy = source->GetType()->New(pool, nullptr);
        copy->AssignCopy(source);
        auto* instance = static_cast<gcPrefabInstance*>(copy);
        // The copy refers to the same template but starts without a created object. Sharing the
        // pointer would give one object two owners, and deleting either instance would pull it
        // from under the other.
        EXPECT_EQ(instance->GetTemplate(), source->GetTemplate());
        EXPECT_EQ(instance->GetInstance(), nullptr);
        // Deleting the copy leaves the source's object alive and its own.
        delete copy;
        EXPECT_EQ(source->GetInstance(), object);
        // Ownership stays with the source through the copying and the deletion.
        EXPECT_EQ(static_cast<cObject*>(object)->GetOwner(), source);
    }
    // A copied prefab builds objects of its own.
    auto* copy = static_cast<gcPrefab*>(gcPrefab::New(pool, nullptr));
    // Unlike a single copied instance, a copied prefab ends up with created objects, each
    // different from the one at the same index in the source.
    copy->AssignCopy(prefab);
    ASSERT_EQ(copy->m_instances.GetSize(), 2);
    for (int i = 0; i < 2; ++i) {
        ASSERT_NE(copy->m_instances.Get(i), nullptr);
        EXPECT_NE(copy->m_instances.Get(i)->GetInstance(), prefab->m_instances.Get(i)->GetInstance());
    }
    delete copy;
    // Deleting the copied prefab takes only its own objects along.
    EXPECT_NE(prefab->m_instances.Get(0)->GetInstance(), nullptr);
}

TEST_F(gcPrefabTest, PrefabVersionsAndTheObsoleteObjectList) {
    // oldCount is a count forced into the data, with -1 in the rows that force none. The last two
    // columns are what the reader must end up with, not what is written.
    struct Case {
        uint32_t version;
        int32_t oldCount;
        int objects;
        bool loads;
        uint32_t activation, light;
    } cases[] = {
        {4, -1, 0, true, 0x11, 0x22},
        {3, -1, 2, true, 0x11, 0x22},  // two old objects skipped
        {2, -1, 0, true, 0x11, 0},
        {1, -1, 0, true, 0, 0},
        {3, 3, 0, false, 0, 0},  // a count the block cannot hold
        {3, 0x7FFFFFFF, 0, false, 0, 0},
        {3, -5, 0, false, 0, 0},
        {5, -1, 0, false, 0, 0},
        {0, -1, 0, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.version << "/" << c.oldCount);
        fixture::PrefabBlock p = Prefab(At(7, 0, 0));
        // The same values are set in every row and the version decides what is stored: version 2
        // has no light groups and version 1 has neither mask, so those read as 0.
        p.version = c.version;
        p.oldObjectCount = c.oldCount;
        for (int i = 0; i < c.objects; ++i)
            p.oldObjects.push_back([](fixture::DataFileWriter& w) { w.Object(0x1234).Begin(1).U32(7).End(); });
        p.activationGroups = 0x11;
        p.lightGroups = 0x22;
        gcRegion* region = Load(0xB5, {Entry(kStaticType, kStaticA)}, {{5, p}});
        // A prefab that fails does not fail its region, so the region must load in the refused
        // rows too.
        ASSERT_NE(region, nullptr);
        gcPrefab* prefab = Find(region, 5);
        ASSERT_NE(prefab, nullptr);
        EXPECT_EQ(!prefab->DidLoadFail(), c.loads);
        if (c.loads) {
            EXPECT_EQ(prefab->m_activationGroups, c.activation);
            EXPECT_EQ(prefab->m_lightGroups, c.light);
            // Checked in all accepted versions, because fields left unskipped or misread ahead of
            // the transform would shift it.
            EXPECT_EQ(prefab->m_transform.position.x, 7.0f);
            ASSERT_EQ(prefab->m_instances.GetSize(), 1);
            EXPECT_NE(prefab->m_instances.Get(0), nullptr);
        }
        // Slot 0 has to be free before the next row is loaded.
        map->DeleteRegion(0);
    }
}

TEST_F(gcPrefabTest, ADamagedPrefabIsRefusedWithNothingOfItsTemplate) {
    // Each prefab names a template of three entries and fails once its template
    // reference is read: in its overrides (no override kept), or after two.
    const fixture::PrefabEntryRecord over = Entry(kStaticType, kStaticB);
    // Writes a valid start up to and including the template reference, so the failure comes when
    // the reader already has a template to give up.
    auto head = [](fixture::DataFileWriter& w, uint32_t version) {
        w.Begin(version);
        fixture::WriteObjectBlock(w, "Prefab");
        w.Reference(fixture::kPrefabTemplateTypeId, 0, kTemplate);
    };
    struct Case {
        const char* what;
        std::function<void(fixture::DataFileWriter&)> write;
    } cases[] = {
        {"more overrides than the block holds",
         [&](fixture::DataFileWriter& w) {
             head(w, 4);
             // Announces 0x40000000 overrides and then ends the block. The reader has to refuse
             // the count from the size of the block instead of allocating for it.
             w.S32(0x40000000);
             w.End();
         }},
        {"an obsolete list the block cannot hold, after two overrides",
         [&](fixture::DataFileWriter& w) {
             fixture::PrefabBlock p = Prefab();
             // Version 2 still has the obsolete list behind the overrides. Both overrides read
             // well, and then a count of 3 with no objects following it breaks the read.
             p.version = 2;
             p.overrides = {over, over};
             p.oldObjectCount = 3;
             fixture::WritePrefab(w, p);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Objects();
        fixture::RegionContent content;
        // Kept outside the writer, which captures it by reference; that holds because RegionFile
        // runs the writer within the same pass of the loop.
        const std::vector<std::optional<fixture::PrefabEntryRecord>> entries = {
            Entry(kStaticType, kStaticA), Entry(kLightType, kLightT), std::nullopt};
        content.groups.push_back(
            {fixture::kPrefabTemplateGroupTypeId,
             {{fixture::kPrefabTemplateTypeId, {0, kTemplate}, "Arrangement", [&](fixture::DataFileWriter& w) {
                   fixture::WritePrefabTemplate(w, "Arrangement", entries);
               }}}});
        content.groups.push_back({fixture::kPrefabGroupTypeId, {{fixture::kPrefabTypeId, {1, 9}, "Prefab", c.write}}});
        disc.Write(fixture::DiscName(gcRegion::Type(), cGUID(0, 0xB9)), fixture::RegionFile(0, 0xB9, 4, 11, content));
        gcRegion* region = map->LoadRegion(cGUID(0, 0xB9), 0, true);
        // The damage stays inside the prefab's own block, so the region and its other group still
        // load.
        ASSERT_NE(region, nullptr);
        gcPrefab* prefab = Find(region, 9);
        ASSERT_NE(prefab, nullptr);
        EXPECT_TRUE(prefab->DidLoadFail());
        char name[cName::kSize];
        prefab->GetName(name);
        // The name was read before the failure and is kept; the asterisk is the mark of a failed
        // load.
        EXPECT_STREQ(name, "Prefab*");
        // What had been read is dropped again: neither the template nor a partial list of
        // overrides may remain, or a later reset could place objects from it.
        EXPECT_EQ(prefab->m_template.Get(), nullptr);
        EXPECT_EQ(prefab->m_entries.GetSize(), 0);
        EXPECT_EQ(prefab->m_instances.GetSize(), 0);
        // The template itself is whole.
        auto* tmpl = dcast<gcPrefabTemplate*>(region->FindObject(gcPrefabTemplate::Type(), cGUID(0, kTemplate), false));
        ASSERT_NE(tmpl, nullptr);
        // Three, because the empty position counts as an entry.
        EXPECT_EQ(tmpl->m_entries.GetSize(), 3);
        // A refused prefab must be harmless in both passes: it has no instances to add or remove.
        EXPECT_TRUE(region->AddToWorld());
        EXPECT_TRUE(region->RemoveFromWorld());
        map->DeleteRegion(0);
    }
}

TEST_F(gcPrefabTest, APrefabWithoutItsTemplatePlacesNothing) {
    fixture::PrefabBlock p = Prefab();
    // No object has this GUID, although the region does hold a template under kTemplate.
    p.templateGuid = {0, 0x3C09FE};
    // An override only replaces an entry of the template, so without the template it has nothing
    // to replace and places nothing itself.
    p.overrides = {Entry(kStaticType, kStaticA)};
    gcRegion* region = Load(0xB6, {Entry(kStaticType, kStaticA)}, {{6, p}});
    ASSERT_NE(region, nullptr);
    gcPrefab* prefab = Find(region, 6);
    ASSERT_NE(prefab, nullptr);
    EXPECT_EQ(prefab->m_instances.GetSize(), 0);
    EXPECT_EQ(prefab->m_entries.GetSize(), 0);
    EXPECT_TRUE(region->AddToWorld());
    EXPECT_TRUE(region->RemoveFromWorld());
}

TEST_F(gcPrefabTest, TruncatedPrefabDataFailsCleanly) {
    fixture::PrefabBlock p = Prefab(At(1, 2, 3));
    // Version 3 still stores the obsolete list and the light groups, so the cuts also fall inside
    // those fields.
    p.version = 3;
    p.overrides = {Entry(kStaticType, kStaticB), std::nullopt};
    p.oldObjects.push_back([](fixture::DataFileWriter& w) { w.Object(0x1234).Begin(1).U32(7).End(); });
    const std::vector<uint8_t> whole =
        File(0xB7, {Entry(kStaticType, kStaticA, At(1, 0, 0)), Entry(kLightType, kLightT, At(0, 1, 0), true)}, {{7, p}});
    // Every cut into the data fails; a file short of no more than its last word, the
    // trailer that readers ignore, holds the whole region.
    for (size_t cut = 0; cut < whole.size(); ++cut) {
        SCOPED_TRACE(cut);
        // A load that succeeded and was deleted, or one that was given up halfway, may have
        // removed the shared objects.
        Objects();
        disc.Write(fixture::DiscName(gcRegion::Type(), cGUID(0, 0xB7)),
                   std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<long>(cut)));
        gcRegion* region = map->LoadRegion(cGUID(0, 0xB7), 0, true);
        // For a file of 1000 bytes, a cut at 995 must fail, while 996 to 999 load, since 996 + 4
        // reaches 1000.
        EXPECT_EQ(region != nullptr, cut + 4 >= whole.size());
        if (region) map->DeleteRegion(0);
    }
}

}  // namespace
