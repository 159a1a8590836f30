// Copies out of the embedded frame buffer. Each copied line is filtered from the
// line above (taps 0 and 1), itself (2 to 4) and the line below (5 and 6), out of
// 64; at an edge of the source the copy clamp repeats the edge line, otherwise the
// lines beyond the source are read from the frame buffer.
#include "sdk/gx/copy.h"

#include <cstring>

#include "sdk/gx/efb.h"
#include "sdk/gx/texture.h"
#include "sdk/hostcontrol_gx.h"
#include "sdk/os.h"

namespace gxsw {

namespace {

// Vertical filter weights of the three lines, as set (or the line alone when off).
struct Filter {
    u32 w[3];
    bool identity;
};

Filter CurrentFilter() {
    const host::GXSettings& g = host::GXState();
    if (!g.verticalFilter) return {{0, 64, 0}, true};
    const u8* v = g.vfilter;
    Filter f{{u32(v[0]) + v[1], u32(v[2]) + v[3] + v[4], u32(v[5]) + v[6]}, false};
    f.identity = f.w[0] == 0 && f.w[1] == 64 && f.w[2] == 0;
    return f;
}

struct Source {
    u32 left, top, width, height;
    bool clampTop, clampBottom;
};

u32 LineAbove(const Source& src, u32 y) {
    if (y > src.top) return y - 1;
    if (src.clampTop || y == 0) return y;
    return y - 1;
}

u32 LineBelow(const Source& src, u32 y) {
    const u32 last = src.top + src.height - 1;
    if (y < last) return y + 1;
    if (src.clampBottom || y + 1 >= kEfbHeight) return y;
    return y + 1;
}

// One filtered pixel of source line y (red, green, blue, alpha).
void Filtered(const Source& src, const Filter& f, GXPixelFmt format, u32 x, u32 y, u32 out[4]) {
    const u32* c = EFB().color;
    const GXColor mid = DecodeColor(c[y * kEfbWidth + x], format);
    if (f.identity) {
        out[0] = mid.r, out[1] = mid.g, out[2] = mid.b, out[3] = mid.a;
        return;
    }
    const GXColor up = DecodeColor(c[LineAbove(src, y) * kEfbWidth + x], format);
    const GXColor down = DecodeColor(c[LineBelow(src, y) * kEfbWidth + x], format);
    const u8* p[3] = {&up.r, &mid.r, &down.r};
    for (int i = 0; i < 4; ++i) {
        const u32 v = (f.w[0] * p[0][i] + f.w[1] * p[1][i] + f.w[2] * p[2][i] + 32) >> 6;
        out[i] = v > 255 ? 255 : v;
    }
}

u8 Clamp(int v) { return static_cast<u8>(v < 0 ? 0 : v > 255 ? 255 : v); }

// Studio-range luminance and colour differences of one pixel.
void ToYUV(const u32 c[4], int* y, int* u, int* v) {
    const int r = static_cast<int>(c[0]), g = static_cast<int>(c[1]), b = static_cast<int>(c[2]);
    *y = ((66 * r + 129 * g + 25 * b + 128) >> 8) + 16;
    *u = ((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128;
    *v = ((112 * r - 94 * g - 18 * b + 128) >> 8) + 128;
}

void Store16(u8* p, u32 v) {
    p[0] = static_cast<u8>(v >> 8);
    p[1] = static_cast<u8>(v);
}

struct TileShape {
    u32 w, h, bytes;
};

}  // namespace

void ClearRect(u32 left, u32 top, u32 width, u32 height) {
    const host::GXSettings& g = host::GXState();
    const host::GXPixelState& p = host::GXPixel();
    const GXPixelFmt format = g.pixelFormat;
    const GXColor clear = g.copyClearColor;
    Efb& efb = EFB();
    for (u32 y = top; y < top + height && y < kEfbHeight; ++y) {
        for (u32 x = left; x < left + width && x < kEfbWidth; ++x) {
            const u32 i = y * kEfbWidth + x;
            if (p.colorUpdate || p.alphaUpdate) {
                GXColor c = DecodeColor(efb.color[i], format);
                if (p.colorUpdate) c.r = clear.r, c.g = clear.g, c.b = clear.b;
                if (p.alphaUpdate) c.a = clear.a;
                efb.color[i] = EncodeColor(c, format);
            }
            if (p.zUpdate) efb.depth[i] = g.copyClearZ;
        }
    }
}

void CopyDisplay(void* dest, bool clear, u32 yStep) {
    const host::GXSettings& g = host::GXState();
    RequireDrawableFormat("the display copy");
    if (g.dispCopyGamma != GX_GM_1_0)
        OSPanic(__FILE__, __LINE__, "GX stand-in: display copy gamma %d is not supported\n", g.dispCopyGamma);
    const host::GXPixelState& p = host::GXPixel();
    const Source src{g.dispCopySrc[0], g.dispCopySrc[1], g.dispCopySrc[2], g.dispCopySrc[3],
                     (p.copyClamp & GX_CLAMP_TOP) != 0, (p.copyClamp & GX_CLAMP_BOTTOM) != 0};
    const Filter f = CurrentFilter();
    const u32 lines = src.height * 256 / yStep;
    u8* out = static_cast<u8*>(dest);
    for (u32 y = 0; y < lines; ++y) {
        const u32 sy = src.top + (y * yStep) / 256;
        u8* line = out + y * g.dispCopyDstWidth * 2;
        for (u32 x = 0; x < src.width; x += 2) {
            u32 a[4], b[4];
            Filtered(src, f, g.pixelFormat, src.left + x, sy, a);
            Filtered(src, f, g.pixelFormat, src.left + x + 1, sy, b);
            int y0, u0, v0, y1, u1, v1;
            ToYUV(a, &y0, &u0, &v0);
            ToYUV(b, &y1, &u1, &v1);
            line[x * 2 + 0] = Clamp(y0);
            line[x * 2 + 1] = Clamp((u0 + u1) / 2);
            line[x * 2 + 2] = Clamp(y1);
            line[x * 2 + 3] = Clamp((v0 + v1) / 2);
        }
    }
    if (clear) ClearRect(src.left, src.top, src.width, src.height);
}

void CopyTexture(void* dest, bool clear) {
    const host::GXSettings& g = host::GXState();
    const host::GXPixelState& p = host::GXPixel();
    RequireDrawableFormat("a texture copy");
    const Source src{p.texCopySrc[0], p.texCopySrc[1], p.texCopySrc[2], p.texCopySrc[3],
                     (p.copyClamp & GX_CLAMP_TOP) != 0, (p.copyClamp & GX_CLAMP_BOTTOM) != 0};
    const bool depth = p.texCopyFormat == GX_TF_Z24X8;
    const Filter f = depth ? Filter{{0, 64, 0}, true} : CurrentFilter();
    // A half-size copy averages each 2 x 2 block.
    const u32 box = p.texCopyMipmap ? 2 : 1;
    const u32 w = src.width / box, h = src.height / box;
    const TileShape t = p.texCopyFormat == GX_TF_RGB565 ? TileShape{4, 4, 32} : TileShape{4, 4, 64};
    const u32 tilesAcross = (p.texCopyDstWidth + t.w - 1) / t.w;
    u8* out = static_cast<u8*>(dest);
    const Efb& efb = EFB();
    for (u32 y = 0; y < h; ++y) {
        for (u32 x = 0; x < w; ++x) {
            u32 sum[4] = {};
            for (u32 dy = 0; dy < box; ++dy) {
                for (u32 dx = 0; dx < box; ++dx) {
                    const u32 sx = src.left + x * box + dx, sy = src.top + y * box + dy;
                    u32 c[4];
                    if (depth) {
                        const u32 z = efb.depth[sy * kEfbWidth + sx];
                        c[0] = z >> 16, c[1] = z >> 8 & 255, c[2] = z & 255, c[3] = 255;
                    } else {
                        Filtered(src, f, g.pixelFormat, sx, sy, c);
                    }
                    for (int i = 0; i < 4; ++i) sum[i] += c[i];
                }
            }
            const u32 n = box * box;
            const u32 r = sum[0] / n, gr = sum[1] / n, b = sum[2] / n, a = sum[3] / n;
            u8* tile = out + ((y / t.h) * tilesAcross + x / t.w) * t.bytes;
            const u32 i = (y % t.h) * t.w + x % t.w;
            if (p.texCopyFormat == GX_TF_RGB565) {
                Store16(tile + i * 2, (r >> 3) << 11 | (gr >> 2) << 5 | (b >> 3));
            } else {
                // Alpha and red pairs in the first half of the tile, green and blue in
                // the second; a depth copy keeps its top byte where red goes.
                tile[i * 2] = static_cast<u8>(a);
                tile[i * 2 + 1] = static_cast<u8>(r);
                tile[32 + i * 2] = static_cast<u8>(gr);
                tile[32 + i * 2 + 1] = static_cast<u8>(b);
            }
        }
    }
    const u32 rows = (p.texCopyDstHeight + t.h - 1) / t.h;
    InvalidateRange(dest, tilesAcross * rows * t.bytes);
    if (clear) ClearRect(src.left, src.top, src.width, src.height);
}

}  // namespace gxsw
