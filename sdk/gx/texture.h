// Texture unit of the graphics stand-in: texel decoding of the formats the engine
// draws with, wrap, nearest/bilinear/mip filtering, the level of detail of a 2x2
// pixel quad, and a cache of decoded textures that invalidation keeps exact.
//
// Texture bytes come from outside the program and GX carries no lengths: a texture
// object is read only within GXGetTexBufferSize of its size, format and levels (a
// mipmap's run to level ceil(max LOD), or to 1 x 1), and only at integer texel
// positions already wrapped or clamped, so no coordinate and no texel value can move
// a read. Vertex and index arrays are the mesh readers' duty.
#pragma once
#include "sdk/gx.h"

namespace gxsw {

struct Texel {
    u8 r, g, b, a;
    friend bool operator==(Texel, Texel) = default;
};

// A depth texture (GX_TF_Z24X8) decodes its depth into red (bits 23-16), green
// (15-8) and blue (7-0); alpha holds the unused byte.
inline u32 DepthOf(Texel t) { return (u32(t.r) << 16) | (u32(t.g) << 8) | t.b; }

// Level of detail for one 2x2 pixel quad from the derivatives of the normalised
// coordinates (s, t in texture widths and heights) per screen pixel. Applies the
// object's bias, bias clamp, edge LOD and min/max LOD. Zero, huge, infinite or NaN
// derivatives give a defined answer without a floating-point trap.
float ComputeLod(const GXTexObj& obj, float dsdx, float dtdx, float dsdy, float dtdy);

// One filtered sample at normalised (s, t) and a level of detail from ComputeLod:
// magnification filter at LOD 0 and below, minification filter above. NaN and
// infinite coordinates saturate. A null image or a size of 0 (or above 1,024) is
// refused: the sample is transparent black. Formats, wraps and filters the engine
// never uses stop the program naming what was asked for.
Texel Sample(const GXTexObj& obj, float s, float t, float lod);

// The texture cache: GXInvalidateTexAll drops every decoded texture, a texture copy
// or a data-cache write-back over texture bytes drops those textures.
void InvalidateAll();
void InvalidateRange(const void* start, u32 size);

// --- Holding a decoded texture ---------------------------------------------------------
// A decoded texture: every level as RGBA texels in rows, kept alive by its holders
// after the cache drops it. Sample(obj, ...) finds one per call; a caller drawing many
// pixels with one texture may hold it instead.
// A level's rows lie `stride` (width + 1) texels apart and one more row follows the
// last: column `width` repeats column 0 and row `height` repeats row 0, so that on a
// repeated axis a texel's neighbour is always the next one, and a texel and the one
// after it, in its row and the next, can always be read together.
struct DecodedTexture {
    struct Level {
        u32 width, height, stride;
        const Texel* texels;
    };
    const u8* image;
    u32 bytes;  // GXGetTexBufferSize of what was decoded
    u16 width, height;
    u8 format;
    u8 levels;
    Level level[11];
};

// A counted hold on a decoded texture (no virtual calls: the stand-in and the
// programs differ in host RTTI); empty when a texture was refused.
class Texture {
public:
    Texture() = default;
    Texture(const Texture& other) : t_(other.t_) { Hold(t_); }
    Texture(Texture&& other) noexcept : t_(other.t_) { other.t_ = nullptr; }
    Texture& operator=(Texture other) noexcept {
        const DecodedTexture* t = t_;
        t_ = other.t_;
        other.t_ = t;
        return *this;
    }
    ~Texture() { Drop(t_); }

    const DecodedTexture* get() const { return t_; }
    const DecodedTexture& operator*() const { return *t_; }
    const DecodedTexture* operator->() const { return t_; }
    explicit operator bool() const { return t_ != nullptr; }
    void reset() {
        Drop(t_);
        t_ = nullptr;
    }

private:
    friend Texture Adopt(const DecodedTexture* t);
    static void Hold(const DecodedTexture* t);
    static void Drop(const DecodedTexture* t);
    const DecodedTexture* t_ = nullptr;
};

// The decoded texture of an object (from the cache, or decoded now); null when refused.
Texture Acquire(const GXTexObj& obj);
// Sample with a texture from Acquire of that object (wrap and filters from `obj`).
Texel Sample(const DecodedTexture& tex, const GXTexObj& obj, float s, float t, float lod);

// Many samples at once: the texels Sample gives at (s[i], t[i]) with the level of
// detail lod[i / 4] of their 2 x 2 quad, or 0 for all when lod is null.
void SampleQuads(const DecodedTexture& tex, const GXTexObj& obj, const float* s, const float* t, const float* lod,
                 int n, Texel* out);
// Whether the level of detail can change what this texture samples; when not,
// SampleQuads needs none.
bool LodMatters(const DecodedTexture& tex, const GXTexObj& obj);

}  // namespace gxsw
