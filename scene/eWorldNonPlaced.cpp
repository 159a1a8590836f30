// The world's pass over what belongs to no place: the navigation mesh's debug view,
// the sun light, the sky, the camera's effects, the decals and the environment-map
// captures. The navigation mesh, the sun and the decals are the floors above: they
// cull through the scene hooks.
#include "render/eCamera.h"
#include "render/eDrawContext.h"
#include "render/eRendererConfig.h"
#include "render/eSky.h"
#include "scene/eEnvironmentMap.h"
#include "scene/eSceneHooks.h"
#include "scene/eWorld.h"

void eWorld::CullNonPlaced(eDrawContext& dc, const eCamera& camera, unsigned int cullId, const eViewport& viewport,
                           const mFrustum& frustum) const {
    const unsigned int type = camera.GetCullType();
    const eRendererConfig* config = eRendererConfig::s_pRendererConfig;
    if ((type & 1) && eSceneHooks::s_cullNavMesh) eSceneHooks::s_cullNavMesh(dc, camera);
    if (type & 7) {
        if (camera.IsSunEnabled() && dc.IsSunVisible() && camera.GetSunIntensity() > 0.0f && config &&
            config->GetSunLight(1))
            if (const eSunLight* sun = config->GetSunLight(camera.GetSunType() - 1))
                if (eSceneHooks::s_cullSunLight) eSceneHooks::s_cullSunLight(sun, dc, camera, cullId, viewport, frustum);
        const eSky* sky = camera.GetSky().Get();
        if (sky && dc.IsSkyVisible())
            sky->Cull(dc, camera, cullId, viewport, frustum);
        else if ((type & 2) && config)
            if (const eSky* fallback = config->GetDefaultEnvironmentMapSky().Get())
                fallback->Cull(dc, camera, cullId, viewport, frustum);
        camera.GetCameraEffects().Cull(dc, camera, cullId);
    }
    if ((type & 5) && config)
        if (const eDecalSystem* decals = config->GetDecalSystem())
            if (eSceneHooks::s_cullDecalSystem)
                eSceneHooks::s_cullDecalSystem(decals, dc, camera, cullId, viewport, frustum);
    if (type & 1) eEnvironmentMapCache::Cull(dc, camera);
    dc.SetSunVisible(false);
    dc.SetSkyVisible(false);
}
