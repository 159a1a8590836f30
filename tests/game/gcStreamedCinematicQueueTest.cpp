// Streamed cinematics over a game whose events mark their indices: the slots, the
// two-step deletion, replication, the configuration lookups, the map's queue moved
// on frame by frame against the loader thread, and the skip.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "audio/eAudio.h"
#include "core/cStream.h"
#include "entity/gcEntity.h"
#include "entity/gcEntityTemplate.h"
#include "entity/gcReplicationVisitor.h"
#include "game/gcCinematic.h"
#include "game/gcCinematicInstance.h"
#include "game/gcCinematicUIHooks.h"
#include "game/gcPlayer.h"
#include "game/gcScriptNodeHooks.h"
#include "game/gcStreamedCinematic.h"
#include "network/netgame/gcNetGame.h"
#include "platform/eConfigBase.h"
#include "platform/eInputJoystick.h"
#include "sdk/hostcontrol_time.h"
#include "tests/game/MapFixture.h"
#include "tests/support/WaitUntil.h"
#include "tools/lib/CinematicWriter.h"
#include "tools/lib/GameWriter.h"
#include "tools/lib/ScriptWriter.h"

namespace {

using namespace maptest;
using fixture::StreamedCinematicConfigData;

// First half of the identity of each streamed cinematic here. Config and WriteStreamed both use
// it, so a test names a cinematic by its second number alone and the configuration and the file on
// the disc agree.
constexpr uint32_t kCinA = 0x30;
// The map LoadGame creates. Tests that need a second map take the next numbers, kQueueMap + 1 and
// + 2, so two maps never share an identity within a test.
constexpr uint32_t kQueueMap = 0x3B0001u;
// OS timer ticks in a second (243 MHz / 4).
constexpr OSTime kOSTicksPerSecond = 60750000;

// Returns a writer for a node that leaves its tag in the mark log when it runs. Game events use
// their own index as the tag and cinematic events use 1000 and up, so one log shows both kinds in
// the order they ran.
fixture::Node Mark(int tag) {
    return [tag](fixture::DataFileWriter& n) {
        n.Object(kGameMarkId).Begin(1);
        fixture::ActionBase(n, false);
        n.S32(tag).End();
    };
}

StreamedCinematicConfigData Config(uint32_t b, bool fullscreen, bool preload = false) {
    StreamedCinematicConfigData c;
    c.a = kCinA;
    c.b = b;
    c.fullscreen = fullscreen;
    c.preload = preload;
    return c;
}

// Drives a map's cinematic queue by hand. LoadGame sets up the configurations, WriteStreamed the
// files, Frame moves the queue one step and Taken shows which events ran. The loader, the slots,
// the instances and the hooks are shared by the whole process, so TearDown has to put back
// whatever a test changed, even one that ended early.
class gcStreamedCinematicQueueTest : public MapTest {
protected:
    void SetUp() override {
        MapTest::SetUp();
        // The skip test puts its own functions in these hooks, so the ones found at the start are
        // kept here for TearDown to restore.
        m_controllerState = gcScriptNodeHooks::s_controllerState;
        m_open = gcCinematicUIHooks::s_openStackDialog;
        m_draw = gcCinematicUIHooks::s_drawStackDialog;
        m_close = gcCinematicUIHooks::s_closeStackDialog;
        s_pTest = this;
    }
    void TearDown() override {
        gcScriptNodeHooks::s_controllerState = m_controllerState;
        gcCinematicUIHooks::s_openStackDialog = m_open;
        gcCinematicUIHooks::s_drawStackDialog = m_draw;
        gcCinematicUIHooks::s_closeStackDialog = m_close;
        host::SetClockFrozen(false);
        // The loader thread may still be filling a slot when a test ends early. It has to be idle
        // before the slots below are deleted.
        gcBackgroundLoader::Get().WaitForFinish();
        // Both slots are named because a cinematic that has loaded but not started sits in the
        // slot that is not current, which Get() without a number does not return.
        gcStreamedCinematic::Delete(gcStreamedCinematic::Get(0));
        gcStreamedCinematic::Delete(gcStreamedCinematic::Get(1));
        // Plays that belong to no slot are stopped here. Freeing the destroyed ones afterwards
        // empties the ring that an earlier Stop(false) may have filled.
        gcCinematicInstance::StopAll(true);
        gcCinematicInstance::FreeAllDestroyed();
        // The loader outlives the test. A step counter, region flag or error left behind would
        // change how many frames the next test waits before its load starts or its result is
        // taken.
        gcBackgroundLoader::Get().SetStepCounter(0);
        gcBackgroundLoader::Get().SetRegionQueued(false);
        gcBackgroundLoader::Get().ClearError();
        s_pTest = nullptr;
        MapTest::TearDown();
    }

    // The game names the configurations; "OnStreamedCinematicCanPlay" marks and then
    // answers `canPlay` (or is empty when canPlay is negative).
    void LoadGame(const std::vector<StreamedCinematicConfigData>& configs, float canPlay = 1.0f) {
        fixture::GameBlock g;
        // The can-play event has three forms: 1 allows, 0 refuses, and a negative value writes an
        // event with no nodes, which neither answers nor leaves a mark. With the default of 1 the
        // log shows the event's index each time the queue asks.
        g.event = [canPlay](fixture::DataFileWriter& w, int index) {
            if (index == gcGame::kOnStreamedCinematicCanPlay) {
                if (canPlay < 0.0f)
                    fixture::Event(w, 2, {});
                else
                    fixture::Event(w, 2, {Mark(index), fixture::Return(fixture::Num(canPlay))});
                return;
            }
            MarkEvent(w, index);
        };
        // All configurations go into a single group, so the one at position i in the list is group
        // 0, entry i for the lookups by number.
        g.cinematicConfigGroups = [configs](fixture::DataFileWriter& w) {
            fixture::WriteStreamedCinematicConfigGroups(w, {configs});
        };
        disc.Write("Games/0000000100000001.gam", fixture::GameFile(g));
        ASSERT_TRUE(game->Load());
        map = game->CreateMap(cGUID(0, kQueueMap), gcConfig::kPresetRegions);
        ASSERT_NE(map, nullptr);
    }
    // A streamed cinematic's file: events at the ticks, marking 1000 + i.
    void WriteStreamed(uint32_t b, const std::vector<int>& ticks, bool skippable = true, bool cancellable = false) {
        fixture::CinematicData cd;
        cd.skippable = skippable;
        cd.cancellable = cancellable;
        // With ticks {0, 6000} the marks are 1000 and 1001. The late second event keeps the play
        // alive for the whole test, since a play ends once its last event has passed.
        for (size_t i = 0; i < ticks.size(); ++i) {
            fixture::CinematicEventData e;
            e.ticks = ticks[i];
            const int tag = 1000 + static_cast<int>(i);
            e.event = [tag](fixture::DataFileWriter& w) { MarkEvent(w, tag); };
            cd.events.push_back(e);
        }
        disc.Write(fixture::DiscName(gcStreamedCinematic::Type(), cGUID(kCinA, b)),
                   fixture::StreamedCinematicFile(kCinA, b, 2, cd));
    }
    // Empties the log as it returns it, so each check sees only what ran since the previous call.
    // Tests also call it without using the result, to drop the marks of their preparation.
    std::vector<int> Taken() {
        std::vector<int> out = MarkLog();
        MarkLog().clear();
        return out;
    }
    static bool Has(const std::vector<int>& log, int tag) { return std::find(log.begin(), log.end(), tag) != log.end(); }
    // Moves only the queue. The time of a cinematic advances when a test calls Update or
    // UpdateAll, so events at tick 0 do not run from here.
    void Frame() { map->HandleStreamedCinematicLoading(); }
    // Frames until the loader has no job; false when it never finishes.
    bool LoaderDone() { return fixture::WaitUntil([] { return !gcBackgroundLoader::Get().IsRunning(); }); }
    // Queues and runs frames until the cinematic has started.
    gcCinematicInstance* Start(uint32_t b) {
        map->QueueStreamedCinematic(cGUID(kCinA, b));
        // The limit of ten frames makes a cinematic that cannot load end in a null result instead
        // of an endless loop. The region flag is raised again on each pass because the start of a
        // load clears it, and without it the finished load would be held for 30 frames.
        for (int f = 0; f < 10 && map->GetFlag(gcMap::kFlagCinematicNotStarted); ++f) {
            gcBackgroundLoader::Get().SetRegionQueued(true);  // no hold (a load's start clears it)
            Frame();
            if (!LoaderDone()) return nullptr;
        }
        // Lowered again so that loads queued later in the test are held as usual.
        gcBackgroundLoader::Get().SetRegionQueued(false);
        gcStreamedCinematic* s = gcStreamedCinematic::Get();
        return s ? s->GetInstance() : nullptr;
    }

    gcMap* map = nullptr;
    static gcStreamedCinematicQueueTest* s_pTest;
    float (*m_controllerState)(int, int, int) = nullptr;
    decltype(gcCinematicUIHooks::s_openStackDialog) m_open = nullptr;
    decltype(gcCinematicUIHooks::s_drawStackDialog) m_draw = nullptr;
    decltype(gcCinematicUIHooks::s_closeStackDialog) m_close = nullptr;
};

gcStreamedCinematicQueueTest* gcStreamedCinematicQueueTest::s_pTest = nullptr;

// --- Slots, deletion, replication ---------------------------------------------------------

TEST_F(gcStreamedCinematicQueueTest, ANewOneTakesTheSlotThatIsNotCurrent) {
    LoadGame({Config(1, true, true), Config(2, true, true)});
    // The current slot is set by hand because nothing has played yet: a new cinematic must go to
    // the other slot, here 1, and below, with 1 current, to 0.
    gcStreamedCinematic::s_nStreamedCinematic = 0;
    gcStreamedCinematic* a = game->CreateStreamedCinematic(gcGame::FindStreamedCinematicAll(cGUID(kCinA, 1)));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->GetSlot(), 1);
    // Each slot has its own bit, 0x1000000 shifted left by the slot number: slot 1 gives 0x2000000
    // and slot 0 gives 0x1000000.
    EXPECT_EQ(a->GetReferenceMask(), 0x2000000u);
    gcStreamedCinematic::s_nStreamedCinematic = 1;
    gcStreamedCinematic* b = game->CreateStreamedCinematic(gcGame::FindStreamedCinematicAll(cGUID(kCinA, 2)));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->GetSlot(), 0);
    EXPECT_EQ(b->GetReferenceMask(), 0x1000000u);
    // Creating a cinematic does not change which slot is current. The index is still 1, so the
    // first one is still returned.
    EXPECT_EQ(gcStreamedCinematic::Get(), a);
}

TEST_F(gcStreamedCinematicQueueTest, DeletionTakesTwoStepsRemovingFirst) {
    LoadGame({Config(1, true)});
    WriteStreamed(1, {0, 6000});
    gcCinematicInstance* instance = Start(1);
    ASSERT_NE(instance, nullptr);
    gcStreamedCinematic* s = gcStreamedCinematic::Get();
    EXPECT_FALSE(gcStreamedCinematic::HandleDeletion()) << "nothing pending";
    // Marks it for both steps. The first HandleDeletion takes it out of the world and clears the
    // remove mark, the second deletes it, and only the call that deletes returns true.
    s->NeedsDelete();
    EXPECT_FALSE(gcStreamedCinematic::HandleDeletion());
    EXPECT_EQ(gcStreamedCinematic::Get(), s) << "only removed from the world";
    EXPECT_FALSE(s->IsRemovePending());
    EXPECT_TRUE(s->IsDeletePending());
    // Drops the marks made so far, so the ended event found below must come from the second step.
    Taken();
    EXPECT_TRUE(gcStreamedCinematic::HandleDeletion());
    EXPECT_EQ(gcStreamedCinematic::Get(), nullptr);
    // Its instance went at once with it, not through the destroy ring.
    EXPECT_EQ(gcCinematicInstance::GetFirstActive(), nullptr);
    EXPECT_EQ(gcCinematicInstance::GetFirstDestroyed(), nullptr);
    EXPECT_TRUE(Has(Taken(), gcGame::kOnStreamedCinematicEnded));
    EXPECT_FALSE(gcStreamedCinematic::HandleDeletion()) << "none left";
}

TEST_F(gcStreamedCinematicQueueTest, ReplicationMakesOrDestroysTheLocalInstance) {
    LoadGame({Config(1, true)});
    WriteStreamed(1, {0, 6000});
    gcCinematicInstance* instance = Start(1);
    ASSERT_NE(instance, nullptr);
    gcStreamedCinematic* s = gcStreamedCinematic::Get();
    instance->Update(300);
    // Both helpers capture s by reference. When the test points s at the cinematic started later,
    // the same helpers write and read that one.
    auto write = [&](std::vector<uint8_t>& buffer) {
        cOutStream out(buffer.data(), static_cast<int>(buffer.size()), false);
        gcReplicationVisitor v(gcReplicationVisitor::kMemCardWrite);
        v.SetMemCardStream(&out);
        s->Replicate(&v);
        return out.NumBytesWritten();
    };
    auto read = [&](const std::vector<uint8_t>& buffer, int size) {
        cInStream in(buffer.data(), size);
        gcReplicationVisitor v(gcReplicationVisitor::kMemCardRead);
        v.SetMemCardStream(&in);
        s->Replicate(&v);
    };
    std::vector<uint8_t> playing(512);
    const int playingSize = write(playing);
    // Gone locally: reading "playing" makes a new instance with the saved time.
    gcStreamedCinematic::Delete(static_cast<cBase*>(nullptr));
    ASSERT_EQ(gcStreamedCinematic::Get(), nullptr);
    ASSERT_NE(Start(1), nullptr);
    s = gcStreamedCinematic::Get();
    // Stopping with true removes the instance at once, so the slot is empty before the read and
    // any instance found afterwards was made by Replicate.
    s->GetInstance()->Stop(true);
    ASSERT_EQ(s->GetInstance(), nullptr);
    Taken();
    read(playing, playingSize);
    ASSERT_NE(s->GetInstance(), nullptr);
    EXPECT_EQ(static_cast<int>(s->GetInstance()->GetTime()), 300);
    // The restored time of 300 is past the event at tick 0. Had reading run the events on the way,
    // mark 1000 would be in the log.
    EXPECT_EQ(Taken(), std::vector<int>{}) << "events are off while reading";
    // "Not playing" destroys the local instance.
    std::vector<uint8_t> stopped(512);
    s->GetInstance()->Stop(false);  // into the destroy ring; the slot forgets it
    gcCinematicInstance::FreeAllDestroyed();
    const int stoppedSize = write(stopped);
    gcCinematicInstance* local = s->GetCinematic().CreateDynamicInstance();
    // Nothing tells the slot about this play. Being made from the slot's own cinematic is enough
    // for GetInstance to return it, which gives the read below something to destroy.
    local->Play(cHandle(), 0.0f, false);
    ASSERT_EQ(s->GetInstance(), local);
    read(stopped, stoppedSize);
    EXPECT_EQ(s->GetInstance(), nullptr);
    EXPECT_EQ(gcCinematicInstance::GetFirstActive(), nullptr);
    EXPECT_TRUE(s->IsDeletePending()) << "the stop had marked it, and the stream says so";
}

// --- Lookups ------------------------------------------------------------------------------

TEST_F(gcStreamedCinematicQueueTest, LookupsPreferTheGameAndSearchRegionSlotOneWithSlotZeroEmpty) {
    LoadGame({Config(1, true)});
    gcMap* withRegions = game->CreateMap(cGUID(0, kQueueMap + 1), gcConfig::kPresetNoRegions);
    ASSERT_NE(withRegions, nullptr);
    map = withRegions;
    // Configuration 1 is in the game and in the region; 5 only in the region.
    StreamedCinematicConfigData regional = Config(1, false);
    // Configuration 1 is windowed here and full-screen in the game, so the flag shows which of the
    // two a lookup returned. The order also makes configuration 5 entry 1 of group 0, the numbers
    // used in the owner lookup below.
    disc.Write(fixture::DiscName(gcRegion::Type(), cGUID(0, 0x77)),
               fixture::RegionFile(0, 0x77, 4, [&](fixture::DataFileWriter& w) {
                   fixture::WriteStreamedCinematicConfigGroups(w, {{regional, Config(5, false)}});
               }));
    // Loaded into slot 1 while slot 0 stays empty, so a search that stopped at the first empty
    // slot would miss configuration 5.
    gcRegion* region = map->LoadRegion(cGUID(0, 0x77), 1, true);
    ASSERT_NE(region, nullptr);
    ASSERT_EQ(map->GetLoadedRegion(0), nullptr);
    const gcStreamedCinematicConfig* fromGame = gcGame::FindStreamedCinematicAll(cGUID(kCinA, 1));
    ASSERT_NE(fromGame, nullptr);
    EXPECT_TRUE(fromGame->m_bFullscreen) << "the game's configuration, not the region's";
    const gcStreamedCinematicConfig* fromRegion = gcGame::FindStreamedCinematicAll(cGUID(kCinA, 5));
    ASSERT_NE(fromRegion, nullptr);
    EXPECT_EQ(gcGame::FindStreamedCinematicAll(cGUID(kCinA, 9)), nullptr);

    // By owner: a configuration of the region names the region's groups.
    EXPECT_EQ(gcGame::FindStreamedCinematicConfigGroups(fromRegion), &region->GetCinematicConfigGroups());
    EXPECT_EQ(gcGame::FindStreamedCinematicConfigGroups(fromGame), &game->GetCinematicConfigGroups());
    // In the owner context the last argument decides where to search: its owner is the region,
    // whose group 0 holds configuration 5 as entry 1. In the game context the same object is
    // passed and the game's entry is still returned.
    EXPECT_EQ(gcGame::FindStreamedCinematic(0, 1, gcGame::kFindInOwner, fromRegion), fromRegion);
    // Context 0 needs no object, but a null one still gives nothing.
    EXPECT_EQ(gcGame::FindStreamedCinematic(0, 0, gcGame::kFindInGame, fromRegion), fromGame);
    EXPECT_EQ(gcGame::FindStreamedCinematic(0, 0, gcGame::kFindInGame, nullptr), nullptr);
    EXPECT_EQ(gcGame::FindStreamedCinematicConfigGroups(gcGame::kFindInGame, nullptr), nullptr);
    // A context value the lookup does not handle gives null even though the configuration passed
    // is valid.
    EXPECT_EQ(gcGame::FindStreamedCinematicConfigGroups(static_cast<gcGame::gcFindStreamedCinematicContext>(3),
                                                        fromGame),
              nullptr);
    struct Case {
        int group, entry;
    };
    // The game has one group with one entry, so 1 is already past the end of either. The last
    // case, 1 << 30, would wrap to 0 in 32-bit arithmetic once multiplied by an element size
    // divisible by four, so the range has to be checked before an address is worked out.
    for (const Case c : {Case{-1, 0}, Case{1, 0}, Case{0, -1}, Case{0, 1}, Case{1 << 30, 0}})
        EXPECT_EQ(gcGame::FindStreamedCinematic(c.group, c.entry, gcGame::kFindInGame, fromGame), nullptr)
            << c.group << ", " << c.entry;
    EXPECT_EQ(gcGame::FindStreamedCinematic(0, 0, gcGame::kFindInMap, fromGame), nullptr) << "the map has none";
}

// --- The queue ----------------------------------------------------------------------------

TEST_F(gcStreamedCinematicQueueTest, QueuingWhatIsAlreadyCurrentNextOrPlayingDoesNothing) {
    LoadGame({Config(1, true), Config(2, true), Config(3, false)});
    WriteStreamed(1, {0, 6000});
    ASSERT_NE(Start(1), nullptr);
    Taken();
    map->QueueStreamedCinematic(cGUID(kCinA, 1));  // playing in the current slot
    EXPECT_EQ(Taken(), std::vector<int>{}) << "not even the can-play event";
    map->QueueStreamedCinematic(cGUID(kCinA, 2));
    // The event is asked before a request is accepted, so its mark shows that this request got
    // past the check for duplicates. The empty logs around it show requests that were turned away
    // earlier.
    EXPECT_TRUE(Has(Taken(), gcGame::kOnStreamedCinematicCanPlay));
    EXPECT_EQ(map->GetNextStreamedCinematic(), cGUID(kCinA, 2));
    map->QueueStreamedCinematic(cGUID(kCinA, 2));  // the next request
    EXPECT_EQ(Taken(), std::vector<int>{});
    // The current request (queued while nothing plays).
    gcMap* other = game->CreateMap(cGUID(0, kQueueMap + 2), gcConfig::kPresetRegions);
    // A new map starts with an empty queue, while the first one still has cinematic 2 waiting as
    // its next request.
    map = other;
    // The cast picks the overload that takes a cBase pointer, and null there empties the current
    // slot. With nothing playing, the request below becomes the current one instead of the next.
    // It needs no file, because no frame is run to load it.
    gcStreamedCinematic::Delete(static_cast<cBase*>(nullptr));
    map->QueueStreamedCinematic(cGUID(kCinA, 3));
    ASSERT_NE(map->GetCurrentStreamedCinematic(), nullptr);
    Taken();
    map->QueueStreamedCinematic(cGUID(kCinA, 3));
    EXPECT_EQ(Taken(), std::vector<int>{});
}

TEST_F(gcStreamedCinematicQueueTest, ACanPlayAnswerOfZeroRefusesAndAnEmptyEventAllows) {
    for (float canPlay : {0.0f, -1.0f}) {
        SCOPED_TRACE(canPlay);
        LoadGame({Config(1, true)}, canPlay);
        map->QueueStreamedCinematic(cGUID(kCinA, 1));
        const bool allowed = canPlay < 0.0f;
        EXPECT_EQ(map->GetCurrentStreamedCinematic() != nullptr, allowed);
        EXPECT_EQ(map->GetFlag(gcMap::kFlagCinematicInProgress), allowed);
        EXPECT_EQ(map->GetFlag(gcMap::kFlagCinematicFullscreen), allowed);
        const std::vector<int> log = Taken();
        EXPECT_EQ(Has(log, gcGame::kOnStreamedCinematicPlayed), allowed);
        // The opposite of the line above because the empty event has no node to leave a mark. In
        // the allowed case the missing mark does not mean the event was not asked.
        EXPECT_EQ(Has(log, gcGame::kOnStreamedCinematicCanPlay), !allowed);
        // The next pass loads the game again and creates a map with the same identity, so this one
        // has to go first.
        game->DeleteMap();
    }
}

TEST_F(gcStreamedCinematicQueueTest, AFullScreenNextRequestIsNeverDisplacedAWindowedOneIs) {
    LoadGame({Config(1, true), Config(2, false), Config(3, true), Config(4, false)});
    // No frame is run in this test, so cinematic 1 stays current throughout and the later requests
    // compete only for the one next place.
    map->QueueStreamedCinematic(cGUID(kCinA, 1));
    ASSERT_TRUE(map->GetFlag(gcMap::kFlagCinematicInProgress));
    map->QueueStreamedCinematic(cGUID(kCinA, 2));
    EXPECT_EQ(map->GetNextStreamedCinematic(), cGUID(kCinA, 2));
    EXPECT_FALSE(map->GetFlag(gcMap::kFlagNextCinematicFullscreen));
    map->QueueStreamedCinematic(cGUID(kCinA, 3));
    EXPECT_EQ(map->GetNextStreamedCinematic(), cGUID(kCinA, 3)) << "the windowed one gives way";
    EXPECT_TRUE(map->GetFlag(gcMap::kFlagNextCinematicFullscreen));
    map->QueueStreamedCinematic(cGUID(kCinA, 4));
    EXPECT_EQ(map->GetNextStreamedCinematic(), cGUID(kCinA, 3)) << "the full-screen one stays";
    EXPECT_EQ(map->GetCurrentStreamedCinematic()->m_streamedCinematic, cGUID(kCinA, 1));
}

TEST_F(gcStreamedCinematicQueueTest, TheFirstLoadWaitsAFrameAndAFinishedLoadIsHeldThirtyFrames) {
    for (bool regionQueued : {false, true}) {
        SCOPED_TRACE(regionQueued);
        LoadGame({Config(1, true)});
        WriteStreamed(1, {0, 6000});
        gcBackgroundLoader& loader = gcBackgroundLoader::Get();
        map->QueueStreamedCinematic(cGUID(kCinA, 1));
        Frame();
        EXPECT_TRUE(map->GetFlag(gcMap::kFlagLoadingCinematic));
        EXPECT_FALSE(map->GetFlag(gcMap::kFlagCinematicLoadStarted)) << "one frame's pause first";
        EXPECT_FALSE(loader.IsRunning());
        Frame();
        EXPECT_TRUE(map->GetFlag(gcMap::kFlagCinematicLoadStarted));
        ASSERT_TRUE(LoaderDone());
        // The load went into slot 1 because slot 0 is current. The index changes only when the
        // play starts, which is checked below.
        ASSERT_NE(gcStreamedCinematic::Get(1), nullptr);
        // The load's start set the counter back to 0: 30 frames hold the result,
        // none while a region set waits.
        loader.SetRegionQueued(regionQueued);
        // The region flag is set after the load has finished, since setting it earlier would be
        // undone by the load's start. Without a region waiting, frames 1 to 30 leave the cinematic
        // not started and the 31st starts it; with one waiting, the first frame does.
        const int holds = regionQueued ? 0 : 30;
        for (int f = 0; f < holds; ++f) {
            Frame();
            ASSERT_TRUE(map->GetFlag(gcMap::kFlagCinematicNotStarted)) << "frame " << f;
        }
        Taken();
        Frame();
        EXPECT_FALSE(map->GetFlag(gcMap::kFlagCinematicNotStarted));
        EXPECT_FALSE(map->GetFlag(gcMap::kFlagLoadingCinematic));
        EXPECT_EQ(gcStreamedCinematic::s_nStreamedCinematic, 1);
        EXPECT_EQ(loader.GetStepCounter(), 0);
        ASSERT_NE(gcStreamedCinematic::Get()->GetInstance(), nullptr);
        const std::vector<int> log = Taken();
        EXPECT_TRUE(Has(log, gcGame::kOnStreamedCinematicStarted));
        // The event at tick 0 runs on the first update and not at the start, and the one at 6000
        // is far off, so 1000 is the only mark.
        gcCinematicInstance::UpdateAll(10);
        EXPECT_EQ(Taken(), std::vector<int>{1000}) << "its first event";
        EXPECT_TRUE(map->GetFlag(gcMap::kFlagFullscreenCinematicPlaying));
        // In progress: a client holds full authority, and what spawns now is marked
        // as spawned during the cinematic.
        EXPECT_TRUE(gcStreamedCinematic::IsFullscreenInProgress());
        // A client that holds full authority here does so because of the full-screen cinematic.
        // The flags are shared by the process and are cleared straight after the check.
        gcNetGame::s_nFlags = gcNetGame::kNetworkGame | gcNetGame::kClient;
        EXPECT_TRUE(gcNetGame::HasFullAuthority());
        gcNetGame::s_nFlags = 0;
        auto* tmpl = static_cast<gcEntityTemplate*>(gcEntityTemplate::New(cMemPool::GetPoolFromPtr(map), nullptr));
        tmpl->m_nInstanceBlockSize = 1u << 14;
        gcEntity* spawned = tmpl->CreateDynamicInstance(cGUID(), gcInitialState(), -1, cHandleT<gcEntity>());
        ASSERT_NE(spawned, nullptr);
        EXPECT_NE(spawned->GetEntityFlags() & gcEntity::kSpawnedInCinematic, 0u);
        // The entity goes before its template, and both go before DeleteMap, because the template
        // was allocated from the map's pool.
        gcEntity::DestroyAllDynamic();
        gcEntity::FreeAllDestroyed();
        delete tmpl;
        gcStreamedCinematic::Delete(static_cast<cBase*>(nullptr));
        // The second pass expects its load in slot 1 again, which needs slot 0 to be current.
        gcStreamedCinematic::s_nStreamedCinematic = 0;
        game->DeleteMap();
        loader.SetRegionQueued(false);
    }
}

TEST_F(gcStreamedCinematicQueueTest, AFailedLoadIsTriedAgainFromTheNextFrame) {
    LoadGame({Config(7, true)});
    // No file for cinematic 7 at first.
    gcBackgroundLoader& loader = gcBackgroundLoader::Get();
    map->QueueStreamedCinematic(cGUID(kCinA, 7));
    Frame();
    Frame();
    ASSERT_TRUE(LoaderDone());
    EXPECT_TRUE(loader.HasError());
    // This frame only clears the error. The request stays queued, so the file written next is
    // found by the retry: one frame of pause, one that starts the load, and one that starts the
    // play.
    Frame();
    EXPECT_FALSE(loader.HasError()) << "cleared, nothing started";
    EXPECT_FALSE(loader.IsRunning());
    WriteStreamed(7, {0, 6000});
    // The failed load's start had set the counter back to 0: a frame's pause again.
    Frame();
    EXPECT_FALSE(loader.IsRunning());
    Frame();
    ASSERT_TRUE(LoaderDone());
    loader.SetRegionQueued(true);
    Frame();
    EXPECT_FALSE(map->GetFlag(gcMap::kFlagCinematicNotStarted));
    ASSERT_NE(gcStreamedCinematic::Get(), nullptr);
    EXPECT_EQ(gcStreamedCinematic::Get()->GetGUID(), cGUID(kCinA, 7));
}

// A wait for every background load would otherwise try the load again forever.
TEST_F(gcStreamedCinematicQueueTest, WaitingForLoadsGivesUpACinematicThatNeverLoads) {
    LoadGame({Config(8, true)});
    map->QueueStreamedCinematic(cGUID(kCinA, 8));
    Frame();
    ASSERT_TRUE(map->IsBackgroundLoadingObjects());
    // Returning at all is part of the test, as the file is missing and each retry would fail. The
    // wait ends by dropping the request, so no current cinematic remains.
    map->WaitForBackgroundLoad(false);
    EXPECT_FALSE(map->IsBackgroundLoadingObjects());
    EXPECT_EQ(map->GetCurrentStreamedCinematic(), nullptr);
    EXPECT_FALSE(map->GetFlag(gcMap::kFlagCinematicInProgress | gcMap::kFlagCinematicToLoad));
    EXPECT_FALSE(gcBackgroundLoader::Get().IsRunning());
    // The queue takes requests again.
    WriteStreamed(8, {0, 6000});
    ASSERT_NE(Start(8), nullptr);
}

// --- The skip -----------------------------------------------------------------------------

TEST_F(gcStreamedCinematicQueueTest, ASkipNeedsOneAndAHalfSecondsAndRunsUndrawnSilentFrames) {
    LoadGame({Config(1, true), Config(3, true)});
    WriteStreamed(3, {0, 6000});
    const int step = eConfigBase::s_updateTime;
    // The last event at 900 + 10 steps: the play stops 12 steps into the skip.
    const int last = 900 + 10 * step;
    WriteStreamed(1, {0, last});
    gcCinematicInstance* instance = Start(1);
    ASSERT_NE(instance, nullptr);
    // Time counts 600 ticks a second, so the one and a half seconds are 900 ticks. This leaves the
    // play one frame short of that.
    instance->Update(900 - step);
    // A full-screen request waits behind it, so the queue still counts as full-screen
    // once the play has ended.
    map->QueueStreamedCinematic(cGUID(kCinA, 3));
    ASSERT_TRUE(map->GetFlag(gcMap::kFlagNextCinematicFullscreen));

    struct Seen {
        float volume;
        int rumble;
    };
    // Static because the hooks are plain function pointers, and a lambda that captures cannot be
    // turned into one. They keep their contents between runs in one process, so they are cleared
    // first.
    static std::vector<Seen> frames;
    static std::vector<int> draws;
    static bool pressed;
    frames.clear();
    draws.clear();
    pressed = true;
    // Controller state 9 of button 14 is asked once in every game update, so once a
    // frame; each frame the host clock moves 0.4 s.
    gcScriptNodeHooks::s_controllerState = [](int state, int button, int) {
        if (state == 0 && button == 33) return pressed ? 1.0f : 0.0f;
        // Counts only while the skip flag is set, so game updates outside a skip add no frame.
        // Each counted frame moves the clock by 60750000 * 2 / 5 = 24300000 timer ticks, which is
        // 0.4 s.
        if (state == 9 && button == 14 && gcMap::s_pMap->GetFlag(gcMap::kFlagCinematicSkip)) {
            frames.push_back({eAudio::s_fMasterVolume, eInputJoystick::s_nMasterRumbleEnabled});
            host::AdvanceClock(kOSTicksPerSecond * 2 / 5);
        }
        return 0.0f;
    };
    // Only the address matters: it gives the skip a dialog that is not null. The draw and close
    // hooks below ignore their argument.
    static int dialog = 0;
    gcCinematicUIHooks::s_openStackDialog = [](const cHandle&) { return reinterpret_cast<gcUIStackDialog*>(&dialog); };
    // Stores how many frames had been counted when the dialog was drawn, so a 3 means it was drawn
    // after the third frame, at 3 * 0.4 = 1.2 s.
    gcCinematicUIHooks::s_drawStackDialog = [](gcUIStackDialog*) { draws.push_back(static_cast<int>(frames.size())); };
    gcCinematicUIHooks::s_closeStackDialog = [](gcUIStackDialog*) {};
    // With the clock frozen only the controller hook moves time, so the frames at which the dialog
    // is drawn do not depend on the speed of the machine.
    host::SetClockFrozen(true);
    // Neither silent nor full volume, so the check at the end shows that the skip puts back the
    // earlier value and not a fixed one.
    eAudio::s_fMasterVolume = 0.75f;
    const int rumble = eInputJoystick::s_nMasterRumbleEnabled;

    // One step short of 900 ticks: nothing.
    map->HandleCinematicSkip();
    EXPECT_TRUE(frames.empty());
    instance->Update(step);
    ASSERT_EQ(static_cast<int>(instance->GetTime()), 900);
    pressed = false;
    map->HandleCinematicSkip();
    EXPECT_TRUE(frames.empty()) << "no press, no skip";
    pressed = true;
    // This one call runs the whole skip, so both lists are complete when it returns.
    map->HandleCinematicSkip();

    // Frames 1..11 run the play to its end (the 11th crosses the last event's time,
    // the 12th stops it); the instance is missing from the 12th on, so the 15th is
    // the last (four frames counting the one it went in).
    EXPECT_EQ(frames.size(), 15u);
    for (const Seen& s : frames) {
        EXPECT_EQ(s.volume, 0.0f);
        // The skip lowers the rumble setting by one instead of writing zero, so the expected value
        // depends on what it was before.
        EXPECT_EQ(s.rumble, rumble - 1);
    }
    // The dialog: 1.2 s after the start (frame 3), then every three frames; the last
    // frame ends the skip instead.
    EXPECT_EQ(draws, (std::vector<int>{3, 6, 9, 12}));
    EXPECT_EQ(eAudio::s_fMasterVolume, 0.75f);
    EXPECT_EQ(eInputJoystick::s_nMasterRumbleEnabled, rumble);
    EXPECT_FALSE(map->GetFlag(gcMap::kFlagCinematicSkip));
    eAudio::s_fMasterVolume = 1.0f;
}

TEST_F(gcStreamedCinematicQueueTest, ReplicationWithoutRoomForAnInstanceReadsItsFormAndStaysInStep) {
    LoadGame({Config(1, true)});
    WriteStreamed(1, {0, 6000});
    gcCinematicInstance* instance = Start(1);
    ASSERT_NE(instance, nullptr);
    gcStreamedCinematic* s = gcStreamedCinematic::Get();
    instance->Update(300);
    s->NeedsDelete();
    std::vector<uint8_t> buffer(512);
    cOutStream out(buffer.data(), static_cast<int>(buffer.size()), false);
    {
        gcReplicationVisitor v(gcReplicationVisitor::kMemCardWrite);
        v.SetMemCardStream(&out);
        s->Replicate(&v);
    }
    // What the capture holds after the cinematic must still be read right.
    const unsigned int marker = 0x5C7A7C11u;
    // Written through the same stream right behind the cinematic, and before the size is taken, so
    // the reader gets both. If reading consumed one bit too few or too many, this value would come
    // out wrong.
    out.Write(marker, 32, false);
    const int size = out.NumBytesWritten();
    s->GetInstance()->Stop(true);
    ASSERT_EQ(s->GetInstance(), nullptr);
    // 128 plays of another cinematic leave no room for the replicated one.
    gcCinematic* other = static_cast<gcCinematic*>(gcCinematic::New(nullptr, nullptr));
    for (int n = 0; n < gcCinematicInstance::kMaxPlaying; ++n) {
        gcCinematicInstance* i = other->CreateDynamicInstance();
        ASSERT_NE(i, nullptr) << n;
        i->Play(cHandle(), 0.0f, false);
    }
    // Confirms that the limit is reached: from here on Replicate cannot make the instance the
    // stream describes and has to read past its data.
    ASSERT_EQ(s->GetCinematic().CreateDynamicInstance(), nullptr);
    cInStream in(buffer.data(), size);
    {
        gcReplicationVisitor v(gcReplicationVisitor::kMemCardRead);
        v.SetMemCardStream(&in);
        s->Replicate(&v);
    }
    EXPECT_EQ(s->GetInstance(), nullptr);
    EXPECT_EQ(gcCinematicInstance::GetNumPlaying(), gcCinematicInstance::kMaxPlaying);
    EXPECT_TRUE(s->IsDeletePending());
    unsigned int after = 0;
    in.Read(after, 32, false);
    EXPECT_EQ(after, marker) << "the instance's form was stepped over whole";
    EXPECT_FALSE(in.IsUnderflow());
    // The plays belong to the other cinematic, so they are stopped before it is deleted.
    gcCinematicInstance::StopAll(true);
    delete other;
}

TEST_F(gcStreamedCinematicQueueTest, ItsEntitiesEnterTheMapsWorldAndAFullScreenStartHoldsOtherPlayers) {
    LoadGame({Config(1, true)});
    WriteStreamed(1, {0, 6000});
    cDynamicMemPool pool{"Players", 1u << 16, 0, 1.0f};
    // Only an entity with a template can be active.
    auto* tmpl = static_cast<gcEntityTemplate*>(gcEntityTemplate::New(&pool, nullptr));
    // No file is read for these objects, so the identity, the loaded flag and the entry in the
    // manager are all set by hand, for the template here and for each character below.
    tmpl->SetGUID(cGUID(0xC1E, 9));
    tmpl->SetFlags(cObject::kLoaded);
    cManager::Add(tmpl);
    gcEntity* characters[3] = {};
    // The first player is the one who keeps playing. The jump from 1 to 7 shows that the hold also
    // reaches players beyond the slots left unset here.
    const int slots[3] = {0, 1, 7};
    for (int i = 0; i < 3; ++i) {
        characters[i] = static_cast<gcEntity*>(gcEntity::New(&pool, nullptr));
        characters[i]->SetGUID(cGUID(0xC1E, 1 + i));
        characters[i]->SetFlags(cObject::kLoaded);
        cManager::Add(characters[i]);
        characters[i]->SetTemplate(tmpl);
        characters[i]->Activate(true, true);
        ASSERT_TRUE(characters[i]->IsActive());
        gcPlayer::Get(slots[i])->SetEntity(characters[i]);
    }
    gcCinematicInstance* instance = Start(1);
    ASSERT_NE(instance, nullptr);
    EXPECT_TRUE(map->GetFlag(gcMap::kFlagFullscreenCinematicPlaying));
    EXPECT_TRUE(characters[0]->IsActive()) << "the first player's character plays on";
    EXPECT_FALSE(characters[1]->IsActive());
    EXPECT_FALSE(characters[2]->IsActive());

    // Its own entities go into the map's world; the map's are not touched.
    gcStreamedCinematic* s = gcStreamedCinematic::Get();
    gcEntity* own[2] = {};
    for (int i = 0; i < 2; ++i) {
        // Created through the cinematic, which makes it their owner, but creation alone puts them
        // in no world. That happens in AddToWorld.
        own[i] = static_cast<gcEntity*>(s->CreateObject(gcEntity::Type(), cGUID(0xC1F, 1 + i), false, 0, false));
        ASSERT_NE(own[i], nullptr);
        EXPECT_EQ(own[i]->GetModel().GetWorld(), nullptr);
    }
    ASSERT_NE(map->GetWorld(), nullptr);
    s->AddToWorld();
    for (gcEntity* e : own) EXPECT_EQ(e->GetModel().GetWorld(), map->GetWorld());
    EXPECT_EQ(characters[1]->GetModel().GetWorld(), nullptr) << "not of the cinematic";
    // The players let go of the characters before these are deleted, the characters go before the
    // template they use, and all of it before the local pool ends with the test. The cinematic's
    // own two entities are left to the cinematic.
    for (int i = 0; i < 3; ++i) gcPlayer::Get(slots[i])->SetEntity(static_cast<gcEntity*>(nullptr));
    for (gcEntity* e : characters) delete e;
    delete tmpl;
}

}  // namespace
