// Geom templates: registrations, their blocks and the factory from template to geom.
#include "scene/eGeomTemplate.h"

#include "core/cReadBlock.h"
#include "scene/eGeom.h"

// Registers the template types, reads their versioned blocks and makes geoms from templates. Each
// Read opens its own block and then lets its base class read the block nested inside, so a failure
// at any level skips the enclosing block and returns false. CreateAndResetInstance asks the
// concrete template for its instance type and keeps the caller's geom pointer in step with the
// template.
cDEFINE_TYPE(eGeomTemplate, cObject, 32, "Geom Template", "GeomTemplates", "gt", 0, cType::kExternal);
cDEFINE_TYPE(eStaticGeomTemplate, eGeomTemplate, 33, "Static Geom Template", nullptr, nullptr, 0, 0);
cDEFINE_TYPE(eDynamicGeomTemplate, eGeomTemplate, 34, "Dynamic Geom Template", nullptr, nullptr, 0, 0);
cDEFINE_TYPE(eGeomTemplateGroup, cGroup, 31, nullptr, nullptr, nullptr, 4,
             cGroup::GetGroupTypeFlags(eGeomTemplate::Type()));

// --- eGeomTemplate -------------------------------------------------------------------------------

eGeomTemplate::eGeomTemplate(cBase* owner) : cObject(owner) {}

eGeomTemplate::~eGeomTemplate() {}

eGeomTemplate& eGeomTemplate::operator=(const eGeomTemplate& source) {
    cObject::operator=(source);
    m_nVisibilityMask = source.m_nVisibilityMask;
    return *this;
}

bool eGeomTemplate::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 2);
    const unsigned int version = block.GetVersion();
    if (version < 1 || version > 2 || !cObject::Read(file, pool)) {
        block.Skip();
        return false;
    }
    // A version 1 block holds no mask, so the member keeps its value: all bits set on a fresh
    // template.
    if (version >= 2) block.Read(m_nVisibilityMask);
    return !block.IsDamaged();
}

// The caller's pointer must be null or point to a geom that may be deleted here. It ends up null
// when there is no template, no instance type or an instance that is no geom.
void eGeomTemplate::CreateAndResetInstance(cMemPool* pool, cBase* owner, const eGeomTemplate* tmpl, eGeom** geom) {
    if (!tmpl) {
        delete *geom;
        *geom = nullptr;
        return;
    }
    // Templates are compared by address, so an equal copy of the template still replaces the geom.
    if (!*geom || (*geom)->GetTemplate() != tmpl) {
        delete *geom;
        *geom = nullptr;
        if (const cType* type = tmpl->GetInstanceType()) {
            cBase* made = type->New(pool, owner);
            *geom = dcast<eGeom*>(made);
            // An instance type that is no geom makes nothing.
            if (!*geom) delete made;
        }
        // The template goes in before the reset below, so Reset already finds it on a new geom.
        if (*geom) (*geom)->SetTemplate(const_cast<eGeomTemplate*>(tmpl));
    }
    if (*geom) (*geom)->Reset(pool, true);
}

// --- eStaticGeomTemplate -------------------------------------------------------------------------

eStaticGeomTemplate::eStaticGeomTemplate(cBase* owner) : eGeomTemplate(owner) {}

eStaticGeomTemplate::~eStaticGeomTemplate() {}

bool eStaticGeomTemplate::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 1);
    if (block.GetVersion() != 1 || !eGeomTemplate::Read(file, pool)) {
        block.Skip();
        return false;
    }
    return !block.IsDamaged();
}

// --- eDynamicGeomTemplate ------------------------------------------------------------------------

eDynamicGeomTemplate::eDynamicGeomTemplate(cBase* owner) : eGeomTemplate(owner) {}

eDynamicGeomTemplate::~eDynamicGeomTemplate() {}

bool eDynamicGeomTemplate::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 3);
    const unsigned int version = block.GetVersion();
    if (version < 2 || version > 3 || !eGeomTemplate::Read(file, pool)) {
        block.Skip();
        return false;
    }
    if (version == 2) {
        float unused = 0.0f;
        block.Read(unused);
    }
    return !block.IsDamaged();
}

// --- eGeomTemplateGroup --------------------------------------------------------------------------

eGeomTemplateGroup::eGeomTemplateGroup(cBase* owner) : cGroupT<eGeomTemplate>(owner) {}

eGeomTemplateGroup::~eGeomTemplateGroup() {}
