// Light culling and the light passes: whether a light takes part in a view, the
// per-frame shadow method and map size of each map, the sub-culls and draw info a
// cull queues, and the screen-space quads over the light's scissor rectangle.
#include <cmath>
#include <cstring>

#include "effects/eLight.h"
#include "math/mMath.h"
#include "platform/eConfigBase.h"
#include "platform/eVertChunk.h"
#include "platform/eVideo.h"
#include "render/eCamera.h"
#include "render/eMaterial.h"
#include "render/eMaterialLayer.h"
#include "render/eRenderer.h"
#include "render/eRendererConfig.h"
#include "render/eRendererLightSet.h"
#include "render/eTexture.h"

// --- Stencil volumes -----------------------------------------------------------------------------

mVec3 eLight::s_sphereStencilVerts[kSphereStencilVerts];
unsigned short eLight::s_sphereStencilIndices[kSphereStencilIndices];
mVec3 eLight::s_hemiSphereStencilVerts[kHemiSphereStencilVerts];
unsigned short eLight::s_hemiSphereStencilIndices[kHemiSphereStencilIndices];

// Twelve triangles over eight corners, two for each of the box's six sides. A corner's number
// holds its place in three bits, so a side is the four corners that share one bit: 0, 1, 4 and 5
// share a clear middle bit and make the side built from triangles 0, 4, 1 and 5, 1, 4. A
// triangle's partner stands six triangles after it. Corners handed to GetFrustumStencilVolume must
// follow this numbering.
const unsigned short eLight::s_frustumStencilIndices[kFrustumStencilIndices] = {
    0, 4, 1, 6, 2, 7, 2, 0, 3, 4, 6, 5, 1, 5, 3, 4, 0, 6, 5, 1, 4, 3, 7, 2, 1, 3, 0, 7, 5, 6, 7, 3, 5, 2, 6, 0,
};

namespace {

// The volume keeps the vertex and index pointers it is given and copies neither table, so both
// must outlive every use of the returned volume.
eLight::eLightStencilVolume MakeVolume(const mOCS& transform, int numVerts, const mVec3* verts, int numIndices,
                                       const unsigned short* indices, float scale) {
    eLight::eLightStencilVolume v;
    v.numVerts = numVerts;
    v.verts = verts;
    v.numIndices = numIndices;
    v.indices = indices;
    v.transform = transform;
    v.scale = scale;
    return v;
}

}  // namespace

// The radius travels as the volume's scale, which Draw hands to the context for each volume. One
// shared vertex table therefore serves spheres of every size.
eLight::eLightStencilVolume eLight::GetSphereStencilVolume(const mOCS& transform, float radius) {
    return MakeVolume(transform, kSphereStencilVerts, s_sphereStencilVerts, kSphereStencilIndices,
                      s_sphereStencilIndices, radius);
}

eLight::eLightStencilVolume eLight::GetHemiSphereStencilVolume(const mOCS& transform, float radius) {
    return MakeVolume(transform, kHemiSphereStencilVerts, s_hemiSphereStencilVerts, kHemiSphereStencilIndices,
                      s_hemiSphereStencilIndices, radius);
}

// The corners already have their full size, so the scale stays 1. The caller must supply eight of
// them and keep the array alive until the volume has been drawn.
eLight::eLightStencilVolume eLight::GetFrustumStencilVolume(const mOCS& transform, const mVec3* corners) {
    return MakeVolume(transform, 8, corners, kFrustumStencilIndices, s_frustumStencilIndices, 1.0f);
}

// --- Hooks the kinds answer ----------------------------------------------------------------------

bool eLight::NeedsCulling(eDrawContext&, const eCamera&) const { return true; }

// A kind that does not override this is never lit: IsValid refuses a light whose sub-draw 0 has no
// material.
const eMaterial* eLight::GetMaterial(eDrawContext&, const eCamera&, int) const { return nullptr; }

// The mask material belongs to the current renderer's light set, not to the light. Without a
// renderer or a light set the result is null, and IsValid then drops the light from the view.
const eMaterial* eLight::GetMaskMaterial(eDrawContext& dc) const {
    const eRenderer* renderer = dc.GetCurrentRenderer();
    const eRendererLightSet* set = renderer ? renderer->GetLightSet().Get() : nullptr;
    return set ? set->GetMaterial(eRendererLightSet::kLightMask).Get() : nullptr;
}

// A box in the light's own frame that reaches the visible radius each way from its origin, so a
// radius of 5 gives a box 10 units on a side. Draw moves it to world space to find the scissor
// rectangle, so a kind that lights a smaller region can narrow that rectangle by overriding this.
void eLight::GetLocalFrustum(eDrawContext&, mFrustum* frustum, const eCamera&) const {
    const float v = GetDrawState().GetVisRadius();
    frustum->SetOrtho(-v, v, -v, v, v, -v);
}

// Cull asks this when the light is not already known to be wholly inside the view. The default
// accepts, which costs drawing time but never loses a light.
bool eLight::ClipFrustum(const mFrustum&, unsigned int) const { return true; }

// Measures from the light's own position and visible radius; the longer overload does the work and
// may drop a map whose size changes.
int eLight::GetShadowBufferSize(eDrawContext& dc, int i, const eCamera& camera) const {
    return GetShadowBufferSize(dc, i, camera, GetDrawState().localToWorld.position, GetDrawState().GetVisRadius());
}

bool eLight::IsSoftShadow(int i) const {
    const eLightTypeTemplate* t = GetTemplate();
    return t && t->IsShadowBufferSoft(i);
}

bool eLight::UseCubeMapShadowBuffer(int) const { return false; }

bool eLight::AddRoomGeom(int) const { return false; }

// Each buffer slot the template uses is set, to null when its map is missing or its method is
// none, so a slot does not keep the target of the light drawn before.
void eLight::DrawSetup(eDrawContext& dc, const eCamera& camera) const {
    const eLightTypeTemplate* t = GetTemplate();
    if (!t) return;
    const int buffers = mMin(t->GetNumShadowBuffers(dc), kNumShadowBuffers);
    for (int i = 0; i < buffers; ++i) {
        const bool bound = GetShadowType(dc, i, camera) != 0 && eRenderTargetCache::IsValid(&m_shadowTargets[i]);
        dc.SetLightShadowBuffer(bound ? m_shadowTargets[i].target : nullptr, i);
    }
}

// --- Per-frame decisions -------------------------------------------------------------------------

bool eLight::IsValid(eDrawContext& dc, const eCamera& camera) const {
    if (!(dc.GetRenderFlags() & eDrawContext::kRenderLights)) return false;
    if (camera.GetCullType() & kPassShadowMask) return false;
    if (m_lightType == eLightTypeTemplate::kLightTypeHidden) return false;
    if (!GetTemplate()) return false;
    // Sub-draw 0 stands for the whole light here; the later sub-draws are looked at one by one in
    // Cull and Draw.
    const eMaterial* material = GetMaterial(dc, camera, 0);
    if (!material || !material->GetTemplate()) return false;
    if (m_fDrawIntensity == 0.0f) return false;
    if (!GetMaskMaterial(dc)) return false;
    return NeedsCulling(dc, camera);
}

// Returns 0 when no shadow is wanted, otherwise the method to use for this view. It is not a pure
// query: it can ask for the buffer size, and in a resize pass that may invalidate the stored map.
int eLight::GetShadowType(eDrawContext& dc, int i, const eCamera& camera) const {
    const eLightTypeTemplate* t = GetTemplate();
    if (!t) return 0;
    const int type = t->GetShadowBufferType(i);
    if (type == eLightTypeTemplate::kShadowNone) return 0;
    const eConfigBase* config = eConfigBase::s_pInstance;
    // Tested after the none case, so forcing the dynamic method never gives shadows to a light
    // type that has none.
    if (m_lightType == eLightTypeTemplate::kLightTypeHidden || (config && config->bLightShadowSwitch))
        return eLightTypeTemplate::kShadowDynamic;
    // Small on screen: a map made once and kept is enough.
    if (GetShadowBufferSize(dc, i, camera) <= (t->GetShadowBufferSize(i) >> 3)) return eLightTypeTemplate::kShadowCached;
    return type;
}

// Tells whether a map has to be rendered now. A dynamic map is made each time, a cached one when
// no valid target is held. An index outside the target array counts as holding no map, which also
// keeps it from being used to read the array.
bool eLight::GenerateShadows(eDrawContext& dc, int i, const eCamera& camera) const {
    switch (GetShadowType(dc, i, camera)) {
        case eLightTypeTemplate::kShadowDynamic: return true;
        case eLightTypeTemplate::kShadowCached:
            return i < 0 || i >= kNumShadowBuffers || !eRenderTargetCache::IsValid(&m_shadowTargets[i]);
        default: return false;
    }
}

int eLight::GetShadowBufferSize(eDrawContext&, int i, const eCamera& camera, const mVec3& centre,
                                float radius) const {
    const eLightTypeTemplate* t = GetTemplate();
    if (!t) return 0;
    const int full = t->GetShadowBufferSize(i);
    // Without detail levels, or for an index that has no stored size, the template's full size
    // applies and nothing is remembered.
    if (!t->UseLODs() || i < 0 || i >= kNumShadowBuffers) return full;
    // Distance from the camera to the surface of the light's sphere, not to its centre. Zero or
    // less means the camera is inside the sphere, where the full size is used.
    const float d = camera.GetPosition().Distance(centre) - radius;
    if (d <= 0.0f) return full;
    // Outside a resize pass an existing map keeps its size. Otherwise two views at different
    // distances could each ask for another size and throw away the map the other one uses.
    if (!(camera.GetCullType() & kPassResizeMask) && eRenderTargetCache::IsValid(&m_shadowTargets[i]) &&
        m_shadowMapSizes[i] != 0)
        return m_shadowMapSizes[i];

    int size = kMinShadowMapSize;
    // A light of radius 0 is as far away as a light can be: the smallest map,
    // without dividing by the radius.
    if (radius > 0.0f) {
        // Each doubling of the distance, counted in radii, halves the map. With a full size of
        // 1024, a radius of 10 and a distance of 40, the ratio is 4, k is 2, m is 10 and the shift
        // is 8, which gives 256. Nearer than one radius the logarithm is negative and is raised to
        // 0, so the size stays full.
        const int k = mLog2(d / radius);
        const int m = mLog2(static_cast<float>(full));
        const int shift = mMax(0, m - mMax(0, k));
        // Shifting a signed int by 31 or more would overflow, so such a shift falls back to the
        // full size.
        size = shift < 31 ? 1 << shift : full;
    }
    // The upper limit is applied last, so a template whose full size is below the minimum still
    // gets its own full size.
    size = mMin(mMax(size, kMinShadowMapSize), full);

    // A map of the old size cannot serve the new one, so it is dropped together with the size
    // change. GenerateShadows then sees an invalid target and asks for a cached map to be rendered
    // again.
    if (size != m_shadowMapSizes[i]) {
        eRenderTargetCache::Invalidate(&m_shadowTargets[i], false);
        m_shadowMapSizes[i] = size;
    }
    return size;
}

// --- Culling -------------------------------------------------------------------------------------

void eLight::Cull(eDrawContext& dc, const eCamera& camera, unsigned int cullId, const eViewport&, const mFrustum&,
                  unsigned int clipMask, unsigned int) const {
    if (!IsValid(dc, camera)) return;
    // This test comes before the pass number is stored. A light clipped away through one room can
    // still be accepted when the same pass reaches it through another.
    if (clipMask != eDrawContext::kClipInside && !ClipFrustum(camera.GetWorldFrustum(), clipMask)) return;
    // Once per pass: a light filed in several rooms is reached more than once.
    unsigned int& lastCullId = const_cast<eLight*>(this)->m_drawState.lastCullId;
    if (lastCullId == cullId) return;
    lastCullId = cullId;
    // The pass number is already stored, so a fully transparent light is not examined again in
    // this pass.
    if (GetDrawOpacity() == 0.0f) return;

    const eLightTypeTemplate* t = GetTemplate();
    // Entry i is the sub-cull that renders map i, and -1 means none was queued. A cached map that
    // is still valid keeps -1, because it needs no rendering.
    short subCulls[eDrawContext::kMaxSubCullsPerInfo] = {-1, -1, -1, -1};
    const int maps = mMin(t->GetNumShadowMaps(dc), eDrawContext::kMaxSubCullsPerInfo);
    for (int i = 0; i < maps; ++i) {
        const int st = GetShadowType(dc, i, camera);
        if (st == 0) continue;
        // Maps and buffers are numbered separately: the template names the buffer that map i uses.
        // The range check guards the index into m_shadowTargets.
        const int b = t->GetShadowBufferIndex(dc, i);
        if (b < 0 || b >= kNumShadowBuffers) continue;
        if (eRenderTargetCache::IsValid(&m_shadowTargets[b])) eRenderTargetCache::Update(&m_shadowTargets[b]);
        unsigned int flags = m_lightType == eLightTypeTemplate::kLightTypeHidden ? kSubCullHidden
                             : st == eLightTypeTemplate::kShadowDynamic          ? kSubCullDynamic
                                                                                 : kSubCullCached;
        if (IsSoftShadow(i)) flags |= kSubCullSoft;
        // In a cached-only pass the other maps get no sub-cull, yet the light itself is still
        // queued below.
        if (camera.GetCullType() == kPassCachedOnly && st != eLightTypeTemplate::kShadowCached) continue;
        if (GenerateShadows(dc, b, camera))
            subCulls[i] = static_cast<short>(dc.AddSubCull(this, kSubCullValue, flags, static_cast<unsigned int>(i)));
    }

    const eMaterial* mask = GetMaskMaterial(dc);
    if (!mask) return;
    const mVec3& position = GetDrawState().localToWorld.position;
    // The blend mode is cut to its low 16 bits, so -1 is passed as 0xFFFF. When the context
    // refuses the entry, Cull leaves before it references a texture, since no Draw would follow to
    // give the reference back.
    if (!dc.AddInfo(mask, 0, 0, kLightDrawMask, 0, this, static_cast<unsigned int>(m_blendMode) & 0xFFFFu, subCulls,
                    camera.GetDistanceTo(position), GetDrawOpacity(), mFrustum::kVisible))
        return;

    // Draw's release tests the same mask. The two must stay alike, or references would be taken
    // without being returned, or returned without being taken.
    if (!(camera.GetCullType() & kPassLightingMask)) return;
    const eMaterial* previous = nullptr;
    for (int d = 0; d < GetSubDrawCount(); ++d) {
        const eMaterial* m = GetMaterial(dc, camera, d);
        if (!m || m == previous) continue;
        dc.RefTextures(m, m->GetTemplate(), eDrawContext::GetDefaultRenderPassIndex(), 0, m->GetPixelFormat());
        previous = m;
    }
    eTexture* texture = m_texture.Get();
    // Taken once per queued light, however many sub-draws it has. Draw gives it back on the
    // sub-draw marked last.
    if (texture && texture->IsProcedural()) texture->Ref();
}

void eLight::PreDraw(eDrawContext& dc, const eCamera& camera, const eDrawContext::eInfo&) const {
    eTexture* texture = m_texture.Get();
    // The same conditions under which Cull references the texture: a lighting pass and a
    // procedural texture.
    if ((camera.GetCullType() & kPassLightingMask) && texture && texture->IsProcedural())
        texture->GenerateTexture(dc, camera);
}

// --- Scissor -------------------------------------------------------------------------------------

void eLight::ComputeScissor(eDrawContext& dc, const eCamera& camera, const mFrustum& frustum, eViewport* out) {
    // The whole viewport is the starting answer. It stands whenever no smaller rectangle can be
    // trusted, that is, when a corner lies behind the eye or the clamped rectangle comes out
    // empty.
    const eViewport viewport = dc.GetViewport();
    *out = viewport;
    mVec3 corners[8];
    frustum.GetCorners(corners);
    const mMatrix4& toProjection = camera.GetWorldToProjection();
    for (const mVec3& c : corners) {
        mVec4 h;
        toProjection.Xform(c, &h);
        // Behind the eye the projection folds over: light the whole view.
        if (h.w <= 0.0f) return;
    }
    const float w = static_cast<float>(camera.GetViewport().width);
    const float h = static_cast<float>(camera.GetViewport().height);
    float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f;
    for (int i = 0; i < 8; ++i) {
        mVec3 s;
        camera.XformWorldToScreen(corners[i], &s, w, h);
        // Screen positions come back measured from the centre with y pointing up; these two lines
        // turn them into pixels from the top left. In a view 800 by 600, the point (-400, 300)
        // becomes (0, 0) and the centre becomes (400, 300).
        const float x = s.x + 0.5f * w;
        const float y = h - (s.y + 0.5f * h);
        // The first corner starts the bounds. Starting from zero instead would stretch every
        // rectangle to the top left of the screen.
        if (i == 0) {
            x0 = x1 = x;
            y0 = y1 = y;
        } else {
            x0 = mMin(x0, x);
            x1 = mMax(x1, x);
            y0 = mMin(y0, y);
            y1 = mMax(y1, y);
        }
    }
    // Clamped in floats first: a corner near the eye may lie far outside any int.
    const auto clamp = [](float v, int lo, int hi) {
        return static_cast<int>(mClamp(v, static_cast<float>(lo), static_cast<float>(hi)));
    };
    const int left = viewport.x, right = viewport.x + viewport.width;
    const int top = viewport.y, bottom = viewport.y + viewport.height;
    // Rounded outwards so that partly covered pixels stay in: edges at 10.7 and 20.2 give 10 and
    // 21, a width of 11.
    const int sx0 = mMax(left, clamp(std::trunc(x0), left, right));
    const int sx1 = mMin(right, clamp(std::ceil(x1), left, right));
    const int sy0 = mMax(top, clamp(std::trunc(y0), top, bottom));
    const int sy1 = mMin(bottom, clamp(std::ceil(y1), top, bottom));
    if (sx1 > sx0 && sy1 > sy0) *out = eViewport(sx0, sy0, sx1 - sx0, sy1 - sy0);
}

// --- The light passes ----------------------------------------------------------------------------

namespace {

// Debug colours of a light pass by its first map's method.
constexpr unsigned int kDebugDynamic = 0xFF0C0808u;
constexpr unsigned int kDebugCached = 0xFF08080Cu;
constexpr unsigned int kDebugNone = 0xFF080C08u;

const eColor kWhite(0xFF, 0xFF, 0xFF, 0xFF);

// Materials and their templates carry no stencil request in this engine's data, so
// no light material asks for the stencil test.
bool WantsStencil(const eMaterial*) { return false; }

}  // namespace

// Draws one sub-draw of a light that Cull queued. The light's frustum becomes a scissor rectangle,
// the optional volumes mark the stencil inside it, and each material of the sub-draw then lights
// that rectangle with one quad or through the platform's own path. The caller must set last on the
// final sub-draw, because the procedural texture's reference is returned there and dynamic maps
// are dropped there.
void eLight::Draw(eDrawContext& dc, const eCamera& camera, const eDrawContext::eInfo& info,
                  const eDrawContext::eState& state, const mOCS& transform, bool useStencil, bool stencilFlag,
                  int numVolumes, const eLightStencilVolume* volumes, int subDraw, bool last, bool depthBounds,
                  float nearDist, float farDist) const {
    const bool lighting = (camera.GetCullType() & kPassLightingMask) != 0;
    eTexture* texture = m_texture.Get();
    // Cull referenced the light's texture once for all sub-draws: the last one
    // gives it back, however it ends.
    const bool textureRef = lighting && last && texture && texture->IsProcedural();
    const eMaterial* mat = GetMaterial(dc, camera, subDraw);
    const int pass = eDrawContext::GetDefaultRenderPassIndex();
    // What Cull referenced goes back on every way out.
    const auto release = [&]() {
        if (textureRef) texture->Unref();
        if (lighting && mat) dc.UnrefTextures(mat, mat->GetTemplate(), pass, 0, mat->GetPixelFormat());
    };

    const eLightTypeTemplate* t = GetTemplate();
    if (!t) {
        release();
        return;
    }
    const int buffers = mMin(t->GetNumShadowBuffers(dc), kNumShadowBuffers);
    for (int i = 0; i < buffers; ++i) {
        const int st = GetShadowType(dc, i, camera);
        if (st == 0) continue;
        // A light whose shadow map is missing is left out altogether rather than drawn without its
        // shadows. A dynamic map must also have been through a sub-cull, since a valid target
        // alone does not show that.
        if (!eRenderTargetCache::IsValid(&m_shadowTargets[i]) ||
            (st == eLightTypeTemplate::kShadowDynamic && !m_bShadowsSubCulled)) {
            release();
            return;
        }
    }

    // The kind's local frustum is placed with the transform the caller passes. The resulting
    // rectangle bounds both the stencil work and the light quads.
    mFrustum local, world;
    GetLocalFrustum(dc, &local, camera);
    world.Xform(local, transform);
    eViewport scissor;
    ComputeScissor(dc, camera, world, &scissor);
    const bool stencil = WantsStencil(mat);
    const eViewport& view = camera.GetViewport();

    if (useStencil) {
        SetupStencilMask(dc, true, &scissor, stencilFlag);
        for (int v = 0; v < numVolumes; ++v) {
            const eLightStencilVolume& volume = volumes[v];
            dc.SetLocalToWorld(volume.transform);
            dc.SetInstanceValue(mVec4(0.0f, 0.0f, 0.0f, 0.0f));
            dc.SetColor(kWhite);
            // The scale is the radius for spheres and hemispheres and 1 for a frustum, as set by
            // the functions that build the volumes.
            dc.SetFixedPointInvScale(volume.scale, 1.0f, 1.0f, 0.0f);
            dc.SetOpacity(1.0f);
            // A view of zero width or height gets a texel size of 0 instead of a division by zero.
            dc.SetTexelSize(mVec2(view.width ? 1.0f / static_cast<float>(view.width) : 0.0f,
                                  view.height ? 1.0f / static_cast<float>(view.height) : 0.0f));
            dc.ApplyMaterialState(state);
            dc.ApplyConstantState(state);
            // The emitter takes no volume format: a refused volume is skipped.
            eVertChunk chunk;
            if (chunk.Begin(eVertChunk::kTriangles, volume.numIndices / 3, volume.numVerts, 1, 4)) {
                chunk.End();
                chunk.Draw(dc);
            }
        }
        SetupStencilMask(dc, false, &scissor, stencilFlag);
        if (stencil) DisableStencil(dc);
    }

    if (!mat) {
        release();
        return;
    }

    int firstType = 0;
    // A light type without shadow maps keeps 0 and so gets the colour for no shadows.
    if (t->GetNumShadowMaps(dc) > 0) firstType = GetShadowType(dc, 0, camera);
    const unsigned int debugColor = firstType == eLightTypeTemplate::kShadowDynamic  ? kDebugDynamic
                                    : firstType == eLightTypeTemplate::kShadowCached ? kDebugCached
                                                                                     : kDebugNone;
    const eRendererConfig* config = eRendererConfig::s_pRendererConfig;

    int rbWidth = 0, rbHeight = 0;
    eVideo::GetBufferWidthHeight(&rbWidth, &rbHeight);
    const float offset = eVideo::GetCenterTexelOffset();
    // Positions are measured from the view's corner, texture coordinates from that of the whole
    // render buffer. With a view at x 40, a scissor at x 100 of width 200 and a buffer 800 wide, x
    // runs from 60 to 260 plus the texel offset, while u runs from 0.125 to 0.375.
    const float x0 = static_cast<float>(scissor.x - view.x) + offset;
    const float y0 = static_cast<float>(scissor.y - view.y) + offset;
    const float x1 = x0 + static_cast<float>(scissor.width);
    const float y1 = y0 + static_cast<float>(scissor.height);
    const float u0 = rbWidth ? static_cast<float>(scissor.x) / static_cast<float>(rbWidth) : 0.0f;
    const float v0 = rbHeight ? static_cast<float>(scissor.y) / static_cast<float>(rbHeight) : 0.0f;
    const float u1 = rbWidth ? static_cast<float>(scissor.x + scissor.width) / static_cast<float>(rbWidth) : 0.0f;
    const float v1 = rbHeight ? static_cast<float>(scissor.y + scissor.height) / static_cast<float>(rbHeight) : 0.0f;

    // The pass camera: pixels of the view, top row first, depth 0 to 1.
    eCamera passCamera;
    passCamera.SetCameraToWorld(mOCS::Identity(), true, false);
    passCamera.SetViewport(&view, false);
    mFrustum ortho;
    ortho.SetOrtho(0.0f, 1.0f, 0.0f, static_cast<float>(view.width), 0.0f, static_cast<float>(view.height));
    passCamera.SetFrustum(ortho);

    // Pass 0 is the material itself and pass p uses extra material p - 1, so two extras make three
    // passes.
    const int count = 1 + mat->GetExtraMaterials().GetSize();
    bool first = true;
    for (int p = 0; p < count; ++p) {
        const eMaterial* pm = p == 0 ? mat : mat->GetExtraMaterials()[p - 1].Get();
        if (!pm) continue;
        const eMaterialLayer* layer = pm->GetLayer();
        // Blend modes 0 to 2 replace the material's own layer with the one the renderer
        // configuration holds for that mode, or with none if there is no configuration. Other
        // modes keep the material's layer. The range check also guards the array index.
        if (m_blendMode >= 0 && m_blendMode <= 2)
            layer = config ? config->m_lightMaterialLayers[m_blendMode].Get() : nullptr;
        eDrawContext::eState passState(dc, passCamera, pm, pm->GetTemplate(), pass, 0, 0, pm->GetPixelFormat(), layer,
                                       7, debugColor);
        // The flag is cleared at the end of a pass that was drawn, so an empty extra entry does
        // not use it up: the stencil test goes with the first material that is really there.
        if (first && useStencil) SetupStencilTest(dc);

        dc.SetLocalToWorld(mOCS::Identity());
        dc.SetInstanceValue(mVec4(0.0f, 0.0f, 0.0f, 0.0f));
        dc.SetColor(kWhite);
        dc.SetFixedPointInvScale(1.0f, 1.0f, 1.0f, 0.0f);
        // The opacity Cull stored with the entry, not a fresh reading from the light.
        dc.SetOpacity(info.opacity);
        dc.SetOrthoLocalToProjection(passCamera.GetWorldToProjection());
        DrawSetup(dc, camera);
        // The kinds leave the light's frame as the object transform for the lighting
        // constants; the quad is in the pass camera's screen units, and the graphics
        // processor places it with that transform alone: moved by the light's frame it
        // would leave the pass's depth range and never reach the frame.
        dc.SetLocalToWorld(mOCS::Identity());
        dc.SetCamera(passCamera);
        dc.SetScissor(&scissor);
        dc.ApplyMaterialState(passState);
        dc.ApplyConstantState(passState);
        dc.EnableAlphaBlend(true);
        if (depthBounds) EnableDepthBounds(dc, camera, true, nearDist, farDist);

        // A true result means the platform has lit the rectangle itself; the quad below is the
        // general path.
        if (!DrawPassPlatform(dc, camera, scissor, *pm)) {
            eVertChunk chunk;
            if (!chunk.Begin(eVertChunk::kQuads, 1, 0, eVertChunk::kPosition | eVertChunk::kTexCoord, 0)) {
                if (useStencil) DisableStencil(dc);
                release();
                return;
            }
            // Corners run from bottom left to bottom right, top right and top left, and the
            // texture coordinates below must keep that order. Rows count downwards, so y1 is the
            // lower edge and pairs with v1. Screen height goes in the third component, because the
            // second one is depth in the pass camera.
            chunk.AddPosition(mVec3(x0, 0.0f, y1));
            chunk.AddPosition(mVec3(x1, 0.0f, y1));
            chunk.AddPosition(mVec3(x1, 0.0f, y0));
            chunk.AddPosition(mVec3(x0, 0.0f, y0));
            chunk.AddTexCoord(mVec2(u0, v1));
            chunk.AddTexCoord(mVec2(u1, v1));
            chunk.AddTexCoord(mVec2(u1, v0));
            chunk.AddTexCoord(mVec2(u0, v0));
            chunk.End();
            chunk.Draw(dc);
        }

        if (depthBounds) EnableDepthBounds(dc, camera, false, 0.0f, 0.0f);
        if (first && useStencil) DisableStencil(dc);
        first = false;
    }

    // Dynamic maps are given up after the final sub-draw, since earlier ones still read them; the
    // next view must render its own. Cached maps stay valid, which is what lets GenerateShadows
    // skip them later.
    if (last) {
        for (int i = 0; i < buffers; ++i)
            if (GetShadowType(dc, i, camera) == eLightTypeTemplate::kShadowDynamic)
                eRenderTargetCache::Invalidate(&m_shadowTargets[i], false);
    }
    release();
}
