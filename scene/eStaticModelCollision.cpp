// The collision side of static models: membership of the broadphase's static
// collision-geom tree, casts handed to the mesh's shape, surfaces and collision masks
// from the template's sets, the per-node mask cache of the shape's tree, and the
// clean-up of decals and collision caches when a model goes. Shapes, mask sets, the
// broadphase and decals are the floors above: they answer through the scene hooks.
#include "math/mRay.h"
#include "scene/eSceneHooks.h"
#include "scene/eStaticMesh.h"
#include "scene/eStaticModel.h"
#include "scene/eStaticModelTemplate.h"
#include "scene/eWorld.h"

namespace {

// Connects a static model to the collision code through optional function pointers in eSceneHooks.
// Each query first finds the shape or set it needs, then checks the hook, and answers false or an
// empty handle when either is missing. Casts start from the shape that ShapeOf takes from the
// model's mesh, while surfaces and masks start from the template's sets. ResetCollisionMasks sets
// the collision volume and sizes the node array before CacheMeshShapeCollisionMasks lets a hook
// fill it.
const cBase* ShapeOf(const eStaticModel* model) {
    const eStaticMesh* mesh = model->GetMesh();
    return mesh ? mesh->GetCollisionShape() : nullptr;
}

}  // namespace

eStaticModel::~eStaticModel() {
    if (eSceneHooks::s_geomDeleted) eSceneHooks::s_geomDeleted(this);
    if (eSceneHooks::s_roomModelLeft) eSceneHooks::s_roomModelLeft(this);
    // The occluder tree is reached through the world, so a model in no world has nothing to take
    // out. The entry is described by its geom, mesh and index.
    if (m_pWorld) {
        eOcclusionAABBObject entry;
        entry.geom = this;
        entry.mesh = GetMesh();
        entry.index = 0;
        m_pWorld->GetOccluderTree().RemoveObject(entry, true);
    }
}

void eStaticModel::SetGeomFlagsOnOff(unsigned int on, unsigned int off) {
    // The active state is sampled before the base call, because afterwards the old value is gone.
    // Setting a flag on a model that stays active therefore tells the hook nothing.
    const bool wasActive = IsActive();
    eStaticGeom::SetGeomFlagsOnOff(on, off);
    if (IsActive() == wasActive) return;
    if (eSceneHooks::s_staticGeomActive) eSceneHooks::s_staticGeomActive(this, IsActive());
}

void eStaticModel::UpdateLocalToWorld() {
    eStaticGeom::UpdateLocalToWorld();
    // Called after the base class's update, so the hook does not run on a model whose frame is
    // still pending.
    if (eSceneHooks::s_staticGeomMoved) eSceneHooks::s_staticGeomMoved(this);
}

void eStaticModel::OnRemovedFromWorld() {
    eStaticGeom::OnRemovedFromWorld();
    if (eSceneHooks::s_geomLeftWorld) eSceneHooks::s_geomLeftWorld(this);
}

bool eStaticModel::CastRay(const eCollisionInfo& info, const mRay& ray, mCollideHit* hit) const {
    const cBase* shape = ShapeOf(this);
    return shape && eSceneHooks::s_shapeCastRay && eSceneHooks::s_shapeCastRay(shape, info, ray, hit);
}

bool eStaticModel::CastSphere(const eCollisionInfo& info, const mRay& ray, float radius, mCollideHit* hit) const {
    const cBase* shape = ShapeOf(this);
    return shape && eSceneHooks::s_shapeCastSphere && eSceneHooks::s_shapeCastSphere(shape, info, ray, radius, hit);
}

bool eStaticModel::GetSweptContacts(const eCollisionInfo& info, int count, const mSphere* spheres,
                                    const mCollideInfo* sweeps, eContactCollector* collector) const {
    const cBase* shape = ShapeOf(this);
    return shape && eSceneHooks::s_shapeSweptContacts &&
           eSceneHooks::s_shapeSweptContacts(shape, info, count, spheres, sweeps, collector);
}

eSurfacePropertyHandle eStaticModel::GetSurfaceProperty(int surface) const {
    const eStaticModelTemplate* t = GetStaticModelTemplate();
    const cObject* set = t ? t->GetSurfacePropertySet() : nullptr;
    // The && binds tighter than ?:, so both the set and the hook must exist; otherwise the caller
    // gets a default-constructed handle.
    return set && eSceneHooks::s_surfaceOfSet ? eSceneHooks::s_surfaceOfSet(set, surface) : eSurfacePropertyHandle();
}

cHandleT<eCollisionMask> eStaticModel::GetCollisionMask(int surface) const {
    const eStaticModelTemplate* t = GetStaticModelTemplate();
    const cObject* set = t ? t->GetCollisionMaskSet() : nullptr;
    return set && eSceneHooks::s_maskOfSet ? eSceneHooks::s_maskOfSet(set, surface) : cHandleT<eCollisionMask>();
}

void eStaticModel::ResetCollisionMasks() {
    const cBase* shape = ShapeOf(this);
    // Dropped before the early return, so a model whose mesh no longer has a shape does not keep
    // the old shape's masks.
    m_shapeNodeMasks.RemoveAll();
    mSphere bound;
    int nodes = 0;
    if (!shape || !eSceneHooks::s_meshShapeBounds || !eSceneHooks::s_meshShapeBounds(shape, &bound, &nodes)) {
        // A negative radius stands for no collision volume.
        SetCollisionVolume(mSphere(mVec3(0.0f, 0.0f, 0.0f), -1.0f));
        return;
    }
    SetCollisionVolume(bound);
    // Each node gets a zeroed entry before the hook, started at node 0, receives the array to
    // fill. If the sizing fails, the volume set above still stands.
    if (m_shapeNodeMasks.SetSize(nodes, 0u)) CacheMeshShapeCollisionMasks(0);
}

unsigned int eStaticModel::CacheMeshShapeCollisionMasks(int node) {
    const cBase* shape = ShapeOf(this);
    if (!shape || !eSceneHooks::s_meshShapeNodeMasks) return 0;
    return eSceneHooks::s_meshShapeNodeMasks(shape, node, this, &m_shapeNodeMasks);
}
