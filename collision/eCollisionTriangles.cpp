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
    const lanes::Lanes zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f), three = _mm_set1_ps(3.0f);
    // The edge directions as EdgeDirections makes them, the three edges in lanes 0 to
    // 2 (lane 3 repeats edge 0): each lane does the subtraction and Normalize.
    lanes::Lanes edgeX, edgeY, edgeZ;
    {
        const lanes::Turned v = lanes::Turn(vertices[0], vertices[1], vertices[2], vertices[0]);
        const lanes::Lanes dx = _mm_sub_ps(_mm_shuffle_ps(v.c0, v.c0, _MM_SHUFFLE(1, 0, 2, 1)), v.c0);
        const lanes::Lanes dy = _mm_sub_ps(_mm_shuffle_ps(v.c1, v.c1, _MM_SHUFFLE(1, 0, 2, 1)), v.c1);
        const lanes::Lanes dz = _mm_sub_ps(_mm_shuffle_ps(v.c2, v.c2, _MM_SHUFFLE(1, 0, 2, 1)), v.c2);
        const lanes::Lanes l2 = _mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)), _mm_mul_ps(dz, dz));
        // A zero length stays unscaled: its lane divides by one, as a division by
        // zero would trap.
        const lanes::Lanes isZero = _mm_cmpeq_ps(l2, zero);
        const lanes::Lanes divisor = _mm_or_ps(_mm_andnot_ps(isZero, l2), _mm_and_ps(isZero, one));
        const lanes::Lanes inv = _mm_div_ps(one, _mm_sqrt_ps(divisor));
        edgeX = _mm_mul_ps(dx, inv);
        edgeY = _mm_mul_ps(dy, inv);
        edgeZ = _mm_mul_ps(dz, inv);
        alignas(16) float ex[4], ey[4], ez[4];
        _mm_store_ps(ex, edgeX);
        _mm_store_ps(ey, edgeY);
        _mm_store_ps(ez, edgeZ);
        for (int i = 0; i < 3; ++i) edges[i] = mVec3(ex[i], ey[i], ez[i]);
    }
    // The box's projections as eBoxShape::ProjectBox makes them, its frame turned
    // once for the thirteen axes rather than once an axis.
    const lanes::Turned turned = lanes::Turn(frame.basis.X, frame.basis.Y, frame.basis.Z, frame.position);
    const lanes::Lanes half = lanes::LoadXyz(box->GetHalfExtents());
    const lanes::Lanes absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    auto dot = [](lanes::Lanes x, lanes::Lanes y, lanes::Lanes z, const lanes::Lanes* r) {
        return _mm_add_ps(_mm_add_ps(_mm_mul_ps(x, r[0]), _mm_mul_ps(y, r[1])), _mm_mul_ps(z, r[2]));
    };
    const lanes::Lanes vertex[3][3] = {
        {_mm_set1_ps(vertices[0].x), _mm_set1_ps(vertices[0].y), _mm_set1_ps(vertices[0].z)},
        {_mm_set1_ps(vertices[1].x), _mm_set1_ps(vertices[1].y), _mm_set1_ps(vertices[1].z)},
        {_mm_set1_ps(vertices[2].x), _mm_set1_ps(vertices[2].y), _mm_set1_ps(vertices[2].z)},
    };

    // Lanes 1 to 3 hold eTriangleAxes::Test's arithmetic on the box's rows; lane 0
    // the plane normal, on which the triangle is one value. In order: the first lane
    // that parts the pair stores its axis after the overlaps before it have each had
    // their chance at the best; the plane may always become the normal, a row when
    // any flag is set.
    {
        const mVec3 n = plane.GetNormal();
        const mVec3* axes[4] = {&n, &frame.basis.X, &frame.basis.Y, &frame.basis.Z};
        float c, r;
        lanes::ProjectTurnedBox(turned, half, n, &c, &r);
        const lanes::Lanes minA = _mm_setr_ps(c - r, rowMin[0], rowMin[1], rowMin[2]);
        const lanes::Lanes maxA = _mm_setr_ps(c + r, rowMax[0], rowMax[1], rowMax[2]);
        const lanes::Lanes centreA = _mm_setr_ps(c, 0.5f * (rowMin[0] + rowMax[0]), 0.5f * (rowMin[1] + rowMax[1]),
                                                 0.5f * (rowMin[2] + rowMax[2]));
        const lanes::Lanes nx = _mm_setr_ps(n.x, frame.basis.X.x, frame.basis.Y.x, frame.basis.Z.x);
        const lanes::Lanes ny = _mm_setr_ps(n.y, frame.basis.X.y, frame.basis.Y.y, frame.basis.Z.y);
        const lanes::Lanes nz = _mm_setr_ps(n.z, frame.basis.X.z, frame.basis.Y.z, frame.basis.Z.z);
        const lanes::Lanes p0 = dot(nx, ny, nz, vertex[0]), p1 = dot(nx, ny, nz, vertex[1]),
                           p2 = dot(nx, ny, nz, vertex[2]);
        const lanes::Lanes plane0 = _mm_castsi128_ps(_mm_setr_epi32(-1, 0, 0, 0));
        auto pick = [&](lanes::Lanes rows) { return _mm_or_ps(_mm_and_ps(plane0, p0), _mm_andnot_ps(plane0, rows)); };
        const lanes::Lanes lo = _mm_min_ps(p0, _mm_min_ps(p1, p2));
        const lanes::Lanes hi = _mm_max_ps(p0, _mm_max_ps(p1, p2));
        const lanes::Lanes mid = _mm_max_ps(lo, _mm_min_ps(hi, _mm_div_ps(_mm_add_ps(_mm_add_ps(p0, p1), p2), three)));
        const lanes::Lanes minB = pick(lo), maxB = pick(hi), centreB = pick(mid);
        const lanes::Lanes o1 = _mm_sub_ps(maxA, minB), o2 = _mm_sub_ps(maxB, minA);
        const unsigned int apart =
            static_cast<unsigned int>(_mm_movemask_ps(_mm_or_ps(_mm_cmplt_ps(o1, zero), _mm_cmplt_ps(o2, zero))));
        const unsigned int first = static_cast<unsigned int>(_mm_movemask_ps(_mm_cmplt_ps(centreA, centreB)));
        alignas(16) float overlap[4];
        _mm_store_ps(overlap, _mm_min_ps(o1, o2));
        const int stop = apart ? __builtin_ctz(apart) : 4;
        const unsigned int collidable = flags ? 0xfu : 0x1u;
        for (unsigned int m = collidable & ((1u << stop) - 1); m != 0; m &= m - 1) {
            const int i = __builtin_ctz(m);
            if (overlap[i] < *bestOverlap) {
                *bestOverlap = overlap[i];
                if ((first >> i) & 1)
                    *bestNormal = *axes[i];
                else
                    bestNormal->Negate(*axes[i]);
            }
        }
        if (apart) {
            mVec3 world;
            world.Xform(*axes[stop], meshFrame.basis);
            info->SetSeperationAxis(world);
            return false;
        }
    }

    // The nine edge axes (each edge by the box's rows X, Y, Z, the edges outer) four
    // at a time: each lane does NormalizedCross and both projections with the scalar
    // code's operations in their order (the box's as lanes::ProjectTurnedBox, the
    // triangle's as eTriangleAxes::Test); the tests then run one by one in order.
    alignas(16) float ax[12], ay[12], az[12], overlap[12];
    // Bit i: axis i is not zero, parts the pair, has the box's centre first.
    unsigned int live = 0, apart = 0, boxFirst = 0;
    {
        const lanes::Lanes c0 = turned.c0, c1 = turned.c1, c2 = turned.c2;
        // Component c of the box's row k (3: its position) in every lane.
        const lanes::Lanes row[4][3] = {
            {_mm_shuffle_ps(c0, c0, 0x00), _mm_shuffle_ps(c1, c1, 0x00), _mm_shuffle_ps(c2, c2, 0x00)},
            {_mm_shuffle_ps(c0, c0, 0x55), _mm_shuffle_ps(c1, c1, 0x55), _mm_shuffle_ps(c2, c2, 0x55)},
            {_mm_shuffle_ps(c0, c0, 0xaa), _mm_shuffle_ps(c1, c1, 0xaa), _mm_shuffle_ps(c2, c2, 0xaa)},
            {_mm_shuffle_ps(c0, c0, 0xff), _mm_shuffle_ps(c1, c1, 0xff), _mm_shuffle_ps(c2, c2, 0xff)},
        };
        const lanes::Lanes hx = _mm_shuffle_ps(half, half, 0x00), hy = _mm_shuffle_ps(half, half, 0x55),
                           hz = _mm_shuffle_ps(half, half, 0xaa);
        // The rows of the groups' lanes: X, Y, Z, X, then Y, Z, X, Y, then Z.
        const lanes::Lanes rowLanes[3][3] = {
            {_mm_shuffle_ps(c0, c0, _MM_SHUFFLE(0, 2, 1, 0)), _mm_shuffle_ps(c1, c1, _MM_SHUFFLE(0, 2, 1, 0)),
             _mm_shuffle_ps(c2, c2, _MM_SHUFFLE(0, 2, 1, 0))},
            {_mm_shuffle_ps(c0, c0, _MM_SHUFFLE(1, 0, 2, 1)), _mm_shuffle_ps(c1, c1, _MM_SHUFFLE(1, 0, 2, 1)),
             _mm_shuffle_ps(c2, c2, _MM_SHUFFLE(1, 0, 2, 1))},
            {_mm_shuffle_ps(c0, c0, _MM_SHUFFLE(2, 2, 2, 2)), _mm_shuffle_ps(c1, c1, _MM_SHUFFLE(2, 2, 2, 2)),
             _mm_shuffle_ps(c2, c2, _MM_SHUFFLE(2, 2, 2, 2))},
        };
        // The edges of the groups' lanes: 0, 0, 0, 1, then 1, 1, 2, 2, then 2.
        const lanes::Lanes edgeLanes[3][3] = {
            {_mm_shuffle_ps(edgeX, edgeX, _MM_SHUFFLE(1, 0, 0, 0)),
             _mm_shuffle_ps(edgeY, edgeY, _MM_SHUFFLE(1, 0, 0, 0)),
             _mm_shuffle_ps(edgeZ, edgeZ, _MM_SHUFFLE(1, 0, 0, 0))},
            {_mm_shuffle_ps(edgeX, edgeX, _MM_SHUFFLE(2, 2, 1, 1)),
             _mm_shuffle_ps(edgeY, edgeY, _MM_SHUFFLE(2, 2, 1, 1)),
             _mm_shuffle_ps(edgeZ, edgeZ, _MM_SHUFFLE(2, 2, 1, 1))},
            {_mm_shuffle_ps(edgeX, edgeX, _MM_SHUFFLE(2, 2, 2, 2)),
             _mm_shuffle_ps(edgeY, edgeY, _MM_SHUFFLE(2, 2, 2, 2)),
             _mm_shuffle_ps(edgeZ, edgeZ, _MM_SHUFFLE(2, 2, 2, 2))},
        };
        for (int g = 0; g < 3; ++g) {
            const lanes::Lanes rx = rowLanes[g][0], ry = rowLanes[g][1], rz = rowLanes[g][2];
            const lanes::Lanes ex = edgeLanes[g][0], ey = edgeLanes[g][1], ez = edgeLanes[g][2];
            const lanes::Lanes cx = _mm_sub_ps(_mm_mul_ps(ry, ez), _mm_mul_ps(rz, ey));
            const lanes::Lanes cy = _mm_sub_ps(_mm_mul_ps(rz, ex), _mm_mul_ps(rx, ez));
            const lanes::Lanes cz = _mm_sub_ps(_mm_mul_ps(rx, ey), _mm_mul_ps(ry, ex));
            const lanes::Lanes l2 = _mm_add_ps(_mm_add_ps(_mm_mul_ps(cx, cx), _mm_mul_ps(cy, cy)), _mm_mul_ps(cz, cz));
            // A zero length stays unscaled, as Normalize leaves it: its lane divides by
            // one, as a division by zero would trap.
            const lanes::Lanes isZero = _mm_cmpeq_ps(l2, zero);
            const lanes::Lanes divisor = _mm_or_ps(_mm_andnot_ps(isZero, l2), _mm_and_ps(isZero, one));
            const lanes::Lanes inv = _mm_div_ps(one, _mm_sqrt_ps(divisor));
            const lanes::Lanes nx = _mm_mul_ps(cx, inv), ny = _mm_mul_ps(cy, inv), nz = _mm_mul_ps(cz, inv);
            _mm_store_ps(ax + 4 * g, nx);
            _mm_store_ps(ay + 4 * g, ny);
            _mm_store_ps(az + 4 * g, nz);
            const lanes::Lanes lengthSq =
                _mm_add_ps(_mm_add_ps(_mm_mul_ps(nx, nx), _mm_mul_ps(ny, ny)), _mm_mul_ps(nz, nz));
            live |= static_cast<unsigned int>(_mm_movemask_ps(_mm_cmpneq_ps(lengthSq, zero))) << (4 * g);

            const lanes::Lanes m0 = _mm_mul_ps(_mm_and_ps(dot(nx, ny, nz, row[0]), absMask), hx);
            const lanes::Lanes m1 = _mm_mul_ps(_mm_and_ps(dot(nx, ny, nz, row[1]), absMask), hy);
            const lanes::Lanes m2 = _mm_mul_ps(_mm_and_ps(dot(nx, ny, nz, row[2]), absMask), hz);
            const lanes::Lanes boxReach = _mm_add_ps(_mm_add_ps(m0, m1), m2);
            const lanes::Lanes boxMid = dot(nx, ny, nz, row[3]);

            const lanes::Lanes p0 = dot(nx, ny, nz, vertex[0]), p1 = dot(nx, ny, nz, vertex[1]),
                               p2 = dot(nx, ny, nz, vertex[2]);
            // mMin and mMax: the first unless it is not smaller (larger).
            const lanes::Lanes lo = _mm_min_ps(p0, _mm_min_ps(p1, p2));
            const lanes::Lanes hi = _mm_max_ps(p0, _mm_max_ps(p1, p2));
            const lanes::Lanes triMid =
                _mm_max_ps(lo, _mm_min_ps(hi, _mm_div_ps(_mm_add_ps(_mm_add_ps(p0, p1), p2), three)));
            // eCollision::TestAxis's interval arithmetic, an axis to a lane.
            const lanes::Lanes o1 = _mm_sub_ps(_mm_add_ps(boxMid, boxReach), lo);
            const lanes::Lanes o2 = _mm_sub_ps(hi, _mm_sub_ps(boxMid, boxReach));
            const lanes::Lanes parted = _mm_or_ps(_mm_cmplt_ps(o1, zero), _mm_cmplt_ps(o2, zero));
            apart |= static_cast<unsigned int>(_mm_movemask_ps(parted)) << (4 * g);
            boxFirst |= static_cast<unsigned int>(_mm_movemask_ps(_mm_cmplt_ps(boxMid, triMid))) << (4 * g);
            _mm_store_ps(overlap + 4 * g, _mm_min_ps(o1, o2));
        }
    }
    // In axis order as TestAxis would take them: the overlaps of the collidable axes
    // before the first that parts the pair may each become the best; that one then
    // stores its axis, turned into world space.
    live &= 0x1ffu;
    apart &= live;
    const int stop = apart ? __builtin_ctz(apart) : 9;
    unsigned int collidable = 0;
    for (int i = 0; i < 3; ++i)
        if (flags & eTriangleAxes::Edge(i)) collidable |= 7u << (3 * i);
    for (unsigned int m = live & collidable & ((1u << stop) - 1); m != 0; m &= m - 1) {
        const int i = __builtin_ctz(m);
        if (overlap[i] < *bestOverlap) {
            *bestOverlap = overlap[i];
            const mVec3 axis(ax[i], ay[i], az[i]);
            if ((boxFirst >> i) & 1)
                *bestNormal = axis;
            else
                bestNormal->Negate(axis);
        }
    }
    if (apart) {
        mVec3 world;
        world.Xform(mVec3(ax[stop], ay[stop], az[stop]), meshFrame.basis);
        info->SetSeperationAxis(world);
        return false;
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
