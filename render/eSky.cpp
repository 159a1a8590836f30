// Skies and sky geom templates: registration, copies and reference visits.
#include "render/eSky.h"

#include "core/cReferenceVisitor.h"

cDEFINE_TYPE(eSky, cObject, 442, "Sky", "Skies", "sky", 4, cType::kExternal | 0x4u);
cDEFINE_TYPE(eSkyGroup, cGroup, 474, nullptr, nullptr, nullptr, 4, cGroup::GetGroupTypeFlags(eSky::Type()));
cDEFINE_TYPE(eSkyGeomTemplate, cBase, 443, "Sky Geom Template", nullptr, nullptr, 4, 0);

eSky::eSky(cBase* owner) : cObject(owner) {}

void eSky::VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                           unsigned int options) {
    cObject::VisitReferences(mask, from, callback, user, options);
    cVisitReference(m_geomTemplate, mask, this, callback, user, options);
}

void eSky::AssignCopy(const cBase* source) {
    const eSky* other = dcast<const eSky*>(source);
    if (!other || other == this) return;
    cObject::operator=(*other);
    m_geomTemplate = other->m_geomTemplate;
    m_fScale = other->m_fScale;
}

eSkyGeomTemplate::~eSkyGeomTemplate() {}

void eSkyGeomTemplate::VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*),
                                       void* user, unsigned int options) {
    cBase::VisitReferences(mask, from, callback, user, options);
    cVisitReference(m_geomTemplate, mask, this, callback, user, options);
}

void eSkyGeomTemplate::AssignCopy(const cBase* source) {
    const eSkyGeomTemplate* other = dcast<const eSkyGeomTemplate*>(source);
    if (!other || other == this) return;
    m_geomTemplate = other->m_geomTemplate;
    m_bFlag = other->m_bFlag;
    m_offset = other->m_offset;
    for (int i = 0; i < 3; ++i) m_fValues[i] = other->m_fValues[i];
}
