// Lights: the dynamic geom every kind of light derives from, with its parameters,
// the animation of colour and intensity by curves with cross-fades, the on/off
// fade, the update that keeps it on the update list only while something changes,
// the copy to draw state, its cached shadow targets and its bit-stream form; light
// culling (validity, the per-frame shadow method and size, the sub-culls of its
// shadow maps and its draw info), the screen-space light passes with their scissor
// and stencil volumes, and the shadow-map passes. The kinds supply materials,
// volumes, constants and shadow cameras through the virtual hooks.
#pragma once
#include <cstdint>

#include "core/cHandle.h"
#include "effects/eLightTemplate.h"
#include "math/eColor.h"
#include "math/mFrustum.h"
#include "math/mMatrix4.h"
#include "render/eDrawContext.h"
#include "render/eRenderTarget.h"
#include "scene/eGeom.h"

class cInStream;
class cOutStream;
class eColorGraphObject;
class eDataGraphObject;
class eMaterial;
class eRenderer;
class eTexture;
struct eViewport;

class eLight : public eDynamicGeom {
    cDECLARE_TYPE(eLight)

    // One cached shadow target per shadow buffer index.
    static constexpr int kNumShadowBuffers = 4;
    // The update flag the light's own animation keeps dirty.
    static constexpr unsigned int kUpdateLight = 0x2;
    static constexpr unsigned int kLightCullFlags = 0x19;

    // Cull-type bits of the camera a cull or draw runs for (0 for a primary view).
    enum : unsigned int {
        kPassShadowMask = 0x58,   // any of them: a shadow pass
        kPassCachedOnly = 0x80,   // exactly this: only cached maps may be produced
        kPassLightingMask = 0x7,  // any of them: a pass that draws lighting
        kPassResizeMask = 0x5,    // any of them: shadow sizes are recomputed
    };
    // Sub-cull flags of a shadow map: they become the pass camera's cull type.
    enum : unsigned int {
        kSubCullDynamic = 0x8,
        kSubCullCached = 0x10,
        kSubCullSoft = 0x20,
        kSubCullHidden = 0x40,  // a light of type 2
    };
    // The sub-cull's own value and the light's draw mask.
    static constexpr int kSubCullValue = 0x40;
    static constexpr unsigned int kLightDrawMask = 9;
    // Shadow-pass kinds, in bits 8-15 of the pass's info-group value.
    enum : int { kShadowPassCached = 1, kShadowPassDynamic = 2 };
    // The smallest map the level of detail gives.
    static constexpr int kMinShadowMapSize = 32;

    // What the stencil pass draws before the light quads: a triangle list moved by
    // the transform and scaled.
    struct eLightStencilVolume {
        int numVerts = 0;
        const mVec3* verts = nullptr;
        int numIndices = 0;
        const unsigned short* indices = nullptr;
        mOCS transform;
        float scale = 1.0f;
    };
    static constexpr int kSphereStencilVerts = 92;
    static constexpr int kSphereStencilIndices = 540;
    static constexpr int kHemiSphereStencilVerts = 61;
    static constexpr int kHemiSphereStencilIndices = 354;
    static constexpr int kFrustumStencilIndices = 36;
    static mVec3 s_sphereStencilVerts[kSphereStencilVerts];
    static unsigned short s_sphereStencilIndices[kSphereStencilIndices];
    static mVec3 s_hemiSphereStencilVerts[kHemiSphereStencilVerts];
    static unsigned short s_hemiSphereStencilIndices[kHemiSphereStencilIndices];
    // Twelve triangles over the corners in mFrustum::GetCorners order.
    static const unsigned short s_frustumStencilIndices[kFrustumStencilIndices];
    static eLightStencilVolume GetSphereStencilVolume(const mOCS& transform, float radius);
    static eLightStencilVolume GetHemiSphereStencilVolume(const mOCS& transform, float radius);
    // The corners must outlive the volume's drawing.
    static eLightStencilVolume GetFrustumStencilVolume(const mOCS& transform, const mVec3* corners);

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
    // Once per cull id: a sub-cull for each shadow map that must be rendered, the
    // map's cached target touched, then one draw info with the mask material.
    void Cull(eDrawContext& dc, const eCamera& camera, unsigned int cullId, const eViewport& viewport,
              const mFrustum& frustum, unsigned int clipMask, unsigned int visibility) const override;
    // Queues shadow map i's pass: the caster cull into an info group drawn by
    // DrawShadowMap. Renders nothing itself.
    void SubCull(eDrawContext& dc, const eCamera& camera, unsigned int cullId, int i, const eViewport& viewport,
                 const mFrustum& frustum, unsigned int value) const override;
    // A procedural light texture is generated before a lighting pass.
    void PreDraw(eDrawContext& dc, const eCamera& camera, const eDrawContext::eInfo& info) const override;
    using eGeom::Draw;
    void CopyUpdateToDrawState() override;
    // A moved light re-renders its shadows.
    void UpdateLocalToWorld() override;
    void Update(cTimeValue time, cTimeValue dt) override;

    // --- Added virtual interface ---
    // Whether this view needs the light at all (the sun asks its camera).
    virtual bool NeedsCulling(eDrawContext& dc, const eCamera& camera) const;
    // How many passes the light's draw makes.
    virtual int GetSubDrawCount() const { return 1; }
    // The lighting material of sub-draw i; none here.
    virtual const eMaterial* GetMaterial(eDrawContext& dc, const eCamera& camera, int i) const;
    // The current renderer's light set's mask material; null without a light set.
    virtual const eMaterial* GetMaskMaterial(eDrawContext& dc) const;
    // The light's volume in its own space; here a box of half size the visibility radius.
    virtual void GetLocalFrustum(eDrawContext& dc, mFrustum* frustum, const eCamera& camera) const;
    // The local frustum of shadow map i's camera and the frame that moves it into
    // world space. Until a light kind fits a shadow camera of its own, a map covers
    // what the view covers.
    virtual void GetCullFrustum(eDrawContext& dc, const eCamera& camera, int i, mFrustum* frustum,
                                mOCS* frame) const;
    // Whether the light's volume reaches into the frustum (clip mask: planes known inside).
    virtual bool ClipFrustum(const mFrustum& frustum, unsigned int mask) const;
    // Map i's size this frame; here the level of detail of the visibility sphere.
    virtual int GetShadowBufferSize(eDrawContext& dc, int i, const eCamera& camera) const;
    virtual bool IsSoftShadow(int i) const;
    virtual bool UseCubeMapShadowBuffer(int i) const;
    // The caster query of map i and the renderer that draws its pass (here: portals
    // not ignored, no minimum radius, every caster, no flat list; the soft or hard
    // shadow renderer).
    virtual cHandleT<eRenderer> GetSubCullInfo(eDrawContext& dc, const eCamera& camera, int i, bool* ignorePortals,
                                               float* minRadius, bool* occludersOnly, int* flatList) const;
    // Binds the shadow buffers; kinds call it first, then set their constants.
    virtual void DrawSetup(eDrawContext& dc, const eCamera& camera) const;
    // Selects the target for the first map that writes into it (begin) and
    // unselects it after the last (end); false without a target. Kinds call it
    // first, then place the shadow camera.
    virtual bool ShadowSetup(eDrawContext& dc, const eCamera& camera, bool begin, int kind, int i, int face,
                             int size, eCamera* shadowCamera, eRenderTarget* target) const;
    // Whether map i's pass also takes the view's room geometry.
    virtual bool AddRoomGeom(int i) const;
    virtual void SetProperties(const eLightProperties& props);

    // --- Culling and drawing ---
    bool IsValid(eDrawContext& dc, const eCamera& camera) const;
    // Map i's method this frame: 0 none, 1 cached, 2 dynamic.
    int GetShadowType(eDrawContext& dc, int i, const eCamera& camera) const;
    // Whether map i must be rendered this frame.
    bool GenerateShadows(eDrawContext& dc, int i, const eCamera& camera) const;
    // Map i's size by the distance of the sphere from the camera; a changed size
    // releases the cached target.
    int GetShadowBufferSize(eDrawContext& dc, int i, const eCamera& camera, const mVec3& centre,
                            float radius) const;
    // The screen rectangle of the world frustum, or the whole current viewport.
    static void ComputeScissor(eDrawContext& dc, const eCamera& camera, const mFrustum& frustum, eViewport* out);
    // The shared draw each kind's Draw calls: readiness, stencil volumes, then one
    // screen quad over the scissor per material pass.
    void Draw(eDrawContext& dc, const eCamera& camera, const eDrawContext::eInfo& info,
              const eDrawContext::eState& state, const mOCS& transform, bool useStencil, bool stencilFlag,
              int numVolumes, const eLightStencilVolume* volumes, int subDraw, bool last, bool depthBounds,
              float nearDist, float farDist) const;
    // The callback of a shadow pass's info group.
    static void DrawShadowMap(eDrawContext& dc, eDrawContext::eInfoGroup* group);
    // The current renderer's soft or hard shadow renderer.
    static cHandleT<eRenderer> GetShadowRenderer(eDrawContext& dc, bool soft);

    // --- Platform hooks ---
    static void EnableDepthBounds(eDrawContext& dc, const eCamera& camera, bool on, float nearDist, float farDist);
    static void SetupStencilMask(eDrawContext& dc, bool begin, const eViewport* viewport, bool flag);
    static void SetupStencilTest(eDrawContext& dc);
    static void DisableStencil(eDrawContext& dc);
    // Draws one light pass the platform's own way over the scissor rectangle (in the
    // frame buffer's pixels), with the constants the kind's set-up left; false leaves
    // the pass to the screen quad.
    static bool DrawPassPlatform(eDrawContext& dc, const eCamera& camera, const eViewport& scissor,
                                 const eMaterial& pass);
    // Shadow projection to the texture space of a map: x' = 0.5 x + 0.5,
    // y' = 0.5 - 0.5 y, z and w kept.
    static void GetShadowMapScaleOffset(mMatrix4* out);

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
    void SetShadowsSubCulled(bool on) const { m_bShadowsSubCulled = on; }
    unsigned int GetChangeCounter() const { return m_nChangeCounter; }
    float GetDrawIntensity() const { return m_fDrawIntensity; }
    eColor GetDrawColor() const { return m_drawColor; }
    // Shadow buffer i's cached target and the size its map was made at.
    eRenderTargetCacheHandle* GetShadowTarget(int i) const { return &m_shadowTargets[i]; }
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
    mutable bool m_bShadowsSubCulled = true;
    uint8_t m_nChangeCounter = 0;
    float m_fDrawIntensity = 1.0f;
    eColor m_drawColor{255, 255, 255, 255};
    // Culling and drawing keep these up to date from const calls.
    mutable eRenderTargetCacheHandle m_shadowTargets[kNumShadowBuffers];
    mutable int m_shadowMapSizes[kNumShadowBuffers] = {};
};

// What the six kinds share: the one-version block around the eLight block, a Reset
// that does nothing unless asked, and copies of the light's own fields.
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
};
