// A room's model geom collides: it joins the broadphase's tree of static
// collision geoms while its room is in a world.
#include "physics/eBroadphase.h"
#include "physics/ePhysics.h"
#include "scene/eRoom.h"

namespace {

eCollisionGeomAABBTree* StaticTree() {
    ePhysics* physics = ePhysics::Get();
    eBroadphase* broadphase = physics ? physics->GetBroadphase() : nullptr;
    return broadphase ? &broadphase->GetStaticGeomTree() : nullptr;
}

}  // namespace

void eRoom::AddModelToBroadphase() {
    if (eCollisionGeomAABBTree* tree = StaticTree())
        if (m_pModelGeom) tree->AddObject(eCollisionGeomAABBObject{m_pModelGeom}, true);
}

void eRoom::RemoveModelFromBroadphase() {
    if (eCollisionGeomAABBTree* tree = StaticTree())
        if (m_pModelGeom) tree->RemoveObject(eCollisionGeomAABBObject{m_pModelGeom}, true);
}
