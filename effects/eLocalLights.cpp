// The local light kinds: volumes from their properties, materials, constants and
// shadow cameras.
#include "effects/eLocalLights.h"

#include "math/mBox.h"
#include "math/mMath.h"

cDEFINE_TYPE(eOmniLight, eLight, 628, "Omni Light", nullptr, nullptr, 16, 0);
cDEFINE_TYPE(eSpotLight, eLight, 632, "Spot Light", nullptr, nullptr, 16, 0);
cDEFINE_TYPE(eSpotOmniLight, eLight, 0x60D6C773u, "Spot Light", nullptr, nullptr, 16, 0);
cDEFINE_TYPE(eSurfaceLight, eLight, 747, "Surface Light", nullptr, nullptr, 16, 0);
cDEFINE_TYPE(eAmbientOccluderLight, eLight, 0xC3FDD6FAu, "Ambient Occluder Light", nullptr, nullptr, 16, 0);

namespace {

const mVec3 kOrigin(0.0f, 0.0f, 0.0f);

// The visibility sphere of a light whose volume needs its type template: without one
// it is empty.
mSphere TemplateSphere(const eLight& light, float radius) {
    mSphere s(kOrigin, radius);
    if (!light.GetTemplate()) s.SetEmpty();
    return s;
}

}  // namespace

// --- Omni ----------------------------------------------------------------------------------------

void eOmniLight::SetProperties(const eLightProperties& props) {
    eLight::SetProperties(props);
    SetVisVolume(kOrigin, GetRadius());
}

// --- Spot ----------------------------------------------------------------------------------------

void eSpotLight::AssignCopy(const cBase* source) {
    if (const eSpotLight* other = dcast<const eSpotLight*>(source)) {
        eLight::operator=(*other);
        m_fWidth = other->m_fWidth;
        m_fHeight = other->m_fHeight;
        m_fConeAngle = other->m_fConeAngle;
        m_fTexScaleU = other->m_fTexScaleU;
        m_fTexScaleV = other->m_fTexScaleV;
        m_shape = other->m_shape;
    }
}

bool eSpotLight::IsOrthographic() const {
    const eSpotLightTemplate* t = dcast<const eSpotLightTemplate*>(GetTemplate());
    return t && t->m_bOrthographic;
}

void eSpotLight::SetProperties(const eLightProperties& props) {
    eLight::SetProperties(props);
    m_fWidth = props.width;
    m_fHeight = props.height;
    m_fConeAngle = props.coneAngle;
    m_fTexScaleU = props.texScaleU;
    m_fTexScaleV = props.texScaleV;
    m_shape.Set(m_fWidth, m_fHeight, m_fConeAngle, GetRadius(), IsOrthographic());
    SetVisVolume(TemplateSphere(*this, m_shape.boundingRadius));
}

// --- Spot-omni -----------------------------------------------------------------------------------

void eSpotOmniLight::AssignCopy(const cBase* source) {
    if (const eSpotOmniLight* other = dcast<const eSpotOmniLight*>(source)) {
        eLight::operator=(*other);
        m_fWidth = other->m_fWidth;
        m_fHeight = other->m_fHeight;
        m_fConeAngle = other->m_fConeAngle;
        m_fTexScaleU = other->m_fTexScaleU;
        m_fTexScaleV = other->m_fTexScaleV;
        m_fSecondIntensity = other->m_fSecondIntensity;
        m_fOmniRadius = other->m_fOmniRadius;
        m_fOmniInnerRadiusFraction = other->m_fOmniInnerRadiusFraction;
        m_shape = other->m_shape;
        m_boundingFrustum = other->m_boundingFrustum;
    }
}

void eSpotOmniLight::SetProperties(const eLightProperties& props) {
    eLight::SetProperties(props);
    m_fWidth = props.width;
    m_fHeight = props.height;
    m_fConeAngle = props.coneAngle;
    m_fTexScaleU = props.texScaleU;
    m_fTexScaleV = props.texScaleV;
    m_fSecondIntensity = props.intensity2;
    m_fOmniRadius = props.radius2;
    m_fOmniInnerRadiusFraction = props.innerRadiusFraction2;
    m_shape.Set(m_fWidth, m_fHeight, m_fConeAngle, GetRadius(), false);
    SetVisVolume(TemplateSphere(*this, mMax(m_fOmniRadius, m_shape.boundingRadius)));

    mVec3 corners[8];
    for (mVec3& c : corners) c.Set(0.0f, 0.0f, 0.0f);
    m_shape.offsetFrustum.GetCorners(corners);
    const float r = m_fOmniRadius;
    mVec3 lo(-r, -r, -r), hi(r, r, r);
    for (const mVec3& c : corners) {
        lo.Set(mMin(lo.x, c.x), mMin(lo.y, c.y), mMin(lo.z, c.z));
        hi.Set(mMax(hi.x, c.x), mMax(hi.y, c.y), mMax(hi.z, c.z));
    }
    m_boundingFrustum.SetOrtho(lo.y, hi.y, lo.x, hi.x, hi.z, lo.z);
}

// --- Surface and ambient occluder ----------------------------------------------------------------

void eSurfaceLight::SetProperties(const eLightProperties& props) {
    eLight::SetProperties(props);
    SetVisVolume(kOrigin, GetRadius());
}

void eAmbientOccluderLight::SetProperties(const eLightProperties& props) {
    eLight::SetProperties(props);
    SetVisVolume(kOrigin, GetRadius());
}
