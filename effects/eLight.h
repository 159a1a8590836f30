// Lights: the dynamic geom every kind of light derives from, with its parameters,
// the animation of colour and intensity by curves with cross-fades, the on/off
// fade, the update that keeps it on the update list only while something changes,
// the copy to draw state, its cached shadow targets and its bit-stream form; and the
// six kinds, which until they get their own volumes, materials and shadow cameras
// keep the base state and draw nothing.
#pragma once
#include <cstdint>

#include "core/cHandle.h"
#include "effects/eLightTemplate.h"
#include "math/eColor.h"
#include "render/eRenderTarget.h"
#include "scene/eGeom.h"

class cInStream;
class cOutStream;
class eColorGraphObject;
class eDataGraphObject;
class eTexture;

class eLight : public eDynamicGeom {
    cDECLARE_TYPE(eLight)

    // One cached shadow target per shadow buffer index.
    static constexpr int kNumShadowBuffers = 4;
    // The update flag the light's own animation keeps dirty.
    static constexpr unsigned int kUpdateLight = 0x2;
    static constexpr unsigned int kLightCullFlags = 0x19;

    // A colour from a curve or a constant; [0] is the current target, [1] the state
    // being faded out.
    struct eUpdateColorState {
        cTimeValue time;     // position on the curve
        float speed = 1.0f;  // curve time per second
        eColor color{255, 255, 255, 255};
        cHandleT<eColorGraphObject> curve;

        // Moves on by dt; finished when there is no curve or it has run out.
        eColor Update(cTimeValue dt, bool* finished);
    };
    struct eUpdateIntensityState {
        cTimeValue time;
        float speed = 1.0f;
        float scale = 1.0f;  // multiplies the curve's value
        float intensity = 1.0f;
        cHandleT<eDataGraphObject> curve;

        float Update(cTimeValue dt, bool* finished);
    };

    explicit eLight(cBase* owner);
    // Releases the shadow targets before the geom goes.
    ~eLight() override;
    // Every field; the shadow targets stay with the source (see the body).
    eLight& operator=(const eLight& source);

    // The eLight block: versions 1 and 2, the dynamic geom block first, version 2
    // then the local-to-world frame.
    bool Read(cFile& file, cMemPool* pool) override;
    // Flags 0x1F when reset; cull flags 0x19; a light template's parameters.
    void Reset(cMemPool* pool, bool reset) override;
    // Lights queue nothing until light culling.
    void Cull(eDrawContext& dc, const eCamera& camera, unsigned int cullId, const eViewport& viewport,
              const mFrustum& frustum, unsigned int clipMask, unsigned int visibility) const override;
    void CopyUpdateToDrawState() override;
    // A moved light re-renders its shadows.
    void UpdateLocalToWorld() override;
    void Update(cTimeValue time, cTimeValue dt) override;

    // --- Added virtual interface ---
    // How many passes the light's draw makes.
    virtual int GetSubDrawCount() const { return 1; }
    // The light-space cull frustum of shadow cascade i and the frame that moves it
    // into world space. Until a light kind fits a shadow camera of its own, a
    // cascade covers what the view covers.
    virtual void GetCullFrustum(eDrawContext& dc, const eCamera& camera, int i, mFrustum* frustum,
                                mOCS* frame) const;
    virtual void SetProperties(const eLightProperties& props);

    // The type template: a light template's, else the geom's own template when it is
    // a type template; null otherwise.
    const eLightTypeTemplate* GetTemplate() const;

    // Freeze what is shown and head for the new colour or intensity, over the fade
    // time (0 or less: at the next update).
    void SetColor(eColor color, const eColorGraphObject* graph, float speed, bool randomStart, cTimeValue fadeTime);
    void SetIntensity(float intensity, const eDataGraphObject* graph, float speed, float scale, bool randomStart,
                      cTimeValue fadeTime);
    // On or off, at once (fade time 0 or less) or over the fade.
    void Activate(bool on, cTimeValue fadeTime);
    // The shadow maps go at the next draw-state copy.
    void Invalidate();
    void InvalidateShadowCache();

    // The animated state as replication and saves carry it. The times, fades and
    // progress stay out of the running CRC, so peers whose frames differ agree.
    void Write(cOutStream& out) const;
    // Restores exactly those fields; a stream that runs out, or a value its fixed-point
    // form cannot hold, restores nothing.
    void Read(cInStream& in);

    // --- State ---
    eLightTypeTemplate::eLightType GetLightType() const { return m_lightType; }
    float GetRadius() const { return m_fRadius; }
    float GetInnerRadiusFraction() const { return m_fInnerRadiusFraction; }
    bool GetNoSpecular() const { return m_bNoSpecular; }
    int GetBlendMode() const { return m_blendMode; }
    void SetBlendMode(int mode) { m_blendMode = static_cast<eLightTypeTemplate::eBlendMode>(mode); }
    const cHandleT<eTexture>& GetTexture() const { return m_texture; }
    const eUpdateColorState& GetColorState(int i) const { return m_colorState[i]; }
    const eUpdateIntensityState& GetIntensityState(int i) const { return m_intensityState[i]; }
    cTimeValue GetColorFadeTime() const { return m_colorFadeTime; }
    cTimeValue GetIntensityFadeTime() const { return m_intensityFadeTime; }
    float GetColorFadeProgress() const { return m_fColorFadeProgress; }
    float GetIntensityFadeProgress() const { return m_fIntensityFadeProgress; }
    float GetIntensity() const { return m_fIntensity; }
    eColor GetColor() const { return m_color; }
    float GetActivationLevel() const { return m_fActivationLevel; }
    float GetActivationRate() const { return m_fActivationRate; }
    cTimeValue GetActivationFadeTime() const { return m_activationFadeTime; }
    bool IsInvalidationPending() const { return m_bInvalidateShadows; }
    bool GetShadowsSubCulled() const { return m_bShadowsSubCulled; }
    void SetShadowsSubCulled(bool on) { m_bShadowsSubCulled = on; }
    unsigned int GetChangeCounter() const { return m_nChangeCounter; }
    float GetDrawIntensity() const { return m_fDrawIntensity; }
    eColor GetDrawColor() const { return m_drawColor; }
    // Shadow buffer i's cached target and the size its map was made at.
    eRenderTargetCacheHandle* GetShadowTarget(int i) { return &m_shadowTargets[i]; }
    int GetShadowMapSize(int i) const { return m_shadowMapSizes[i]; }
    void SetShadowMapSize(int i, int size) { m_shadowMapSizes[i] = size; }

protected:
    // A kind's own block, version 1, around the eLight block.
    bool ReadKind(cFile& file, cMemPool* pool);

private:
    // Unless all three are settled the light stays dirty and is copied again.
    void KeepUpdating();

    float m_fRadius = 4.0f;
    float m_fInnerRadiusFraction = 0.05f;
    bool m_bNoSpecular = false;
    eLightTypeTemplate::eBlendMode m_blendMode = eLightTypeTemplate::kBlendModeFirstLayer;
    cHandleT<eTexture> m_texture;
    eLightTypeTemplate::eLightType m_lightType = eLightTypeTemplate::kLightTypeDefault;
    eUpdateColorState m_colorState[2];
    eUpdateIntensityState m_intensityState[2];
    cTimeValue m_colorFadeTime;
    cTimeValue m_intensityFadeTime;
    float m_fColorFadeProgress = 1.0f;
    float m_fIntensityFadeProgress = 1.0f;
    float m_fIntensity = 1.0f;
    eColor m_color{255, 255, 255, 255};
    float m_fActivationLevel = 1.0f;
    float m_fActivationRate = 0.0f;  // 1 fading in, -1 fading out, 0 never set
    cTimeValue m_activationFadeTime;
    bool m_bInvalidateShadows = false;
    bool m_bShadowsSubCulled = true;
    uint8_t m_nChangeCounter = 0;
    float m_fDrawIntensity = 1.0f;
    eColor m_drawColor{255, 255, 255, 255};
    eRenderTargetCacheHandle m_shadowTargets[kNumShadowBuffers];
    int m_shadowMapSizes[kNumShadowBuffers] = {};
};

// What the six kinds share until each gets its own: the one-version block around
// the eLight block, a Reset that does nothing unless asked, copies, and no drawing.
template <typename Self>
class eLightKind : public eLight {
public:
    explicit eLightKind(cBase* owner) : eLight(owner) {}
    using eLight::Read;
    bool Read(cFile& file, cMemPool* pool) override { return ReadKind(file, pool); }
    void Reset(cMemPool* pool, bool reset) override {
        if (reset) eLight::Reset(pool, true);
    }
    void AssignCopy(const cBase* source) override {
        if (const Self* other = dcast<const Self*>(source)) eLight::operator=(*other);
    }
    void Draw(eDrawContext&, const eCamera&, const eDrawContext::eInfo&, const eDrawContext::eState&) const override {}
};

class eOmniLight : public eLightKind<eOmniLight> {
    cDECLARE_TYPE(eOmniLight)
    explicit eOmniLight(cBase* owner) : eLightKind(owner) {}
};

class eSpotLight : public eLightKind<eSpotLight> {
    cDECLARE_TYPE(eSpotLight)
    explicit eSpotLight(cBase* owner) : eLightKind(owner) {}
};

class eSpotOmniLight : public eLightKind<eSpotOmniLight> {
    cDECLARE_TYPE(eSpotOmniLight)
    explicit eSpotOmniLight(cBase* owner) : eLightKind(owner) {}
};

class eSurfaceLight : public eLightKind<eSurfaceLight> {
    cDECLARE_TYPE(eSurfaceLight)
    explicit eSurfaceLight(cBase* owner) : eLightKind(owner) {}
};

class eAmbientOccluderLight : public eLightKind<eAmbientOccluderLight> {
    cDECLARE_TYPE(eAmbientOccluderLight)
    explicit eAmbientOccluderLight(cBase* owner) : eLightKind(owner) {}
};

// The directional light of a view's environment; the renderer configuration makes
// one from each of its sun templates.
class eSunLight : public eLightKind<eSunLight> {
    cDECLARE_TYPE(eSunLight)

    // The light material's own layer.
    static constexpr int kSunBlendMode = 3;

    explicit eSunLight(cBase* owner);
    ~eSunLight() override;
    void AssignCopy(const cBase* source) override;

    // Eight with cascade blend (each cascade and blend zone drawn apart), else one.
    int GetSubDrawCount() const override { return m_bCascadeBlend ? 8 : 1; }
    bool GetCascadeBlend() const { return m_bCascadeBlend; }
    void SetCascadeBlend(bool on) { m_bCascadeBlend = on; }

    // The template lists the shadow cascades; null for another kind of template.
    const eSunLightTemplate* GetSunTemplate() const;

private:
    bool m_bCascadeBlend = false;
};
