// The sun: the directional light of a view's environment. It lights the view up to
// its last split distance with one orthographic shadow map per cascade, each fitted
// to the bounding sphere of a slice of the view and snapped to whole texels; the
// maps live in targets of their own or in the tiles of one 2 x 2 atlas.
#pragma once
#include "effects/eLight.h"
#include "math/mSphere.h"

class eSunLight : public eLightKind<eSunLight> {
    cDECLARE_TYPE(eSunLight)

    // The light material's own layer.
    static constexpr int kSunBlendMode = 3;
    // The shadow camera starts just in front of the frame it is backed off to.
    static constexpr float kCascadeNear = 0.01f;
    // A view's own volume stops short of its far plane.
    static constexpr float kFarPull = 0.99f;

    explicit eSunLight(cBase* owner);
    ~eSunLight() override;
    void AssignCopy(const cBase* source) override;

    // Eight with cascade blend (each cascade and blend zone drawn apart), else one.
    int GetSubDrawCount() const override { return m_bCascadeBlend ? 8 : 1; }
    bool GetCascadeBlend() const { return m_bCascadeBlend; }
    void SetCascadeBlend(bool on) { m_bCascadeBlend = on; }

    // The template lists the shadow cascades; null for another kind of template.
    const eSunLightTemplate* GetSunTemplate() const;
    // The cascades in use (at most four), their split distances and half overlap.
    int GetSplitDistanceCount(const eDrawContext& dc) const;
    float GetSplitDistance(const eDrawContext& dc, int i) const;
    const cArray<float>* GetSplitDistanceList(const eDrawContext& dc) const;

    // Cascade i's shadow camera for the view: an orthographic box around the slice's
    // bounding sphere, backed off against the sun and snapped to texels.
    void GetCullFrustum(eDrawContext& dc, const eCamera& camera, int i, mFrustum* frustum,
                        mOCS* frame) const override;

    // The sphere through the first near and first far corner of the view's slice
    // from nearDist to farDist, centred on the view axis, grown to hold all eight
    // corners; in view space.
    static mSphere GetSliceSphere(const mFrustum& view, float nearDist, float farDist);
    // The cascade camera around a view-space sphere: looking along dir from
    // backoff behind its centre, its right and up coordinates rounded down to
    // whole texels of a map of mapSize.
    static void FitCascade(const mSphere& sphere, const mOCS& cameraToWorld, const mVec3& dir, float backoff,
                           int mapSize, mFrustum* frustum, mOCS* frame);

private:
    bool m_bCascadeBlend = false;
};
