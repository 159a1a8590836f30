// The physics world's wake-box store: growth, merging, containment, the full table,
// wake-all boxes and the nested disabling.
#include <gtest/gtest.h>

#include "physics/ePhysics.h"

namespace {

mBox WakeBox(float x0, float y0, float z0, float x1, float y1, float z1) {
    return mBox(mVec3(x0, y0, z0), mVec3(x1, y1, z1));
}

// The box as queued: 0.01 larger on every side.
mBox Grown(const mBox& b) { return mBox(b.min - mVec3(0.01f, 0.01f, 0.01f), b.max + mVec3(0.01f, 0.01f, 0.01f)); }

class eWakeBoxTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(ePhysics::Initialize()); }
    void TearDown() override { ePhysics::Uninitialize(); }
    static ePhysics& P() { return *ePhysics::Get(); }
};

TEST_F(eWakeBoxTest, ABoxIsQueuedGrownByAHundredthWithItsFlags) {
    P().AddWakeBox(WakeBox(0, 0, 0, 1, 2, 3), false);
    P().AddWakeBox(WakeBox(10, 0, 0, 11, 1, 1), true);
    ASSERT_EQ(P().GetNumWakeBoxes(), 2);
    EXPECT_EQ(P().GetWakeBox(0).box, Grown(WakeBox(0, 0, 0, 1, 2, 3)));
    EXPECT_EQ(P().GetWakeBox(0).flags, eWakeBox::kValid);
    EXPECT_EQ(P().GetWakeBox(1).flags, eWakeBox::kValid | eWakeBox::kWakeAll);
}

TEST_F(eWakeBoxTest, EmptyBoxesAndBoxesInsideAQueuedOneAddNothing) {
    mBox empty;
    empty.SetEmpty();
    P().AddWakeBox(empty, false);
    EXPECT_EQ(P().GetNumWakeBoxes(), 0);
    P().AddWakeBox(WakeBox(0, 0, 0, 4, 4, 4), false);
    P().AddWakeBox(WakeBox(1, 1, 1, 2, 2, 2), false);
    ASSERT_EQ(P().GetNumWakeBoxes(), 1);
    EXPECT_EQ(P().GetWakeBox(0).box, Grown(WakeBox(0, 0, 0, 4, 4, 4)));
}

TEST_F(eWakeBoxTest, ANearlyCoincidingBoxExtendsTheSlotAndAFarOneTakesANewSlot) {
    P().AddWakeBox(WakeBox(0, 0, 0, 1, 1, 1), false);
    // Overhanging by 0.1 on top: merging adds nothing beyond the two boxes.
    P().AddWakeBox(WakeBox(0, 0, 0, 1, 1, 1.1f), false);
    ASSERT_EQ(P().GetNumWakeBoxes(), 1);
    EXPECT_EQ(P().GetWakeBox(0).box, Grown(WakeBox(0, 0, 0, 1, 1, 1.1f)));
    // Two units along x: merging would add about 2 units to boxes of about 1.
    P().AddWakeBox(WakeBox(3, 0, 0, 4, 1, 1), false);
    EXPECT_EQ(P().GetNumWakeBoxes(), 2);
}

TEST_F(eWakeBoxTest, AWakeAllBoxNeverMergesIntoAPlainSlotAndCoversTheOnesInsideIt) {
    P().AddWakeBox(WakeBox(0, 0, 0, 1, 1, 1), false);
    P().AddWakeBox(WakeBox(0, 0, 0, 1, 1, 1.1f), true);
    ASSERT_EQ(P().GetNumWakeBoxes(), 2);
    EXPECT_FALSE(P().GetWakeBox(0).IsValid());  // inside the wake-all box
    EXPECT_TRUE(P().GetWakeBox(1).IsValid());
    EXPECT_TRUE(P().GetWakeBox(1).IsWakeAll());
    // The freed slot is reused.
    P().AddWakeBox(WakeBox(50, 0, 0, 51, 1, 1), false);
    EXPECT_EQ(P().GetNumWakeBoxes(), 2);
    EXPECT_EQ(P().GetWakeBox(0).box, Grown(WakeBox(50, 0, 0, 51, 1, 1)));
}

TEST_F(eWakeBoxTest, AWakeAllBoxCoveredByAPlainOneStays) {
    // The plain box would not wake the bodies that have been awake before; only the
    // wake-all box does.
    P().AddWakeBox(WakeBox(0, 0, 0, 10, 10, 1), false);
    P().AddWakeBox(WakeBox(20, 0, 0, 21, 1, 1), true);
    // Holds both: it extends the first slot, which then covers the wake-all box.
    P().AddWakeBox(WakeBox(0, 0, 0, 21, 10, 1), false);
    ASSERT_EQ(P().GetNumWakeBoxes(), 2);
    EXPECT_EQ(P().GetWakeBox(0).box, Grown(WakeBox(0, 0, 0, 21, 10, 1)));
    EXPECT_TRUE(P().GetWakeBox(1).IsValid());
    EXPECT_TRUE(P().GetWakeBox(1).IsWakeAll());
}

TEST_F(eWakeBoxTest, WithAllSlotsTakenABoxMergesWhereItAddsLessThanTenOrIsDropped) {
    for (int i = 0; i < ePhysics::kMaxWakeBoxes; ++i)
        P().AddWakeBox(WakeBox(100.0f * i, 0, 0, 100.0f * i + 1, 1, 1), false);
    ASSERT_EQ(P().GetNumWakeBoxes(), 32);
    // One unit beside slot 5: about one unit more than the two boxes, ratio near 1.
    P().AddWakeBox(WakeBox(502, 0, 0, 503, 1, 1), false);
    EXPECT_EQ(P().GetNumWakeBoxes(), 32);
    EXPECT_EQ(P().GetWakeBox(5).box, mBox(mVec3(499.99f, -0.01f, -0.01f), mVec3(503.01f, 1.01f, 1.01f)));
    // Far from every slot: dropped, nothing changes.
    P().AddWakeBox(WakeBox(10000, 0, 0, 10001, 1, 1), false);
    EXPECT_EQ(P().GetNumWakeBoxes(), 32);
    for (int i = 0; i < 32; ++i) {
        EXPECT_TRUE(P().GetWakeBox(i).IsValid()) << i;
        if (i != 5) {
            EXPECT_EQ(P().GetWakeBox(i).box, Grown(WakeBox(100.0f * i, 0, 0, 100.0f * i + 1, 1, 1))) << i;
        }
    }
}

TEST_F(eWakeBoxTest, DisablingTwiceNeedsTwoEnablesBeforeBoxesAreTaken) {
    P().EnableWakeBoxes(false);
    P().EnableWakeBoxes(false);
    P().EnableWakeBoxes(true);
    P().AddWakeBox(WakeBox(0, 0, 0, 1, 1, 1), false);
    EXPECT_EQ(P().GetNumWakeBoxes(), 0);
    P().EnableWakeBoxes(true);
    P().AddWakeBox(WakeBox(0, 0, 0, 1, 1, 1), false);
    EXPECT_EQ(P().GetNumWakeBoxes(), 1);
}

}  // namespace
