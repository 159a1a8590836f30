// Compound collision shape: one collider made of several shapes, each placed in the
// compound's frame by its own local offset. It owns them; pairs, casts and sweeps
// address one sub-shape at a time (the piece index), and a box around them all
// stands for the whole compound where a single separating axis is wanted.
#pragma once
#include "collision/eShape.h"
#include "core/cBaseArray.h"

class eCompoundShape : public eShape {
    cDECLARE_TYPE(eCompoundShape)

    static constexpr unsigned int kVersion = 2;
    // Compounds inside compounds deeper than this are refused: each level costs the
    // reader and every query a frame of stack.
    static constexpr int kMaxNesting = 32;

    explicit eCompoundShape(cBase* owner);

    // Version 2: the shape block, the sub-shapes as owned records, the bounding box's
    // centre and half extents, taken as stored. A sub-shape that is missing (no type,
    // or not a shape) fails the read: every query calls through each sub-shape.
    bool Read(cFile& file, cMemPool* pool) override;
    // Deep: the sub-shapes are copied into this compound's pool.
    void AssignCopy(const cBase* source) override;

    int GetNumSubShapes() const override { return m_subShapes.GetSize(); }
    eShape* GetSubShape(int index) override { return m_subShapes.Get(index); }
    const eShape* GetSubShape(int index) const override { return m_subShapes.Get(index); }
    bool HasSubShapes() const override { return true; }
    // Sub-shape 0's surface; -1 (none) without sub-shapes.
    int GetSurface() const override;
    // The OR over the sub-shapes.
    unsigned int GetAllCollisionMasks(const eCollisionMaskSet* set) const override;
    // Some sub-shape is hard.
    bool HasHardSurface(const eSurfacePropertySet* set) const override;

    // The casts and sweeps run on the info's piece, carried into its frame and back.
    bool CastRay(const mRay& ray, const eCollisionInfo& info, mVec3* point, mVec3* normal, float* t) const override;
    bool CastSphere(const mSphere& sphere, const mCollideInfo& sweep, const eCollisionInfo& info, mVec3* point,
                    mVec3* normal, float* t) const override;
    // The collector's frame follows the sub-shape for the call and is put back.
    bool GetSweptContacts(int count, const mSphere* spheres, const mCollideInfo* sweeps, const eCollisionInfo& info,
                          eContactCollector* collector) const override;
    // The union of the sub-shapes' boxes; empty without sub-shapes.
    void GetAABB(mBox* box, const mOCS& frame) const override;

    using eShape::Collide;
    bool Collide(const eShape* other, int subShape, int otherSubShape, const mOCS& frame, const mOCS& otherFrame,
                 eCollisionContactInfo* info) const override;
    bool Collide(const eBoxShape* other, int subShape, int otherSubShape, const mOCS& frame,
                 const mOCS& otherFrame, eCollisionContactInfo* info) const override;
    bool Collide(const eSphereShape* other, int subShape, int otherSubShape, const mOCS& frame,
                 const mOCS& otherFrame, eCollisionContactInfo* info) const override;
    bool Collide(const eMultiSphereShape* other, int subShape, int otherSubShape, const mOCS& frame,
                 const mOCS& otherFrame, eCollisionContactInfo* info) const override;
    bool Collide(const eCapsuleShape* other, int subShape, int otherSubShape, const mOCS& frame,
                 const mOCS& otherFrame, eCollisionContactInfo* info) const override;
    bool Collide(const eCylinderShape* other, int subShape, int otherSubShape, const mOCS& frame,
                 const mOCS& otherFrame, eCollisionContactInfo* info) const override;
    bool Collide(const eConvexHullShape* other, int subShape, int otherSubShape, const mOCS& frame,
                 const mOCS& otherFrame, eCollisionContactInfo* info) const override;
    bool Collide(const eCompoundShape* other, int subShape, int otherSubShape, const mOCS& frame,
                 const mOCS& otherFrame, eCollisionContactInfo* info) const override;
    bool Collide(const eMeshShape* other, int subShape, int otherSubShape, const mOCS& frame,
                 const mOCS& otherFrame, eCollisionContactInfo* info) const override;

    // The sum over the sub-shapes at their frames, the centre weighted by their
    // volumes (the frame's position when none lies under the plane); what each
    // reports to the drag, triangles and extra area, joins this compound's drag in
    // its frame.
    void GetVolumeUnderPlane(eDragAreaUtil* drag, const mPlane& plane, const mOCS& frame, float* volume,
                             mVec3* centre) const override;
    // The bounding box's projection.
    void GetProjectedMinMax(const mVec3& axis, const mOCS& frame, float* min, float* max) const override;
    // The farthest of the sub-shapes' support points (the first of equals); the
    // frame's position without sub-shapes.
    void GetSupport(const mVec3& dir, const mOCS& frame, mVec3* point) const override;
    using eShape::GetSupport;

    // The sub-shapes as point masses at their offsets, their own moments turned by
    // the offsets (exact for quarter turns) plus the parallel-axis terms.
    void ComputeMassProperties(float inertiaScale) override;
    // The sum of the sub-shapes' volumes; refreshes the bounding box as well.
    void ComputeVolume() override;
    // The mass-weighted mean of the offsets; the origin when the masses sum to 0.
    void ComputeCenterOfMass() override;
    void ComputeMinContainingSphere() override;
    // The largest of the sub-shapes' contained spheres (the first of equals).
    void ComputeMaxContainedSphere() override;

    // The bounding box as a box shape and its frame at the compound's frame.
    void GetBoxShape(const mOCS& frame, eBoxShape* box, mOCS* boxFrame) const;
    // Sub-shape i's frame: its local offset placed in the frame.
    void GetSubShapeFrame(int i, const mOCS& frame, mOCS* out) const;

    cBaseArrayT<eShape>& GetSubShapes() { return m_subShapes; }
    const cBaseArrayT<eShape>& GetSubShapes() const { return m_subShapes; }
    const mVec3& GetBoxCenter() const { return m_boxCenter; }
    const mVec3& GetBoxHalfExtents() const { return m_boxHalfExtents; }

private:
    cBaseArrayT<eShape> m_subShapes;
    mVec3 m_boxCenter{0.0f, 0.0f, 0.0f};
    mVec3 m_boxHalfExtents{0.0f, 0.0f, 0.0f};
};
