// Running events: empty and disabled events, the enable counter and its scopes, the
// stop rules of an action list and the frame chain.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/cMemPool.h"
#include "script/gcEvent.h"

namespace {

std::vector<std::string> g_ran;

// An action that logs its tag and may set stop flags and a return value.
class tStep : public gcAction {
    cDECLARE_TYPE(tStep)
    explicit tStep(cBase* owner) : gcAction(owner) {}
    float Evaluate() const override {
        g_ran.push_back(m_tag);
        gcEventStackData* data = gcEvent::GetCurStackData();
        data->m_nFlags |= m_setFlags;
        if (m_setFlags & gcEventStackData::kReturn) data->m_fReturnValue = m_returnValue;
        if (m_nested) m_nested->Apply(*gcEvent::GetCurParams(), gcEventStackData(9.0f));
        return 5.0f;
    }
    void AssignCopy(const cBase* source) override {
        if (const tStep* other = dcast<const tStep*>(source)) {
            AssignAction(*other);
            m_tag = other->m_tag;
            m_setFlags = other->m_setFlags;
            m_returnValue = other->m_returnValue;
        }
    }
    std::string m_tag;
    unsigned int m_setFlags = 0;
    float m_returnValue = 0.0f;
    const gcEvent* m_nested = nullptr;
};
cDEFINE_TYPE(tStep, gcAction, 0x7E5A0201u, "Test Step", nullptr, nullptr, 4, 0);

class gcEventTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_ran.clear();
        gcEvent::SetEventsEnabled(1);
    }
    void TearDown() override { gcEvent::SetEventsEnabled(1); }

    tStep* Add(gcEvent& event, const char* tag, unsigned int flags = 0, float value = 0.0f, bool commented = false) {
        tStep* step = new (&pool, __FILE__, __LINE__) tStep(nullptr);
        step->m_tag = tag;
        step->m_setFlags = flags;
        step->m_returnValue = value;
        step->CommentOut(commented);
        event.GetActions().Insert(event.GetActions().GetSize(), step);
        return step;
    }

    cDynamicMemPool pool{"gcEventTest", 1u << 16, 0, 1.0f};
};

TEST_F(gcEventTest, EmptyEventAnswersZeroAndLeavesTheRecordAlone) {
    gcEvent event(nullptr, "OnTest");
    gcEventStackData data(1.0f);
    data.m_nFlags = gcEventStackData::kBreak;
    data.m_fReturnValue = 3.0f;
    EXPECT_EQ(event.Apply(gcEventParams(), data), 0.0f);
    EXPECT_EQ(data.m_nFlags, gcEventStackData::kBreak);
    EXPECT_EQ(gcEvent::gcStack::s_pCurStackItem, nullptr);
}

TEST_F(gcEventTest, RunsOnlyWhileTheCounterIsExactlyOne) {
    gcEvent event(nullptr, "OnTest");
    Add(event, "a");
    const struct {
        int counter;
        bool runs;
    } cases[] = {{0, false}, {1, true}, {2, false}, {-1, false}};
    for (const auto& c : cases) {
        g_ran.clear();
        gcEvent::SetEventsEnabled(c.counter);
        event.Apply(gcEventParams(), gcEventStackData());
        EXPECT_EQ(!g_ran.empty(), c.runs) << "counter " << c.counter;
    }
}

TEST_F(gcEventTest, DisablingNestsAndForceEnableRestoresTheCounter) {
    gcEvent::EnableEvents(false);
    gcEvent::EnableEvents(false);
    gcEvent::EnableEvents(true);
    EXPECT_FALSE(gcEvent::IsEventEnabled());
    gcEvent::EnableEvents(true);
    EXPECT_TRUE(gcEvent::IsEventEnabled());
    {
        gcEventDisable off;
        EXPECT_FALSE(gcEvent::IsEventEnabled());
        {
            gcEventForceEnable on;
            EXPECT_TRUE(gcEvent::IsEventEnabled());
        }
        EXPECT_EQ(gcEvent::s_nEnableEvents, 0);
    }
    EXPECT_EQ(gcEvent::s_nEnableEvents, 1);
}

TEST_F(gcEventTest, ListStopsAfterAReturnAndAnswersTheReturnedValue) {
    gcEvent event(nullptr, "OnTest");
    Add(event, "a");
    Add(event, "b", gcEventStackData::kReturn, 7.5f);
    Add(event, "c");
    gcEventStackData data;
    EXPECT_EQ(event.Apply(gcEventParams(), data), 7.5f);
    EXPECT_EQ(g_ran, (std::vector<std::string>{"a", "b"}));
    // The flag that stopped the list stays for the caller; the next run clears it.
    EXPECT_EQ(data.m_nFlags & gcEventStackData::kReturn, gcEventStackData::kReturn);
    g_ran.clear();
    event.Apply(gcEventParams(), data);
    EXPECT_EQ(g_ran, (std::vector<std::string>{"a", "b"}));
}

TEST_F(gcEventTest, ListWithoutAReturnAnswersTheRecordsValue) {
    gcEvent event(nullptr, "OnTest");
    Add(event, "a");
    gcEventStackData data;
    data.m_fReturnValue = 4.0f;
    EXPECT_EQ(event.Apply(gcEventParams(), data), 4.0f);
    EXPECT_EQ(event.Apply(gcEventParams(), gcEventStackData()), 0.0f);
}

TEST_F(gcEventTest, CommentedOutActionStopsTheList) {
    gcEvent event(nullptr, "OnTest");
    Add(event, "a");
    Add(event, "off", 0, 0.0f, true);
    Add(event, "b");
    event.Apply(gcEventParams(), gcEventStackData());
    EXPECT_EQ(g_ran, (std::vector<std::string>{"a"}));
}

TEST_F(gcEventTest, NestedRunGetsItsOwnFrameAndTheChainUnwinds) {
    gcEvent inner(nullptr, "OnInner");
    Add(inner, "inner", gcEventStackData::kBreak);
    gcEvent outer(nullptr, "OnOuter");
    Add(outer, "outer")->m_nested = &inner;
    Add(outer, "after");
    gcEventStackData data;
    outer.Apply(gcEventParams(), data);
    // The inner run's break stays in its own record: the outer list goes on.
    EXPECT_EQ(g_ran, (std::vector<std::string>{"outer", "inner", "after"}));
    EXPECT_EQ(data.m_nFlags, 0u);
    EXPECT_EQ(gcEvent::gcStack::s_pCurStackItem, nullptr);
    EXPECT_EQ(gcEvent::GetCurParams(), nullptr);
}

}  // namespace
