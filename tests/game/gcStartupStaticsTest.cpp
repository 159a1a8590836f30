// What exists before the entry point: the game unit's type records, found by id
// without any of their classes having been used, and the statics that start from
// data rather than code.
#include <gtest/gtest.h>

#include "core/cType.h"
#include "game/gcGame.h"
#include "game/gcMap.h"
#include "network/netgame/gcNetGame.h"
#include "script/gcStateInfo.h"

namespace {

TEST(gcStartupStatics, TheGameUnitsTypesAreRegisteredBeforeMain) {
    const struct {
        unsigned int id;
        const char* className;
    } cases[] = {
        {99, "gcGameGlobals"}, {100, "gcGame"}, {399, "gcLoadingScreen"}, {440, "gcConfiguration"}, {653, "gcConfig"},
        {363, "gcStreamedCinematic"}, {446, "gcStreamedCinematicConfig"},
    };
    for (const auto& c : cases) {
        const cType* type = cType::GetTypeFromId(c.id);
        ASSERT_NE(type, nullptr) << c.id;
        EXPECT_STREQ(type->GetName(), c.className) << c.id;
    }
}

TEST(gcStartupStatics, StaticsStartEmpty) {
    EXPECT_EQ(gcMap::s_nInitialRegionSetGroup, -1);
    EXPECT_EQ(gcMap::s_nInitialRegionSetIndex, -1);
    EXPECT_FALSE(gcMap::s_initialRegionsToLoad[0].IsValid());
    EXPECT_FALSE(gcMap::s_initialRegionsToLoad[1].IsValid());
    for (const gcMap::cObjectLoad& load : gcMap::s_objectsToLoad) EXPECT_EQ(load.m_pType, nullptr);
    EXPECT_FALSE(gcNetGame::s_hServerConnection);
    EXPECT_TRUE(gcStateInfo::s_hCurMessage.IsEmpty());
    EXPECT_EQ(gcGame::s_gamePool.GetAllocator()->GetFlags() & cMemAllocator::kAuxHeap2, cMemAllocator::kAuxHeap2);
    EXPECT_STREQ(gcGame::s_gamePool.GetName(), "Game");
}

}  // namespace
