// Render-state setters: 100,000 state changes of which nine in ten repeat the
// current value, through the shadowed setters beside the same sequence sent
// straight to the graphics library (what it costs without the shadow).
#include <benchmark/benchmark.h>

#include "platform/eVideoPlatform.h"
#include "sdk/gx.h"
#include "sdk/hostcontrol_gx.h"

namespace {

constexpr int kChanges = 100000;

struct alignas(32) Fifo {
    unsigned char bytes[GX_FIFO_MINSIZE];
};
Fifo g_fifo;

// One shared FIFO: every command runs as it is written, so none pile up.
void BringUp() {
    host::ResetGX();
    GXInit(&g_fifo, sizeof g_fifo);
    eVideoPlatform::s_renderMode = GXNtsc480IntDf;
    eVideoPlatform::ConfigureVertexFormats();
    eVideoPlatform::ResetState();
}

// The i-th request: six kinds of state in turn; each kind's value flips on every
// tenth request of that kind, so nine requests in ten repeat the current value.
struct Request {
    int kind;
    int value;
};
Request Nth(int i) { return Request{i % 6, (i / 6 / 10) % 2}; }

void BM_ShadowedSetters(benchmark::State& state) {
    BringUp();
    const eColor colours[2] = {eColor(255, 255, 255, 255), eColor(255, 128, 64, 32)};
    for (auto _ : state) {
        for (int i = 0; i < kChanges; ++i) {
            const Request r = Nth(i);
            switch (r.kind) {
                case 0: eVideoPlatform::SetAlphaBlendEnable(r.value != 0); break;
                case 1: eVideoPlatform::SetBlendMode(r.value ? eMaterialRenderState::kBlendAlpha : eMaterialRenderState::kBlendAdditive); break;
                case 2: eVideoPlatform::SetZMode(true, r.value != 0, GX_LEQUAL); break;
                case 3: eVideoPlatform::SetCullMode(r.value ? GX_CULL_BACK : GX_CULL_NONE, false); break;
                case 4: eVideoPlatform::SetMaterialColor(colours[r.value]); break;
                default: eVideoPlatform::SetAlphaRef(r.value != 0, 128); break;
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * kChanges);
    state.counters["commands/iter"] = static_cast<double>(host::GXCommandsWritten()) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ShadowedSetters)->Unit(benchmark::kMicrosecond);

void BM_UnshadowedCommands(benchmark::State& state) {
    BringUp();
    const GXColor colours[2] = {{255, 255, 255, 255}, {128, 64, 32, 255}};
    for (auto _ : state) {
        for (int i = 0; i < kChanges; ++i) {
            const Request r = Nth(i);
            switch (r.kind) {
                case 0: GXSetBlendMode(r.value ? GX_BM_BLEND : GX_BM_NONE, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_CLEAR); break;
                case 1: GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, r.value ? GX_BL_INVSRCALPHA : GX_BL_ONE, GX_LO_CLEAR); break;
                case 2: GXSetZMode(static_cast<GXBool>(r.value), GX_LEQUAL, GX_TRUE); break;
                case 3: GXSetCullMode(r.value ? GX_CULL_BACK : GX_CULL_NONE); break;
                case 4: GXSetChanMatColor(GX_COLOR0A0, colours[r.value]); break;
                default:
                    GXSetAlphaCompare(r.value ? GX_GEQUAL : GX_ALWAYS, 128, GX_AOP_AND, GX_ALWAYS, 0);
                    GXSetZCompLoc(static_cast<GXBool>(!r.value));
                    break;
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * kChanges);
    state.counters["commands/iter"] = static_cast<double>(host::GXCommandsWritten()) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_UnshadowedCommands)->Unit(benchmark::kMicrosecond);

}  // namespace
