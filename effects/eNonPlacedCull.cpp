// The renderer configuration's sun light and decal system, culled by a world's view
// beside its places; installed in the scene hooks before the program's entry point.
#include "effects/eDecalSystem.h"
#include "effects/eLight.h"
#include "effects/eSunLight.h"
#include "math/mFrustum.h"
#include "scene/eSceneHooks.h"

namespace {

void CullSunLight(const eSunLight* sun, eDrawContext& dc, const eCamera& camera, unsigned int cullId,
                  const eViewport& viewport, const mFrustum& frustum) {
    sun->Cull(dc, camera, cullId, viewport, frustum, mFrustum::kVisible, 1);
}

void CullDecalSystem(const eDecalSystem* decals, eDrawContext& dc, const eCamera& camera, unsigned int cullId,
                     const eViewport& viewport, const mFrustum& frustum) {
    decals->Cull(dc, camera, cullId, viewport, frustum, mFrustum::kVisible, 1);
}

const bool s_nonPlacedCullInstalled = [] {
    eSceneHooks::s_cullSunLight = &CullSunLight;
    eSceneHooks::s_cullDecalSystem = &CullDecalSystem;
    return true;
}();

}  // namespace
