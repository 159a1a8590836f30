// Paths: parallel channels of points that characters, vehicles and cameras move
// along, each a polyline or a cubic Hermite spline, addressed by distance or by the
// path parameter t (segment index plus the fraction within it).
#pragma once
#include "core/cArray.h"
#include "core/cGroup.h"
#include "core/cObject.h"
#include "math/mOCS.h"

class cInStream;
class cOutStream;
class cReadBlock;

struct ePathPoint {
    mOCS frame;
    float distance = 0.0f;  // from the channel's first point, along the channel
    float width = 0.0f;

    ePathPoint() : frame(mOCS::Identity()) {}
};

struct ePathSplineSegment {
    static constexpr unsigned char kDefaultFlags = 0x80;
    static constexpr unsigned char kNeedsLength = 0x02;

    mVec3 startTangent{0.0f, 0.0f, 0.0f};
    mVec3 endTangent{0.0f, 0.0f, 0.0f};
    unsigned char flags[2] = {kDefaultFlags, kDefaultFlags};
    // Inner control values of the Bezier curves (outer values 0 and 1) between the
    // distance fraction and the parameter fraction of the segment.
    float tFromS[2] = {1.0f / 3.0f, 2.0f / 3.0f};
    float sFromT[2] = {1.0f / 3.0f, 2.0f / 3.0f};

    void SetNeedsLengthCalculated(bool on);
    bool NeedsLengthCalculated() const { return ((flags[0] | flags[1]) & kNeedsLength) != 0; }
};

class ePath : public cObject {
    cDECLARE_TYPE(ePath)

public:
    static constexpr int kSplineMode = 1;

    explicit ePath(cBase* owner);
    ~ePath() override;

    // All four arrays, from a path only.
    void AssignCopy(const cBase* source) override;
    // Versions 1 to 3. Counts the rest of the block cannot hold, or a channel whose
    // point count differs from channel 0's, fail the read; missing lengths are taken
    // from the last point's distance and missing curve modes make polylines.
    bool Read(cFile& file, cMemPool* pool) override;
    // Gives a path without channels, or with an empty channel 0, one default point.
    void Reset(cMemPool* pool, bool);
    // For paths made at run time: the name and the loaded flag.
    void OnSpawned(const char* name);

    // Positions and headings of every point; segments, widths and curve modes are
    // not kept. A count beyond what the bits left can hold fails the read and leaves
    // the path without channels.
    void Write(cOutStream& stream) const;
    bool Read(cInStream& stream);

    // Sizes. Queries on a channel that does not exist answer 0.
    int GetNumPoints() const;
    int GetNumChannels() const { return m_channels.GetSize(); }
    float GetLength(int c) const;
    float GetSegmentLength(int i, int c) const;
    float GetEndT() const { return GetNumPoints() > 0 ? static_cast<float>(GetNumPoints() - 1) : 0.0f; }
    // Curve mode 1 with a segment for every pair of points.
    bool IsSpline(int c) const;

    // Conversions between distance and t.
    float GetPathT(float distance, int c) const;
    float GetSegmentT(int i, float distanceInSegment, int c) const;
    float GetDistance(float t, int c) const;
    float ConvertDistance(float distance, int from, int to) const;
    // Distances of every point and the channel's length (all channels when c < 0);
    // spline segments marked for it get their length data first.
    void CalculateDistances(int c);
    // Samples segment i at 101 parameters, fits both Bezier curves and answers the
    // segment's length.
    float CalcSplineSegmentLengthData(int i, int c);

    // Evaluation at t. With fewer than 2 points a channel is its point 0 (the origin
    // without one) and has a zero tangent.
    void GetPosAtT(float t, int c, mVec3* out) const;
    void GetTangentAtT(float t, int c, mVec3* out) const;
    float GetWidthAtT(float t, int c) const;
    void GetPointsBasisAtT(float t, int c, mBasis* out) const;
    void GetCurveBasisAtT(float t, int c, mBasis* out) const;
    void GetSegmentDir(int i, int c, mVec3* out) const;
    void GetBiasedPosAtT(float t, int c, int c2, float bias, mVec3* out) const;
    void GetBiasedPointsOCSAtT(float t, int c, int c2, float bias, mOCS* out) const;
    void GetBiasedCurveOCSAtT(float t, int c, int c2, float bias, mOCS* out) const;
    // 0 at channel c, 1 at channel c2: where the point nearest p lies between them.
    float GetChannelBiasAtT(float t, int c, int c2, const mVec3& p) const;

    // Evaluation at a distance.
    void GetPosAt(float distance, int c, mVec3* out) const { GetPosAtT(GetPathT(distance, c), c, out); }
    void GetPointsOCSAt(float distance, int c, mOCS* out) const;

    // The distance along channel c of the point nearest p within `window` of
    // `distance`; flattened to p's height unless use3D.
    float FindClosestPoint(const mVec3& p, int c, float distance, bool use3D, float window,
                           float* distanceSquared) const;
    float FindClosestBiasedPoint(const mVec3& p, int c, int c2, float bias, float distance, bool use3D, float window,
                                 float* distanceSquared) const;

    cArray<cArray<ePathPoint>>& GetChannels() { return m_channels; }
    const cArray<cArray<ePathPoint>>& GetChannels() const { return m_channels; }
    cArray<cArray<ePathSplineSegment>>& GetSegments() { return m_segments; }
    const cArray<cArray<ePathSplineSegment>>& GetSegments() const { return m_segments; }
    cArray<float>& GetLengths() { return m_lengths; }
    cArray<int>& GetCurveModes() { return m_curveModes; }
    const cArray<int>& GetCurveModes() const { return m_curveModes; }

private:
    const cArray<ePathPoint>* Channel(int c) const;
    bool ReadBody(cReadBlock& block, unsigned int version);
    // Segment i's ends (and tangents) between channels c and c2 blended by bias.
    void GetBlendedSegment(int i, int c, int c2, float bias, bool spline, mVec3* p0, mVec3* p1, mVec3* m0,
                           mVec3* m1) const;
    // The t range of a window around a distance, and the search over its segments.
    void GetWindowT(float distance, float window, int c, float* t0, float* t1) const;
    float Closest(const mVec3& p, int c, int c2, float bias, float t0, float t1, bool use3D, float* best2,
                  bool* found) const;

    cArray<cArray<ePathPoint>> m_channels;
    cArray<cArray<ePathSplineSegment>> m_segments;
    cArray<float> m_lengths;
    cArray<int> m_curveModes;
};

// The paths of a data set.
class ePathGroup : public cGroupT<ePath> {
    cDECLARE_TYPE(ePathGroup)

    explicit ePathGroup(cBase* owner);
    ~ePathGroup() override;
};
