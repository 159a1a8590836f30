// Writes light data as the engine reads it: light type templates of the six kinds
// in any of their versions, light templates, and light instances with their owned
// light record.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/lib/DataFileWriter.h"

namespace light {

constexpr uint32_t kOmniTemplateId = 627;
constexpr uint32_t kSpotTemplateId = 631;
constexpr uint32_t kSpotOmniTemplateId = 0x73CEB6A4u;
constexpr uint32_t kSunTemplateId = 744;
constexpr uint32_t kSurfaceTemplateId = 746;
constexpr uint32_t kOccluderTemplateId = 0x8B6F5A94u;
constexpr uint32_t kLightTemplateId = 0x001553E3u;
constexpr uint32_t kLightInstanceId = 0x5E8A5E00u;
constexpr uint32_t kOmniLightId = 628;
constexpr uint32_t kSpotLightId = 632;
constexpr uint32_t kSunLightId = 745;
constexpr uint32_t kTextureId = 12;  // a texture map
constexpr uint32_t kDataGraphId = 13;
constexpr uint32_t kColorGraphId = 21;

// A reference record's target; type 0 is the null record. An external target
// loaded now is read from its own file with the referring object.
struct Ref {
    uint32_t type = 0, a = 0, b = 0;
    bool loadNow = false;
};
void WriteRef(fixture::DataFileWriter& w, const Ref& ref);

// The dynamic geom template block (version 3) around the geom template block.
void WriteDynamicGeomTemplate(fixture::DataFileWriter& w, const std::string& name);
// The light type template block with the dynamic geom template block inside.
void WriteLightTypeTemplate(fixture::DataFileWriter& w, const std::string& name, uint32_t version = 23,
                            uint32_t value = 0xFFFFFFFFu, bool dynamicCastersOnly = false);

// One kind's block; fields the version lacks are left out, those it drops are
// written as the given filler.
struct Shadow {
    int32_t type = 0;
    bool soft = false;
    int32_t size = 128;
    float bias[2] = {-0.001f, 0.4f};
};
struct TypeTemplate {
    uint32_t typeId = kOmniTemplateId;
    uint32_t version = 8;
    std::string name = "Type";
    Shadow shadow;
    Shadow second;  // the omni part of a spot-omni template
    bool orthographic = false;
    Ref texture;
    // Sun.
    std::vector<float> splits;
    std::vector<float> minRadius;
    std::vector<bool> occluders;
    float overlap = 16.0f, backoff = 512.0f;
    std::vector<float> extra[2];
    bool singleBuffer = false;
};
void WriteTypeTemplateBlock(fixture::DataFileWriter& w, const TypeTemplate& t);

// The parameters a light template and a light instance share.
struct Params {
    Ref typeTemplate;
    int32_t lightType = 0;
    int32_t blendMode = 0;
    uint32_t argb = 0xFFFFFFFFu;
    float floats[9] = {1.0f, 4.0f, 0.05f, 1.0f, 4.0f, 0.05f, 0.5f, 0.5f, 90.0f};
    bool noSpecular = false;
    Ref texture, intensityGraph, colorGraph;
    bool randomStart = true;
    float texScale[2] = {1.0f, 1.0f};
};
void WriteLightTemplateBlock(fixture::DataFileWriter& w, const Params& p, uint32_t version = 1);

// A light kind's record: type id, the kind's block, the eLight block of the version
// (the frame's position in version 2) around the dynamic geom block. Type 0xFFFFFFFF
// writes no object.
struct LightRecord {
    uint32_t typeId = kOmniLightId;
    uint32_t lightVersion = 2;
    float position[3] = {0.0f, 0.0f, 0.0f};
};
struct Instance {
    uint32_t version = 2;
    std::string name = "Lamp";
    Params params;
    uint32_t groups = 0;
    bool initiallyActive = true;
    bool scriptControllable = false;
    LightRecord light;
};
void WriteLightInstanceBlock(fixture::DataFileWriter& w, const Instance& i);

// The game's light instance block (versions 1 to 13): version 13 wraps the light
// instance block (version 2); older versions hold the same fields in their earlier
// layout. `blends` is version 10's bool for blend mode 1.
void WriteGameLightInstanceBlock(fixture::DataFileWriter& w, uint32_t version, const Instance& i, bool blends = false);
constexpr uint32_t kGameLightInstanceId = 636;

// A whole data file holding one block.
std::vector<uint8_t> File(const std::function<void(fixture::DataFileWriter&)>& block);

}  // namespace light
