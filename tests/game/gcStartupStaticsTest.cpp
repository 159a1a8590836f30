// What exists before the entry point: the game unit's type records, found by id
// without any of their classes having been used, and the statics that start from
// data rather than code.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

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

// Writes each check that fails to standard error and ends the process: 0 when all hold.
[[noreturn]] void CheckStaticsAsLoaded() {
    int failed = 0;
    const auto check = [&failed](bool ok, const char* what) {
        if (ok) return;
        std::fprintf(stderr, "not as loaded: %s\n", what);
        ++failed;
    };
    check(gcMap::s_nInitialRegionSetGroup == -1, "initial region set group -1");
    check(gcMap::s_nInitialRegionSetIndex == -1, "initial region set index -1");
    check(!gcMap::s_initialRegionsToLoad[0].IsValid(), "no first initial region");
    check(!gcMap::s_initialRegionsToLoad[1].IsValid(), "no second initial region");
    for (const gcMap::cObjectLoad& load : gcMap::s_objectsToLoad) check(load.m_pType == nullptr, "no object to load");
    check(!gcNetGame::s_hServerConnection, "no server connection");
    check(gcStateInfo::s_hCurMessage.IsEmpty(), "no current state message");
    check((gcGame::s_gamePool.GetAllocator()->GetFlags() & cMemAllocator::kAuxHeap2) == cMemAllocator::kAuxHeap2,
          "game pool on the second aux heap");
    check(std::strcmp(gcGame::s_gamePool.GetName(), "Game") == 0, "game pool named Game");
    std::fflush(stderr);
    std::_Exit(failed ? 1 : 0);
}

// These start from the program's data, which the tests before this one in the same
// process change as they play: the checks run in a fresh start of the test program.
TEST(gcStartupStatics, StaticsStartEmpty) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(CheckStaticsAsLoaded(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
