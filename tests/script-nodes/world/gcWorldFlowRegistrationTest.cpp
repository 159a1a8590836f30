// The type records of the cinematic, movie, sound and loading nodes, in one table:
// class name, display name, type id, parent, alignment and flags as registered.
#include <gtest/gtest.h>

#include "core/cType.h"
#include "tests/support/NodeHarness.h"

namespace {

TEST(gcWorldFlowNodes, RegistrationTable) {
    // Parents: 107 action, 108 value.
    const nodeharness::NodeRow rows[] = {
        {"gcDoPlayCinematic", "Play Cinematic", 362, 107, 4, 0, 5, 6, nullptr, 0},
        {"gcDoPlayMovie", "Play Movie", 338, 107, 4, 0, 1, 6, nullptr, 0},
        {"gcDoPlay2dSound", "Play 2D Sound", 249, 107, 4, 0x80, 8, 12, nullptr, 0},
        {"gcDoAudioBusOp", "Sound Group Op", 780, 107, 4, 0x80, 2, 6, nullptr, 0},
        {"gcDoLoadMap", "Load Map", 178, 107, 4, 0, 6, 9, nullptr, 0},
        {"gcDoLoadRegionSet", "Load Region Set", 180, 107, 4, 0, 3, 6, nullptr, 0},
        {"gcDoObjectLoad", "Object Load", 586, 107, 4, 0, 1, 3, nullptr, 0},
        {"gcValLoading", "Loading", 400, 108, 4, 0, 2, 2, nullptr, 0},
    };
    for (const auto& row : rows) nodeharness::CheckRegistration(row);
    // The two flagged actions carry exactly 0x80; the others none.
    EXPECT_EQ(cType::GetTypeFromId(249)->GetFlags(), 0x80u);
    EXPECT_EQ(cType::GetTypeFromId(362)->GetFlags(), 0u);
}

}  // namespace
