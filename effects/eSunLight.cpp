// The sun light: its cascades' cameras, its shadow passes into separate maps or the
// tiles of one atlas, its constants and its draw over the view's slices.
#include "effects/eSunLight.h"

#include "math/mMath.h"
#include "render/eCamera.h"
#include "render/eDrawContext.h"

cDEFINE_TYPE(eSunLight, eLight, 745, "Sun Light", nullptr, nullptr, 16, 0);

eSunLight::eSunLight(cBase* owner) : eLightKind(owner) { SetBlendMode(kSunBlendMode); }

eSunLight::~eSunLight() {}

void eSunLight::AssignCopy(const cBase* source) {
    if (const eSunLight* other = dcast<const eSunLight*>(source)) {
        eLight::operator=(*other);
        m_bCascadeBlend = other->m_bCascadeBlend;
    }
}

const eSunLightTemplate* eSunLight::GetSunTemplate() const { return dcast<const eSunLightTemplate*>(GetTemplate()); }

int eSunLight::GetSplitDistanceCount(const eDrawContext&) const {
    const eSunLightTemplate* t = GetSunTemplate();
    return t ? t->GetNumUsedCascades() : 0;
}

float eSunLight::GetSplitDistance(const eDrawContext&, int i) const { return GetSunTemplate()->m_splitDistances[i]; }

const cArray<float>* eSunLight::GetSplitDistanceList(const eDrawContext&) const {
    const eSunLightTemplate* t = GetSunTemplate();
    return t ? &t->m_splitDistances : nullptr;
}

// --- Cascade cameras -----------------------------------------------------------------------------

mSphere eSunLight::GetSliceSphere(const mFrustum& view, float nearDist, float farDist) {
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

void eSunLight::FitCascade(const mSphere& sphere, const mOCS& cameraToWorld, const mVec3& dir, float backoff,
                           int mapSize, mFrustum* frustum, mOCS* frame) {
    const float r = sphere.radius;
    frustum->SetOrtho(kCascadeNear, backoff + r, -r, r, r, -r);

    frame->basis.SetDir(dir);
    mVec3 centre;
    centre.Xform(sphere.GetCenter(), cameraToWorld);
    mVec3 position;
    position.AddScaled(centre, dir, -backoff);

    // Whole texels across and up keep the map's texels fixed in the world while
    // the view turns and moves, so shadow edges do not crawl.
    const mBasis& b = frame->basis;
    float x = position.Dot(b.X);
    const float y = position.Dot(b.Y);
    float z = position.Dot(b.Z);
    if (mapSize > 0 && r > 0.0f) {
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
    const float h = t->m_fCascadeOverlap * 0.5f;
    const float nearDist = i == 0 ? camera.GetNear() : t->m_splitDistances[i - 1] - h;
    const float farDist = t->m_splitDistances[i] + h;
    const mSphere sphere = GetSliceSphere(camera.GetFrustum(), nearDist, farDist);
    mVec3 dir;
    dir.SetHP(camera.GetSunHeading(), camera.GetSunPitch());
    FitCascade(sphere, camera.GetCameraToWorld(), dir, t->m_fShadowBackoff, t->m_shadow.size, frustum, frame);
}
