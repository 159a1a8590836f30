// Writers of the renderer's data: reference records, render passes, material types,
// surface descriptions and render buffers, render entries (bins, quads, custom
// operations), renderers, renderer light sets and the renderer configuration, each
// in any of the block versions the engine reads.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/lib/DataFileWriter.h"

namespace render {

using fixture::DataFileWriter;

constexpr uint32_t kRenderPassTypeId = 703807834u;
constexpr uint32_t kRenderPassGroupTypeId = 740828979u;
constexpr uint32_t kRendererTypeId = 899798147u;
constexpr uint32_t kRendererGroupTypeId = 734288000u;
constexpr uint32_t kRendererLightSetTypeId = 1350466978u;
constexpr uint32_t kRendererConfigTypeId = 633;
constexpr uint32_t kRenderBufferSurfaceTypeId = 1460921744u;
constexpr uint32_t kRenderBufferTypeId = 3668687023u;
constexpr uint32_t kRenderBinTypeId = 2182574475u;
constexpr uint32_t kRenderQuadTypeId = 572879500u;
constexpr uint32_t kRenderCustomOpTypeId = 2480604509u;
constexpr uint32_t kMaterialTypeTypeId = 2348584472u;
constexpr uint32_t kMaterialTypeId = 16;
constexpr uint32_t kGeomTemplateTypeId = 32;
constexpr uint32_t kCameraEffectTypeId = 97;
constexpr uint32_t kCameraEffectLayerTypeId = 43;

// A reference to an object by type and GUID (record version 2). A type of 0 is the
// null reference.
struct Ref {
    uint32_t type = 0;
    uint32_t a = 0;
    uint32_t b = 0;
    bool loadNow = false;
    uint32_t memorySize = 0;
};
void WriteRef(DataFileWriter& w, const Ref& ref, bool packed = false);

// Something written in its place: an owned record (type id and block) or a group.
using Record = std::function<void(DataFileWriter&)>;

struct PassDesc {
    std::string name = "Pass";
    std::vector<bool> switches;
};
// The pass's block (versions 1 and 2).
void WriteRenderPass(DataFileWriter& w, const PassDesc& pass, uint32_t version = 2);

struct MaterialTypeDesc {
    std::string name = "Type";
    std::vector<bool> passSwitches;
    int32_t value = 3;
    bool flag = false;
};
// The material type's block in its latest version (4).
void WriteMaterialType(DataFileWriter& w, const MaterialTypeDesc& type);

struct SurfaceDesc {
    std::string name = "Surface";
    int32_t kind = 0;
    int32_t format = 0;
    int32_t option = 0;
    bool optionSwitch = false;
    int32_t slot = 21;
    uint32_t extraFlags = 0;
    uint32_t key = 0;
};
Record SurfaceRecord(const SurfaceDesc& surface, uint32_t version = 2);

struct BufferDesc {
    std::string name = "Buffer";
    uint32_t colorKeys[4] = {};
    uint32_t depthKey = 0;
    uint32_t key = 0;
};
Record BufferRecord(const BufferDesc& buffer);

struct EntryDesc {
    std::string name = "Entry";
    uint32_t output = 0;
    uint32_t reserved = 0xFFFF0000u;
    int32_t reserved2 = 0;
    uint32_t clearFlags = 0;
    bool useContextColor = false;
    uint32_t clearColor = 0;
    float clearDepth = 1.0f;
    uint8_t clearStencil = 0;
    bool forceWireframe = false;
    bool allowWireframe = true;
};

struct BinDesc {
    EntryDesc entry;
    Ref materialType;
    Ref pass;
    Ref layer;
    Ref preQuad;
    Ref postQuad;
    float occluderRange = 4096.0f;
    bool drawOccluders = false;
    bool decalDepthBias = false;
    bool depthBias = false;
    bool flagA = false;
    bool flagB = false;
    uint32_t excludedFlags = 0;
    int32_t materialCount = 0;
    Ref material;
    std::vector<Ref> materials;
    std::vector<Ref> materialTypes;
    bool replaceTextures = false;
    std::vector<Ref> textures;
    std::vector<bool> switches;  // six are written before version 16
};
// A render bin in any block version 1 to 18 (the entry block from 12, the older
// inline fields before).
Record BinRecord(const BinDesc& bin, uint32_t version = 18, uint32_t entryVersion = 3);

struct QuadDesc {
    EntryDesc entry;
    std::vector<Ref> materials;
};
Record QuadRecord(const QuadDesc& quad, uint32_t entryVersion = 3);

struct CustomOpDesc {
    EntryDesc entry;
    int32_t operation = 2;
};
Record CustomOpRecord(const CustomOpDesc& op, uint32_t entryVersion = 3);

struct RendererDesc {
    std::string name = "Renderer";
    std::vector<Record> surfaces;
    std::vector<Record> buffers;
    std::vector<Record> entries;
    Ref lightSet;
    Ref shadowRenderer;
    Ref secondShadowRenderer;
    std::vector<Ref> subRenderers;
    Ref materialTypes[2];
    bool drawSubCullsFirst = false;
    // References the older versions hold and the engine drops.
    Ref dropped;
};
// The renderer's block in any version 1 to 12.
void WriteRenderer(DataFileWriter& w, const RendererDesc& renderer, uint32_t version = 12);

// The forty-one materials of a light set, in declaration order.
struct LightSetDesc {
    std::string name = "LightSet";
    Ref materials[41];
    Ref dropped;  // the six references versions 1 and 2 hold
};
void WriteLightSet(DataFileWriter& w, const LightSetDesc& set, uint32_t version = 5);

struct RendererConfigDesc {
    std::string name = "RendererConfig";
    bool flatCull = false;
    bool occlusionEnabled = true;
    float occluderRange = 250.0f;
    std::vector<Ref> passes;
    std::vector<Ref> renderers;
    std::vector<float> variableDefaults;
    Ref variableEnum;
    Ref renderer[4];
    Ref defaultPass;
    Ref defaultMaterialType;
    Ref defaultEnvironment;
    Ref defaultSky;
    Ref lightLayers[3];
    Ref specialMaterials[12];  // declaration order; the writer keeps the file's
    Ref shadowTextures[2];
    Ref sunTemplates[4];  // sun types 1 to 4
    Ref frameRateMaterial;
    Ref debugFont;
    Ref extra89;  // the reference only version 89 holds
    Ref textures[3];
    std::vector<Ref> textureList;
    int32_t meshCount = 0;  // the entries of both tables written (nulls past the lists)
    std::vector<Ref> meshTable[2];
    std::vector<Ref> geomTemplates;  // versions 89 to 91 write the first (or null)
    Ref furtherMaterials[2];
    Ref furtherMaterialType;
    int32_t unnamed = 1;
    Ref cursor;
    std::vector<Record> groups;  // each writes its presence byte and what follows
};
// The configuration's block in any version 89 to 99.
void WriteRendererConfig(DataFileWriter& w, const RendererConfigDesc& config, uint32_t version = 99);

struct CameraEffectDesc {
    std::string name = "Effect";
    std::vector<Ref> layers;  // each layer's material
    bool hidden = false;
};
// The camera effect's block (version 5) with its layers (version 4).
void WriteCameraEffect(DataFileWriter& w, const CameraEffectDesc& effect);

}  // namespace render
