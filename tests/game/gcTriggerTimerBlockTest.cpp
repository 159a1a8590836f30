// The data blocks of triggers and timers: their fields by version, the defaults an
// older block leaves, and damaged blocks that fail without harm.
#include <gtest/gtest.h>

#include <string>

#include "core/cFile.h"
#include "core/cMemPool.h"
#include "core/cReadBlock.h"
#include "game/gcBackgroundLoader.h"
#include "game/gcTimer.h"
#include "game/gcTrigger.h"
#include "physics/ePhysics.h"
#include "tests/game/MapFixture.h"

namespace {

using fixture::DataFileWriter;
using maptest::MarkEvent;
using maptest::MarkLog;

// Builds the data blocks of triggers and timers field by field, loads them through the objects'
// own Read and checks the fields, flags and events that come out. TriggerBlock holds what differs
// between cases; TriggerFile and TimerFile turn values into bytes, and ReadInto puts these on the
// test disc and reads them into an object from Make. MarkEvent writes events that carry a number,
// and running one adds its number to MarkLog, so the log shows which event landed in which slot.
// The last test goes through a whole map and a region file instead.
struct TriggerBlock {
    int version = 5;
    bool initiallyActive = false;
    int filterKind = 2;
    int categories = 2;
    uint32_t spare1 = 0x11223344u;
    uint32_t spare2 = 0x5u;
};

// Fields stand in the order in which they are read, with the words that depend on the version at
// the end. Version 3 therefore has neither spare word, version 4 the first and version 5 both.
std::vector<uint8_t> TriggerFile(const TriggerBlock& b) {
    DataFileWriter w;
    w.Begin(b.version).ObjectBlock("trigger");
    w.U8(b.initiallyActive ? 1 : 0);
    MarkEvent(w, 1);  // "OnEnter"
    MarkEvent(w, 2);  // "OnInside"
    MarkEvent(w, 3);  // "OnExit"
    // The volume is a nested block with a version of its own. Its 2.5 comes back as the radius and
    // (4, 5, 6) as the position of the local-to-world transform, followed by three unit axes.
    w.Begin(1).S32(0).F32(2.5f).Vec3({1, 2, 3});
    w.Vec3({4, 5, 6}).Vec3({1, 0, 0}).Vec3({0, 1, 0}).Vec3({0, 0, 1}).End();
    w.S32(b.filterKind);
    w.Reference(0, 0, 0);
    w.S32(b.categories);
    // The count written above must agree with these entries, each a reference and a word, or the
    // words behind them would be read from the wrong place.
    for (int i = 0; i < b.categories; ++i) w.Reference(0, 0, 0).U32(0);
    if (b.version >= 4) w.U32(b.spare1);
    if (b.version >= 5) w.U32(b.spare2);
    w.End();
    return w.Finish();
}

std::vector<uint8_t> TimerFile(int version, uint32_t flags, int32_t duration) {
    DataFileWriter w;
    w.Begin(version).ObjectBlock("timer");
    w.U32(flags).S32(duration);
    // The events are written in the order start, update, stop, completion, so a start and a stop
    // leave 1 and 3 in the log.
    for (int tag = 1; tag <= 4; ++tag) MarkEvent(w, tag);
    w.End();
    return w.Finish();
}

class gcTriggerTimerBlockTest : public maptest::MapTest {
protected:
    // Gives the answer of Read, and also false when the file does not open. The counter gives each
    // call a file name of its own, so no call meets the bytes of an earlier one.
    bool ReadInto(cObject* o, const std::vector<uint8_t>& bytes) {
        const std::string name = "b" + std::to_string(files++) + ".dat";
        disc.Write(name, bytes);
        cFile file;
        if (!file.Open(name.c_str())) return false;
        const bool ok = o->Read(file, &pool);
        file.Close(false);
        return ok;
    }
    template <typename T>
    std::unique_ptr<T> Make() {
        // The objects are held by the test body, so they are gone before the fixture destroys the
        // pool they were made in.
        return std::unique_ptr<T>(static_cast<T*>(T::New(&pool, nullptr)));
    }
    cDynamicMemPool pool{"TriggerTimerBlocks", 1u << 20, 0, 1.0f};
    int files = 0;
};

TEST_F(gcTriggerTimerBlockTest, TriggerFieldsFollowTheVersion) {
    const struct {
        int version;
        bool ok;
        uint32_t spare1, spare2;
    } cases[] = {
        {5, true, 0x11223344u, 0x5u},
        {4, true, 0x11223344u, 0u},
        {3, true, 0xFFFFFFFFu, 0u},  // the defaults stay
        {2, false, 0, 0},
        {6, false, 0, 0},
    };
    // Versions 3 to 5 are accepted; 2 and 6 lie just outside and must be refused.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        auto t = Make<gcTrigger>();
        TriggerBlock b;
        b.version = c.version;
        ASSERT_EQ(ReadInto(t.get(), TriggerFile(b)), c.ok);
        // After a refused block the fields are not looked at; only the refusal itself is checked.
        if (!c.ok) continue;
        EXPECT_EQ(t->GetSpareWord1(), c.spare1);
        EXPECT_EQ(t->GetGroupBits(), c.spare2);
        EXPECT_FALSE(t->IsInitiallyActive());
        EXPECT_EQ(t->GetFilterKind(), 2);
        EXPECT_EQ(t->GetCategories().GetSize(), 2);
        EXPECT_EQ(t->GetVolume().GetRadius(), 2.5f);
        // The y of 5 tells the position (4, 5, 6) apart from the other vector in the block, (1, 2,
        // 3).
        EXPECT_EQ(t->GetVolume().GetLocalToWorld().position.y, 5.0f);
        EXPECT_FALSE(t->IsActive()) << "inactive after loading";
        // The log is shared by all cases, so it is emptied before the three events run. They must
        // then answer 1, 2, 3, which shows that enter, inside and exit were not swapped.
        MarkLog().clear();
        t->GetEvent(gcTrigger::kEventEnter).Apply(gcEventParams(), gcEventStackData());
        t->GetEvent(gcTrigger::kEventInside).Apply(gcEventParams(), gcEventStackData());
        t->GetEvent(gcTrigger::kEventExit).Apply(gcEventParams(), gcEventStackData());
        EXPECT_EQ(MarkLog(), (std::vector<int>{1, 2, 3}));
    }
}

TEST_F(gcTriggerTimerBlockTest, ANewTriggerHasTheDefaults) {
    auto t = Make<gcTrigger>();
    EXPECT_EQ(t->GetSpareWord1(), 0xFFFFFFFFu);
    EXPECT_EQ(t->GetGroupBits(), 0u);
    EXPECT_TRUE(t->IsInitiallyActive());
    EXPECT_EQ(t->GetFilterKind(), gcTrigger::kFilterPlayer);
    EXPECT_EQ(t->GetCategories().GetSize(), 0);
}

TEST_F(gcTriggerTimerBlockTest, TimerBlocksKeepOnlyTheDataFlags) {
    const struct {
        int version;
        uint32_t stored;
        bool ok;
        uint32_t flags;
    } cases[] = {
        {1, 0x6u, true, 0x6u},
        {1, 0xFu, true, 0x6u},  // running and listed are never taken from data
        {1, 0x9u, true, 0x0u},
        {2, 0x2u, false, 0u},
        {0, 0x2u, false, 0u},
    };
    // Of the stored bits only 0x6 get through: 0xF gives 0x6, and 0x9 gives 0. Versions 0 and 2,
    // on either side of 1, are refused.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        auto t = Make<gcTimer>();
        ASSERT_EQ(ReadInto(t.get(), TimerFile(c.version, c.stored, 1200)), c.ok);
        if (!c.ok) continue;
        EXPECT_EQ(t->GetFlags(), c.flags);
        EXPECT_EQ(static_cast<int>(t->GetDuration()), 1200);
        MarkLog().clear();
        t->Activate(true, true);
        EXPECT_TRUE(t->IsActive()) << "a stored running bit does not stop it starting";
        t->Activate(false, false);
        // No step is run between start and stop, so the update and completion events, 2 and 4,
        // stay silent.
        EXPECT_EQ(MarkLog(), (std::vector<int>{1, 3}));
        gcTimer::RemoveAllInactive();
        EXPECT_EQ(gcTimer::s_nActiveTimers, 0);
    }
}

TEST_F(gcTriggerTimerBlockTest, TruncatedAndFlippedBlocksFailCleanly) {
    const std::vector<uint8_t> files[] = {TriggerFile(TriggerBlock{}), TimerFile(1, 0x2, 600)};
    for (int kind = 0; kind < 2; ++kind) {
        const std::vector<uint8_t>& whole = files[kind];
        // Each damaged copy gets a fresh object, so what one failed read leaves behind cannot
        // affect the next. release() hands ownership from the derived pointer to the base one.
        auto make = [&]() -> std::unique_ptr<cObject> {
            if (kind == 0) return std::unique_ptr<cObject>(Make<gcTrigger>().release());
            return std::unique_ptr<cObject>(Make<gcTimer>().release());
        };
        // The upper bound keeps at least nine bytes off the end, so each of these cuts has to make
        // the read fail.
        for (size_t cut = 8; cut + 8 < whole.size(); cut += 3) {
            auto o = make();
            EXPECT_FALSE(ReadInto(o.get(), std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<long>(cut))))
                << kind << " cut at " << cut;
        }
        for (size_t at = 8; at < whole.size(); at += 3) {
            auto o = make();
            std::vector<uint8_t> bytes = whole;
            bytes[at] ^= 0x80;
            // The answer is not checked because a flipped bit may fall in a plain value, such as
            // the duration, which still reads well.
            ReadInto(o.get(), bytes);  // any answer, but no overrun
        }
    }
    // Reading a block, whole or damaged, must not put a timer on the running list.
    EXPECT_EQ(gcTimer::s_nActiveTimers, 0);
}

// The map's data names a region's trigger before the region is there (a planner task
// walking to it): the trigger loads with the region, every time it does, and the
// map's handle reaches it while it is loaded.
TEST_F(gcTriggerTimerBlockTest, ATriggerTheMapNamedBeforeItsRegionLoadsWithTheRegionEachTime) {
    ASSERT_TRUE(ePhysics::Initialize());
    WriteMap(0, 0x3B0200u, {}, gcConfig::kPresetNoRegions);
    gcMap* map = game->LoadMap(cGUID(0, 0x3B0200u), false);
    ASSERT_NE(map, nullptr);
    fixture::DataFileWriter w;
    // The map's side names the trigger only by type, GUID and name. Nothing on the disc holds its
    // data yet, so the handle ends up with a placeholder that counts as failed to load.
    w.Begin(1).Reference(gcTrigger::Type()->GetTypeId(), 0, 0x611, false, "Bell", false).U32(0x5E171E1Fu).End();
    disc.Write("named.dat", w.Finish());
    cHandleT<gcTrigger> named;
    {
        cFile file;
        ASSERT_TRUE(file.Open("named.dat"));
        cReadBlock block(file);
        // The pool is the one the map itself lies in, and the placeholder belongs to the map's own
        // trigger group, not to a region.
        named.Read(block, cMemPool::GetPoolFromPtr(map));
    }
    gcTrigger* placeholder = named.Get();
    ASSERT_NE(placeholder, nullptr);
    EXPECT_TRUE(placeholder->DidLoadFail());
    EXPECT_EQ(placeholder->GetOwner(), map->FindGroup(gcTrigger::Type()));

    fixture::RegionContent content;
    // One group with one trigger, under the same GUID 0x611 that the map's handle names. The GUID
    // is what ties the two together.
    content.groups = {{gcTriggerGroup::Type()->GetTypeId(), {{gcTrigger::Type()->GetTypeId(), {0, 0x611}, "Bell",
                                                              [](fixture::DataFileWriter& w) {
                                                                  w.Begin(5).ObjectBlock("Bell");
                                                                  // Marked as initially active, unlike the default of
                                                                  // TriggerFile. The test relies on this when it
                                                                  // expects the trigger to be active after AddToWorld.
                                                                  w.U8(1);
                                                                  for (int e = 0; e < 3; ++e) MarkEvent(w, 20 + e);
                                                                  w.Begin(1).S32(0).F32(2.5f).Vec3({1, 2, 3});
                                                                  w.Vec3({4, 5, 6}).Vec3({1, 0, 0}).Vec3({0, 1, 0});
                                                                  w.Vec3({0, 0, 1}).End();
                                                                  w.S32(2).Reference(0, 0, 0).S32(0).U32(0).U32(0);
                                                                  w.End();
                                                              }}}}};
    disc.Write(fixture::DiscName(gcRegion::Type(), cGUID(0, 0xA8)), fixture::RegionFile(0, 0xA8, 4, 11, content));
    // The second visit shows that deleting the region left the map in a state from which the same
    // trigger can load again.
    for (int visit = 1; visit <= 2; ++visit) {
        gcRegion* region = map->LoadRegion(cGUID(0, 0xA8), 0, true);
        ASSERT_NE(region, nullptr) << visit;
        auto* bell = dcast<gcTrigger*>(region->FindObject(gcTrigger::Type(), cGUID(0, 0x611), false));
        ASSERT_NE(bell, nullptr) << visit << ": the region's trigger did not load";
        EXPECT_FALSE(bell->DidLoadFail()) << visit;
        // The handle is not read again; it leads to the loaded trigger as soon as the region has
        // one.
        EXPECT_EQ(named.Get(), bell) << visit;
        // An object list naming it (the map's own lookup meets the placeholder
        // first) hands on the loaded trigger, marked, not the placeholder.
        gcMap::cObjectLoad request;
        request.m_pType = gcTrigger::Type();
        request.m_guid = cGUID(0, 0x611);
        // This bit is the mark looked for in the trigger's flags below.
        request.m_nReferenceMask = 0x40000;
        EXPECT_TRUE(gcBackgroundLoader::LoadObjectsThread(1, &request)) << visit;
        EXPECT_EQ(request.m_pObject, bell) << visit;
        EXPECT_NE(bell->GetFlags() & 0x40000u, 0u) << visit;
        ASSERT_TRUE(region->AddToWorld());
        EXPECT_TRUE(named->IsActive()) << visit;
        EXPECT_EQ(named->GetVolume().GetWorld(), map->GetWorld()) << visit;
        const mVec3 at = named->GetVolume().GetLocalToWorld().position;
        EXPECT_EQ(at.x, 4.0f);
        EXPECT_EQ(at.y, 5.0f);
        EXPECT_EQ(at.z, 6.0f);
        // The trigger goes with its region, so `bell` must not be used after this; only the handle
        // is.
        map->DeleteRegion(0);
        EXPECT_EQ(named.Get(), placeholder) << visit << ": the region gone, the map's placeholder again";
    }
    ePhysics::Uninitialize();
}

}  // namespace
