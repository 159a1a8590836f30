// Region content through the real map: region and set data in their versions, the
// content's entry into and exit from the world, static instances and their geoms, and
// what deleting a region from its slot does.
#include <gtest/gtest.h>

#include <vector>

#include "core/cGroup.h"
#include "game/gcStaticInstance.h"
#include "game/gcTrigger.h"
#include "physics/ePhysics.h"
#include "scene/eGeom.h"
#include "scene/eWorld.h"
#include "tests/game/MapFixture.h"
#include "tests/support/TestGeoms.h"
#include "tools/lib/ScriptWriter.h"

using namespace maptest;

namespace {

constexpr uint32_t kContentMap = 0x3B0000u;
// Second half of the GUID of the geometry template that the static instances name; the placement
// test uses the next number for its second template.
constexpr uint32_t kTemplateB = 0x3B0101u;
constexpr uint32_t kTestStaticTemplateId = 0x7E200003u;
constexpr uint32_t kTestStaticGeomId = 0x7E200001u;

// Fixture for tests that write a region file, load it into a slot and look at what came in. A test
// that has static instances must call Template before LoadRegion, so that their reference finds
// the geometry template in the map.
class gcRegionContentTest : public MapTest {
protected:
    gcMap* MakeMap(const fixture::MapBlock& m = {}) {
        // The map names no regions to load, so the slots are empty until a test fills them. Null
        // comes back if the load fails, and the callers assert on it.
        WriteMap(0, kContentMap, m, gcConfig::kPresetNoRegions);
        return game->LoadMap(cGUID(0, kContentMap), false);
    }
    // The geometry template the static instances name, kept by the map.
    tStaticGeomTemplate* Template(gcMap* map, uint32_t b) {
        // The object is created through the map's own group, so the map's lookups find it. A map
        // without such a group gives null.
        cGroup* group = map->FindGroup(tStaticGeomTemplate::Type());
        if (!group) return nullptr;
        return static_cast<tStaticGeomTemplate*>(
            group->CreateObject(tStaticGeomTemplate::Type(), cGUID(0, b), &map->GetSlotPool(0), false, false));
    }
    // Builds the record of one static instance. The wrong geomType and the old or unknown versions
    // that some tests pass go through the same writer.
    static fixture::InlineObject Static(uint32_t b, float scale, uint32_t geomType = kTestStaticGeomId,
                                        uint32_t version = 11) {
        fixture::StaticInstanceBlock s;
        s.version = version;
        s.templateType = kTestStaticTemplateId;
        s.templateGuid = {0, kTemplateB};
        s.geomType = geomType;
        s.geomBody = [](fixture::DataFileWriter& w) { w.Begin(1).End(); };
        s.scale = scale;
        // The block is captured by value: it is a local here, and the writer runs only after this
        // function has returned.
        return {gcStaticInstance::Type()->GetTypeId(), {0, b}, "Static", [s](fixture::DataFileWriter& w) {
                    fixture::WriteStaticInstance(w, s);
                }};
    }
    // Takes the region's version and its base version separately, since the reader checks each
    // against a range of its own.
    void WriteContent(uint32_t b, uint32_t version, uint32_t baseVersion, const fixture::RegionContent& c) {
        disc.Write(fixture::DiscName(gcRegion::Type(), cGUID(0, b)), fixture::RegionFile(0, b, version, baseVersion, c));
    }
    // Returns the instances in group order and, within a group, in list order. Tests rely on that
    // order matching the records they wrote when they check statics[0] and statics[1].
    static std::vector<gcStaticInstance*> Statics(const cFactory* f) {
        std::vector<gcStaticInstance*> out;
        for (int i = 0; i < f->GetNumGroups(); ++i) {
            const cGroup* g = f->GetGroup(i);
            // A group may be missing from its place, and the others hold objects of different
            // types, for which the cast below would be wrong.
            if (!g || g->GetManagedType() != gcStaticInstance::Type()) continue;
            for (cObject* o = g->GetFirst(); o; o = g->GetNext(o)) out.push_back(static_cast<gcStaticInstance*>(o));
        }
        return out;
    }
};

// --- Region sets ------------------------------------------------------------------------------

TEST_F(gcRegionContentTest, ASetReadsAtMostTwoRegionsAndKeepsItsId) {
    // stored is the count put into the data and written the GUIDs that follow it; an expected
    // value of 0 stands for an empty GUID.
    struct Case {
        int32_t stored;
        std::vector<fixture::GUIDWords> written;
        uint32_t first, second;
    } cases[] = {
        {1, {{0, 0xA}}, 0xA, 0},
        {2, {{0, 0xA}, {0, 0xB}}, 0xA, 0xB},
        // Extra GUIDs are passed over; the id read before them stays.
        {3, {{0, 0xA}, {0, 0xB}, {0, 0xC}}, 0xA, 0xB},
        // A negative count names no region.
        {-4, {}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        fixture::MapBlock m;
        fixture::RegionSetRecord set{0x55, c.written, c.stored};
        // A second set after it: the reader stayed in step with the stored fields.
        m.groups = {{"G", {set, {0x77, {{0, 0xD}}}}}};
        gcMap* map = MakeMap(m);
        ASSERT_NE(map, nullptr);
        const gcRegionSetGroup* group = map->GetRegionSetGroups().Get(0);
        ASSERT_EQ(group->GetSets().GetSize(), 2);
        const gcRegionSet* s = group->GetRegionSet(0);
        EXPECT_EQ(s->m_nId, 0x55u);
        // A half of 0 is compared with a default cGUID, so an unused place must have been left
        // empty.
        EXPECT_EQ(s->m_regions[0], c.first ? cGUID(0, c.first) : cGUID());
        EXPECT_EQ(s->m_regions[1], c.second ? cGUID(0, c.second) : cGUID());
        EXPECT_EQ(group->GetRegionSet(1)->m_nId, 0x77u);
        EXPECT_EQ(group->GetRegionSet(1)->m_regions[0], cGUID(0, 0xD));
        // The next case writes the map under the same GUID, and it has to be loaded afresh.
        game->DeleteMap();
    }
}

TEST_F(gcRegionContentTest, SetLookupsByPairAndTheRegionList) {
    const cGUIDT<gcRegion> A(cGUID(0, 0xA)), B(cGUID(0, 0xB)), C(cGUID(0, 0xC)), none;
    fixture::MapBlock m;
    // By index the sets are 0 {A, B}, 1 {B, C}, 2 {C} and 3 {A}. The ids run from 1 to 4, so a
    // lookup that returned an id instead of an index would show.
    m.groups = {{"G", {{1, {{0, 0xA}, {0, 0xB}}}, {2, {{0, 0xB}, {0, 0xC}}}, {3, {{0, 0xC}}}, {4, {{0, 0xA}}}}}};
    gcMap* map = MakeMap(m);
    ASSERT_NE(map, nullptr);
    const gcRegionSetGroup* group = map->GetRegionSetGroups().Get(0);
    const cGUIDT<gcRegion> ba[2] = {B, A}, an[2] = {A, none}, na[2] = {none, A}, cb[2] = {C, B}, ac[2] = {A, C};
    // The order within a pair does not matter, so {B, A} finds set 0. An empty place has to match
    // too: {A, none} finds set 3 and not set 0, which also holds A. No set holds both A and C,
    // hence -1.
    EXPECT_EQ(group->FindRegionSet(ba), 0);
    EXPECT_EQ(group->FindRegionSet(an), 3);
    EXPECT_EQ(group->FindRegionSet(na), 3);
    EXPECT_EQ(group->FindRegionSet(cb), 1);
    EXPECT_EQ(group->FindRegionSet(ac), -1);
    EXPECT_EQ(group->GetRegionSet(-1), nullptr);
    EXPECT_EQ(group->GetRegionSet(4), nullptr);

    cGUIDT<gcRegion> list[4];
    int count = 0;
    group->FillRegionList(list, count, 4);
    // Each region is listed once, in the order it is first met: A and B from set 0, C from set 1;
    // the last two sets add nothing.
    ASSERT_EQ(count, 3);
    EXPECT_EQ(list[0], A);
    EXPECT_EQ(list[1], B);
    EXPECT_EQ(list[2], C);
    // Set back to 0 so that the second fill starts at the front; it then stops at the limit of 2
    // although C is left over.
    count = 0;
    group->FillRegionList(list, count, 2);
    EXPECT_EQ(count, 2);
    // The index counts in the same order as the list above. An empty GUID is no region and gives
    // -1.
    EXPECT_EQ(map->GetRegionIndex(C), 2);
    EXPECT_EQ(map->GetRegionIndex(none), -1);
}

// --- Region data ------------------------------------------------------------------------------

TEST_F(gcRegionContentTest, RegionVersionsAndTheObsoleteObjectList) {
    gcMap* map = MakeMap();
    ASSERT_NE(map, nullptr);
    // The rows test one number at a time: the base versions 2 and 12 and the region versions 2 and
    // 5 are refused although the other number of the pair is accepted.
    struct Case {
        uint32_t version, base;
        int32_t oldCount;
        int objects;
        bool loads;
    } cases[] = {
        {4, 11, -1, 0, true},
        {3, 3, -1, 2, true},   // two old objects skipped
        {3, 3, 2, 0, false},   // a count the block cannot hold
        {3, 3, 0x7FFFFFFF, 0, false},
        {4, 2, -1, 0, false},
        {4, 12, -1, 0, false},
        {2, 11, -1, 0, false},
        {5, 11, -1, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.version << "/" << c.base << "/" << c.oldCount);
        fixture::RegionContent content;
        content.oldObjectCount = c.oldCount;
        for (int i = 0; i < c.objects; ++i)
            content.oldObjects.push_back([](fixture::DataFileWriter& w) { w.Object(0x1234).Begin(1).U32(7).End(); });
        // Given to the writer in every row, so its absence after a load comes from the version and
        // not from the test.
        content.unloadingEvent = [](fixture::DataFileWriter& w) { MarkEvent(w, 9); };
        WriteContent(0xA1, c.version, c.base, content);
        gcRegion* region = map->LoadRegion(cGUID(0, 0xA1), 0, true);
        EXPECT_EQ(region != nullptr, c.loads);
        if (!region) {
            // A damaged region fails as a whole, unlike a damaged prefab inside it, and must not
            // stay behind in the slot.
            EXPECT_EQ(map->GetLoadedRegion(0), nullptr);
            continue;
        }
        // Version 3 has no unloading event.
        EXPECT_EQ(region->GetUnloadingEvent().IsEmpty(), c.version == 3);
        map->DeleteRegion(0);
    }
}

TEST_F(gcRegionContentTest, AVersion5RegionKeepsItsConfigurationsInOneGroupNamedMain) {
    gcMap* map = MakeMap();
    ASSERT_NE(map, nullptr);
    // The 5 is the base version; the region's own version is 4.
    WriteContent(0xA2, 4, 5, {});
    gcRegion* region = map->LoadRegion(cGUID(0, 0xA2), 1, true);
    ASSERT_NE(region, nullptr);
    ASSERT_EQ(region->GetCinematicConfigGroups().GetSize(), 1);
    char name[64] = {};
    region->GetCinematicConfigGroups().Get(0)->GetName(name);
    EXPECT_STREQ(name, "Main");
}

// --- Entering and leaving the world -----------------------------------------------------------

TEST_F(gcRegionContentTest, StaticInstancesEnterAndLeaveWithTheRegionOnce) {
    // Entry into the world touches physics, as the wake box count below shows, so it has to be up
    // first.
    ASSERT_TRUE(ePhysics::Initialize());
    gcMap* map = MakeMap();
    ASSERT_NE(map, nullptr);
    ASSERT_NE(Template(map, kTemplateB), nullptr);
    fixture::RegionContent content;
    // The two scales, an ordinary one and 0, are checked on the geoms below in this order.
    content.groups = {{fixture::kStaticInstanceGroupTypeId, {Static(0x501, 2.0f), Static(0x502, 0.0f)}}};
    content.unloadingEvent = [](fixture::DataFileWriter& w) { MarkEvent(w, 4); };
    WriteContent(0xA3, 4, 11, content);
    gcRegion* region = map->LoadRegion(cGUID(0, 0xA3), 0, true);
    ASSERT_NE(region, nullptr);
    const std::vector<gcStaticInstance*> statics = Statics(region);
    ASSERT_EQ(statics.size(), 2u);
    for (gcStaticInstance* s : statics) {
        ASSERT_NE(s->GetGeom(), nullptr);
        EXPECT_EQ(s->GetGeom()->GetTemplate(), map->FindObject(tStaticGeomTemplate::Type(), cGUID(0, kTemplateB), false));
        // Loading makes the geoms but does not place them; only AddToWorld does.
        EXPECT_EQ(s->GetGeom()->GetWorld(), nullptr);
    }
    // A scale of 0 reaches the geom as the least scale.
    EXPECT_EQ(statics[0]->GetGeom()->GetScale(), 2.0f);
    EXPECT_EQ(statics[1]->GetGeom()->GetScale(), 0.00001f);

    // Taken before the entry so that the later checks compare against it: whatever entering and
    // leaving disable must be enabled again, also when the call is refused.
    const int wakeBoxes = ePhysics::Get()->GetWakeBoxDisableCount();
    EXPECT_TRUE(region->AddToWorld());
    // A second entry returns false and changes nothing, which keeps the instances from being added
    // twice.
    EXPECT_FALSE(region->AddToWorld());
    EXPECT_EQ(ePhysics::Get()->GetWakeBoxDisableCount(), wakeBoxes);
    for (gcStaticInstance* s : statics) {
        EXPECT_TRUE(s->IsActive());
        EXPECT_EQ(s->GetGeom()->GetWorld(), map->GetWorld());
        EXPECT_TRUE(s->GetGeom()->IsActive());
    }
    // The unloading event belongs to the exit, so nothing may have run yet.
    EXPECT_TRUE(MarkLog().empty());

    EXPECT_TRUE(region->RemoveFromWorld());
    // The event ran once. The refused second removal must not run it again, or the log would hold
    // two 4s.
    EXPECT_EQ(MarkLog(), std::vector<int>{4});
    EXPECT_FALSE(region->RemoveFromWorld());
    EXPECT_EQ(MarkLog(), std::vector<int>{4});
    EXPECT_EQ(ePhysics::Get()->GetWakeBoxDisableCount(), wakeBoxes);
    for (gcStaticInstance* s : statics) {
        EXPECT_FALSE(s->IsActive());
        EXPECT_FALSE(s->GetGeom()->IsActive());
        // The geom has left the world with the state copy the removal ran.
        EXPECT_EQ(s->GetGeom()->GetWorld(), nullptr);
    }
    // The geoms go before physics is shut down.
    map->DeleteRegion(0);
    ePhysics::Uninitialize();
}

TEST_F(gcRegionContentTest, AStaticInstanceKeepsItsPlacementWhenItsTemplateChanges) {
    gcMap* map = MakeMap();
    ASSERT_NE(map, nullptr);
    ASSERT_NE(Template(map, kTemplateB), nullptr);
    tStaticGeomTemplate* other = Template(map, kTemplateB + 1);
    ASSERT_NE(other, nullptr);
    fixture::RegionContent content;
    content.groups = {{fixture::kStaticInstanceGroupTypeId, {Static(0x511, 1.5f)}}};
    WriteContent(0xA4, 4, 11, content);
    gcRegion* region = map->LoadRegion(cGUID(0, 0xA4), 0, true);
    ASSERT_NE(region, nullptr);
    gcStaticInstance* s = Statics(region).at(0);
    ASSERT_NE(s->GetGeom(), nullptr);
    // Moves the geom alone and tells the instance nothing, so the position can survive only if the
    // reset takes it over from the old geom.
    s->GetGeom()->SetLocalToWorld(fixture::At(mVec3(3.0f, -2.0f, 7.0f)));
    const eGeom* before = s->GetGeom();
    // Setting the template does not rebuild the geom by itself; the Reset that follows replaces
    // it.
    s->SetGeomTemplate(cHandleT<eGeomTemplate>(other));
    s->Reset(&map->GetSlotPool(0), false);
    ASSERT_NE(s->GetGeom(), nullptr);
    EXPECT_NE(s->GetGeom(), before);
    EXPECT_EQ(s->GetGeom()->GetTemplate(), other);
    // Position and scale come through the change: 3, -2, 7 from the moved geom and 1.5 from the
    // record.
    EXPECT_EQ(s->GetGeom()->GetLocalToWorld().position.x, 3.0f);
    EXPECT_EQ(s->GetGeom()->GetLocalToWorld().position.y, -2.0f);
    EXPECT_EQ(s->GetGeom()->GetLocalToWorld().position.z, 7.0f);
    EXPECT_EQ(s->GetGeom()->GetScale(), 1.5f);
    // Without a template the instance has no geom.
    s->SetGeomTemplate(cHandleT<eGeomTemplate>());
    s->Reset(&map->GetSlotPool(0), false);
    EXPECT_EQ(s->GetGeom(), nullptr);
}

TEST_F(gcRegionContentTest, AStaticInstanceWhoseGeomRecordIsNoGeomHasNone) {
    gcMap* map = MakeMap();
    ASSERT_NE(map, nullptr);
    ASSERT_NE(Template(map, kTemplateB), nullptr);
    fixture::RegionContent content;
    // A geom template's type id where the geom goes; then a version-9 block with its
    // dropped fields: the scale after them still reads.
    content.groups = {{fixture::kStaticInstanceGroupTypeId,
                       {Static(0x521, 1.0f, kTestStaticTemplateId), Static(0x522, 3.0f, kTestStaticGeomId, 9)}}};
    // Both records are in one region, so a misread of the first would also spoil the second.
    WriteContent(0xA5, 4, 11, content);
    gcRegion* region = map->LoadRegion(cGUID(0, 0xA5), 0, true);
    ASSERT_NE(region, nullptr);
    const std::vector<gcStaticInstance*> statics = Statics(region);
    ASSERT_EQ(statics.size(), 2u);
    // The reset made a geom from the template, not from the record.
    ASSERT_NE(statics[0]->GetGeom(), nullptr);
    EXPECT_EQ(statics[0]->GetGeom()->GetType(), tStaticGeom::Type());
    // The value 3 comes out right only if the reader passed over exactly the fields that version 9
    // still had.
    EXPECT_EQ(statics[1]->GetScale(), 3.0f);
    // The versions just below 9 and just above 11 are refused. The region still loads and keeps
    // the instance, marked as failed.
    for (uint32_t version : {8u, 12u}) {
        content.groups = {{fixture::kStaticInstanceGroupTypeId, {Static(0x523, 1.0f, kTestStaticGeomId, version)}}};
        WriteContent(0xA6, 4, 11, content);
        // Slot 1, because region 0xA5 still occupies slot 0.
        gcRegion* r = map->LoadRegion(cGUID(0, 0xA6), 1, true);
        ASSERT_NE(r, nullptr) << version;
        const std::vector<gcStaticInstance*> failed = Statics(r);
        ASSERT_EQ(failed.size(), 1u);
        EXPECT_TRUE(failed[0]->DidLoadFail()) << version;
        map->DeleteRegion(1);
    }
}

TEST_F(gcRegionContentTest, TriggersEnterTheWorldWithTheRegionInTheirInitialStateAndLeaveSwitchedOff) {
    ASSERT_TRUE(ePhysics::Initialize());
    gcMap* map = MakeMap();
    ASSERT_NE(map, nullptr);
    // Makes two triggers that differ only in GUID and in the stored initial state.
    auto trigger = [](uint32_t b, bool active) -> fixture::InlineObject {
        return {gcTrigger::Type()->GetTypeId(), {0, b}, "Trigger", [active](fixture::DataFileWriter& w) {
                    w.Begin(5).ObjectBlock("trigger");
                    w.U8(active ? 1 : 0);
                    // The three events carry the marks 10, 11 and 12, so each could be told apart
                    // in the log.
                    for (int e = 0; e < 3; ++e) MarkEvent(w, 10 + e);
                    w.Begin(1).S32(0).F32(2.5f).Vec3({1, 2, 3});
                    w.Vec3({4, 5, 6}).Vec3({1, 0, 0}).Vec3({0, 1, 0}).Vec3({0, 0, 1}).End();
                    w.S32(2).Reference(0, 0, 0).S32(0).U32(0).U32(0);
                    w.End();
                }};
    };
    fixture::RegionContent content;
    content.groups = {{gcTriggerGroup::Type()->GetTypeId(), {trigger(0x601, true), trigger(0x602, false)}}};
    WriteContent(0xA4, 4, 11, content);
    gcRegion* region = map->LoadRegion(cGUID(0, 0xA4), 0, true);
    ASSERT_NE(region, nullptr);
    auto* on = dcast<gcTrigger*>(region->FindObject(gcTrigger::Type(), cGUID(0, 0x601), false));
    auto* off = dcast<gcTrigger*>(region->FindObject(gcTrigger::Type(), cGUID(0, 0x602), false));
    ASSERT_NE(on, nullptr);
    ASSERT_NE(off, nullptr);
    // Holds even for the trigger stored as active: the initial state is applied on entry into the
    // world, not on load.
    EXPECT_FALSE(on->IsActive());
    EXPECT_EQ(on->GetVolume().GetWorld(), nullptr);

    ASSERT_TRUE(region->AddToWorld());
    // Both volumes enter the world; the initial state decides only whether the trigger is active
    // there.
    EXPECT_EQ(on->GetVolume().GetWorld(), map->GetWorld());
    EXPECT_EQ(off->GetVolume().GetWorld(), map->GetWorld());
    EXPECT_TRUE(on->IsActive()) << "initially active";
    EXPECT_FALSE(off->IsActive());

    ASSERT_TRUE(region->RemoveFromWorld());
    // Leaving switches off the trigger that was on, so nothing stays active without a world.
    EXPECT_FALSE(on->IsActive());
    EXPECT_FALSE(off->IsActive());
    map->DeleteRegion(0);
    ePhysics::Uninitialize();
}

TEST_F(gcRegionContentTest, DeletingARegionClearsItsSlotAndRenamesThePool) {
    gcMap* map = MakeMap();
    ASSERT_NE(map, nullptr);
    WriteContent(0xA7, 4, 11, {});
    ASSERT_NE(map->LoadRegion(cGUID(0, 0xA7), 1, true), nullptr);
    // Gives the pool another name first, so the check below can only pass if DeleteRegion sets the
    // name again.
    map->GetSlotPool(1).SetName("Renamed");
    map->DeleteRegion(1);
    EXPECT_EQ(map->GetLoadedRegion(1), nullptr);
    // Slots count from 0 and the pool names from 1, so slot 1 is "Region 2".
    EXPECT_STREQ(map->GetSlotPool(1).GetName(), "Region 2");
    // A region deleted by itself leaves no slot naming it.
    gcRegion* region = map->LoadRegion(cGUID(0, 0xA7), 0, true);
    ASSERT_NE(region, nullptr);
    // Goes past DeleteRegion on purpose: the slot must be cleared by the region's own destruction,
    // or the map would keep a dangling pointer.
    delete region;
    EXPECT_EQ(map->GetLoadedRegion(0), nullptr);
}

}  // namespace
