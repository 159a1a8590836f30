// The light environment's work that reads the world's probes (through the scene's
// sample hook): the ambient colour and the drawing of the requested cells.
#include "math/mFrustum.h"
#include "math/mMath.h"
#include "platform/eVertChunk.h"
#include "render/eCamera.h"
#include "render/eDrawContext.h"
#include "render/eIBLProbeTree.h"
#include "render/eLightEnvironment.h"
#include "render/eMaterial.h"
#include "render/eRenderTarget.h"
#include "render/eRenderHooks.h"
#include "render/eRendererConfig.h"
#include "platform/eViewport.h"

namespace {

// Turns the world's probe samples into an ambient colour for a point, or into drawn cells for the
// points requested since the last Flip. Both paths fetch samples through this helper, which
// reports zero when there is no world or no hook is installed. Render reads the table that
// RequestDiffuseEnv fills, so it has to run after the frame's requests and before Flip empties the
// count.
int IBLSamples(const eWorld* world, const mVec3& p, eIBLProbeSample* samples) {
    return world && eRenderHooks::s_iblSamples ? eRenderHooks::s_iblSamples(world, p, samples) : 0;
}

}  // namespace

void eLightEnvironment::GetAmbientColor(const eWorld* world, const mVec3& p, mVec4* out) {
    eIBLProbeSample samples[eIBLProbeTree::kMaxSamples];
    const int n = IBLSamples(world, p, samples);
    mVec4 c(0.5f, 0.5f, 0.5f, 1.0f);
    if (n > 0) {
        c = mVec4(0.0f);
        for (int i = 0; i < n; ++i) {
            // After the hook has run, distance holds a weight. The sums are not divided by the
            // total weight, so the result's brightness follows what the weights add up to.
            const float w = samples[i].distance;
            c.x += samples[i].colour.x * w;
            c.y += samples[i].colour.y * w;
            c.z += samples[i].colour.z * w;
            c.w += samples[i].colour.w * w;
        }
    }
    // Doubling makes 0.5 the neutral value: the grey used without probes comes out as 1.0, 0.3 as
    // 0.6, and 0.7 is clamped to 1.
    out->x = mClamp(c.x * 2.0f, 0.0f, 1.0f);
    out->y = mClamp(c.y * 2.0f, 0.0f, 1.0f);
    out->z = mClamp(c.z * 2.0f, 0.0f, 1.0f);
    out->w = mClamp(c.w, 0.0f, 1.0f);
}

void eLightEnvironment::Render(eDrawContext& dc, const eCamera&, const eWorld* world) {
    const eRendererConfig* config = eRendererConfig::s_pRendererConfig;
    const eMaterial* material =
        config ? config->m_specialMaterials[eRendererConfig::kLightEnvironmentMaterial].Get() : nullptr;
    if (!material || !material->GetTemplate()) return;
    eRenderTarget* target = s_pRenderTarget;
    if (!target) return;

    constexpr unsigned int kClearColour = 1, kGrey = 0xFF808080u;
    const eViewport viewport(0, 0, kTargetSize, kTargetSize);
    // Selecting clears the whole target before the request count is looked at, so cell 0, which
    // the loop below never draws, holds the grey.
    target->Select(dc, 0, kClearColour, kGrey, 1.0f, 0, &viewport);
    if (s_nEnv <= 1) {
        target->Unselect(dc, 0, nullptr);
        return;
    }
    const float size = static_cast<float>(kTargetSize);
    eCamera local(0);
    mFrustum frustum;
    // The 0 to 512 spans are in the same pixel units as the cells' corners, so the corners go in
    // unscaled and with an identity transform.
    frustum.SetOrtho(0.0f, 1.0f, 0.0f, size, 0.0f, size);
    local.SetFrustum(frustum);
    local.SetCameraToWorld(mOCS::Identity(), false, false);
    local.SetViewport(&viewport, false);
    const eDrawContext::eState state(dc, local, material, material->GetTemplate(),
                                     eDrawContext::GetDefaultRenderPassIndex(), 0, 0, material->GetPixelFormat(),
                                     material->GetLayer(), 7, 0);
    dc.SetLocalToWorld(mOCS::Identity());
    dc.SetFixedPointInvScale(1.0f, 1.0f, 1.0f, 0.0f);
    dc.SetTexelSize(mVec2(1.0f / size, 1.0f / size));
    dc.SetOrthoLocalToProjection(local.GetWorldToProjection());
    dc.EnableAlphaBlend(false);
    dc.SetCamera(local);
    dc.ApplyMaterialState(state);
    dc.ApplyConstantState(state);
    dc.SetViewport(&viewport);
    dc.SetScissor(&viewport);

    // The cell's corners as a quad: top-left, top-right, bottom-right, bottom-left.
    constexpr int kQuadOrder[4] = {0, 1, 3, 2};
    constexpr int kFullLayout = 0x3FF9;
    for (int i = 1; i < s_nEnv && i < kMaxRequests; ++i) {
        eIBLProbeSample samples[eIBLProbeTree::kMaxSamples];
        // A request without samples keeps the cleared grey in its cell.
        if (IBLSamples(world, s_pEnv[i].position, samples) == 0) continue;
        eVertChunk chunk;
        // This platform's chunks take their own layouts only: the request is skipped.
        if (!chunk.Begin(eVertChunk::kQuads, 1, 4, kFullLayout, 0)) continue;
        // Taking the corners as stored, 0 to 3, would cross from top-right to bottom-left; this
        // order walks round the edge.
        for (int corner : kQuadOrder) chunk.AddPosition(s_pEnv[i].corners[corner]);
        chunk.End();
        chunk.Draw(dc);
    }
    // Each return after Select has to unselect the target, the early one included.
    target->Unselect(dc, 0, nullptr);
}
