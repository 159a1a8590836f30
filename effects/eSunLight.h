// The sun: the directional light of a view's environment. It lights the view up to
// its last split distance with one orthographic shadow map per cascade, each fitted
// to the bounding sphere of a slice of the view and snapped to whole texels; the
// maps live in targets of their own or in the tiles of one 2 x 2 atlas.
#pragma once
#include "effects/eLight.h"
#include "math/mSphere.h"
#include "platform/eViewport.h"

class ePortal;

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

    // The base when asked to reset; a visibility sphere that takes in every view
    // (radius 10,000) with a template, else none; the draw state made current at once.
    void Reset(cMemPool* pool, bool reset) override;
    // The map's pass, then the room geometry of the view into it as well.
    void SubCull(eDrawContext& dc, const eCamera& camera, unsigned int cullId, int i, const eViewport& viewport,
                 const mFrustum& frustum, unsigned int value) const override;
    // The view's volume as one stencil volume; with cascade blend each cascade and
    // each blend zone as a sub-draw of its own.
    void Draw(eDrawContext& dc, const eCamera& camera, const eDrawContext::eInfo& info,
              const eDrawContext::eState& state) const override;
    using eLight::Draw;
    bool ClipPortal(const ePortal*) const override { return false; }

    // Only for a view with a sun of some intensity, and cascades to light it with.
    bool NeedsCulling(eDrawContext& dc, const eCamera& camera) const override;
    const eMaterial* GetMaterial(eDrawContext& dc, const eCamera& camera, int i) const override;
    const eMaterial* GetMaskMaterial(eDrawContext& dc) const override;
    // The view's volume, up to the last split distance.
    void GetLocalFrustum(eDrawContext& dc, mFrustum* frustum, const eCamera& camera) const override;
    // The template's map size; twice that for the 2 x 2 atlas of a single buffer.
    int GetShadowBufferSize(eDrawContext& dc, int i, const eCamera& camera) const override;
    using eLight::GetShadowBufferSize;
    bool AddRoomGeom(int) const override { return true; }
    // Far cascades may cast only with occluders or large casters, and read the flat
    // cull list after the view's own.
    cHandleT<eRenderer> GetSubCullInfo(eDrawContext& dc, const eCamera& camera, int i, bool* ignorePortals,
                                       float* minRadius, bool* occludersOnly, int* flatList) const override;
    void DrawSetup(eDrawContext& dc, const eCamera& camera) const override;
    // Cascade i's camera, drawing into its own target or its tile of the atlas.
    bool ShadowSetup(eDrawContext& dc, const eCamera& camera, bool begin, int kind, int i, int face, int size,
                     eCamera* shadowCamera, eRenderTarget* target) const override;

    // Console hooks: set-up around a cascade's map (nothing here), and whether the
    // view's volume goes through the stencil pass (always).
    static void ShadowSetupPlatform(eDrawContext& dc, bool begin, int i, const eCamera& camera, float range,
                                    float backoff);
    static bool UseStencilPlatform();

    // The triangles of the view volume's near and far faces over its corners, and the
    // same wound the other way while back faces are flipped.
    static const unsigned short s_sunStencilIndices[12];
    static const unsigned short s_sunStencilIndicesBF[12];

    // Eight with cascade blend (each cascade and blend zone drawn apart), else one.
    static constexpr int kBlendSubDraws = 8;
    int GetSubDrawCount() const override { return m_bCascadeBlend ? kBlendSubDraws : 1; }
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
    // Sub-draw j of a draw with cascade blend: the inside of cascade j / 2 for even j,
    // the blend zone after it for odd j (the last one out to the view's far end);
    // its depth range in the view.
    void GetSubDrawRange(const eDrawContext& dc, const eCamera& camera, int j, float* nearDist,
                         float* farDist) const;
    // Cascade i's tile in a single buffer of edge size: a quarter of it, by column
    // i mod 2 and row i / 2; the whole of it otherwise.
    eViewport GetCascadeViewport(const eDrawContext& dc, int i, int size) const;
    // The view's camera space (as the projection API has it) to cascade k's map: the
    // cascade's projection, the texture-space mapping, then its atlas tile.
    void GetCascadeProjection(eDrawContext& dc, const eCamera& camera, int k, mMatrix4* out) const;

private:
    bool m_bCascadeBlend = false;
};
