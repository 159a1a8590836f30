// The network manager's start-up and error notification, and the network
// configuration block.
#include <gtest/gtest.h>

#include "core/cBuildStamp.h"
#include "core/cFile.h"
#include "core/cMemPool.h"
#include "network/nwConfigBase.h"
#include "network/nwNetworkManager.h"
#include "sdk/hostcontrol_dvd.h"
#include "tools/lib/DataFileWriter.h"
#include "tests/support/DiscFolder.h"

namespace {

// Checks the network manager's error state and memory pool, then how nwConfigBase reads its block
// from a file. The manager's state is static, so the first fixture installs Notified as the error
// callback, counts its calls here, and undoes both after each test. The configuration tests write
// a block with DataFileWriter, open it again through cFile and compare the fields with the written
// values or the defaults.
int g_notified = 0;
void Notified() { ++g_notified; }

class nwNetworkManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_notified = 0;
        nwNetworkManager::s_errorNotify = &Notified;
    }
    void TearDown() override {
        // The callback goes first, so that clearing the errors cannot call it.
        nwNetworkManager::s_errorNotify = nullptr;
        nwNetworkManager::ClearErrors();
    }
};

TEST_F(nwNetworkManagerTest, InitializeMakesThePoolAndClearsTheError) {
    // An error is set beforehand, otherwise the check that Initialize clears it would prove
    // nothing.
    nwNetworkManager::SetLastError(static_cast<nwNetworkManager::nwNetError>(3));
    EXPECT_TRUE(nwNetworkManager::Initialize());
    EXPECT_EQ(nwNetworkManager::GetLastError(), nwNetworkManager::kNetErrorNone);
    cMemPool* pool = nwNetworkManager::GetMemPool();
    ASSERT_NE(pool, nullptr);
    EXPECT_STREQ(pool->GetName(), "nwNetwork");
    EXPECT_EQ(nwNetworkManager::GetMemPool(), pool);
    nwNetworkManager::Uninitialize();
}

TEST_F(nwNetworkManagerTest, OnlyAChangeToAnErrorIsNotified) {
    using E = nwNetworkManager::nwNetError;
    nwNetworkManager::SetLastError(static_cast<E>(2));
    EXPECT_EQ(g_notified, 1);
    nwNetworkManager::SetLastError(static_cast<E>(2));  // the same again
    EXPECT_EQ(g_notified, 1);
    nwNetworkManager::SetLastError(static_cast<E>(5));
    EXPECT_EQ(g_notified, 2);
    nwNetworkManager::SetLastError(nwNetworkManager::kNetErrorNone);  // cleared: no news
    EXPECT_EQ(g_notified, 2);
    EXPECT_EQ(nwNetworkManager::GetLastError(), nwNetworkManager::kNetErrorNone);
}

// --- Configuration block ------------------------------------------------------------------

class nwConfigBaseTest : public ::testing::Test {
protected:
    void SetUp() override { host::ResetDVD(); }

    // Writes one block and reads it back. The values differ from the defaults (202 against 101,
    // port 4321 against 9876, 8000 against 16384, 12 rows against 10), so a field that was not
    // read shows. withFixed adds the one-byte switch that version 4 has before the row count.
    bool ReadBlock(uint32_t version, bool withFixed, nwConfigBase& config) {
        fixture::DataFileWriter w;
        w.Begin(version).S32(202).U16(4321).S32(8000).U8(1);
        if (withFixed) w.U8(1);
        w.S32(12).End();
        // Lies after the closed block, so the file does not end where the block does.
        w.U32(0x600DF00Du);
        disc.Write("net.dat", w.Finish());
        cFile file;
        if (!file.Open("net.dat")) return false;
        return config.Read(file, nullptr);
    }

    fixture::DiscFolder disc;
};

TEST_F(nwConfigBaseTest, Version4ReadsEveryField) {
    nwConfigBase config(nullptr);
    ASSERT_TRUE(ReadBlock(4, true, config));
    EXPECT_EQ(config.nNetworkVersion, 202);
    EXPECT_EQ(config.nPort, 4321);
    EXPECT_EQ(config.nReliableBufferSize, 8000);
    EXPECT_TRUE(config.bLockStep);
    EXPECT_TRUE(config.bFixedNetworkVersion);
    EXPECT_EQ(config.nScoreboardRows, 12);
    // With the switch on, the version comes from the file; with it off, as in the version 3 case,
    // it is the build id.
    EXPECT_EQ(config.GetNetworkVersion(), 202);
}

TEST_F(nwConfigBaseTest, Version3HasNoFixedVersionSwitch) {
    nwConfigBase config(nullptr);
    ASSERT_TRUE(ReadBlock(3, false, config));
    EXPECT_FALSE(config.bFixedNetworkVersion);
    // The row count follows directly in version 3, so a reader expecting the switch byte would get
    // this number wrong.
    EXPECT_EQ(config.nScoreboardRows, 12);
    EXPECT_EQ(config.GetNetworkVersion(), static_cast<int>(cGetBuildId()));
}

TEST_F(nwConfigBaseTest, OtherVersionsAreSkippedWithTheDefaultsKept) {
    for (uint32_t version : {2u, 5u}) {
        // A new object for each version, so that the defaults checked are its own.
        nwConfigBase config(nullptr);
        EXPECT_FALSE(ReadBlock(version, true, config)) << version;
        EXPECT_EQ(config.nPort, 9876);
        EXPECT_EQ(config.nNetworkVersion, 101);
        EXPECT_EQ(config.nReliableBufferSize, 16384);
        EXPECT_EQ(config.nScoreboardRows, 10);
    }
}

TEST_F(nwConfigBaseTest, DataValidationNeedsTwentyTimesTheReliableBuffer) {
    nwConfigBase config(nullptr);
    nwNetworkManager::s_bEnableDataValidation = true;
    // 16384 * 20 = 327680. The flag is static and is read at the time of the call, so the same
    // object answers differently once it is off again.
    EXPECT_EQ(config.GetReliableBufferSize(), 16384 * 20);
    nwNetworkManager::s_bEnableDataValidation = false;
    EXPECT_EQ(config.GetReliableBufferSize(), 16384);
}

}  // namespace
