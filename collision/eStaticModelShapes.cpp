// A static model's collision, answered by its mesh's collision shape and its
// template's surface and mask sets for the scene; installed in the scene hooks
// before the program's entry point.
#include "collision/eCollisionMask.h"
#include "collision/eMeshShape.h"
#include "collision/eShape.h"
#include "collision/eSurfaceProperty.h"
#include "math/mCollideHit.h"
#include "math/mCollideInfo.h"
#include "math/mRay.h"
#include "scene/eGeom.h"
#include "scene/eSceneHooks.h"

// Outside the unnamed namespace: the ray query knows it by its address.
bool eStaticModelShapeCastRay(const cBase* object, const eCollisionInfo& info, const mRay& ray, mCollideHit* hit) {
    // An object of another class counts as a miss. The shape writes the hit's fields itself
    // through the three pointers.
    const eShape* shape = dcast<const eShape*>(object);
    return shape && shape->CastRay(ray, info, &hit->position, &hit->normal, &hit->distance);
}

namespace {

bool ShapeCastSphere(const cBase* object, const eCollisionInfo& info, const mRay& ray, float radius,
                     mCollideHit* hit) {
    const eShape* shape = dcast<const eShape*>(object);
    if (!shape) return false;
    const mSphere sphere(ray.start, radius);
    mCollideInfo sweep;
    sweep.start = ray.start;
    sweep.dir = ray.dir;
    sweep.length = ray.length;
    // The end repeats what direction and length say, so the two must agree: start (1, 0, 0),
    // direction (0, 1, 0) and length 5 give (1, 5, 0).
    sweep.end = ray.start + ray.dir * ray.length;
    return shape->CastSphere(sphere, sweep, info, &hit->position, &hit->normal, &hit->distance);
}

bool ShapeSweptContacts(const cBase* object, const eCollisionInfo& info, int count, const mSphere* spheres,
                        const mCollideInfo* sweeps, eContactCollector* collector) {
    const eShape* shape = dcast<const eShape*>(object);
    return shape && shape->GetSweptContacts(count, spheres, sweeps, info, collector);
}

eSurfacePropertyHandle SurfaceOfSet(const cObject* object, int surface) {
    const eSurfacePropertySet* set = dcast<const eSurfacePropertySet*>(object);
    return set ? set->Get(surface) : eSurfacePropertyHandle();
}

cHandleT<eCollisionMask> MaskOfSet(const cObject* object, int surface) {
    const eCollisionMaskSet* set = dcast<const eCollisionMaskSet*>(object);
    return set ? set->GetMaskHandle(surface) : cHandleT<eCollisionMask>();
}

bool MeshShapeBounds(const cBase* object, mSphere* bound, int* nodes) {
    const eMeshShape* shape = dcast<const eMeshShape*>(object);
    // On failure both outputs keep what the caller had in them. The node count is also the size
    // that MeshShapeNodeMasks demands of its cache.
    if (!shape) return false;
    *bound = shape->GetBoundingSphere();
    *nodes = shape->GetNodes().GetSize();
    return true;
}

// Fills the cache for the given node and what is reached below it. With node 0 over leaves 1 and 2
// holding 0x1 and 0x4, the stack grows from 0 to 0 1 2; 2 and 1 are finished and popped, then 0
// gets 0x5.
unsigned int MeshShapeNodeMasks(const cBase* object, int node, const eGeom* geom, cArray<unsigned int>* cache) {
    const eMeshShape* shape = dcast<const eMeshShape*>(object);
    if (!shape) return 0;
    cArray<unsigned int>& masks = *cache;
    const cArray<eMeshShapeNode>& nodes = shape->GetNodes();
    const cArray<eMeshShapeTriList>& triLists = shape->GetTriLists();
    const int n = nodes.GetSize();
    // The cache is indexed by node number and is not resized here, so the caller must size it to
    // the node count first.
    if (node < 0 || node >= n || masks.GetSize() != n) return 0;

    // Children before parents without recursion: node words come from data, so a
    // deep tree must not exhaust the stack and a cycle must end (it adds nothing).
    enum : unsigned char { kNew, kOpen, kDone };
    // These states belong to one call, so masks left in the cache by an earlier call are worked
    // out again, not reused.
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
        // A node named by two parents can be on the stack twice; the copy met after it is done is
        // just dropped.
        if (state[v] == kDone) {
            --top;
        } else if (state[v] == kNew && !entry.IsLeaf()) {
            // The node stays on the stack below its children and comes up again, still open, once
            // they are finished.
            state[v] = kOpen;
            for (int c = 0; c < entry.GetNumChildren(); ++c)
                if (first + c < n && state[first + c] == kNew) pending[top++] = first + c;
        } else {
            unsigned int mask = 0;
            if (entry.IsLeaf()) {
                // A leaf's index is its first triangle list and the run ends at the marked one:
                // from 4, with the mark on 6, lists 4, 5 and 6 count. A surface without a mask
                // adds no bits.
                for (int t = first; t >= 0 && t < triLists.GetSize(); ++t) {
                    if (const eCollisionMask* m = geom->GetCollisionMask(triLists[t].surface).Get())
                        mask |= m->GetCollisionBits();
                    if (triLists[t].IsLeafEnd()) break;
                }
            } else {
                // A child in range that is not done by now is this node itself or an ancestor
                // still open, which is how a cycle ends.
                for (int c = 0; c < entry.GetNumChildren(); ++c)
                    if (first + c < n && state[first + c] == kDone) mask |= masks[first + c];
            }
            masks[v] = mask;
            state[v] = kDone;
            --top;
        }
    }
    return masks[node];
}

// The value only serves to have the initialiser run.
const bool s_staticModelShapeHooksInstalled = [] {
    eSceneHooks::s_shapeCastRay = &eStaticModelShapeCastRay;
    eSceneHooks::s_shapeCastSphere = &ShapeCastSphere;
    eSceneHooks::s_shapeSweptContacts = &ShapeSweptContacts;
    eSceneHooks::s_surfaceOfSet = &SurfaceOfSet;
    eSceneHooks::s_maskOfSet = &MaskOfSet;
    eSceneHooks::s_meshShapeBounds = &MeshShapeBounds;
    eSceneHooks::s_meshShapeNodeMasks = &MeshShapeNodeMasks;
    return true;
}();

}  // namespace
