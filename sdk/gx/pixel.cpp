// Pixel operations of the graphics-processor stand-in: depth compare and update,
// the alpha compare, linear fog from the depth, blending and the masked write.
// Without the depth compare the depth buffer is neither read nor written.
#include <cmath>

#include "sdk/gx/efb.h"
#include "sdk/gx/pipeline.h"
#include "sdk/os.h"

namespace gxsw {

namespace {

bool Compare(GXCompare f, u32 a, u32 b) {
    switch (f) {
        case GX_NEVER: return false;
        case GX_LESS: return a < b;
        case GX_EQUAL: return a == b;
        case GX_LEQUAL: return a <= b;
        case GX_GREATER: return a > b;
        case GX_NEQUAL: return a != b;
        case GX_GEQUAL: return a >= b;
        default: return true;
    }
}

// x / 255 rounded, for x up to 255 x 510.
u32 Div255(u32 x) { return (x + 128 + ((x + 128) >> 8)) >> 8; }

u32 Factor(int f, u8 srcAlpha) {
    switch (f) {
        case GX_BL_ZERO: return 0;
        case GX_BL_ONE: return 255;
        case GX_BL_SRCALPHA: return srcAlpha;
        default: return 255u - srcAlpha;
    }
}

// The distance of a depth from the eye, rebuilt with the fog's near and far.
float EyeDistance(const DrawSetup& s, u32 depth) {
    const double d = static_cast<double>(depth) / kMaxDepth;
    const double n = s.fogNear, f = s.fogFar;
    if (s.fog == 2) return static_cast<float>(n + d * (f - n));
    const double denominator = f - d * (f - n);
    if (!(denominator > 0.0)) return static_cast<float>(f);
    const double z = n * f / denominator;
    return static_cast<float>(z > f ? f : z);
}

// Fog amount 0..255: (distance - start) / (end - start), clamped; an empty or
// inverted range fogs everything from its start on.
u32 FogAmount(const DrawSetup& s, u32 depth) {
    const float z = EyeDistance(s, depth);
    if (!(s.fogStart < s.fogEnd)) return z >= s.fogStart ? 255u : 0u;
    const float t = (z - s.fogStart) / (s.fogEnd - s.fogStart);
    if (!(t > 0.0f)) return 0;
    if (t >= 1.0f) return 255;
    return static_cast<u32>(t * 255.0f + 0.5f);
}

}  // namespace

void RequireDrawableFormat(const char* what) {
    if (host::GXState().pixelFormat == GX_PF_RGB565_Z16)
        OSPanic(__FILE__, __LINE__, "GX stand-in: %s in the RGB565_Z16 pixel format is not supported\n", what);
}

bool DepthTest(const DrawSetup& s, u32 index, u32 depth) { return Compare(s.zFunc, depth, EFB().depth[index]); }

void DepthWrite(const DrawSetup& s, u32 index, u32 depth) {
    if (s.zUpdate) EFB().depth[index] = depth;
}

bool AlphaTest(const DrawSetup& s, u8 alpha) {
    if (s.alphaAlways) return true;
    const bool a = Compare(s.alphaComp[0], alpha, s.alphaRef[0]);
    const bool b = Compare(s.alphaComp[1], alpha, s.alphaRef[1]);
    switch (s.alphaOp) {
        case GX_AOP_AND: return a && b;
        case GX_AOP_OR: return a || b;
        case GX_AOP_XOR: return a != b;
        default: return a == b;
    }
}

void WritePixel(const DrawSetup& s, u32 index, u32 depth, const u8 colour[4]) {
    if (!s.colorUpdate && !s.alphaUpdate) return;
    u8 src[4] = {colour[0], colour[1], colour[2], colour[3]};
    if (s.fog) {
        const u32 f = FogAmount(s, depth);
        for (int i = 0; i < 3; ++i) src[i] = static_cast<u8>(Div255(src[i] * (255 - f) + s.fogColor[i] * f));
    }
    u32& stored = EFB().color[index];
    const GXColor dst = DecodeColor(stored, s.format);
    const u8 d[4] = {dst.r, dst.g, dst.b, dst.a};
    u8 out[4];
    switch (s.blend) {
        case GX_BM_BLEND: {
            const u32 sf = Factor(s.srcFactor, src[3]), df = Factor(s.dstFactor, src[3]);
            for (int i = 0; i < 4; ++i) {
                const u32 v = Div255(src[i] * sf + d[i] * df);
                out[i] = static_cast<u8>(v > 255 ? 255 : v);
            }
            break;
        }
        case GX_BM_SUBTRACT:
            for (int i = 0; i < 4; ++i) out[i] = static_cast<u8>(d[i] > src[i] ? d[i] - src[i] : 0);
            break;
        default:
            for (int i = 0; i < 4; ++i) out[i] = src[i];
            break;
    }
    if (s.dstAlpha) out[3] = s.dstAlphaValue;
    if (!s.colorUpdate) out[0] = d[0], out[1] = d[1], out[2] = d[2];
    if (!s.alphaUpdate) out[3] = d[3];
    stored = EncodeColor(GXColor{out[0], out[1], out[2], out[3]}, s.format);
}

}  // namespace gxsw
