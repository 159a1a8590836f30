// Build stamps taken when this unit is compiled.
#include "core/cBuildStamp.h"

const char* const s_sTimeStamp = __DATE__ " " __TIME__;
const char* const s_sBuildTime = __TIME__;
// Computed at compile time, so it is valid before any static initialiser runs.
const unsigned int s_nBuildId = cBuildIdFromTime(__TIME__);

#define BUILD_INFO_TEXT "ZLXBuildInfo:" "                                        "
static_assert(sizeof BUILD_INFO_TEXT == 13 + 40 + 1, "tag and a 40-character field");

// Kept in the image even though nothing here reads past the tag: a release tool
// finds the tag and writes the field.
__attribute__((used)) const char s_sBuildInfo[54] = BUILD_INFO_TEXT;

unsigned int cGetBuildId() { return s_nBuildId; }

const char* cGetBuildDateTime() { return s_sTimeStamp; }

const char* cGetBuildInfo() { return s_sBuildInfo + 13; }
