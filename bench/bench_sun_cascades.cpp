// The sun's four cascade cameras for one view, as the flat cull and the shadow
// passes ask for them every frame: slice spheres, back-off and texel snapping. The
// view turns a little every frame so no two frames are alike. No well-known library
// does this job, so the figure stands alone.
#include <benchmark/benchmark.h>

#include "core/cMemPool.h"
#include "effects/eLightTemplate.h"
#include "effects/eSunLight.h"
#include "math/mOCS.h"
#include "render/eCamera.h"
#include "render/eDrawContext.h"

namespace {

void BM_SunCascadeCameras(benchmark::State& state) {
    cDynamicMemPool pool{"BenchSun", 1u << 20, 0, 1.0f};
    eSunLightTemplate* t = static_cast<eSunLightTemplate*>(eSunLightTemplate::New(&pool, nullptr));
    for (float split : {8.0f, 24.0f, 64.0f, 160.0f}) t->m_splitDistances.InsertAt(t->m_splitDistances.GetSize(), split);
    t->m_shadow.size = static_cast<eLightTypeTemplate::eShadowMapSize>(1024);
    t->Reset(&pool, true);
    eSunLight* sun = static_cast<eSunLight*>(eSunLight::New(&pool, nullptr));
    sun->SetTemplate(t);

    eCamera camera;
    camera.SetFOV(70.0f, 0.1f, 600.0f);
    camera.SetSun(35.0f, -50.0f, mVec3(1.0f, 0.9f, 0.8f));
    eDrawContext dc;
    float heading = 0.0f;
    mFrustum frustum;
    mOCS frame;
    for (auto _ : state) {
        mOCS view;
        view.basis.SetHPR(heading, -10.0f, 0.0f);
        view.position.Set(0.37f * heading, 12.0f, 3.0f);
        camera.SetCameraToWorld(view, false, false);
        heading += 0.25f;
        if (heading > 360.0f) heading = 0.0f;
        for (int i = 0; i < eSunLightTemplate::kMaxCascades; ++i) {
            sun->GetCullFrustum(dc, camera, i, &frustum, &frame);
            benchmark::DoNotOptimize(frame);
        }
    }
    state.SetItemsProcessed(state.iterations() * eSunLightTemplate::kMaxCascades);
    delete sun;
    delete t;
}
BENCHMARK(BM_SunCascadeCameras)->MinTime(0.5);

}  // namespace
