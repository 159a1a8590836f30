// Writers of texture records: the root's fields, texture maps with their platform
// block of image bytes, cube maps, frame-buffer, instance and internal textures,
// procedural textures and cubes, reflection and off-screen textures, each in any
// block version the engine reads.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/lib/DataFileWriter.h"
#include "tools/lib/RenderWriter.h"

namespace render {

using fixture::DataFileWriter;

constexpr uint32_t kTextureMapTypeId = 12;
constexpr uint32_t kCubeMapTypeId = 644;
constexpr uint32_t kFrameBufferTextureTypeId = 313;
constexpr uint32_t kInstanceTextureTypeId = 641;
constexpr uint32_t kInternalTextureTypeId = 749;
constexpr uint32_t kTextureGroupTypeId = 11;
constexpr uint32_t kProceduralTextureTypeId = 640;
constexpr uint32_t kProceduralCubeTypeId = 642;
constexpr uint32_t kReflectionTextureTypeId = 288;
constexpr uint32_t kOffscreenTextureTypeId = 0x85D09245u;

struct TextureDesc {
    std::string name = "Texture";
    uint16_t objectFlags = 0;
    int8_t wrap = 1;
    int8_t filter = 1;
    int16_t width = 0;
    int16_t height = 0;
};
// The eTexture block (version 3).
void WriteTextureBlock(DataFileWriter& w, const TextureDesc& t);

struct TextureMapDesc {
    TextureDesc texture;
    int32_t format = 0;
    bool furtherFlag = false;
    bool mipMapped = true;
    bool levelNamesInUse = false;
    std::vector<std::string> levelNames;
    // The platform block: its version (0 writes an empty block of version 0, -1
    // none at all), the present byte, the size words and the image bytes.
    int32_t platformVersion = 1;
    bool present = true;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t levels = 1;
    std::vector<uint8_t> image;  // both images one after the other for format 1
    int64_t dataSize = -1;       // the stored size word; -1: the image's size
};
// The texture map's block in any version 4 to 7.
void WriteTextureMap(DataFileWriter& w, const TextureMapDesc& t, uint32_t version = 7);

struct CubeMapDesc {
    TextureDesc texture;
    int32_t format = 0;
    bool mipMapped = true;
};
void WriteCubeMap(DataFileWriter& w, const CubeMapDesc& t);
void WriteFrameBufferTexture(DataFileWriter& w, const TextureDesc& t);
void WriteInstanceTexture(DataFileWriter& w, const TextureDesc& t, int32_t selector);
// Versions 1 and 2.
void WriteInternalTexture(DataFileWriter& w, int32_t width, int32_t height, int32_t format, int32_t count,
                          uint32_t version = 2);

struct ProceduralDesc {
    TextureDesc texture;
    Ref material;
    bool persistent = false;
    int32_t sizeMode = 0;
    int32_t shift = 0;  // procedural textures only
    Ref source;
    int32_t colorFormat = 1;
    int32_t depth = 0;  // the depth format from version 5, the old depth code before
    uint32_t clearColor = 0;
    bool instanceOutput = false;  // the single byte of version 2 (of version 1 for a cube)
    bool clearColour = false;     // the two bytes of versions 4 and 5
    bool clearDepth = false;
    uint32_t clearFlags = 0;  // from version 6
};
// Versions 1 to 6.
void WriteProceduralTexture(DataFileWriter& w, const ProceduralDesc& t, uint32_t version = 6);
void WriteProceduralCube(DataFileWriter& w, const ProceduralDesc& t, uint32_t version = 6);
// Version 3.
void WriteReflectionTexture(DataFileWriter& w, const TextureDesc& t, float nx, float ny, float nz, float offset);
// Version 1.
void WriteOffscreenTexture(DataFileWriter& w, const TextureDesc& t);

}  // namespace render
