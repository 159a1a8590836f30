// The broadphase's pairs: making them (ordered, filtered, found again), their two
// rings, and every way they go.
#include "physics/eBroadphase.h"

#include <utility>

#include "core/cDevReport.h"
#include "scene/eStaticModel.h"

namespace {

// Appends to a ring: just before its first pair.
void Append(eCollisionPair*& head, eCollisionPair* pair, eCollisionPair* eCollisionPair::*next,
            eCollisionPair* eCollisionPair::*prev) {
    if (!head) {
        // A pair alone in a ring points to itself both ways; UnlinkPair recognises the last pair
        // by that.
        head = pair->*next = pair->*prev = pair;
        return;
    }
    eCollisionPair* last = head->*prev;
    pair->*next = head;
    pair->*prev = last;
    last->*next = pair;
    head->*prev = pair;
}

}  // namespace

eBroadphase::~eBroadphase() {
    // The set owns the pairs; their accumulators come from the pool too.
    for (auto it = m_pairs.First(); it; ++it) const_cast<eCollisionPair&>(*it).RemoveContacts();
}

eCollisionPair* eBroadphase::InsertPair(const eCollisionPair& candidate) {
    auto added = m_pairs.Add(candidate);
    if (!added) return nullptr;
    // The rings link the copy inside the set's node, not the candidate, which lives on the
    // caller's stack and is gone after the call.
    eCollisionPair* pair = &added.GetNode()->GetValue();
    pair->m_pBodyA->AddToPair(pair);
    if (pair->m_pBodyB) pair->m_pBodyB->AddToPair(pair);
    LinkPair(pair);
    return pair;
}

void eBroadphase::FilePair(eCollisionPair* candidate) {
    // CanCollide also sets kSoft on the candidate, so it runs before the candidate is copied into
    // the set or its flags are read below.
    if (!candidate->CanCollide()) return;
    auto* node = m_pairs.FindNode(*candidate);
    if (!node) {
        InsertPair(*candidate);
        return;
    }
    // Found again: visited, and (but for a mesh pair) soft as the filter now says.
    eCollisionPair& pair = node->GetValue();
    // The filter's mesh branch gives no verdict on softness, so a mesh pair's kSoft is left as it
    // stands.
    if (pair.IsMeshPair())
        pair.SetFlags(0, eCollisionPair::kUnvisited);
    else
        pair.SetFlags(candidate->m_nFlags & eCollisionPair::kSoft, eCollisionPair::kSoft | eCollisionPair::kUnvisited);
}

void eBroadphase::AddDynamicPair(eRigidBodyState* a, eRigidBodyState* b, uint32_t subA, uint32_t subB,
                                 bool external) {
    // Serial order gives one key whichever body is scanned: bodies 7 and 3 are filed as A = 3, B =
    // 7 from both scans. The sub-shapes swap along with their bodies.
    if (a->GetSerial() > b->GetSerial()) {
        std::swap(a, b);
        std::swap(subA, subB);
    }
    if (a->HasMeshShape() || b->HasMeshShape()) {
        AddMeshShapePairs(a, b, subA, subB, external);
        return;
    }
    eCollisionPair candidate(a, b, subA, subB, external ? eCollisionPair::kExternal : 0);
    FilePair(&candidate);
}

void eBroadphase::AddMeshShapePairs(eRigidBodyState* a, eRigidBodyState* b, uint32_t subA, uint32_t subB,
                                    bool external) {
    // The mesh body is B; the other keeps its own sub-shape.
    uint32_t sub = subA;
    // Here the mesh outranks the serial order: a mesh body of serial 3 and a plain body of serial
    // 7 become A = 7, B = 3, with the plain body's sub-shape. Two meshes stay in serial order with
    // A's sub-shape.
    if (a->HasMeshShape() && !b->HasMeshShape()) {
        std::swap(a, b);
        sub = subB;
    }
    eCollisionPair candidate(a, b, sub, 0,
                             static_cast<uint16_t>(eCollisionPair::kMeshPair | (external ? eCollisionPair::kExternal : 0)));
    FilePair(&candidate);
}

void eBroadphase::AddStaticPair(eRigidBodyState* body, uint32_t subA, const eStaticModel* model, const eShape* shape,
                                uint32_t staticIndex, bool external) {
    eCollisionPair candidate(body, subA, model, shape, staticIndex, external ? eCollisionPair::kExternal : 0);
    FilePair(&candidate);
}

void eBroadphase::LinkPair(eCollisionPair* pair) {
    // The flag records the ring the pair is put in, and UnlinkPair picks the head by it and not by
    // the bodies' present state, so ring and flag have to change together.
    if (pair->BodiesSleeping()) {
        Append(m_pSleepingPairs, pair, &eCollisionPair::m_pNext, &eCollisionPair::m_pPrev);
        pair->m_nFlags |= eCollisionPair::kSleeping;
    } else {
        Append(m_pAwakePairs, pair, &eCollisionPair::m_pNext, &eCollisionPair::m_pPrev);
        pair->m_nFlags &= static_cast<uint16_t>(~eCollisionPair::kSleeping);
    }
}

void eBroadphase::UnlinkPair(eCollisionPair* pair) {
    eCollisionPair*& head = (pair->m_nFlags & eCollisionPair::kSleeping) ? m_pSleepingPairs : m_pAwakePairs;
    // A null link means the pair is in neither ring, so unlinking it a second time does nothing.
    if (!pair->m_pNext) return;
    if (pair->m_pNext == pair) {
        head = nullptr;
    } else {
        pair->m_pPrev->m_pNext = pair->m_pNext;
        pair->m_pNext->m_pPrev = pair->m_pPrev;
        if (head == pair) head = pair->m_pNext;
    }
    pair->m_pNext = pair->m_pPrev = nullptr;
}

void eBroadphase::UpdatePairSleepState(eCollisionPair* pair) {
    if (!ePhysics::IsWorldEnabled()) return;
    if (((pair->m_nFlags & eCollisionPair::kSleeping) != 0) == pair->BodiesSleeping()) return;
    // Unlink first, because it needs the old flag that LinkPair then rewrites. When one of two
    // sleeping bodies wakes, the pair goes to the end of the awake ring.
    UnlinkPair(pair);
    LinkPair(pair);
}

void eBroadphase::RemovePair(eCollisionPair* pair) {
    pair->RemoveContacts();
    pair->m_pBodyA->RemoveFromPair(pair);
    if (pair->m_pBodyB) pair->m_pBodyB->RemoveFromPair(pair);
    UnlinkPair(pair);
    // The node goes last, since the pair lives in it and the pointer is dead afterwards. The
    // lookup compares the bodies' serials, so the bodies must still exist.
    if (auto* node = m_pairs.FindNode(*pair)) m_pairs.RemoveNode(node);
}

namespace {

eCollisionPair* FirstInChain(const eRigidBodyState* body, uint16_t flag) {
    eCollisionPair* first = body->GetFirstPair();
    eCollisionPair* pair = first;
    if (!pair) return nullptr;
    do {
        if (pair->GetFlags() & flag) return pair;
        pair = body->NextPair(pair);
    } while (pair != first);
    return nullptr;
}

eCollisionPair* FirstInRings(eCollisionPair* awake, eCollisionPair* sleeping, const eStaticModel* model) {
    for (eCollisionPair* head : {awake, sleeping}) {
        eCollisionPair* pair = head;
        if (!pair) continue;
        do {
            if (pair->GetStaticModel() == model) return pair;
            pair = pair->GetNext();
        } while (pair != head);
    }
    return nullptr;
}

}  // namespace

void eBroadphase::RemoveChainPairs(eRigidBodyState* body, uint16_t flag) {
    // The list grows; should the pool refuse it room, what did not fit goes in
    // another round, and with no room at all the pairs go one by one.
    bool refused = true;
    while (refused) {
        refused = false;
        m_removals.Clear();
        // Pairs are gathered first and removed after the walk, because RemovePair takes a pair out
        // of the very ring this loop follows and destroys it.
        if (eCollisionPair* first = body->GetFirstPair()) {
            eCollisionPair* pair = first;
            do {
                if ((pair->m_nFlags & flag) && !m_removals.Push(pair)) {
                    refused = true;
                    break;
                }
                pair = body->NextPair(pair);
            } while (pair != first);
        }
        const int n = m_removals.GetSize();
        for (int i = 0; i < n; ++i) RemovePair(m_removals[i]);
        m_removals.Clear();
        // With room for 4096 and 5000 flagged pairs, the first round removes 4096 and the second
        // 904, after which refused is false and the loop ends. A round that gathers nothing either
        // found nothing to remove or had no room at all.
        if (n == 0) {
            if (!refused) break;
            cDevReport("Broadphase: no room for a removal list; pairs removed one by one\n");
            while (eCollisionPair* pair = FirstInChain(body, flag)) RemovePair(pair);
            break;
        }
    }
}

// Needs no list: each RemovePair takes the first pair out of the body's ring, so the loop ends
// when the ring is empty. External pairs go too.
void eBroadphase::RemovePairs(eRigidBodyState* body) {
    while (eCollisionPair* pair = body->GetFirstPair()) RemovePair(pair);
}

void eBroadphase::RemoveExternalPairs(eRigidBodyState* body) {
    RemoveChainPairs(body, eCollisionPair::kExternal);
}

void eBroadphase::RemoveGeomPairs(eGeom* geom) {
    const eStaticModel* model = dcast<const eStaticModel*>(static_cast<const cBase*>(geom));
    if (!model) return;
    bool refused = true;
    while (refused) {
        refused = false;
        m_removals.Clear();
        // Static pairs are chained to their body and not to the model, so both rings are searched.
        // Nothing is removed during the search, so the two copied heads stay valid.
        for (eCollisionPair* head : {m_pAwakePairs, m_pSleepingPairs}) {
            eCollisionPair* pair = head;
            if (!pair) continue;
            do {
                if (pair->m_pStaticModel == model && !m_removals.Push(pair)) refused = true;
                pair = pair->m_pNext;
            } while (pair != head && !refused);
            if (refused) break;
        }
        const int n = m_removals.GetSize();
        for (int i = 0; i < n; ++i) RemovePair(m_removals[i]);
        m_removals.Clear();
        if (n == 0) {
            if (!refused) break;
            cDevReport("Broadphase: no room for a removal list; pairs removed one by one\n");
            while (eCollisionPair* pair = FirstInRings(m_pAwakePairs, m_pSleepingPairs, model)) RemovePair(pair);
            break;
        }
    }
}
