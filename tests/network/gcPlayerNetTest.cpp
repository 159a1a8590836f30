// Players over the network: a client asks for a slot, the server completes it once
// the client is ready, both machines agree on the slot and its entity, and the slot
// comes back to the server when the client goes. The machines share the map and its
// entities; each keeps its own player slots, swapped in with its network statics.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

#include "core/cGroup.h"
#include "core/cString.h"
#include "entity/gcEntityTemplate.h"
#include "network/netgame/gcMessages.h"
#include "game/gcPlayer.h"
#include "network/netgame/gcGameMessages.h"
#include "network/netgame/gcNetGame.h"
#include "network/nwNetworkManager.h"
#include "network/nwSocket.h"
#include "platform/eUser.h"
#include "script/gcFunction.h"
#include "sdk/hostcontrol_dgram.h"
#include "tests/game/EntityWorldFixture.h"
#include "tests/network/NetTestKit.h"

namespace playernet {

// A machine's own player slots while another machine's are in place.
struct tSlots {
    gcPlayer players[gcPlayer::kMaxPlayers];
    int controllers[gcPlayer::kMaxPlayers] = {-1, -1, -1, -1, -1, -1, -1, -1};
    float join[gcPlayer::kMaxPlayers] = {};

    void Swap() {
        for (int i = 0; i < gcPlayer::kMaxPlayers; ++i) {
            gcPlayer held;
            held.AssignCopy(&gcPlayer::s_players[i]);
            gcPlayer::s_players[i].AssignCopy(&players[i]);
            players[i].AssignCopy(&held);
            std::swap(controllers[i], gcPlayer::s_nLocalControllerId[i]);
            std::swap(join[i], gcPlayer::s_fLocalJoinParam[i]);
        }
    }
};

// Game events tag 100 + index, map events 200 + index.
int GameTag(int event) { return 100 + event; }
int MapTag(int event) { return 200 + event; }

class gcPlayerNetTest : public entityworld::EntityWorldTest {
protected:
    void SetUp() override {
        EntityWorldTest::SetUp();
        gcRegisterGameMessages();
        t->m_nInstanceBlockSize = 1u << 16;  // room to spawn the players' entities
        host::SetDatagramBackend(host::DatagramBackend::kSwitchboard);
        host::SetDatagramFilter(nullptr);
        gcPlayer::ResetAll();
        gcPlayer::ResetControllers(false);
        m_signedIn = eUser::s_nSignedInMask;
        eUser::s_nSignedInMask |= 1u << 2;
        cStrCopy(eUser::s_sNames[2], L"Ann", eUser::kNameLength);
        server.onSwitch = [this](bool) {
            serverSlots.Swap();
            if (serverOwn) serverOwn();
        };
        client.onSwitch = [this](bool) {
            clientSlots.Swap();
            if (clientOwn) clientOwn();
        };
        for (gcGame::gcGameEvent e : {gcGame::kOnPlayerAssigned, gcGame::kOnPlayerJoining, gcGame::kOnPlayerJoined, gcGame::kOnPlayerLeft})
            Probe(game->GetEvent(e), GameTag(e));
        for (gcMap::gcMapEvent e : {gcMap::kOnPlayerAssigned, gcMap::kOnPlayerJoining, gcMap::kOnPlayerJoined, gcMap::kOnPlayerLeft})
            Probe(map->GetEvent(e), MapTag(e));
        entityworld::tProbe::s_onRun = [this](int tag) {
            where.push_back(fixture::NetMachine::s_pCurrent);
            if (onRun) onRun(tag);
        };
    }
    void TearDown() override {
        serverOwn = clientOwn = nullptr;
        entityworld::tProbe::s_onRun = nullptr;
        for (fixture::NetMachine* m : all)
            m->Run([] {
                if (nwSocket* s = nwNetworkManager::GetGameSocket()) s->Destroy();
                nwNetworkManager::s_hGameSocket = nwSocketHandle();
                gcNetGame::s_nFlags = 0;
                gcNetGame::s_nClientId = 0;
                gcNetGame::s_hServerConnection = nwConnectionHandle();
                gcPlayer::ResetAll();
                gcPlayer::ResetControllers(false);
            });
        server.onSwitch = nullptr;
        client.onSwitch = nullptr;
        gcPlayer::ResetAll();
        gcPlayer::ResetControllers(false);
        eUser::s_sNames[2][0] = L'\0';
        eUser::s_nSignedInMask = m_signedIn;
        gcEntity::DestroyAllDynamic();
        gcEntity::RemoveAllInactive();
        gcEntity::FreeAllDestroyed();
        EntityWorldTest::TearDown();
        host::SetDatagramBackend(host::DatagramBackend::kNone);
    }
    // A server and one client (client id 1, the server's connection slot 1), neither
    // ready for the other yet; each machine's slots reset for its part.
    void Connect() {
        ASSERT_TRUE(server.Host(4));
        ASSERT_TRUE(nettest::JoinAll(server, {&client}, all));
        client.Run([] {
            gcNetGame::s_nFlags = gcNetGame::kNetworkGame | gcNetGame::kClient;
            gcNetGame::s_nClientId = 1;
            gcNetGame::s_hServerConnection = nwNetworkManager::GetGameSocket()->GetConnection(0);
            gcPlayer::Reset();
        });
        server.Run([] {
            gcNetGame::s_nFlags = gcNetGame::kNetworkGame | gcNetGame::kServer;
            gcPlayer::Reset();
        });
        Settle();
    }
    void Settle() {
        for (int i = 0; i < 6; ++i) fixture::NetFrame(all, 60);
    }
    // The runs on one machine, as tags.
    std::vector<int> TagsOn(const fixture::NetMachine* m) const {
        std::vector<int> tags;
        for (size_t i = 0; i < where.size(); ++i)
            if (where[i] == m) tags.push_back(entityworld::Runs()[i].tag);
        return tags;
    }
    const entityworld::tRun& RunOf(int tag) const {
        const auto& runs = entityworld::Runs();
        const auto it = std::find_if(runs.begin(), runs.end(), [&](const entityworld::tRun& r) { return r.tag == tag; });
        static const entityworld::tRun none{-1, nullptr, nullptr, {}};
        return it == runs.end() ? none : *it;
    }
    void ClearRuns() {
        entityworld::Runs().clear();
        where.clear();
    }
    void SetReadyOnServer(int slot) {
        server.Run([&] { server.At(slot)->SetSendMaskOnOff(nwConnection::kSendMaskReady, 0); });
    }

    tSlots serverSlots, clientSlots;
    // More state a test keeps per machine: swapped in and out with the slots.
    std::function<void()> serverOwn, clientOwn;
    fixture::NetMachine server{7941}, client{7942};
    std::vector<fixture::NetMachine*> all{&server, &client};
    std::vector<fixture::NetMachine*> where;
    std::function<void(int)> onRun;
    unsigned short m_signedIn = 0;
};

TEST_F(gcPlayerNetTest, AClientGetsASlotBothMachinesAgreeOnAndLosesItWhenItLeaves) {
    map->SetFlags(cObject::kLoaded);
    map->SetFlag(gcMap::kFlagStarted, true);
    map->SetFlag(gcMap::kFlagRunning, true);
    Connect();
    // The server's own player holds its slot 0, so the client's first slot becomes
    // the server's slot 1. The client remembers controller 2 (signed in as "Ann").
    server.Run([] { gcPlayer::SetController(0, 0); });
    client.Run([] {
        gcPlayer::s_nLocalControllerId[0] = 2;
        gcPlayer::s_fLocalJoinParam[0] = 0.5f;
        gcPlayer::HandlePlayerAssignment(0, true);
    });
    Settle();
    EXPECT_TRUE(where.empty()) << "a client's request runs no join events of its own";
    server.Run([] {
        const gcPlayer* p = gcPlayer::Get(1);
        EXPECT_TRUE(p->IsAssignmentPending());
        EXPECT_FALSE(p->IsLocallyControlled());
        EXPECT_EQ(p->GetClientController(), 2);
        EXPECT_EQ(p->GetJoinValue(), 0.5f);
        EXPECT_STREQ(p->GetName(), L"Ann");
        EXPECT_EQ(p->GetConnection().GetIndex(), 1);
        EXPECT_EQ(p->GetController(), -1);
    });

    // The joining event gives the player a freshly spawned entity, as a script would.
    gcEntity* avatar = nullptr;
    onRun = [&](int tag) {
        if (tag != GameTag(gcGame::kOnPlayerJoining)) return;
        avatar = t->CreateDynamicInstance(cGUID(0x7E78, 1), gcInitialState(), -1, cHandleT<gcEntity>());
        ASSERT_NE(avatar, nullptr);
        const int slot = static_cast<int>(gcEvent::GetCurStackData()->m_fParams[0]);
        gcPlayer::Get(slot)->SetEntity(avatar);
    };
    // Not yet in this map visit: the slot waits.
    server.Run([] { gcPlayer::UpdateAll(20); });
    EXPECT_TRUE(where.empty());
    EXPECT_TRUE(server.Run([] { return gcPlayer::Get(1)->IsAssignmentPending(); }));

    SetReadyOnServer(1);
    server.Run([] { gcPlayer::UpdateAll(20); });
    EXPECT_EQ(TagsOn(&server), (std::vector<int>{GameTag(gcGame::kOnPlayerJoining), MapTag(gcMap::kOnPlayerJoining),
                                                 GameTag(gcGame::kOnPlayerJoined), MapTag(gcMap::kOnPlayerJoined)}))
        << "a remote slot is assigned no local entity events";
    ASSERT_NE(avatar, nullptr);
    // Slot 1, the client's join value, its connection's slot.
    for (int tag : {GameTag(gcGame::kOnPlayerJoining), MapTag(gcMap::kOnPlayerJoined)}) {
        const entityworld::tRun& run = RunOf(tag);
        EXPECT_EQ(run.params[0], 1.0f) << tag;
        EXPECT_EQ(run.params[1], 0.5f) << tag;
        EXPECT_EQ(run.params[2], 1.0f) << tag;
    }
    EXPECT_EQ(RunOf(GameTag(gcGame::kOnPlayerJoining)).p1, nullptr) << "no entity before the joining event";
    EXPECT_EQ(RunOf(GameTag(gcGame::kOnPlayerJoined)).p1, avatar);
    server.Run([&] {
        const gcPlayer* p = gcPlayer::Get(1);
        EXPECT_FALSE(p->IsAssignmentPending());
        EXPECT_EQ(p->GetEntity().Get(), avatar);
        EXPECT_EQ(avatar->GetNetClientId(), 1) << "the client's machine drives it";
    });
    EXPECT_EQ(avatar->GetPlayerIndex(), 1);

    // The client hears of its slot: its controller, its entity, its own assignment events.
    ClearRuns();
    onRun = nullptr;
    Settle();
    client.Run([&] {
        const gcPlayer* p = gcPlayer::Get(1);
        EXPECT_EQ(p->GetEntity().Get(), avatar);
        EXPECT_EQ(p->GetController(), 2);
        EXPECT_TRUE(p->IsLocallyControlled());
        EXPECT_EQ(avatar->GetNetClientId(), gcNetGame::s_nClientId) << "owned by this client";
        for (int i = 0; i < gcPlayer::kMaxPlayers; ++i) {
            if (i == 1) continue;
            EXPECT_EQ(gcPlayer::Get(i)->GetEntity().Get(), nullptr) << i;
        }
    });
    EXPECT_EQ(TagsOn(&client), (std::vector<int>{GameTag(gcGame::kOnPlayerAssigned), MapTag(gcMap::kOnPlayerAssigned)}));
    EXPECT_EQ(RunOf(MapTag(gcMap::kOnPlayerAssigned)).p1, avatar);
    EXPECT_EQ(RunOf(MapTag(gcMap::kOnPlayerAssigned)).params[0], 1.0f) << "the server's slot";
    EXPECT_EQ(RunOf(MapTag(gcMap::kOnPlayerAssigned)).params[1], 2.0f) << "the controller";
    EXPECT_TRUE(TagsOn(&server).empty());

    // Time played runs for the remote player, then the client goes.
    server.Run([] { gcPlayer::UpdateAll(20); });
    EXPECT_GT(server.Run([] { return static_cast<int>(gcPlayer::Get(1)->GetTimePlayed()); }), 0);
    ClearRuns();
    client.Run([] { nwNetworkManager::GetGameSocket()->Destroy(); });  // its disconnect goes out
    ASSERT_TRUE(fixture::NetFramesUntil({&server}, 60, 20, [&] { return server.At(1) == nullptr; }));
    server.Run([] {
        gcPlayer::UpdateAll(20);
        gcPlayer::UpdateAll(20);
    });
    EXPECT_EQ(TagsOn(&server), (std::vector<int>{MapTag(gcMap::kOnPlayerLeft), GameTag(gcGame::kOnPlayerLeft)}))
        << "the map first, once";
    EXPECT_EQ(RunOf(GameTag(gcGame::kOnPlayerLeft)).p1, avatar);
    EXPECT_EQ(RunOf(GameTag(gcGame::kOnPlayerLeft)).params[0], 1.0f);
    EXPECT_EQ(RunOf(GameTag(gcGame::kOnPlayerLeft)).params[1], 1.0f) << "the former connection's slot";
    server.Run([] {
        const gcPlayer* p = gcPlayer::Get(1);
        EXPECT_TRUE(p->IsLocallyControlled());
        EXPECT_FALSE(p->IsAssignmentPending());
        EXPECT_EQ(p->GetClientController(), -1);
        EXPECT_STREQ(p->GetName(), L"Player1");
        EXPECT_TRUE(p->GetConnection().IsNull());
        EXPECT_EQ(static_cast<int>(p->GetTimePlayed()), 0);
        EXPECT_EQ(p->GetEntity().Get(), nullptr) << "a spawned entity is forgotten";
        EXPECT_EQ(gcPlayer::FindAvailablePlayer(), 1);
    });
    EXPECT_TRUE(avatar->IsMarkedForDestroy());
    EXPECT_EQ(avatar->GetPlayerIndex(), -1);
}

// Completing a client's slot sends it the game's state and the map's, so that it starts
// from the server's values: here a game variable sent to the peers and a map variable,
// each machine holding its own value of both.
TEST_F(gcPlayerNetTest, AJoiningClientIsSentTheGameAndTheMapState) {
    map->SetFlags(cObject::kLoaded);
    map->SetFlag(gcMap::kFlagStarted, true);
    map->SetFlag(gcMap::kFlagRunning, true);
    cGroup* gameVars = game->FindGroup(gcExternalVariable::Type());
    ASSERT_NE(gameVars, nullptr);
    auto* shared = static_cast<gcExternalVariable*>(gameVars->CreateObject(
        gcExternalVariable::Type(), cGUID(0x94, 1), cMemPool::GetPoolFromPtr(game), false, false));
    ASSERT_NE(shared, nullptr);
    shared->m_bSentToPeers = true;
    auto* local = static_cast<gcVariable*>(map->CreateObject(gcVariable::Type(), cGUID(0x94, 2), false, 0, false));
    ASSERT_NE(local, nullptr);
    ASSERT_EQ(map->FindObject(gcVariable::Type(), cGUID(0x94, 2), false), local) << "the map's own";
    float onServer[2] = {3.0f, 7.0f}, onClient[2] = {1.5f, 2.5f};
    auto keep = [shared, local](float* mine) {
        std::swap(shared->m_fValue, mine[0]);
        std::swap(local->m_fValue, mine[1]);
    };
    serverOwn = [keep, &onServer] { keep(onServer); };
    clientOwn = [keep, &onClient] { keep(onClient); };
    const auto clientValues = [&] {
        return client.Run([&] { return std::vector<float>{shared->m_fValue, local->m_fValue}; });
    };

    Connect();
    server.Run([] { gcPlayer::SetController(0, 0); });
    client.Run([] {
        gcPlayer::s_nLocalControllerId[0] = 2;
        gcPlayer::HandlePlayerAssignment(0, true);
    });
    Settle();
    onRun = [&](int tag) {
        if (tag != GameTag(gcGame::kOnPlayerJoining)) return;
        gcEntity* avatar = t->CreateDynamicInstance(cGUID(0x7E78, 2), gcInitialState(), -1, cHandleT<gcEntity>());
        ASSERT_NE(avatar, nullptr);
        gcPlayer::Get(static_cast<int>(gcEvent::GetCurStackData()->m_fParams[0]))->SetEntity(avatar);
    };
    EXPECT_EQ(clientValues(), (std::vector<float>{1.5f, 2.5f})) << "nothing sent before the slot is completed";

    SetReadyOnServer(1);
    server.Run([] { gcPlayer::UpdateAll(20); });
    ASSERT_FALSE(server.Run([] { return gcPlayer::Get(1)->IsAssignmentPending(); }));
    onRun = nullptr;
    Settle();
    EXPECT_EQ(clientValues(), (std::vector<float>{3.0f, 7.0f}));
    EXPECT_EQ(server.Run([&] { return std::vector<float>{shared->m_fValue, local->m_fValue}; }),
              (std::vector<float>{3.0f, 7.0f}));
}

// A joining client whose slot gets no entity is refused; a pending slot whose client
// went before it was ready is given back quietly.
TEST_F(gcPlayerNetTest, ASlotWithoutAnEntityRefusesTheClientAndAGonePendingClientFreesIt) {
    map->SetFlags(cObject::kLoaded);
    map->SetFlag(gcMap::kFlagStarted, true);
    map->SetFlag(gcMap::kFlagRunning, true);
    Connect();
    client.Run([] {
        gcPlayer::s_nLocalControllerId[0] = 1;
        gcPlayer::HandlePlayerAssignment(0, true);
    });
    Settle();
    SetReadyOnServer(1);
    server.Run([] { gcPlayer::UpdateAll(20); });
    EXPECT_EQ(TagsOn(&server), (std::vector<int>{GameTag(gcGame::kOnPlayerJoining), MapTag(gcMap::kOnPlayerJoining)}))
        << "no joined events without an entity";
    Settle();
    EXPECT_EQ(server.At(1), nullptr) << "the connection is closed";
    server.Run([] {
        const gcPlayer* p = gcPlayer::Get(0);
        EXPECT_FALSE(p->IsAssignmentPending());
        EXPECT_FALSE(static_cast<bool>(p->GetConnection()));
    });

    // A request whose connection goes before the slot is completed.
    server.Run([] {
        ASSERT_TRUE(gcPlayer::AssignClientPlayerId(nwConnectionHandle(0x00010102u), 3, 0.0f, L"Gone"));
        gcPlayer* p = gcPlayer::Get(0);
        ASSERT_TRUE(p->IsAssignmentPending());
        gcPlayer::UpdateAll(20);
        EXPECT_FALSE(p->IsAssignmentPending());
        EXPECT_TRUE(p->IsLocallyControlled());
        EXPECT_EQ(p->GetClientController(), -1);
    });
    EXPECT_EQ(TagsOn(&server).size(), 2u) << "no more events";
}

// The server's loaded state at the end of its in-game lobby reaches every client,
// ready or not: it is what makes a waiting client ready.
TEST_F(gcPlayerNetTest, TheServersLoadedStateAfterTheLobbyReachesAClientNotYetReady) {
    map->SetFlags(cObject::kLoaded);
    map->SetFlag(gcMap::kFlagStarted, true);
    Connect();
    const auto serverReadyForClient = [&] {
        return client.Run([] {
            nwConnection* c = gcNetGame::s_hServerConnection.Get();
            return c && (c->GetSendMask() & nwConnection::kSendMaskReady) != 0;
        });
    };
    ASSERT_FALSE(serverReadyForClient());
    ASSERT_EQ(server.Run([&] { return server.At(1)->GetSendMask() & nwConnection::kSendMaskReady; }), 0u);
    server.Run([&] { map->OnMapStarted(); });
    Settle();
    EXPECT_TRUE(serverReadyForClient());
    EXPECT_TRUE(client.Run([] { return gcNetGame::IsServerReady(); }));
}

}  // namespace playernet
