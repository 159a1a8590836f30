// The base of every collision shape: a local piece of geometry with mass properties
// that never knows where it is; every placed query takes the shape's world frame.
#pragma once
#include "core/cArray.h"
#include "core/cBase.h"
#include "core/cName.h"
#include "core/cReadBlock.h"
#include "math/mOCS.h"
#include "math/mSphere.h"
#include "math/mVec.h"

struct eCollisionSupport;
struct mBox;
class eBoxShape;
class eCapsuleShape;
class eCollisionContactInfo;
class eCompoundShape;
class eConvexHullShape;
class eCylinderShape;
class eMeshShape;
class eMultiSphereShape;
class eSphereShape;
struct mCollideInfo;
struct mPlane;
struct mRay;
class eCollisionInfo;
class eCollisionMaskSet;
class eContactCollector;
class eDragAreaUtil;
class eSurfacePropertySet;
class eSweptMultiSphereCollisionHandler;
class eSweptSphereCollisionHandler;
class eSweptVolumeCollisionHandler;

class eShape : public cBase {
    cDECLARE_TYPE(eShape)

    static constexpr unsigned int kVersion = 8;
    // Support features: a direction is along a face normal or an axis when |dot| is
    // within the cosine of one degree of 1, across an edge or an axis when |dot| is
    // at most the sine of one degree.
    static constexpr float kParallelTolerance = 0.0001523f;
    static constexpr float kPerpendicularTolerance = 0.01745f;

    explicit eShape(cBase* owner);
    // Every field, the local offset and name included.
    eShape& operator=(const eShape& source);

    // The shape block, version 8 only; any other is skipped and the shape keeps its
    // values. Stored mass properties are taken as they are.
    bool Read(cFile& file, cMemPool* pool) override;

    // The virtual interface added here, after cBase's.
    virtual int GetNumSubShapes() const;
    // The shape itself, whatever the index.
    virtual eShape* GetSubShape(int index);
    virtual const eShape* GetSubShape(int index) const;
    virtual bool IsSubShape() const;
    virtual int GetSurface() const;
    virtual bool HasSubShapes() const;
    // The collision bits of the set's mask at the surface index; 0 outside the set or
    // without a mask.
    virtual unsigned int GetAllCollisionMasks(const eCollisionMaskSet* set) const;
    // False only when the set's property at the surface index is soft.
    virtual bool HasHardSurface(const eSurfacePropertySet* set) const;
    virtual bool CanSweep() const;
    // The casts work in the shape's own space. A ray hit gives the point, the surface
    // normal and the distance along the ray.
    virtual bool CastRay(const mRay& ray, const eCollisionInfo& info, mVec3* point, mVec3* normal,
                         float* t) const = 0;
    // A sphere moved along a sweep: its centre at first contact, the normal towards
    // it, and the distance it travelled.
    virtual bool CastSphere(const mSphere& sphere, const mCollideInfo& sweep, const eCollisionInfo& info,
                            mVec3* point, mVec3* normal, float* t) const = 0;
    // Up to four spheres, each with its own sweep: their first contacts go to the
    // collector. True when a contact was handed over.
    virtual bool GetSweptContacts(int count, const mSphere* spheres, const mCollideInfo* sweeps,
                                  const eCollisionInfo& info, eContactCollector* collector) const = 0;
    // The shared handler that sweeps a body of this shape: a sphere the size of the
    // contained sphere less the shrink, or null when the shrink exceeds it. The basis
    // is the body's; the base does not need it.
    virtual eSweptVolumeCollisionHandler* GetCollisionHandler(const mCollideInfo& sweep, const mBasis& basis,
                                                              float shrink) const;
    virtual void GetAABB(mBox* box, const mOCS& frame) const = 0;
    // The pair entry: the shape asks the other for the overload of its own type, the
    // indices and frames exchanged, and turns the normals of a hit, so that they
    // point from this shape to the other. True when the shapes touch.
    virtual bool Collide(const eShape* other, int subShape, int otherSubShape, const mOCS& frame,
                         const mOCS& otherFrame, eCollisionContactInfo* info) const = 0;
    // One overload per argument type; here the generic convex test, this shape first.
    virtual bool Collide(const eBoxShape* other, int subShape, int otherSubShape, const mOCS& frame,
                         const mOCS& otherFrame, eCollisionContactInfo* info) const;
    virtual bool Collide(const eSphereShape* other, int subShape, int otherSubShape, const mOCS& frame,
                         const mOCS& otherFrame, eCollisionContactInfo* info) const;
    // A multi-sphere argument: sphere by sphere, this shape first.
    virtual bool Collide(const eMultiSphereShape* other, int subShape, int otherSubShape, const mOCS& frame,
                         const mOCS& otherFrame, eCollisionContactInfo* info) const;
    virtual bool Collide(const eCapsuleShape* other, int subShape, int otherSubShape, const mOCS& frame,
                         const mOCS& otherFrame, eCollisionContactInfo* info) const;
    virtual bool Collide(const eCylinderShape* other, int subShape, int otherSubShape, const mOCS& frame,
                         const mOCS& otherFrame, eCollisionContactInfo* info) const;
    virtual bool Collide(const eConvexHullShape* other, int subShape, int otherSubShape, const mOCS& frame,
                         const mOCS& otherFrame, eCollisionContactInfo* info) const;
    // A compound argument: its one sub-shape, this shape first.
    virtual bool Collide(const eCompoundShape* other, int subShape, int otherSubShape, const mOCS& frame,
                         const mOCS& otherFrame, eCollisionContactInfo* info) const;
    // A mesh argument: triangle by triangle of its one tri list, this shape first.
    virtual bool Collide(const eMeshShape* other, int subShape, int otherSubShape, const mOCS& frame,
                         const mOCS& otherFrame, eCollisionContactInfo* info) const;
    // Nothing under the plane: volume 0, the centre untouched.
    virtual void GetVolumeUnderPlane(eDragAreaUtil* util, const mPlane& plane, const mOCS& frame, float* volume,
                                     mVec3* centre) const;
    virtual void GetColliderSnapHeight(const mVec3& axis, const mOCS& frame, float* min, float* max) const;
    // The interval of dot(axis, p) over the placed shape's points (0, 0 here).
    virtual void GetProjectedMinMax(const mVec3& axis, const mOCS& frame, float* min, float* max) const;
    // The placed shape's point farthest along +dir (the origin here).
    virtual void GetSupport(const mVec3& dir, const mOCS& frame, mVec3* point) const;
    // The placed shape's feature farthest along -dir (nothing here).
    virtual void GetSupport(const mVec3& dir, const mOCS& frame, eCollisionSupport* support) const;
    virtual bool NeedsRollingFriction(float* coefficient) const;
    // From the stored mass and the shape's dimensions, for shapes built at run time.
    virtual void ComputeMassProperties(float inertiaScale) = 0;
    virtual void ComputeVolume() = 0;
    virtual void ComputeCenterOfMass();
    virtual void ComputeMinContainingSphere() = 0;
    virtual void ComputeMaxContainedSphere() = 0;

    // Run-time set-up: the inverse mass, then volume, spheres, centre of mass (when
    // asked) and the inertia. Callers pass an inertia scale of 1.
    void FinishShape(bool computeCenterOfMass, float inertiaScale);
    void SetBasicShapeProperties(const mOCS& localOffset, const cName& name, float mass, const mVec3& centerOfMass,
                                 int surfaceIndex, int nodeIndex);
    void SetMeshStateProperties(int meshStateColliderIndex, int parentColliderIndex);

    // The local centre of mass in the world frame (the frame's position exactly for a
    // zero centre).
    // Inline: every row group and sleep check asks for it.
    void GetCenterOfMass(const mOCS& frame, mVec3* out) const {
        if (m_localCenterOfMass == mVec3(0.0f, 0.0f, 0.0f))
            *out = frame.position;
        else
            out->Xform(m_localCenterOfMass, frame);
    }
    void GetMaxContainedSphere(const mOCS& frame, mSphere* out) const;
    float GetVolume() const { return m_fVolume; }
    float GetBoundingRadius() const { return m_containingSphere.radius; }
    float GetMinimumRadius() const { return m_containedSphere.radius; }
    mVec3 GetCenterOfCollision() const { return m_containedSphere.GetCenter(); }

    const mOCS& GetLocalOffset() const { return m_localOffset; }
    const cName& GetNameRef() const { return m_name; }
    int GetNodeIndex() const { return m_nNodeIndex; }
    float GetMass() const { return m_fMass; }
    float GetInverseMass() const { return m_fInvMass; }
    const mVec3& GetInverseInertia() const { return m_invInertia; }
    const mVec3& GetLocalCenterOfMass() const { return m_localCenterOfMass; }
    int GetMeshStateColliderIndex() const { return m_nMeshStateColliderIndex; }
    int GetParentColliderIndex() const { return m_nParentColliderIndex; }
    float GetLinearDampingAir() const { return m_fLinearDampingAir; }
    float GetAngularDampingAir() const { return m_fAngularDampingAir; }
    float GetLinearDampingFluid() const { return m_fLinearDampingFluid; }
    float GetAngularDampingFluid() const { return m_fAngularDampingFluid; }
    float GetFluidDrag() const { return m_fFluidDrag; }
    float GetBuoyancyScale() const { return m_fBuoyancyScale; }
    const mSphere& GetContainingSphere() const { return m_containingSphere; }
    const mSphere& GetContainedSphere() const { return m_containedSphere; }

protected:
    static constexpr float kPi = 3.14159265f;

    // The entry's last step: a hit's normals turned to point away from this shape.
    static bool Entered(bool hit, eCollisionContactInfo* info);
    // A typed overload served by a routine that takes the argument first.
    static bool Swapped(bool hit, eCollisionContactInfo* info) { return Entered(hit, info); }

    // A concrete shape's block, version 1 exactly: the shape block nested in it, then
    // the shape's own fields, read by `readOwn` from the block.
    template <typename F>
    bool ReadShape(cFile& file, cMemPool* pool, F readOwn) {
        cReadBlock block(file, 1);
        if (block.GetVersion() != 1 || !eShape::Read(file, pool)) {
            block.Skip();
            return false;
        }
        readOwn(block);
        return !block.IsDamaged();
    }
    // The sweep test of each sphere against the primitive (a box, sphere or capsule
    // about the origin), overlaps at the start not reported; each hit goes to the
    // collector as a hard contact, and with firstOnly the first hit ends the test.
    template <typename Primitive>
    bool SweepSpheres(int count, const mSphere* spheres, const mCollideInfo* sweeps, const Primitive& primitive,
                      const eCollisionInfo& info, eContactCollector* collector, bool firstOnly) const;
    // A table of fixed-size stored records: an s32 count, then each record through
    // `readOne`. A count that cannot fit damages the block and leaves the table empty.
    template <typename Record, typename F>
    static void ReadTable(cReadBlock& block, cArray<Record>& table, unsigned int bytesEach, F readOne) {
        table.RemoveAll();
        int count;
        if (!block.ReadCount(count, bytesEach) || count == 0) return;
        if (!table.SetSize(count, Record{})) {
            block.MarkDamaged();
            return;
        }
        for (int i = 0; i < count && !block.IsDamaged(); ++i) readOne(table[i]);
    }
    // Ray and sphere casts against such a primitive with the info's switches.
    template <typename Primitive>
    static bool CastRayAt(const Primitive& primitive, const mRay& ray, const eCollisionInfo& info, mVec3* point,
                          mVec3* normal, float* t);
    template <typename Primitive>
    static bool CastSphereAt(const Primitive& primitive, const mSphere& sphere, const mCollideInfo& sweep,
                             const eCollisionInfo& info, mVec3* point, mVec3* normal, float* t);

    // The handlers that shapes hand out: one of each for every shape, made on first
    // use, so a sweep runs to its end before the next one asks.
    static eSweptSphereCollisionHandler* GetSphereHandler();
    static eSweptMultiSphereCollisionHandler* GetMultiSphereHandler();
    // The sphere handler at the sweep's start, of radius max(0, radius - shrink), or
    // null when the shrink exceeds the radius.
    static eSweptVolumeCollisionHandler* GetSphereHandler(const mCollideInfo& sweep, float radius, float shrink);
    // The world box from the projections on the world axes.
    void GetAABBFromProjections(mBox* box, const mOCS& frame) const;
    // Where a placed shape whose projection on the plane's normal is [min, max] lies:
    // wholly in front (min >= offset), wholly behind (max <= offset) or cut. The
    // first two answer here: volume 0 or `whole`, centred at the frame's position.
    enum eSubmersion { kAbovePlane, kBelowPlane, kCutByPlane };
    static eSubmersion Submerge(float min, float max, const mPlane& plane, float whole, const mOCS& frame,
                                float* volume, mVec3* centre);
    // Stores 1 / (moment x scale) per axis, 0 for a moment of exactly 0.
    void SetPrincipalInertia(const mVec3& moments, float inertiaScale);

    mOCS m_localOffset;
    cName m_name;  // physics controllers find colliders by it
    int m_nSurfaceIndex = 0;
    int m_nNodeIndex = 0;
    float m_fMass = 5.0f;
    mVec3 m_localCenterOfMass{0.0f, 0.0f, 0.0f};
    bool m_bIsSubShape = false;
    int m_nMeshStateColliderIndex = -1;
    int m_nParentColliderIndex = -1;
    float m_fLinearDampingAir = 1.0f;
    float m_fAngularDampingAir = 1.0f;
    float m_fLinearDampingFluid = 0.98f;
    float m_fAngularDampingFluid = 0.96f;  // not stored in data
    float m_fFluidDrag = 0.25f;
    float m_fBuoyancyScale = 1.3f;
    float m_fVolume = 0.0f;
    float m_fInvMass = 0.2f;
    mVec3 m_invInertia{0.0f, 0.0f, 0.0f};
    mSphere m_containingSphere{mVec3(0.0f, 0.0f, 0.0f), -1.0f};
    mSphere m_containedSphere{mVec3(0.0f, 0.0f, 0.0f), -1.0f};
};
