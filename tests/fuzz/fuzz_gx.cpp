// libFuzzer target for the graphics-processor stand-in: the input drives random
// state (combiner stages, blending, depth, fog, lighting, pixel format, scissor,
// viewport, projection), a random texture of a random format and size, and random
// geometry sent as immediate primitives and as a display list, then a texture copy
// and a display copy. Unsupported features are left out (they stop by design);
// whatever else the bytes say, nothing may read or write out of bounds or trap.
//
// Not part of the CMake build. scripts/fuzz-gx.sh [seconds] builds it with
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -I.
//           tests/fuzz/fuzz_gx.cpp sdk/*.cpp sdk/gx/*.cpp
// and runs it on a corpus kept in build-fuzz/.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "sdk/gx.h"
#include "sdk/hostcontrol_gx.h"
#include "sdk/hostcontrol_gxvertex.h"

namespace {

struct Bytes {
    const uint8_t* p;
    size_t n;
    uint8_t U8() {
        if (!n) return 0;
        --n;
        return *p++;
    }
    uint16_t U16() { return static_cast<uint16_t>(U8() << 8 | U8()); }
    uint32_t U32() { return static_cast<uint32_t>(U16()) << 16 | U16(); }
    // Any float bits at all, NaN and infinities included.
    float Raw() {
        const uint32_t b = U32();
        float f;
        std::memcpy(&f, &b, 4);
        return f;
    }
    // A finite float of moderate size, for state the engine computes.
    float Sane() { return static_cast<float>(static_cast<int16_t>(U16())) / 64.0f; }
};

struct alignas(32) Fifo {
    unsigned char bytes[GX_FIFO_MINSIZE];
};
Fifo s_fifo;
alignas(32) uint8_t s_texture[64 * 64 * 4];
alignas(32) uint8_t s_copy[64 * 64 * 4];
alignas(32) uint8_t s_xfb[640 * 528 * 2];
alignas(32) uint8_t s_list[4096];

const GXTexFmt kFormats[] = {GX_TF_I4, GX_TF_I8, GX_TF_RGB565, GX_TF_RGB5A3, GX_TF_RGBA8, GX_TF_CMPR, GX_TF_Z24X8};
const GXCompare kCompares[] = {GX_NEVER, GX_LESS, GX_EQUAL, GX_LEQUAL, GX_GREATER, GX_NEQUAL, GX_GEQUAL, GX_ALWAYS};
const GXBlendFactor kFactors[] = {GX_BL_ZERO, GX_BL_ONE, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA};
const GXPrimitive kPrims[] = {GX_QUADS, GX_TRIANGLES, GX_TRIANGLESTRIP, GX_TRIANGLEFAN, GX_LINES};

void RandomState(Bytes& in) {
    GXSetPixelFmt(in.U8() & 1 ? GX_PF_RGBA6_Z24 : GX_PF_RGB8_Z24, GX_ZC_LINEAR);
    GXSetViewport(in.Sane(), in.Sane(), in.Sane() * 8, in.Sane() * 8, (in.U8() & 15) / 16.0f, 1.0f);
    // Small scissors keep each run quick; where they sit still varies.
    GXSetScissor(in.U16() % 700, in.U16() % 600, in.U16() % 160, in.U16() % 160);
    GXSetScissorBoxOffset(static_cast<s32>(in.U8() % 64) * 2 - 64, static_cast<s32>(in.U8() % 64) * 2 - 64);
    f32 p[7] = {static_cast<f32>(in.U8() & 1), in.Sane(), in.Sane(), in.Sane(), in.Sane(), in.Sane(), in.Sane()};
    GXSetProjectionv(p);
    f32 m[3][4];
    for (auto& row : m)
        for (float& v : row) v = in.Sane();
    GXLoadPosMtxImm(m, GX_PNMTX0);
    GXLoadNrmMtxImm(m, GX_PNMTX0);
    GXLoadTexMtxImm(m, GX_TEXMTX0, GX_MTX2x4);
    GXSetCullMode(static_cast<GXCullMode>(in.U8() & 3));
    GXSetZMode(in.U8() & 1, kCompares[in.U8() & 7], in.U8() & 1);
    GXSetZCompLoc(in.U8() & 1);
    GXSetAlphaCompare(kCompares[in.U8() & 7], in.U8(), static_cast<GXAlphaOp>(in.U8() & 3), kCompares[in.U8() & 7],
                      in.U8());
    const uint8_t blend = in.U8() % 3;
    GXSetBlendMode(blend == 0 ? GX_BM_NONE : blend == 1 ? GX_BM_BLEND : GX_BM_SUBTRACT, kFactors[in.U8() & 3],
                   kFactors[in.U8() & 3], GX_LO_COPY);
    GXSetColorUpdate(in.U8() & 1);
    GXSetAlphaUpdate(in.U8() & 1);
    GXSetDstAlpha(in.U8() & 1, in.U8());
    const uint8_t fog = in.U8() % 3;
    GXSetFog(fog == 0 ? GX_FOG_NONE : fog == 1 ? GX_FOG_PERSP_LIN : GX_FOG_ORTHO_LIN, in.Sane(), in.Sane(), in.Sane(),
             in.Sane(), {in.U8(), in.U8(), in.U8(), 255});
    GXSetNumChans(in.U8() % 3);
    GXSetChanCtrl(GX_COLOR0A0, in.U8() & 1, static_cast<GXColorSrc>(in.U8() & 1), static_cast<GXColorSrc>(in.U8() & 1),
                  in.U8(), in.U8() & 1 ? GX_DF_CLAMP : GX_DF_NONE, GX_AF_NONE);
    GXSetChanAmbColor(GX_COLOR0A0, {in.U8(), in.U8(), in.U8(), in.U8()});
    GXSetChanMatColor(GX_COLOR0A0, {in.U8(), in.U8(), in.U8(), in.U8()});
    GXLightObj light;
    GXInitLightColor(&light, {in.U8(), in.U8(), in.U8(), in.U8()});
    GXInitLightPos(&light, in.Sane(), in.Sane(), in.Sane());
    GXLoadLightObjImm(&light, static_cast<GXLightID>(1u << (in.U8() & 7)));
    GXSetNumTexGens(in.U8() % 3);
    GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, in.U8() & 1 ? GX_TG_NRM : GX_TG_TEX0,
                     in.U8() & 1 ? GX_TEXMTX0 : GX_IDENTITY);
    GXSetTexCoordGen(GX_TEXCOORD1, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY);
    const uint8_t stages = static_cast<uint8_t>(1 + in.U8() % 16);
    GXSetNumTevStages(stages);
    for (uint8_t i = 0; i < stages; ++i) {
        const GXTevStageID s = static_cast<GXTevStageID>(i);
        GXSetTevColorIn(s, static_cast<GXTevColorArg>(in.U8() & 15), static_cast<GXTevColorArg>(in.U8() & 15),
                        static_cast<GXTevColorArg>(in.U8() & 15), static_cast<GXTevColorArg>(in.U8() & 15));
        GXSetTevAlphaIn(s, static_cast<GXTevAlphaArg>(in.U8() & 7), static_cast<GXTevAlphaArg>(in.U8() & 7),
                        static_cast<GXTevAlphaArg>(in.U8() & 7), static_cast<GXTevAlphaArg>(in.U8() & 7));
        GXSetTevColorOp(s, static_cast<GXTevOp>(in.U8() & 1), GX_TB_ZERO, static_cast<GXTevScale>(in.U8() & 1),
                        in.U8() & 1, static_cast<GXTevRegID>(in.U8() & 3));
        GXSetTevAlphaOp(s, static_cast<GXTevOp>(in.U8() & 1), GX_TB_ZERO, static_cast<GXTevScale>(in.U8() & 1),
                        in.U8() & 1, static_cast<GXTevRegID>(in.U8() & 3));
        const uint8_t order = in.U8();
        GXSetTevOrder(s, static_cast<GXTexCoordID>(order & 1), (order & 2) ? GX_TEXMAP0 : (GX_TEXMAP0 | GX_TEX_DISABLE),
                      (order & 4) ? GX_COLOR0A0 : GX_COLOR_NULL);
        GXSetTevKColorSel(s, static_cast<GXTevKColorSel>(in.U8() & 1 ? GX_TEV_KCSEL_K0 + (in.U8() & 3) : in.U8() & 7));
        GXSetTevSwapMode(s, static_cast<GXTevSwapSel>(in.U8() & 3), static_cast<GXTevSwapSel>(in.U8() & 3));
    }
    GXSetTevColorS10(GX_TEVREG0, {static_cast<s16>(in.U16() % 2048 - 1024), 0, 0, 0});
    GXSetTevKColor(GX_KCOLOR0, {in.U8(), in.U8(), in.U8(), in.U8()});

    // A texture of a random format and size over random bytes, read within its size.
    const GXTexFmt format = kFormats[in.U8() % 7];
    const u16 w = static_cast<u16>(1 + in.U8() % 64), h = static_cast<u16>(1 + in.U8() % 64);
    for (uint8_t& b : s_texture) b = in.U8();
    GXTexObj obj;
    GXInitTexObj(&obj, s_texture, w, h, format, static_cast<GXTexWrapMode>(in.U8() & 1),
                 static_cast<GXTexWrapMode>(in.U8() & 1), GX_FALSE);
    GXInitTexObjLOD(&obj, in.U8() & 1 ? GX_LINEAR : GX_NEAR, in.U8() & 1 ? GX_LINEAR : GX_NEAR, 0, 0,
                    (in.U8() % 8) / 4.0f - 1.0f, GX_FALSE, GX_FALSE, GX_ANISO_1);
    GXLoadTexObj(&obj, GX_TEXMAP0);
}

void RandomGeometry(Bytes& in) {
    GXClearVtxDesc();
    GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
    GXSetVtxDesc(GX_VA_NRM, GX_DIRECT);
    GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
    GXSetVtxDesc(GX_VA_TEX0, GX_DIRECT);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_NRM, GX_NRM_XYZ, GX_F32, 0);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_TEX0, GX_TEX_ST, GX_F32, 0);
    const GXPrimitive prim = kPrims[in.U8() % 5];
    const u16 count = static_cast<u16>(in.U8() % 13);
    GXBegin(prim, GX_VTXFMT0, count);
    for (u16 i = 0; i < count; ++i) {
        // Mostly sane positions, sometimes raw bits (NaN, infinities, huge).
        const bool raw = (in.U8() & 7) == 0;
        GXPosition3f32(raw ? in.Raw() : in.Sane() * 4, raw ? in.Raw() : in.Sane() * 4, raw ? in.Raw() : in.Sane());
        GXNormal3f32(in.Sane(), in.Sane(), in.Sane());
        GXColor4u8(in.U8(), in.U8(), in.U8(), in.U8());
        GXTexCoord2f32(raw ? in.Raw() : in.Sane(), in.Sane());
    }
    GXEnd();
    // The same layout as a display list of the remaining bytes, padded with no-ops.
    std::memset(s_list, 0, sizeof s_list);
    size_t n = in.n < sizeof s_list ? in.n : sizeof s_list;
    std::memcpy(s_list, in.p, n);
    if (n) s_list[0] = static_cast<uint8_t>(kPrims[s_list[0] % 5]);
    const u32 bytes = n ? static_cast<u32>((n + 31) & ~size_t{31}) : 32;
    GXCallDisplayList(s_list, bytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    host::ResetGX();
    GXInit(&s_fifo, sizeof s_fifo);
    host::SetGXPrimitiveCapture(false);
    Bytes in{data, size};
    RandomState(in);
    RandomGeometry(in);
    GXSetCopyFilter(GX_FALSE, nullptr, in.U8() & 1, GXNtsc480IntDf.vfilter);
    GXSetCopyClamp(static_cast<GXFBClamp>(in.U8() & 3));
    GXSetTexCopySrc(in.U8() % 64, in.U8() % 64, 32, 32);
    GXSetTexCopyDst(32, 32, in.U8() & 1 ? GX_TF_RGBA8 : GX_TF_RGB565, GX_FALSE);
    GXCopyTex(s_copy, in.U8() & 1);
    GXSetDispCopySrc(static_cast<u16>(in.U8() % 64 * 2), in.U8(), 64, 64);
    GXSetDispCopyDst(64, 64);
    GXCopyDisp(s_xfb, GX_TRUE);
    return 0;
}
