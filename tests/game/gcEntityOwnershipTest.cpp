// Who controls an entity in a network game, and what happens to entities when a
// client's connection closes or a full-screen cinematic ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "core/cManager.h"
#include "entity/gcEntityHooks.h"
#include "entity/gcEntityTemplate.h"
#include "network/netgame/gcNetGame.h"
#include "tests/game/EntityWorldFixture.h"

using namespace entityworld;

namespace entityownershiptest {

bool s_cinematicPlaying = false;
bool CinematicPlaying() { return s_cinematicPlaying; }

class gcEntityOwnershipTest : public EntityWorldTest {
protected:
    void SetUp() override {
        EntityWorldTest::SetUp();
        t->m_nInstanceBlockSize = 1u << 14;
        t->m_nNetworkMode = 0;  // replicated: one owner, copies elsewhere
        previousCinematic = gcEntityHooks::s_fullscreenCinematic;
        gcEntityHooks::s_fullscreenCinematic = &CinematicPlaying;
        s_cinematicPlaying = false;
    }
    void TearDown() override {
        gcNetGame::s_nFlags = 0;
        gcNetGame::s_nClientId = 0;
        gcEntityHooks::s_fullscreenCinematic = previousCinematic;
        s_cinematicPlaying = false;
        gcEntity::DestroyAllDynamic();
        gcEntity::FreeAllDestroyed();
        EntityWorldTest::TearDown();
    }
    static void Machine(int clientId) {
        gcNetGame::s_nFlags = gcNetGame::kNetworkGame | (clientId == 0 ? gcNetGame::kServer : gcNetGame::kClient);
        gcNetGame::s_nClientId = clientId;
    }
    // A run-time spawn owned by the client, spawned while a full-screen cinematic
    // plays when `inCinematic`.
    gcEntity* Spawn(int owner, bool inCinematic) {
        s_cinematicPlaying = inCinematic;
        gcEntity* e = t->CreateDynamicInstance(cGUID(0x7E84, ++spawns), gcInitialState(), owner, cHandleT<gcEntity>());
        s_cinematicPlaying = false;
        return e;
    }

    bool (*previousCinematic)() = nullptr;
    uint32_t spawns = 0x100;
};

TEST_F(gcEntityOwnershipTest, AReplicatedEntityRunsOnItsOwnerOnlyAndASimulatedOneEverywhere) {
    gcEntity* e = Make();
    e->SetOwningClient(2);
    ASSERT_TRUE(e->IsNetReplicated());
    EXPECT_TRUE(e->IsLocallyControlled()) << "outside a network game";
    Machine(0);
    EXPECT_FALSE(e->IsLocallyControlled()) << "the server holds a copy of client 2's entity";
    Machine(2);
    EXPECT_TRUE(e->IsLocallyControlled());
    Machine(3);
    EXPECT_FALSE(e->IsLocallyControlled());
    // The server's own entity comes back to every machine while a full-screen
    // cinematic plays.
    e->SetOwningClient(0);
    EXPECT_FALSE(e->IsLocallyControlled());
    s_cinematicPlaying = true;
    EXPECT_TRUE(e->IsLocallyControlled());
    s_cinematicPlaying = false;

    for (int mode : {1, 2}) {
        t->m_nNetworkMode = mode;  // 1: simulated everywhere, 2: neither
        gcEntity* other = Make();
        other->SetOwningClient(2);
        EXPECT_EQ(other->IsNetSimulated(), mode == 1);
        EXPECT_FALSE(other->IsNetReplicated());
        EXPECT_TRUE(other->IsLocallyControlled()) << "mode " << mode << " on client 3";
    }
}

TEST_F(gcEntityOwnershipTest, AClosedClientsEntitiesPassToTheServerAndMessage57DecidesWhoStays) {
    Machine(0);
    gcEntity* answers = Make();
    gcEntity* silent = Make();
    gcEntity* another = Make();
    for (gcEntity* e : {answers, silent}) e->SetOwningClient(2);
    another->SetOwningClient(3);
    t->m_nNetworkMode = 2;
    gcEntity* unreplicated = Make();
    unreplicated->SetOwningClient(2);
    Handle(answers, System(57), 1);
    Handle(silent, System(57), 2);
    Handle(another, System(57), 3);
    Handle(unreplicated, System(57), 4);
    // The handler of tag 1 answers 1.0, that of tag 2 0.0.
    tProbe::s_onRun = [](int tag) {
        if (tag == 1) gcEvent::gcStack::s_pCurStackItem->m_pStackData->m_fReturnValue = 1.0f;
    };

    gcEntity::OnConnectionClosed(2);
    // Only the closing client's replicated entities are asked, with its id.
    std::vector<int> tags = Tags();
    std::sort(tags.begin(), tags.end());
    ASSERT_EQ(tags, (std::vector<int>{1, 2}));
    for (const tRun& run : Runs()) {
        EXPECT_EQ(run.params[0], 2.0f);
        EXPECT_EQ(run.p1, run.tag == 1 ? answers : silent);
    }
    EXPECT_FALSE(answers->IsMarkedForDestroy()) << "its handler answered non-zero";
    EXPECT_TRUE(silent->IsMarkedForDestroy()) << "its handler answered 0.0";
    EXPECT_FALSE(unreplicated->IsMarkedForDestroy());
    for (gcEntity* e : {answers, silent, unreplicated}) {
        EXPECT_EQ(e->GetNetClientId(), 0);
        EXPECT_EQ(e->GetReplicatedTo(), 0xFFFFFFFFu);
    }
    EXPECT_EQ(another->GetNetClientId(), 3);
    EXPECT_FALSE(another->IsMarkedForDestroy());
    EXPECT_TRUE(answers->IsLocallyControlled()) << "the server controls it now";

    // A client never takes entities over.
    Runs().clear();
    Machine(1);
    gcEntity::OnConnectionClosed(3);
    EXPECT_TRUE(Runs().empty());
    EXPECT_EQ(another->GetNetClientId(), 3);
}

TEST_F(gcEntityOwnershipTest, AClientDropsTheServersSpawnsWhenAFullScreenCinematicPlays) {
    Machine(2);
    gcEntity* servers = Spawn(0, false);
    gcEntity* mine = Spawn(2, false);
    gcEntity* placed = Make();
    placed->SetOwningClient(0);
    ASSERT_TRUE(servers && mine);
    gcEntity::OnFullscreenCinematicStarting();
    gcEntity::OnFullscreenCinematicStarted();
    EXPECT_TRUE(servers->IsMarkedForDestroy());
    EXPECT_FALSE(mine->IsMarkedForDestroy());
    EXPECT_FALSE(placed->IsMarkedForDestroy()) << "placed in data, not spawned";

    // The server keeps its spawns.
    Machine(0);
    gcEntity* kept = Spawn(0, false);
    gcEntity::OnFullscreenCinematicStarting();
    gcEntity::OnFullscreenCinematicStarted();
    EXPECT_FALSE(kept->IsMarkedForDestroy());
}

// Spawns made during the cinematic, by who owns their parent, on the server and on
// client 2, when the cinematic ends.
struct EndCase {
    int machine;
    int parentOwner;   // -1: free
    bool parentSpawnedInCinematic;
    bool kept;
};

class gcCinematicEndTest : public gcEntityOwnershipTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(gcCinematicEndTest, ASpawnOfTheCinematicStaysUnderALocallyControlledAncestor) {
    const EndCase& c = GetParam();
    Machine(c.machine);
    gcEntity* parent = c.parentOwner >= 0 ? Spawn(c.parentOwner, c.parentSpawnedInCinematic) : nullptr;
    gcEntity* e = Spawn(c.machine, true);
    gcEntity* before = Spawn(c.machine, false);
    ASSERT_NE(e, nullptr);
    ASSERT_NE(before, nullptr);
    ASSERT_NE(e->GetEntityFlags() & gcEntity::kSpawnedInCinematic, 0u);
    if (parent) {
        ASSERT_TRUE(e->AttachToParent(parent, -1, mOCS::Identity(), false));
    }

    gcEntity::OnFullscreenCinematicEnded();
    EXPECT_EQ(!e->IsMarkedForDestroy(), c.kept);
    if (c.kept) {
        EXPECT_EQ(e->GetEntityFlags() & gcEntity::kSpawnedInCinematic, 0u);
    }
    EXPECT_FALSE(before->IsMarkedForDestroy()) << "spawned before the cinematic";
}

INSTANTIATE_TEST_SUITE_P(Owners, gcCinematicEndTest,
                         ::testing::Values(EndCase{0, -1, false, true},  // free on the server
                                           EndCase{0, 0, false, true},   // under the server's own
                                           EndCase{0, 2, false, false},  // under client 2's
                                           EndCase{2, -1, false, false}, // free on a client
                                           EndCase{2, 2, false, true},   // under the client's own
                                           EndCase{2, 2, true, false},   // ... itself of the cinematic
                                           EndCase{2, 0, false, false}));

}  // namespace entityownershiptest
