// Sphere collision shape, centred on its frame.
#pragma once
#include "collision/eShape.h"

// Describes a sphere by one stored radius on top of the base shape's mass, surface and bounding
// data. Queries come in through the base's virtual interface; the pair entry bounces to the other
// shape, which calls back the typed overload for a sphere. Casts, projections, supports and sweeps
// use the radius directly, while volume, inertia and the two bounding spheres are derived from it
// and kept in base fields. Those derived values follow a change of radius only when the Compute
// functions run again.
class eSphereShape : public eShape {
    cDECLARE_TYPE(eSphereShape)

    explicit eSphereShape(cBase* owner) : eShape(owner) {}

    // Version 1: the shape block, then the radius.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;

    bool CanSweep() const override { return true; }
    bool CastRay(const mRay& ray, const eCollisionInfo& info, mVec3* point, mVec3* normal, float* t) const override;
    bool CastSphere(const mSphere& sphere, const mCollideInfo& sweep, const eCollisionInfo& info, mVec3* point,
                    mVec3* normal, float* t) const override;
    bool GetSweptContacts(int count, const mSphere* spheres, const mCollideInfo* sweeps, const eCollisionInfo& info,
                          eContactCollector* collector) const override;
    // The shared sphere handler, of this radius less the shrink.
    eSweptVolumeCollisionHandler* GetCollisionHandler(const mCollideInfo& sweep, const mBasis& basis,
                                                      float shrink) const override;
    void GetAABB(mBox* box, const mOCS& frame) const override;
    using eShape::Collide;
    // The using-declaration above keeps the base overloads visible beside these. No cylinder
    // overload is declared here, so a cylinder argument falls to the base's generic convex test.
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
    // A sphere has no parts, so its own index is ignored; the other's index counts only for
    // compounds and meshes, where it picks the part to test.
    bool Collide(const eCompoundShape* other, int subShape, int otherSubShape, const mOCS& frame,
                 const mOCS& otherFrame, eCollisionContactInfo* info) const override;
    bool Collide(const eMeshShape* other, int subShape, int otherSubShape, const mOCS& frame,
                 const mOCS& otherFrame, eCollisionContactInfo* info) const override;
    // Wholly behind the plane: the sphere's volume and its cross-section as extra
    // drag area; cut: the submerged cap, its centroid and the segment of the great
    // circle below the surface.
    void GetVolumeUnderPlane(eDragAreaUtil* drag, const mPlane& plane, const mOCS& frame, float* volume,
                             mVec3* centre) const override;
    void GetProjectedMinMax(const mVec3& axis, const mOCS& frame, float* min, float* max) const override;
    void GetSupport(const mVec3& dir, const mOCS& frame, mVec3* point) const override;
    // The single point P - r dir.
    void GetSupport(const mVec3& dir, const mOCS& frame, eCollisionSupport* support) const override;
    // Rolls with its radius as the coefficient.
    bool NeedsRollingFriction(float* coefficient) const override;
    // Reads the stored mass as well as the radius, so both must be set before the call.
    void ComputeMassProperties(float inertiaScale) override;
    void ComputeVolume() override;
    // This and the contained sphere come out identical, so the bounding and minimum radii of a
    // finished sphere are equal.
    void ComputeMinContainingSphere() override;
    void ComputeMaxContainedSphere() override;

    float GetRadius() const { return m_fRadius; }
    // Changes the radius alone. Casts and projections follow at once, but GetVolume,
    // GetBoundingRadius and the inverse inertia keep answering for the old size until recomputed.
    void SetRadius(float radius) { m_fRadius = radius; }

private:
    // Built afresh from the current radius on each call, so it cannot go stale as the stored
    // bounding spheres can.
    mSphere GetLocalSphere() const { return mSphere(mVec3(0.0f, 0.0f, 0.0f), m_fRadius); }

    // A shape that is never read or resized is a unit sphere.
    float m_fRadius = 1.0f;
};
