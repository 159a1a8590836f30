// The local light kinds: the omni light (a sphere with a cube shadow map), the spot
// (a cone, or a parallel box, with a projected texture and a 2-D shadow map), the
// spot-omni (a cone and a sphere lit in one pass, one map each), the surface light
// (the half-space in front of it, with a cube map) and the ambient occluder (a
// sphere without shadows). Each answers the light's volume, materials, constants
// and shadow cameras.
#pragma once
#include "effects/eLight.h"
#include "effects/eSpotShape.h"

class eOmniLight : public eLightKind<eOmniLight> {
    cDECLARE_TYPE(eOmniLight)
    explicit eOmniLight(cBase* owner) : eLightKind(owner) {}

    void SetProperties(const eLightProperties& props) override;
};

class eSpotLight : public eLightKind<eSpotLight> {
    cDECLARE_TYPE(eSpotLight)
    explicit eSpotLight(cBase* owner) : eLightKind(owner) {}
    void AssignCopy(const cBase* source) override;

    void SetProperties(const eLightProperties& props) override;

    // A parallel box instead of a cone.
    bool IsOrthographic() const;
    float GetWidth() const { return m_fWidth; }
    float GetHeight() const { return m_fHeight; }
    float GetConeAngle() const { return m_fConeAngle; }
    const eSpotShape& GetShape() const { return m_shape; }

private:
    float m_fWidth = 0.0f;
    float m_fHeight = 0.0f;
    float m_fConeAngle = 0.0f;
    float m_fTexScaleU = 1.0f;
    float m_fTexScaleV = 1.0f;
    eSpotShape m_shape;
};

class eSpotOmniLight : public eLightKind<eSpotOmniLight> {
    cDECLARE_TYPE(eSpotOmniLight)
    explicit eSpotOmniLight(cBase* owner) : eLightKind(owner) {}
    void AssignCopy(const cBase* source) override;

    void SetProperties(const eLightProperties& props) override;

    const eSpotShape& GetShape() const { return m_shape; }
    float GetOmniRadius() const { return m_fOmniRadius; }
    // A box around the cone and the omni sphere.
    const mFrustum& GetBoundingFrustum() const { return m_boundingFrustum; }

private:
    float m_fWidth = 0.0f;
    float m_fHeight = 0.0f;
    float m_fConeAngle = 0.0f;
    float m_fTexScaleU = 1.0f;
    float m_fTexScaleV = 1.0f;
    float m_fSecondIntensity = 1.0f;
    float m_fOmniRadius = 0.0f;
    float m_fOmniInnerRadiusFraction = 0.0f;
    eSpotShape m_shape;
    mFrustum m_boundingFrustum{};
};

class eSurfaceLight : public eLightKind<eSurfaceLight> {
    cDECLARE_TYPE(eSurfaceLight)
    explicit eSurfaceLight(cBase* owner) : eLightKind(owner) {}

    void SetProperties(const eLightProperties& props) override;
};

class eAmbientOccluderLight : public eLightKind<eAmbientOccluderLight> {
    cDECLARE_TYPE(eAmbientOccluderLight)
    explicit eAmbientOccluderLight(cBase* owner) : eLightKind(owner) {}

    void SetProperties(const eLightProperties& props) override;
};
