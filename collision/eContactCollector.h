// The contacts a swept volume meets, gathered per sweep pass: hard contacts kept at
// the nearest distance and checked against shared triangle features, contacts of
// distinct normals, soft contacts one per surface, and hard contacts saved across
// slide passes.
#pragma once
#include "collision/eCollisionMask.h"
#include "collision/eSurfaceProperty.h"
#include "core/cHandle.h"
#include "math/mOCS.h"
#include "math/mTriangle.h"
#include "math/mVec.h"

class eGeom;
class eShape;

// One swept contact, in world space.
struct alignas(16) eContact {
    mVec3 normal;  // unit
    mVec3 point;
    float distance;  // along the sweep
    eSurfacePropertyTable::Pair surface;
    cHandleT<eCollisionMask> mask;
    const eGeom* geom;
    const eShape* shape;
    int colliderIndex;
    int pieceIndex;
    // The triangle feature touched (mTriangle::mTriColPos bits), 0 off triangles.
    unsigned int triFlags;
    mTriangle triangle;  // in the shape's own space, when there is one
};

class eContactCollector {
public:
    enum eContactType : int {
        kHard = 0,
        kDistinctNormals = 1,
        kSoft = 2,
        kSavedHard = 3,
        kNumContactTypes = 4,
    };
    static constexpr int kMaxContacts = 32;

    eContactCollector() : m_moveDir(0.0f, 0.0f, 0.0f), m_fMoveLength(0.0f), m_localToWorld(mOCS::Identity()) {}

    // The motion of the current pass: hard contacts must face it.
    void SetMoveDir(const mVec3& dir, float length) {
        m_moveDir = dir;
        m_fMoveLength = length;
    }
    // Where the object whose contacts are being added lies.
    void SetLocalToWorld(const mOCS& frame) { m_localToWorld = frame; }
    const mOCS& GetLocalToWorld() const { return m_localToWorld; }
    const mVec3& GetMoveDir() const { return m_moveDir; }
    float GetMoveLength() const { return m_fMoveLength; }

    // A contact found in the object's space: the point and normal go to world space;
    // a soft surface sends it to the soft list whatever the type.
    void AddContactPoint(int type, const mVec3& point, const mVec3& normal, float distance, const eGeom* geom,
                         const eShape* shape, int colliderIndex, int pieceIndex,
                         const eSurfacePropertyTable::Pair& surface, const cHandleT<eCollisionMask>& mask,
                         bool keepAll);
    // The same on a triangle feature; a face contact outside list 1 takes the
    // triangle's plane normal.
    void AddContactPoint(int type, const mVec3& point, const mVec3& normal, float distance, const eGeom* geom,
                         const eShape* shape, int colliderIndex, int pieceIndex,
                         const eSurfacePropertyTable::Pair& surface, const cHandleT<eCollisionMask>& mask,
                         unsigned int triFlags, const mTriangle& triangle, bool keepAll);
    // A world-space contact into a list by that list's rule. Without keepAll the hard
    // list keeps only the contacts at the nearest distance.
    void AddContactPoint(int type, const eContact& contact, bool keepAll);

    // Appends the source list's contacts to the destination, as many as fit.
    void CopyContacts(int destination, int source);
    void ClearContacts(int type);
    void ClearAllContacts();
    int GetNumContacts(int type) const { return IsList(type) ? m_nContacts[type] : 0; }
    const eContact* GetContacts(int type) const { return IsList(type) ? m_contacts[type] : nullptr; }
    const eContact& GetContact(int type, int i) const { return m_contacts[type][i]; }
    // The list as the callbacks get it.
    eContact* GetMutableContacts(int type) { return IsList(type) ? m_contacts[type] : nullptr; }
    // With hard contacts held, the velocity becomes the slide along them.
    void FindSlideVelocity(mVec3* velocity) const;
    // With hard contacts held, soft ones beyond the first hard contact go.
    void VerifySoftContacts();

private:
    static bool IsList(int type) { return type >= 0 && type < kNumContactTypes; }
    void AddHard(const eContact& contact, bool keepAll);
    void AddDistinctNormal(const eContact& contact);
    void AddSoft(const eContact& contact);
    void Append(int type, const eContact& contact);

    mVec3 m_moveDir;
    float m_fMoveLength;
    mOCS m_localToWorld;
    eContact m_contacts[kNumContactTypes][kMaxContacts];
    int m_nContacts[kNumContactTypes] = {};
};
