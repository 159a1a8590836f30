// Writers of texture records, field by field in the order the engine reads them.
#include "tools/lib/TextureWriter.h"

namespace render {

namespace {

// Writes texture records straight into the given writer as nested versioned blocks, without their
// type numbers. The root's fields come from WriteTextureBlock; most kinds reach it through this
// version 1 wrapper, the instance texture embeds it directly, and the internal texture has no root
// block.
void Texture2D(DataFileWriter& w, const TextureDesc& t) {
    w.Begin(1);
    WriteTextureBlock(w, t);
    w.End();
}

void Procedural(DataFileWriter& w, const ProceduralDesc& t, uint32_t version, bool cube) {
    w.Begin(version);
    Texture2D(w, t.texture);  // the cube's parent block has the same form
    WriteRef(w, t.material);
    w.U8(t.persistent ? 1 : 0).S32(t.sizeMode);
    // The cube form has no shift word, so the value is dropped there.
    if (!cube) w.S32(t.shift);
    WriteRef(w, t.source);
    w.S32(t.colorFormat).S32(t.depth).U32(t.clearColor);
    // The test is for equality: the byte exists in just one version of each form. Version 3 has
    // neither this byte nor the later clear fields.
    if (version == (cube ? 1u : 2u)) w.U8(t.instanceOutput ? 1 : 0);
    if (version == 4 || version == 5) w.U8(t.clearColour ? 1 : 0).U8(t.clearDepth ? 1 : 0);
    if (version >= 6) w.U32(t.clearFlags);
    w.End();
}

}  // namespace

void WriteTextureBlock(DataFileWriter& w, const TextureDesc& t) {
    w.Begin(3);
    WriteObjectBlock(w, t.name, t.objectFlags);
    w.U8(static_cast<uint8_t>(t.wrap)).U8(static_cast<uint8_t>(t.filter)).S16(t.width).S16(t.height);
    w.End();
}

void WriteTextureMap(DataFileWriter& w, const TextureMapDesc& t, uint32_t version) {
    w.Begin(version);
    Texture2D(w, t.texture);
    w.S32(t.format);
    // This byte arrived later than the mip flag but is stored before it.
    if (version >= 7) w.U8(t.furtherFlag ? 1 : 0);
    w.U8(t.mipMapped ? 1 : 0);
    if (version >= 6) {
        // The count and the names are written even when the in-use byte is 0.
        w.U8(t.levelNamesInUse ? 1 : 0).S32(static_cast<int32_t>(t.levelNames.size()));
        for (const std::string& n : t.levelNames) w.Name(n);
    }
    // A negative version leaves the block out, while 0 opens and closes it with nothing inside.
    if (t.platformVersion >= 0) {
        w.Begin(static_cast<uint32_t>(t.platformVersion));
        if (t.platformVersion > 0) {
            w.U8(t.present ? 1 : 0);
            if (t.present) {
                // A dataSize of 0 or more replaces the size word alone: 100 with a 64-byte image
                // stores 100 and then 64 bytes.
                const uint32_t size = t.dataSize >= 0 ? static_cast<uint32_t>(t.dataSize)
                                                      : static_cast<uint32_t>(t.image.size());
                w.U32(t.width).U32(t.height).U32(t.levels).U32(size);
                if (!t.image.empty()) w.Raw(t.image.data(), t.image.size());
            }
        }
        w.End();
    }
    w.End();
}

void WriteCubeMap(DataFileWriter& w, const CubeMapDesc& t) {
    w.Begin(1).Begin(1);
    WriteTextureBlock(w, t.texture);
    // This closes just the inner block; the format and mip flag belong to the outer one.
    w.End().S32(t.format).U8(t.mipMapped ? 1 : 0);
    w.Begin(1).End();
    w.End();
}

void WriteFrameBufferTexture(DataFileWriter& w, const TextureDesc& t) {
    w.Begin(4);
    Texture2D(w, t);
    w.End();
}

void WriteInstanceTexture(DataFileWriter& w, const TextureDesc& t, int32_t selector) {
    w.Begin(1);
    WriteTextureBlock(w, t);
    w.S32(selector).End();
}

void WriteInternalTexture(DataFileWriter& w, int32_t width, int32_t height, int32_t format, int32_t count,
                          uint32_t version) {
    w.Begin(version).S32(width).S32(height).S32(format);
    // Version 1 drops the count, but the empty block below is written in either version.
    if (version >= 2) w.S32(count);
    w.Begin(1).End();
    w.End();
}

void WriteProceduralTexture(DataFileWriter& w, const ProceduralDesc& t, uint32_t version) {
    Procedural(w, t, version, false);
}

void WriteProceduralCube(DataFileWriter& w, const ProceduralDesc& t, uint32_t version) {
    Procedural(w, t, version, true);
}

void WriteReflectionTexture(DataFileWriter& w, const TextureDesc& t, float nx, float ny, float nz, float offset) {
    w.Begin(3);
    Texture2D(w, t);
    w.F32(nx).F32(ny).F32(nz).F32(offset).End();
}

void WriteOffscreenTexture(DataFileWriter& w, const TextureDesc& t) {
    w.Begin(1);
    Texture2D(w, t);
    w.End();
}

}  // namespace render
