// Game tests over a fresh disc folder: the data directory is the disc's root, and
// the game, its loading screen and its streamed cinematics are gone afterwards.
#pragma once
#include <gtest/gtest.h>

#include "core/cFile.h"
#include "core/cFileSystem.h"
#include "core/cMemPool.h"
#include "game/gcConfiguration.h"
#include "game/gcGame.h"
#include "game/gcGameGlobals.h"
#include "game/gcLoadingScreen.h"
#include "game/gcStreamedCinematic.h"
#include "sdk/hostcontrol_dvd.h"
#include "tests/support/DiscFolder.h"

namespace gamefixture {

class GameTest : public ::testing::Test {
protected:
    void SetUp() override {
        host::ResetDVD();
        // A map or region that a test cannot read makes the disc unreadable: with the
        // game's disc-error screen installed (a program an earlier test ran leaves it),
        // the next read would wait on that screen for good.
        cFileSystemResetForTest();
        m_errorNotify = cFileSystem::s_errorNotify;
        cFileSystem::s_errorNotify = nullptr;
        m_dataDir = cFile::s_dataDir;
        cFile::SetDataDirectory("");
        gcStreamedCinematic::s_nStreamedCinematic = 0;
    }
    void TearDown() override {
        delete gcGame::s_pGame;
        EXPECT_EQ(gcLoadingScreen::s_pLoadingScreen, nullptr);
        EXPECT_EQ(gcStreamedCinematic::Get(0), nullptr);
        EXPECT_EQ(gcStreamedCinematic::Get(1), nullptr);
        gcStreamedCinematic::s_nStreamedCinematic = 0;
        host::ResetDVD();
        cFileSystemResetForTest();
        cFileSystem::s_errorNotify = m_errorNotify;
        cFile::SetDataDirectory(m_dataDir);
    }

    fixture::DiscFolder disc;

private:
    cStr m_dataDir;
    cFileSystem::cErrorNotifyFunc m_errorNotify = nullptr;
};

}  // namespace gamefixture
