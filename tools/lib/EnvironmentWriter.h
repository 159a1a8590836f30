// Writers of the surroundings' data: skies and sky geom templates, environments,
// light-probe trees and environment maps, in any block version, valid or not (a
// probe tree takes whatever links it is given).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/lib/RenderWriter.h"

namespace render {

constexpr uint32_t kSkyTypeId = 442;
constexpr uint32_t kSkyGeomTemplateTypeId = 443;
constexpr uint32_t kEnvironmentTypeId = 794;
constexpr uint32_t kProbeTreeTypeId = 748;
constexpr uint32_t kEnvironmentMapTypeId = 74;

// The sky block: the object block, the geom template, the scale.
void WriteSky(DataFileWriter& w, uint32_t version, const std::string& name, const Ref& geomTemplate, float scale);
// The sky geom template block (no object block): template, flag, offset, values.
void WriteSkyGeomTemplate(DataFileWriter& w, uint32_t version, const Ref& geomTemplate, bool flag,
                          const float offset[3], const float values[3]);

struct EnvironmentDesc {
    uint32_t version = 9;
    std::string name = "Environment";
    Ref sky;
    uint32_t colour1 = 0xFF333333u, colour2 = 0xFF333333u, colour3 = 0xFF000000u;
    // Before version 7 only whether it is 0 is stored (one byte).
    int32_t sunType = 0;
    float sunHeading = 45.0f, sunPitch = -70.0f, sunIntensity = 1.0f;
    uint32_t sunColour = 0x0FFFF0D0u;
    bool fog = false;
    float fogNear = 20.0f, fogFar = 200.0f;
    uint32_t fogColour = 0xFFFFFFFFu;
    Ref dropped;  // versions 6 and 7
    Ref textures[4];
};
void WriteEnvironment(DataFileWriter& w, const EnvironmentDesc& d);

struct ProbeNodeDesc {
    float split = 0.0f;
    uint16_t axis = 3;
    uint32_t above = 0;  // a leaf's first probe; 16 bits in version 3
    uint16_t below = 0;  // a leaf's probe count
};
struct ProbeDesc {
    float position[3] = {0, 0, 0};
    float colour[4] = {1, 1, 1, 1};  // version 5 stores three
    float corners[4] = {0, 0, 0, 0};
};
struct ProbeTreeDesc {
    uint32_t version = 6;
    std::vector<ProbeNodeDesc> nodes;
    std::vector<ProbeDesc> probes;
    float spacing = 2.0f;
    // An owned object's record, or none.
    Record owned;
};
// The probe tree block (no type id in front).
void WriteProbeTree(DataFileWriter& w, const ProbeTreeDesc& d);

// The environment map block: the object block and the position.
void WriteEnvironmentMap(DataFileWriter& w, uint32_t version, const std::string& name, float x, float y, float z);

}  // namespace render
