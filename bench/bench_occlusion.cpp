// The software occlusion buffer: 1,000 occluder triangles rasterised into the 80x56
// buffer of a 640x448 view (clear, strips through the command chunks, pyramid), and
// 10,000 object boxes tested against the result. No common library does this job,
// so the figures stand alone.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "core/cMemPool.h"
#include "math/mBox.h"
#include "math/mFrustum.h"
#include "math/mOCS.h"
#include "render/eCamera.h"
#include "render/eOcclusionBuffer.h"

namespace {

constexpr int kTriangles = 1000;
constexpr int kBoxes = 10000;

// A camera at the origin looking along +y; occluder triangles between 10 and 150
// ahead (walls of 4 to 30), mostly inside the view, some across its edges; boxes
// from 5 to 300 ahead.
struct Scene {
    Scene() : pool("BenchOcclusion", 4u << 20, 0, 1.0f) {
        camera.SetFOV(90.0f, 1.0f, 1000.0f);
        const eViewport screen(0, 0, 640, 448);
        camera.SetViewport(&screen, false);
        std::mt19937 random(24);
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f), depth(10.0f, 150.0f), size(4.0f, 30.0f);
        const mFrustum& frustum = camera.GetWorldFrustum();
        for (int i = 0; i < kTriangles; ++i) {
            const float y = depth(random), s = size(random);
            const mVec3 c(unit(random) * y, y, unit(random) * y * 0.7f);
            const mVec3 p[3] = {c, c + mVec3(s, 0, 0), c + mVec3(0, 0, s)};
            unsigned int mask = 0x7F;
            for (const mVec3& v : p)
                if (frustum.Clip(v, 0x40) != 0x7F) mask = 0x40;
            masks.push_back(mask);
            // Facing the camera: the third vertex closes the triangle with orientation -1.
            for (int k = 0; k < 3; ++k) strips.push_back(mVec4(p[k].x, p[k].y, p[k].z, k == 2 ? -1.0f : 0.0f));
        }
        std::uniform_real_distribution<float> far(5.0f, 300.0f), half(0.25f, 2.5f);
        for (int i = 0; i < kBoxes; ++i) {
            const float y = far(random), h = half(random);
            const mVec3 c(unit(random) * y, y, unit(random) * y * 0.7f);
            boxes.push_back(mBox(c - mVec3(h, h, h), c + mVec3(h, h, h)));
        }
        buffer.Initialize(camera);
    }

    void Fill() {
        eOcclusionCmdBuffer commands(&pool);
        const float w = float(buffer.GetWidth()), h = float(buffer.GetHeight());
        commands.SetDepthTarget(buffer.GetDepth(), buffer.GetWidth(), buffer.GetHeight());
        commands.Clear(1.0f);
        commands.SetViewport(mVec4(w / 2, -h / 2, 1, 1), mVec4(w / 2, h / 2, 0, 0));
        commands.SetViewProjection(camera.GetWorldToProjection());
        commands.SetModel(mOCS::Identity());
        for (int i = 0; i < kTriangles; ++i) commands.DrawStrip(&strips[size_t(i) * 3], 3, masks[size_t(i)]);
        commands.End();
        eOcclusionRasterizerRef rasterizer;
        rasterizer.RunCmdBuffer(commands);
        buffer.GenerateHierarchalDepthMaps();
    }

    cDynamicMemPool pool;
    eCamera camera{0};
    eOcclusionBuffer buffer;
    std::vector<mVec4> strips;
    std::vector<unsigned int> masks;
    std::vector<mBox> boxes;
};

Scene& GetScene() {
    static Scene scene;
    return scene;
}

void BM_RasteriseOccluders(benchmark::State& state) {
    Scene& scene = GetScene();
    for (auto _ : state) {
        scene.Fill();
        benchmark::DoNotOptimize(scene.buffer.GetDepth()[0]);
    }
    state.SetItemsProcessed(state.iterations() * kTriangles);
    state.counters["triangles_drawn"] = eOcclusionRasterizerRef::s_nOccTris;
}
BENCHMARK(BM_RasteriseOccluders)->Unit(benchmark::kMicrosecond);

void BM_IsOccludedBoxes(benchmark::State& state) {
    Scene& scene = GetScene();
    scene.Fill();
    int hidden = 0;
    for (auto _ : state) {
        hidden = 0;
        for (const mBox& box : scene.boxes) hidden += scene.buffer.IsOccluded(scene.camera, mOCS::Identity(), box) == 0;
        benchmark::DoNotOptimize(hidden);
    }
    state.SetItemsProcessed(state.iterations() * kBoxes);
    state.counters["hidden"] = hidden;
    // Texels the occluders cover, of 80 x 56.
    int covered = 0;
    for (int i = 0; i < scene.buffer.GetWidth() * scene.buffer.GetHeight(); ++i)
        covered += scene.buffer.GetDepth()[i] < 1.0f;
    state.counters["covered_texels"] = covered;
}
BENCHMARK(BM_IsOccludedBoxes)->Unit(benchmark::kMicrosecond);

}  // namespace
