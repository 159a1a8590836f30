// A potentially touching pair of the broadphase: two bodies, a body and one tri list
// of a mesh body, or a body and a static collision geom. It lives in one of the
// broadphase's two rings and in the pair rings of its bodies.
#pragma once
#include <cstdint>

#include "math/mVec.h"

class eRigidBodyState;
class eShape;
class eStaticModel;
struct eContactAccumulator;
struct eFrictionAccumulator;

class eCollisionPair {
public:
    enum eFlags : uint16_t {
        kUnvisited = 0x1,
        kAxisValid = 0x2,
        kSoft = 0x4,
        kSleeping = 0x8,
        kTouching = 0x10,
        kMeshPair = 0x20,  // body B is a mesh body: every tri list of it is tested
        kExternal = 0x40,
    };

    // Bodies in the order given (callers order them).
    eCollisionPair(eRigidBodyState* bodyA, eRigidBodyState* bodyB, uint32_t subA, uint32_t subB, uint16_t flags)
        : m_pBodyA(bodyA), m_pBodyB(bodyB), m_nSubShapeA(subA), m_nSubShapeB(subB), m_nFlags(flags) {}
    // A body against a static model's shape; the index is the static side's tri list.
    eCollisionPair(eRigidBodyState* body, uint32_t subA, const eStaticModel* model, const eShape* shape,
                   uint32_t staticIndex, uint16_t flags)
        : m_pBodyA(body),
          m_pStaticModel(model),
          m_pStaticShape(shape),
          m_nSubShapeA(subA),
          m_nSubShapeB(staticIndex),
          m_nFlags(flags) {}

    eRigidBodyState* GetBodyA() const { return m_pBodyA; }
    eRigidBodyState* GetBodyB() const { return m_pBodyB; }
    const eStaticModel* GetStaticModel() const { return m_pStaticModel; }
    const eShape* GetStaticShape() const { return m_pStaticShape; }
    uint32_t GetSubShapeA() const { return m_nSubShapeA; }
    uint32_t GetSubShapeB() const { return m_nSubShapeB; }
    uint16_t GetFlags() const { return m_nFlags; }
    bool IsMeshPair() const { return (m_nFlags & kMeshPair) != 0; }

private:
    friend class eRigidBodyState;

    mVec3 m_separatingAxis{0.0f, 0.0f, 0.0f};
    eRigidBodyState* m_pBodyA = nullptr;
    eRigidBodyState* m_pBodyB = nullptr;
    const eStaticModel* m_pStaticModel = nullptr;
    const eShape* m_pStaticShape = nullptr;
    eCollisionPair* m_pNext = nullptr;
    eCollisionPair* m_pPrev = nullptr;
    eCollisionPair* m_pNextA = nullptr;
    eCollisionPair* m_pPrevA = nullptr;
    eCollisionPair* m_pNextB = nullptr;
    eCollisionPair* m_pPrevB = nullptr;
    uint32_t m_nSubShapeA = 0;
    uint32_t m_nSubShapeB = 0;
    uint16_t m_nFlags = 0;
    uint16_t m_nLastFrame = 0;
    eContactAccumulator* m_pContacts = nullptr;
    uint16_t m_nContacts = 0;
    eFrictionAccumulator* m_pFrictions = nullptr;
    uint16_t m_nFrictions = 0;
};
