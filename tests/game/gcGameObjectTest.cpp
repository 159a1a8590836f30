// The game object beyond its block: its groups (two of them never cleaned), its
// child factory, what a pool reset tells the viewports, its reference pass, and
// its reset.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "audio/eSoundGroup.h"
#include "core/cGroup.h"
#include "core/cManager.h"
#include "core/cReferenceVisitor.h"
#include "entity/gcEntity.h"
#include "game/gcMap.h"
#include "script/gcFunction.h"
#include "tests/game/GameFixture.h"
#include "ui/gcViewport.h"

namespace {

class gcGameObjectTest : public gamefixture::GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        game = gcGame::Create();
        ASSERT_NE(game, nullptr);
    }
    gcGame* game = nullptr;
};

TEST_F(gcGameObjectTest, ExternalVariablesAndSoundGroupsAreNeverCleaned) {
    cGroup* variables = game->FindGroup(gcExternalVariable::Type());
    cGroup* sounds = game->FindGroup(eSoundGroup::Type());
    ASSERT_NE(variables, nullptr);
    ASSERT_NE(sounds, nullptr);
    EXPECT_EQ(variables->GetManagedType(), gcExternalVariable::Type());
    EXPECT_EQ(sounds->GetManagedType(), eSoundGroup::Type());
    EXPECT_TRUE(variables->IsNeverClean());
    EXPECT_TRUE(sounds->IsNeverClean());
    EXPECT_FALSE(game->FindGroup(gcFunction::Type())->IsNeverClean());

    // Nothing reaches the variable, and it stays through a clean of the game.
    cObject* v = game->CreateObject(gcExternalVariable::Type(), cGUID(0x40, 1), false, 0, false);
    ASSERT_NE(v, nullptr);
    const cHandle h(v);
    game->Clean(false);
    EXPECT_EQ(h.Get(), v);
}

TEST_F(gcGameObjectTest, TheCurrentMapIsItsOnlyChild) {
    int count = -1;
    cFactory* children[cFactory::kMaxChildFactories] = {};
    game->GetChildFactories(children, count);
    EXPECT_EQ(count, 0);
    // The map pool has no memory until a map is created: the game's pool holds it.
    gcMap* map = static_cast<gcMap*>(gcMap::New(&gcGame::s_gamePool, game));
    ASSERT_NE(map, nullptr);
    gcMap::s_pMap = map;
    game->GetChildFactories(children, count);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(children[0], map);
    // The game takes its map down with it.
    delete game;
    EXPECT_EQ(gcMap::s_pMap, nullptr);
}

TEST_F(gcGameObjectTest, APoolResetMakesTheCamerasLetGoOfWhatLivedThere) {
    gcViewport::InitializeViewports();
    cDynamicMemPool& dynamic = game->GetDynamicInstancesPool();
    auto* spawned = static_cast<gcEntity*>(gcEntity::New(&dynamic, nullptr));
    auto* kept = static_cast<gcEntity*>(gcEntity::New(&gcGame::s_gamePool, nullptr));
    ASSERT_NE(spawned, nullptr);
    ASSERT_NE(kept, nullptr);
    spawned->SetGUID(cGUID(0x50, 1));
    kept->SetGUID(cGUID(0x50, 2));
    cManager::Add(spawned);
    cManager::Add(kept);
    gcCamera& first = gcViewport::Get(0)->GetCamera();
    gcCamera& second = gcViewport::Get(1)->GetCamera();
    first.SetEntity(spawned);
    first.SetFollowed(kept);
    second.SetFollowed(spawned);

    game->OnMemPoolReset(&dynamic, 0);
    EXPECT_EQ(first.GetEntity(), nullptr);
    EXPECT_EQ(first.GetFollowed(), kept);
    EXPECT_EQ(second.GetFollowed(), nullptr);
    delete spawned;
    delete kept;
    gcViewport::UninitializeViewports();
}

// The game's pass visits its groups, then the events (whose actions reference
// nothing here) and its references; a kept reference stays reached.
TEST_F(gcGameObjectTest, ThePassReachesTheGamesOwnObjects) {
    cObject* v = game->CreateObject(gcExternalVariable::Type(), cGUID(0x40, 2), false, 0, false);
    ASSERT_NE(v, nullptr);
    std::vector<cBase*> seen;
    game->VisitReferences(0x100000, nullptr, nullptr, nullptr, 0);
    EXPECT_TRUE(v->WasReferenceVisited(0x100000));
    // Visited again, the marked object only meets the callback.
    auto record = [](cBase*, cBase* to, void* user) { static_cast<std::vector<cBase*>*>(user)->push_back(to); };
    game->VisitReferences(0x100000, nullptr, record, &seen, 0);
    EXPECT_NE(std::find(seen.begin(), seen.end(), v), seen.end());
}

}  // namespace
