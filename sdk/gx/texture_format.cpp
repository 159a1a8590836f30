// Texel formats: tiles walked in rows of tiles, each tile decoded whole and the
// texels inside the level kept. Channel widths grow to 8 bits by repeating their top
// bits, as the texture unit does.
#include "sdk/gx/texture_format.h"

#include <bit>

namespace gxsw {

namespace {

u8 Expand3(u32 v) { return static_cast<u8>((v << 5) | (v << 2) | (v >> 1)); }
u8 Expand4(u32 v) { return static_cast<u8>((v << 4) | v); }
u8 Expand5(u32 v) { return static_cast<u8>((v << 3) | (v >> 2)); }
u8 Expand6(u32 v) { return static_cast<u8>((v << 2) | (v >> 4)); }

u32 Be16(const u8* p) { return (u32(p[0]) << 8) | p[1]; }

Texel Grey(u8 i) { return {i, i, i, i}; }

Texel From565(u32 v) { return {Expand5(v >> 11), Expand6((v >> 5) & 0x3F), Expand5(v & 0x1F), 255}; }

// Top bit set: opaque RGB555; clear: 3 bits of alpha and RGB444.
Texel From5A3(u32 v) {
    if (v & 0x8000) return {Expand5((v >> 10) & 0x1F), Expand5((v >> 5) & 0x1F), Expand5(v & 0x1F), 255};
    return {Expand4((v >> 8) & 0xF), Expand4((v >> 4) & 0xF), Expand4(v & 0xF), Expand3((v >> 12) & 0x7)};
}

// One 4x4 block of CMPR: two RGB565 end colours, then a row per byte of 2-bit
// indices, leftmost texel in the top bits. The two middle colours are eighths of the
// ends on 8-bit channels, rounded down; with c0 <= c1 both are the mean and the
// fourth is transparent.
void CmprBlock(const u8* b, Texel* tile, u32 stride) {
    u32 w0 = Be16(b), w1 = Be16(b + 2);
    Texel p[4];
    p[0] = From565(w0);
    p[1] = From565(w1);
    auto mix = [&](u32 k0, u32 k1, u32 div) {
        return Texel{static_cast<u8>((k0 * p[0].r + k1 * p[1].r) / div),
                     static_cast<u8>((k0 * p[0].g + k1 * p[1].g) / div),
                     static_cast<u8>((k0 * p[0].b + k1 * p[1].b) / div), 255};
    };
    if (w0 > w1) {
        p[2] = mix(5, 3, 8);
        p[3] = mix(3, 5, 8);
    } else {
        p[2] = mix(1, 1, 2);
        p[3] = p[2];
        p[3].a = 0;
    }
    for (u32 y = 0; y < 4; ++y) {
        u32 row = b[4 + y];
        for (u32 x = 0; x < 4; ++x) tile[y * stride + x] = p[(row >> (6 - 2 * x)) & 3];
    }
}

// Decodes one whole tile of `t` at `src` into `tile` (t.w x t.h texels in rows).
void DecodeTile(u32 format, const u8* src, const TileShape& t, Texel* tile) {
    u32 n = t.w * t.h;
    switch (format) {
        case GX_TF_I4:
            for (u32 i = 0; i < n; ++i) tile[i] = Grey(Expand4((src[i / 2] >> (i % 2 ? 0 : 4)) & 0xF));
            break;
        case GX_TF_I8:
            for (u32 i = 0; i < n; ++i) tile[i] = Grey(src[i]);
            break;
        case GX_TF_RGB565:
            for (u32 i = 0; i < n; ++i) tile[i] = From565(Be16(src + 2 * i));
            break;
        case GX_TF_RGB5A3:
            for (u32 i = 0; i < n; ++i) tile[i] = From5A3(Be16(src + 2 * i));
            break;
        case GX_TF_RGBA8:
        case GX_TF_Z24X8:
            // Alpha and red pairs in the first half, green and blue in the second; a
            // depth tile holds its unused byte and depth bits 23-16, then 15-8 and 7-0.
            for (u32 i = 0; i < n; ++i)
                tile[i] = {src[2 * i + 1], src[32 + 2 * i], src[32 + 2 * i + 1], src[2 * i]};
            break;
        case GX_TF_CMPR:
            // Four blocks: top left, top right, bottom left, bottom right.
            for (u32 k = 0; k < 4; ++k) CmprBlock(src + 8 * k, tile + (k / 2) * 4 * t.w + (k % 2) * 4, t.w);
            break;
        default: break;
    }
}

}  // namespace

bool TileShapeOf(u32 format, TileShape* out) {
    switch (format) {
        case GX_TF_I4:
        case GX_TF_CMPR: *out = {8, 8, 32}; return true;
        case GX_TF_I8:
        case GX_TF_IA4:
        case GX_TF_Z8: *out = {8, 4, 32}; return true;
        case GX_TF_IA8:
        case GX_TF_RGB565:
        case GX_TF_RGB5A3:
        case GX_TF_Z16: *out = {4, 4, 32}; return true;
        case GX_TF_RGBA8:
        case GX_TF_Z24X8: *out = {4, 4, 64}; return true;
        default: return false;
    }
}

u32 LevelSize(u32 width, u32 height, const TileShape& t) {
    return ((width + t.w - 1) / t.w) * ((height + t.h - 1) / t.h) * t.bytes;
}

u32 FullMipLevels(u32 width, u32 height) {
    // Halving the larger side down to 1 takes as many steps as it has bits after the top one.
    return static_cast<u32>(std::bit_width(width > height ? width : height));
}

u32 TexBufferSize(u32 width, u32 height, const TileShape& t, u32 levels) {
    u32 total = 0;
    for (u32 level = 0; level < levels && level < 11; ++level) {
        total += LevelSize(width, height, t);
        if (width == 1 && height == 1) break;
        width = width > 1 ? width / 2 : 1;
        height = height > 1 ? height / 2 : 1;
    }
    return total;
}

const char* TexFormatName(u32 format) {
    switch (format) {
        case GX_TF_I4: return "I4";
        case GX_TF_I8: return "I8";
        case GX_TF_IA4: return "IA4";
        case GX_TF_IA8: return "IA8";
        case GX_TF_RGB565: return "RGB565";
        case GX_TF_RGB5A3: return "RGB5A3";
        case GX_TF_RGBA8: return "RGBA8";
        case 0x8: return "C4 (colour-indexed)";
        case 0x9: return "C8 (colour-indexed)";
        case 0xA: return "C14X2 (colour-indexed)";
        case GX_TF_CMPR: return "CMPR";
        case GX_TF_Z8: return "Z8";
        case GX_TF_Z16: return "Z16";
        case GX_TF_Z24X8: return "Z24X8";
        default: return "unknown";
    }
}

bool IsDecodable(u32 format) {
    switch (format) {
        case GX_TF_I4:
        case GX_TF_I8:
        case GX_TF_RGB565:
        case GX_TF_RGB5A3:
        case GX_TF_RGBA8:
        case GX_TF_CMPR:
        case GX_TF_Z24X8: return true;
        default: return false;
    }
}

void DecodeLevel(u32 format, const u8* src, u32 width, u32 height, Texel* out) {
    TileShape t;
    if (!IsDecodable(format) || !TileShapeOf(format, &t)) return;
    Texel tile[64];
    u32 across = (width + t.w - 1) / t.w, down = (height + t.h - 1) / t.h;
    for (u32 ty = 0; ty < down; ++ty) {
        for (u32 tx = 0; tx < across; ++tx, src += t.bytes) {
            DecodeTile(format, src, t, tile);
            // Texels of an edge tile past the level's size are padding.
            u32 x0 = tx * t.w, y0 = ty * t.h;
            u32 w = width - x0 < t.w ? width - x0 : t.w, h = height - y0 < t.h ? height - y0 : t.h;
            for (u32 y = 0; y < h; ++y)
                for (u32 x = 0; x < w; ++x) out[(y0 + y) * width + x0 + x] = tile[y * t.w + x];
        }
    }
}

}  // namespace gxsw
