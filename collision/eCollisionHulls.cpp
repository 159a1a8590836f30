// Separating-axis tests of a box, sphere, capsule or hull against a convex hull,
// worked in the hull's space with its own face normals and edge directions.
#include <cfloat>
#include <type_traits>

#include "collision/eBoxShape.h"
#include "collision/eCapsuleShape.h"
#include "collision/eCollision.h"
#include "collision/eCollisionAxes.h"
#include "collision/eCollisionSupport.h"
#include "collision/eConvexHullShape.h"
#include "collision/eSphereShape.h"
#include "math/mLine.h"

using eCollisionAxes::EdgeNormalTowards;
using eCollisionAxes::Normalized;
using eCollisionAxes::NormalizedCross;

// One candidate axis (in the hull's space) for shape A placed in the hull's space
// against hull B; a parting axis is stored turned by the hull's world frame.
template <typename A>
struct eHullAxes {
    const A* a;
    const mOCS& frameA;  // A in the hull's space
    const eConvexHullShape* hull;
    const mOCS& hullFrame;  // the hull in the world
    eCollisionContactInfo* info;
    float best = FLT_MAX;
    mVec3 normal{0.0f, 0.0f, 0.0f};

    bool operator()(const mVec3& axis) {
        float minA, maxA, centreA, minB, maxB;
        if constexpr (std::is_same_v<A, eConvexHullShape>) {
            a->GetProjectedMinMax(axis, frameA, &minA, &maxA, &centreA);
        } else {
            a->A::GetProjectedMinMax(axis, frameA, &minA, &maxA);
            centreA = axis.Dot(frameA.position);
        }
        hull->GetLocalProjectedMinMax(axis, &minB, &maxB);
        return eCollision::TestAxis(centreA, minA, maxA, axis.Dot(hull->GetCenterOfCollision()), minB, maxB, axis,
                                    &best, &normal, info, &hullFrame.basis);
    }
    // Every hull routine skips a candidate of length exactly 0.
    bool TestUnlessZero(const mVec3& axis) { return axis.LengthSquared() == 0.0f || (*this)(axis); }

    bool FaceNormals() {
        for (int i = 0; i < hull->GetFaceNormalCount(); ++i) {
            mVec3 n;
            hull->GetLocalFaceNormal(i, &n);
            if (!TestUnlessZero(n)) return false;
        }
        return true;
    }
    // The cross products of one direction with every hull edge direction.
    bool CrossEdges(const mVec3& d) {
        for (int j = 0; j < hull->GetEdgeNormalCount(); ++j) {
            mVec3 e;
            hull->GetLocalEdgeNormal(j, &e);
            if (!TestUnlessZero(NormalizedCross(d, e))) return false;
        }
        return true;
    }
    // For every hull edge, the axis across it towards p.
    bool EdgesTowards(const mVec3& p) {
        for (int i = 0; i < hull->GetEdgeCount(); ++i) {
            const eConvexHullShape::ePolyEdge& e = hull->GetEdge(i);
            if (!TestUnlessZero(EdgeNormalTowards(hull->GetVertex(e.a), hull->GetVertex(e.b), p))) return false;
        }
        return true;
    }

    // The features facing each other along the best normal, made in the hull's space
    // and moved into the world.
    bool Finish() {
        eCollisionSupport sa, sb;
        a->A::GetSupport(-normal, frameA, &sa);
        hull->GetLocalSupport(normal, &sb);
        eCollision::GenerateContacts(sa, sb, info, normal, true, hullFrame);
        return true;
    }
};

namespace {

// Shape A's frame in the hull's space.
mOCS InHullSpace(const mOCS& frameA, const mOCS& hullFrame) {
    mOCS rel;
    rel.XformInv(frameA, hullFrame);
    return rel;
}

}  // namespace

bool eCollision::BoxConvexHull(const eBoxShape* a, const eConvexHullShape* b, const mOCS& frameA, const mOCS& frameB,
                               eCollisionContactInfo* info) {
    const int faces = b->GetFaceNormalCount(), edges = b->GetEdgeNormalCount();
    if (3 * (edges + 1) + faces > 24) return GenericConvexCollide(a, b, frameA, frameB, info);
    const mOCS rel = InHullSpace(frameA, frameB);
    eHullAxes<eBoxShape> test{a, rel, b, frameB, info};
    const mVec3* rows[3] = {&rel.basis.X, &rel.basis.Y, &rel.basis.Z};
    for (const mVec3* r : rows)
        if (!test(*r)) return false;
    if (!test.FaceNormals()) return false;
    for (const mVec3* r : rows)
        if (!test.CrossEdges(*r)) return false;
    return test.Finish();
}

bool eCollision::SphereConvexHull(const eSphereShape* a, const eConvexHullShape* b, const mOCS& frameA,
                                  const mOCS& frameB, eCollisionContactInfo* info) {
    const mOCS rel = InHullSpace(frameA, frameB);
    eHullAxes<eSphereShape> test{a, rel, b, frameB, info};
    const mVec3& c = rel.position;
    if (!test.FaceNormals() || !test.EdgesTowards(c)) return false;
    for (int i = 0; i < b->GetVertexCount(); ++i)
        if (!test.TestUnlessZero(Normalized(c - b->GetVertex(i)))) return false;
    return test.Finish();
}

bool eCollision::CapsuleConvexHull(const eCapsuleShape* a, const eConvexHullShape* b, const mOCS& frameA,
                                   const mOCS& frameB, eCollisionContactInfo* info) {
    const int faces = b->GetFaceNormalCount(), edges = b->GetEdgeNormalCount(), vertices = b->GetVertexCount();
    if (3 * edges + vertices + faces > 24) return GenericConvexCollide(a, b, frameA, frameB, info);
    const mOCS rel = InHullSpace(frameA, frameB);
    eHullAxes<eCapsuleShape> test{a, rel, b, frameB, info};
    const mVec3& z = rel.basis.Z;
    mVec3 ends[2];
    ends[0].AddScaled(rel.position, z, a->GetHalfLength());
    ends[1].AddScaled(rel.position, z, -a->GetHalfLength());
    if (!test.FaceNormals() || !test.CrossEdges(z)) return false;
    for (int i = 0; i < vertices; ++i) {
        mVec3 closest;
        mLine::FindClosestPointOnSegment(ends[0], ends[1], b->GetVertex(i), &closest);
        if (!test.TestUnlessZero(Normalized(b->GetVertex(i) - closest))) return false;
    }
    for (const mVec3& end : ends)
        if (!test.EdgesTowards(end)) return false;
    return test.Finish();
}

bool eCollision::ConvexHullConvexHull(const eConvexHullShape* a, const eConvexHullShape* b, const mOCS& frameA,
                                      const mOCS& frameB, eCollisionContactInfo* info) {
    const int facesA = a->GetFaceNormalCount(), edgesA = a->GetEdgeNormalCount();
    if (facesA + b->GetFaceNormalCount() + edgesA * b->GetEdgeNormalCount() > 24)
        return GenericConvexCollide(a, b, frameA, frameB, info);
    // In B's space.
    const mOCS rel = InHullSpace(frameA, frameB);
    eHullAxes<eConvexHullShape> test{a, rel, b, frameB, info};
    for (int i = 0; i < facesA; ++i) {
        mVec3 n;
        a->GetFaceNormal(i, rel, &n);
        if (!test.TestUnlessZero(n)) return false;
    }
    if (!test.FaceNormals()) return false;
    for (int i = 0; i < edgesA; ++i) {
        mVec3 e;
        a->GetEdgeNormal(i, rel, &e);
        if (!test.CrossEdges(e)) return false;
    }
    return test.Finish();
}
