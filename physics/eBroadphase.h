// The broadphase of the physics world: the rigid bodies in one dynamic tree with the
// set of potentially touching pairs (each in an awake or a sleeping ring and in its
// bodies' pair rings), and the collision geoms in two trees (static models, and
// dynamic models whose colliders collide), which the collision queries walk.
#pragma once
#include "core/cArray.h"
#include "core/cRedBlackTree.h"
#include "physics/eCollisionPair.h"
#include "physics/ePhysics.h"
#include "physics/eRigidBodyState.h"
#include "scene/eDynamicAABBTree.h"
#include "scene/eGeom.h"

// A geom by its collision sphere, placed by its update transform: a cube around the
// centre of half-size max(radius, 0.01).
struct eCollisionGeomAABBObject {
    eGeom* geom = nullptr;

    void GetAABB(mBox* box) const;
    static int Compare(const eCollisionGeomAABBObject& a, const eCollisionGeomAABBObject& b) {
        return cRedBlackTreeCompare<eGeom*>::Compare(a.geom, b.geom);
    }
};

// A rigid body by the cull box the physics step keeps.
struct eRigidBodyStateAABBObject {
    eRigidBodyState* body = nullptr;

    void GetAABB(mBox* box) const { body->GetCullAABB(box); }
    static int Compare(const eRigidBodyStateAABBObject& a, const eRigidBodyStateAABBObject& b) {
        return cRedBlackTreeCompare<eRigidBodyState*>::Compare(a.body, b.body);
    }
};

using eCollisionGeomAABBTree =
    eDynamicAABBTree<eCollisionGeomAABBObject, eDynamicAABBTreeDefaultNode<eCollisionGeomAABBObject, 4>,
                     ePhysics::eAllocator>;
using eRigidBodyStateAABBTree =
    eDynamicAABBTree<eRigidBodyStateAABBObject, eDynamicAABBTreeDefaultNode<eRigidBodyStateAABBObject, 4>,
                     ePhysics::eAllocator>;

// A work list that starts at a fixed capacity and grows when a push needs more room,
// so a deep tree walk or a long removal list loses nothing. Its storage stays for
// the next use.
template <typename T, int N>
class eGrowingList {
public:
    bool Push(const T& value) {
        if (m_count >= m_items.GetSize() && !m_items.SetSize(m_items.GetSize() > 0 ? 2 * m_items.GetSize() : N, T()))
            return false;
        m_items[m_count++] = value;
        return true;
    }
    // Room for `more` pushes without growing again; false when the pool refuses it.
    bool Reserve(int more) {
        int capacity = m_items.GetSize();
        if (m_count + more <= capacity) return true;
        if (capacity == 0) capacity = N;
        while (capacity < m_count + more) capacity *= 2;
        return m_items.SetSize(capacity, T());
    }
    bool Pop(T* out) {
        if (m_count <= 0) return false;
        *out = m_items[--m_count];
        return true;
    }
    int GetSize() const { return m_count; }
    int GetCapacity() const { return m_items.GetSize(); }
    T& operator[](int i) { return m_items[i]; }
    void Clear() { m_count = 0; }

private:
    cArray<T> m_items;
    int m_count = 0;
};

// One entry of the rigid-body tree walk: a node and how the query box lies against
// it (0 outside, 1 intersecting, 2 inside).
struct eBroadphaseCullStackElem {
    eRigidBodyStateAABBTree::eNodeIterator node;
    int containment = 0;
};

class eBroadphase {
public:
    // The sizes the walk stack and the removal lists start at; both grow.
    static constexpr int kCullStackSize = 256;
    static constexpr int kRemovalListSize = 4096;

    using ePairSet = cRedBlackTree<eCollisionPair, ePhysics::eAllocator, eCollisionPair,
                                   cRedBlackTreeCompare<eCollisionPair>>;

    ~eBroadphase();

    eRigidBodyStateAABBTree& GetRigidBodyTree() { return m_rigidBodyTree; }
    eCollisionGeomAABBTree& GetStaticGeomTree() { return m_staticGeomTree; }
    eCollisionGeomAABBTree& GetDynamicGeomTree() { return m_dynamicGeomTree; }
    const ePairSet& GetPairs() const { return m_pairs; }
    // The first pair of each ring, or null.
    eCollisionPair* GetAwakePairs() const { return m_pAwakePairs; }
    eCollisionPair* GetSleepingPairs() const { return m_pSleepingPairs; }
    // Set by the world around the solver stages.
    void LockBroadphase(bool lock) { m_bLocked = lock; }
    bool IsLocked() const { return m_bLocked; }

    // Rigid bodies (nothing while the world is disabled). A body belongs in the tree
    // while it collides, is not obliterated and has a collision mask, or is simulated
    // with a hit mask; checking files it or takes it out by that rule.
    void AddRigidBody(eRigidBodyState* body) { CheckRigidBody(body); }
    void CheckRigidBody(eRigidBodyState* body);
    // Out of the tree with its pairs, its box emptied (only a body that collides).
    void RemoveRigidBody(eRigidBodyState* body);
    // Re-files a body in the tree after its box changed, and re-scans its pairs.
    void UpdateRigidBody(eRigidBodyState* body);
    // Re-scans the body's pairs: those its box still meets stay with their
    // accumulators, new ones are made, the rest go (external pairs always stay).
    void UpdatePairs(eRigidBodyState* body);

    // Pairs made by the scan, or by a controller (external). A is the body of the
    // lower serial; a mesh body is always B and stands for its whole mesh.
    void AddDynamicPair(eRigidBodyState* a, eRigidBodyState* b, uint32_t subA, uint32_t subB, bool external);
    void AddMeshShapePairs(eRigidBodyState* a, eRigidBodyState* b, uint32_t subA, uint32_t subB, bool external);
    void AddStaticPair(eRigidBodyState* body, uint32_t subA, const eStaticModel* model, const eShape* shape,
                       uint32_t staticIndex, bool external);

    void RemovePairs(eRigidBodyState* body);
    void RemoveExternalPairs(eRigidBodyState* body);
    // Every pair that names the geom goes (only a static model has such pairs).
    void RemoveGeomPairs(eGeom* geom);
    // Every pair of every body in the tree.
    void RemoveAllPairs();

    // The ring a pair belongs in: sleeping while its bodies sleep (flag 0x8), else awake.
    void LinkPair(eCollisionPair* pair);
    void UnlinkPair(eCollisionPair* pair);
    // Re-files the pair when its ring no longer fits its bodies.
    void UpdatePairSleepState(eCollisionPair* pair);

    // The static box cull's callback; context is a eStaticPairContext.
    static void StaticInfoProcessFunction(const eCollisionInfo& info, void* context);

private:
    // Out of its bodies' rings, its ring and the set, its accumulators freed.
    void RemovePair(eCollisionPair* pair);
    // A candidate that passes the filter is found again or inserted.
    void FilePair(eCollisionPair* candidate);
    // The candidate's copy in the set, chained and linked; null when the set is full.
    eCollisionPair* InsertPair(const eCollisionPair& candidate);
    // Removes the pairs of the body's chain that carry the flag.
    void RemoveChainPairs(eRigidBodyState* body, uint16_t flag);
    // Every body in the tree, in walk order.
    template <typename Visit>
    void WalkTree(const mBox* query, Visit visit);
    // The walk from one node through what it pushes; children the stack has no room
    // for are walked at once, in the order the stack would have given them. True
    // when the stack refused room.
    template <typename Visit>
    bool WalkNode(const mBox* query, eBroadphaseCullStackElem e, Visit& visit);

    eCollisionPair* m_pAwakePairs = nullptr;
    eCollisionPair* m_pSleepingPairs = nullptr;
    eRigidBodyStateAABBTree m_rigidBodyTree;
    ePairSet m_pairs;
    bool m_bLocked = false;
    eCollisionGeomAABBTree m_staticGeomTree;
    eCollisionGeomAABBTree m_dynamicGeomTree;
    eGrowingList<eBroadphaseCullStackElem, kCullStackSize> m_stack;
    eGrowingList<eCollisionPair*, kRemovalListSize> m_removals;
};
