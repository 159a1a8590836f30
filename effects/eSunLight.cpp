// The sun light: its cascades' cameras, its shadow passes into separate maps or the
// tiles of one atlas, its constants and its draw over the view's slices.
#include "effects/eSunLight.h"

#include <cfloat>

#include "math/mMath.h"
#include "render/eCamera.h"
#include "render/eDrawContext.h"
#include "render/eMaterial.h"
#include "render/eRenderer.h"
#include "render/eRendererLightSet.h"
#include "scene/eWorld.h"

// Lights a view with the camera's sun, split by distance into shadow cascades whose rules come
// from the template. GetCullFrustum fits one box per cascade, and ShadowSetup and
// GetCascadeProjection both go through it, so a map is rendered and sampled with the same box.
// DrawSetup sends the constants for the cascades, and Draw covers the view either in one volume or
// in alternating solid spans and blend bands from GetSubDrawRange. A template that is absent or no
// sun template counts as zero cascades, which the culling and drawing code tests for.
cDEFINE_TYPE(eSunLight, eLight, 745, "Sun Light", nullptr, nullptr, 16, 0);

eSunLight::eSunLight(cBase* owner) : eLightKind(owner) { SetBlendMode(kSunBlendMode); }

eSunLight::~eSunLight() {}

void eSunLight::AssignCopy(const cBase* source) {
    if (const eSunLight* other = dcast<const eSunLight*>(source)) {
        eLight::operator=(*other);
        m_bCascadeBlend = other->m_bCascadeBlend;
    }
}

// Two triangles for the near face (corners 0 to 3) and two for the far face (4 to 7). The BF table
// has each triangle reversed, as 2, 0, 3 becomes 3, 0, 2, so that the faces keep their facing when
// culling is flipped.
const unsigned short eSunLight::s_sunStencilIndices[12] = {2, 0, 3, 1, 3, 0, 4, 6, 5, 7, 5, 6};
const unsigned short eSunLight::s_sunStencilIndicesBF[12] = {3, 0, 2, 0, 3, 1, 5, 6, 4, 6, 5, 7};

namespace {

const mVec3 kOrigin(0.0f, 0.0f, 0.0f);
// Sees every view from anywhere.
constexpr float kSunVisRadius = 10000.0f;

mVec3 SunDirection(const eCamera& camera) {
    mVec3 dir;
    dir.SetHP(camera.GetSunHeading(), camera.GetSunPitch());
    return dir;
}

}  // namespace

void eSunLight::Reset(cMemPool* pool, bool reset) {
    if (reset) eLight::Reset(pool, true);
    mSphere sphere(kOrigin, kSunVisRadius);
    // Without a template the light gets an empty volume in place of the one seen from everywhere.
    if (!GetTemplate()) sphere.SetEmpty();
    SetVisVolume(sphere);
    CopyUpdateToDrawState();
}

const eSunLightTemplate* eSunLight::GetSunTemplate() const { return dcast<const eSunLightTemplate*>(GetTemplate()); }

int eSunLight::GetSplitDistanceCount(const eDrawContext&) const {
    const eSunLightTemplate* t = GetSunTemplate();
    return t ? t->GetNumUsedCascades() : 0;
}

// Has no check of its own: the template must be a sun template and i below GetSplitDistanceCount,
// which the callers here test first.
float eSunLight::GetSplitDistance(const eDrawContext&, int i) const { return GetSunTemplate()->m_splitDistances[i]; }

const cArray<float>* eSunLight::GetSplitDistanceList(const eDrawContext&) const {
    const eSunLightTemplate* t = GetSunTemplate();
    return t ? &t->m_splitDistances : nullptr;
}

// --- Cascade cameras -----------------------------------------------------------------------------

mSphere eSunLight::GetSliceSphere(const mFrustum& view, float nearDist, float farDist) {
    // Works in view space with Y as depth. Moving the near and far planes while keeping the side
    // planes gives the slice's corners; the far distance is negated because that plane faces back.
    mFrustum slice = view;
    slice.plane[mFrustum::kNear].d = nearDist;
    slice.plane[mFrustum::kFar].d = -farDist;
    mVec3 corners[8];
    for (mVec3& c : corners) c.Set(0.0f, 0.0f, 0.0f);
    slice.GetCorners(corners);

    // The point of the axis as far from the first near corner P as from the first
    // far corner Q: |n0 + t d - P| = |n0 + t d - Q| solved for t.
    const mVec3 n0(0.0f, nearDist, 0.0f);
    const mVec3 d(0.0f, farDist - nearDist, 0.0f);
    const mVec3& P = corners[0];
    const mVec3& Q = corners[4];
    // Squaring both sides cancels the t squared terms and leaves t = num / den. For near 2, far 4
    // and corners P (1, 2, 1) and Q (2, 4, 2), num is -10 and den -8, so t is 1.25: the centre
    // lies at depth 4.5, beyond the far plane, and both corners are the square root of 8.25 away.
    const float num = P.Dot(P) - Q.Dot(Q) - 2.0f * P.Dot(n0) + 2.0f * Q.Dot(n0);
    const float den = 2.0f * P.Dot(d) - 2.0f * Q.Dot(d);
    // A slice without depth has both corners on one plane: its near point will do.
    const float t = den != 0.0f ? num / den : 0.0f;
    mVec3 centre;
    centre.AddScaled(n0, d, t);

    float r2 = 0.0f;
    for (const mVec3& c : corners) {
        mVec3 v;
        v.Sub(c, centre);
        r2 = mMax(r2, v.LengthSquared());
    }
    return mSphere(centre, mSqrt(r2));
}

// Fits a box around the sphere and not around the slice itself: the sphere's size does not change
// as the view turns, so neither does the texel size that the snapping below relies on.
void eSunLight::FitCascade(const mSphere& sphere, const mOCS& cameraToWorld, const mVec3& dir, float backoff,
                           int mapSize, mFrustum* frustum, mOCS* frame) {
    const float r = sphere.radius;
    // The eye stands backoff before the centre along dir, so the sphere's far side is at backoff +
    // r. The space in front takes in casters between the sun and the slice.
    frustum->SetOrtho(kCascadeNear, backoff + r, -r, r, r, -r);

    frame->basis.SetDir(dir);
    mVec3 centre;
    centre.Xform(sphere.GetCenter(), cameraToWorld);
    mVec3 position;
    position.AddScaled(centre, dir, -backoff);

    // Whole texels across and up keep the map's texels fixed in the world while
    // the view turns and moves, so shadow edges do not crawl.
    const mBasis& b = frame->basis;
    // Splits the position into the light's own axes: X across, Y along the light, Z up. Y stays as
    // it is, since moving along the light shifts no texel.
    float x = position.Dot(b.X);
    const float y = position.Dot(b.Y);
    float z = position.Dot(b.Z);
    if (mapSize > 0 && r > 0.0f) {
        // The box is 2r wide: with r = 64 and a map of 1024, a texel is 0.125 units, and x = 10.3
        // drops to 10.25.
        const float texel = 2.0f * r / static_cast<float>(mapSize);
        x -= mMod(x, texel);
        z -= mMod(z, texel);
    }
    frame->position.AddScaled(b.X, x, b.Y, y, b.Z, z);
}

void eSunLight::GetCullFrustum(eDrawContext& dc, const eCamera& camera, int i, mFrustum* frustum,
                               mOCS* frame) const {
    const eSunLightTemplate* t = GetSunTemplate();
    if (!t || i < 0 || i >= t->GetNumCascades()) {
        eLight::GetCullFrustum(dc, camera, i, frustum, frame);
        return;
    }
    // Neighbouring boxes overlap so that both maps cover the blend zone. With splits at 10 and 30
    // and an overlap of 4, cascade 0 ends at 12 and cascade 1 runs from 8 to 32.
    const float h = t->m_fCascadeOverlap * 0.5f;
    const float nearDist = i == 0 ? camera.GetNear() : t->m_splitDistances[i - 1] - h;
    const float farDist = t->m_splitDistances[i] + h;
    const mSphere sphere = GetSliceSphere(camera.GetFrustum(), nearDist, farDist);
    mVec3 dir;
    dir.SetHP(camera.GetSunHeading(), camera.GetSunPitch());
    FitCascade(sphere, camera.GetCameraToWorld(), dir, t->m_fShadowBackoff, t->m_shadow.size, frustum, frame);
}

// --- Culling -------------------------------------------------------------------------------------

bool eSunLight::NeedsCulling(eDrawContext& dc, const eCamera& camera) const {
    return camera.GetSunType() != 0 && camera.GetSunIntensity() != 0.0f && GetSplitDistanceCount(dc) > 0;
}

const eMaterial* eSunLight::GetMaterial(eDrawContext& dc, const eCamera& camera, int i) const {
    return dc.GetSunLightMtl(static_cast<eEnvironment::eSunType>(camera.GetSunType()), i).Get();
}

const eMaterial* eSunLight::GetMaskMaterial(eDrawContext& dc) const {
    const eRenderer* renderer = dc.GetCurrentRenderer();
    const eRendererLightSet* set = renderer ? renderer->GetLightSet().Get() : nullptr;
    return set ? set->GetMaterial(eRendererLightSet::kSunMask).Get() : nullptr;
}

void eSunLight::GetLocalFrustum(eDrawContext& dc, mFrustum* frustum, const eCamera& camera) const {
    *frustum = camera.GetFrustum();
    const int n = GetSplitDistanceCount(dc);
    if (n > 0) frustum->plane[mFrustum::kFar].d = -GetSplitDistance(dc, n - 1);
}

int eSunLight::GetShadowBufferSize(eDrawContext&, int, const eCamera&) const {
    const eSunLightTemplate* t = GetSunTemplate();
    if (!t) return 0;
    // The single buffer is an atlas of 2 by 2 tiles, so cascades of 1024 need 2048 a side.
    return t->m_bSingleShadowBuffer ? 2 * t->m_shadow.size : t->m_shadow.size;
}

cHandleT<eRenderer> eSunLight::GetSubCullInfo(eDrawContext& dc, const eCamera&, int i, bool* ignorePortals,
                                              float* minRadius, bool* occludersOnly, int* flatList) const {
    const eSunLightTemplate* t = GetSunTemplate();
    *ignorePortals = false;
    *minRadius = 0.0f;
    *occludersOnly = false;
    if (t && i >= 0 && i < GetSplitDistanceCount(dc)) {
        const eSunLightTemplate::eCascade c = t->GetCascade(i);
        *minRadius = c.minSize;
        // Several viewports cannot afford every small caster in a far cascade.
        *occludersOnly = dc.GetLODScale() != 1.0f && c.minSize != 0.0f ? true : c.switchedOff;
    }
    *flatList = i + 1;
    return GetShadowRenderer(dc, t && t->m_shadow.soft);
}

void eSunLight::SubCull(eDrawContext& dc, const eCamera& camera, unsigned int cullId, int i,
                        const eViewport& viewport, const mFrustum& frustum, unsigned int value) const {
    eLight::SubCull(dc, camera, cullId, i, viewport, frustum, value);
    // A cascade that makes no shadows still gets the base class's cull but skips the room
    // geometry.
    if (!GenerateShadows(dc, i, camera)) return;
    if (const eWorld* world = dc.GetWorld()) world->CullRoomGeometry(dc, camera, viewport, frustum);
}

// --- Shadow passes -------------------------------------------------------------------------------

eViewport eSunLight::GetCascadeViewport(const eDrawContext&, int i, int size) const {
    const eSunLightTemplate* t = GetSunTemplate();
    if (!t || !t->m_bSingleShadowBuffer) return eViewport(0, 0, size, size);
    // size is the whole atlas here: at 2048, half is 1024 and cascades 0 to 3 start at (0, 0),
    // (1024, 0), (0, 1024) and (1024, 1024). GetCascadeProjection must use the same layout.
    const int half = size / 2;
    return eViewport((i % 2) * half, (i / 2) * half, half, half);
}

bool eSunLight::ShadowSetup(eDrawContext& dc, const eCamera& camera, bool begin, int kind, int i, int face,
                            int size, eCamera* shadowCamera, eRenderTarget* target) const {
    if (!eLight::ShadowSetup(dc, camera, begin, kind, i, face, size, shadowCamera, target)) return false;
    const eSunLightTemplate* t = GetSunTemplate();
    const float backoff = t ? t->m_fShadowBackoff : 0.0f;
    if (!begin) {
        ShadowSetupPlatform(dc, false, i, camera, 0.0f, backoff);
        return true;
    }
    const eViewport tile = GetCascadeViewport(dc, i, size);
    mFrustum frustum;
    mOCS frame;
    GetCullFrustum(dc, camera, i, &frustum, &frame);
    shadowCamera->SetCameraToWorld(frame, true, false);
    shadowCamera->SetFrustum(frustum);
    // Needs the frustum already set, as the depth range passed on is read back from the shadow
    // camera.
    ShadowSetupPlatform(dc, true, i, camera, shadowCamera->GetFar() - shadowCamera->GetNear(), backoff);
    shadowCamera->SetViewport(&tile, false);
    // In an atlas the scissor keeps this cascade from drawing over its neighbours' tiles.
    dc.SetScissor(&tile);
    return true;
}

// --- Drawing -------------------------------------------------------------------------------------

void eSunLight::GetCascadeProjection(eDrawContext& dc, const eCamera& camera, int k, mMatrix4* out) const {
    mFrustum frustum;
    mOCS frame;
    GetCullFrustum(dc, camera, k, &frustum, &frame);
    eCamera cascade;
    cascade.SetCameraToWorld(frame, true, false);
    cascade.SetFrustum(frustum);
    mMatrix4 toTexture;
    GetShadowMapScaleOffset(&toTexture);
    // Row vectors go through the factors left to right: view to world, world to the cascade's
    // projection, then to texture space.
    out->Xform(mMatrix4(eCamera::GetAPIToWorld(camera.GetCameraToWorld())), cascade.GetWorldToProjection());
    out->Xform(*out, toTexture);
    // The tile's offsets are in texture space, so the tile comes after the mapping
    // into it: texture rows run down like the atlas's.
    const eSunLightTemplate* t = GetSunTemplate();
    if (t && t->m_bSingleShadowBuffer) {
        mMatrix4 tile = mMatrix4::Identity();
        // Halves the coordinates and moves them to column k % 2 and row k / 2: for k = 3, 0 to 1
        // becomes 0.5 to 1 both ways.
        tile.row[0].x = 0.5f;
        tile.row[1].y = 0.5f;
        tile.row[3].x = 0.5f * static_cast<float>(k % 2);
        tile.row[3].y = 0.5f * static_cast<float>(k / 2);
        out->Xform(*out, tile);
    }
}

void eSunLight::DrawSetup(eDrawContext& dc, const eCamera& camera) const {
    eLight::DrawSetup(dc, camera);
    const eSunLightTemplate* t = GetSunTemplate();
    const int n = GetSplitDistanceCount(dc);
    if (!t || n == 0) return;

    const float k = camera.GetSunIntensity() * GetDrawIntensity();
    const mVec3& sun = camera.GetSunColor();
    dc.SetLightColor(mVec4(sun.x * k, sun.y * k, sun.z * k, k));
    dc.SetLightPosition(GetDrawState().localToWorld.position);
    dc.SetLightDir(SunDirection(camera));
    const float last = GetSplitDistance(dc, n - 1);
    dc.SetLightRadius(last, last, 1.0f);
    dc.SetLightSpecAmount(1.0f);
    dc.SetShadowBiases(t->m_shadow.bias[0], t->m_shadow.bias[1]);
    const float texel = 1.0f / static_cast<float>(t->m_shadow.size);
    dc.SetTexelSize(mVec2(texel, texel));
    dc.SetLightAttenuationTexture0(t->m_sunTexture);

    float splits[eSunLightTemplate::kMaxCascades] = {};
    float fades[2 * eSunLightTemplate::kMaxCascades] = {};
    const float h = t->m_fCascadeOverlap * 0.5f;
    // Without overlap the blend zone has no width: a hard edge, not a division by 0.
    const float inverseWidth = h > 0.0f ? 1.0f / (2.0f * h) : FLT_MAX;
    for (int c = 0; c < n; ++c) {
        splits[c] = GetSplitDistance(dc, c);
        // Each pair is the start of a blend zone and the inverse of its width: a split at 30 with
        // an overlap of 4 gives 28 and 0.25, so a ramp from them reaches 1 at 32.
        fades[2 * c] = splits[c] - h;
        fades[2 * c + 1] = inverseWidth;
    }
    dc.SetLightSplitDistances(mVec4(splits[0], splits[1], splits[2], splits[3]));
    dc.SetLightCascadeFades(mVec4(fades[0], fades[1], fades[2], fades[3]),
                            mVec4(fades[4], fades[5], fades[6], fades[7]));

    for (int c = 0; c < n; ++c) {
        mMatrix4 projection;
        GetCascadeProjection(dc, camera, c, &projection);
        dc.SetLightShadowProjection(projection, c);
    }

    mFrustum local;
    GetLocalFrustum(dc, &local, camera);
    mPlane nearPlane;
    nearPlane.Xform(local.plane[mFrustum::kNear], camera.GetCameraToWorld());
    dc.SetLightNearPlane(nearPlane);
}

void eSunLight::GetSubDrawRange(const eDrawContext& dc, const eCamera& camera, int j, float* nearDist,
                                float* farDist) const {
    const eSunLightTemplate* t = GetSunTemplate();
    const int n = GetSplitDistanceCount(dc);
    // Even sub-draws are the solid span of cascade k, odd ones the blend band behind it. With
    // splits 10 and 30, an overlap of 4 and a near distance of 1, the ranges are 1 to 8, 8 to 12,
    // 12 to 28, and 28 to the pulled far distance, so they join without gaps.
    const int k = j / 2;
    if (!t || k >= n) {
        *nearDist = camera.GetNear();
        *farDist = kFarPull * camera.GetFar();
        return;
    }
    const float h = t->m_fCascadeOverlap * 0.5f;
    const float split = GetSplitDistance(dc, k);
    if (j % 2 == 0) {
        *nearDist = k == 0 ? camera.GetNear() : GetSplitDistance(dc, k - 1) + h;
        *farDist = split - h;
    } else {
        *nearDist = split - h;
        *farDist = k == n - 1 ? kFarPull * camera.GetFar() : split + h;
    }
}

void eSunLight::Draw(eDrawContext& dc, const eCamera& camera, const eDrawContext::eInfo& info,
                     const eDrawContext::eState& state) const {
    const eSunLightTemplate* t = GetSunTemplate();
    const int n = GetSplitDistanceCount(dc);
    const mOCS& toWorld = camera.GetCameraToWorld();
    const unsigned short* indices = dc.IsFlippedBFCMode() ? s_sunStencilIndicesBF : s_sunStencilIndices;
    // The view's volume from nearDist to farDist, its near and far faces.
    mVec3 corners[8];
    // The returned volume points at the one shared corners array, so it holds until the next call
    // and has to be drawn before then.
    const auto slice = [&](float nearDist, float farDist) {
        mFrustum f = camera.GetFrustum();
        f.plane[mFrustum::kNear].d = nearDist;
        f.plane[mFrustum::kFar].d = -farDist;
        for (mVec3& c : corners) c.Set(0.0f, 0.0f, 0.0f);
        f.GetCorners(corners);
        eLightStencilVolume v;
        v.numVerts = 8;
        v.verts = corners;
        v.numIndices = 12;
        v.indices = indices;
        v.transform = toWorld;
        v.scale = 1.0f;
        return v;
    };

    if (!m_bCascadeBlend || !t || n == 0) {
        const eLightStencilVolume volume = slice(camera.GetNear(), kFarPull * camera.GetFar());
        eLight::Draw(dc, camera, info, state, toWorld, UseStencilPlatform(), false, 1, &volume, 0, true, false,
                     0.0f, 0.0f);
        return;
    }

    // Cull referenced each sub-draw's material unless it repeated the one before.
    // Every sub-draw gives its material back, so a repeated one is referenced here
    // and those of sub-draws past the cascades are given back after the last.
    const bool lighting = (camera.GetCullType() & kPassLightingMask) != 0;
    const int pass = eDrawContext::GetDefaultRenderPassIndex();
    const int count = GetSubDrawCount();
    const int draws = 2 * n;
    const eMaterial* materials[kBlendSubDraws] = {};
    bool referenced[kBlendSubDraws] = {};
    const eMaterial* previous = nullptr;
    for (int d = 0; lighting && d < count && d < kBlendSubDraws; ++d) {
        materials[d] = GetMaterial(dc, camera, d);
        // For materials A, A, B this marks the first and third. An empty entry leaves previous
        // alone, so A, none, A marks just the first.
        referenced[d] = materials[d] && materials[d] != previous;
        if (referenced[d]) previous = materials[d];
    }

    for (int j = 0; j < draws; ++j) {
        float nearDist, farDist;
        GetSubDrawRange(dc, camera, j, &nearDist, &farDist);
        // The first sub-draw starts from the state the caller applied; later ones follow an
        // eLight::Draw, so the state is applied again.
        if (j > 0) {
            dc.ApplyMaterialState(state);
            dc.ApplyConstantState(state);
        }
        const eMaterial* m = j < kBlendSubDraws ? materials[j] : nullptr;
        // Entries stay null outside the lighting pass, so no textures are referenced there.
        if (m && !referenced[j]) dc.RefTextures(m, m->GetTemplate(), pass, 0, m->GetPixelFormat());
        const eLightStencilVolume volume = slice(nearDist, farDist);
        eLight::Draw(dc, camera, info, state, toWorld, UseStencilPlatform(), false, 1, &volume, j, j == draws - 1,
                     true, nearDist, farDist);
    }
    // With 2 cascades, 4 sub-draws ran, so the references of sub-draws from 4 up are released
    // here. A set referenced flag implies a material, so m is not null.
    for (int d = draws; d < count && d < kBlendSubDraws; ++d) {
        const eMaterial* m = materials[d];
        if (referenced[d]) dc.UnrefTextures(m, m->GetTemplate(), pass, 0, m->GetPixelFormat());
    }
}
