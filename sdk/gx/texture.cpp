// Texture sampling: level of detail from a quad's derivatives, wrap, nearest and
// bilinear texel fetches and the blend between mip levels. Coordinates become
// integers of 1/256 texel before any wrap, so every read lands inside its level.
#include "sdk/gx/texture.h"

#include <bit>
#include <cmath>

#include "sdk/os.h"

namespace gxsw {

namespace {

// Far beyond any coordinate that samples differently (a level is at most 1,024
// texels), small enough that 1/256 texel steps stay exact integers.
constexpr float kCoordLimit = 65536.0f;
// Texture sizes per pixel beyond which the LOD passes every level.
constexpr float kDerivLimit = 1048576.0f;
// LOD of a quad that does not move across the texture at all.
constexpr double kNoFootprintLod = -64.0;

// NaN as 0, infinities and magnitudes past `limit` as +-limit. The class is read
// from the bits: a comparison with a NaN (a signalling one above all) would trap.
float Saturate(float v, float limit) {
    u32 bits = std::bit_cast<u32>(v);
    if ((bits & 0x7F800000u) == 0x7F800000u) {
        if (bits & 0x007FFFFFu) return 0.0f;
        return (bits & 0x80000000u) ? -limit : limit;
    }
    return v < -limit ? -limit : v > limit ? limit : v;
}

// Half the base-2 logarithm of a squared length: the LOD of that footprint.
double HalfLog2(double squared) { return squared > 1e-30 ? 0.5 * std::log2(squared) : kNoFootprintLod; }

enum class Wrap { kClamp, kRepeat };

Wrap WrapOf(u8 mode) {
    if (mode == GX_CLAMP) return Wrap::kClamp;
    if (mode == GX_REPEAT) return Wrap::kRepeat;
    if (mode == GX_MIRROR) OSPanic(__FILE__, __LINE__, "GX: mirror wrap is not drawn by this stand-in\n");
    OSPanic(__FILE__, __LINE__, "GX: texture wrap mode %u does not exist\n", mode);
    return Wrap::kClamp;
}

s64 Wrapped(s64 x, u32 size, Wrap wrap) {
    if (wrap == Wrap::kClamp) return x < 0 ? 0 : x >= s64{size} ? s64{size} - 1 : x;
    if ((size & (size - 1)) == 0) return x & (size - 1);
    s64 r = x % s64{size};
    return r < 0 ? r + size : r;
}

// The coordinate in 1/256 texels of a level `size` texels across, rounded down; exact
// for every float (the product of a float and a size of up to 11 bits fits a double).
s64 Fixed(float s, u32 size) {
    double v = static_cast<double>(Saturate(s, kCoordLimit)) * (size * 256.0);
    s64 i = static_cast<s64>(v);
    return static_cast<double>(i) > v ? i - 1 : i;
}

struct Sum {
    u32 r, g, b, a;
    void Add(Texel t, u32 w) {
        r += t.r * w;
        g += t.g * w;
        b += t.b * w;
        a += t.a * w;
    }
    // Back to 8 bits from weights summing to 2^shift, rounded to nearest.
    Texel Round(u32 shift) const {
        u32 half = 1u << (shift - 1);
        return {static_cast<u8>((r + half) >> shift), static_cast<u8>((g + half) >> shift),
                static_cast<u8>((b + half) >> shift), static_cast<u8>((a + half) >> shift)};
    }
};

Texel LevelSample(const DecodedTexture::Level& l, float s, float t, bool bilinear, Wrap ws, Wrap wt) {
    s64 u = Fixed(s, l.width), v = Fixed(t, l.height);
    if (!bilinear) return l.texels[Wrapped(v >> 8, l.height, wt) * l.width + Wrapped(u >> 8, l.width, ws)];
    // Texel centres sit at half texels: weigh the four around the point.
    u -= 128;
    v -= 128;
    u32 fx = static_cast<u32>(u & 255), fy = static_cast<u32>(v & 255);
    s64 x0 = Wrapped(u >> 8, l.width, ws), x1 = Wrapped((u >> 8) + 1, l.width, ws);
    const Texel* row0 = l.texels + Wrapped(v >> 8, l.height, wt) * l.width;
    const Texel* row1 = l.texels + Wrapped((v >> 8) + 1, l.height, wt) * l.width;
    Sum sum{};
    sum.Add(row0[x0], (256 - fx) * (256 - fy));
    sum.Add(row0[x1], fx * (256 - fy));
    sum.Add(row1[x0], (256 - fx) * fy);
    sum.Add(row1[x1], fx * fy);
    return sum.Round(16);
}

void CheckFilter(const char* which, u8 filter, u8 last) {
    if (filter > last) OSPanic(__FILE__, __LINE__, "GX: %s filter %u does not exist\n", which, filter);
}

}  // namespace

float ComputeLod(const GXTexObj& obj, float dsdx, float dtdx, float dsdy, float dtdy) {
    // Derivatives in texels of the base level.
    double w = obj.width, h = obj.height;
    double ux = Saturate(dsdx, kDerivLimit) * w, vx = Saturate(dtdx, kDerivLimit) * h;
    double uy = Saturate(dsdy, kDerivLimit) * w, vy = Saturate(dtdy, kDerivLimit) * h;
    double across = ux * ux + vx * vx, down = uy * uy + vy * vy;
    double major;
    if (obj.edgeLOD) {
        // Edge LOD: the steps to the neighbours across and down.
        major = across > down ? across : down;
    } else {
        // Otherwise the quad's diagonals, each over sqrt(2) pixels.
        double d1 = (ux + uy) * (ux + uy) + (vx + vy) * (vx + vy);
        double d2 = (ux - uy) * (ux - uy) + (vx - vy) * (vx - vy);
        major = (d1 > d2 ? d1 : d2) * 0.5;
    }
    // Anisotropy is drawn as isotropic filtering of the larger footprint.
    double lod = HalfLog2(major);
    double bias = obj.lodBias / 32.0;
    double biased = lod + bias;
    if (obj.biasClamp && bias < 0.0) {
        // A negative bias sharpens no further than the smaller footprint.
        double minor = HalfLog2(across < down ? across : down);
        if (biased < minor) biased = minor;
    }
    double lo = obj.minLOD / 16.0, hi = obj.maxLOD / 16.0;
    if (biased < lo) biased = lo;
    if (biased > hi) biased = hi;
    return static_cast<float>(biased);
}

Texel Sample(const DecodedTexture& tex, const GXTexObj& obj, float s, float t, float lod) {
    Wrap ws = WrapOf(obj.wrapS), wt = WrapOf(obj.wrapT);
    float l = Saturate(lod, 16.0f);
    u32 last = tex.levels - 1u;
    if (l <= 0.0f) {
        CheckFilter("magnification", obj.magFilter, GX_LINEAR);
        return LevelSample(tex.level[0], s, t, obj.magFilter == GX_LINEAR, ws, wt);
    }
    CheckFilter("minification", obj.minFilter, GX_LIN_MIP_LIN);
    switch (obj.minFilter) {
        case GX_NEAR:
        case GX_LINEAR: return LevelSample(tex.level[0], s, t, obj.minFilter == GX_LINEAR, ws, wt);
        case GX_NEAR_MIP_NEAR:
        case GX_LIN_MIP_NEAR: {
            u32 n = static_cast<u32>(l + 0.5f);
            return LevelSample(tex.level[n < last ? n : last], s, t, obj.minFilter == GX_LIN_MIP_NEAR, ws, wt);
        }
        default: {
            bool bilinear = obj.minFilter == GX_LIN_MIP_LIN;
            u32 n = static_cast<u32>(l);
            if (n >= last) return LevelSample(tex.level[last], s, t, bilinear, ws, wt);
            u32 f = static_cast<u32>((l - static_cast<float>(n)) * 256.0f);
            Sum sum{};
            sum.Add(LevelSample(tex.level[n], s, t, bilinear, ws, wt), 256 - f);
            sum.Add(LevelSample(tex.level[n + 1], s, t, bilinear, ws, wt), f);
            return sum.Round(8);
        }
    }
}

}  // namespace gxsw
