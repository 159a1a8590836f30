// Objects loaded into the running map on request: the batch's requests and their
// limits, the load on the real loader thread frame by frame, and the deletion of what
// was loaded under a group's bit over two frames.
#include <gtest/gtest.h>

#include "core/cApp.h"
#include "core/cEnumeration.h"
#include "core/cManager.h"
#include "entity/gcEntity.h"
#include "entity/gcEntityTemplate.h"
#include "game/gcGameGlobals.h"
#include "script/gcMessageHandler.h"
#include "script/gcStateInfo.h"
#include "game/gcBackgroundLoader.h"
#include "tests/game/MapFixture.h"
#include "tests/support/WaitUntil.h"

using namespace maptest;

// What the requester heard: the message, stack value 0 and whether participant 2
// (the object) was given.
struct Heard {
    int message;
    float index;
    bool object;
    bool operator==(const Heard& o) const { return message == o.message && index == o.index && object == o.object; }
};
std::vector<Heard> s_heard;

class tObjHeardAction : public gcAction {
    cDECLARE_TYPE(tObjHeardAction)
public:
    explicit tObjHeardAction(cBase* owner) : gcAction(owner) {}
    void AssignCopy(const cBase*) override {}
    float Evaluate() const override {
        const gcEventParams* p = gcEvent::GetCurParams();
        const gcEventStackData* d = gcEvent::GetCurStackData();
        s_heard.push_back({m_nMessage, d ? d->m_fParams[0] : -1.0f, p && p->m_pParticipants[1]});
        return 1.0f;
    }
    int m_nMessage = 0;
};
cDEFINE_TYPE(tObjHeardAction, gcAction, 0x7E5D0001u, "Test Heard", nullptr, nullptr, 4, 0);

namespace {

constexpr uint32_t kObjMap = 0x3D0000u;

class gcMapObjectLoadTest : public MapTest {
protected:
    void SetUp() override {
        MapTest::SetUp();
        if (HasFatalFailure()) return;
        map = game->CreateMap(cGUID(0, kObjMap), gcConfig::kPresetNoRegions);
        ASSERT_NE(map, nullptr);
        ASSERT_EQ(gcMap::s_pMap, map);
    }
    void TearDown() override {
        gcBackgroundLoader::Get().WaitForFinish();
        gcBackgroundLoader::Get().ClearObjects();
        delete requester;
        delete tmpl;
        MapTest::TearDown();
        delete globals;
        s_heard.clear();
    }
    // An entity whose handlers of messages 44 and 7 note what they hear.
    gcEntity* Requester() {
        if (!gcGameGlobals::s_pInstance) globals = new (&pool, __FILE__, __LINE__) gcGameGlobals(nullptr);
        tmpl = static_cast<gcEntityTemplate*>(gcEntityTemplate::New(&pool, nullptr));
        tmpl->SetGUID(cGUID(0x7E5D, 1));
        cManager::Add(tmpl);
        tmpl->SetFlags(cObject::kLoaded);
        requester = static_cast<gcEntity*>(gcEntity::New(&pool, nullptr));
        requester->SetGUID(cGUID(0x7E5D, 2));
        cManager::Add(requester);
        requester->SetTemplate(tmpl);
        requester->Reset(&pool, true);
        for (int message : {44, 7}) {
            auto* h = new (&pool, __FILE__, __LINE__) gcMessageHandler(nullptr);
            h->m_message = gcStateInfo::GetSystemMessage(static_cast<gcStateMessages::gcSystemMessage>(message));
            h->m_nKind = gcMessageHandler::kRunEvent;
            auto* event = new (&pool, __FILE__, __LINE__) gcEvent(h);
            auto* action = new (&pool, __FILE__, __LINE__) tObjHeardAction(nullptr);
            action->m_nMessage = message;
            event->GetActions().Insert(0, action);
            h->m_event = event;
            requester->GetMessageHandlers().Add(h);
        }
        return requester;
    }

    cDynamicMemPool pool{"gcMapObjectLoadTest", 1u << 20, 0, 1.0f};
    gcGameGlobals* globals = nullptr;
    gcEntityTemplate* tmpl = nullptr;
    gcEntity* requester = nullptr;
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
    void Add(int group, uint32_t low) { map->LoadObjectBackgroundAdd(group, cEnumeration::Type(), cGUID(0xE0, low)); }
    cObject* Find(uint32_t low) const { return map->FindObject(cEnumeration::Type(), cGUID(0xE0, low), false); }
    void Frame() {
        ASSERT_TRUE(fixture::WaitUntil([] { return !gcBackgroundLoader::Get().IsRunning(); }));
        map->HandleObjectLoading();
    }

    gcMap* map = nullptr;
};

TEST_F(gcMapObjectLoadTest, RequestsPastTheHundredthWithoutAGUIDOrOfAnotherGroupAreDropped) {
    map->LoadObjectBackgroundBegin(cHandleT<gcEntity>());
    EXPECT_TRUE(map->GetFlag(gcMap::kFlagObjectBatchOpen));
    Add(2, 1);
    Add(-1, 1);
    map->LoadObjectBackgroundAdd(0, cEnumeration::Type(), cGUID());
    EXPECT_EQ(gcMap::s_nObjectsToLoad, 0);
    for (uint32_t i = 0; i < 101; ++i) Add(static_cast<int>(i & 1), 100 + i);
    EXPECT_EQ(gcMap::s_nObjectsToLoad, 100);
    EXPECT_EQ(gcMap::s_objectsToLoad[99].m_guid, cGUID(0xE0, 199));
    EXPECT_EQ(gcMap::s_objectsToLoad[0].m_nReferenceMask, 0x40000u);
    EXPECT_EQ(gcMap::s_objectsToLoad[1].m_nReferenceMask, 0x80000u);
    // A second Begin adds to the open batch.
    map->LoadObjectBackgroundBegin(cHandleT<gcEntity>());
    EXPECT_EQ(gcMap::s_nObjectsToLoad, 100);
    // A batch with requests stays open; an empty one closes.
    map->LoadObjectBackgroundEnd();
    EXPECT_TRUE(map->GetFlag(gcMap::kFlagObjectBatchOpen));
    gcMap::s_nObjectsToLoad = 0;
    map->LoadObjectBackgroundEnd();
    EXPECT_FALSE(map->GetFlag(gcMap::kFlagObjectBatchOpen));
}

TEST_F(gcMapObjectLoadTest, ABatchLoadsOnTheLoaderAndIsReportedOnTheFrameAfter) {
    WriteEnumeration(1);
    WriteEnumeration(3);
    map->LoadObjectBackgroundBegin(cHandleT<gcEntity>());
    Add(0, 1);
    Add(1, 2);  // no file
    Add(0, 3);
    Add(0, 1);  // the same object again
    map->LoadObjectBackgroundEnd();
    Frame();  // handed over
    EXPECT_TRUE(map->GetFlag(gcMap::kFlagLoadingObjects));
    EXPECT_TRUE(map->IsBackgroundLoadingObjects());
    EXPECT_EQ(gcMap::s_nObjectsToLoad, 0);
    ASSERT_TRUE(fixture::WaitUntil([] { return !gcBackgroundLoader::Get().IsRunning(); }));
    gcBackgroundLoader& loader = gcBackgroundLoader::Get();
    ASSERT_EQ(loader.GetNumObjects(), 4);
    EXPECT_NE(loader.GetObject(0).m_pObject, nullptr);
    EXPECT_EQ(loader.GetObject(1).m_pObject, nullptr);
    EXPECT_NE(loader.GetObject(2).m_pObject, nullptr);
    EXPECT_EQ(loader.GetObject(3).m_pObject, loader.GetObject(0).m_pObject) << "loaded once";
    Frame();  // reported, closed
    EXPECT_FALSE(map->GetFlag(gcMap::kFlagLoadingObjects | gcMap::kFlagObjectBatchOpen));
    EXPECT_EQ(loader.GetNumObjects(), 0);
    EXPECT_FALSE(loader.HasError());
    ASSERT_NE(Find(1), nullptr);
    EXPECT_TRUE(Find(1)->WasReferenceVisited(0x40000));
}

// A quit that lands while the loader reads ends its thread (a background reader does
// not hold up the quit): the loader then starts nothing, and never shows itself
// running, until it is reopened, after which it loads again.
TEST_F(gcMapObjectLoadTest, AQuitWhileTheLoaderReadsEndsItUntilItIsReopened) {
    WriteEnumeration(1);
    gcBackgroundLoader& loader = gcBackgroundLoader::Get();
    gcMap::cObjectLoad one[1];
    one[0].m_pType = cEnumeration::Type();
    one[0].m_guid = cGUID(0xE0, 1);
    cQuitApp();
    loader.LoadObjects(1, one);
    ASSERT_TRUE(fixture::WaitUntil([&] { return !loader.IsRunning(); }));
    EXPECT_TRUE(loader.HasEnded());
    cAppResetStateForTest();
    loader.LoadObjects(1, one);
    EXPECT_FALSE(loader.IsRunning());
    EXPECT_EQ(Find(1), nullptr);

    ASSERT_TRUE(loader.Reopen());
    loader.LoadObjects(1, one);
    ASSERT_TRUE(fixture::WaitUntil([&] { return !loader.IsRunning(); }));
    EXPECT_FALSE(loader.HasError());
    EXPECT_NE(loader.GetObject(0).m_pObject, nullptr);
    EXPECT_NE(Find(1), nullptr);
}

TEST_F(gcMapObjectLoadTest, TheRequesterHearsOfEachLoadedObjectThenOnceWithNone) {
    WriteEnumeration(1);
    WriteEnumeration(3);
    map->LoadObjectBackgroundBegin(cHandleT<gcEntity>(Requester()));
    Add(0, 1);
    Add(0, 2);  // no file
    Add(0, 3);
    map->LoadObjectBackgroundEnd();
    Frame();
    Frame();
    EXPECT_EQ(s_heard, (std::vector<Heard>{{44, 0.0f, true}, {44, 2.0f, true}, {44, 0.0f, false}}));
    s_heard.clear();
    map->ScheduleDynamicallyLoadedObjectsDeletion(-1, cHandleT<gcEntity>(requester));
    Frame();
    EXPECT_TRUE(s_heard.empty());
    Frame();
    EXPECT_EQ(s_heard, (std::vector<Heard>{{7, 0.0f, false}}));
    EXPECT_EQ(Find(1), nullptr);
    EXPECT_EQ(Find(3), nullptr);
}

TEST_F(gcMapObjectLoadTest, ADeletionTakesTwoFramesAndWaitsForABatchStillLoading) {
    WriteEnumeration(1);
    WriteEnumeration(2);
    map->LoadObjectBackgroundBegin(cHandleT<gcEntity>());
    Add(0, 1);
    Add(1, 2);
    Frame();  // handed over
    // Scheduled while the batch loads: neither step runs until it is done.
    map->ScheduleDynamicallyLoadedObjectsDeletion(0, cHandleT<gcEntity>());
    map->DeleteDynamicallyLoadedObjects();
    EXPECT_TRUE(map->GetFlag(gcMap::kFlagObjectDeleteScheduled));
    EXPECT_EQ(gcMap::s_nObjectDeleteGroup, 0) << "a second schedule changes nothing";
    Frame();  // the batch is done; the deletion still waits
    EXPECT_TRUE(map->GetFlag(gcMap::kFlagObjectDeleteScheduled));
    ASSERT_NE(Find(1), nullptr);
    ASSERT_NE(Find(2), nullptr);
    // A batch opened now waits behind the deletion's first step.
    map->LoadObjectBackgroundBegin(cHandleT<gcEntity>());
    Frame();  // first step: marks let go of, nothing deleted, nothing loaded
    EXPECT_FALSE(map->GetFlag(gcMap::kFlagObjectDeleteScheduled | gcMap::kFlagLoadingObjects));
    EXPECT_TRUE(map->GetFlag(gcMap::kFlagObjectDeleteSecondStep));
    EXPECT_NE(Find(1), nullptr);
    Frame();  // second step: group 0's object goes, group 1's stays
    EXPECT_FALSE(map->GetFlag(gcMap::kFlagObjectDeleteSecondStep));
    EXPECT_EQ(Find(1), nullptr);
    EXPECT_NE(Find(2), nullptr);
    map->LoadObjectBackgroundEnd();

    // Both groups at once, both steps in one call.
    map->DeleteDynamicallyLoadedObjects();
    EXPECT_EQ(gcMap::s_nObjectDeleteGroup, -1);
    EXPECT_FALSE(map->GetFlag(gcMap::kFlagObjectDeleteScheduled | gcMap::kFlagObjectDeleteSecondStep));
    EXPECT_EQ(Find(2), nullptr);
}

}  // namespace
