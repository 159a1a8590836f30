// The local light kinds: the omni light (a sphere with a cube shadow map), the spot
// (a cone, or a parallel box, with a projected texture and a 2-D shadow map), the
// spot-omni (a cone and a sphere lit in one pass, one map each), the surface light
// (the half-space in front of it, with a cube map) and the ambient occluder (a
// sphere without shadows). Each answers the light's volume, materials, constants
// and shadow cameras.
#pragma once
#include "effects/eLight.h"
#include "effects/eSpotShape.h"

// Declares five light classes that plug into the renderer through the virtual interface of eLight,
// each passing itself to eLightKind as the template argument. SetProperties takes in a light's
// description, and the const methods then answer from it: cull volumes and clip tests, a material
// and constants for drawing, and a camera and target for shadow passes. The spot and the spot-omni
// keep state of their own and so override AssignCopy as well. The other three add no fields and
// answer from what they inherit. What a class does not override, such as ClipPortal in the omni
// light, falls to its base.
class ePortal;

class eOmniLight : public eLightKind<eOmniLight> {
    cDECLARE_TYPE(eOmniLight)
    explicit eOmniLight(cBase* owner) : eLightKind(owner) {}

    void SetProperties(const eLightProperties& props) override;
    // An override named Draw hides the other overloads of that name in eLight, so the using
    // declaration below it keeps them callable on the concrete type. The same pairing recurs in
    // each class here, and for GetShadowBufferSize where that is overridden.
    void Draw(eDrawContext& dc, const eCamera& camera, const eDrawContext::eInfo& info,
              const eDrawContext::eState& state) const override;
    using eLight::Draw;

    const eMaterial* GetMaterial(eDrawContext& dc, const eCamera& camera, int i) const override;
    void GetCullFrustum(eDrawContext& dc, const eCamera& camera, int i, mFrustum* frustum,
                        mOCS* frame) const override;
    // The parameter is unnamed because the answer does not depend on which map is asked about.
    bool UseCubeMapShadowBuffer(int) const override { return true; }
    void DrawSetup(eDrawContext& dc, const eCamera& camera) const override;
    bool ShadowSetup(eDrawContext& dc, const eCamera& camera, bool begin, int kind, int i, int face, int size,
                     eCamera* shadowCamera, eRenderTarget* target) const override;
};

class eSpotLight : public eLightKind<eSpotLight> {
    cDECLARE_TYPE(eSpotLight)
    explicit eSpotLight(cBase* owner) : eLightKind(owner) {}
    // Needed because this class has a field of its own. A field added here has to be considered in
    // the copy too.
    void AssignCopy(const cBase* source) override;

    void SetProperties(const eLightProperties& props) override;
    void Draw(eDrawContext& dc, const eCamera& camera, const eDrawContext::eInfo& info,
              const eDrawContext::eState& state) const override;
    using eLight::Draw;
    bool ClipPortal(const ePortal* portal) const override;

    const eMaterial* GetMaterial(eDrawContext& dc, const eCamera& camera, int i) const override;
    void GetLocalFrustum(eDrawContext& dc, mFrustum* frustum, const eCamera& camera) const override;
    void GetCullFrustum(eDrawContext& dc, const eCamera& camera, int i, mFrustum* frustum,
                        mOCS* frame) const override;
    // The omni light and the occluder leave this test and ClipPortal to the base, while the three
    // kinds with a facing direction override both.
    bool ClipFrustum(const mFrustum& frustum, unsigned int mask) const override;
    int GetShadowBufferSize(eDrawContext& dc, int i, const eCamera& camera) const override;
    using eLight::GetShadowBufferSize;
    void DrawSetup(eDrawContext& dc, const eCamera& camera) const override;
    bool ShadowSetup(eDrawContext& dc, const eCamera& camera, bool begin, int kind, int i, int face, int size,
                     eCamera* shadowCamera, eRenderTarget* target) const override;
    // Console set-up around a hard shadow map; nothing on this console.
    static void ShadowSetupPlatform(eDrawContext& dc, bool begin);

    // A parallel box instead of a cone.
    bool IsOrthographic() const;
    // Returns a reference into the light, so it must not outlive the light, and it shows later
    // changes to the shape.
    const eSpotShape& GetShape() const { return m_shape; }

private:
    // Held by value and private, with no setter. Callers outside the class can only read it,
    // through GetShape.
    eSpotShape m_shape;
};

class eSpotOmniLight : public eLightKind<eSpotOmniLight> {
    cDECLARE_TYPE(eSpotOmniLight)
    explicit eSpotOmniLight(cBase* owner) : eLightKind(owner) {}
    void AssignCopy(const cBase* source) override;

    void SetProperties(const eLightProperties& props) override;
    void Draw(eDrawContext& dc, const eCamera& camera, const eDrawContext::eInfo& info,
              const eDrawContext::eState& state) const override;
    using eLight::Draw;
    bool ClipPortal(const ePortal* portal) const override;

    const eMaterial* GetMaterial(eDrawContext& dc, const eCamera& camera, int i) const override;
    void GetLocalFrustum(eDrawContext& dc, mFrustum* frustum, const eCamera& camera) const override;
    void GetCullFrustum(eDrawContext& dc, const eCamera& camera, int i, mFrustum* frustum,
                        mOCS* frame) const override;
    bool ClipFrustum(const mFrustum& frustum, unsigned int mask) const override;
    int GetShadowBufferSize(eDrawContext& dc, int i, const eCamera& camera) const override;
    using eLight::GetShadowBufferSize;
    // Map 1, the omni part's, is a cube.
    bool UseCubeMapShadowBuffer(int i) const override { return i == 1; }
    // One call serves the cone and the sphere, since both parts are lit in the same pass.
    void DrawSetup(eDrawContext& dc, const eCamera& camera) const override;
    // The two maps differ in form: for i = 0 UseCubeMapShadowBuffer answers false and the map is
    // the cone's flat one, for i = 1 it answers true and the map is the sphere's cube. Code that
    // handles i here has to agree with that method.
    bool ShadowSetup(eDrawContext& dc, const eCamera& camera, bool begin, int kind, int i, int face, int size,
                     eCamera* shadowCamera, eRenderTarget* target) const override;

    const eSpotShape& GetShape() const { return m_shape; }
    float GetSecondIntensity() const { return m_fSecondIntensity; }
    float GetOmniRadius() const { return m_fOmniRadius; }
    float GetOmniInnerRadiusFraction() const { return m_fOmniInnerRadiusFraction; }
    // A box around the cone and the omni sphere.
    const mFrustum& GetBoundingFrustum() const { return m_boundingFrustum; }

private:
    float m_fSecondIntensity = 1.0f;
    // Zero until it is set, so a newly built light has an omni sphere without extent.
    float m_fOmniRadius = 0.0f;
    float m_fOmniInnerRadiusFraction = 0.0f;
    eSpotShape m_shape;
    // Derived from the cone and the sphere, so a change to m_shape or m_fOmniRadius leaves it
    // stale until it is rebuilt. The braces zero it in a new light.
    mFrustum m_boundingFrustum{};
};

class eSurfaceLight : public eLightKind<eSurfaceLight> {
    cDECLARE_TYPE(eSurfaceLight)
    explicit eSurfaceLight(cBase* owner) : eLightKind(owner) {}

    void SetProperties(const eLightProperties& props) override;
    void Draw(eDrawContext& dc, const eCamera& camera, const eDrawContext::eInfo& info,
              const eDrawContext::eState& state) const override;
    using eLight::Draw;
    bool ClipPortal(const ePortal* portal) const override;

    const eMaterial* GetMaterial(eDrawContext& dc, const eCamera& camera, int i) const override;
    // Depth 0 to the visibility radius along the forward axis, that far to each side.
    void GetLocalFrustum(eDrawContext& dc, mFrustum* frustum, const eCamera& camera) const override;
    void GetCullFrustum(eDrawContext& dc, const eCamera& camera, int i, mFrustum* frustum,
                        mOCS* frame) const override;
    bool ClipFrustum(const mFrustum& frustum, unsigned int mask) const override;
    // A cube although only the half-space in front is lit, because that half-space is wider than
    // one flat projection can cover.
    bool UseCubeMapShadowBuffer(int) const override { return true; }
    void DrawSetup(eDrawContext& dc, const eCamera& camera) const override;
    bool ShadowSetup(eDrawContext& dc, const eCamera& camera, bool begin, int kind, int i, int face, int size,
                     eCamera* shadowCamera, eRenderTarget* target) const override;
};

class eAmbientOccluderLight : public eLightKind<eAmbientOccluderLight> {
    cDECLARE_TYPE(eAmbientOccluderLight)
    explicit eAmbientOccluderLight(cBase* owner) : eLightKind(owner) {}

    void SetProperties(const eLightProperties& props) override;
    void Draw(eDrawContext& dc, const eCamera& camera, const eDrawContext::eInfo& info,
              const eDrawContext::eState& state) const override;
    using eLight::Draw;

    const eMaterial* GetMaterial(eDrawContext& dc, const eCamera& camera, int i) const override;
    void GetCullFrustum(eDrawContext& dc, const eCamera& camera, int i, mFrustum* frustum,
                        mOCS* frame) const override;
    // No shadows of any kind.
    int GetShadowBufferSize(eDrawContext&, int, const eCamera&) const override { return 0; }
    using eLight::GetShadowBufferSize;
    bool IsSoftShadow(int) const override { return false; }
    // No map is ever described by this answer, as GetShadowBufferSize gives 0 for every index.
    bool UseCubeMapShadowBuffer(int) const override { return true; }
    // Only this light overrides the call. Besides the returned handle, it has four pointer
    // parameters through which results can go back.
    cHandleT<eRenderer> GetSubCullInfo(eDrawContext& dc, const eCamera& camera, int i, bool* ignorePortals,
                                       float* minRadius, bool* occludersOnly, int* flatList) const override;
    void DrawSetup(eDrawContext& dc, const eCamera& camera) const override;
    bool ShadowSetup(eDrawContext&, const eCamera&, bool, int, int, int, int, eCamera*,
                     eRenderTarget*) const override {
        // Neither the camera nor the target has been touched at this point, so a caller must not
        // use them after a false answer.
        return false;
    }
};
