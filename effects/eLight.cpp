// Lights: registration, the sun light's construction and copies.
#include "effects/eLight.h"

#include "effects/eLightTemplate.h"
#include "render/eCamera.h"

cDEFINE_TYPE(eLight, eDynamicGeom, 90, "Dynamic Light", nullptr, nullptr, 0, 0);
cDEFINE_TYPE(eSunLight, eLight, 745, "Sun Light", nullptr, nullptr, 16, 0);

// --- eLight --------------------------------------------------------------------------------------

eLight::eLight(cBase* owner) : eDynamicGeom(owner) {}

eLight::~eLight() {}

void eLight::GetCullFrustum(eDrawContext&, const eCamera& camera, int, mFrustum* frustum, mOCS* frame) const {
    *frustum = camera.GetFrustum();
    *frame = camera.GetCameraToWorld();
}

eLight& eLight::operator=(const eLight& source) {
    eDynamicGeom::operator=(source);
    m_nBlendMode = source.m_nBlendMode;
    return *this;
}

// --- eSunLight -----------------------------------------------------------------------------------

eSunLight::eSunLight(cBase* owner) : eLight(owner) { SetBlendMode(kSunBlendMode); }

eSunLight::~eSunLight() {}

void eSunLight::AssignCopy(const cBase* source) {
    if (const eSunLight* other = dcast<const eSunLight*>(source)) {
        eLight::operator=(*other);
        m_bCascadeBlend = other->m_bCascadeBlend;
    }
}

void eSunLight::Cull(eDrawContext&, const eCamera&, unsigned int, const eViewport&, const mFrustum&, unsigned int,
                     unsigned int) const {}

void eSunLight::Draw(eDrawContext&, const eCamera&, const eDrawContext::eInfo&, const eDrawContext::eState&) const {}

const eSunLightTemplate* eSunLight::GetSunTemplate() const { return dcast<const eSunLightTemplate*>(GetTemplate()); }
