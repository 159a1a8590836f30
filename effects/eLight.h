// Lights: the dynamic geom every kind of light derives from, and the sun light,
// the directional light of a view's environment that the renderer configuration
// makes from its sun templates. Only what the renderer asks of them is here: the
// blend mode, the sun's sub-draw count, its place among geoms, and the cascades'
// cull frustums that flat culling reads.
#pragma once
#include "scene/eGeom.h"

class eSunLightTemplate;

class eLight : public eDynamicGeom {
    cDECLARE_TYPE(eLight)

    explicit eLight(cBase* owner);
    ~eLight() override;
    eLight& operator=(const eLight& source);

    // How many passes the light's draw makes.
    virtual int GetSubDrawCount() const { return 1; }
    // The light-space cull frustum of shadow cascade i and the frame that moves it
    // into world space. Until a light kind fits a shadow camera of its own, a
    // cascade covers what the view covers.
    virtual void GetCullFrustum(eDrawContext& dc, const eCamera& camera, int i, mFrustum* frustum,
                                mOCS* frame) const;

    int GetBlendMode() const { return m_nBlendMode; }
    void SetBlendMode(int mode) { m_nBlendMode = mode; }

private:
    int m_nBlendMode = 0;
};

class eSunLight : public eLight {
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

    void Update(cTimeValue time, cTimeValue dt) override { eDynamicGeom::Update(time, dt); }
    // A sun queues nothing yet: its passes and shadow cascades come with the
    // lights' drawing.
    void Cull(eDrawContext& dc, const eCamera& camera, unsigned int cullId, const eViewport& viewport,
              const mFrustum& frustum, unsigned int clipMask, unsigned int visibility) const override;
    void Draw(eDrawContext& dc, const eCamera& camera, const eDrawContext::eInfo& info,
              const eDrawContext::eState& state) const override;

    // The template lists the shadow cascades; null for another kind of template.
    const eSunLightTemplate* GetSunTemplate() const;

private:
    bool m_bCascadeBlend = false;
};
