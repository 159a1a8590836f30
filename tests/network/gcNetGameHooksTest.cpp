// What the layers below the net game see of it: with the net game's authority installed
// they read its flags and client id as they stand, and with nothing installed (as
// during static initialisation) they see a local game.
#include <gtest/gtest.h>

#include "game/gcNetGameHooks.h"
#include "network/netgame/gcNetGame.h"
#include "script/gcNetAuthority.h"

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
        EXPECT_EQ(gcNetAuthority::IsNetworkGame(), c.network);
        EXPECT_EQ(gcNetAuthority::IsClient(), c.client);
        EXPECT_EQ(gcNetAuthority::IsServer(), c.server);
        EXPECT_EQ(gcNetAuthority::IsLockStep(), c.lockStep);
        // Without a full-screen cinematic only the server has the full authority.
        EXPECT_EQ(gcNetAuthority::HasFullAuthority(), c.server);
    }
    gcNetGame::s_nClientId = 3;
    EXPECT_EQ(gcNetAuthority::ClientId(), 3);
}

TEST_F(gcNetGameHooksTest, NothingInstalledIsALocalGame) {
    gcNetGame::s_nFlags = 0x1 | 0x2;  // what the net game says must not reach through
    gcNetGame::s_nClientId = 2;
    const auto flags = gcNetAuthority::s_flags;
    const auto authority = gcNetAuthority::s_hasFullAuthority;
    const auto clientId = gcNetAuthority::s_clientId;
    const auto inSync = gcNetGameHooks::s_areClientsInSync;
    gcNetAuthority::s_flags = nullptr;
    gcNetAuthority::s_hasFullAuthority = nullptr;
    gcNetAuthority::s_clientId = nullptr;
    gcNetGameHooks::s_areClientsInSync = nullptr;

    EXPECT_FALSE(gcNetAuthority::IsNetworkGame());
    EXPECT_FALSE(gcNetAuthority::IsClient());
    EXPECT_TRUE(gcNetAuthority::IsServer());
    EXPECT_TRUE(gcNetAuthority::HasFullAuthority());
    EXPECT_EQ(gcNetAuthority::ClientId(), 0);
    EXPECT_TRUE(gcNetGameHooks::AreClientsInSync());

    gcNetAuthority::s_flags = flags;
    gcNetAuthority::s_hasFullAuthority = authority;
    gcNetAuthority::s_clientId = clientId;
    gcNetGameHooks::s_areClientsInSync = inSync;
    EXPECT_TRUE(gcNetAuthority::IsClient());
}

}  // namespace
