// Skies and sky geom templates: registration, reading, copies and reference visits,
// and the sky's geom, which the scene makes, culls and deletes through the render
// hooks.
#include "render/eSky.h"

#include "core/cBlockReaders.h"
#include "core/cReferenceVisitor.h"
#include "math/mBlockForms.h"
#include "render/eRenderHooks.h"

namespace {

// Geom templates are the scene's: without its hook the record is stepped over and
// names none.
void ReadGeomTemplate(cReadBlock& block, cMemPool* pool, cHandleT<eGeomTemplate>* handle) {
    // Both callers read more fields straight after this, so either branch has to leave the block
    // just past the record.
    if (eRenderHooks::s_readGeomTemplate)
        eRenderHooks::s_readGeomTemplate(block, pool, handle);
    else
        handle->ReadAs(block, nullptr);
}

}  // namespace

cDEFINE_TYPE(eSky, cObject, 442, "Sky", "Skies", "sky", 4, cType::kExternal | 0x4u);
cDEFINE_TYPE(eSkyGroup, cGroup, 474, nullptr, nullptr, nullptr, 4, cGroup::GetGroupTypeFlags(eSky::Type()));
cDEFINE_TYPE(eSkyGeomTemplate, cBase, 443, "Sky Geom Template", nullptr, nullptr, 4, 0);

eSky::eSky(cBase* owner) : cObject(owner) {}

eSky::~eSky() {
    // The geom came from the reset hook, so it goes back through the delete hook. eGeom is only an
    // incomplete type here, so a plain delete could not run its destructor.
    if (m_pGeom && eRenderHooks::s_deleteGeom) eRenderHooks::s_deleteGeom(m_pGeom);
    m_pGeom = nullptr;
}

void eSky::Reset(cMemPool* pool, bool) {
    // The geom pointer goes by address so that the hook can put another geom in its place. With no
    // hook set, a new sky keeps its null pointer and Cull does nothing.
    if (eRenderHooks::s_resetSkyGeom) eRenderHooks::s_resetSkyGeom(pool, this, m_geomTemplate, m_fScale, &m_pGeom);
}

void eSky::Cull(eDrawContext& dc, const eCamera& camera, unsigned int cullId, const eViewport& viewport,
                const mFrustum& frustum) const {
    if (m_pGeom && eRenderHooks::s_cullSkyGeom) eRenderHooks::s_cullSkyGeom(m_pGeom, dc, camera, cullId, viewport, frustum);
}

bool eSky::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, kVersion);
    // The cObject block lies inside the sky's own, so the version is tested first and a wrong one
    // leaves the base part untouched.
    if (block.GetVersion() != kVersion || !cObject::Read(file, pool)) {
        block.Skip();
        return false;
    }
    ReadGeomTemplate(block, pool, &m_geomTemplate);
    block.Read(m_fScale);
    if (block.IsDamaged()) return false;
    // The hook takes the template and the scale as inputs, so it runs only after both are read and
    // the block has proved whole.
    Reset(pool, false);
    return true;
}

void eSky::VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                           unsigned int options) {
    cObject::VisitReferences(mask, from, callback, user, options);
    // The template is reported as referred to by this sky, while the caller's own "from" goes to
    // the base class.
    cVisitReference(m_geomTemplate, mask, this, callback, user, options);
}

void eSky::AssignCopy(const cBase* source) {
    const eSky* other = dcast<const eSky*>(source);
    if (!other || other == this) return;
    cObject::operator=(*other);
    // The geom pointer is left out because each destructor deletes the geom it holds, and a shared
    // one would be deleted twice. A target that already has a geom keeps it, still made from the
    // old template and scale, until its next Reset.
    m_geomTemplate = other->m_geomTemplate;
    m_fScale = other->m_fScale;
}

eSkyGeomTemplate::~eSkyGeomTemplate() {}

bool eSkyGeomTemplate::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, kVersion);
    if (block.GetVersion() != kVersion) {
        block.Skip();
        return false;
    }
    ReadGeomTemplate(block, pool, &m_geomTemplate);
    block.Read(m_bFlag);
    block.Read(m_offset);
    for (float& v : m_fValues) block.Read(v);
    // Damage is tested once, after the last field, so members may already have changed when this
    // returns false.
    return !block.IsDamaged();
}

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
