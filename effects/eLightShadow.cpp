// Shadow maps: the sub-cull that queues a map's pass and culls its casters, the
// pass callback that gets a target from the render-target cache and draws the
// casters into it (six faces for a cube, a filter pass for soft maps), and the base
// selection of the target around the drawing.
#include <cstdint>

#include "effects/eLight.h"
#include "math/mMath.h"
#include "platform/eConfigBase.h"
#include "render/eCamera.h"
#include "render/eCull.h"
#include "render/eRenderer.h"
#include "render/eRendererConfig.h"
#include "render/eTexture.h"
#include "scene/eOcclusionGeom.h"
#include "scene/eWorld.h"

namespace {

// The pass's value rides in the group's user word: kind in bits 8-15, map in 0-7.
void* PackPassValue(int kind, int i) {
    // The kind sits above the map's low byte: kind 1 with map 2 packs to 0x102. Only the map is
    // masked, so a kind above 255 would spill past bit 15 and lose those bits when DrawShadowMap
    // masks the value.
    return reinterpret_cast<void*>(static_cast<uintptr_t>((static_cast<unsigned int>(kind) << 8) |
                                                          (static_cast<unsigned int>(i) & 0xFFu)));
}

unsigned int UnpackPassValue(const void* user) { return static_cast<unsigned int>(reinterpret_cast<uintptr_t>(user)); }

// Answers false without a configuration. While the switch is on, SubCull queues cached maps as
// dynamic passes too.
bool DynamicShadowSwitch() {
    const eConfigBase* config = eConfigBase::s_pInstance;
    return config && config->bLightShadowSwitch;
}

}  // namespace

cHandleT<eRenderer> eLight::GetShadowRenderer(eDrawContext& dc, bool soft) {
    const eRenderer* renderer = dc.GetCurrentRenderer();
    if (!renderer) return cHandleT<eRenderer>();
    return soft ? renderer->GetSecondShadowRenderer() : renderer->GetShadowRenderer();
}

// The base answer writes only the portal flag and leaves the other outputs as they came in, so the
// caller must set its defaults first, as SubCull does.
cHandleT<eRenderer> eLight::GetSubCullInfo(eDrawContext& dc, const eCamera&, int i, bool* ignorePortals, float*,
                                           bool*, int*) const {
    *ignorePortals = false;
    return GetShadowRenderer(dc, IsSoftShadow(i));
}

void eLight::SubCull(eDrawContext& dc, const eCamera& camera, unsigned int cullId, int i, const eViewport&,
                     const mFrustum&, unsigned int) const {
    const eLightTypeTemplate* t = GetTemplate();
    // When GenerateShadows declines, no pass is queued at all, so DrawShadowMap does not run for
    // this map and its target stays as it is.
    if (!t || !GenerateShadows(dc, i, camera)) return;

    bool ignorePortals = true;
    float minRadius = 0.0f;
    bool occludersOnly = false;
    int flatList = -1;
    const cHandleT<eRenderer> renderer =
        GetSubCullInfo(dc, camera, i, &ignorePortals, &minRadius, &occludersOnly, &flatList);

    const int st = GetShadowType(dc, i, camera);
    mFrustum local, world;
    mOCS frame;
    GetCullFrustum(dc, camera, i, &local, &frame);
    // The frustum comes back in the light's own frame and the culls want it in world space. The
    // frame's position also goes to the world cull.
    world.Xform(local, frame);
    const int size = GetShadowBufferSize(dc, i, camera);
    const eViewport passViewport(0, 0, size, size);

    m_bShadowsSubCulled = true;

    const unsigned int bins = t->GetDynamicCastersOnly() ? eGeom::kDynamic : eDrawContext::kViewGeomMask;
    // The comparison and the switch are joined before the ?: applies, so a map gets the cached
    // pass only when its type is cached and the switch is off.
    const int kind = st == eLightTypeTemplate::kShadowCached && !DynamicShadowSwitch() ? kShadowPassCached
                                                                                       : kShadowPassDynamic;
    dc.SetCullMask(t->GetShadowBufferType(i) == eLightTypeTemplate::kShadowDynamic ? 4 : 2);
    dc.ResetCullGroups(bins);
    // The groups are reset first, then the pass is added, and only then are casters culled. The
    // group carries the light, the camera and the packed value to DrawShadowMap.
    dc.AddInfoGroup(renderer, camera, this, &DrawShadowMap, 0, PackPassValue(kind, i));

    const eRendererConfig* config = eRendererConfig::s_pRendererConfig;
    // One of three sources fills the pass: the occluders alone, the world, or a flat list. The
    // flat list needs both an index of 0 or more and a flat cull in the context; lacking either,
    // the world is culled.
    if (occludersOnly) {
        if (const eOcclusionGeom* occluders = config ? config->GetOcclusionGeom() : nullptr)
            occluders->Cull(dc, camera, cullId, passViewport, world, mFrustum::kVisible, 2);
    } else if (flatList < 0 || !dc.GetFlatCull()) {
        if (const eWorld* w = dc.GetWorld())
            w->Cull(dc, camera, passViewport, world, frame.position, ignorePortals, minRadius);
    } else {
        dc.GetFlatCull()->Cull(dc, dc.GetWorld(), camera, passViewport, world, flatList);
    }
}

void eLight::DrawShadowMap(eDrawContext& dc, eDrawContext::eInfoGroup* group) {
    const eLight* light = dcast<const eLight*>(group->geom);
    const eLightTypeTemplate* t = light ? light->GetTemplate() : nullptr;
    if (!t || !group->camera) return;
    const eCamera& camera = *group->camera;
    const unsigned int value = UnpackPassValue(group->user);
    const int i = static_cast<int>(value & 0xFFu);
    const int kind = static_cast<int>((value >> 8) & 0xFFu);
    // From here on i names the map and b the buffer that holds it; several maps can share one
    // buffer. The range test guards the index into m_shadowTargets.
    const int b = t->GetShadowBufferIndex(dc, i);
    if (b < 0 || b >= kNumShadowBuffers) return;
    eRenderTargetCacheHandle* handle = &light->m_shadowTargets[b];

    const int size = light->GetShadowBufferSize(dc, b, camera);
    const int st = light->GetShadowType(dc, b, camera);
    // A target that is still valid is kept when no new shadows are wanted. An invalid one is drawn
    // whatever GenerateShadows says, since it has no content to keep.
    if (eRenderTargetCache::IsValid(handle) && !light->GenerateShadows(dc, b, camera)) return;

    const bool cube = light->UseCubeMapShadowBuffer(b);
    const eRendererConfig* config = eRendererConfig::s_pRendererConfig;
    eTexture* filter = nullptr;
    if (light->IsSoftShadow(b) && config) filter = config->m_shadowTextures[cube ? 0 : 1].Get();

    using eFormat = eRenderSurface::eFormat;
    const auto type = static_cast<eRenderSurface::eSurfaceType>(cube ? 1 : 0);
    const unsigned int flags = 0x90u | (st == eLightTypeTemplate::kShadowCached ? 0x2u : 0u);
    eFormat color = eRenderSurface::kFormatNone, depth = eRenderSurface::kFormatDepth;
    bool freeColor = false;
    // With a filter the lasting target holds only colour, because depth goes to the temporary one.
    // Without a filter it holds depth, plus a colour surface only where the platform cannot do
    // without one.
    if (filter) {
        color = static_cast<eFormat>(2);
        depth = eRenderSurface::kFormatNone;
    } else if (!eRenderTargetMgr::CanUseNullColorSurface()) {
        color = eRenderSurface::kFormatBackBuffer;
        freeColor = true;
    }
    if (!eRenderTargetCache::Allocate(handle, type, size, size, flags, color, depth)) return;

    eRenderTarget* target = handle->target;
    eRenderTarget* temporary = nullptr;
    if (filter) {
        const eFormat tempColor = eRenderTargetMgr::CanUseZDepthAsTexture() ? eRenderSurface::kFormatNone
                                                                            : static_cast<eFormat>(3);
        temporary = eRenderTargetMgr::Allocate(type, size, size, 0x20, tempColor, eRenderSurface::kFormatDepth);
        if (!temporary) {
            // The lasting target has been allocated but not drawn. Left valid, it could pass the
            // early test on the next call and be used with no shadows in it.
            eRenderTargetCache::Invalidate(handle, true);
            light->m_shadowMapSizes[b] = 0;
            return;
        }
        target = temporary;
    }

    const int faces = cube ? 6 : 1;
    for (int face = 0; face < faces; ++face) {
        eDrawContext::eFlipBFCMode flip(dc, cube ? true : dc.IsFlippedBFCMode());
        eCamera shadowCamera;
        shadowCamera.CopyEnvironment(camera);
        // A face whose setup fails is left out entirely, so the closing ShadowSetup call runs only
        // for faces that were begun.
        if (!light->ShadowSetup(dc, camera, true, kind, i, face, size, &shadowCamera, target)) continue;
        light->DrawSetup(dc, camera);
        dc.EnableAlphaBlend(false);
        // The returned head is stored back so that the next cube face draws from the same list.
        group->first = dc.DrawInfoList(group->first, shadowCamera, false, !cube || face == 0);
        light->ShadowSetup(dc, camera, false, kind, i, face, size, &shadowCamera, target);
    }

    // The filter reads the temporary target and writes the lasting one through the instance slots.
    // The slots are cleared before the temporary target is freed, so that nothing reaches it
    // through them afterwards.
    if (filter) {
        eInstanceTexture::SetInstanceInput(temporary, nullptr);
        eInstanceTexture::SetInstanceOutput(handle->target, nullptr);
        filter->Ref();
        filter->GenerateTexture(dc, camera);
        filter->Unref();
        eInstanceTexture::SetInstanceInput(nullptr, nullptr);
        eInstanceTexture::SetInstanceOutput(nullptr, nullptr);
        eRenderTargetMgr::Free(temporary);
    }

    const int maps = t->GetNumShadowMaps(dc);
    // With four maps in one buffer the colour surface goes after map 3, as the earlier maps still
    // need it; with four buffers it goes after each map.
    if (freeColor && (i == maps - 1 || t->GetNumShadowBuffers(dc) == maps)) eRenderTargetMgr::FreeColor(handle->target);
}

bool eLight::ShadowSetup(eDrawContext& dc, const eCamera&, bool begin, int, int i, int face, int size, eCamera*,
                         eRenderTarget* target) const {
    if (!target) return false;
    const eLightTypeTemplate* t = GetTemplate();
    const int maps = t ? t->GetNumShadowMaps(dc) : 1;
    // A shared atlas is selected before its first map and resolved after its last;
    // a buffer of its own is selected around each map.
    const bool own = t && t->GetNumShadowBuffers(dc) == maps;
    if (begin) {
        // Selecting also clears, so selecting a shared atlas again for map 1 would wipe map 0.
        // Without a template the count is 1, and map 0 is both selected and unselected.
        if (i == 0 || own) {
            const eViewport viewport(0, 0, size, size);
            target->Select(dc, face, eDrawContext::kClearColor | eDrawContext::kClearDepth | eDrawContext::kClearStencil,
                           0xFFFFFFFFu, 1.0f, 0, &viewport);
        }
    } else if (i == maps - 1 || own) {
        target->Unselect(dc, face, nullptr);
    }
    return true;
}
