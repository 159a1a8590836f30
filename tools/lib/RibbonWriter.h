// Writes geom trail and geom curve templates as the engine reads them: the
// template's block around the dynamic-geom template's, then the fields of the
// block's version in stored order.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/lib/DataFileWriter.h"

namespace ribbon {

constexpr uint32_t kTrailTemplateTypeId = 53;
constexpr uint32_t kTrailTypeId = 52;
constexpr uint32_t kCurveTemplateTypeId = 467;
constexpr uint32_t kCurveTypeId = 468;

struct Trail {
    uint32_t version = 3;
    std::string name = "Trail";
    uint32_t materialType = 0;  // 0: the null reference
    uint32_t materialGuid[2] = {0, 0};
    int32_t ribbonMode = 0;
    int32_t segments = 8;
    int32_t subdivisions = 3;
    float width = 0.25f;
    float tailFade = 0.1f;
    float headFade = 0.1f;     // version 3
    int32_t textureMode = 0;   // version 3; older versions store repeat (mode 0) as a bool
    bool repeat = true;        // versions 1 and 2
    int32_t interpolation = 0; // version 3
    int32_t fadeInTicks = 0;   // versions 2 and 3
};

struct Curve {
    uint32_t version = 5;
    std::string name = "Curve";
    uint32_t materialType = 0;
    uint32_t materialGuid[2] = {0, 0};
    int32_t segments = 10;
    float width = 0.25f;
    bool tileByLength = true;
    float startTangent = 1.0f, endTangent = 1.0f;
    float jitter = 0.0f, noise = 0.0f;
    int32_t noisePeriodTicks = 0;
    float textureLength = 1.0f;  // from version 2
    bool taper = false;          // from version 3
    float taperPercent = 0.0f;
    int32_t taperEnd = 1;
    int32_t shape = 0;           // from version 4
    float headFade = 0.0f, tailFade = 0.0f;  // from version 5
};

void WriteTrailBlock(fixture::DataFileWriter& w, const Trail& t);
std::vector<uint8_t> TrailFile(const Trail& t);
void WriteCurveBlock(fixture::DataFileWriter& w, const Curve& c);
std::vector<uint8_t> CurveFile(const Curve& c);

}  // namespace ribbon
