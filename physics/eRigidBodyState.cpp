// Rigid bodies: the shape they carry and their ring of collision pairs.
#include "physics/eRigidBodyState.h"

#include "collision/eMeshShape.h"
#include "physics/eCollisionPair.h"

void eRigidBodyState::SetShape(const eShape* shape) {
    m_pShape = shape;
    // Exactly a mesh shape: a subclass does not make the body a mesh body.
    if (shape && shape->GetType() == eMeshShape::Type()) SetFlag(true, kMeshShape);
}

eCollisionPair* eRigidBodyState::NextPair(const eCollisionPair* pair) const {
    return pair->m_pBodyA == this ? pair->m_pNextA : pair->m_pNextB;
}

void eRigidBodyState::AddToPair(eCollisionPair* pair) {
    // The link set of each pair that belongs to this body.
    auto next = [this](eCollisionPair* p) -> eCollisionPair*& { return p->m_pBodyA == this ? p->m_pNextA : p->m_pNextB; };
    auto prev = [this](eCollisionPair* p) -> eCollisionPair*& { return p->m_pBodyA == this ? p->m_pPrevA : p->m_pPrevB; };
    if (!m_pFirstPair) {
        next(pair) = pair;
        prev(pair) = pair;
        m_pFirstPair = pair;
        return;
    }
    eCollisionPair* last = prev(m_pFirstPair);
    next(pair) = m_pFirstPair;
    prev(pair) = last;
    next(last) = pair;
    prev(m_pFirstPair) = pair;
}

void eRigidBodyState::RemoveFromPair(eCollisionPair* pair) {
    auto next = [this](eCollisionPair* p) -> eCollisionPair*& { return p->m_pBodyA == this ? p->m_pNextA : p->m_pNextB; };
    auto prev = [this](eCollisionPair* p) -> eCollisionPair*& { return p->m_pBodyA == this ? p->m_pPrevA : p->m_pPrevB; };
    eCollisionPair* n = next(pair);
    if (n == pair) {
        m_pFirstPair = nullptr;
    } else {
        eCollisionPair* p = prev(pair);
        next(p) = n;
        prev(n) = p;
        if (m_pFirstPair == pair) m_pFirstPair = n;
    }
    next(pair) = nullptr;
    prev(pair) = nullptr;
}
