// Writers of material data: property records of every kind, render states,
// texture-coordinate generators, templates, materials, layers and sets, each in the
// block versions the engine reads.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/lib/RenderWriter.h"

namespace render {

constexpr uint32_t kMaterialTemplateTypeId = 3776653898u;
constexpr uint32_t kMaterialLayerTypeId = 622;
constexpr uint32_t kMaterialSetTypeId = 35;
constexpr uint32_t kMaterialRenderStateTypeId = 532653206u;
constexpr uint32_t kTexCoordGenTypeId = 3205281654u;
constexpr uint32_t kPropertyVec1TypeId = 621;
constexpr uint32_t kPropertyVec2TypeId = 620;
constexpr uint32_t kPropertyVec3TypeId = 619;
constexpr uint32_t kPropertyVec4TypeId = 618;
constexpr uint32_t kPropertyColorTypeId = 617;
constexpr uint32_t kPropertyDataGraphTypeId = 695402208u;
constexpr uint32_t kPropertyColorGraphTypeId = 4042032560u;
constexpr uint32_t kPropertyTextureTypeId = 615;
constexpr uint32_t kPropertyTexGenTypeId = 3857532420u;
constexpr uint32_t kPropertyRendererVariableTypeId = 786;

// One property of any kind: the fields the kind's type id writes are used.
struct PropertyDesc {
    uint32_t type = kPropertyVec1TypeId;
    uint16_t id = 0;
    uint8_t auxiliary = 0;
    uint8_t discriminator = 0;
    uint32_t version = 1;      // the kind's block (Vec1: 1 or 2)
    uint32_t baseVersion = 3;  // the base block
    std::vector<float> floats;  // Vec1: value, minimum, maximum; VecN: N values
    uint32_t color = 0xFFFFFFFFu;
    Ref ref;                    // graph, texture or enumeration
    uint32_t subHandle = 0;     // renderer variable
    Record gen;                 // texture-coordinate generator, or none
};
Record PropertyRecord(const PropertyDesc& p);

struct RenderStateDesc {
    int32_t blend = 0;
    int32_t cull = 0;
    int32_t depth = 2;
    uint16_t overrides = 0;
    uint16_t cullFlags = 1;
    uint16_t flags = 0;
    uint8_t alphaRef = 64;
};
Record RenderStateRecord(const RenderStateDesc& s);

struct TexGenChannel {
    int32_t wave = 0;
    float value = 0.0f;
    Ref curve;
};
struct TexGenDesc {
    int32_t mode = 0;
    uint8_t columns = 1, rows = 1, first = 0, start = 0, last = 0, fps = 1;
    // Offset U, offset V, scale U, scale V, rotation.
    TexGenChannel channels[5] = {{}, {}, {0, 1.0f, {}}, {0, 1.0f, {}}, {}};
};
Record TexGenRecord(const TexGenDesc& g, uint32_t version = 2);

struct TemplateDesc {
    std::string name = "Template";
    Record state;  // none: the record holds no object
    Ref materialType;
    uint16_t valueA = 1, valueB = 1;
    bool engineTime = false;
    uint8_t byteA = 0, byteB = 0;
    bool flagC = false;
    uint16_t materialCount = 0;
    uint32_t revision = 0;
    uint32_t platformVersion = 1;  // 0: an empty block of version 0
    std::vector<Record> properties;
};
// Versions 1 to 3.
void WriteMaterialTemplate(DataFileWriter& w, const TemplateDesc& t, uint32_t version = 3);

struct StageDesc {
    int32_t kind = 0;
    Ref texture;
    Record gen;
};
struct MaterialDesc {
    std::string name = "Material";
    Ref materialTemplate;
    std::vector<Ref> extras;
    Ref layer;
    std::vector<Record> properties;
    Record state;
    uint32_t platformVersion = 1;  // 0: an empty block of version 0
    int32_t lightingMode = 1;
    uint32_t colors[3] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    int32_t colorBytes[3] = {0, 0, 0};
    StageDesc stages[3];
};
// Versions 1 to 17 (up to 15 only the cObject block).
void WriteMaterial(DataFileWriter& w, const MaterialDesc& m, uint32_t version = 17);

struct LayerDesc {
    std::string name = "Layer";
    int32_t priority = 0;
    Record state;
};
// Versions 1 to 5.
void WriteMaterialLayer(DataFileWriter& w, const LayerDesc& l, uint32_t version = 5);

void WriteMaterialSet(DataFileWriter& w, const std::string& name, const std::vector<Ref>& materials);

}  // namespace render
