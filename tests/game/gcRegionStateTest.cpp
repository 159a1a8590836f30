// The map's store of region states through real regions: states packed back to back
// as regions leave the world, grown, shrunk and cleared in the middle, the buffer's
// limits, and regions that come back as they left.
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <vector>

#include "core/cGroup.h"
#include "core/cManager.h"
#include "core/cStream.h"
#include "entity/gcEntity.h"
#include "entity/gcEntityTemplate.h"
#include "entity/gcReplicationVisitor.h"
#include "game/gcGameSettings.h"
#include "game/gcTimer.h"
#include "game/gcTrigger.h"
#include "physics/ePhysics.h"
#include "scene/ePortal.h"
#include "scene/eRoomSet.h"
#include "script/gcMessageHandler.h"
#include "tests/game/EntityWorldFixture.h"
#include "tests/game/MapFixture.h"
#include "tests/support/RoomBuilder.h"
#include "tools/lib/EntityTemplateWriter.h"
#include "tools/lib/ModelTemplateWriter.h"

using namespace maptest;

namespace regionstatetest {

constexpr uint32_t kStateMap = 0x3C0000u;
constexpr uint32_t kA = 0xC1, kB = 0xC2, kC = 0xC3;
constexpr int kTimers = 3;

fixture::InlineObject Timer(uint32_t b) {
    return {gcTimer::Type()->GetTypeId(), {0, b}, "Timer", [](fixture::DataFileWriter& w) {
                w.Begin(1).ObjectBlock("timer").U32(0).S32(6000);
                for (int tag = 1; tag <= 4; ++tag) MarkEvent(w, tag);
                w.End();
            }};
}

fixture::InlineObject Trigger(uint32_t b) {
    return {gcTrigger::Type()->GetTypeId(), {0, b}, "Trigger", [](fixture::DataFileWriter& w) {
                w.Begin(5).ObjectBlock("trigger");
                w.U8(1);  // initially active
                for (int e = 0; e < 3; ++e) MarkEvent(w, 10 + e);
                w.Begin(1).S32(0).F32(2.5f).Vec3({1, 2, 3});
                w.Vec3({4, 5, 6}).Vec3({1, 0, 0}).Vec3({0, 1, 0}).Vec3({0, 0, 1}).End();
                w.S32(2).Reference(0, 0, 0).S32(0).U32(0).U32(0);
                w.End();
            }};
}

class gcRegionStateTest : public MapTest {
protected:
    void SetUp() override {
        MapTest::SetUp();
        ASSERT_TRUE(ePhysics::Initialize());
        for (uint32_t r : {kA, kB, kC}) {
            fixture::RegionContent c;
            std::vector<fixture::InlineObject> timers;
            for (int i = 0; i < kTimers; ++i) timers.push_back(Timer(r * 16 + i));
            c.groups = {{gcTimerGroup::Type()->GetTypeId(), timers},
                        {gcTriggerGroup::Type()->GetTypeId(), {Trigger(r * 16 + 8)}}};
            disc.Write(fixture::DiscName(gcRegion::Type(), cGUID(0, r)), fixture::RegionFile(0, r, 4, 11, c));
        }
    }
    void TearDown() override {
        if (gcMap* map = gcMap::s_pMap) map->UnloadAllRegions();
        gcTimer::RemoveAllInactive();
        ePhysics::Uninitialize();
        config.reset();
        gcConfig::s_pInstance = previousConfig;
        MapTest::TearDown();
    }
    // The map with regions A, B, C (indices 0, 1, 2), running, its store sized.
    gcMap* MakeMap(int bufferSize) {
        if (!config) previousConfig = gcConfig::s_pInstance;
        config.reset();
        config.emplace(nullptr);
        config->nMapCaptureSize = bufferSize;
        fixture::MapBlock m;
        m.groups = {{"G", {{0x10, {{0, kA}, {0, kB}}}, {0x11, {{0, kC}}}}}};
        WriteMap(0, kStateMap, m, gcConfig::kPresetNoRegions);
        gcMap* map = game->LoadMap(cGUID(0, kStateMap), false);
        if (map) map->SetFlag(gcMap::kFlagRunning, true);
        return map;
    }
    gcRegion* Enter(gcMap* map, uint32_t r, int slot) {
        gcRegion* region = map->LoadRegion(cGUID(0, r), slot, true);
        if (region) region->AddToWorld();
        return region;
    }
    static gcTimer* TimerOf(gcRegion* region, int i) {
        return dcast<gcTimer*>(region->FindObject(gcTimer::Type(), cGUID(0, region->GetGUID().b * 16 + i), false));
    }
    static gcTrigger* TriggerOf(gcRegion* region) {
        return dcast<gcTrigger*>(region->FindObject(gcTrigger::Type(), cGUID(0, region->GetGUID().b * 16 + 8), false));
    }
    static void SetElapsed(gcRegion* region, int ticks) {
        for (int i = 0; i < kTimers; ++i) TimerOf(region, i)->SetElapsed(ticks);
    }

    std::optional<gcConfig> config;
    gcConfig* previousConfig = nullptr;
};

TEST_F(gcRegionStateTest, StatesMoveUpAndDownAroundAMiddleOneAndAllStillApply) {
    gcMap* map = MakeMap(0x4000);
    ASSERT_NE(map, nullptr);
    gcRegion* a = Enter(map, kA, 0);
    gcRegion* b = Enter(map, kB, 1);
    ASSERT_TRUE(a && b);
    SetElapsed(a, 0);
    SetElapsed(b, 0);
    ASSERT_TRUE(map->CaptureRegionState(a));
    ASSERT_TRUE(map->CaptureRegionState(b));
    map->DeleteRegion(0);  // A leaves the world: captured again, same size
    gcRegion* c = Enter(map, kC, 0);
    ASSERT_NE(c, nullptr);
    SetElapsed(c, 120);
    ASSERT_TRUE(map->CaptureRegionState(c));

    const int sa = map->GetRegionStateSize(0), sb = map->GetRegionStateSize(1), sc = map->GetRegionStateSize(2);
    ASSERT_GT(sa, 0);
    EXPECT_EQ(map->GetRegionStateOffset(0), 0);
    EXPECT_EQ(map->GetRegionStateOffset(1), sa);
    EXPECT_EQ(map->GetRegionStateOffset(2), sa + sb);
    EXPECT_EQ(map->GetRegionStateUsed(), sa + sb + sc);

    // Every elapsed time of B becomes non-zero: each of its three timers costs 31
    // bits more (a compact zero is 2 bits, any other value 33).
    SetElapsed(b, 300);
    ASSERT_TRUE(map->CaptureRegionState(b));
    const int grown = map->GetRegionStateSize(1);
    EXPECT_GT(grown, sb);
    EXPECT_LE(grown - sb, (3 * 31 + 7) / 8 + 1);
    EXPECT_EQ(map->GetRegionStateOffset(2), sa + grown);
    EXPECT_EQ(map->GetRegionStateSize(2), sc);
    EXPECT_EQ(map->GetRegionStateUsed(), sa + grown + sc);

    // C's state still applies where it moved to.
    SetElapsed(c, 5);
    EXPECT_TRUE(map->ApplyRegionState(c));
    EXPECT_EQ(static_cast<int>(TimerOf(c, 2)->GetElapsed()), 120);

    SetElapsed(b, 0);
    ASSERT_TRUE(map->CaptureRegionState(b));
    EXPECT_EQ(map->GetRegionStateSize(1), sb);
    EXPECT_EQ(map->GetRegionStateOffset(2), sa + sb);
    SetElapsed(c, 5);
    EXPECT_TRUE(map->ApplyRegionState(c));
    EXPECT_EQ(static_cast<int>(TimerOf(c, 0)->GetElapsed()), 120);

    // Clearing the middle closes the gap; clearing the last only lowers the used size.
    map->ClearRegionState(cGUIDT<gcRegion>(cGUID(0, kB)));
    EXPECT_EQ(map->GetRegionStateOffset(1), -1);
    EXPECT_EQ(map->GetRegionStateSize(1), -1);
    EXPECT_EQ(map->GetRegionStateOffset(2), sa);
    EXPECT_EQ(map->GetRegionStateUsed(), sa + sc);
    SetElapsed(c, 5);
    EXPECT_TRUE(map->ApplyRegionState(c));
    EXPECT_EQ(static_cast<int>(TimerOf(c, 1)->GetElapsed()), 120);
    map->ClearRegionState(cGUIDT<gcRegion>(cGUID(0, kC)));
    EXPECT_EQ(map->GetRegionStateOffset(0), 0);
    EXPECT_EQ(map->GetRegionStateUsed(), sa);
    EXPECT_FALSE(map->ApplyRegionState(c));
}

TEST_F(gcRegionStateTest, TheBufferMustKeepAByteFree) {
    // Measure the two states once, then try buffers around their sum.
    int sa = 0, sb = 0;
    {
        gcMap* map = MakeMap(0x4000);
        ASSERT_NE(map, nullptr);
        gcRegion* a = Enter(map, kA, 0);
        gcRegion* b = Enter(map, kB, 1);
        ASSERT_TRUE(map->CaptureRegionState(a) && map->CaptureRegionState(b));
        sa = map->GetRegionStateSize(0);
        sb = map->GetRegionStateSize(1);
        map->UnloadAllRegions();
        game->DeleteMap();
    }
    const struct {
        int size;
        bool second;
    } cases[] = {{sa + sb, false}, {sa + sb + 1, true}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.size);
        gcMap* map = MakeMap(k.size);
        ASSERT_NE(map, nullptr);
        gcRegion* a = Enter(map, kA, 0);
        gcRegion* b = Enter(map, kB, 1);
        EXPECT_TRUE(map->CaptureRegionState(a));
        EXPECT_EQ(map->CaptureRegionState(b), k.second);
        EXPECT_EQ(map->GetRegionStateOffset(1) >= 0, k.second);
        map->UnloadAllRegions();
        game->DeleteMap();
    }
}

TEST_F(gcRegionStateTest, ABufferOfSizeZeroFailsEveryCaptureAndRegionsComeBackFresh) {
    gcMap* map = MakeMap(0);
    ASSERT_NE(map, nullptr);
    gcRegion* a = Enter(map, kA, 0);
    ASSERT_NE(a, nullptr);
    EXPECT_FALSE(map->CaptureRegionState(a));
    TriggerOf(a)->Activate(false);
    ASSERT_TRUE(a->RemoveFromWorld());
    ASSERT_TRUE(a->AddToWorld());
    EXPECT_TRUE(TriggerOf(a)->IsActive()) << "initial state";
}

TEST_F(gcRegionStateTest, ARegionRemovedAndAddedAgainKeepsItsTriggersAndTimers) {
    gcMap* map = MakeMap(0x4000);
    ASSERT_NE(map, nullptr);
    gcRegion* a = Enter(map, kA, 0);
    ASSERT_NE(a, nullptr);
    ASSERT_TRUE(TriggerOf(a)->IsActive());
    TriggerOf(a)->Activate(false);
    TimerOf(a, 1)->Activate(true, true);
    TimerOf(a, 1)->SetElapsed(777);
    ASSERT_TRUE(a->RemoveFromWorld());
    EXPECT_FALSE(TimerOf(a, 1)->IsActive());
    ASSERT_TRUE(a->AddToWorld());
    EXPECT_FALSE(TriggerOf(a)->IsActive());
    EXPECT_TRUE(TimerOf(a, 1)->IsActive());
    EXPECT_EQ(static_cast<int>(TimerOf(a, 1)->GetElapsed()), 777);
    EXPECT_FALSE(TimerOf(a, 0)->IsActive());
}

TEST_F(gcRegionStateTest, ACaptureDuringARestoreStoresNothingAndSucceeds) {
    gcMap* map = MakeMap(0x4000);
    ASSERT_NE(map, nullptr);
    gcRegion* a = Enter(map, kA, 0);
    ASSERT_NE(a, nullptr);
    gcGameSettings* settings = gcGameSettings::Get();
    ASSERT_NE(settings, nullptr);
    settings->SetCaptureFlags(0x8);
    EXPECT_TRUE(map->CaptureRegionState(a));
    settings->SetCaptureFlags(0);
    EXPECT_EQ(map->GetRegionStateOffset(0), -1);
    EXPECT_EQ(map->GetRegionStateUsed(), 0);
    // Nor outside a running map.
    map->SetFlag(gcMap::kFlagRunning, false);
    EXPECT_TRUE(map->CaptureRegionState(a));
    EXPECT_EQ(map->GetRegionStateUsed(), 0);
}

TEST_F(gcRegionStateTest, TheMapsSavedStoreComesBackAndABrokenOneLeavesItEmpty) {
    gcMap* map = MakeMap(0x4000);
    ASSERT_NE(map, nullptr);
    gcRegion* a = Enter(map, kA, 0);
    SetElapsed(a, 90);
    map->DeleteRegion(0);  // A's state kept; nothing in the slots now
    const int sa = map->GetRegionStateSize(0);
    ASSERT_GT(sa, 0);

    std::vector<unsigned char> bytes(0x8000, 0);
    cOutStream out(bytes.data(), static_cast<int>(bytes.size()), false);
    gcReplicationVisitor w(gcReplicationVisitor::kMemCardWrite);
    w.SetMemCardStream(&out);
    w.Visit(map);
    ASSERT_FALSE(out.IsOverflow());

    // A network pass never carries the store.
    std::vector<unsigned char> net(0x8000, 0);
    cOutStream netOut(net.data(), static_cast<int>(net.size()), false);
    gcReplicationVisitor nw(gcReplicationVisitor::kInitCRCWrite);
    nw.SetInitCRCStream(&netOut, true);
    nw.Visit(map);
    EXPECT_LT(netOut.GetCurrentOffset(), 8 * sa);

    map->ResetRegionStates();
    {
        cInStream in(bytes.data(), static_cast<int>(bytes.size()));
        gcReplicationVisitor r(gcReplicationVisitor::kMemCardRead);
        r.SetMemCardStream(&in);
        r.Visit(map);
        EXPECT_FALSE(in.IsUnderflow());
    }
    EXPECT_EQ(map->GetRegionStateOffset(0), 0);
    EXPECT_EQ(map->GetRegionStateOffset(1), -1) << "a region without state is stored as 0, read as -1";
    EXPECT_EQ(map->GetRegionStateSize(0), sa);

    // The store's block: one presence bit, the used size, then three offsets + 1. The
    // map itself writes its (empty) content groups before it, so find the block by
    // its used size and offsets.
    const int total = out.GetCurrentOffset();
    const int blockBits = 1 + 32 + 3 * 32 + 8 * sa;
    ASSERT_GE(total, blockBits);
    // Corrupt offset 1 (the third 32-bit field after the size) to lie past the used
    // size, or to be no offset + 1 at all (negative, the lowest word among them): the
    // whole store is refused.
    int sizeAt = -1;
    for (int bit = 0; bit + 32 * 4 <= total && sizeAt < 0; ++bit) {
        cInStream probe(bytes.data(), static_cast<int>(bytes.size()));
        probe.SetCurrentOffset(bit);
        int used = 0, o0 = 0, o1 = 0, o2 = 0;
        probe.Read(used, 32, false);
        probe.Read(o0, 32, false);
        probe.Read(o1, 32, false);
        probe.Read(o2, 32, false);
        if (used == sa && o0 == 1 && o1 == 0 && o2 == 0) sizeAt = bit;
    }
    ASSERT_GE(sizeAt, 0);
    for (const int word : {sa + 5, -2, std::numeric_limits<int>::min()}) {
        SCOPED_TRACE(word);
        std::vector<unsigned char> bad = bytes;
        cOutStream patch(bad.data(), static_cast<int>(bad.size()), false);
        patch.SetCurrentOffset(sizeAt + 64);
        patch.Write(word, 32, false);
        cInStream in(bad.data(), static_cast<int>(bad.size()));
        gcReplicationVisitor r(gcReplicationVisitor::kMemCardRead);
        r.SetMemCardStream(&in);
        r.Visit(map);
        EXPECT_EQ(map->GetRegionStateUsed(), 0);
        EXPECT_EQ(map->GetRegionStateOffset(0), -1);
        EXPECT_EQ(map->GetRegionStateOffset(1), -1);
    }
    {
        // A used size past the buffer cannot be followed: nothing stored, stream short.
        std::vector<unsigned char> bad = bytes;
        cOutStream patch(bad.data(), static_cast<int>(bad.size()), false);
        patch.SetCurrentOffset(sizeAt);
        patch.Write(0x7FFFFFFF, 32, false);
        cInStream in(bad.data(), static_cast<int>(bad.size()));
        gcReplicationVisitor r(gcReplicationVisitor::kMemCardRead);
        r.SetMemCardStream(&in);
        r.Visit(map);
        EXPECT_TRUE(in.IsUnderflow());
        EXPECT_EQ(map->GetRegionStateUsed(), 0);
    }
}

// A placed entity of the region, made from the template, whose handler of message 6
// ("created") runs a probe tagged 6; it is added to the region's world and created.
gcEntity* PlaceCreatedEntity(gcRegion* region, gcEntityTemplate* t, cMemPool& pool, unsigned int guidB) {
    cGroup* group = region->FindGroup(gcEntity::Type());
    if (!group) return nullptr;
    auto* e = static_cast<gcEntity*>(group->CreateObject(gcEntity::Type(), cGUID(0x7E84, guidB),
                                                         cMemPool::GetPoolFromPtr(region), false, false));
    if (!e) return nullptr;
    e->SetTemplate(t);
    e->Reset(cMemPool::GetPoolFromPtr(region), true);
    auto* h = new (&pool, __FILE__, __LINE__) gcMessageHandler(nullptr);
    h->m_message = gcStateInfo::GetSystemMessage(static_cast<gcStateMessages::gcSystemMessage>(6));
    h->m_nKind = gcMessageHandler::kRunEvent;
    auto* event = new (&pool, __FILE__, __LINE__) gcEvent(h);
    auto* probe = new (&pool, __FILE__, __LINE__) entityworld::tProbe(nullptr);
    probe->m_nTag = 6;
    event->GetActions().Insert(0, probe);
    h->m_event = event;
    e->GetMessageHandlers().Add(h);
    entityworld::Runs().clear();
    e->AddToWorld(region->GetWorld());
    e->OnCreated();
    return e;
}

TEST_F(gcRegionStateTest, ARegionsEntityComesBackWithItsStateAndIsNotCreatedTwice) {
    EntityServices services;  // the system messages
    ASSERT_TRUE(services.Start());
    cDynamicMemPool pool{"RegionEntityState", 1u << 20, 0, 1.0f};
    auto* t = static_cast<gcEntityTemplate*>(gcEntityTemplate::New(&pool, nullptr));
    t->SetGUID(cGUID(0x7E84, 0x501));
    cManager::Add(t);
    t->SetFlags(cObject::kLoaded);
    {
        gcMap* map = MakeMap(0x4000);
        ASSERT_NE(map, nullptr);
        gcRegion* a = Enter(map, kA, 0);
        ASSERT_NE(a, nullptr);
        gcEntity* e = PlaceCreatedEntity(a, t, pool, 0x502);
        ASSERT_NE(e, nullptr);
        ASSERT_EQ(entityworld::Tags(), std::vector<int>{6}) << "message 6: created";
        e->SetTimeScale(0.5f);

        ASSERT_TRUE(a->RemoveFromWorld());
        e->SetTimeScale(2.0f);
        ASSERT_TRUE(a->AddToWorld());
        EXPECT_EQ(e->GetTimeScale(), 0.5f);
        EXPECT_FALSE(e->IsMarkedForDestroy());
        EXPECT_EQ(entityworld::Tags(), std::vector<int>{6}) << "created once only";
        map->UnloadAllRegions();
        gcEntity::FreeAllDestroyed();
        entityworld::Runs().clear();
    }
    delete t;
    services.Stop();
}

// Without a stored state (a store of size 0 holds none) a region comes back as it
// was first added: its placed entities are whole again and are created once more.
TEST_F(gcRegionStateTest, WithoutAStoredStateARegionsEntitiesComeBackInTheirInitialState) {
    EntityServices services;  // the system messages
    ASSERT_TRUE(services.Start());
    cDynamicMemPool pool{"RegionEntityFresh", 1u << 20, 0, 1.0f};
    auto* t = static_cast<gcEntityTemplate*>(gcEntityTemplate::New(&pool, nullptr));
    t->SetGUID(cGUID(0x7E84, 0x511));
    cManager::Add(t);
    t->SetFlags(cObject::kLoaded);
    {
        gcMap* map = MakeMap(0);
        ASSERT_NE(map, nullptr);
        gcRegion* a = Enter(map, kA, 0);
        ASSERT_NE(a, nullptr);
        gcEntity* e = PlaceCreatedEntity(a, t, pool, 0x512);
        ASSERT_NE(e, nullptr);
        ASSERT_EQ(entityworld::Tags(), std::vector<int>{6}) << "message 6: created";
        e->Destroy(cTimeValue(300), false);
        ASSERT_TRUE(e->IsMarkedForDestroy());

        ASSERT_TRUE(a->RemoveFromWorld());
        EXPECT_EQ(map->GetRegionStateSize(0), -1) << "nothing stored";
        ASSERT_TRUE(a->AddToWorld());
        EXPECT_FALSE(e->IsMarkedForDestroy());
        EXPECT_EQ(entityworld::Tags(), (std::vector<int>{6, 6})) << "created again";
        map->UnloadAllRegions();
        gcEntity::FreeAllDestroyed();
        entityworld::Runs().clear();
    }
    delete t;
    services.Stop();
}

// Coming back without a stored state makes whole only what the removal destroyed: an
// entity placed in the region while it was out of the world, and running since, is
// left as it is.
TEST_F(gcRegionStateTest, WithoutAStoredStateARegionsLiveEntityKeepsWhatItIsDoing) {
    EntityServices services;  // the system messages
    ASSERT_TRUE(services.Start());
    cDynamicMemPool pool{"RegionEntityLive", 1u << 20, 0, 1.0f};
    auto* t = static_cast<gcEntityTemplate*>(gcEntityTemplate::New(&pool, nullptr));
    t->SetGUID(cGUID(0x7E84, 0x521));
    cManager::Add(t);
    t->SetFlags(cObject::kLoaded);
    {
        gcMap* map = MakeMap(0);
        ASSERT_NE(map, nullptr);
        gcRegion* a = Enter(map, kA, 0);
        ASSERT_NE(a, nullptr);
        gcEntity* gone = PlaceCreatedEntity(a, t, pool, 0x522);
        ASSERT_NE(gone, nullptr);
        ASSERT_TRUE(a->RemoveFromWorld());
        ASSERT_TRUE(gone->IsMarkedForDestroy());

        gcEntity* live = PlaceCreatedEntity(a, t, pool, 0x523);
        ASSERT_NE(live, nullptr);
        live->Activate(true, false);
        live->GetModel().SetOpacity(0.25f);
        ASSERT_TRUE(live->IsActive());

        ASSERT_TRUE(a->AddToWorld());
        EXPECT_FALSE(gone->IsMarkedForDestroy()) << "the destroyed one is whole again";
        EXPECT_FALSE(live->IsMarkedForDestroy());
        EXPECT_TRUE(live->IsActive()) << "still running";
        EXPECT_EQ(live->GetModel().GetOpacity(), 0.25f);
        map->UnloadAllRegions();
        gcEntity::FreeAllDestroyed();
        entityworld::Runs().clear();
    }
    delete t;
    services.Stop();
}

// A region whose data places one entity at (1, 2, 3), turned a quarter to the left;
// the timers and the trigger as the others have them.
void WriteRegionWithEntity(fixture::DiscFolder& disc, uint32_t r) {
    const uint32_t entity = r * 16 + 13;
    fixture::InlineObject placed{
        gcEntity::Type()->GetTypeId(), {0, entity}, "Placed", [](fixture::DataFileWriter& w) {
            w.Begin(17);
            fixture::WriteObjectBlock(w, "Placed");
            w.Reference(0, 0, 0);  // template: given by the test
            w.Reference(0, 0, 0);  // skin
            w.U8(0).U8(0).U8(0).U8(0);
            w.U32(0);  // activation groups
            w.Vec3({1, 2, 3}).Vec3({0, 1, 0}).Vec3({-1, 0, 0}).Vec3({0, 0, 1});
            w.S32(0);                        // message handlers
            w.Reference(0, 0, 0).U32(0);     // initial state
            w.S32(0);                        // relationship overrides
            w.End();
            fixture::WriteDynamicModel(w, fixture::DynamicModelData{});
        }};
    fixture::RegionContent c;
    std::vector<fixture::InlineObject> timers;
    for (int i = 0; i < kTimers; ++i) timers.push_back(Timer(r * 16 + i));
    c.groups = {{gcTimerGroup::Type()->GetTypeId(), timers},
                {gcTriggerGroup::Type()->GetTypeId(), {Trigger(r * 16 + 8)}},
                {gcEntityGroup::Type()->GetTypeId(), {placed}}};
    disc.Write(fixture::DiscName(gcRegion::Type(), cGUID(0, r)), fixture::RegionFile(0, r, 4, 11, c));
}

// Region A's entity, placed by its data at (1, 2, 3) turned a quarter to the left,
// is given a kind, moved to (5, 6, 7) facing ahead and destroyed with its region;
// the region is then added again. Answers the entity's transform then, and whether
// a state was stored for the region.
struct tComeBack {
    mOCS at;
    bool stored = false;
};

void ComeBack(gcMap* map, gcRegion* a, tComeBack* out) {
    ASSERT_NE(a, nullptr);
    auto* e = dcast<gcEntity*>(a->FindObject(gcEntity::Type(), cGUID(0, kA * 16 + 13), false));
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(e->GetLocalToWorld().position, mVec3(1, 2, 3)) << "read where the data placed it";
    cDynamicMemPool pool{"RegionEntityPlaced", 1u << 16, 0, 1.0f};
    auto* t = static_cast<gcEntityTemplate*>(gcEntityTemplate::New(&pool, nullptr));
    t->SetGUID(cGUID(0x7E84, 0x521));
    cManager::Add(t);
    t->SetFlags(cObject::kLoaded);
    e->SetTemplate(t);
    e->Reset(cMemPool::GetPoolFromPtr(a), true);
    e->SetLocalToWorld(mOCS(mVec3(5, 6, 7), mBasis(mVec3(1, 0, 0), mVec3(0, 1, 0), mVec3(0, 0, 1))));
    const bool removed = a->RemoveFromWorld();
    const bool destroyed = e->IsMarkedForDestroy();
    out->stored = map->GetRegionStateSize(0) > 0;
    const bool added = a->AddToWorld();
    const bool whole = !e->IsMarkedForDestroy();
    out->at = e->GetLocalToWorld();
    // The region goes before its entity's kind does.
    map->UnloadAllRegions();
    gcEntity::FreeAllDestroyed();
    delete t;
    EXPECT_TRUE(removed && added);
    EXPECT_TRUE(destroyed) << "destroyed with its region";
    EXPECT_TRUE(whole) << "whole again";
}

// Without a stored state the region comes back as its data has it: the entity
// stands at its placement again.
TEST_F(gcRegionStateTest, WithoutAStoredStateAMovedEntityComesBackAtItsPlacement) {
    WriteRegionWithEntity(disc, kA);
    gcMap* map = MakeMap(0);
    ASSERT_NE(map, nullptr);
    tComeBack back;
    ComeBack(map, Enter(map, kA, 0), &back);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_FALSE(back.stored);
    EXPECT_EQ(back.at.position, mVec3(1, 2, 3));
    EXPECT_EQ(back.at.basis.X, mVec3(0, 1, 0));
    EXPECT_EQ(back.at.basis.Y, mVec3(-1, 0, 0));
}

// With its state stored it resumes where it was moved.
TEST_F(gcRegionStateTest, WithAStoredStateAMovedEntityComesBackWhereItWas) {
    WriteRegionWithEntity(disc, kA);
    gcMap* map = MakeMap(0x4000);
    ASSERT_NE(map, nullptr);
    tComeBack back;
    ComeBack(map, Enter(map, kA, 0), &back);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(back.stored);
    EXPECT_EQ(back.at.position, mVec3(5, 6, 7));
    EXPECT_EQ(back.at.basis.X, mVec3(1, 0, 0));
}

// A region holding a room set of its own.
class tRoomRegion : public gcRegionBase {
public:
    explicit tRoomRegion(cBase* owner) : gcRegionBase(owner) {}
    void AssignCopy(const cBase*) override {}
    void SetRooms(eRoomSet* rooms) { m_roomSet = cHandleT<eRoomSet>(rooms); }
};

TEST_F(gcRegionStateTest, TwoHundredPortalsSaveTheFirst127AndAReaderWithFewerStaysInStep) {
    cDynamicMemPool pool{"RegionPortals", 1u << 20, 0, 1.0f};
    fixture::RoomBuilder builder(&pool);
    eRoom* front = builder.Room(mBox(mVec3(-10, -10, -10), mVec3(0, 300, 10)));
    eRoom* back = builder.Room(mBox(mVec3(0, -10, -10), mVec3(10, 300, 10)));
    eRoomSet* many = builder.Set({front, back});
    // A loaded set gathers its rooms' portals; this one is given them.
    for (int i = 0; i < 200; ++i)
        many->GetPortals().InsertAt(
            i, cHandleT<ePortal>(builder.PortalX(front, back, 0.0f, 1.5f * i, 1.5f * i + 1.0f, 0.0f, 1.0f)));
    ASSERT_EQ(many->GetPortals().GetSize(), 200);
    cDynamicMemPool regionPool{"RegionPortalsRegion", 1u << 20, 0, 1.0f};
    auto* region = new (&regionPool, __FILE__, __LINE__) tRoomRegion(nullptr);
    auto capture = [&](std::vector<unsigned char>& bytes) {
        bytes.assign(256, 0);
        cOutStream out(bytes.data(), static_cast<int>(bytes.size()), false);
        gcReplicationVisitor v(gcReplicationVisitor::kMemCardWrite);
        v.SetMemCardStream(&out);
        region->Replicate(&v);
        return out.GetCurrentOffset();
    };
    std::vector<unsigned char> none, saved;
    const int empty = capture(none);
    region->SetRooms(many);
    for (int i = 0; i < 200; ++i) many->GetPortals()[i]->Activate(i % 3 == 0);
    // The count (8 bits either way), then one bit for each of the first 127.
    EXPECT_EQ(capture(saved) - empty, 127);

    for (int i = 0; i < 200; ++i) many->GetPortals()[i]->Activate(true);
    auto restore = [&](const std::vector<unsigned char>& bytes) {
        cInStream in(bytes.data(), static_cast<int>(bytes.size()));
        gcReplicationVisitor v(gcReplicationVisitor::kMemCardRead);
        v.SetMemCardStream(&in);
        region->Replicate(&v);
        return in.GetCurrentOffset();
    };
    const int read = restore(saved);
    EXPECT_EQ(read, empty + 127);
    for (int i = 0; i < 200; ++i) EXPECT_EQ(many->GetPortals()[i]->IsActive(), i >= 127 || i % 3 == 0) << i;

    // A room set of 40 portals takes its 40 and reads past the other 87.
    fixture::RoomBuilder fewer(&pool);
    eRoom* f = fewer.Room(mBox(mVec3(-10, -10, -10), mVec3(0, 300, 10)));
    eRoom* b = fewer.Room(mBox(mVec3(0, -10, -10), mVec3(10, 300, 10)));
    eRoomSet* small = fewer.Set({f, b});
    for (int i = 0; i < 40; ++i)
        small->GetPortals().InsertAt(
            i, cHandleT<ePortal>(fewer.PortalX(f, b, 0.0f, 1.5f * i, 1.5f * i + 1.0f, 0.0f, 1.0f)));
    for (int i = 0; i < 40; ++i) small->GetPortals()[i]->Activate(true);
    region->SetRooms(small);
    EXPECT_EQ(restore(saved), read);
    for (int i = 0; i < 40; ++i) EXPECT_EQ(small->GetPortals()[i]->IsActive(), i % 3 == 0) << i;
    region->SetRooms(nullptr);
    EXPECT_EQ(restore(saved), read) << "no room set: every bit read past";
    delete region;
}

}  // namespace regionstatetest
