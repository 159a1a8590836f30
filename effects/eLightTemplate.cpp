// Light type templates.
#include "effects/eLightTemplate.h"

#include "effects/eLight.h"

// Not creatable from data until light templates read their blocks.
cDEFINE_TYPE(eLightTypeTemplate, eDynamicGeomTemplate, 91, "Light Type Template", nullptr, nullptr, 0, 0);
cDEFINE_TYPE(eSunLightTemplate, eLightTypeTemplate, 744, "Sun Light Template", nullptr, nullptr, 0, 0);

eLightTypeTemplate::eLightTypeTemplate(cBase* owner) : eDynamicGeomTemplate(owner) {}

eLightTypeTemplate::~eLightTypeTemplate() {}

eSunLightTemplate::eSunLightTemplate(cBase* owner) : eLightTypeTemplate(owner) {}

eSunLightTemplate::~eSunLightTemplate() {}

void eSunLightTemplate::AssignCopy(const cBase* source) {
    const eSunLightTemplate* s = dcast<const eSunLightTemplate*>(source);
    if (!s || s == this) return;
    eGeomTemplate::operator=(*s);
    m_cascades = s->m_cascades;
}

const cType* eSunLightTemplate::GetInstanceType() const { return eSunLight::Type(); }
