// The draw context's frustums of a flat cull: the view's, then the shadow cascades of
// the camera's sun, which the lights above add through the render hooks.
#include "render/eCull.h"
#include "render/eDrawContext.h"
#include "render/eRenderHooks.h"
#include "render/eRendererConfig.h"

void eDrawContext::FlatCull(ePrimaryCull* view, const eCamera& camera) {
    eCull* cull = m_pFlatCull;
    if (!cull) return;
    cull->Reset();
    cull->AddFrustum(view->cullFrustum, m_nGeomMask, m_nCullMask, 0.0f, m_pOcclusionTestBuffer);

    const eRendererConfig* config = eRendererConfig::s_pRendererConfig;
    const eSunLight* sun = config ? config->GetSunLight(camera.GetSunType() - 1) : nullptr;
    if (sun && eRenderHooks::s_addSunCascades) eRenderHooks::s_addSunCascades(*this, camera, *sun, cull, m_fLODScale);
    cull->SetCullBits(camera);
}
