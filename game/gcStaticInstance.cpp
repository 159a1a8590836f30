// Static instances: the data block, the geom made from the template with the kept
// placement and the owning region's baked lighting, switching in and out of the world.
#include "game/gcStaticInstance.h"

#include "core/cReadBlock.h"
#include "core/cReferenceVisitor.h"
#include "game/gcRegion.h"
#include "math/mBlockForms.h"
#include "scene/eGeom.h"
#include "scene/eGeomTemplate.h"
#include "scene/eMesh.h"
#include "scene/eMeshInstanceDataManager.h"
#include "scene/eStaticModel.h"
#include "scene/eStaticModelTemplate.h"

// Keeps a scene geom in step with a template, a scale and the baked lighting of the owning region.
// Read and AssignCopy fill in the members and then rely on Reset, which refreshes or remakes the
// geom, restores its placement and renames the instance. The instance owns the geom and deletes
// it. Activate uses the world last stored by SetWorld, and Reset calls it again for an active
// instance.
cDEFINE_TYPE(gcStaticInstance, cObject, 103, "Static Instance", "StaticInstances", "sti", 4, 0);
cDEFINE_TYPE(gcStaticInstanceGroup, cGroup, 104, nullptr, nullptr, nullptr, 4,
             cGroup::GetGroupTypeFlags(gcStaticInstance::Type()));

gcStaticInstance::~gcStaticInstance() {
    delete m_pGeom;
    m_pGeom = nullptr;
}

void gcStaticInstance::AssignCopy(const cBase* source) {
    const gcStaticInstance* other = dcast<const gcStaticInstance*>(source);
    if (!other || other == this) return;
    cObject::operator=(*other);
    m_geomTemplate = other->m_geomTemplate;
    m_fScale = other->m_fScale;
    // The geom is made in the pool holding this instance, not in the source's.
    Reset(cMemPool::GetPoolFromPtr(this), false);
    // Reset preserves this instance's own placement, so the source's can only be applied
    // afterwards.
    if (m_pGeom && other->m_pGeom) m_pGeom->SetLocalToWorld(other->m_pGeom->GetLocalToWorld());
    if (const eGeomTemplate* tmpl = m_geomTemplate.Get()) {
        char name[cName::kSize];
        tmpl->GetName(name);
        GenerateName(name);
    }
}

bool gcStaticInstance::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, kVersion);
    const unsigned int version = block.GetVersion();
    if (version < kMinVersion || version > kVersion || !cObject::Read(file, pool)) {
        block.Skip();
        return false;
    }
    block.Read(m_geomTemplate);
    // The geom's class comes from the file: anything that is no geom is stepped over
    // and the instance has none.
    cBase* made = m_pGeom;
    if (block.CreateBase(pool, this, made, eGeom::Type())) {
        m_pGeom = static_cast<eGeom*>(made);
        // With the template set here, the Reset at the end can find it matching and keep this geom
        // instead of remaking it.
        if (m_geomTemplate.Get()) m_pGeom->SetTemplate(m_geomTemplate, false);
        m_pGeom->Read(file, pool);
    } else {
        m_pGeom = nullptr;
    }
    block.Read(m_fScale);
    // Older blocks carry values that are read only to keep the position right: version 9 has two
    // integers and a bool, version 10 just the bool, version 11 neither.
    if (version <= 9) {
        unsigned int dropped = 0;
        block.Read(dropped);
        block.Read(dropped);
    }
    if (version <= 10) {
        bool dropped = false;
        block.Read(dropped);
    }
    if (block.IsDamaged()) {
        block.Skip();
        return false;
    }
    Reset(pool, false);
    return true;
}

void gcStaticInstance::Reset(cMemPool* pool, bool) {
    // Taken before the geom can be replaced below; an instance without a geom starts at identity.
    const mOCS placement = m_pGeom ? m_pGeom->GetLocalToWorld() : mOCS::Identity();
    eGeomTemplate* tmpl = m_geomTemplate.Get();
    if (!m_pGeom || m_pGeom->GetTemplate() != tmpl)
        eGeomTemplate::CreateAndResetInstance(pool, this, tmpl, &m_pGeom);
    else
        m_pGeom->SetTemplate(m_geomTemplate, true);
    if (m_pGeom) {
        m_pGeom->SetLocalToWorld(placement);
        m_pGeom->SetScale(m_fScale, eGeom::kScaleAxes);
        if (eStaticModel* model = dcast<eStaticModel*>(m_pGeom)) {
            // Cleared first so that a reused geom does not keep lighting from an earlier template
            // or owner when the conditions below fail.
            model->SetInstanceLighting(eMeshInstanceDataHandle());
            const auto* region = dcast<const gcRegionBase*>(GetFirstOwner(gcRegionBase::Type()));
            const auto* modelTemplate = dcast<const eStaticModelTemplate*>(tmpl);
            const eMesh* mesh = modelTemplate ? modelTemplate->GetMesh() : nullptr;
            if (region && mesh && mesh->GetLightingMode() == 2) {
                const eMeshInstanceDataManager* lighting = region->GetLightingData().Get();
                // Baked data is looked up by this instance's GUID together with the mesh id, so
                // both must match what the lighting data was stored under.
                model->SetInstanceLighting(lighting ? lighting->GetInstanceData(GetGUID(), mesh->GetMeshId())
                                                    : eMeshInstanceDataHandle());
            }
        }
    }
    if (tmpl) {
        char name[cName::kSize];
        tmpl->GetName(name);
        SetName(name);
    }
    // The geom may be a new one that is not in the world yet.
    if (m_bActive) Activate(true);
}

void gcStaticInstance::Activate(bool active) {
    // Stored even when there is no geom, so that a later Reset that makes one also activates it.
    m_bActive = active;
    if (!m_pGeom) return;
    if (active) {
        m_pGeom->AddToWorld(m_pWorld);
        m_pGeom->SetGeomFlagsOnOff(eGeom::kActive, 0);
    } else {
        // Mirrors the order above: the flag goes off while the geom is still in the world.
        m_pGeom->SetGeomFlagsOnOff(0, eGeom::kActive);
        m_pGeom->RemoveFromWorld();
    }
}

void gcStaticInstance::VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*),
                                       void* user, unsigned int options) {
    cObject::VisitReferences(mask, from, callback, user, options);
    cVisitReference(m_geomTemplate, mask, this, callback, user, options);
}
