// Triangle shapes: supports and projections in the vertices' own coordinates, the
// ray cast, and the answers of a shape with no volume.
#include "collision/eTriangleShape.h"

#include <cfloat>

#include "collision/eCollisionInfo.h"
#include "collision/eMeshShape.h"
#include "core/cBlockReaders.h"
#include "math/mBox.h"
#include "math/mRay.h"
#include "math/mTriangle.h"

// Answers geometric queries for a single triangle from three stored vertices and a word of edge
// flags. Each query reads the vertices afresh and caches nothing derived from them, so the shape
// can be refilled between queries. Projections and supports ignore the frame argument, so axes and
// directions must already be in the vertices' coordinates. The support feature is worked out by
// eMeshShape from edges and a normal built on the spot, while sphere casts, sweeps and pair tests
// report no contact.
cDEFINE_TYPE(eTriangleShape, eShape, 725, "TriangleShape", nullptr, nullptr, 16, 16);

bool eTriangleShape::Read(cFile& file, cMemPool* pool) {
    return ReadShape(file, pool, [](cReadBlock&) {});
}

void eTriangleShape::AssignCopy(const cBase* source) {
    // A source of another type leaves this shape as it was.
    if (const eTriangleShape* other = dcast<const eTriangleShape*>(source)) *this = *other;
}

bool eTriangleShape::CastRay(const mRay& ray, const eCollisionInfo& info, mVec3* point, mVec3* normal,
                             float* t) const {
    mTriangle tri(m_vertices[0], m_vertices[1], m_vertices[2], 0);
    // The temporary triangle is built from bare vertices, so its plane has to be computed before
    // the ray is tested against it.
    tri.ComputePlane();
    mRayTriHit hit;
    hit.distance = FLT_MAX;
    // On a miss the three outputs stay unwritten; callers must check the answer first.
    if (!ray.Intersect(&tri, 1, info.checkBackfaces, &hit)) return false;
    *point = hit.point;
    *normal = hit.normal;
    *t = hit.distance;
    return true;
}

bool eTriangleShape::CastSphere(const mSphere&, const mCollideInfo&, const eCollisionInfo&, mVec3*, mVec3*,
                                float*) const {
    return false;
}

bool eTriangleShape::GetSweptContacts(int, const mSphere*, const mCollideInfo*, const eCollisionInfo&,
                                      eContactCollector*) const {
    return false;
}

bool eTriangleShape::Collide(const eShape*, int, int, const mOCS&, const mOCS&, eCollisionContactInfo*) const {
    return false;
}

// Writes neither volume nor centre, so the caller's own starting values stand.
void eTriangleShape::GetVolumeUnderPlane(eDragAreaUtil*, const mPlane&, const mOCS&, float*, mVec3*) const {}

void eTriangleShape::GetAABB(mBox* box, const mOCS& frame) const {
    // Emptied first, so that the box grows from the three transformed vertices alone and not from
    // its earlier contents.
    box->SetEmpty();
    for (const mVec3& v : m_vertices) {
        mVec3 p;
        p.Xform(v, frame);
        box->Extend(p);
    }
}

void eTriangleShape::GetLocalProjectedMinMax(const mVec3* vertices, const mVec3& axis, float* min, float* max,
                                             float* centre) {
    const float d0 = axis.Dot(vertices[0]);
    const float d1 = axis.Dot(vertices[1]);
    const float d2 = axis.Dot(vertices[2]);
    const float lo = mMin(d0, mMin(d1, d2));
    const float hi = mMax(d0, mMax(d1, d2));
    *min = lo;
    *max = hi;
    // Projections 1, 2 and 6 give the interval 1 to 6 and the centre 3. The clamp matters when the
    // three are nearly equal, where rounding could put the mean just outside the interval.
    if (centre) *centre = mClamp((d0 + d1 + d2) * (1.0f / 3.0f), lo, hi);
}

void eTriangleShape::GetProjectedMinMax(const mVec3& axis, const mOCS&, float* min, float* max) const {
    GetLocalProjectedMinMax(m_vertices, axis, min, max, nullptr);
}

void eTriangleShape::GetSupport(const mVec3& dir, const mOCS&, mVec3* point) const {
    int best = 0;
    float most = dir.Dot(m_vertices[0]);
    for (int i = 1; i < 3; ++i) {
        const float d = dir.Dot(m_vertices[i]);
        // Strictly greater, so projections 2, 5, 5 pick vertex 1, and a zero direction picks
        // vertex 0.
        if (d > most) {
            most = d;
            best = i;
        }
    }
    *point = m_vertices[best];
}

void eTriangleShape::GetSupport(const mVec3& dir, const mOCS&, eCollisionSupport* support) const {
    const mVec3& a = m_vertices[0];
    const mVec3& b = m_vertices[1];
    const mVec3& c = m_vertices[2];
    mVec3 normal;
    normal.MakeNormal(a, b, c);
    // The order a-b, b-c, c-a must match bits 0, 1 and 2 of the edge flags passed along below.
    mVec3 edges[3] = {b - a, c - b, a - c};
    for (mVec3& e : edges) e.Normalize();
    eMeshShape::GetLocalSupport(m_vertices, edges, normal, m_nEdgeFlags, dir, support);
}

// A zero inverse inertia means that no torque can turn the shape; the inertia scale has no effect.
void eTriangleShape::ComputeMassProperties(float) { m_invInertia.Zero(); }

void eTriangleShape::ComputeVolume() { m_fVolume = 0.0f; }

// A point at the origin wherever the vertices lie; GetAABB is the query that follows them.
void eTriangleShape::ComputeMinContainingSphere() { m_containingSphere.Set(mVec3(0.0f, 0.0f, 0.0f), 0.0f); }

void eTriangleShape::ComputeMaxContainedSphere() { m_containedSphere.Set(mVec3(0.0f, 0.0f, 0.0f), 0.0f); }
