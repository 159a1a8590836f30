// The net game's authority and the inert network front.
#include <gtest/gtest.h>

#include <string>

#include "network/gcNetGame.h"
#include "network/nwNetworkManager.h"
#include "network/nwScoreboard.h"

namespace {

TEST(gcNetGame, AuthorityByRole) {
    const struct {
        gcNetGame::gcRole role;
        bool cinematic, authority, client;
    } cases[] = {
        {gcNetGame::kRoleLocal, false, true, false},  {gcNetGame::kRoleServer, false, true, false},
        {gcNetGame::kRoleClient, false, false, true}, {gcNetGame::kRoleClient, true, true, true},
    };
    for (const auto& c : cases) {
        gcNetGame::s_role = c.role;
        gcNetGame::s_bFullscreenCinematic = c.cinematic;
        EXPECT_EQ(gcNetGame::HasFullAuthority(), c.authority) << c.role << c.cinematic;
        EXPECT_EQ(gcNetGame::IsClient(), c.client);
    }
    gcNetGame::s_role = gcNetGame::kRoleLocal;
    gcNetGame::s_bFullscreenCinematic = false;
}

TEST(nwNetworkManager, NoLobbyNoRowsAndUserNamesUntouched) {
    EXPECT_EQ(nwNetworkManager::s_pLobby, nullptr);
    EXPECT_EQ(nwScoreboard::FindUserRow(0), nullptr);
    EXPECT_EQ(nwScoreboard::GetRow(0), nullptr);
    wchar_t name[8] = L"kept";
    nwUser::GetName(0, 0, name, 8);
    EXPECT_EQ(std::wstring(name), L"kept");
    nwNetworkManager::s_session.SetName(L"Session");
    EXPECT_EQ(std::wstring(nwNetworkManager::s_session.GetName()), L"Session");
    nwNetworkManager::s_session.SetName(nullptr);
    EXPECT_EQ(std::wstring(nwNetworkManager::s_session.GetName()), L"");
}

}  // namespace
