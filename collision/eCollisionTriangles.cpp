// Separating-axis tests of one shape against one mesh triangle: the plane normal
// first, then the axes of the triangle's edges and corners, each of which the
// triangle's flags let become the contact normal or only part the pair.
#include "collision/eBoxShape.h"
#include "collision/eCapsuleShape.h"
#include "collision/eCollision.h"
#include "collision/eCollisionAxes.h"
#include "collision/eConvexHullShape.h"
#include "collision/eSphereShape.h"
#include "collision/eVectorLanes.h"
#include "math/mLine.h"
#include "math/mPlane.h"

using eCollisionAxes::EdgeNormalTowards;
using eCollisionAxes::NormalizedCross;

// The running test of one triangle: the triangle's projections, the shape's given
// by the routine, and a parting axis turned into world space.
struct eTriangleAxes {
    const mVec3* v;
    unsigned int flags;
    const mOCS& meshFrame;
    float* best;
    mVec3* normal;
    eCollisionContactInfo* info;

    // Flag bit of edge i and of vertex i.
    static unsigned int Edge(int i) { return 1u << i; }
    static unsigned int Vertex(int i) { return 8u << i; }

    bool Test(const mVec3& axis, float centreA, float minA, float maxA, unsigned int flag) const {
        const float p0 = axis.Dot(v[0]), p1 = axis.Dot(v[1]), p2 = axis.Dot(v[2]);
        const float lo = mMin(p0, mMin(p1, p2));
        const float hi = mMax(p0, mMax(p1, p2));
        const float centre = mMax(lo, mMin(hi, (p0 + p1 + p2) / 3.0f));
        const bool collidable = (flags & flag) != 0;
        return eCollision::TestAxis(centreA, minA, maxA, centre, lo, hi, axis, collidable ? best : nullptr, normal,
                                    info, &meshFrame.basis);
    }
    // The plane normal: the triangle is one value on it.
    bool TestPlane(const mVec3& n, float centreA, float minA, float maxA) const {
        const float c = n.Dot(v[0]);
        return eCollision::TestAxis(centreA, minA, maxA, c, c, c, n, best, normal, info, &meshFrame.basis);
    }
};

static void EdgeDirections(const mVec3* v, mVec3* edges) {
    for (int i = 0; i < 3; ++i) {
        edges[i] = v[(i + 1) % 3] - v[i];
        edges[i].Normalize();
    }
}

bool eCollision::BoxTriangle(const mVec3* vertices, mVec3* edges, unsigned int flags, const mPlane& plane,
                             const eBoxShape* box, const mOCS& frame, const float* rowMin, const float* rowMax,
                             const mOCS& meshFrame, float* bestOverlap, mVec3* bestNormal,
                             eCollisionContactInfo* info) {
    const eTriangleAxes t{vertices, flags, meshFrame, bestOverlap, bestNormal, info};
    EdgeDirections(vertices, edges);
    // The box's projections as eBoxShape::ProjectBox makes them, its frame turned
    // once for the ten axes rather than once an axis.
    const lanes::Turned turned = lanes::Turn(frame.basis.X, frame.basis.Y, frame.basis.Z, frame.position);
    const lanes::Lanes half = lanes::LoadXyz(box->GetHalfExtents());
    auto project = [&](const mVec3& axis, float* lo, float* hi) {
        float c, r;
        lanes::ProjectTurnedBox(turned, half, axis, &c, &r);
        *lo = c - r;
        *hi = c + r;
    };
    auto test = [&](const mVec3& axis, unsigned int flag) {
        float lo, hi;
        project(axis, &lo, &hi);
        return t.Test(axis, axis.Dot(frame.position), lo, hi, flag);
    };
    const mVec3 n = plane.GetNormal();
    float lo, hi;
    project(n, &lo, &hi);
    if (!t.TestPlane(n, n.Dot(frame.position), lo, hi)) return false;

    const mVec3* rows[3] = {&frame.basis.X, &frame.basis.Y, &frame.basis.Z};
    for (int k = 0; k < 3; ++k)
        if (!t.Test(*rows[k], 0.5f * (rowMin[k] + rowMax[k]), rowMin[k], rowMax[k], ~0u)) return false;
    for (int i = 0; i < 3; ++i)
        for (const mVec3* row : rows) {
            const mVec3 axis = NormalizedCross(*row, edges[i]);
            if (axis.LengthSquared() != 0.0f && !test(axis, eTriangleAxes::Edge(i))) return false;
        }
    return true;
}

bool eCollision::SphereTriangle(const mVec3* vertices, mVec3* edges, unsigned int flags, const mPlane& plane,
                                const eSphereShape* sphere, const mOCS& frame, const mOCS& meshFrame,
                                float* bestOverlap, mVec3* bestNormal, eCollisionContactInfo* info) {
    const eTriangleAxes t{vertices, flags, meshFrame, bestOverlap, bestNormal, info};
    EdgeDirections(vertices, edges);
    const mVec3& c = frame.position;
    const float r = sphere->GetRadius();
    auto test = [&](const mVec3& axis, unsigned int flag) {
        if (axis.LengthSquared() == 0.0f) return true;
        const float centre = axis.Dot(c);
        return t.Test(axis, centre, centre - r, centre + r, flag);
    };
    const mVec3 n = plane.GetNormal();
    if (!t.TestPlane(n, n.Dot(c), n.Dot(c) - r, n.Dot(c) + r)) return false;
    for (int i = 0; i < 3; ++i) {
        mVec3 axis = vertices[i] - c;
        axis.Normalize();
        if (!test(axis, eTriangleAxes::Vertex(i))) return false;
    }
    for (int i = 0; i < 3; ++i)
        if (!test(EdgeNormalTowards(vertices[i], vertices[(i + 1) % 3], c), eTriangleAxes::Edge(i))) return false;
    return true;
}

bool eCollision::CapsuleTriangle(const mVec3* vertices, mVec3* edges, unsigned int flags, const mPlane& plane,
                                 const eCapsuleShape* capsule, const mOCS& frame, const mVec3* ends,
                                 const mOCS& meshFrame, float* bestOverlap, mVec3* bestNormal,
                                 eCollisionContactInfo* info) {
    const eTriangleAxes t{vertices, flags, meshFrame, bestOverlap, bestNormal, info};
    EdgeDirections(vertices, edges);
    auto project = [&](const mVec3& axis, float* lo, float* hi) {
        capsule->eCapsuleShape::GetProjectedMinMax(axis, frame, lo, hi);
        return axis.Dot(frame.position);
    };
    auto test = [&](const mVec3& axis, unsigned int flag) {
        if (axis.LengthSquared() == 0.0f) return true;
        float lo, hi;
        const float centre = project(axis, &lo, &hi);
        return t.Test(axis, centre, lo, hi, flag);
    };
    const mVec3 n = plane.GetNormal();
    float lo, hi;
    const float centre = project(n, &lo, &hi);
    if (!t.TestPlane(n, centre, lo, hi)) return false;

    for (int i = 0; i < 3; ++i) {
        mVec3 q;
        mLine::FindClosestPointOnSegment(ends[0], ends[1], vertices[i], &q);
        mVec3 axis = vertices[i] - q;
        axis.Normalize();
        if (!test(axis, eTriangleAxes::Vertex(i))) return false;
    }
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 2; ++k)
            if (!test(EdgeNormalTowards(vertices[i], vertices[(i + 1) % 3], ends[k]), eTriangleAxes::Edge(i)))
                return false;
    for (int i = 0; i < 3; ++i)
        if (!test(NormalizedCross(edges[i], frame.basis.Z), eTriangleAxes::Edge(i))) return false;
    return true;
}

bool eCollision::ConvexHullTriangle(const mVec3* vertices, mVec3* edges, unsigned int flags, const mPlane& plane,
                                    const eConvexHullShape* hull, const mOCS& frame, const mVec3* faceNormals,
                                    int faceNormalCount, const mVec3* edgeDirections, int edgeDirectionCount,
                                    const mOCS& meshFrame, float* bestOverlap, mVec3* bestNormal,
                                    eCollisionContactInfo* info) {
    const eTriangleAxes t{vertices, flags, meshFrame, bestOverlap, bestNormal, info};
    EdgeDirections(vertices, edges);
    auto test = [&](const mVec3& axis, unsigned int flag) {
        if (axis.LengthSquared() == 0.0f) return true;
        float lo, hi, centre;
        hull->GetProjectedMinMax(axis, frame, &lo, &hi, &centre);
        return t.Test(axis, centre, lo, hi, flag);
    };
    const mVec3 n = plane.GetNormal();
    float lo, hi, centre;
    hull->GetProjectedMinMax(n, frame, &lo, &hi, &centre);
    if (!t.TestPlane(n, centre, lo, hi)) return false;

    // The hull's own faces may always give the normal.
    for (int i = 0; i < faceNormalCount; ++i)
        if (!test(faceNormals[i], ~0u)) return false;
    for (int j = 0; j < edgeDirectionCount; ++j)
        for (int i = 0; i < 3; ++i)
            if (!test(NormalizedCross(edgeDirections[j], edges[i]), eTriangleAxes::Edge(i))) return false;
    return true;
}
