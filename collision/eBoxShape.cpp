// Box shapes: stored form, mass properties, projections, supports, casts and sweeps.
#include "collision/eBoxShape.h"

#include "collision/eCollision.h"
#include "collision/eCollisionSupport.h"
#include "collision/eConvexHullUtil.h"
#include "collision/eDragAreaUtil.h"
#include "collision/eVectorLanes.h"
#include "math/mBlockForms.h"
#include "math/mBox.h"
#include "math/mPlane.h"

cDEFINE_TYPE(eBoxShape, eShape, 553, "BoxShape", nullptr, nullptr, 16, 16);

const signed char eBoxShape::kCornerSigns[8][3] = {
    {-1, -1, -1}, {1, -1, -1}, {1, -1, 1}, {-1, -1, 1}, {-1, 1, -1}, {1, 1, -1}, {1, 1, 1}, {-1, 1, 1},
};

const unsigned char eBoxShape::kFaceCorners[6][4] = {
    {4, 0, 3, 7}, {1, 5, 6, 2}, {0, 1, 2, 3}, {7, 6, 5, 4}, {5, 1, 0, 4}, {6, 7, 3, 2},
};

namespace {

float Sign(float v) { return v >= 0.0f ? 1.0f : -1.0f; }

// The corner whose row of signs is (sx, sy, sz).
int CornerOf(float sx, float sy, float sz) {
    for (int i = 0; i < 8; ++i) {
        const signed char* s = eBoxShape::kCornerSigns[i];
        if (s[0] == sx && s[1] == sy && s[2] == sz) return i;
    }
    return 0;
}

// The box's faces for the drag and clipping, anticlockwise from outside, over the
// corners in mBox order (bit 2 max x, bit 1 max y, bit 0 max z): -Y, +Y, -X, +X,
// +Z, -Z.
const unsigned char kSurfaceFaces[24] = {5, 1, 0, 4, 3, 7, 6, 2, 1, 3, 2, 0, 7, 5, 4, 6, 7, 3, 1, 5, 2, 6, 4, 0};
const unsigned char kSurfaceFaceSizes[6] = {4, 4, 4, 4, 4, 4};

void LocalCorners(const mVec3& h, mVec3 corners[8]) { mBox(-h, h).GetCorners(corners); }

}  // namespace

bool eBoxShape::Read(cFile& file, cMemPool* pool) {
    return ReadShape(file, pool, [this](cReadBlock& block) { block.Read(m_halfExtents); });
}

void eBoxShape::AssignCopy(const cBase* source) {
    if (const eBoxShape* other = dcast<const eBoxShape*>(source)) *this = *other;
}

mBox eBoxShape::GetLocalBox() const { return mBox(-m_halfExtents, m_halfExtents); }

bool eBoxShape::CastRay(const mRay& ray, const eCollisionInfo& info, mVec3* point, mVec3* normal, float* t) const {
    return CastRayAt(GetLocalBox(), ray, info, point, normal, t);
}

bool eBoxShape::CastSphere(const mSphere& sphere, const mCollideInfo& sweep, const eCollisionInfo& info,
                           mVec3* point, mVec3* normal, float* t) const {
    return CastSphereAt(GetLocalBox(), sphere, sweep, info, point, normal, t);
}

bool eBoxShape::GetSweptContacts(int count, const mSphere* spheres, const mCollideInfo* sweeps,
                                 const eCollisionInfo& info, eContactCollector* collector) const {
    return SweepSpheres(count, spheres, sweeps, GetLocalBox(), info, collector, true);
}

// The projections on the world's three axes at once, a world axis to a lane: each
// lane does ProjectBox's operations on its unit axis (the multiplies by one and
// zero included, so the values are those of three separate projections).
void eBoxShape::GetAABB(mBox* box, const mOCS& frame) const {
    const mBasis& b = frame.basis;
    const lanes::Lanes ex = _mm_setr_ps(1.0f, 0.0f, 0.0f, 0.0f), ey = _mm_setr_ps(0.0f, 1.0f, 0.0f, 0.0f),
                       ez = _mm_setr_ps(0.0f, 0.0f, 1.0f, 0.0f);
    auto dot = [&](const mVec3& r) {
        return _mm_add_ps(_mm_add_ps(_mm_mul_ps(ex, _mm_set1_ps(r.x)), _mm_mul_ps(ey, _mm_set1_ps(r.y))),
                          _mm_mul_ps(ez, _mm_set1_ps(r.z)));
    };
    const lanes::Lanes absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    const lanes::Lanes m0 = _mm_mul_ps(_mm_and_ps(dot(b.X), absMask), _mm_set1_ps(m_halfExtents.x));
    const lanes::Lanes m1 = _mm_mul_ps(_mm_and_ps(dot(b.Y), absMask), _mm_set1_ps(m_halfExtents.y));
    const lanes::Lanes m2 = _mm_mul_ps(_mm_and_ps(dot(b.Z), absMask), _mm_set1_ps(m_halfExtents.z));
    const lanes::Lanes reach = _mm_add_ps(_mm_add_ps(m0, m1), m2);
    const lanes::Lanes centre = dot(frame.position);
    alignas(16) float lo[4], hi[4];
    _mm_store_ps(lo, _mm_sub_ps(centre, reach));
    _mm_store_ps(hi, _mm_add_ps(centre, reach));
    // Only the three components, as the projections write them.
    box->min.Set(lo[0], lo[1], lo[2]);
    box->max.Set(hi[0], hi[1], hi[2]);
}

bool eBoxShape::Collide(const eShape* other, int subShape, int otherSubShape, const mOCS& frame, const mOCS& otherFrame,
                        eCollisionContactInfo* info) const {
    return Entered(other->Collide(this, otherSubShape, subShape, otherFrame, frame, info), info);
}

bool eBoxShape::Collide(const eBoxShape* other, int, int, const mOCS& frame, const mOCS& otherFrame,
                        eCollisionContactInfo* info) const {
    return eCollision::BoxBox(this, other, frame, otherFrame, info);
}

bool eBoxShape::Collide(const eSphereShape* other, int, int, const mOCS& frame, const mOCS& otherFrame,
                        eCollisionContactInfo* info) const {
    return eCollision::BoxSphere(this, other, frame, otherFrame, info);
}

bool eBoxShape::Collide(const eCapsuleShape* other, int, int, const mOCS& frame, const mOCS& otherFrame,
                        eCollisionContactInfo* info) const {
    return eCollision::BoxCapsule(this, other, frame, otherFrame, info);
}

bool eBoxShape::Collide(const eConvexHullShape* other, int, int, const mOCS& frame, const mOCS& otherFrame,
                        eCollisionContactInfo* info) const {
    return eCollision::BoxConvexHull(this, other, frame, otherFrame, info);
}

bool eBoxShape::Collide(const eMultiSphereShape* other, int, int, const mOCS& frame,
                        const mOCS& otherFrame, eCollisionContactInfo* info) const {
    return eCollision::BoxMultiSphere(this, other, frame, otherFrame, info);
}

bool eBoxShape::Collide(const eCompoundShape* other, int, int otherSubShape, const mOCS& frame,
                        const mOCS& otherFrame, eCollisionContactInfo* info) const {
    return eCollision::BoxCompound(this, other, otherSubShape, frame, otherFrame, info);
}

bool eBoxShape::Collide(const eMeshShape* other, int, int otherSubShape, const mOCS& frame,
                        const mOCS& otherFrame, eCollisionContactInfo* info) const {
    return eCollision::BoxMesh(this, other, otherSubShape, frame, otherFrame, info);
}

void eBoxShape::GetProjectedMinMax(const mVec3& axis, const mOCS& frame, float* min, float* max) const {
    ProjectBox(m_halfExtents, axis, frame, min, max);
}

// The four dot products on whole vectors (lanes::ProjectTurnedBox): mVec3::Dot's order
// for the rows X, Y, Z and the position.
void eBoxShape::ProjectBox(const mVec3& h, const mVec3& axis, const mOCS& frame, float* min, float* max) {
    const mBasis& b = frame.basis;
    float c, r;
    lanes::ProjectTurnedBox(lanes::Turn(b.X, b.Y, b.Z, frame.position), lanes::LoadXyz(h), axis, &c, &r);
    *min = c - r;
    *max = c + r;
}

void eBoxShape::GetVolumeUnderPlane(eDragAreaUtil* drag, const mPlane& plane, const mOCS& frame, float* volume,
                                    mVec3* centre) const {
    BoxUnderPlane(m_halfExtents, m_fVolume, drag, plane, frame, volume, centre);
}

void eBoxShape::BoxUnderPlane(const mVec3& h, float whole, eDragAreaUtil* drag, const mPlane& plane,
                              const mOCS& frame, float* volume, mVec3* centre) {
    float min, max;
    ProjectBox(h, plane.GetNormal(), frame, &min, &max);
    const eSubmersion where = Submerge(min, max, plane, whole, frame, volume, centre);
    if (where == kBelowPlane) AddBoxToDrag(h, drag);
    if (where == kCutByPlane) ClipBox(h, plane, frame, drag, volume, centre);
}

void eBoxShape::AddBoxToDrag(const mVec3& h, eDragAreaUtil* drag) {
    if (!drag) return;
    mVec3 corners[8];
    LocalCorners(h, corners);
    drag->AddHull(corners, 8, kSurfaceFaces, kSurfaceFaceSizes, 6);
}

void eBoxShape::ClipBox(const mVec3& h, const mPlane& plane, const mOCS& frame, eDragAreaUtil* drag, float* volume,
                        mVec3* centre) {
    mVec3 corners[8];
    LocalCorners(h, corners);
    mPlane local;
    local.XformInv(plane, frame);
    eConvexHullUtil clipped;
    // A failed clip leaves the builder at volume 0 about the origin.
    eConvexHullUtil::ClipHull(local, corners, 8, kSurfaceFaces, kSurfaceFaceSizes, 6, &clipped, drag);
    *volume = clipped.GetVolume();
    centre->Xform(clipped.GetCentroid(), frame);
}

void eBoxShape::GetSupport(const mVec3& dir, const mOCS& frame, mVec3* point) const {
    const mBasis& b = frame.basis;
    point->AddScaled(b.X, Sign(dir.Dot(b.X)) * m_halfExtents.x, b.Y, Sign(dir.Dot(b.Y)) * m_halfExtents.y, b.Z,
                     Sign(dir.Dot(b.Z)) * m_halfExtents.z);
    point->Add(frame.position);
}

void eBoxShape::GetSupport(const mVec3& dir, const mOCS& frame, eCollisionSupport* support) const {
    const mBasis& b = frame.basis;
    // Each corner is the position less the rows scaled by the signed half extents.
    // A sign flips a product exactly, so the three scaled rows are made once and the
    // corners take them or their negatives, summed in AddScaled's order, lane by lane,
    // straight into the support's points. The fourth lanes start cleared, so that
    // nothing the vectors carry there can trap, and end zero, as a made vector's.
    const lanes::Lanes sign = _mm_set1_ps(-0.0f);
    const lanes::Lanes scaled[3] = {_mm_mul_ps(lanes::LoadXyz(b.X), _mm_set1_ps(m_halfExtents.x)),
                                    _mm_mul_ps(lanes::LoadXyz(b.Y), _mm_set1_ps(m_halfExtents.y)),
                                    _mm_mul_ps(lanes::LoadXyz(b.Z), _mm_set1_ps(m_halfExtents.z))};
    const lanes::Lanes negated[3] = {_mm_xor_ps(scaled[0], sign), _mm_xor_ps(scaled[1], sign),
                                     _mm_xor_ps(scaled[2], sign)};
    const lanes::Lanes position = lanes::LoadXyz(frame.position);
    mVec3* corners = support->points;
    // Spelled out in kCornerSigns' order: no table walk or select per corner.
    auto corner = [&](int i, lanes::Lanes x, lanes::Lanes y, lanes::Lanes z) {
        _mm_store_ps(&corners[i].x, _mm_sub_ps(position, _mm_add_ps(_mm_add_ps(x, y), z)));
    };
    corner(0, negated[0], negated[1], negated[2]);
    corner(1, scaled[0], negated[1], negated[2]);
    corner(2, scaled[0], negated[1], scaled[2]);
    corner(3, negated[0], negated[1], scaled[2]);
    corner(4, negated[0], scaled[1], negated[2]);
    corner(5, scaled[0], scaled[1], negated[2]);
    corner(6, scaled[0], scaled[1], scaled[2]);
    corner(7, negated[0], scaled[1], scaled[2]);
    support->numPoints = 8;
    // The direction dotted with the three rows in three lanes (mVec3::Dot's order, the
    // rows turned on their side) and the face test on all three at once: the first
    // row that passes is the one a loop over the rows would take.
    const lanes::Turned rows = lanes::Turn(b.X, b.Y, b.Z, frame.position);
    const lanes::Lanes dots = lanes::DotTurned(rows, dir);
    const lanes::Lanes absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    const lanes::Lanes absDots = _mm_and_ps(dots, absMask);
    const int parallel = _mm_movemask_ps(_mm_cmple_ps(_mm_and_ps(_mm_sub_ps(absDots, _mm_set1_ps(1.0f)), absMask),
                                                      _mm_set1_ps(kParallelTolerance))) & 7;
    alignas(16) float d[4];
    _mm_store_ps(d, dots);
    if (parallel) {
        const int k = __builtin_ctz(static_cast<unsigned int>(parallel));
        const int face = d[k] < 0.0f ? 2 * k : 2 * k + 1;
        support->SetQuadOnPoints(kFaceCorners[face], face);
        return;
    }
    for (int k = 0; k < 3; ++k) {
        if (mAbs(d[k]) <= kPerpendicularTolerance) {
            float s[3] = {Sign(d[0]), Sign(d[1]), Sign(d[2])};
            s[k] = 1.0f;
            const int first = CornerOf(s[0], s[1], s[2]);
            s[k] = -1.0f;
            const int second = CornerOf(s[0], s[1], s[2]);
            support->SetEdgeOnPoints(first, second, ~0u);
            return;
        }
    }
    support->SetPointOnPoints(CornerOf(Sign(d[0]), Sign(d[1]), Sign(d[2])));
}

void eBoxShape::ComputeVolume() { m_fVolume = 8.0f * m_halfExtents.x * m_halfExtents.y * m_halfExtents.z; }

void eBoxShape::ComputeMassProperties(float inertiaScale) {
    const float x2 = m_halfExtents.x * m_halfExtents.x;
    const float y2 = m_halfExtents.y * m_halfExtents.y;
    const float z2 = m_halfExtents.z * m_halfExtents.z;
    const float k = m_fMass / 3.0f;
    SetPrincipalInertia(mVec3(k * (y2 + z2), k * (x2 + z2), k * (x2 + y2)), inertiaScale);
}

void eBoxShape::ComputeMinContainingSphere() {
    m_containingSphere.Set(mVec3(0.0f, 0.0f, 0.0f), m_halfExtents.Length());
}

void eBoxShape::ComputeMaxContainedSphere() {
    m_containedSphere.Set(mVec3(0.0f, 0.0f, 0.0f), mMin(m_halfExtents.x, mMin(m_halfExtents.y, m_halfExtents.z)));
}
