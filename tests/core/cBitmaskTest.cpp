// cBitmask: a plain 32-bit value; bits outside 0..31 are never touched.
#include <gtest/gtest.h>

#include "core/cBitmask.h"

namespace {

TEST(cBitmask, SetsAndClearsSingleBits) {
    cBitmask m;
    EXPECT_EQ(m.Get(), 0u);
    // Uses the lowest and highest valid positions, which together give 0x80000001.
    m.SetBit(0);
    m.SetBit(31);
    EXPECT_EQ(m.Get(), 0x80000001u);
    EXPECT_TRUE(m.IsSet(31));
    EXPECT_FALSE(m.IsSet(30));
    m.ClearBit(0);
    EXPECT_EQ(m.Get(), 0x80000000u);
}

TEST(cBitmask, BitsOutsideTheWordAreIgnored) {
    cBitmask m(0xFFFFFFFFu);
    // If positions wrapped at 32, then -1, 32 and 40 would hit bits 31, 0 and 8. Clearing is tried
    // on a full mask and setting on an empty one, where a stray change shows.
    for (int bit : {-1, 32, 40}) {
        EXPECT_FALSE(m.IsSet(bit)) << bit;
        m.ClearBit(bit);
        EXPECT_EQ(m.Get(), 0xFFFFFFFFu) << bit;
    }
    cBitmask z;
    z.SetBit(32);
    z.SetBit(-1);
    EXPECT_EQ(z.Get(), 0u);
}

TEST(cBitmask, CopiesAsAValueAndMeetsOtherMasks) {
    cBitmask a(0x0F0u);
    cBitmask b = a;
    b.SetBit(0);
    EXPECT_EQ(a.Get(), 0x0F0u);  // the copy is independent
    // Shares bit 4 with 0x0F0, while 0x00F shares none.
    EXPECT_TRUE(a.Intersects(cBitmask(0x010u)));
    EXPECT_FALSE(a.Intersects(cBitmask(0x00Fu)));
    EXPECT_FALSE(cBitmask().Intersects(cBitmask(0xFFFFFFFFu)));
    a = b;
    EXPECT_TRUE(a == b);
}

}  // namespace
