// Static model templates: their block and references.
#include "scene/eStaticModelTemplate.h"

#include "core/cBlockReaders.h"
#include "core/cReadBlock.h"
#include "core/cReferenceVisitor.h"
#include "render/eMaterial.h"
#include "scene/eMesh.h"
#include "scene/eStaticModel.h"

// Loads and copies the references that models placed from one template share. Read takes the
// fields in file order, reads and drops those that only older versions carry, and ends with Reset.
// The four handles it fills are the same ones that assignment copies and VisitReferences reports,
// so a new handle has to be added in all three places.
cDEFINE_TYPE(eStaticModelTemplate, eStaticGeomTemplate, 30, "Static Model Template", nullptr, nullptr, 4, 0);

eStaticModelTemplate::eStaticModelTemplate(cBase* owner) : eStaticGeomTemplate(owner) {}

eStaticModelTemplate::~eStaticModelTemplate() {}

eStaticModelTemplate& eStaticModelTemplate::operator=(const eStaticModelTemplate& source) {
    eGeomTemplate::operator=(source);
    m_mesh = source.m_mesh;
    m_materialSet = source.m_materialSet;
    m_surfaceSet = source.m_surfaceSet;
    m_maskSet = source.m_maskSet;
    m_bFlag = source.m_bFlag;
    return *this;
}

void eStaticModelTemplate::AssignCopy(const cBase* source) {
    // A source of another type casts to null and leaves this template unchanged.
    if (const eStaticModelTemplate* t = dcast<const eStaticModelTemplate*>(source)) *this = *t;
}

const cType* eStaticModelTemplate::GetInstanceType() const { return eStaticModel::Type(); }

bool eStaticModelTemplate::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, kVersion);
    const unsigned int version = block.GetVersion();
    // The || stops at an unsupported version, so the base class reads from the file only when this
    // block can be read too.
    if (version < 6 || version > 11 || !eStaticGeomTemplate::Read(file, pool)) {
        block.Skip();
        return false;
    }
    m_mesh.Read(block, pool);
    m_materialSet.Read(block, pool);
    // The file holds the mask set before the surface set, the reverse of the member order, and the
    // reads must follow the file.
    m_maskSet.Read(block, pool, kCollisionMaskSetTypeId);
    if (version >= 9) m_surfaceSet.Read(block, pool, kSurfacePropertySetTypeId);
    // Version 8, for example, holds three handles, this float, the dropped bool and the flag;
    // version 11 holds four handles and the flag.
    if (version < 11) {
        float ignored = 0.0f;
        block.Read(ignored);
    }
    if (version == 6) {
        cArray<float> ignored;
        block.Read(ignored);
    }
    if (version >= 7 && version <= 9) {
        bool ignored = false;
        block.Read(ignored);
    }
    if (version >= 8) block.Read(m_bFlag);
    // Damage is checked once, after the last read: on failure the fields already read stay changed
    // and Reset does not run.
    if (block.IsDamaged()) return false;
    Reset(pool, false);
    return true;
}

void eStaticModelTemplate::VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*),
                                           void* user, unsigned int options) {
    cObject::VisitReferences(mask, from, callback, user, options);
    cVisitReference(m_mesh, mask, this, callback, user, options);
    cVisitReference(m_materialSet, mask, this, callback, user, options);
    cVisitReference(m_surfaceSet, mask, this, callback, user, options);
    cVisitReference(m_maskSet, mask, this, callback, user, options);
}
