// B-spline, Bezier and Hermite evaluation, the Bezier fitter, the closest-point search
// on a Hermite segment and the cardinal spline over orientations.
#include "math/mSpline.h"

#include <cfloat>
#include <cstring>

#include "math/mLine.h"

namespace {

// Scales the B-spline weights, and also the turn angles in CardinalBasisSpline.
constexpr float kOneSixth = 0.16666667f;
// Closest-point search: samples a quarter of the bracket apart, the next bracket
// three quarters of a step either side of the best sample.
constexpr float kSearchStep = 0.25f;
// Unless an end of 0..1 clips it, a new bracket is 1.5 steps wide, 0.375 of the old one. A best
// sample at 0.5 in the first pass gives 0.3125 to 0.6875.
constexpr float kSearchBracket = 0.75f;
// Compared with a squared distance, so the search stops once neighbouring samples lie less than
// 0.005 apart.
constexpr float kSearchStopDistSq = 2.5e-5f;
// Upper bound on the passes. A NaN distance never passes the stop test, so this is what ends the
// loop then.
constexpr int kSearchPasses = 50;

// The stride counts bytes, hence the char pointer. There is no range check here; callers clamp the
// index first.
const char* At(const void* base, int i, int strideBytes) {
    return static_cast<const char*>(base) + static_cast<long>(i) * strideBytes;
}

// Three floats from wherever the stride puts them; the element may be packed.
mVec3 Point(const mVec3* base, int i, int strideBytes) {
    float f[3];
    // Copies exactly twelve bytes, so the last element of a packed array is not read past its end.
    memcpy(f, At(base, i, strideBytes), sizeof f);
    return mVec3(f[0], f[1], f[2]);
}

float Float(const float* base, int i, int strideBytes) {
    float f;
    memcpy(&f, At(base, i, strideBytes), sizeof f);
    return f;
}

mQuat Quat(const mQuat* base, int i, int strideBytes) {
    mQuat q;
    // Copies a whole mQuat, so unlike a point each element must provide sizeof(mQuat) readable
    // bytes.
    memcpy(static_cast<void*>(&q), At(base, i, strideBytes), sizeof q);
    return q;
}

mBasis Basis(const mBasis* base, int i, int strideBytes) {
    mBasis b;
    memcpy(static_cast<void*>(&b), At(base, i, strideBytes), sizeof b);
    return b;
}

// The segment a global parameter falls in, and the fraction within it; the very
// end is the last segment at fraction 1. Needs at least two points.
void TangentSegment(float t, int count, int* i, float* f) {
    // With 4 points, t = 2.5 gives segment 2 at 0.5, and t = -1 gives segment 0 at 0.
    const float tc = mClamp(t, 0.0f, static_cast<float>(count - 1));
    *i = static_cast<int>(tc);
    *f = tc - static_cast<float>(*i);
    // With 4 points, t = 3 first gives index 3, but the segments are only 0 to 2; it becomes
    // segment 2 at fraction 1. Without this step the callers would read the tangent arrays one
    // past their last segment.
    if (*i == count - 1) {
        *i = count - 2;
        *f = 1.0f;
    }
}

}  // namespace

// --- mBSpline ----------------------------------------------------------------------------------

void mBSpline::EvaluateBasis(float t, float w[4]) {
    // The four weights sum to 1. At t = 0 they are 1/6, 4/6, 1/6, 0 and at t = 1 they are 0, 1/6,
    // 4/6, 1/6, so the end of one span is the start of the next.
    const float u = 1.0f - t;
    const float t2 = t * t;
    const float t3 = t2 * t;
    w[0] = u * u * u * kOneSixth;
    w[1] = (4.0f + 3.0f * t3 - 6.0f * t2) * kOneSixth;
    w[2] = (1.0f + 3.0f * t + 3.0f * t2 - 3.0f * t3) * kOneSixth;
    w[3] = t3 * kOneSixth;
}

void mBSpline::Interpolate(int i, float t, const mVec3* points, int count, int strideBytes, mVec3* out) {
    float w[4];
    EvaluateBasis(t, w);
    Interpolate(i, w, points, count, strideBytes, out);
}

void mBSpline::Interpolate(int i, const float w[4], const mVec3* points, int count, int strideBytes, mVec3* out) {
    // Clamping to [0, count - 1] would give index -1 for an empty array.
    if (count <= 0) return;
    // Ignores the weights, so a caller's w that does not sum to 1 cannot scale a lone point.
    if (count == 1) {
        *out = Point(points, 0, strideBytes);
        return;
    }
    // Clamping repeats the end points: with 5 points, i = 0 uses 0, 0, 0, 1, which at t = 0 puts
    // the curve on point 0. Letting i run on to count, at t = 1, brings it to the last point. The
    // sum is local, so out may be one of the points.
    mVec3 sum(0.0f, 0.0f, 0.0f);
    for (int k = 0; k < 4; ++k) sum.AddScaled(Point(points, mClamp(i - 2 + k, 0, count - 1), strideBytes), w[k]);
    *out = sum;
}

// --- mBezierCurve ------------------------------------------------------------------------------

void mBezierCurve::Bezier3Float(float t, const float* values, int strideBytes, float* out) {
    // Bernstein weights. t is not clamped, so values outside 0..1 extrapolate.
    const float u = 1.0f - t;
    const float b0 = u * u * u;
    const float b1 = 3.0f * t * u * u;
    const float b2 = 3.0f * t * t * u;
    const float b3 = t * t * t;
    *out = b0 * Float(values, 0, strideBytes) + b1 * Float(values, 1, strideBytes) +
           b2 * Float(values, 2, strideBytes) + b3 * Float(values, 3, strideBytes);
}

void mBezierCurve::Bezier3Quat(float t, const mQuat* quats, int strideBytes, mQuat* out) {
    mQuat q[4];
    for (int i = 0; i < 4; ++i) q[i] = Quat(quats, i, strideBytes);
    // Three, then two, then one slerp. Working upwards in place is sound because q[i + 1] still
    // holds the previous level when q[i] is overwritten.
    for (int level = 3; level > 0; --level)
        for (int i = 0; i < level; ++i) q[i].Slerp(q[i], q[i + 1], t);
    *out = q[0];
}

// Least squares with two unknowns, a1 and a2: the offsets of the inner controls from p0 and p3.
// The loop gathers the sums of the 2x2 normal equations, which are then solved directly.
void mBezierCurve::FitFloat(const float* ts, const float* values, int count, float out[4]) {
    // The end values are samples 0 and count - 1: there is nothing to fit without one.
    if (count <= 0) return;
    const float p0 = values[0];
    if (count == 1) {
        out[0] = out[1] = out[2] = out[3] = p0;
        return;
    }
    const float p3 = values[count - 1];
    float s11 = 0.0f, s12 = 0.0f, s22 = 0.0f, r1 = 0.0f, r2 = 0.0f;
    for (int i = 0; i < count; ++i) {
        const float t = ts[i];
        const float u = 1.0f - t;
        const float b0 = u * u * u;
        const float b1 = 3.0f * t * u * u;
        const float b2 = 3.0f * t * t * u;
        const float b3 = t * t * t;
        // What remains of the sample after a curve with controls p0, p0, p3, p3; a1 * b1 + a2 * b2
        // has to explain it. For values 0, 1, 2, 3 at t = 0, 1/3, 2/3, 1 the remainders are 0,
        // 2/9, -2/9, 0, giving a1 = 1, a2 = -1 and controls 0, 1, 2, 3.
        const float r = values[i] - p0 * (b0 + b1) - p3 * (b2 + b3);
        s11 += b1 * b1;
        s12 += b1 * b2;
        s22 += b2 * b2;
        r1 += b1 * r;
        r2 += b2 * r;
    }
    const float det = s11 * s22 - s12 * s12;
    float a1 = 0.0f, a2 = 0.0f;
    // Samples at t = 0 and 1 alone make both inner weights 0, and so det too. The offsets then
    // stay 0 and the inner controls equal the end values.
    if (det != 0.0f) {
        a1 = (r1 * s22 - r2 * s12) / det;
        a2 = (s11 * r2 - s12 * r1) / det;
    }
    out[0] = p0;
    out[1] = p0 + a1;
    out[2] = p3 + a2;
    out[3] = p3;
}

// --- mCubicHermiteCurve ------------------------------------------------------------------------

void mCubicHermiteCurve::Interpolate(float t, const mVec3& p0, const mVec3& p1, const mVec3& m0, const mVec3& m1,
                                     mVec3* out) {
    const float t2 = t * t;
    const float t3 = t2 * t;
    // h00 and h01 sum to 1, so moving both points moves the curve with them. At t = 0.5 the
    // weights are 0.5, 0.125, 0.5 and -0.125.
    const float h00 = 2.0f * t3 - 3.0f * t2 + 1.0f;
    const float h10 = t3 - 2.0f * t2 + t;
    const float h01 = -2.0f * t3 + 3.0f * t2;
    const float h11 = t3 - t2;
    out->Set(h00 * p0.x + h10 * m0.x + h01 * p1.x + h11 * m1.x, h00 * p0.y + h10 * m0.y + h01 * p1.y + h11 * m1.y,
             h00 * p0.z + h10 * m0.z + h01 * p1.z + h11 * m1.z);
}

void mCubicHermiteCurve::Derivative(float t, const mVec3& p0, const mVec3& p1, const mVec3& m0, const mVec3& m1,
                                    mVec3* out) {
    // The rate per unit of t: exactly m0 at t = 0 and m1 at t = 1, where the other weights vanish.
    const float t2 = t * t;
    const float d00 = 6.0f * t2 - 6.0f * t;
    const float d10 = 3.0f * t2 - 4.0f * t + 1.0f;
    const float d01 = -6.0f * t2 + 6.0f * t;
    const float d11 = 3.0f * t2 - 2.0f * t;
    out->Set(d00 * p0.x + d10 * m0.x + d01 * p1.x + d11 * m1.x, d00 * p0.y + d10 * m0.y + d01 * p1.y + d11 * m1.y,
             d00 * p0.z + d10 * m0.z + d01 * p1.z + d11 * m1.z);
}

void mCubicHermiteCurve::TangentSpline(float t, const mVec3* points, int count, int pointStride,
                                       const mVec3* startTangents, const mVec3* endTangents, int tangentStride,
                                       mVec3* out) {
    // Fewer than two points have no segment; the end rule would pick segment -1.
    if (count <= 0) return;
    if (count == 1) {
        *out = Point(points, 0, pointStride);
        return;
    }
    int i;
    float f;
    TangentSegment(t, count, &i, &f);
    const int j = mMin(i + 1, count - 1);
    // Both tangents use the segment index i, so count - 1 entries each suffice. The tangents
    // arriving at and leaving a point are separate, and the curve has a corner there if they
    // differ.
    Interpolate(f, Point(points, i, pointStride), Point(points, j, pointStride),
                Point(startTangents, i, tangentStride), Point(endTangents, i, tangentStride), out);
}

void mCubicHermiteCurve::TangentSplineDerivative(float t, const mVec3* points, int count, int pointStride,
                                                 const mVec3* startTangents, const mVec3* endTangents,
                                                 int tangentStride, mVec3* out) {
    if (count <= 0) return;
    if (count == 1) {
        // A curve of one point stands still.
        out->Zero();
        return;
    }
    int i;
    float f;
    TangentSegment(t, count, &i, &f);
    const int j = mMin(i + 1, count - 1);
    // A segment is one unit of t long, so the local derivative is also the one for the global t.
    Derivative(f, Point(points, i, pointStride), Point(points, j, pointStride), Point(startTangents, i, tangentStride),
               Point(endTangents, i, tangentStride), out);
}

float mCubicHermiteCurve::TangentSplineClosest(const mVec3& p0, const mVec3& p1, const mVec3& m0, const mVec3& m1,
                                               const mVec3& target, mVec3* out) {
    float lo = 0.0f, hi = 1.0f;
    float best = 0.0f;
    // The best sample is kept across passes, so a later pass can only improve on it.
    float bestDistSq = FLT_MAX;
    mVec3 bestPoint(0.0f, 0.0f, 0.0f);

    for (int pass = 0; pass < kSearchPasses; ++pass) {
        const float step = (hi - lo) * kSearchStep;
        // The gap between the first two samples serves as the measure of how fine the pass was.
        mVec3 first(0.0f, 0.0f, 0.0f), second(0.0f, 0.0f, 0.0f);
        for (int k = 0; k < 5; ++k) {
            const float s = lo + static_cast<float>(k) * step;
            mVec3 p;
            Interpolate(s, p0, p1, m0, m1, &p);
            const float d = p.DistanceSquared(target);
            // Strictly nearer only: ties keep the earlier sample.
            if (d < bestDistSq) {
                bestDistSq = d;
                best = s;
                bestPoint = p;
            }
            if (k == 0) first = p;
            else if (k == 1) second = p;
        }
        lo = mMax(0.0f, best - kSearchBracket * step);
        hi = mMin(1.0f, best + kSearchBracket * step);
        // Tested after the bracket has shrunk, so the chords below span the narrowed range.
        if (first.DistanceSquared(second) < kSearchStopDistSq) break;
    }

    // The samples are close enough for the curve to be straight between them: finish
    // on the chord either side of the best sample.
    bool improved = false;
    // lo equals best when the bracket was clipped at 0 with the best sample there; that side has
    // no chord.
    if (lo != best) {
        mVec3 a, q;
        Interpolate(lo, p0, p1, m0, m1, &a);
        const float s = mLine::FindClosestPointOnSegment(a, bestPoint, target, &q);
        const float d = q.DistanceSquared(target);
        if (d < bestDistSq) {
            bestDistSq = d;
            bestPoint = q;
            best = mMin(1.0f, lo + s * (hi - lo));
            improved = true;
        }
    }
    // Tried only if the first chord brought nothing, since bestPoint must still be the sample for
    // this chord to start on the curve. A point found on a chord goes to out as it is, without
    // evaluating the curve again.
    if (!improved && hi != best) {
        mVec3 c, q;
        Interpolate(hi, p0, p1, m0, m1, &c);
        const float s = mLine::FindClosestPointOnSegment(bestPoint, c, target, &q);
        const float d = q.DistanceSquared(target);
        if (d < bestDistSq) {
            bestDistSq = d;
            bestPoint = q;
            best = mMin(1.0f, best + s * (hi - lo));
        }
    }
    *out = bestPoint;
    return best;
}

void mCubicHermiteCurve::CardinalBasisSpline(float t, const mBasis* bases, int count, int strideBytes, mBasis* out) {
    if (count <= 0) return;
    if (count == 1) {
        *out = Basis(bases, 0, strideBytes);
        return;
    }
    const float tc = mClamp(t, 0.0f, static_cast<float>(count - 1));
    // At the last basis i, j and l are all count - 1 and f is 0, so the result is that basis; no
    // step back to the previous segment is needed.
    const int i = static_cast<int>(tc);
    const float f = tc - static_cast<float>(i);
    const int j = mMin(i + 1, count - 1);
    const int k = mMax(i - 1, 0);
    const int l = mMin(i + 2, count - 1);

    const mBasis bi = Basis(bases, i, strideBytes);
    const mBasis bj = Basis(bases, j, strideBytes);
    mQuat q[4];
    bi.GetQuat(&q[0]);
    bj.GetQuat(&q[3]);

    // The inner control rotations lean a sixth of the way along the neighbours' turns.
    mVec3 axis1, axis2;
    float angle1, angle2;
    // Turns spanning two bases: from i - 1 to j, and from i to i + 2. At the ends of the sequence
    // the clamped index shortens them to one.
    Basis(bases, k, strideBytes).GetAxisAngleTo(bj, &axis1, &angle1);
    bi.GetAxisAngleTo(Basis(bases, l, strideBytes), &axis2, &angle2);
    mQuat a = mQuat::Identity();
    mQuat b = mQuat::Identity();
    a.SetAxisAngle(axis1, angle1 * kOneSixth);
    // Negative because this control leans back from j. For turns of 0, 30, 60 and 90 degrees about
    // one axis, the middle segment gets controls 30, 40, 50, 60. The next segment takes its first
    // lean from this same turn, forwards, so the motion passes smoothly through j.
    b.SetAxisAngle(axis2, -angle2 * kOneSixth);
    q[1].Mult(a, q[0]);
    q[2].Mult(b, q[3]);

    mQuat r;
    mBezierCurve::Bezier3Quat(f, q, static_cast<int>(sizeof(mQuat)), &r);
    out->SetQuat(r);
}
