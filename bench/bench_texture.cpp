// The graphics stand-in's texture unit on CMPR, the format most engine textures use:
// decoding whole mip chains into the cache (texels a second), and bilinear and
// trilinear sampling of a decoded texture (samples a second), through the cache
// lookup and with the texture held.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstring>
#include <random>
#include <vector>

#include "sdk/cache.h"
#include "sdk/gx.h"
#include "sdk/gx/texture.h"
#include "tools/lib/TextureEncoder.h"

namespace {

// A size x size CMPR texture with its whole mip chain of random blocks, in
// 32-byte aligned memory.
struct CmprChain {
    explicit CmprChain(int size) : size(size) {
        std::mt19937 rng(static_cast<unsigned>(size));
        std::vector<uint8_t> bytes;
        for (int s = size; s >= 1; s /= 2) {
            int blocks = ((s + 3) / 4) * ((s + 3) / 4);
            std::vector<texenc::CmprBlock> b(blocks);
            for (texenc::CmprBlock& k : b) {
                k.c0 = static_cast<uint16_t>(rng());
                k.c1 = static_cast<uint16_t>(rng());
                for (uint8_t& i : k.index) i = static_cast<uint8_t>(rng() % 4);
            }
            std::vector<uint8_t> level = texenc::EncodeCmpr(s, s, b);
            bytes.insert(bytes.end(), level.begin(), level.end());
            ++levels;
            texels += static_cast<int64_t>(s) * s;
        }
        void* p = nullptr;
        if (posix_memalign(&p, 32, bytes.size()) != 0) abort();
        image = static_cast<u8*>(p);
        memcpy(image, bytes.data(), bytes.size());
        DCStoreRange(image, static_cast<u32>(bytes.size()));
        GXInitTexObj(&obj, image, static_cast<u16>(size), static_cast<u16>(size), GX_TF_CMPR, GX_REPEAT, GX_REPEAT,
                     GX_TRUE);
        GXInitTexObjLOD(&obj, GX_LIN_MIP_LIN, GX_LINEAR, 0.0f, static_cast<float>(levels - 1), 0.0f, GX_FALSE, GX_TRUE,
                        GX_ANISO_4);
    }
    ~CmprChain() { free(image); }

    int size;
    int levels = 0;
    int64_t texels = 0;
    u8* image = nullptr;
    GXTexObj obj;
};

void BM_DecodeCmprChain(benchmark::State& state) {
    CmprChain tex(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        gxsw::InvalidateAll();
        gxsw::Texture t = gxsw::Acquire(tex.obj);
        benchmark::DoNotOptimize(t.get());
    }
    state.SetItemsProcessed(state.iterations() * tex.texels);
}
BENCHMARK(BM_DecodeCmprChain)->Arg(256)->Arg(512)->Arg(1024)->Unit(benchmark::kMillisecond);

// A 2x2 quad's LOD, then a row of 64 quads' samples across the texture at
// `texelsPerPixel`: 1 is bilinear on the base level, 2.83 trilinear between two.
template <bool kHeld>
void SampleRows(benchmark::State& state, float texelsPerPixel) {
    CmprChain tex(512);
    gxsw::Texture held = gxsw::Acquire(tex.obj);
    float step = texelsPerPixel / 512.0f;
    float lod = gxsw::ComputeLod(tex.obj, step, 0.0f, 0.0f, step);
    uint32_t sum = 0;
    float row = 0.0f;
    for (auto _ : state) {
        for (int i = 0; i < 128; ++i) {
            float s = static_cast<float>(i) * step, t = row;
            gxsw::Texel x = kHeld ? gxsw::Sample(*held, tex.obj, s, t, lod) : gxsw::Sample(tex.obj, s, t, lod);
            sum += x.r + x.a;
        }
        row += step;
        if (row > 1.0f) row = 0.0f;
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * 128);
}

void BM_SampleBilinearCmpr(benchmark::State& state) { SampleRows<false>(state, 1.0f); }
void BM_SampleBilinearCmprHeld(benchmark::State& state) { SampleRows<true>(state, 1.0f); }
void BM_SampleTrilinearCmpr(benchmark::State& state) { SampleRows<false>(state, 2.83f); }
void BM_SampleTrilinearCmprHeld(benchmark::State& state) { SampleRows<true>(state, 2.83f); }
BENCHMARK(BM_SampleBilinearCmpr);
BENCHMARK(BM_SampleBilinearCmprHeld);
BENCHMARK(BM_SampleTrilinearCmpr);
BENCHMARK(BM_SampleTrilinearCmprHeld);

void BM_ComputeLod(benchmark::State& state) {
    CmprChain tex(512);
    float d = 0.001f, sum = 0.0f;
    for (auto _ : state) {
        sum += gxsw::ComputeLod(tex.obj, d, 0.0003f, -0.0002f, d);
        d += 1e-7f;
        if (d > 0.01f) d = 0.001f;
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ComputeLod);

}  // namespace
