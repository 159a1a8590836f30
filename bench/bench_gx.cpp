// The graphics-processor stand-in: filled pixels per second with one texture stage
// (bilinear CMPR, vertex colour, alpha blend, depth test) and with four, and a
// 640 x 480 test-scene frame (background, 5,000 lit textured triangles from an
// indexed list, 300 additive quads, fog, display copy) on 1, 2 and 4 drawing
// threads, its CPU time summed over all of them (what the threads cost on a busy
// host). As in the game, helpers draw only on cores other programs leave idle.
// The texture unit alone: bilinear samples of a 256 x 256 texture over a
// 640 x 480 screen of 2 x 2 quads, minified and magnified.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "sdk/gx.h"
#include "sdk/gx/bands.h"
#include "sdk/gx/texture.h"
#include "sdk/hostcontrol_gx.h"
#include "sdk/hostcontrol_gxvertex.h"

namespace {

struct alignas(32) Fifo {
    unsigned char bytes[GX_FIFO_MINSIZE];
};
Fifo s_fifo;
alignas(32) u8 s_cmpr[256 * 256 / 2];
alignas(32) u8 s_xfb[640 * 480 * 2];
GXTexObj s_tex;

void Setup() {
    host::ResetGX();
    host::SetGXPrimitiveCapture(false);
    GXInit(&s_fifo, sizeof s_fifo);
    GXSetPixelFmt(GX_PF_RGBA6_Z24, GX_ZC_LINEAR);
    GXSetViewport(0, 0, 640, 480, 0, 1);
    GXSetScissor(0, 0, 640, 480);
    const f32 identity[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
    GXLoadPosMtxImm(identity, GX_PNMTX0);
    GXLoadNrmMtxImm(identity, GX_PNMTX0);
    GXSetCurrentMtx(GX_PNMTX0);
    // Blocks of two colours each, varied.
    for (size_t i = 0; i < sizeof s_cmpr; ++i) s_cmpr[i] = static_cast<u8>(i * 131 + (i >> 5));
    GXInitTexObj(&s_tex, s_cmpr, 256, 256, GX_TF_CMPR, GX_REPEAT, GX_REPEAT, GX_FALSE);
    GXInitTexObjLOD(&s_tex, GX_LINEAR, GX_LINEAR, 0, 0, 0, GX_FALSE, GX_FALSE, GX_ANISO_1);
    GXLoadTexObj(&s_tex, GX_TEXMAP0);
    GXSetNumChans(1);
    GXSetChanCtrl(GX_COLOR0A0, GX_FALSE, GX_SRC_REG, GX_SRC_VTX, 0, GX_DF_NONE, GX_AF_NONE);
    GXSetNumTexGens(1);
    GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY);
    GXSetDispCopySrc(0, 0, 640, 480);
    GXSetDispCopyDst(640, 480);
    // Depth cleared to the far end.
    GXSetCopyClear({0, 0, 0, 255}, 0xFFFFFF);
    GXSetZMode(GX_TRUE, GX_ALWAYS, GX_TRUE);
    GXCopyDisp(s_xfb, GX_TRUE);
}

void PixelOrtho() {
    const f32 p[7] = {static_cast<f32>(GX_ORTHOGRAPHIC), 2.0f / 640, -1.0f, -2.0f / 480, 1.0f, 1.0f, -1.0f};
    GXSetProjectionv(p);
}

// Stages modulating the texture with the vertex colour, n of them.
void Stages(int n) {
    GXSetNumTevStages(static_cast<u8>(n));
    for (int i = 0; i < n; ++i) {
        const GXTevStageID s = static_cast<GXTevStageID>(i);
        GXSetTevOrder(s, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
        GXSetTevColorIn(s, GX_CC_ZERO, GX_CC_TEXC, i == 0 ? GX_CC_RASC : GX_CC_CPREV, GX_CC_ZERO);
        GXSetTevAlphaIn(s, GX_CA_ZERO, GX_CA_TEXA, i == 0 ? GX_CA_RASA : GX_CA_APREV, GX_CA_ZERO);
        GXSetTevColorOp(s, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
        GXSetTevAlphaOp(s, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
    }
}

void DirectTexturedFormat() {
    GXClearVtxDesc();
    GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
    GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
    GXSetVtxDesc(GX_VA_TEX0, GX_DIRECT);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_TEX0, GX_TEX_ST, GX_F32, 0);
}

void Quad(float x0, float y0, float x1, float y1, float z, u32 rgba) {
    GXBegin(GX_QUADS, GX_VTXFMT0, 4);
    const float c[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    for (const auto& p : c) {
        GXPosition3f32(p[0], p[1], z);
        GXColor1u32(rgba);
        GXTexCoord2f32(p[0] / 97.0f, p[1] / 113.0f);
    }
    GXEnd();
}

void Fill(benchmark::State& state, int stages) {
    Setup();
    gxsw::SetDrawThreads(static_cast<int>(state.range(0)));
    PixelOrtho();
    DirectTexturedFormat();
    Stages(stages);
    GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_COPY);
    GXSetZMode(GX_TRUE, GX_LEQUAL, GX_TRUE);
    double pixels = 0;
    for (auto _ : state) {
        // At the same depth each time: every pixel passes the test and is written.
        Quad(0, 0, 640, 480, 0.5f, 0xC0A080C0u);
        GXDrawDone();  // drawn, not only queued
        pixels += 640.0 * 480.0;
    }
    state.counters["pixels/s"] = benchmark::Counter(pixels, benchmark::Counter::kIsRate);
    gxsw::SetDrawThreads(1);
}

void BM_FillOneStage(benchmark::State& state) { Fill(state, 1); }
void BM_FillFourStages(benchmark::State& state) { Fill(state, 4); }
BENCHMARK(BM_FillOneStage)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FillFourStages)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

// The test scene's mesh: a 50 x 50 grid of quads (5,000 triangles) bent into a
// wave, indexed positions, normals and texture coordinates.
struct Mesh {
    std::vector<u8> positions, normals, texcoords;  // big-endian floats
    std::vector<u16> indices;
};

void PutF32(std::vector<u8>& out, float v) {
    u32 bits;
    std::memcpy(&bits, &v, 4);
    for (int i = 3; i >= 0; --i) out.push_back(static_cast<u8>(bits >> (8 * i)));
}

Mesh MakeMesh() {
    Mesh m;
    const int n = 51;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const float fx = -8.0f + 16.0f * static_cast<float>(x) / (n - 1);
            const float fy = -6.0f + 12.0f * static_cast<float>(y) / (n - 1);
            const float fz = -12.0f + 0.8f * std::sin(fx) * std::cos(fy);
            PutF32(m.positions, fx), PutF32(m.positions, fy), PutF32(m.positions, fz);
            const float nx = -0.8f * std::cos(fx) * std::cos(fy), ny = 0.8f * std::sin(fx) * std::sin(fy);
            const float len = std::sqrt(nx * nx + ny * ny + 1.0f);
            PutF32(m.normals, nx / len), PutF32(m.normals, ny / len), PutF32(m.normals, 1.0f / len);
            PutF32(m.texcoords, static_cast<float>(x) / 10.0f), PutF32(m.texcoords, static_cast<float>(y) / 10.0f);
        }
    for (int y = 0; y + 1 < n; ++y)
        for (int x = 0; x + 1 < n; ++x) {
            const u16 a = static_cast<u16>(y * n + x), b = static_cast<u16>(a + 1), c = static_cast<u16>(a + n),
                      d = static_cast<u16>(a + n + 1);
            for (u16 i : {a, d, b, a, c, d}) m.indices.push_back(i);
        }
    return m;
}

void BM_TestSceneFrame(benchmark::State& state) {
    Setup();
    gxsw::SetDrawThreads(static_cast<int>(state.range(0)));
    static const Mesh mesh = MakeMesh();
    GXSetArray(GX_VA_POS, mesh.positions.data(), 12);
    GXSetArray(GX_VA_NRM, mesh.normals.data(), 12);
    GXSetArray(GX_VA_TEX0, mesh.texcoords.data(), 8);
    GXSetVtxAttrFmt(GX_VTXFMT1, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
    GXSetVtxAttrFmt(GX_VTXFMT1, GX_VA_NRM, GX_NRM_XYZ, GX_F32, 0);
    GXSetVtxAttrFmt(GX_VTXFMT1, GX_VA_TEX0, GX_TEX_ST, GX_F32, 0);
    GXLightObj light;
    GXInitLightColor(&light, {220, 210, 200, 255});
    GXInitLightPos(&light, -50000, 80000, 60000);
    GXLoadLightObjImm(&light, GX_LIGHT1);
    const f32 persp[7] = {static_cast<f32>(GX_PERSPECTIVE), 0.75f, 0, 1.0f, 0, -1.0f / 99, -100.0f / 99};
    for (auto _ : state) {
        // Background.
        PixelOrtho();
        GXSetFog(GX_FOG_NONE, 0, 0, 0, 0, {0, 0, 0, 0});
        DirectTexturedFormat();
        Stages(1);
        GXSetBlendMode(GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_COPY);
        GXSetZMode(GX_TRUE, GX_ALWAYS, GX_TRUE);
        GXSetChanCtrl(GX_COLOR0A0, GX_FALSE, GX_SRC_REG, GX_SRC_VTX, 0, GX_DF_NONE, GX_AF_NONE);
        Quad(0, 0, 640, 480, 0.999f, 0x406080FFu);
        // The lit mesh, fogged.
        GXSetProjectionv(persp);
        GXSetFog(GX_FOG_PERSP_LIN, 10, 14, 1, 100, {128, 140, 160, 255});
        GXSetZMode(GX_TRUE, GX_LEQUAL, GX_TRUE);
        GXSetChanCtrl(GX_COLOR0, GX_TRUE, GX_SRC_REG, GX_SRC_REG, GX_LIGHT1, GX_DF_CLAMP, GX_AF_NONE);
        GXSetChanAmbColor(GX_COLOR0A0, {60, 60, 60, 255});
        GXSetChanMatColor(GX_COLOR0A0, {255, 255, 255, 255});
        GXClearVtxDesc();
        GXSetVtxDesc(GX_VA_POS, GX_INDEX16);
        GXSetVtxDesc(GX_VA_NRM, GX_INDEX16);
        GXSetVtxDesc(GX_VA_TEX0, GX_INDEX16);
        GXBegin(GX_TRIANGLES, GX_VTXFMT1, static_cast<u16>(mesh.indices.size()));
        for (u16 i : mesh.indices) {
            GXPosition1x16(i);
            GXNormal1x16(i);
            GXTexCoord1x16(i);
        }
        GXEnd();
        // 300 additive quads.
        PixelOrtho();
        GXSetFog(GX_FOG_NONE, 0, 0, 0, 0, {0, 0, 0, 0});
        DirectTexturedFormat();
        GXSetChanCtrl(GX_COLOR0A0, GX_FALSE, GX_SRC_REG, GX_SRC_VTX, 0, GX_DF_NONE, GX_AF_NONE);
        GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_ONE, GX_LO_COPY);
        GXSetZMode(GX_TRUE, GX_LEQUAL, GX_FALSE);
        for (int q = 0; q < 300; ++q) {
            const float x = static_cast<float>((q * 37) % 600), y = static_cast<float>((q * 53) % 440);
            Quad(x, y, x + 40, y + 40, 0.1f, 0x30201080u);
        }
        GXCopyDisp(s_xfb, GX_TRUE);
    }
    gxsw::SetDrawThreads(1);
}
BENCHMARK(BM_TestSceneFrame)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

// Arg: texels per pixel in hundredths. The texture is turned a little against the
// screen so both coordinates change along a row; samples go in batches of the
// rasteriser's size, quad by quad as it hands them over.
void BM_SampleBilinear(benchmark::State& state) {
    Setup();
    const gxsw::Texture tex = gxsw::Acquire(s_tex);
    const float scale = static_cast<float>(state.range(0)) / 100.0f / 256.0f;
    const float c = 0.96f * scale, sn = 0.28f * scale;
    constexpr int kBatch = 256;
    std::vector<float> s(640 * 480), t(640 * 480);
    size_t i = 0;
    for (int y = 0; y < 480; y += 2)
        for (int x = 0; x < 640; x += 2)
            for (int k = 0; k < 4; ++k, ++i) {
                const float px = static_cast<float>(x + (k & 1)) + 0.5f, py = static_cast<float>(y + (k >> 1)) + 0.5f;
                s[i] = c * px - sn * py + 0.3f, t[i] = sn * px + c * py - 0.7f;
            }
    std::vector<gxsw::Texel> out(kBatch);
    for (auto _ : state) {
        for (size_t at = 0; at < s.size(); at += kBatch)
            gxsw::SampleQuads(*tex, s_tex, s.data() + at, t.data() + at, nullptr, kBatch, out.data());
        benchmark::DoNotOptimize(out.data());
    }
    // Named as the fill rows name theirs (one sample a pixel), so every row has the same counters.
    state.counters["pixels/s"] = benchmark::Counter(static_cast<double>(s.size()) * static_cast<double>(state.iterations()),
                                                    benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SampleBilinear)->Arg(260)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
