// The draw context's frustums of a flat cull: the view's, then the shadow cascades of
// the camera's sun; kept with the lights, which own the cascades.
#include "effects/eLightTemplate.h"
#include "effects/eLight.h"
#include "effects/eSunLight.h"
#include "render/eCull.h"
#include "render/eDrawContext.h"
#include "render/eRendererConfig.h"

namespace {

// What the cascades cull: static and dynamic geoms whose materials cast shadows.
constexpr unsigned int kCascadeGeomMask = 0x3000;
constexpr unsigned int kCascadeCullMask = 4;

}  // namespace

void eDrawContext::FlatCull(ePrimaryCull* view, const eCamera& camera) {
    eCull* cull = m_pFlatCull;
    if (!cull) return;
    cull->Reset();
    cull->AddFrustum(view->cullFrustum, m_nGeomMask, m_nCullMask, 0.0f, m_pOcclusionTestBuffer);

    const eRendererConfig* config = eRendererConfig::s_pRendererConfig;
    const eSunLight* sun = config ? config->GetSunLight(camera.GetSunType() - 1) : nullptr;
    const eSunLightTemplate* t = sun ? sun->GetSunTemplate() : nullptr;
    // With split screen the cascades would cost too much, unless the first one
    // culls by size anyway.
    if (t && t->GetNumCascades() > 0 && (m_fLODScale == 1.0f || t->GetCascade(0).minSize == 0.0f)) {
        for (int i = 0; i < t->GetNumUsedCascades(); ++i) {
            const eSunLightTemplate::eCascade c = t->GetCascade(i);
            if (c.switchedOff) continue;
            mFrustum local;
            mOCS frame;
            sun->GetCullFrustum(*this, camera, i, &local, &frame);
            mFrustum world;
            world.Xform(local, frame);
            cull->AddFrustum(world, kCascadeGeomMask, kCascadeCullMask, m_fLODScale > 0.0f ? c.minSize / m_fLODScale : c.minSize,
                            nullptr);
        }
    }
    cull->SetCullBits(camera);
}
