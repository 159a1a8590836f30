// The collision side of static models: membership of the broadphase's static
// collision-geom tree, casts handed to the mesh's shape, surfaces and collision masks
// from the template's sets, the per-node mask cache of the shape's tree, and the
// clean-up of decals and collision caches when a model goes. Here rather than in scene/
// because it calls the collision, physics and effects subsystems.
#include "collision/eCollisionMask.h"
#include "collision/eMeshShape.h"
#include "collision/eSurfaceProperty.h"
#include "math/mCollideInfo.h"
#include "effects/eDecalSystem.h"
#include "math/mCollideHit.h"
#include "math/mRay.h"
#include "physics/eBroadphase.h"
#include "physics/ePhysics.h"
#include "render/eRendererConfig.h"
#include "scene/eStaticMesh.h"
#include "scene/eStaticModel.h"
#include "scene/eStaticModelTemplate.h"
#include "scene/eWorld.h"

namespace {

eCollisionGeomAABBTree* StaticGeomTree() {
    ePhysics* physics = ePhysics::Get();
    eBroadphase* broadphase = physics ? physics->GetBroadphase() : nullptr;
    return broadphase ? &broadphase->GetStaticGeomTree() : nullptr;
}

const eShape* ShapeOf(const eStaticModel* model) {
    const eStaticMesh* mesh = model->GetMesh();
    return mesh ? dcast<const eShape*>(mesh->GetCollisionShape()) : nullptr;
}

}  // namespace

eStaticModel::~eStaticModel() {
    if (eRendererConfig::s_pRendererConfig)
        if (eDecalSystem* decals = eRendererConfig::s_pRendererConfig->GetDecalSystem()) decals->Invalidate(this);
    if (eCollisionGeomAABBTree* tree = StaticGeomTree()) {
        eCollisionGeomAABBObject entry;
        entry.geom = this;
        tree->RemoveObject(entry, true);
    }
    if (m_pWorld) {
        eOcclusionAABBObject entry;
        entry.geom = this;
        entry.mesh = GetMesh();
        entry.index = 0;
        m_pWorld->GetOccluderTree().RemoveObject(entry, true);
    }
}

void eStaticModel::SetGeomFlagsOnOff(unsigned int on, unsigned int off) {
    const bool wasActive = IsActive();
    eStaticGeom::SetGeomFlagsOnOff(on, off);
    if (IsActive() == wasActive) return;
    eCollisionGeomAABBTree* tree = StaticGeomTree();
    if (!tree) return;
    eCollisionGeomAABBObject entry;
    entry.geom = this;
    // The tree asks for the transform while it files the entry: bring it up to date
    // first, so that the update does not come back into the tree half way.
    if (IsActive()) {
        GetLocalToWorld();
        tree->AddObject(entry, true);
    } else {
        tree->RemoveObject(entry, true);
    }
}

void eStaticModel::UpdateLocalToWorld() {
    eStaticGeom::UpdateLocalToWorld();
    if (eCollisionGeomAABBTree* tree = StaticGeomTree()) {
        eCollisionGeomAABBObject entry;
        entry.geom = this;
        tree->UpdateObject(entry);
    }
}

void eStaticModel::OnRemovedFromWorld() {
    eStaticGeom::OnRemovedFromWorld();
    if (ePhysics* physics = ePhysics::Get()) physics->InvalidateCacheEntries(this);
}

bool eStaticModel::CastRay(const eCollisionInfo& info, const mRay& ray, mCollideHit* hit) const {
    const eShape* shape = ShapeOf(this);
    return shape && shape->CastRay(ray, info, &hit->position, &hit->normal, &hit->distance);
}

bool eStaticModel::CastSphere(const eCollisionInfo& info, const mRay& ray, float radius, mCollideHit* hit) const {
    const eShape* shape = ShapeOf(this);
    if (!shape) return false;
    const mSphere sphere(ray.start, radius);
    mCollideInfo sweep;
    sweep.start = ray.start;
    sweep.dir = ray.dir;
    sweep.length = ray.length;
    sweep.end = ray.start + ray.dir * ray.length;
    return shape->CastSphere(sphere, sweep, info, &hit->position, &hit->normal, &hit->distance);
}

bool eStaticModel::GetSweptContacts(const eCollisionInfo& info, int count, const mSphere* spheres,
                                    const mCollideInfo* sweeps, eContactCollector* collector) const {
    const eShape* shape = ShapeOf(this);
    return shape && shape->GetSweptContacts(count, spheres, sweeps, info, collector);
}

eSurfacePropertyHandle eStaticModel::GetSurfaceProperty(int surface) const {
    const eStaticModelTemplate* t = GetStaticModelTemplate();
    const eSurfacePropertySet* set = t ? dcast<const eSurfacePropertySet*>(t->GetSurfacePropertySet()) : nullptr;
    return set ? set->Get(surface) : eSurfacePropertyHandle();
}

cHandleT<eCollisionMask> eStaticModel::GetCollisionMask(int surface) const {
    const eStaticModelTemplate* t = GetStaticModelTemplate();
    const eCollisionMaskSet* set = t ? dcast<const eCollisionMaskSet*>(t->GetCollisionMaskSet()) : nullptr;
    return set ? set->GetMaskHandle(surface) : cHandleT<eCollisionMask>();
}

void eStaticModel::ResetCollisionMasks() {
    const eStaticMesh* mesh = GetMesh();
    const eMeshShape* shape = mesh ? dcast<const eMeshShape*>(mesh->GetCollisionShape()) : nullptr;
    m_shapeNodeMasks.RemoveAll();
    if (!shape) {
        SetCollisionVolume(mSphere(mVec3(0.0f, 0.0f, 0.0f), -1.0f));
        return;
    }
    SetCollisionVolume(shape->GetBoundingSphere());
    if (m_shapeNodeMasks.SetSize(shape->GetNodes().GetSize(), 0u)) CacheMeshShapeCollisionMasks(0);
}

unsigned int eStaticModel::CacheMeshShapeCollisionMasks(int node) {
    const eStaticMesh* mesh = GetMesh();
    const eMeshShape* shape = mesh ? dcast<const eMeshShape*>(mesh->GetCollisionShape()) : nullptr;
    if (!shape) return 0;
    const cArray<eMeshShapeNode>& nodes = shape->GetNodes();
    const cArray<eMeshShapeTriList>& triLists = shape->GetTriLists();
    const int n = nodes.GetSize();
    if (node < 0 || node >= n || m_shapeNodeMasks.GetSize() != n) return 0;

    // Children before parents without recursion: node words come from data, so a
    // deep tree must not exhaust the stack and a cycle must end (it adds nothing).
    enum : unsigned char { kNew, kOpen, kDone };
    cArray<unsigned char> state;
    cArray<int> pending;
    // Each node is pushed at most once per parent that names it: three per node.
    if (!state.SetSize(n, kNew) || !pending.SetSize(3 * n + 1, 0)) return 0;
    int top = 0;
    pending[top++] = node;
    while (top > 0) {
        const int v = pending[top - 1];
        const eMeshShapeNode& entry = nodes[v];
        const int first = static_cast<int>(entry.GetIndex());
        if (state[v] == kDone) {
            --top;
        } else if (state[v] == kNew && !entry.IsLeaf()) {
            state[v] = kOpen;
            for (int c = 0; c < entry.GetNumChildren(); ++c)
                if (first + c < n && state[first + c] == kNew) pending[top++] = first + c;
        } else {
            unsigned int mask = 0;
            if (entry.IsLeaf()) {
                for (int t = first; t >= 0 && t < triLists.GetSize(); ++t) {
                    if (const eCollisionMask* m = GetCollisionMask(triLists[t].surface).Get())
                        mask |= m->GetCollisionBits();
                    if (triLists[t].IsLeafEnd()) break;
                }
            } else {
                for (int c = 0; c < entry.GetNumChildren(); ++c)
                    if (first + c < n && state[first + c] == kDone) mask |= m_shapeNodeMasks[first + c];
            }
            m_shapeNodeMasks[v] = mask;
            state[v] = kDone;
            --top;
        }
    }
    return m_shapeNodeMasks[node];
}
