// Light type templates: what all lights of one kind share. The sun's lists its
// shadow cascades, which the flat cull list reads.
#pragma once
#include "core/cArray.h"
#include "scene/eGeomTemplate.h"

class eLightTypeTemplate : public eDynamicGeomTemplate {
    cDECLARE_TYPE(eLightTypeTemplate)

    explicit eLightTypeTemplate(cBase* owner);
    ~eLightTypeTemplate() override;
};

class eSunLightTemplate : public eLightTypeTemplate {
    cDECLARE_TYPE(eSunLightTemplate)

    // One shadow cascade: switched off, its casters come from elsewhere and the
    // flat cull leaves it out; casters smaller than the minimum size are not drawn.
    struct eCascade {
        unsigned char switchedOff = 0;
        float minSize = 0.0f;
    };

    explicit eSunLightTemplate(cBase* owner);
    ~eSunLightTemplate() override;
    void AssignCopy(const cBase* source) override;
    const cType* GetInstanceType() const override;

    int GetNumCascades() const { return m_cascades.GetSize(); }
    const eCascade& GetCascade(int i) const { return m_cascades[i]; }

    cArray<eCascade> m_cascades;
};
