// What the layers below the net game see of it: with the net game's hooks installed
// they read its flags and client id as they stand, and with nothing installed (as
// during static initialisation) they see a local game.
#include <gtest/gtest.h>

#include "game/gcNetGameHooks.h"
#include "network/netgame/gcNetGame.h"
#include "script/gcScriptHooks.h"

namespace {

struct tFlagCase {
    unsigned int flags;
    bool network, client, server, lockStep;
};

class gcNetGameHooksTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_flags = gcNetGame::s_nFlags;
        m_clientId = gcNetGame::s_nClientId;
        m_cinematic = gcNetGame::s_fullscreenCinematicInProgress;
        gcNetGame::s_fullscreenCinematicInProgress = nullptr;
    }
    void TearDown() override {
        gcNetGame::s_nFlags = m_flags;
        gcNetGame::s_nClientId = m_clientId;
        gcNetGame::s_fullscreenCinematicInProgress = m_cinematic;
    }

private:
    unsigned int m_flags = 0;
    int m_clientId = 0;
    bool (*m_cinematic)() = nullptr;
};

TEST_F(gcNetGameHooksTest, InstalledHooksReadTheNetGamesFlagsAsTheyStand) {
    // 0x1 network game, 0x2 client, 0x4 server, 0x8 lock-step.
    const tFlagCase cases[] = {
        {0x0, false, false, true, false},
        {0x1 | 0x2, true, true, false, false},
        {0x1 | 0x4 | 0x8, true, false, true, true},
        {0x1, true, false, false, false},
    };
    for (const tFlagCase& c : cases) {
        SCOPED_TRACE(c.flags);
        gcNetGame::s_nFlags = c.flags;
        EXPECT_EQ(gcNetGameHooks::IsNetworkGame(), c.network);
        EXPECT_EQ(gcNetGameHooks::IsClient(), c.client);
        EXPECT_EQ(gcScriptHooks::IsClient(), c.client);
        EXPECT_EQ(gcNetGameHooks::IsServer(), c.server);
        EXPECT_EQ(gcNetGameHooks::IsLockStep(), c.lockStep);
        // Without a full-screen cinematic only the server has the full authority.
        EXPECT_EQ(gcNetGameHooks::HasFullAuthority(), c.server);
    }
    gcNetGame::s_nClientId = 3;
    EXPECT_EQ(gcNetGameHooks::ClientId(), 3);
}

TEST_F(gcNetGameHooksTest, NothingInstalledIsALocalGame) {
    gcNetGame::s_nFlags = 0x1 | 0x2;  // what the net game says must not reach through
    gcNetGame::s_nClientId = 2;
    const auto flags = gcNetGameHooks::s_flags;
    const auto authority = gcNetGameHooks::s_hasFullAuthority;
    const auto clientId = gcNetGameHooks::s_clientId;
    const auto inSync = gcNetGameHooks::s_areClientsInSync;
    const auto isClient = gcScriptHooks::s_isClient;
    gcNetGameHooks::s_flags = nullptr;
    gcNetGameHooks::s_hasFullAuthority = nullptr;
    gcNetGameHooks::s_clientId = nullptr;
    gcNetGameHooks::s_areClientsInSync = nullptr;
    gcScriptHooks::s_isClient = nullptr;

    EXPECT_FALSE(gcNetGameHooks::IsNetworkGame());
    EXPECT_FALSE(gcNetGameHooks::IsClient());
    EXPECT_FALSE(gcScriptHooks::IsClient());
    EXPECT_TRUE(gcNetGameHooks::IsServer());
    EXPECT_TRUE(gcNetGameHooks::HasFullAuthority());
    EXPECT_EQ(gcNetGameHooks::ClientId(), 0);
    EXPECT_TRUE(gcNetGameHooks::AreClientsInSync());

    gcNetGameHooks::s_flags = flags;
    gcNetGameHooks::s_hasFullAuthority = authority;
    gcNetGameHooks::s_clientId = clientId;
    gcNetGameHooks::s_areClientsInSync = inSync;
    gcScriptHooks::s_isClient = isClient;
    EXPECT_TRUE(gcNetGameHooks::IsClient());
}

}  // namespace
