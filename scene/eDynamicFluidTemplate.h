// The data of a dynamic fluid: the box's size and what the fluid does to bodies
// in it.
#pragma once
#include "scene/eGeomTemplate.h"

class eDynamicFluidTemplate : public eDynamicGeomTemplate {
    cDECLARE_TYPE(eDynamicFluidTemplate)

    explicit eDynamicFluidTemplate(cBase* owner);
    ~eDynamicFluidTemplate() override;

    // Version 1 exactly: the dynamic geom template's block, then width, length,
    // height, density and drag.
    bool Read(cFile& file, cMemPool* pool) override;
    // The geom-template fields and the five values.
    void AssignCopy(const cBase* source) override;
    const cType* GetInstanceType() const override;

    float GetWidth() const { return m_fWidth; }
    float GetLength() const { return m_fLength; }
    float GetHeight() const { return m_fHeight; }
    float GetDensity() const { return m_fDensity; }
    float GetDrag() const { return m_fDrag; }
    // The box's full size along X (width), Y (length) and Z (height).
    void SetSize(float width, float length, float height) {
        m_fWidth = width;
        m_fLength = length;
        m_fHeight = height;
    }
    void SetDensity(float density) { m_fDensity = density; }
    void SetDrag(float drag) { m_fDrag = drag; }

private:
    float m_fWidth = 4.0f;
    float m_fHeight = 3.0f;
    float m_fLength = 4.0f;
    float m_fDensity = 1.0f;
    float m_fDrag = 0.0f;
};
