// The loader thread: object lists (duplicates, objects already there, missing files,
// the 100-request bound, requests without a type), region jobs, the thread-safe
// switches of the allocators, and the game's map load behind a loading screen drawn
// by the main thread.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/cEnumeration.h"
#include "core/cLanguage.h"
#include "game/gcLoadingScreen.h"
#include "tests/game/MapFixture.h"
#include "tests/support/WaitUntil.h"
#include "tools/lib/GameWriter.h"
#include "ui/gcUI.h"
#include "ui/gcUITemplateInstance.h"

using namespace maptest;

namespace {

constexpr uint32_t kMap = 0x3B0000u;
constexpr uint32_t kScreen = 0x500u;

class gcBackgroundLoaderTest : public MapTest {
protected:
    void SetUp() override {
        MapTest::SetUp();
        // A fatal assertion in the base SetUp leaves just that function, so without this check the
        // code below would go on and use a game that may not exist.
        if (HasFatalFailure()) return;
        map = game->CreateMap(cGUID(0, kMap), gcConfig::kPresetNoRegions);
        ASSERT_NE(map, nullptr);
        host::TakeDVDReadLog();
    }

    // An enumeration's own file, no entries.
    void WriteEnumeration(uint32_t low) {
        const cGUID guid(0xE0, low);
        disc.Write(fixture::DiscName(cEnumeration::Type(), guid),
                   fixture::ObjectFile(false, cEnumeration::Type()->GetTypeId(), guid, "E", 0, [](auto& w) {
                       w.Begin(3);
                       fixture::WriteObjectBlock(w, "E");
                       w.S32(0).U8(0).S32(0);
                       fixture::WriteRef(w, fixture::NullRef(), false);
                       w.End();
                   }));
    }
    // A localised list with nothing in it.
    void WriteLocalized(uint32_t low) {
        cStr name;
        cObject::GetLocalizedFilename(cEnumeration::Type(), cGUID(0xE0, low), &name);
        fixture::DataFileWriter w;
        w.Begin(2).U8(0).End();
        disc.Write(name.Get() + (name.Get()[0] == '/' ? 1 : 0), w.Finish());
    }
    static gcMap::cObjectLoad Request(uint32_t low, unsigned int mask) {
        gcMap::cObjectLoad r;
        r.m_pType = cEnumeration::Type();
        r.m_guid = cGUID(0xE0, low);
        r.m_nReferenceMask = mask;
        return r;
    }
    // Runs the list on the loader and waits for it.
    void RunObjects(const std::vector<gcMap::cObjectLoad>& list) {
        loader.LoadObjects(static_cast<int>(list.size()), list.data());
        loader.WaitForFinish();
    }
    // Waits until the loader has a read queued at the held drive.
    static bool ReadQueued() {
        return fixture::WaitUntil([] { return host::WaitForDVDIdle() > 0; });
    }

    // One loader serves the whole process, so its results and error flag outlive a single test.
    gcBackgroundLoader& loader = gcBackgroundLoader::Get();
    gcMap* map = nullptr;
};

TEST_F(gcBackgroundLoaderTest, TwoRequestsForOneObjectReadItsFileOnceAndApplyBothMasks) {
    WriteEnumeration(1);
    WriteEnumeration(2);
    RunObjects({Request(2, 0x40000)});
    // Reads per file are measured with a second file of the same shape instead of being fixed as a
    // number, so the test holds however many reads one such file takes.
    const size_t readsOfOne = host::TakeDVDReadLog().size();
    ASSERT_GT(readsOfOne, 0u);

    RunObjects({Request(1, 0x40000), Request(7, 0), Request(1, 0x80000)});
    // The missing second request reads nothing; the duplicate nothing more.
    EXPECT_EQ(host::TakeDVDReadLog().size(), readsOfOne);
    // Results keep the positions of their requests. Positions 0 and 2 share one object, which
    // carries both masks, 0x40000 and 0x80000; position 1 stays null.
    cObject* object = loader.GetObject(0).m_pObject;
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(loader.GetObject(2).m_pObject, object);
    EXPECT_EQ(object->GetGUID(), cGUID(0xE0, 1));
    EXPECT_TRUE(object->WasReferenceVisited(0x40000));
    EXPECT_TRUE(object->WasReferenceVisited(0x80000));
    EXPECT_EQ(loader.GetObject(1).m_pObject, nullptr);
    EXPECT_TRUE(loader.HasError());
}

TEST_F(gcBackgroundLoaderTest, AnObjectAlreadyInTheMapIsOnlyMarked) {
    WriteEnumeration(3);
    cObject* there = map->LoadObject(cEnumeration::Type(), cGUID(0xE0, 3), 0, nullptr, false);
    ASSERT_NE(there, nullptr);
    // With the bit cleared first, finding it set later can only be the work of the loader's run.
    // The log is emptied for the same reason: the direct load has made reads of its own.
    there->ClearVisitedReferences(0x80000);
    host::TakeDVDReadLog();
    RunObjects({Request(3, 0x80000)});
    EXPECT_TRUE(host::TakeDVDReadLog().empty());
    EXPECT_EQ(loader.GetObject(0).m_pObject, there);
    EXPECT_TRUE(there->WasReferenceVisited(0x80000));
    EXPECT_FALSE(loader.HasError());
}

// Two runs separate the two causes. With no file on the disc nothing is read. With just the
// localised list written, the reads in the log must come from that list, and as it is empty the
// object is still not found.
TEST_F(gcBackgroundLoaderTest, AMissingObjectTriesItsLocalisedFileFirstAndFails) {
    RunObjects({Request(4, 0x40000)});
    EXPECT_TRUE(host::TakeDVDReadLog().empty()) << "neither file is there";
    EXPECT_TRUE(loader.HasError());

    WriteLocalized(4);
    RunObjects({Request(4, 0x40000)});
    EXPECT_FALSE(host::TakeDVDReadLog().empty()) << "the localised list was read";
    EXPECT_EQ(loader.GetObject(0).m_pObject, nullptr);
    EXPECT_TRUE(loader.HasError());
}

TEST_F(gcBackgroundLoaderTest, TheListHoldsAHundredRequestsAndARequestWithoutTypeFails) {
    WriteEnumeration(5);
    // Request 0 has no type, and requests 1 to 100 name the same object. The bound keeps positions
    // 0 to 99, so the last of the 101 is dropped, and the failed request still counts towards
    // GetNumObjects.
    std::vector<gcMap::cObjectLoad> list(101, Request(5, 0x40000));
    list[0].m_pType = nullptr;
    list[0].m_guid = cGUID(0xE0, 6);
    RunObjects(list);
    EXPECT_EQ(loader.GetNumObjects(), 100);
    EXPECT_EQ(loader.GetObject(0).m_pObject, nullptr);
    EXPECT_NE(loader.GetObject(99).m_pObject, nullptr);
    EXPECT_TRUE(loader.HasError());
}

TEST_F(gcBackgroundLoaderTest, TheMapPoolIsThreadSafeOnlyWhileTheObjectJobLoads) {
    WriteLocalized(8);
    cMemAllocator* pool = game->GetMapPool(gcGame::kPoolMain).GetAllocator();
    // Reads are held before the job starts; otherwise it could finish before the checks and the
    // pool would already be switched back.
    host::HoldDVDReads(true);
    // The vector is gone when this statement ends, while the job is still waiting, so the test
    // depends on LoadObjects copying the requests.
    loader.LoadObjects(1, std::vector<gcMap::cObjectLoad>{Request(8, 0x40000)}.data());
    ASSERT_TRUE(ReadQueued());
    // The job waits in the read of the localised list, inside its load.
    EXPECT_TRUE(pool->IsThreadSafe());
    EXPECT_TRUE(loader.IsLoadingObject());
    EXPECT_FALSE(loader.IsLoadingRegions());
    // The hold has to end before WaitForFinish, since the job cannot complete its read until then.
    host::HoldDVDReads(false);
    loader.WaitForFinish();
    EXPECT_FALSE(pool->IsThreadSafe());
    EXPECT_FALSE(loader.IsLoadingObject());
}

// Both region files exist, so the null result for the first entry comes from its slot of -1 and
// not from a missing file. The second entry goes to slot 1.
TEST_F(gcBackgroundLoaderTest, RegionJobsLoadIntoTheirSlotsAndSkipNegativeSlots) {
    WriteRegion(0, 0x71);
    WriteRegion(0, 0x72);
    cMemAllocator* pool = game->GetMapPool(gcGame::kPoolMain).GetAllocator();
    cMemAllocator* slot1 = map->GetSlotPool(1).GetAllocator();
    host::HoldDVDReads(true);
    const cGUIDT<gcRegion> pair[2] = {cGUID(0, 0x71), cGUID(0, 0x72)};
    const int slots[2] = {-1, 1};
    loader.LoadRegions(pair, slots);
    ASSERT_TRUE(ReadQueued());
    // During the job the main pool and the pool of the slot being filled are switched; slot 0's
    // pool is left alone because no request names it.
    EXPECT_TRUE(pool->IsThreadSafe());
    EXPECT_TRUE(slot1->IsThreadSafe());
    EXPECT_FALSE(map->GetSlotPool(0).GetAllocator()->IsThreadSafe());
    EXPECT_TRUE(loader.IsLoadingRegions());
    EXPECT_FALSE(loader.IsLoadingObject());
    host::HoldDVDReads(false);
    loader.WaitForFinish();
    EXPECT_FALSE(pool->IsThreadSafe());
    EXPECT_FALSE(slot1->IsThreadSafe());
    EXPECT_FALSE(loader.HasError());
    EXPECT_EQ(loader.TakeRegionResult(0), nullptr);
    gcRegion* region = loader.TakeRegionResult(1);
    ASSERT_NE(region, nullptr);
    EXPECT_EQ(region->GetGUID(), cGUID(0, 0x72));
    EXPECT_EQ(cMemPool::GetPoolFromPtr(region), &map->GetSlotPool(1));
    EXPECT_EQ(loader.TakeRegionResult(1), nullptr) << "a result is taken once";
    // TakeRegionResult hands over ownership, so the region is the test's to delete.
    delete region;
}

TEST_F(gcBackgroundLoaderTest, ARunWithNoRequestFails) {
    loader.LoadObjects(0, nullptr);
    loader.WaitForFinish();
    EXPECT_TRUE(loader.HasError());
    // The loader is the program's one: a later test in this process starts clean.
    loader.ClearError();
}

// --- Behind a loading screen ------------------------------------------------------------------

class gcLoaderScreenTest : public MapTest {
protected:
    void SetUp() override {
        MapTest::SetUp();
        if (HasFatalFailure()) return;
        fixture::GameBlock g;
        g.maps = {{0, kMap}};
        // The listed map differs from the default map 0x999, so loading it must not count as
        // loading the default one. The default screen is the one LoadBackground shows when it is
        // given an empty screen GUID.
        g.defaultMap = {0, 0x999};
        g.defaultLoadingScreen = {0, kScreen};
        disc.Write("Games/0000000100000001.gam", fixture::GameFile(g));
        ASSERT_TRUE(game->Load());
        disc.Write(fixture::DiscName(gcLoadingScreen::Type(), cGUID(0, kScreen)),
                   fixture::LoadingScreenFile(0, kScreen, 3, [](fixture::DataFileWriter& w) { MarkEvent(w, 1); }));
        WriteMap(0, kMap, fixture::MapBlock());
        s_self = this;
    }
    void TearDown() override {
        s_self = nullptr;
        gcUI::s_fullscreenUI.CloseAllDialogs(false);
        MapTest::TearDown();
    }

public:
    // The hooks are lambdas without captures and reach the running test through this pointer.
    static gcLoaderScreenTest* s_self;
    int jobFrames = 0;
    int afterFrames = 0;
    bool defaultOnlySeen = false;
    // Starts true so that the check for false passes only if the start event really ran.
    bool runningAtEvent = true;
};
gcLoaderScreenTest* gcLoaderScreenTest::s_self = nullptr;

TEST_F(gcLoaderScreenTest, FramesArePresentedWhileTheMapJobWaits) {
    // The screen's start event closes the gate on the drive before the job starts.
    tGameMark::s_onRun = [] {
        s_self->runningAtEvent = gcBackgroundLoader::Get().IsRunning();
        host::HoldDVDReads(true);
    };
    // This hook counts its calls while the map job is loading and opens the drive at the fourth.
    // As the job cannot finish with the drive held, at least four calls must come from the loading
    // loop.
    cSetFileStatusCheck([] {
        gcBackgroundLoader& l = gcBackgroundLoader::Get();
        if (!l.IsLoadingMap(false)) return;
        s_self->defaultOnlySeen = s_self->defaultOnlySeen || l.IsLoadingMap(true);
        if (++s_self->jobFrames == 4) host::HoldDVDReads(false);
    });
    const int frameBefore = eVideo::s_nCurFrame;
    gcMap* map = gcMap::LoadBackground(cGUID(0, kMap), cGUID(), 0x1235);
    ASSERT_NE(map, nullptr);
    EXPECT_GE(jobFrames, 4);
    EXPECT_GE(gcBackgroundLoader::Get().GetNumLoopFrames(), 3);
    EXPECT_GE(eVideo::s_nCurFrame - frameBefore, 3);
    EXPECT_EQ(MarkLog(), std::vector<int>{1}) << "the start event ran once";
    EXPECT_FALSE(runningAtEvent) << "before the job";
    EXPECT_FALSE(defaultOnlySeen) << "not the default map";
    EXPECT_EQ(gcLoadingScreen::s_pLoadingScreen, nullptr);
    EXPECT_EQ(map->GetInstanceId(), 0x1235u);
    // LoadBackground has taken the map from the loader: the flag is cleared and the loader keeps
    // no result, so the caller now holds it.
    EXPECT_FALSE(map->GetFlag(gcMap::kFlagNotHandedOver));
    EXPECT_EQ(gcBackgroundLoader::Get().GetMapResult(), nullptr);
    EXPECT_EQ(gcBackgroundLoader::Get().GetStepCounter(), 0);
    EXPECT_TRUE(gcMap::IsMapLoaded(false));
    EXPECT_FALSE(gcMap::IsMapLoaded(true));
}

TEST_F(gcLoaderScreenTest, TheLoopRunsOnWhileADialogPausesTheGame) {
    static gcUIDialog* s_template = nullptr;
    static gcUIDialogInstance* s_dialog = nullptr;
    s_template = static_cast<gcUIDialog*>(gcUIDialog::New(nullptr, nullptr));
    // A dialog that pauses the game opens in the full-screen layer.
    tGameMark::s_onRun = [] {
        s_dialog = static_cast<gcUIDialogInstance*>(gcUIDialogInstance::New(nullptr, nullptr));
        s_dialog->SetTemplate(s_template);
        s_dialog->SetDialogFlag(gcUIDialogInstance::kPausesGame, true);
        s_dialog->OnOpened(&gcUI::s_fullscreenUI, nullptr, nullptr, gcEventParams(), gcEventStackData());
    };
    cSetFileStatusCheck([] {
        // Calls during the job, or with no pausing dialog open, are not counted. The third call
        // after the job closes the dialog, and LoadBackground has to keep looping until then,
        // which gives exactly 3.
        if (gcBackgroundLoader::Get().IsRunning() || !gcUI::s_fullscreenUI.PausesGame()) return;
        if (++s_self->afterFrames == 3) s_dialog->OnClosed(nullptr, gcEventParams(), gcEventStackData());
    });
    ASSERT_NE(gcMap::LoadBackground(cGUID(0, kMap), cGUID(0, kScreen), 7), nullptr);
    EXPECT_EQ(afterFrames, 3);
    EXPECT_FALSE(gcUI::s_fullscreenUI.PausesGame());
    // A closed dialog waits in the destroyed list. It is freed before the template it was given is
    // deleted.
    gcUI::FreeAllDestroyed();
    EXPECT_EQ(gcUI::s_fullscreenUI.GetFirstDestroyed(), nullptr);
    delete s_template;
}

TEST_F(gcLoaderScreenTest, WithTheInitialCinematicNoScreenIsShown) {
    game->SetFlags(game->GetFlags() | gcGame::kFlagInitialCinematic);
    gcMap* map = gcMap::LoadBackground(cGUID(0, kMap), cGUID(0, kScreen), 9);
    ASSERT_NE(map, nullptr);
    // The screen's GUID is passed and its file exists, so the empty log shows that the flag, not a
    // missing screen, kept the start event from running.
    EXPECT_TRUE(MarkLog().empty());
    EXPECT_EQ(gcLoadingScreen::s_pLoadingScreen, nullptr);
}

TEST_F(gcLoaderScreenTest, AnUntakenMapIsDeletedOnExitAndAnInvalidGUIDLoadsNothing) {
    EXPECT_EQ(gcMap::LoadBackground(cGUID(), cGUID(), 1), nullptr);
    // LoadMap, unlike LoadBackground, leaves the map with the loader. OnExit then deletes it and
    // s_pMap is cleared with it, so the untaken pointer must not be used afterwards.
    gcBackgroundLoader::Get().LoadMap(cGUID(0, kMap), cGUID());
    gcMap* untaken = gcBackgroundLoader::Get().GetMapResult();
    ASSERT_NE(untaken, nullptr);
    EXPECT_EQ(gcMap::s_pMap, untaken);
    gcBackgroundLoader::Get().OnExit();
    EXPECT_EQ(gcBackgroundLoader::Get().GetMapResult(), nullptr);
    EXPECT_EQ(gcMap::s_pMap, nullptr);
}

TEST_F(gcLoaderScreenTest, AMapThatDoesNotLoadLeavesNoResultAndTheErrorFlag) {
    // No map file was written for 0x4040. The failure shows in three places: a null return, the
    // error flag and an s_pMap that is null.
    EXPECT_EQ(gcMap::LoadBackground(cGUID(0, 0x4040), cGUID(), 1), nullptr);
    EXPECT_TRUE(gcBackgroundLoader::Get().HasError());
    EXPECT_EQ(gcMap::s_pMap, nullptr);
}

}  // namespace
