// Box collision shape: [-half extents, +half extents] on the three axes of its frame.
#pragma once
#include "collision/eShape.h"

class eBoxShape : public eShape {
    cDECLARE_TYPE(eBoxShape)

    explicit eBoxShape(cBase* owner) : eShape(owner) {}

    // Version 1: the shape block, then the half extents.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;

    bool CastRay(const mRay& ray, const eCollisionInfo& info, mVec3* point, mVec3* normal, float* t) const override;
    bool CastSphere(const mSphere& sphere, const mCollideInfo& sweep, const eCollisionInfo& info, mVec3* point,
                    mVec3* normal, float* t) const override;
    // Stops at the first sphere that hits.
    bool GetSweptContacts(int count, const mSphere* spheres, const mCollideInfo* sweeps, const eCollisionInfo& info,
                          eContactCollector* collector) const override;
    void GetAABB(mBox* box, const mOCS& frame) const override;
    using eShape::Collide;
    bool Collide(const eShape* other, int subShape, int otherSubShape, const mOCS& frame, const mOCS& otherFrame,
                 eCollisionContactInfo* info) const override;
    bool Collide(const eBoxShape* other, int subShape, int otherSubShape, const mOCS& frame,
                 const mOCS& otherFrame, eCollisionContactInfo* info) const override;
    bool Collide(const eSphereShape* other, int subShape, int otherSubShape, const mOCS& frame,
                 const mOCS& otherFrame, eCollisionContactInfo* info) const override;
    bool Collide(const eCapsuleShape* other, int subShape, int otherSubShape, const mOCS& frame,
                 const mOCS& otherFrame, eCollisionContactInfo* info) const override;
    bool Collide(const eConvexHullShape* other, int subShape, int otherSubShape, const mOCS& frame,
                 const mOCS& otherFrame, eCollisionContactInfo* info) const override;
    bool Collide(const eMultiSphereShape* other, int subShape, int otherSubShape, const mOCS& frame,
                 const mOCS& otherFrame, eCollisionContactInfo* info) const override;
    bool Collide(const eCompoundShape* other, int subShape, int otherSubShape, const mOCS& frame,
                 const mOCS& otherFrame, eCollisionContactInfo* info) const override;
    bool Collide(const eMeshShape* other, int subShape, int otherSubShape, const mOCS& frame,
                 const mOCS& otherFrame, eCollisionContactInfo* info) const override;
    // Wholly behind the plane: the box's volume and all six faces to drag; cut: the
    // part behind it, clipped in the box's own frame.
    void GetVolumeUnderPlane(eDragAreaUtil* drag, const mPlane& plane, const mOCS& frame, float* volume,
                             mVec3* centre) const override;
    void GetProjectedMinMax(const mVec3& axis, const mOCS& frame, float* min, float* max) const override;
    void GetSupport(const mVec3& dir, const mOCS& frame, mVec3* point) const override;
    // A face when dir runs along an axis, an edge when it runs across one, else a
    // corner; the eight corners are the candidate points.
    void GetSupport(const mVec3& dir, const mOCS& frame, eCollisionSupport* support) const override;
    void ComputeMassProperties(float inertiaScale) override;
    void ComputeVolume() override;
    void ComputeMinContainingSphere() override;
    void ComputeMaxContainedSphere() override;

    // The submerged box of half extents h placed by the frame, shared with the shapes
    // that stand in a box for the query: every face (in the box's frame) to drag, or
    // the clipped faces with the volume and world centre of the part behind the
    // plane (volume 0 and the frame's position when the clip fails).
    static void ProjectBox(const mVec3& h, const mVec3& axis, const mOCS& frame, float* min, float* max);
    // The three cases from the box's projection; `whole` is the volume reported
    // when it lies wholly behind the plane.
    static void BoxUnderPlane(const mVec3& h, float whole, eDragAreaUtil* drag, const mPlane& plane,
                              const mOCS& frame, float* volume, mVec3* centre);
    static void AddBoxToDrag(const mVec3& h, eDragAreaUtil* drag);
    static void ClipBox(const mVec3& h, const mPlane& plane, const mOCS& frame, eDragAreaUtil* drag, float* volume,
                        mVec3* centre);

    const mVec3& GetHalfExtents() const { return m_halfExtents; }
    void SetHalfExtents(const mVec3& halfExtents) { m_halfExtents = halfExtents; }

    // Corner i lies at P - (sx hx X + sy hy Y + sz hz Z) with the signs of row i.
    static const signed char kCornerSigns[8][3];
    // The corners of each face, in order around it.
    static const unsigned char kFaceCorners[6][4];

private:
    mBox GetLocalBox() const;

    mVec3 m_halfExtents{0.0f, 0.0f, 0.0f};
};
