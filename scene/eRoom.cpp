// Rooms as the world sees them: their volume test, and filing that leaves
// everything to the world for now.
#include "scene/eRoom.h"

#include "scene/eBspTree.h"
#include "scene/eGeom.h"
#include "scene/eVolume.h"

// Not creatable from data until rooms read their blocks.
cDEFINE_TYPE(eRoom, cObject, 540, "Room", "Rooms", "rm", 0, cType::kExternal);

eRoom::eRoom(cBase* owner) : cObject(owner) {
    m_transform.MakeIdentity();
    m_bounds.SetEmpty();
}

eRoom::~eRoom() { delete m_pBspVolume; }

void eRoom::AssignCopy(const cBase* source) {
    const eRoom* s = dcast<const eRoom*>(source);
    if (!s || s == this) return;
    cObject::operator=(*s);
    m_transform = s->m_transform;
    m_nFlags = s->m_nFlags;
    m_bounds = s->m_bounds;
}

void eRoom::SetBspVolume(eBspTree* volume) {
    if (volume == m_pBspVolume) return;
    delete m_pBspVolume;
    m_pBspVolume = volume;
}

eRoom* eRoom::Contains(const mVec3& point) const {
    if (!m_pBspVolume || !m_bounds.Contains(point) || !m_pBspVolume->Contains(point)) return nullptr;
    return const_cast<eRoom*>(this);
}

bool eRoom::AddGeom(eGeom* geom, const mSphere& placement, bool) {
    if (!geom->IsActive() || !(placement.radius > 0.0f)) return true;
    return false;
}

void eRoom::RemoveGeom(eGeom* geom) {
    if (geom->GetDrawState().room == this) geom->GetDrawState().room = nullptr;
}

bool eRoom::AddVolume(eVolume* volume, const mSphere& sphere) {
    if (!(volume->GetVolumeFlags() & eVolume::kActive) || sphere.radius < 0.0f) return true;
    return false;
}

void eRoom::RemoveVolume(eVolume* volume) {
    if (volume->GetRoom() == this) volume->SetRoom(nullptr);
}

bool eRoom::IsPointInFluidVolume(const mVec3&) const { return false; }

void eRoom::QueryVolumes(unsigned int, eVolumeQuery*, const cBase*) {}

// A room holds no geoms of its own yet, so culling it adds nothing.
void eRoom::Cull(eDrawContext&, const eCamera&, unsigned int, float, const eViewport&, const mFrustum&, bool) {}

void eRoom::CullPortals(eDrawContext&, const eCamera&, unsigned int, float, const mFrustum&, const mVec3&,
                        const eViewport&, const ePortal*, const eRoom*) {}

void eRoom::CullRoomGeometry(eDrawContext&, const eCamera&, unsigned int, const eViewport&, const mFrustum&) {}
