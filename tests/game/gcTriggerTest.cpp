// Triggers switched on and off: the filter each kind sets on its volume, nothing done
// when the state does not change, and what a copy takes over.
#include <gtest/gtest.h>

#include "core/cMemPool.h"
#include "game/gcTrigger.h"

namespace {

class gcTriggerTest : public ::testing::Test {
protected:
    void TearDown() override {
        for (gcTrigger* t : made) delete t;
        EXPECT_EQ(pool.GetAllocator()->GetUsedSize(), 0u);
    }
    gcTrigger* Make() {
        made.push_back(static_cast<gcTrigger*>(gcTrigger::New(&pool, nullptr)));
        return made.back();
    }

    cDynamicMemPool pool{"gcTriggerTest", 1u << 16, 0, 1.0f};
    std::vector<gcTrigger*> made;
};

TEST_F(gcTriggerTest, SwitchingOnSetsTheFilterOfItsKind) {
    struct Case {
        int kind;
        unsigned int mask;
    };
    // Kinds 1, 2 and 4 filter by their own bit (2 with no entity to name); another
    // kind leaves the filter as it stands.
    for (const Case c : {Case{1, 1}, Case{2, 2}, Case{4, 4}, Case{7, 0x40}}) {
        SCOPED_TRACE(c.kind);
        gcTrigger* t = Make();
        EXPECT_EQ(t->GetFilterKind(), gcTrigger::kFilterPlayer) << "new triggers filter for players";
        t->SetFilterKind(c.kind);
        t->GetVolume().SetFilter(0x40, t);
        t->Activate(true);
        EXPECT_TRUE(t->IsActive());
        EXPECT_EQ(t->GetVolume().GetFilterMask(), c.mask);
        EXPECT_EQ(t->GetVolume().GetFilterObject(), c.kind == 7 ? t : nullptr);
    }
}

TEST_F(gcTriggerTest, OnlyAChangeOfStateActs) {
    gcTrigger* t = Make();
    t->Activate(false);
    EXPECT_FALSE(t->IsActive());
    t->Activate(true);
    t->GetVolume().SetFilter(0x80, nullptr);
    t->Activate(true);
    EXPECT_EQ(t->GetVolume().GetFilterMask(), 0x80u) << "already on: the filter is not set again";
    t->Activate(false);
    EXPECT_FALSE(t->IsActive());
    EXPECT_EQ(t->GetVolume().GetVolumeFlags() & eVolume::kActive, 0u);
}

TEST_F(gcTriggerTest, CopyTakesGroupBitsFilterAndShapeButNotTheLiveState) {
    gcTrigger* source = Make();
    source->SetGroupBits(0x24);
    source->SetFilterKind(gcTrigger::kFilterNobody);
    source->GetVolume().SetKind(eVolume::kSphere);
    source->GetVolume().SetRadius(3.5f);
    source->Activate(true);
    gcTrigger* copy = Make();
    copy->AssignCopy(source);
    EXPECT_EQ(copy->GetGroupBits(), 0x24u);
    EXPECT_EQ(copy->GetFilterKind(), gcTrigger::kFilterNobody);
    EXPECT_EQ(copy->GetVolume().GetKind(), eVolume::kSphere);
    EXPECT_EQ(copy->GetVolume().GetRadius(), 3.5f);
    EXPECT_EQ(copy->GetVolume().GetFilterMask(), 1u);
    EXPECT_FALSE(copy->IsActive());
}

}  // namespace
