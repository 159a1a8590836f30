// The program-wide globals: the system-message enumeration that engine code reaches
// by index.
#include <gtest/gtest.h>

#include "core/cEnumeration.h"
#include "core/cMemAllocator.h"
#include "core/cMemPool.h"
#include "core/cGroup.h"
#include "game/gcConfiguration.h"
#include "game/gcGame.h"
#include "game/gcGameGlobals.h"
#include "render/eRendererConfig.h"

namespace {

// Builds the single gcGameGlobals object and checks where it is allocated, what its handles to the
// two enumerations resolve to, and when it goes away. Create without a pool puts it in the global
// pool, which SetUp must empty first; one test passes a pool of its own to see the memory come
// back. The tests share s_pInstance and the configuration, so SetUp and TearDown both remove them
// and no test inherits another's objects.
class gcGameGlobalsTest : public ::testing::Test {
protected:
    // The Global pool never frees, and configurations made by earlier tests of this
    // process may have filled it; nothing else lives there, so start it empty.
    void SetUp() override {
        gcConfiguration::Uninitialize();
        // Covers globals made without a configuration; when the shut-down has already taken them,
        // the pointer is null and delete does nothing.
        delete gcGameGlobals::s_pInstance;
        // This has to follow both deletions: the objects live in this pool, and their destructors
        // need their memory intact.
        cMemPool::GetGlobalPool()->GetAllocator()->Reset();
    }
    void TearDown() override {
        delete gcGameGlobals::s_pInstance;
        // Delete does not reset the static pointer, so the destructor must do it; otherwise the
        // next SetUp would delete the same object twice.
        EXPECT_EQ(gcGameGlobals::s_pInstance, nullptr);
        gcConfiguration::Uninitialize();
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
        // The index fills the low sixteen bits and the salt sits above them: entry 6 reads 0x10006
        // and entry 64 reads 0x10040.
        EXPECT_EQ(m.GetSubHandle().GetValue(), 0x10000u | static_cast<unsigned>(i)) << i;
        EXPECT_TRUE(m.IsValid(0)) << i;
    }
    // The last index is 64, so 65 is the first one past the end and must give a null sub-handle.
    EXPECT_TRUE(globals->GetSystemMessage(static_cast<gcStateMessages::gcSystemMessage>(65)).GetSubHandle().IsNull());
}

TEST_F(gcGameGlobalsTest, CreatingAgainReplacesTheGlobalsAndTheirEnumeration) {
    // The closing check needs a pool that gives memory back, which the global pool cannot do.
    cDynamicMemPool pool("Globals", 1u << 18, 0, 1.0f);
    const gcGameGlobals::Message first = gcGameGlobals::Create(&pool)->GetSystemMessage(gcStateMessages::kUpdate);
    ASSERT_TRUE(first.IsValid(0));
    gcGameGlobals* second = gcGameGlobals::Create(&pool);
    EXPECT_EQ(gcGameGlobals::s_pInstance, second);
    // The old handle must go stale and not resolve to the replacement, although both were asked
    // for the same message.
    EXPECT_FALSE(first.IsValid(0));
    EXPECT_TRUE(second->GetSystemMessage(gcStateMessages::kUpdate).IsValid(0));
    delete second;
    EXPECT_EQ(pool.GetAllocator()->GetUsedSize(), 0u);
}

// The configuration and the globals share the 0x6000-byte global pool, which only
// grows: both enumerations fit beside the configuration.
TEST_F(gcGameGlobalsTest, BothEnumerationsFitTheGlobalPoolBesideTheConfiguration) {
    ASSERT_NE(gcConfiguration::Create(), nullptr);
    gcGameGlobals* globals = gcGameGlobals::Create();
    ASSERT_NE(globals, nullptr);
    EXPECT_EQ(cMemPool::GetPoolFromPtr(globals), cMemPool::GetGlobalPool());
    EXPECT_EQ(cMemPool::GetGlobalPool()->GetFactory(), globals);
    const cEnumeration* errors = globals->GetConnectionErrors().Get();
    ASSERT_NE(errors, nullptr);
    EXPECT_EQ(errors->GetGUID(), cGUID(1, 3));
    EXPECT_EQ(errors->GetSize(), 15);
    EXPECT_EQ(cMemPool::GetPoolFromPtr(errors), cMemPool::GetGlobalPool());
    EXPECT_LE(cMemPool::GetGlobalPool()->GetAllocator()->GetUsedSize(), 0x6000u);
    // The shut-down takes the globals with the configuration.
    gcConfiguration::Uninitialize();
    EXPECT_EQ(gcGameGlobals::s_pInstance, nullptr);
    EXPECT_EQ(gcConfiguration::s_pInstance, nullptr);
}

TEST_F(gcGameGlobalsTest, EveryEntryIsNamelessAndNothingIsEditable) {
    gcGameGlobals* globals = gcGameGlobals::Create();
    char name[64];
    globals->GetName(name);
    EXPECT_STREQ(name, "Global");
    EXPECT_TRUE(globals->IsLoaded());
    for (const cEnumeration* e : {globals->GetSystemMessages().Get(), globals->GetConnectionErrors().Get()}) {
        ASSERT_NE(e, nullptr);
        e->GetName(name);
        EXPECT_STREQ(name, "???");
        EXPECT_FALSE(e->IsEditable());
        EXPECT_TRUE(e->UsesClearMagic());
        for (int i = 0; i < e->GetNumEntries(); ++i) {
            e->GetEntry(i)->GetName(name);
            EXPECT_STREQ(name, "???") << i;
        }
    }
}

TEST_F(gcGameGlobalsTest, OwnedByTheRendererConfigurationAndParentOfNothingAlone) {
    cDynamicMemPool pool("Renderer", 1u << 20, 0, 1.0f);
    cBase* renderer = eRendererConfig::Type()->New(&pool, nullptr);
    ASSERT_EQ(eRendererConfig::s_pRendererConfig, renderer);
    gcGameGlobals* globals = gcGameGlobals::Create();
    EXPECT_EQ(globals->GetOwner(), renderer);
    EXPECT_EQ(globals->GetParentFactory(), renderer);
    // Starting at -1 shows that the call really writes the zero.
    int count = -1;
    cFactory* children[cFactory::kMaxChildFactories] = {};
    globals->GetChildFactories(children, count);
    EXPECT_EQ(count, 0);
    // The globals go before their owner, and both go before the local pool that holds the renderer
    // configuration.
    delete globals;
    delete renderer;
}

// Nothing reaches the enumerations in a pass; they stay all the same.
TEST_F(gcGameGlobalsTest, CleaningWithAnyMaskKeepsBothEnumerations) {
    gcGameGlobals* globals = gcGameGlobals::Create();
    // Handles are kept instead of raw pointers because Get gives null once its target is gone,
    // which makes a deletion visible.
    const cHandle messages = globals->GetSystemMessages();
    const cHandle errors = globals->GetConnectionErrors();
    // The masks run from no bit through two single bits to every bit.
    for (unsigned int mask : {0u, 0x100000u, 0x1000000u, 0xFFFFFFFFu}) {
        EXPECT_TRUE(globals->CleanGroups(mask, false, false));
        EXPECT_NE(messages.Get(), nullptr) << mask;
        EXPECT_NE(errors.Get(), nullptr) << mask;
    }
    globals->Clean(false);
    EXPECT_NE(messages.Get(), nullptr);
    EXPECT_NE(errors.Get(), nullptr);
    for (int i = 0; i < globals->GetNumGroups(); ++i) EXPECT_TRUE(globals->GetGroup(i)->IsNeverClean());
}

}  // namespace
