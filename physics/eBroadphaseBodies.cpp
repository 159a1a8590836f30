// The broadphase's rigid bodies: filing them in the rigid-body tree as their state
// asks, re-filing them when their boxes move, and the scan that finds their pairs.
#include "physics/eBroadphase.h"

#include "collision/eCollisionIterator.h"
#include "collision/eShape.h"
#include "core/cDevReport.h"
#include "scene/eStaticModel.h"

namespace {

// A body that does not collide is never filed: taking one out is refused, so it
// could not leave again.
bool BelongsInBroadphase(const eRigidBodyState* body) {
    if (body->IsObliterated() || !body->DoesCollide()) return false;
    // Either kind of interest is enough: a body that others can hit through its cached mask, or a
    // simulated one whose hit mask lets it look for others. An unsimulated body with a hit mask
    // but no collision mask stays out.
    return body->GetCachedCollisionMask() != 0 || (body->IsSimulated() && body->GetHitMask() != 0);
}

}  // namespace

void eBroadphase::CheckRigidBody(eRigidBodyState* body) {
    if (!ePhysics::IsWorldEnabled()) return;
    const bool belongs = BelongsInBroadphase(body);
    // A body already on the right side of the rule is left alone, so a repeated call refreshes
    // neither its box nor its pairs.
    if (!belongs && body->IsInBroadphase()) {
        RemoveRigidBody(body);
    } else if (belongs && !body->IsInBroadphase()) {
        // The tree reads the cull box through the entry, so the box has to be set up before the
        // entry is added.
        body->InitializeAABB();
        eRigidBodyStateAABBObject entry;
        entry.body = body;
        m_rigidBodyTree.AddObject(entry, true);
        body->SetInBroadphase(true);
        UpdatePairs(body);
    }
}

void eBroadphase::RemoveRigidBody(eRigidBodyState* body) {
    if (!ePhysics::IsWorldEnabled() || !body->DoesCollide() || !body->IsInBroadphase()) return;
    body->SetInBroadphase(false);
    eRigidBodyStateAABBObject entry;
    entry.body = body;
    m_rigidBodyTree.RemoveObject(entry, true);
    RemovePairs(body);
    mBox empty;
    empty.SetEmpty();
    body->SetCullAABB(empty);
}

void eBroadphase::UpdateRigidBody(eRigidBodyState* body) {
    if (!ePhysics::IsWorldEnabled() || !body->IsInBroadphase()) return;
    eRigidBodyStateAABBObject entry;
    entry.body = body;
    m_rigidBodyTree.UpdateObject(entry);
    UpdatePairs(body);
}

template <typename Visit>
void eBroadphase::WalkTree(const mBox* query, Visit visit) {
    if (m_rigidBodyTree.IsEmpty()) return;
    // One stack serves each walk, so a visitor must not start another walk on this broadphase; the
    // visitors here add or remove pairs and leave the tree as it is.
    m_stack.Clear();
    if (WalkNode(query, {m_rigidBodyTree.BalancedRoot(), 1}, visit))
        cDevReport("Broadphase: no room to grow the walk stack past %d entries; walked without it\n",
                   m_stack.GetCapacity());
}

template <typename Visit>
bool eBroadphase::WalkNode(const mBox* query, eBroadphaseCullStackElem e, Visit& visit) {
    // A pool too full to grow the stack must not cost the pairs below: such a node's
    // children are walked here, each before the stack below this call is touched.
    // The depth this adds is the tree's.
    bool refused = false;
    const int base = m_stack.GetSize();
    for (;;) {
        bool enter = static_cast<bool>(e.node);
        // Containment 2 passes down to the children, so below a node wholly inside the query no
        // box is tested again. A null query skips the test for the whole tree.
        if (enter && query && e.containment != 2) {
            mBox box;
            e.node.GetAABB(&box);
            e.containment = query->Contains(box);
            enter = e.containment != 0;
        }
        if (enter) {
            for (auto it = e.node.FirstObject(); it; ++it) visit(it->body);
            eBroadphaseCullStackElem children[3];
            int n = 0;
            for (int i = 0; i < 3; ++i)
                if (auto child = e.node.GetChild(i)) children[n++] = {child, e.containment};
            // Room is asked for once for all the children, so none is pushed when they do not all
            // fit. With 254 entries in a stack of 256, three children need 257 and the capacity
            // doubles to 512.
            if (m_stack.Reserve(n)) {
                for (int i = 0; i < n; ++i) m_stack.Push(children[i]);
            } else {
                refused = true;
                // Backwards, because Pop hands out the last push first: children 0, 1, 2 are
                // walked as 2, 1, 0 either way.
                for (int i = n - 1; i >= 0; --i) WalkNode(query, children[i], visit);
            }
        }
        // The size is checked before the pop, so a nested call ends at its own base and leaves its
        // caller's entries on the stack.
        if (m_stack.GetSize() <= base || !m_stack.Pop(&e)) break;
    }
    return refused;
}

namespace {

struct eStaticPairContext {
    eBroadphase* broadphase;
    eRigidBodyState* body;
};

int NumSubShapes(const eRigidBodyState* body) {
    const eShape* shape = body->GetShape();
    return shape ? shape->GetNumSubShapes() : 0;
}

}  // namespace

void eBroadphase::StaticInfoProcessFunction(const eCollisionInfo& info, void* context) {
    const eStaticPairContext* c = static_cast<const eStaticPairContext*>(context);
    const eStaticModel* model = dcast<const eStaticModel*>(static_cast<const cBase*>(info.geom));
    if (!model) return;
    const int subs = NumSubShapes(c->body);
    for (int i = 0; i < subs; ++i)
        c->broadphase->AddStaticPair(c->body, static_cast<uint32_t>(i), model, info.shape, info.pieceIndex, false);
}

void eBroadphase::UpdatePairs(eRigidBodyState* body) {
    mBox query;
    body->GetCullAABB(&query);

    // Every scanned pair is unvisited until the scan finds it again.
    if (eCollisionPair* first = body->GetFirstPair()) {
        eCollisionPair* pair = first;
        do {
            if (!pair->IsExternal()) pair->m_nFlags |= eCollisionPair::kUnvisited;
            pair = body->NextPair(pair);
        } while (pair != first);
    }

    const int subs = NumSubShapes(body);
    WalkTree(&query, [&](eRigidBodyState* other) {
        if (other == body) return;
        mBox box;
        other->GetCullAABB(&box);
        if (!query.Contains(box)) return;
        const int otherSubs = NumSubShapes(other);
        // Two sub-shapes against three give six candidates. When one side is a mesh, those that
        // differ just in the mesh's sub-shape share one key and end as a single pair.
        for (int i = 0; i < subs; ++i)
            for (int j = 0; j < otherSubs; ++j)
                AddDynamicPair(body, other, static_cast<uint32_t>(i), static_cast<uint32_t>(j), false);
    });

    // Static collision geoms only.
    eStaticPairContext context{this, body};
    eBoxCullCollisionIterator cull(body->GetLocalToWorld().position, body->GetHitMask(), 0, 0,
                                   kCollideSkipDynamic, nullptr,
                                   query);
    cull.SetProcessFunction(&StaticInfoProcessFunction, &context);
    cull.Traverse();

    // What still carries the mark was not met by the scan, or was met but refused by CanCollide,
    // since FilePair returns on a refusal before it clears the mark.
    RemoveChainPairs(body, eCollisionPair::kUnvisited);
}

void eBroadphase::RemoveAllPairs() {
    WalkTree(nullptr, [this](eRigidBodyState* body) { RemovePairs(body); });
}
