// The embedded frame buffer of the graphics-processor stand-in: 640 x 528 pixels of
// 24 colour bits in the configured pixel format and 24 depth bits. A format switch
// only changes how the stored bits are read.
#pragma once
#include "sdk/gx.h"

namespace gxsw {

constexpr u32 kEfbWidth = GX_MAX_EFB_WIDTH;
constexpr u32 kEfbHeight = GX_MAX_EFB_HEIGHT;
constexpr u32 kMaxDepth = 0xFFFFFF;

// Pixel (x, y) is at y * kEfbWidth + x. A margin of a row and a pixel lies before
// and after, so that the pixels of a 2 x 2 quad that stick out of the buffer (by
// one) can be read without a test; they are never written.
constexpr int kEfbMargin = kEfbWidth + 1;
constexpr u32 kEfbPixels = kEfbWidth * kEfbHeight;

struct Efb {
    // Low 24 bits: red, green, blue of 8 bits (RGB8), or red, green, blue, alpha of
    // 6 bits (RGBA6).
    u32 colorStore[kEfbPixels + 2 * kEfbMargin];
    u32 depthStore[kEfbPixels + 2 * kEfbMargin];
    u32* const color = colorStore + kEfbMargin;
    u32* const depth = depthStore + kEfbMargin;
};
// Made once, on 2 MB pages where the host grants them (efb.cpp).
Efb& MakeEfb();
// Inline, as the processor's direct pixel access reaches it once a pixel.
inline Efb& EFB() {
    static Efb& s = MakeEfb();
    return s;
}
// Every colour and depth back to zero.
void ClearEfb();

// A stored depth as a fraction of the farthest, depth / kMaxDepth as the division
// rounds it, without a division: 1 / (2^24 - 1) is 2^-24 + 2^-48 + 2^-72 + ...,
// and summed from its smallest term up to the depth's own bits the series rounds
// exactly as the quotient does for every 24-bit depth (a test checks them all).
inline double DepthFraction(u32 depth) {
    const double t = static_cast<double>(depth) * 0x1p-24;
    double s = t * 0x1p-72;
    s = t * 0x1p-48 + s;
    s = t * 0x1p-24 + s;
    return t + s;
}

// Expands n bits to 8 by repeating the top bits, as the pixel engine reads them.
inline u8 Widen6(u32 v) { return static_cast<u8>(v << 2 | v >> 4); }

// The stored bits read as red, green, blue, alpha; RGB8 has no alpha and reads opaque.
inline GXColor DecodeColor(u32 bits, GXPixelFmt format) {
    if (format == GX_PF_RGBA6_Z24)
        return {Widen6(bits >> 18 & 63), Widen6(bits >> 12 & 63), Widen6(bits >> 6 & 63), Widen6(bits & 63)};
    return {static_cast<u8>(bits >> 16), static_cast<u8>(bits >> 8), static_cast<u8>(bits), 255};
}

// The colour as the format stores it: 6-bit channels keep the top bits (no dithering).
inline u32 EncodeColor(GXColor c, GXPixelFmt format) {
    if (format == GX_PF_RGBA6_Z24)
        return u32(c.r >> 2) << 18 | u32(c.g >> 2) << 12 | u32(c.b >> 2) << 6 | u32(c.a >> 2);
    return u32(c.r) << 16 | u32(c.g) << 8 | c.b;
}

// Only the two 24-bit-depth formats are drawn; the 16-bit one panics by name.
void RequireDrawableFormat(const char* what);

}  // namespace gxsw
