// Region streaming through the real map and loader thread: which slots a request
// replaces, the single-region handler's frames, the foreground change, queued set
// requests, failed loads retried, and waits for every load that always end.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "game/gcBackgroundLoader.h"
#include "scene/eWorld.h"
#include "tests/game/MapFixture.h"
#include "tests/support/WaitUntil.h"
#include "tools/lib/GameWriter.h"

using namespace maptest;

namespace {

constexpr uint32_t kStreamMap = 0x3C0000u;
// Regions by the low word of their GUID.
constexpr uint32_t kA = 0xA, kB = 0xB, kX = 0xE, kMissing = 0xF;
// Event tags: the game's by index, the map's 100 + index, a region's loaded event
// 200 + its id and its unloading event 300 + its id.
constexpr int kGameRegionsLoaded = gcGame::kOnRegionsLoaded;
constexpr int kGameForeground = gcGame::kOnForegroundLoadStarted;
constexpr int kMapRegionsLoaded = 100 + gcMap::kOnRegionsLoaded;
int Loaded(uint32_t r) { return 200 + static_cast<int>(r); }
int Unloading(uint32_t r) { return 300 + static_cast<int>(r); }

// The tags of the log this Part speaks of: game events other than the foreground
// load and the regions loaded (controller changes and the like) are left out.
std::vector<int> Log() {
    std::vector<int> out;
    for (int tag : MarkLog())
        if (tag >= 100 || tag == kGameRegionsLoaded || tag == kGameForeground) out.push_back(tag);
    return out;
}

class gcRegionStreamingTest : public MapTest {
protected:
    void SetUp() override {
        MapTest::SetUp();
        fixture::GameBlock g;
        g.maps = {{0, kStreamMap}};
        g.event = [](fixture::DataFileWriter& w, int index) { MarkEvent(w, index); };
        disc.Write("Games/0000000100000001.gam", fixture::GameFile(g));
        ASSERT_TRUE(game->Load());
        for (uint32_t r : {kA, kB, kX}) WriteStreamRegion(r);
        fixture::MapBlock m;
        m.event = [](fixture::DataFileWriter& w, int index) { MarkEvent(w, 100 + index); };
        // Set 0 is the start set.
        m.groups = {{"G",
                     {{0x10, {{0, kA}, {0, kX}}},
                      {0x11, {{0, kA}, {0, kB}}},
                      {0x12, {{0, kA}}},
                      {0x13, {{0, kB}, {0, kX}}},
                      {0x14, {{0, kA}, {0, kMissing}}}}}};
        m.startRegionSet = 0x10;
        WriteMap(0, kStreamMap, m, gcConfig::kPresetNoRegions);
        map = gcMap::LoadBackground(cGUIDT<gcMap>(cGUID(0, kStreamMap)), cGUIDT<gcLoadingScreen>(), 1);
        ASSERT_NE(map, nullptr);
        ASSERT_TRUE(map->AddToWorld());
        MarkLog().clear();
    }
    void WriteStreamRegion(uint32_t r) {
        fixture::RegionContent c;
        c.loadedEvent = [r](fixture::DataFileWriter& w) { MarkEvent(w, Loaded(r)); };
        c.unloadingEvent = [r](fixture::DataFileWriter& w) { MarkEvent(w, Unloading(r)); };
        disc.Write(fixture::DiscName(gcRegion::Type(), cGUID(0, r)), fixture::RegionFile(0, r, 4, 11, c));
    }
    static cGUIDT<gcRegion> R(uint32_t r) { return cGUIDT<gcRegion>(r ? cGUID(0, r) : cGUID()); }
    uint32_t Slot(int slot) const {
        const gcRegion* region = map->GetLoadedRegion(slot);
        return region ? region->GetGUID().b : 0;
    }
    bool InWorld(int slot) const {
        const gcRegion* region = map->GetLoadedRegion(slot);
        return region && region->IsAddedWorld();
    }
    // One frame of the handlers, once the loader's job (if any) is over.
    void Frame() {
        ASSERT_TRUE(fixture::WaitUntil([] { return !gcBackgroundLoader::Get().IsRunning(); }));
        map->HandleSingleRegionLoading();
        map->HandleMultiRegionLoading(false);
    }
    bool Request(uint32_t a, uint32_t b, bool foreground = false, bool force = false) {
        const cGUIDT<gcRegion> pair[2] = {R(a), R(b)};
        return map->LoadRegionsBackground(pair, foreground, force);
    }

    gcMap* map = nullptr;
};

TEST_F(gcRegionStreamingTest, TheLoadedPairInEitherOrderChangesNothingUnlessForced) {
    ASSERT_EQ(Slot(0), kA);
    ASSERT_EQ(Slot(1), kX);
    EXPECT_FALSE(Request(kA, kX));
    EXPECT_FALSE(Request(kX, kA));
    EXPECT_EQ(map->GetNumPendingRegions(), 0);
    EXPECT_FALSE(map->GetFlag(gcMap::kFlagForegroundRegions));

    EXPECT_TRUE(Request(kA, kX, false, true));
    EXPECT_TRUE(map->GetFlag(gcMap::kFlagForegroundRegions));
    // The single-region handler leaves a foreground change alone.
    map->HandleSingleRegionLoading();
    EXPECT_FALSE(map->GetFlag(gcMap::kFlagLoadingRegion));
    map->HandleMultiRegionLoading(false);
    EXPECT_EQ(map->GetNumPendingRegions(), 0);
    EXPECT_FALSE(map->GetFlag(gcMap::kFlagForegroundRegions));
    ASSERT_EQ(Slot(0), kA);
    ASSERT_EQ(Slot(1), kX);
    EXPECT_TRUE(InWorld(0));
    EXPECT_TRUE(InWorld(1));
    // Both slots were emptied and loaded again; every event runs once.
    EXPECT_EQ(map->GetLoadedRegion(0)->GetReferenceMask(), 0x400000u);
    EXPECT_EQ(map->GetLoadedRegion(1)->GetReferenceMask(), 0x800000u);
    EXPECT_EQ(Log(), (std::vector<int>{Unloading(kA), Unloading(kX), kGameForeground, Loaded(kA), Loaded(kX),
                                           kMapRegionsLoaded, kGameRegionsLoaded}));
    // Nothing is left for later frames.
    MarkLog().clear();
    Frame();
    Frame();
    EXPECT_TRUE(Log().empty());
}

TEST_F(gcRegionStreamingTest, OneRegionStreamsInOverThreeFramesWhileTheOtherStaysInTheWorld) {
    const gcRegion* a = map->GetLoadedRegion(0);
    EXPECT_TRUE(Request(kA, kB));
    EXPECT_FALSE(map->GetFlag(gcMap::kFlagForegroundRegions));
    cGUIDT<gcRegion> loading[2];
    map->GetLoadingRegions(loading);
    EXPECT_EQ(loading[0], R(kA));
    EXPECT_EQ(loading[1], R(kB));

    Frame();  // removal
    EXPECT_TRUE(map->GetFlag(gcMap::kFlagLoadingRegion));
    EXPECT_EQ(Slot(1), kX);
    EXPECT_FALSE(InWorld(1));
    EXPECT_EQ(Log(), std::vector<int>{Unloading(kX)});
    Frame();  // deletion
    EXPECT_EQ(map->GetLoadedRegion(1), nullptr);
    EXPECT_STREQ(map->GetSlotPool(1).GetName(), "Region 2");
    Frame();  // the load starts
    EXPECT_EQ(map->GetLoadedRegion(1), nullptr);
    EXPECT_EQ(Log(), std::vector<int>{Unloading(kX)});
    Frame();  // installed, events
    EXPECT_EQ(Slot(1), kB);
    EXPECT_TRUE(InWorld(1));
    EXPECT_EQ(map->GetLoadedRegion(1)->GetReferenceMask(), 0x800000u);
    EXPECT_EQ(map->GetLoadedRegion(0), a);
    EXPECT_TRUE(InWorld(0));
    EXPECT_FALSE(map->GetFlag(gcMap::kFlagLoadingRegion));
    EXPECT_EQ(map->GetNumPendingRegions(), 0);
    EXPECT_EQ(Log(), (std::vector<int>{Unloading(kX), Loaded(kB), kMapRegionsLoaded, kGameRegionsLoaded}));
}

TEST_F(gcRegionStreamingTest, AnEmptyPartnerRemovesTheOtherRegionAndLoadsNothing) {
    EXPECT_TRUE(Request(kA, 0));
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_EQ(Slot(0), kA);
    EXPECT_EQ(map->GetLoadedRegion(1), nullptr);
    EXPECT_EQ(map->GetNumPendingRegions(), 0);
    EXPECT_EQ(Log(), (std::vector<int>{Unloading(kX), kMapRegionsLoaded, kGameRegionsLoaded}));
}

TEST_F(gcRegionStreamingTest, ASetRequestDuringAChangeRunsAfterItsEventsAndALaterOneReplacesIt) {
    EXPECT_TRUE(Request(kA, kB));
    // Set 3 {B, X}, then set 0 {A, X} in its place.
    EXPECT_TRUE(map->LoadRegionsBackground(0, 3, false, false));
    EXPECT_TRUE(map->LoadRegionsBackground(0, 0, false, false));
    EXPECT_TRUE(gcBackgroundLoader::Get().IsRegionQueued());
    EXPECT_FALSE(map->LoadRegionsBackground(0, 9, false, false));
    for (int i = 0; i < 4; ++i) Frame();
    EXPECT_EQ(Slot(1), kB);
    // The queued set {A, X} started right after the events: X replaces B.
    EXPECT_EQ(Log(), (std::vector<int>{Unloading(kX), Loaded(kB), kMapRegionsLoaded, kGameRegionsLoaded}));
    EXPECT_EQ(map->GetNumPendingRegions(), 1);
    MarkLog().clear();
    for (int i = 0; i < 4; ++i) Frame();
    EXPECT_EQ(Slot(0), kA);
    EXPECT_EQ(Slot(1), kX);
    EXPECT_EQ(Log(), (std::vector<int>{Unloading(kB), Loaded(kX), kMapRegionsLoaded, kGameRegionsLoaded}));
}

TEST_F(gcRegionStreamingTest, AQueuedSetIsUsedUpOnceItHasRun) {
    EXPECT_TRUE(Request(kA, kB));
    // Set 0 {A, X} waits behind the change and then brings X back.
    EXPECT_TRUE(map->LoadRegionsBackground(0, 0, false, false));
    for (int i = 0; i < 8; ++i) Frame();
    ASSERT_EQ(Slot(1), kX);
    EXPECT_EQ(map->GetNumPendingRegions(), 0);
    EXPECT_FALSE(gcBackgroundLoader::Get().IsRegionQueued());
    // A later change of its own ends with its own pair; the old set does not follow it.
    MarkLog().clear();
    EXPECT_TRUE(Request(kA, kB));
    for (int i = 0; i < 8; ++i) Frame();
    EXPECT_EQ(Slot(0), kA);
    EXPECT_EQ(Slot(1), kB);
    EXPECT_EQ(map->GetNumPendingRegions(), 0);
    EXPECT_EQ(Log(), (std::vector<int>{Unloading(kX), Loaded(kB), kMapRegionsLoaded, kGameRegionsLoaded}));
}

TEST_F(gcRegionStreamingTest, AMissingRegionIsTriedAgainOnLaterFrames) {
    EXPECT_TRUE(Request(kA, kMissing));
    for (int i = 0; i < 12; ++i) Frame();
    EXPECT_EQ(map->GetLoadedRegion(1), nullptr);
    EXPECT_EQ(map->GetNumPendingRegions(), 1);
    EXPECT_TRUE(map->GetFlag(gcMap::kFlagLoadingRegion));
    EXPECT_EQ(Log(), std::vector<int>{Unloading(kX)});
    // Once the file is there a later try loads it.
    WriteStreamRegion(kMissing);
    for (int i = 0; i < 6 && map->GetNumPendingRegions(); ++i) Frame();
    EXPECT_EQ(Slot(1), kMissing);
    EXPECT_TRUE(InWorld(1));
    EXPECT_EQ(Log(), (std::vector<int>{Unloading(kX), Loaded(kMissing), kMapRegionsLoaded, kGameRegionsLoaded}));
}

TEST_F(gcRegionStreamingTest, WaitingForLoadsEndsEvenWhenARegionNeverLoads) {
    EXPECT_TRUE(Request(kA, kMissing));
    Frame();
    ASSERT_TRUE(map->IsBackgroundLoadingObjects());
    map->WaitForBackgroundLoad(false);
    EXPECT_FALSE(map->IsBackgroundLoadingObjects());
    EXPECT_EQ(map->GetNumPendingRegions(), 0);
    EXPECT_EQ(map->GetLoadedRegion(1), nullptr);
    EXPECT_EQ(Slot(0), kA);
    EXPECT_EQ(Log(), (std::vector<int>{Unloading(kX), kMapRegionsLoaded, kGameRegionsLoaded}));
}

TEST_F(gcRegionStreamingTest, AForegroundChangeLoadsBothRegionsAtOnce) {
    // Set 3 {B, X}: only slot 0 changes, but the foreground flag asks for the loop.
    EXPECT_TRUE(map->LoadRegionsBackground(0, 3, true, false));
    EXPECT_TRUE(map->GetFlag(gcMap::kFlagForegroundRegions));
    // A foreground change counts as loading only while the loader runs its job.
    EXPECT_FALSE(map->AreRegionsLoading());
    Frame();
    EXPECT_EQ(Slot(0), kB);
    EXPECT_EQ(Slot(1), kX);
    EXPECT_TRUE(InWorld(0));
    EXPECT_FALSE(map->AreRegionsLoading());
    EXPECT_EQ(Log(), (std::vector<int>{Unloading(kA), kGameForeground, Loaded(kB), kMapRegionsLoaded,
                                           kGameRegionsLoaded}));
}

}  // namespace
