// The program-wide globals: the system-message enumeration that engine code reaches
// by index.
#include <gtest/gtest.h>

#include "core/cEnumeration.h"
#include "core/cMemAllocator.h"
#include "core/cMemPool.h"
#include "game/gcConfiguration.h"
#include "game/gcGameGlobals.h"

namespace {

class gcGameGlobalsTest : public ::testing::Test {
protected:
    // The Global pool never frees, and configurations made by earlier tests of this
    // process may have filled it; nothing else lives there, so start it empty.
    void SetUp() override {
        gcConfiguration::Uninitialize();
        delete gcGameGlobals::s_pInstance;
        cMemPool::GetGlobalPool()->GetAllocator()->Reset();
    }
    void TearDown() override {
        delete gcGameGlobals::s_pInstance;
        EXPECT_EQ(gcGameGlobals::s_pInstance, nullptr);
    }
};

TEST_F(gcGameGlobalsTest, SystemMessagesAreTheSixtyFiveEntriesOfAFixedEnumeration) {
    gcGameGlobals* globals = gcGameGlobals::Create();
    ASSERT_NE(globals, nullptr);
    EXPECT_EQ(gcGameGlobals::s_pInstance, globals);
    EXPECT_EQ(cMemPool::GetPoolFromPtr(globals), cMemPool::GetGlobalPool());
    EXPECT_EQ(globals->GetGUID(), cGUID(1, 1));

    const cEnumeration* messages = globals->GetSystemMessages().Get();
    ASSERT_NE(messages, nullptr);
    EXPECT_EQ(messages->GetGUID(), cGUID(1, 2));
    EXPECT_EQ(messages->GetSize(), 65);
    // Data stores these sub-handles, so each is its index with salt 1.
    for (int i : {0, 1, 6, 64}) {
        const gcGameGlobals::Message m = globals->GetSystemMessage(static_cast<gcStateMessages::gcSystemMessage>(i));
        EXPECT_EQ(m.Get(), messages) << i;
        EXPECT_EQ(m.GetSubHandle().GetValue(), 0x10000u | static_cast<unsigned>(i)) << i;
        EXPECT_TRUE(m.IsValid(0)) << i;
    }
    EXPECT_TRUE(globals->GetSystemMessage(static_cast<gcStateMessages::gcSystemMessage>(65)).GetSubHandle().IsNull());
}

TEST_F(gcGameGlobalsTest, CreatingAgainReplacesTheGlobalsAndTheirEnumeration) {
    cDynamicMemPool pool("Globals", 1u << 18, 0, 1.0f);
    const gcGameGlobals::Message first = gcGameGlobals::Create(&pool)->GetSystemMessage(gcStateMessages::kUpdate);
    ASSERT_TRUE(first.IsValid(0));
    gcGameGlobals* second = gcGameGlobals::Create(&pool);
    EXPECT_EQ(gcGameGlobals::s_pInstance, second);
    EXPECT_FALSE(first.IsValid(0));
    EXPECT_TRUE(second->GetSystemMessage(gcStateMessages::kUpdate).IsValid(0));
    delete second;
    EXPECT_EQ(pool.GetAllocator()->GetUsedSize(), 0u);
}

}  // namespace
