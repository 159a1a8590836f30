// When this build was made, its id, and the build-information field a release
// tool may fill in after linking.
#pragma once

// 'Mmm dd yyyy hh:mm:ss'.
extern const char* const s_sTimeStamp;
// 'hh:mm:ss'.
extern const char* const s_sBuildTime;
// Derived from the build time; save files and the network version carry it.
extern const unsigned int s_nBuildId;
// "ZLXBuildInfo:" followed by a 40-character field (all blanks here).
extern const char s_sBuildInfo[54];

// The digits of 'hh:mm:ss' read as the decimal number hhmmss, made odd:
// "11:13:56" gives 111357. Reads at most six digits; other characters are skipped.
constexpr unsigned int cBuildIdFromTime(const char* time) {
    unsigned int id = 0;
    int digits = 0;
    for (; time && *time && digits < 6; ++time) {
        if (*time >= '0' && *time <= '9') {
            id = id * 10 + static_cast<unsigned int>(*time - '0');
            ++digits;
        }
    }
    return id | 1u;
}

unsigned int cGetBuildId();
const char* cGetBuildDateTime();
// The 40 characters behind the tag.
const char* cGetBuildInfo();
