// The normal table filled before main: the poles, entries worked out by hand from
// the spiral, and every entry close to unit length.
#include <gtest/gtest.h>

#include "platform/eNormalTable.h"

namespace {

TEST(eNormalTable, FilledBeforeMain) { EXPECT_TRUE(eNormalTable::s_bInitialized); }

TEST(eNormalTable, EntriesFollowTheSpiral) {
    // z = -1 + 2i/255, angle 32 pi i / 255, radius sqrt(1 - z^2), times 64 and
    // truncated toward zero. For i = 1: z = -0.99216 (-63.50), r = 0.12501,
    // angle 0.39424 (cos 0.92327, sin 0.38411): x = 7.39, y = 3.07.
    struct Case {
        int i;
        signed char x, y, z;
    };
    const Case cases[] = {
        {0, 0, 0, -64},      // south pole
        {1, 7, 3, -63},
        {64, 55, 5, -31},    // z = -0.49804 (-31.87), r = 0.86715, angle 25.231
        {127, 62, -12, 0},   // z = -0.00392 (-0.25): truncated to 0
        {200, -50, -15, 36}, // z = 0.56863 (36.39), r = 0.82260, angle 78.848
        {255, 0, 0, 64},     // north pole; sin of 32 pi is not quite 0, r is
    };
    for (const Case& c : cases) {
        EXPECT_EQ(eNormalTable::s_normalTable[c.i][0], c.x) << c.i;
        EXPECT_EQ(eNormalTable::s_normalTable[c.i][1], c.y) << c.i;
        EXPECT_EQ(eNormalTable::s_normalTable[c.i][2], c.z) << c.i;
    }
}

TEST(eNormalTable, EveryEntryIsNearlyUnitLength) {
    // Truncation moves each component by less than one step of 1/64, so the length
    // stays above 64 - sqrt(3) > 62.
    for (int i = 0; i < eNormalTable::kNumNormals; ++i) {
        const int x = eNormalTable::s_normalTable[i][0];
        const int y = eNormalTable::s_normalTable[i][1];
        const int z = eNormalTable::s_normalTable[i][2];
        const int lengthSquared = x * x + y * y + z * z;
        EXPECT_LE(lengthSquared, 64 * 64) << i;
        EXPECT_GE(lengthSquared, 62 * 62) << i;
    }
}

}  // namespace
