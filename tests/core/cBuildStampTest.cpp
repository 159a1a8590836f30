// Build stamps: the build id from the build time, the stamp texts and the
// build-information field.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/cBuildStamp.h"

namespace {

struct IdCase {
    const char* time;
    unsigned int id;
};

const IdCase kIds[] = {
    {"11:13:56", 111357},
    {"11:13:57", 111357},  // already odd
    {"00:00:00", 1},
    {"23:59:59", 235959},
    {"08:05:04", 80505},   // a leading zero drops out of the number
};

TEST(cBuildStamp, BuildIdIsTheTimeDigitsMadeOdd) {
    for (const IdCase& c : kIds) EXPECT_EQ(cBuildIdFromTime(c.time), c.id) << c.time;
}

TEST(cBuildStamp, BuildIdReadsAtMostSixDigits) {
    EXPECT_EQ(cBuildIdFromTime("12:34:56:78"), 123457u);
    EXPECT_EQ(cBuildIdFromTime(""), 1u);
    EXPECT_EQ(cBuildIdFromTime(nullptr), 1u);
}

TEST(cBuildStamp, BuildIdComesFromThisBuildsTime) {
    // 'hh:mm:ss', taken apart here by position.
    const char* t = s_sBuildTime;
    ASSERT_EQ(strlen(t), 8u);
    unsigned int expected = 0;
    for (int i : {0, 1, 3, 4, 6, 7}) expected = expected * 10 + static_cast<unsigned int>(t[i] - '0');
    EXPECT_EQ(cGetBuildId(), expected | 1u);
    EXPECT_EQ(cGetBuildId() & 1u, 1u);
}

TEST(cBuildStamp, TimeStampIsDateThenTime) {
    std::string stamp = cGetBuildDateTime();
    ASSERT_EQ(stamp.size(), 20u);  // 'Mmm dd yyyy hh:mm:ss'
    EXPECT_NE(std::string("JanFebMarAprMayJunJulAugSepOctNovDec").find(stamp.substr(0, 3)), std::string::npos);
    EXPECT_EQ(stamp[3], ' ');
    EXPECT_EQ(stamp[11], ' ');
    EXPECT_EQ(stamp.substr(12), s_sBuildTime);
}

TEST(cBuildStamp, BuildInfoIsFortyBlanksBehindTheTag) {
    EXPECT_EQ(strlen(s_sBuildInfo), 53u);
    EXPECT_EQ(std::string(s_sBuildInfo, 13), "ZLXBuildInfo:");
    EXPECT_EQ(std::string(cGetBuildInfo()), std::string(40, ' '));
}

}  // namespace
