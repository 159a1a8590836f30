// The shadow cascades of the camera's sun, added to a flat cull's frustums for the
// draw context; installed in the render hooks before the program's entry point.
#include "effects/eLight.h"
#include "effects/eLightTemplate.h"
#include "effects/eSunLight.h"
#include "render/eCull.h"
#include "render/eDrawContext.h"
#include "render/eRenderHooks.h"

namespace {

// What the cascades cull: static and dynamic geoms whose materials cast shadows.
constexpr unsigned int kCascadeGeomMask = 0x3000;
constexpr unsigned int kCascadeCullMask = 4;

void AddSunCascades(eDrawContext& dc, const eCamera& camera, const eSunLight& sun, eCull* cull, float lodScale) {
    const eSunLightTemplate* t = sun.GetSunTemplate();
    // With split screen the cascades would cost too much, unless the first one
    // culls by size anyway.
    if (t && t->GetNumCascades() > 0 && (lodScale == 1.0f || t->GetCascade(0).minSize == 0.0f)) {
        for (int i = 0; i < t->GetNumUsedCascades(); ++i) {
            const eSunLightTemplate::eCascade c = t->GetCascade(i);
            if (c.switchedOff) continue;
            mFrustum local;
            mOCS frame;
            sun.GetCullFrustum(dc, camera, i, &local, &frame);
            mFrustum world;
            world.Xform(local, frame);
            cull->AddFrustum(world, kCascadeGeomMask, kCascadeCullMask, lodScale > 0.0f ? c.minSize / lodScale : c.minSize,
                             nullptr);
        }
    }
}

const bool s_sunCascadeHookInstalled = [] {
    eRenderHooks::s_addSunCascades = &AddSunCascades;
    return true;
}();

}  // namespace
