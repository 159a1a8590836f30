// The query iterators' walks over the physics world: the broadphase's two
// collision-geom trees (static first) and a rigid body's ring of collision pairs,
// installed as each query kind's world source before the program's entry point.
#include <type_traits>

#include "collision/eCollisionIterator.h"
#include "collision/eCollisionMask.h"
#include "collision/eMeshShape.h"
#include "collision/eShape.h"
#include "collision/eVectorLanes.h"
#include "core/cStack.h"
#include "physics/eBroadphase.h"
#include "physics/eCollisionPair.h"
#include "physics/ePhysics.h"
#include "physics/eRigidBodyState.h"
#include "physics/eDynamicModel.h"
#include "scene/eStaticMesh.h"
#include "scene/eStaticModel.h"
#include "scene/eWorld.h"

namespace {

// The walks of one query kind; `q` is the query.
template <typename Derived>
struct eCollisionWorldWalk {
    static void TraverseTrees(Derived& q);
    template <typename Tree>
    static void TraverseAABBTree(Derived& q, const mVec3& origin, Tree& tree);
    // A dynamic model's colliders met in a tree walk; false when a line-of-sight hit
    // ends the walk.
    static bool TraverseDynamicModel(Derived& q, const eDynamicModel* model, int containment);
    static void TraverseRigidBody(Derived& q);
    // One pair's other side: a static tri list, or a body's pieces.
    static void VisitPair(Derived& q, const eGeom* geom, const eShape* shape, eRigidBodyState* other,
                          unsigned int piece, bool wholeMesh);
};

template <typename Derived>
void eCollisionWorldWalk<Derived>::TraverseTrees(Derived& q) {
    ePhysics* physics = ePhysics::Get();
    eBroadphase* broadphase = physics ? physics->GetBroadphase() : nullptr;
    if (!broadphase) return;
    const mVec3 origin = (q.GetOptions() & kCollideUseOrigin) ? q.GetOrigin() : mVec3(q.GetCentre());
    // Static first: of two hits at one distance the static one stays.
    if (!(q.GetOptions() & kCollideSkipStatic)) TraverseAABBTree(q, origin, broadphase->GetStaticGeomTree());
    if (!q.IsLOSHit() && !(q.GetOptions() & kCollideSkipDynamic))
        TraverseAABBTree(q, origin, broadphase->GetDynamicGeomTree());
}

// The collision shape of a static model's mesh, or null.
const eMeshShape* MeshShapeOf(const eStaticModel* model) {
    const eStaticMesh* mesh = model->GetMesh();
    return mesh ? dcast<const eMeshShape*>(mesh->GetCollisionShape()) : nullptr;
}

template <typename Derived>
template <typename Tree>
void eCollisionWorldWalk<Derived>::TraverseAABBTree(Derived& q, const mVec3& origin, Tree& tree) {
    if (tree.IsEmpty()) return;
    // The boxes must be current before the walk trusts them.
    if (eWorld* world = tree.GetFirstObject()->object.geom->GetWorld()) world->CleanGeomNeedsUpdateList();

    // The node sits in a union so that the walk's stack of 256 leaves its entries
    // unset until pushed: setting them cost more than a walk of a few nodes.
    using NodeIterator = typename Tree::eNodeIterator;
    static_assert(std::is_trivially_copyable_v<NodeIterator>);
    struct eCollisionGeomTreeCullStackElem {
        eCollisionGeomTreeCullStackElem() {}
        eCollisionGeomTreeCullStackElem(const NodeIterator& n, int c) : node(n), containment(c) {}
        union {
            NodeIterator node;
        };
        int containment;
    };
    // A box cull meets every geom of a crowded node: most lie far off its box, which
    // is read once here for the test that turns those away (see SphereFarOff).
    [[maybe_unused]] lanes::Lanes cullLo = _mm_setzero_ps(), cullHi = _mm_setzero_ps();
    [[maybe_unused]] bool cullEmpty = false;
    if constexpr (std::is_same_v<Derived, eBoxCullCollisionIterator>) {
        const mBox& box = q.GetWorldBox();
        cullLo = lanes::LoadXyz(box.min);
        cullHi = lanes::LoadXyz(box.max);
        cullEmpty = box.IsEmpty();
    }
    cStack<eCollisionGeomTreeCullStackElem, Derived::kStackSize> stack;
    stack.Push({tree.BalancedRoot(), 1});
    eCollisionGeomTreeCullStackElem e;
    while (stack.Pop(&e)) {
        if (!e.node) continue;
        if (e.containment != 2) {
            mBox box;
            e.node.GetAABB(&box);
            e.containment = q.ContainsWorldBox(box);
            if (!e.containment) continue;
        }
        for (auto it = e.node.FirstObject(); it; ++it) {
            const eGeom* geom = it->geom;
            int containment = e.containment;
            if (containment != 2) {
                // mSphere::Xform, inline and on whole vectors (mVec3::Xform's sums lane by
                // lane): every geom of a node a walk meets is placed.
                const mSphere& volume = geom->GetCollisionVolume();
                const mOCS& frame = geom->GetLocalToWorld();
                const lanes::Lanes placed = _mm_add_ps(
                    _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(volume.x), lanes::LoadXyz(frame.basis.X)),
                                          _mm_mul_ps(_mm_set1_ps(volume.y), lanes::LoadXyz(frame.basis.Y))),
                               _mm_mul_ps(_mm_set1_ps(volume.z), lanes::LoadXyz(frame.basis.Z))),
                    lanes::LoadXyz(frame.position));
                if constexpr (std::is_same_v<Derived, eBoxCullCollisionIterator>)
                    if (cullEmpty || Derived::SphereFarOff(placed, volume.radius, cullLo, cullHi)) continue;
                const mSphere sphere(lanes::ToVec3(placed), volume.radius);
                containment = q.ContainsWorldSphere(sphere);
                if (!containment) continue;
            }
            // Exact types: a kind derived from a model is not walked as one.
            if (geom->GetType() == eStaticModel::Type()) {
                const eStaticModel* model = static_cast<const eStaticModel*>(geom);
                if (const eMeshShape* mesh = MeshShapeOf(model))
                    q.TraverseMeshShape(model, mesh, model->GetLocalToWorld(), containment, 0, true);
            } else if (geom->GetType() == eDynamicModel::Type()) {
                if (!TraverseDynamicModel(q, static_cast<const eDynamicModel*>(geom), containment)) return;
            }
            if (q.IsLOSHit()) return;
        }
        // A node that split keeps the objects too large for any child beside its
        // children; both are walked.
        if (!e.node.GetNode()->split) continue;
        mVec3 point;
        const int axis = e.node.GetSplitAxis(&point);
        // Pushed 0, 1, 2 when the origin lies below the split point, else 2, 1, 0;
        // the stack gives them back in reverse.
        const bool below = origin[axis] < point[axis];
        for (int k = 0; k < 3; ++k) {
            const int i = below ? k : 2 - k;
            typename Tree::eNodeIterator child = e.node.GetChild(i);
            if (child) stack.Push({child, e.containment});
        }
    }
}

template <typename Derived>
bool eCollisionWorldWalk<Derived>::TraverseDynamicModel(Derived& q, const eDynamicModel* model, int containment) {
    const unsigned int options = q.GetOptions();
    // The caller's list of the colliders that are not integrated, when it has one
    // for this model: the others would be skipped one by one below. An empty list
    // (a sweep through its own jointed model) leaves nothing to look at.
    const unsigned short* subset = nullptr;
    int count = -1;
    if constexpr (std::is_same_v<Derived, eSphereCullCollisionIterator>)
        if ((options & kCollideSkipIntegrated) && q.GetUnintegratedGeom() == model) {
            subset = q.GetUnintegratedColliders();
            count = q.GetNumUnintegratedColliders();
            if (count == 0) return true;
        }
    if (q.IsDynamicGeomIgnored(model) || !model->GetMesh()) return true;
    // With the mesh there the collider states lie in one array: they are read from it
    // rather than asking the model (and finding its mesh again) for each.
    const eRigidBodyState* states = nullptr;
    if (!model->GetCollisionInfoFromIndex(0, &states)) return true;
    if (!subset) count = model->GetNumColliderStates();
    for (int k = 0; k < count; ++k) {
        const int i = subset ? subset[k] : k;
        const eRigidBodyState* body = states + i;
        if (!body->GetShape()) continue;
        const bool integrated = body->GetsPhysicsIntegration();
        // A sweep skips its own kind first: in a jointed model that is nearly every body.
        if ((options & kCollideSkipIntegrated) && integrated) continue;
        if (!(body->GetCachedCollisionMask() & q.GetHitMask())) continue;
        if ((options & kCollideIgnoreSoft) && !body->HasCachedHardSurface()) continue;
        if ((options & kCollideMutualMask) && integrated && !(body->GetHitMask() & q.GetOwnMask())) continue;
        if (body->IsObliterated() || body->IsMarkedForObliterate()) continue;
        mOCS frame;
        model->GetColliderToWorld(i, &frame);
        const eShape* shape = body->GetShape();
        const unsigned short collider = static_cast<unsigned short>(i);
        if (const eMeshShape* mesh = dcast<const eMeshShape*>(shape)) {
            q.TraverseMeshShape(model, mesh, frame, containment, collider, false);
            if (q.IsLOSHit()) return false;
            continue;
        }
        q.SetLocalToWorld(frame);
        for (int j = 0; j < shape->GetNumSubShapes(); ++j) {
            const eShape* sub = shape->GetSubShape(j);
            const int s = sub->GetSurface();
            const eCollisionMask* mask = model->GetCollisionMask(s).Get();
            if (!mask || !(mask->GetCollisionBits() & q.GetHitMask())) continue;
            // The ignore mask only holds back pieces that physics moves.
            if (integrated && (mask->GetCollisionBits() & q.GetIgnoreMask())) continue;
            if ((options & kCollideIgnoreSoft) && Derived::IsSoft(model, s)) continue;
            if (containment != 2) {
                mOCS at = frame;
                if (sub->IsSubShape()) at.Xform(sub->GetLocalOffset(), frame);
                mBox box;
                sub->GetAABB(&box, at);
                if (!q.ContainsWorldBox(box)) continue;
            }
            q.ProcessCollisionInfo(model, shape, static_cast<unsigned short>(s), static_cast<unsigned int>(j),
                                        collider, false);
            if (q.IsLOSHit()) return false;
        }
    }
    return true;
}

template <typename Derived>
void eCollisionWorldWalk<Derived>::TraverseRigidBody(Derived& q) {
    eRigidBodyState* body = q.GetBody();
    eCollisionPair* first = body->GetFirstPair();
    mBox bodyBox;
    body->GetCullAABB(&bodyBox);
    if (!first || bodyBox.IsEmpty()) return;
    const unsigned int options = q.GetOptions();
    eCollisionPair* pair = first;
    do {
        eCollisionPair* next = body->NextPair(pair);
        const eGeom* geom = nullptr;
        const eShape* shape = nullptr;
        eRigidBodyState* other = nullptr;
        unsigned int piece = 0;
        bool wholeMesh = false;
        if (pair->GetBodyA() == body) {
            other = pair->GetBodyB();
            if (!other) {
                if (!(options & kCollideSkipStatic)) {
                    geom = pair->GetStaticModel();
                    shape = pair->GetStaticShape();
                    piece = pair->GetSubShapeB();
                }
            } else if (!(options & kCollideSkipDynamic) && !other->IsCuller()) {
                geom = other->GetGeom();
                shape = other->GetShape();
                piece = pair->GetSubShapeB();
                wholeMesh = pair->IsMeshPair();
            }
        } else if (!(options & kCollideSkipDynamic) && pair->GetBodyA() && !pair->GetBodyA()->IsCuller()) {
            other = pair->GetBodyA();
            geom = other->GetGeom();
            shape = other->GetShape();
            piece = pair->GetSubShapeA();
        }
        if (geom && shape) VisitPair(q, geom, shape, other, piece, wholeMesh);
        pair = next;
    } while (pair && pair != first);
}

template <typename Derived>
void eCollisionWorldWalk<Derived>::VisitPair(Derived& q, const eGeom* geom, const eShape* shape, eRigidBodyState* other,
                                             unsigned int piece, bool wholeMesh) {
    const unsigned int options = q.GetOptions();
    const bool ignoreSoft = (options & kCollideIgnoreSoft) != 0;
    q.SetLocalToWorld(other ? other->GetLocalToWorld() : geom->GetLocalToWorld());
    mBox box;
    shape->GetAABB(&box, mOCS::Identity());
    if (!q.ContainsLocalBox(box)) return;
    const eMeshShape* mesh = dcast<const eMeshShape*>(shape);

    if (!other) {
        if (!mesh || piece >= static_cast<unsigned int>(mesh->GetTriLists().GetSize())) return;
        const int s = mesh->GetTriLists()[static_cast<int>(piece)].surface;
        if (ignoreSoft && Derived::IsSoft(geom, s)) return;
        q.ProcessCollisionInfo(geom, shape, static_cast<unsigned short>(s), piece, 0, true);
        return;
    }
    if (q.IsDynamicGeomIgnored(other->GetGeom())) return;
    const unsigned short collider = other->GetSubObjectIndex();
    if (other->HasMeshShape() && mesh) {
        const cArray<eMeshShapeTriList>& lists = mesh->GetTriLists();
        if (!wholeMesh) {
            if (piece >= static_cast<unsigned int>(lists.GetSize())) return;
            const int s = lists[static_cast<int>(piece)].surface;
            if (ignoreSoft && Derived::IsSoft(geom, s)) return;
            q.ProcessCollisionInfo(geom, shape, static_cast<unsigned short>(s), piece, collider, false);
            return;
        }
        for (int j = 0; j < lists.GetSize(); ++j) {
            const int s = lists[j].surface;
            const eCollisionMask* mask = geom->GetCollisionMask(s).Get();
            if (!mask || !(mask->GetCollisionBits() & q.GetBody()->GetHitMask())) continue;
            if (ignoreSoft && Derived::IsSoft(geom, s)) continue;
            if (!q.ContainsLocalBox(mesh->GetBoxes()[static_cast<int>(lists[j].box)])) continue;
            q.ProcessCollisionInfo(geom, shape, static_cast<unsigned short>(s), static_cast<unsigned int>(j),
                                        collider, false);
        }
        return;
    }
    const eShape* sub = shape->GetSubShape(static_cast<int>(piece));
    if (!sub) return;
    const int s = sub->GetSurface();
    const eCollisionMask* mask = geom->GetCollisionMask(s).Get();
    const unsigned int bits = mask ? mask->GetCollisionBits() : 0;
    if (other->IsSimulated() && (bits & q.GetBody()->GetIgnoreMask())) return;
    if ((options & kCollideSkipIntegrated) && other->GetsPhysicsIntegration()) return;
    if (ignoreSoft && Derived::IsSoft(geom, s)) return;
    q.ProcessCollisionInfo(geom, shape, static_cast<unsigned short>(s), piece, collider, false);
}

template <typename Derived>
void Install() {
    eCollisionWorldSource<Derived>::s_traverseTrees = &eCollisionWorldWalk<Derived>::TraverseTrees;
    eCollisionWorldSource<Derived>::s_traverseRigidBody = &eCollisionWorldWalk<Derived>::TraverseRigidBody;
}

const bool s_collisionWalksInstalled = [] {
    Install<eRayCollisionIterator>();
    Install<eSphereCollisionIterator>();
    Install<eSphereCullCollisionIterator>();
    Install<eBoxCullCollisionIterator>();
    return true;
}();

}  // namespace
