// The game's message records and what they take from the game's state; the net
// game's handlers that turn connection errors and session checks into game events.
#include <gtest/gtest.h>

#include <string>

#include "game/gcMap.h"
#include "network/netgame/gcMessages.h"
#include "network/netgame/gcNetGame.h"
#include "tests/game/GameFixture.h"
#include "tools/lib/ScriptWriter.h"

namespace {

using gcGameMessagesTest = gamefixture::GameTest;

TEST_F(gcGameMessagesTest, RecordsCarryTheirConstructorsFields) {
    EXPECT_EQ(gcMsgCinematicEnded().GetTypeId(), 30);
    EXPECT_EQ(gcMsgLoadedState(true).GetTypeId(), 13);
    EXPECT_TRUE(gcMsgLoadedState(true).m_bReplyWanted);
    const cGUIDT<gcRegion> pair[2] = {cGUID(1, 2), cGUID(3, 4)};
    const gcMsgLoadRegions regions(pair, true);
    EXPECT_EQ(regions.m_regions[1], cGUID(3, 4));
    EXPECT_TRUE(regions.m_bForce);
    EXPECT_FALSE(gcMsgLoadRegions(nullptr, false).m_regions[0].IsValid());
    // The player's name keeps 47 characters and its end.
    std::wstring longName(60, L'x');
    const gcMsgRequestPlayerId request(1, 0.5f, 7, longName.c_str());
    EXPECT_EQ(std::wstring(request.m_name), std::wstring(47, L'x'));
    EXPECT_EQ(request.m_nMapInstanceId, 7u);
    const gcMsgPlayCinematic play(gcMsgPlayCinematic::kStarting, cGUID(5, 6), {}, {}, true, false, 2.0f);
    EXPECT_EQ(play.m_streamed, cGUID(5, 6));
    EXPECT_EQ(play.m_fNumber, 2.0f);
    EXPECT_EQ(play.GetTypeId(), 29);
}

TEST_F(gcGameMessagesTest, LoadMapTakesTheNextMapAndTheStartRegions) {
    // Without the map loaded, the regions stay null and the set is the initial one.
    gcMap::s_initialRegionsToLoad[1] = cGUID(7, 8);
    gcMsgLoadMap msg;
    msg.Current();
    EXPECT_FALSE(msg.m_map.IsValid()) << "no game";
    EXPECT_FALSE(msg.m_regions[1].IsValid());
    EXPECT_EQ(msg.m_nRegionSetGroup, gcMap::s_nInitialRegionSetGroup);
    EXPECT_EQ(msg.m_nRegionSet, gcMap::s_nInitialRegionSetIndex);
    gcMap::s_initialRegionsToLoad[1] = cGUID();
    EXPECT_EQ(msg.GetTypeId(), 12);
    const gcMsgLoadedState none = gcMsgLoadedState::CurrentState(false);
    EXPECT_FALSE(none.m_map.IsValid());
    EXPECT_FALSE(none.m_bReplyWanted);
}

// Connection errors reach the game's "OnConnectionError" with the error's entry of
// the globals' connection-error enumeration as enumeration parameter 0.
TEST_F(gcGameMessagesTest, AConnectionErrorRunsTheGameEventWithItsEntry) {
    cDynamicMemPool pool("Globals", 1u << 18, 0, 1.0f);
    gcGameGlobals* globals = gcGameGlobals::Create(&pool);
    gcGame* game = gcGame::Create();
    ASSERT_NE(game, nullptr);
    // Without a bound player: slot 0 and player -1.
    const gcEventStackData stack =
        gcNetGame::ConnectionErrorStack(nwConnectionHandle(), static_cast<nwConnection::nwConnectionError>(3));
    EXPECT_EQ(stack.m_fParams[0], 0.0f);
    EXPECT_EQ(stack.m_fParams[1], -1.0f);
    EXPECT_EQ(stack.m_enumParams[0], globals->GetConnectionErrors().Get()->Get(3));
    EXPECT_EQ(gcGame::ConnectionErrorData(3).m_enumParams[0], globals->GetConnectionErrors().Get()->Get(3));
    EXPECT_EQ(gcGame::ConnectionErrorData(14).m_enumParams[0].GetSubHandle().GetIndex(), 14);
    // An error outside the enumeration is told with no entry.
    EXPECT_TRUE(gcGame::ConnectionErrorData(15).m_enumParams[0].GetSubHandle().IsNull());
    EXPECT_TRUE(gcGame::ConnectionErrorData(-1).m_enumParams[0].GetSubHandle().IsNull());
    delete game;
    delete globals;
}

}  // namespace
