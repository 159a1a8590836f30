// Stateless curve evaluators over caller-owned arrays: uniform cubic B-splines,
// cubic Bezier curves (with a least-squares fitter) and cubic Hermite curves.
#pragma once
#include "math/mBasis.h"
#include "math/mQuat.h"
#include "math/mVec.h"

// Arrays come as a pointer to element 0 and a stride in bytes; point arrays of
// mVec3 normally use 16. Only the first three floats of a point are read, so packed
// float triples (stride 12) work too.
class mBSpline {
public:
    static void EvaluateBasis(float t, float w[4]);
    // Point i of the curve at t: points i - 2 .. i + 1, each index clamped to the array.
    // One point gives that point; no points leave out alone.
    static void Interpolate(int i, float t, const mVec3* points, int count, int strideBytes, mVec3* out);
    static void Interpolate(int i, const float w[4], const mVec3* points, int count, int strideBytes, mVec3* out);
};

class mBezierCurve {
public:
    // Four floats at values, values + stride, + 2 stride, + 3 stride.
    static void Bezier3Float(float t, const float* values, int strideBytes, float* out);
    // De Casteljau with a slerp at every level.
    static void Bezier3Quat(float t, const mQuat* quats, int strideBytes, mQuat* out);
    // Control values of the cubic nearest the samples (ts[i], values[i]) with the end
    // values fixed to the first and last sample. One sample gives four copies of it;
    // none leaves out alone.
    static void FitFloat(const float* ts, const float* values, int count, float out[4]);
};

class mCubicHermiteCurve {
public:
    static void Interpolate(float t, const mVec3& p0, const mVec3& p1, const mVec3& m0, const mVec3& m1,
                            mVec3* out);
    static void Derivative(float t, const mVec3& p0, const mVec3& p1, const mVec3& m0, const mVec3& m1,
                           mVec3* out);

    // t runs one unit per segment. Both tangent arrays are indexed by segment: the
    // tangent leaving point i and the one arriving at point i + 1. One point gives
    // that point (and a zero derivative); no points leave out alone.
    static void TangentSpline(float t, const mVec3* points, int count, int pointStride, const mVec3* startTangents,
                              const mVec3* endTangents, int tangentStride, mVec3* out);
    static void TangentSplineDerivative(float t, const mVec3* points, int count, int pointStride,
                                        const mVec3* startTangents, const mVec3* endTangents, int tangentStride,
                                        mVec3* out);

    // Parameter of the point of one segment nearest target; out receives that point.
    static float TangentSplineClosest(const mVec3& p0, const mVec3& p1, const mVec3& m0, const mVec3& m1,
                                      const mVec3& target, mVec3* out);

    // A smooth orientation through a sequence of bases, t one unit per basis. One
    // basis gives that basis; none leaves out alone.
    static void CardinalBasisSpline(float t, const mBasis* bases, int count, int strideBytes, mBasis* out);
};
