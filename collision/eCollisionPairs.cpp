// Separating-axis tests of the primitive pairs: each pair projects both shapes on
// its own list of candidate axes in a fixed order, stops at the first that parts
// them, and otherwise makes contacts along the axis of least overlap.
#include <cfloat>

#include "collision/eBoxShape.h"
#include "collision/eCapsuleShape.h"
#include "collision/eCollision.h"
#include "collision/eCollisionAxes.h"
#include "collision/eCollisionSupport.h"
#include "collision/eSphereShape.h"
#include "collision/eVectorLanes.h"
#include "math/mLine.h"

bool eCollision::TestAxis(float centreA, float minA, float maxA, float centreB, float minB, float maxB,
                          const mVec3& axis, float* bestOverlap, mVec3* bestNormal, eCollisionContactInfo* info,
                          const mBasis* toWorld) {
    const float o1 = maxA - minB;
    const float o2 = maxB - minA;
    if (o1 < 0.0f || o2 < 0.0f) {
        if (toWorld) {
            mVec3 world;
            world.Xform(axis, *toWorld);
            info->SetSeperationAxis(world);
        } else {
            info->SetSeperationAxis(axis);
        }
        return false;
    }
    if (!bestOverlap) return true;
    const float d = mMin(o1, o2);
    if (d < *bestOverlap) {
        *bestOverlap = d;
        if (centreA < centreB)
            *bestNormal = axis;
        else
            bestNormal->Negate(axis);
    }
    return true;
}

bool eCollision::TestSeperationAxis(float centreA, float minA, float maxA, float centreB, float minB, float maxB,
                                    const mVec3& axis, float* bestOverlap, mVec3* bestNormal,
                                    eCollisionContactInfo* info) {
    return TestAxis(centreA, minA, maxA, centreB, minB, maxB, axis, bestOverlap, bestNormal, info, nullptr);
}

bool eCollision::TestSeperationAxisNonCollidable(float centreA, float minA, float maxA, float centreB, float minB,
                                                 float maxB, const mVec3& axis, eCollisionContactInfo* info) {
    return TestAxis(centreA, minA, maxA, centreB, minB, maxB, axis, nullptr, nullptr, info, nullptr);
}

using eCollisionAxes::Cross;
using eCollisionAxes::Normalized;

namespace {

// One candidate axis for two placed shapes, their projections taken without a
// virtual call.
template <typename A, typename B>
struct AxisTest {
    const A* a;
    const B* b;
    const mOCS& frameA;
    const mOCS& frameB;
    eCollisionContactInfo* info;
    float best = FLT_MAX;
    mVec3 normal{0.0f, 0.0f, 0.0f};

    bool operator()(const mVec3& axis) {
        float minA, maxA, minB, maxB;
        a->A::GetProjectedMinMax(axis, frameA, &minA, &maxA);
        b->B::GetProjectedMinMax(axis, frameB, &minB, &maxB);
        return eCollision::TestSeperationAxis(axis.Dot(frameA.position), minA, maxA, axis.Dot(frameB.position), minB,
                                              maxB, axis, &best, &normal, info);
    }
    // Cross products and differences are normalised; an exact zero is skipped.
    bool TestUnlessZero(mVec3 axis) {
        if (axis.Normalize() == 0.0f) return true;
        return (*this)(axis);
    }

    // The features facing each other along the best normal make the contacts.
    bool Finish() {
        eCollisionSupport sa, sb;
        a->A::GetSupport(-normal, frameA, &sa);
        b->B::GetSupport(normal, frameB, &sb);
        eCollision::GenerateContacts(sa, sb, info, normal, false, mOCS::Identity());
        return true;
    }
};

// The box's axis towards a point: the face, edge or corner region the point lies
// in decides it; a point inside the box gets the box's third row.
mVec3 BoxPointAxis(const eBoxShape* box, const mOCS& frame, const mVec3& point) {
    const mBasis& basis = frame.basis;
    const mVec3* rows[3] = {&basis.X, &basis.Y, &basis.Z};
    const mVec3& e = box->GetHalfExtents();
    mVec3 c;
    c.XformInv(point, frame);
    int r[3];
    for (int k = 0; k < 3; ++k) r[k] = c[k] < -e[k] ? -1 : (c[k] > e[k] ? 1 : 0);
    if (r[0] == 0 && r[1] == 0) return basis.Z;
    if (r[0] == 0 && r[2] == 0) return basis.Y;
    if (r[1] == 0 && r[2] == 0) return basis.X;

    mVec3 q = frame.position;
    for (int k = 0; k < 3; ++k) q.AddScaled(*rows[k], r[k] * e[k]);
    int zero = -1;
    for (int k = 0; k < 3; ++k)
        if (r[k] == 0) zero = k;
    if (zero < 0) return Normalized(point - q);

    // Perpendicular to the edge, in the plane of the edge and the point.
    mVec3 q1, q0;
    q1.AddScaled(q, *rows[zero], e[zero]);
    q0.AddScaled(q, *rows[zero], -e[zero]);
    const mVec3 d = Normalized(q0 - q1);
    const mVec3 m = Cross(q1 - point, q0 - q1);
    return Normalized(Cross(m, d));
}

// The closest points of a segment and a box, in the box's space: the squared
// distance is a convex piecewise quadratic in the segment parameter, with its
// pieces bounded where a coordinate crosses a face plane.
void SegmentBoxClosest(const mVec3& a, const mVec3& b, const mVec3& e, mVec3* onSegment, mVec3* onBox) {
    const mVec3 d = b - a;
    float ts[8];
    int n = 0;
    ts[n++] = 0.0f;
    ts[n++] = 1.0f;
    for (int k = 0; k < 3; ++k) {
        if (d[k] == 0.0f) continue;
        for (float bound : {-e[k], e[k]}) {
            const float t = (bound - a[k]) / d[k];
            if (t > 0.0f && t < 1.0f) ts[n++] = t;
        }
    }
    for (int i = 1; i < n; ++i)
        for (int j = i; j > 0 && ts[j] < ts[j - 1]; --j) {
            const float t = ts[j];
            ts[j] = ts[j - 1];
            ts[j - 1] = t;
        }

    float bestT = 0.0f, bestDist = FLT_MAX;
    for (int i = 0; i + 1 < n; ++i) {
        const float t0 = ts[i], t1 = ts[i + 1];
        const float tm = 0.5f * (t0 + t1);
        float qa = 0.0f, qb = 0.0f;
        float bounds[3];
        bool clamped[3];
        for (int k = 0; k < 3; ++k) {
            const float s = a[k] + d[k] * tm;
            clamped[k] = s < -e[k] || s > e[k];
            bounds[k] = s < -e[k] ? -e[k] : e[k];
            if (clamped[k]) {
                qa += d[k] * d[k];
                qb += d[k] * (a[k] - bounds[k]);
            }
        }
        float t = qa > 0.0f ? -qb / qa : t0;
        t = mMax(t0, mMin(t1, t));
        float dist = 0.0f;
        for (int k = 0; k < 3; ++k) {
            if (!clamped[k]) continue;
            const float g = a[k] + d[k] * t - bounds[k];
            dist += g * g;
        }
        if (dist < bestDist) {
            bestDist = dist;
            bestT = t;
        }
    }
    onSegment->AddScaled(a, d, bestT);
    onBox->Clamp(*onSegment, -e, e);
}

}  // namespace

bool eCollision::SphereSphere(const eSphereShape* a, const eSphereShape* b, const mOCS& frameA, const mOCS& frameB,
                              eCollisionContactInfo* info) {
    AxisTest<eSphereShape, eSphereShape> test{a, b, frameA, frameB, info};
    if (!test(Normalized(frameB.position - frameA.position))) return false;
    return test.Finish();
}

namespace {

// Two boxes on up to fifteen axes: each frame is turned once rather than for every
// projection, and a box's centre projects in the same lanes as its reach.
struct BoxAxisTest : AxisTest<eBoxShape, eBoxShape> {
    BoxAxisTest(const eBoxShape* a, const eBoxShape* b, const mOCS& frameA, const mOCS& frameB,
                eCollisionContactInfo* info)
        : AxisTest<eBoxShape, eBoxShape>{a, b, frameA, frameB, info},
          turnedA(lanes::Turn(frameA.basis.X, frameA.basis.Y, frameA.basis.Z, frameA.position)),
          turnedB(lanes::Turn(frameB.basis.X, frameB.basis.Y, frameB.basis.Z, frameB.position)),
          halfA(lanes::LoadXyz(a->GetHalfExtents())),
          halfB(lanes::LoadXyz(b->GetHalfExtents())) {}

    // Eight of the nine edge axes (A's row by B's row, A's rows outer) four at a
    // time, each lane doing mVec3::Cross, Normalize and the projections' own
    // operations in their order; the tests then run in the usual order. Lane i of the
    // group pairs A's row at bits 2i of kRowsA with B's row at bits 2i of kRowsB.
    template <int kRowsA, int kRowsB>
    bool TestEdgeAxes() {
        const lanes::Lanes ax = _mm_shuffle_ps(turnedA.c0, turnedA.c0, kRowsA);
        const lanes::Lanes ay = _mm_shuffle_ps(turnedA.c1, turnedA.c1, kRowsA);
        const lanes::Lanes az = _mm_shuffle_ps(turnedA.c2, turnedA.c2, kRowsA);
        const lanes::Lanes bx = _mm_shuffle_ps(turnedB.c0, turnedB.c0, kRowsB);
        const lanes::Lanes by = _mm_shuffle_ps(turnedB.c1, turnedB.c1, kRowsB);
        const lanes::Lanes bz = _mm_shuffle_ps(turnedB.c2, turnedB.c2, kRowsB);
        lanes::Lanes nx, ny, nz;
        const int zero = NormalizedCrossLanes(ax, ay, az, bx, by, bz, &nx, &ny, &nz);
        alignas(16) float x[4], y[4], z[4];
        _mm_store_ps(x, nx);
        _mm_store_ps(y, ny);
        _mm_store_ps(z, nz);
        lanes::Lanes centreA, reachA, centreB, reachB;
        Project(turnedA, halfA, nx, ny, nz, &centreA, &reachA);
        Project(turnedB, halfB, nx, ny, nz, &centreB, &reachB);
        return TestLanes(centreA, reachA, centreB, reachB, 0xf & ~zero,
                         [&](int i) { return mVec3(x[i], y[i], z[i]); });
    }

    // The six face axes, A's rows then B's, projected four at a time and tested in
    // that order, each with its own row as the axis.
    bool TestFaceAxes() {
        const lanes::Turned& ta = turnedA;
        const lanes::Turned& tb = turnedB;
        // Lanes A.X, A.Y, A.Z, B.X of one component column, then B.Y, B.Z.
        auto first = [](lanes::Lanes a, lanes::Lanes b) {
            return _mm_shuffle_ps(a, _mm_shuffle_ps(a, b, _MM_SHUFFLE(0, 0, 2, 2)), _MM_SHUFFLE(2, 0, 1, 0));
        };
        auto second = [](lanes::Lanes b) { return _mm_shuffle_ps(b, b, _MM_SHUFFLE(2, 2, 2, 1)); };
        const mVec3* rows[6] = {&frameA.basis.X, &frameA.basis.Y, &frameA.basis.Z,
                                &frameB.basis.X, &frameB.basis.Y, &frameB.basis.Z};
        lanes::Lanes centreA, reachA, centreB, reachB;
        lanes::Lanes nx = first(ta.c0, tb.c0), ny = first(ta.c1, tb.c1), nz = first(ta.c2, tb.c2);
        Project(turnedA, halfA, nx, ny, nz, &centreA, &reachA);
        Project(turnedB, halfB, nx, ny, nz, &centreB, &reachB);
        if (!TestLanes(centreA, reachA, centreB, reachB, 0xf, [&](int i) -> const mVec3& { return *rows[i]; }))
            return false;
        // The last edge axis, A.Z x B.Z, rides in the two spare lanes: it is made and
        // projected here but tested after the other edge axes.
        const lanes::Lanes ax = _mm_shuffle_ps(ta.c0, ta.c0, _MM_SHUFFLE(2, 2, 2, 2));
        const lanes::Lanes ay = _mm_shuffle_ps(ta.c1, ta.c1, _MM_SHUFFLE(2, 2, 2, 2));
        const lanes::Lanes az = _mm_shuffle_ps(ta.c2, ta.c2, _MM_SHUFFLE(2, 2, 2, 2));
        const lanes::Lanes bx = _mm_shuffle_ps(tb.c0, tb.c0, _MM_SHUFFLE(2, 2, 2, 2));
        const lanes::Lanes by = _mm_shuffle_ps(tb.c1, tb.c1, _MM_SHUFFLE(2, 2, 2, 2));
        const lanes::Lanes bz = _mm_shuffle_ps(tb.c2, tb.c2, _MM_SHUFFLE(2, 2, 2, 2));
        lanes::Lanes ex, ey, ez;
        lastEdgeZero = NormalizedCrossLanes(ax, ay, az, bx, by, bz, &ex, &ey, &ez) & 1;
        lastEdge = mVec3(_mm_cvtss_f32(ex), _mm_cvtss_f32(ey), _mm_cvtss_f32(ez));
        nx = _mm_shuffle_ps(second(tb.c0), ex, _MM_SHUFFLE(0, 0, 1, 0));
        ny = _mm_shuffle_ps(second(tb.c1), ey, _MM_SHUFFLE(0, 0, 1, 0));
        nz = _mm_shuffle_ps(second(tb.c2), ez, _MM_SHUFFLE(0, 0, 1, 0));
        Project(turnedA, halfA, nx, ny, nz, &lastCentreA, &lastReachA);
        Project(turnedB, halfB, nx, ny, nz, &lastCentreB, &lastReachB);
        return TestLanes(lastCentreA, lastReachA, lastCentreB, lastReachB, 0x3,
                         [&](int i) -> const mVec3& { return *rows[4 + i]; });
    }

    // A.Z x B.Z, as TestFaceAxes made and projected it in its lane 2.
    bool TestLastEdgeAxis() {
        return TestLanes(lastCentreA, lastReachA, lastCentreB, lastReachB, lastEdgeZero ? 0 : 0x4,
                         [&](int) { return lastEdge; });
    }

    // a x b normalised, four pairs to the lanes as mVec3::Cross and Normalize; the
    // mask of the lanes whose cross product is zero (those lanes divide by one, as a
    // division by zero would trap, and are to be skipped).
    static int NormalizedCrossLanes(lanes::Lanes ax, lanes::Lanes ay, lanes::Lanes az, lanes::Lanes bx,
                                    lanes::Lanes by, lanes::Lanes bz, lanes::Lanes* nx, lanes::Lanes* ny,
                                    lanes::Lanes* nz) {
        const lanes::Lanes cx = _mm_sub_ps(_mm_mul_ps(ay, bz), _mm_mul_ps(az, by));
        const lanes::Lanes cy = _mm_sub_ps(_mm_mul_ps(az, bx), _mm_mul_ps(ax, bz));
        const lanes::Lanes cz = _mm_sub_ps(_mm_mul_ps(ax, by), _mm_mul_ps(ay, bx));
        const lanes::Lanes l2 = _mm_add_ps(_mm_add_ps(_mm_mul_ps(cx, cx), _mm_mul_ps(cy, cy)), _mm_mul_ps(cz, cz));
        const lanes::Lanes isZero = _mm_cmpeq_ps(l2, _mm_setzero_ps());
        const lanes::Lanes divisor = _mm_or_ps(_mm_andnot_ps(isZero, l2), _mm_and_ps(isZero, _mm_set1_ps(1.0f)));
        const lanes::Lanes inv = _mm_div_ps(_mm_set1_ps(1.0f), _mm_sqrt_ps(divisor));
        *nx = _mm_mul_ps(cx, inv);
        *ny = _mm_mul_ps(cy, inv);
        *nz = _mm_mul_ps(cz, inv);
        return _mm_movemask_ps(isZero);
    }

    // eCollision::TestSeperationAxis on the lanes set in `live`, in lane order, with
    // the interval arithmetic done in the lanes: the first lane that parts the pair
    // stores its axis (the overlaps before it no longer matter once the pair is
    // apart); otherwise each strictly smaller overlap takes the best, its normal
    // pointing from A to B. axis(i) gives lane i's axis.
    template <typename Axis>
    bool TestLanes(lanes::Lanes cA, lanes::Lanes rA, lanes::Lanes cB, lanes::Lanes rB, int live, Axis axis) {
        const lanes::Lanes minA = _mm_sub_ps(cA, rA), maxA = _mm_add_ps(cA, rA);
        const lanes::Lanes minB = _mm_sub_ps(cB, rB), maxB = _mm_add_ps(cB, rB);
        const lanes::Lanes o1 = _mm_sub_ps(maxA, minB), o2 = _mm_sub_ps(maxB, minA);
        const lanes::Lanes zero = _mm_setzero_ps();
        const int apart = _mm_movemask_ps(_mm_or_ps(_mm_cmplt_ps(o1, zero), _mm_cmplt_ps(o2, zero))) & live;
        if (apart) {
            info->SetSeperationAxis(axis(__builtin_ctz(static_cast<unsigned int>(apart))));
            return false;
        }
        // mMin's choice: the first unless it is not smaller.
        alignas(16) float overlap[4];
        _mm_store_ps(overlap, _mm_min_ps(o1, o2));
        const int aFirst = _mm_movemask_ps(_mm_cmplt_ps(cA, cB));
        for (unsigned int m = static_cast<unsigned int>(live); m != 0; m &= m - 1) {
            const int i = __builtin_ctz(m);
            if (overlap[i] < best) {
                best = overlap[i];
                if ((aFirst >> i) & 1)
                    normal = axis(i);
                else
                    normal.Negate(axis(i));
            }
        }
        return true;
    }

    // Four axes (lanes of nx, ny, nz) on one turned box: lanes::ProjectTurnedBox's
    // operations, an axis to a lane.
    static void Project(const lanes::Turned& t, lanes::Lanes h, lanes::Lanes nx, lanes::Lanes ny, lanes::Lanes nz,
                        lanes::Lanes* centre, lanes::Lanes* reach) {
        const lanes::Lanes abs = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
        lanes::Lanes dots[4];
        Dots<0>(t, nx, ny, nz, &dots[0]);
        Dots<1>(t, nx, ny, nz, &dots[1]);
        Dots<2>(t, nx, ny, nz, &dots[2]);
        Dots<3>(t, nx, ny, nz, &dots[3]);
        const lanes::Lanes m0 = _mm_mul_ps(_mm_and_ps(dots[0], abs), _mm_shuffle_ps(h, h, _MM_SHUFFLE(0, 0, 0, 0)));
        const lanes::Lanes m1 = _mm_mul_ps(_mm_and_ps(dots[1], abs), _mm_shuffle_ps(h, h, _MM_SHUFFLE(1, 1, 1, 1)));
        const lanes::Lanes m2 = _mm_mul_ps(_mm_and_ps(dots[2], abs), _mm_shuffle_ps(h, h, _MM_SHUFFLE(2, 2, 2, 2)));
        *reach = _mm_add_ps(_mm_add_ps(m0, m1), m2);
        *centre = dots[3];
    }
    // The axes dotted with the turned box's row k (k 3: its position).
    template <int k>
    static void Dots(const lanes::Turned& t, lanes::Lanes nx, lanes::Lanes ny, lanes::Lanes nz, lanes::Lanes* out) {
        constexpr int kSplat = _MM_SHUFFLE(k, k, k, k);
        *out = _mm_add_ps(_mm_add_ps(_mm_mul_ps(nx, _mm_shuffle_ps(t.c0, t.c0, kSplat)),
                                     _mm_mul_ps(ny, _mm_shuffle_ps(t.c1, t.c1, kSplat))),
                          _mm_mul_ps(nz, _mm_shuffle_ps(t.c2, t.c2, kSplat)));
    }

    lanes::Turned turnedA, turnedB;
    lanes::Lanes halfA, halfB;
    // The last edge axis and the projections of the face group that carries it.
    lanes::Lanes lastCentreA, lastReachA, lastCentreB, lastReachB;
    mVec3 lastEdge;
    bool lastEdgeZero = false;
};

}  // namespace

bool eCollision::BoxBox(const eBoxShape* a, const eBoxShape* b, const mOCS& frameA, const mOCS& frameB,
                        eCollisionContactInfo* info) {
    BoxAxisTest test(a, b, frameA, frameB, info);
    if (!test.TestFaceAxes()) return false;
    // A.X x (B.X, B.Y, B.Z), A.Y x B.X; A.Y x (B.Y, B.Z), A.Z x (B.X, B.Y); A.Z x B.Z.
    if (!test.TestEdgeAxes<_MM_SHUFFLE(1, 0, 0, 0), _MM_SHUFFLE(0, 2, 1, 0)>()) return false;
    if (!test.TestEdgeAxes<_MM_SHUFFLE(2, 2, 1, 1), _MM_SHUFFLE(1, 0, 2, 1)>()) return false;
    if (!test.TestLastEdgeAxis()) return false;
    return test.Finish();
}

bool eCollision::BoxSphere(const eBoxShape* a, const eSphereShape* b, const mOCS& frameA, const mOCS& frameB,
                           eCollisionContactInfo* info) {
    AxisTest<eBoxShape, eSphereShape> test{a, b, frameA, frameB, info};
    if (!test(BoxPointAxis(a, frameA, frameB.position))) return false;
    return test.Finish();
}

bool eCollision::BoxCapsule(const eBoxShape* a, const eCapsuleShape* b, const mOCS& frameA, const mOCS& frameB,
                            eCollisionContactInfo* info) {
    AxisTest<eBoxShape, eCapsuleShape> test{a, b, frameA, frameB, info};
    const mVec3& z = frameB.basis.Z;
    const mVec3* rows[3] = {&frameA.basis.X, &frameA.basis.Y, &frameA.basis.Z};
    for (const mVec3* r : rows)
        if (!test.TestUnlessZero(Cross(*r, z))) return false;
    mVec3 ends[2];
    ends[0].AddScaled(frameB.position, z, b->GetHalfLength());
    ends[1].AddScaled(frameB.position, z, -b->GetHalfLength());
    for (const mVec3& end : ends)
        if (!test(BoxPointAxis(a, frameA, end))) return false;

    // The five axes miss the pairs parted across a box edge or corner from the
    // segment's middle: the direction between the closest points settles those.
    mVec3 localA, localB, onSegment, onBox;
    localA.XformInv(ends[0], frameA);
    localB.XformInv(ends[1], frameA);
    SegmentBoxClosest(localA, localB, a->GetHalfExtents(), &onSegment, &onBox);
    mVec3 axis;
    axis.Xform(onBox - onSegment, frameA.basis);
    if (!test.TestUnlessZero(axis)) return false;
    return test.Finish();
}

bool eCollision::CapsuleCapsule(const eCapsuleShape* a, const eCapsuleShape* b, const mOCS& frameA, const mOCS& frameB,
                                eCollisionContactInfo* info) {
    AxisTest<eCapsuleShape, eCapsuleShape> test{a, b, frameA, frameB, info};
    const mVec3& za = frameA.basis.Z;
    const mVec3& zb = frameB.basis.Z;
    if (!test.TestUnlessZero(Cross(za, zb))) return false;

    mVec3 a0, a1, b0, b1;
    a0.AddScaled(frameA.position, za, a->GetHalfLength());
    a1.AddScaled(frameA.position, za, -a->GetHalfLength());
    b0.AddScaled(frameB.position, zb, b->GetHalfLength());
    b1.AddScaled(frameB.position, zb, -b->GetHalfLength());
    mVec3 q[4];
    mLine::FindClosestPointOnSegment(a0, a1, b0, &q[0]);
    mLine::FindClosestPointOnSegment(a0, a1, b1, &q[1]);
    mLine::FindClosestPointOnSegment(b0, b1, a0, &q[2]);
    mLine::FindClosestPointOnSegment(b0, b1, a1, &q[3]);
    const mVec3 candidates[4] = {q[0] - b0, q[1] - b1, q[2] - a0, q[3] - a1};
    int winner = 0;
    for (int i = 1; i < 4; ++i)
        if (candidates[i].LengthSquared() < candidates[winner].LengthSquared()) winner = i;
    // Segments that meet give no direction to push along.
    if (candidates[winner].LengthSquared() == 0.0f) return false;
    if (!test(Normalized(candidates[winner]))) return false;
    return test.Finish();
}

bool eCollision::SphereCapsule(const eSphereShape* a, const eCapsuleShape* b, const mOCS& frameA, const mOCS& frameB,
                               eCollisionContactInfo* info) {
    AxisTest<eSphereShape, eCapsuleShape> test{a, b, frameA, frameB, info};
    const mVec3& z = frameB.basis.Z;
    mVec3 top, bottom, closest;
    top.AddScaled(frameB.position, z, b->GetHalfLength());
    bottom.AddScaled(frameB.position, z, -b->GetHalfLength());
    mLine::FindClosestPointOnSegment(top, bottom, frameA.position, &closest);
    if (!test(Normalized(closest - frameA.position))) return false;
    if (!test(z)) return false;
    return test.Finish();
}
