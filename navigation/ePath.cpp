// Paths: the file block and stream form, distances and their Bezier fits, and the
// evaluations and nearest-point searches over one channel or a blend of two.
#include "navigation/ePath.h"

#include "core/cReadBlock.h"
#include "core/cStream.h"
#include "math/mBlockForms.h"
#include "math/mLine.h"
#include "math/mSpline.h"

// Loads, measures and samples paths built from parallel channels of points. Two measures run
// through the code: a distance along one channel, and a t whose whole part is the segment and
// whose fraction is the place within it. GetPathT and GetDistance convert between them using the
// running distances and lengths that CalculateDistances stores, so these must be brought up to
// date after points change. The evaluations take t; the nearest-point searches turn a window of
// distance into a range of t, compare the segments in it, and return a distance. The same t names
// matching places in two channels, which is what blending relies on.
cDEFINE_TYPE(ePath, cObject, 24, "Path", "Paths", "pth", 16, cType::kExternal);
cDEFINE_TYPE(ePathGroup, cGroup, 25, nullptr, nullptr, nullptr, 4, cGroup::GetGroupTypeFlags(ePath::Type()));

namespace {

// The number of steps; the sample arrays hold one more entry, for both ends.
constexpr int kLengthSamples = 100;
// Stored sizes: a version-1 point (position, an unused float, distance), a version-2
// point (frame, distance), a version-3 point (and width), a segment.
constexpr unsigned int kPointBytes[4] = {0, 20, 52, 56};
// Two pairs of floats, two vectors and two flag bytes: 8 + 8 + 12 + 12 + 2 = 42.
constexpr unsigned int kSegmentBytes = 42;
// The fewest stream bits of a channel (its count) and of a point (six short-form floats).
constexpr int kStreamChannelBits = 2;
// Each of the six floats takes at least 2 bits. The stream reader uses this to reject a count that
// the remaining bits cannot hold.
constexpr int kStreamPointBits = 12;

// The cubic Bezier with outer values 0 and 1 and the two inner ones, clamped to [0, 1].
float Bezier01(float f, const float inner[2]) {
    // Fixed outer values make 0 map to 0 and 1 to 1, so neighbouring segments meet exactly. Inner
    // values of 1/3 and 2/3 give back f itself: 0.5 becomes 0.125 + 0.25 + 0.125. The clamp
    // catches fitted inner values that carry the curve out of the range.
    const float v[4] = {0.0f, inner[0], inner[1], 1.0f};
    float out = 0.0f;
    mBezierCurve::Bezier3Float(f, v, sizeof(float), &out);
    return mClamp(out, 0.0f, 1.0f);
}

// No range check: callers must have tested the channel and the index.
const mVec3& Pos(const cArray<ePathPoint>& pts, int i) { return pts[i].frame.position; }

// The point index of t on a polyline of n points and the one after it (the same at the end).
void PolylineIndices(float t, int n, float* tc, int* i, int* j) {
    *tc = mClamp(t, 0.0f, static_cast<float>(n - 1));
    *i = static_cast<int>(*tc);
    *j = static_cast<int>(mClamp(*tc + 1.0f, 0.0f, static_cast<float>(n - 1)));
}

}  // namespace

void ePathSplineSegment::SetNeedsLengthCalculated(bool on) {
    // Sets or clears the bit in both flag bytes and leaves their other bits alone.
    for (unsigned char& f : flags) f = on ? (f | kNeedsLength) : (f & ~kNeedsLength);
}

// --- Lifetime and data ---------------------------------------------------------------------------

ePath::ePath(cBase* owner) : cObject(owner) {}

ePath::~ePath() {}

void ePath::AssignCopy(const cBase* source) {
    // A source of another type gives null, and this path then keeps all its data.
    if (const ePath* other = dcast<const ePath*>(source)) {
        cObject::operator=(*other);
        m_channels = other->m_channels;
        m_segments = other->m_segments;
        m_lengths = other->m_lengths;
        m_curveModes = other->m_curveModes;
    }
}

bool ePath::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 3);
    const unsigned int version = block.GetVersion();
    // An unknown version is refused before the base object reads anything, because its layout
    // cannot be known.
    if (version < 1 || version > 3 || !cObject::Read(file, pool)) {
        block.Skip();
        return false;
    }
    if (!ReadBody(block, version) || block.IsDamaged()) {
        // Nothing half-read is left for the queries to trust.
        m_channels.RemoveAll();
        m_segments.RemoveAll();
        m_lengths.RemoveAll();
        m_curveModes.RemoveAll();
        block.Skip();
        return false;
    }
    return true;
}

// Version 1 holds one channel of points and its length. The later versions hold a count of
// channels with their points, then the segments by channel, then lengths and curve modes. A false
// result can leave half-filled arrays, which Read clears.
bool ePath::ReadBody(cReadBlock& block, unsigned int version) {
    auto readPoints = [&](cArray<ePathPoint>& pts) {
        int n = 0;
        // The version picks the size per point; Read lets only 1 to 3 through, so the table is
        // never left.
        if (!block.ReadCount(n, kPointBytes[version])) return false;
        pts.RemoveAll();
        if (n == 0) return true;
        if (!pts.SetSize(n, ePathPoint())) {
            block.MarkDamaged();
            return false;
        }
        for (int i = 0; i < n; ++i) {
            ePathPoint& p = pts[i];
            if (version == 1) {
                // Read only to move past it. The frame's basis keeps its default, as version 1
                // stores positions alone.
                float unused = 0.0f;
                block.Read(p.frame.position);
                block.Read(unused);
            } else {
                block.Read(p.frame);
            }
            block.Read(p.distance);
            // Points of older versions keep the default width.
            if (version >= 3) block.Read(p.width);
        }
        return !block.IsDamaged();
    };
    // An s32 count and that many 4-byte values.
    auto readWords = [&](auto& array) {
        int n = 0;
        if (!block.ReadCount(n, 4)) return false;
        array.RemoveAll();
        // Returns before the address of element 0 is taken, which an empty array does not have.
        if (n == 0) return true;
        if (!array.SetSize(n, 0)) {
            block.MarkDamaged();
            return false;
        }
        block.Read(n, &array[0]);
        return !block.IsDamaged();
    };

    // Version 1 brings no segments, so those of an earlier load would otherwise remain beside the
    // new points.
    m_segments.RemoveAll();
    if (version == 1) {
        float length = 0.0f;
        if (!m_channels.SetSize(1, cArray<ePathPoint>()) || !readPoints(m_channels[0])) return false;
        block.Read(length);
        m_lengths.RemoveAll();
        m_curveModes.RemoveAll();
        return !block.IsDamaged() && m_lengths.SetSize(1, length) && m_curveModes.SetSize(1, 0);
    }

    int channels = 0;
    if (!block.ReadCount(channels, 4)) return false;
    m_channels.RemoveAll();
    if (channels > 0 && !m_channels.SetSize(channels, cArray<ePathPoint>())) return false;
    for (int c = 0; c < channels; ++c) {
        if (!readPoints(m_channels[c])) return false;
        // Every loop over points counts channel 0's.
        if (m_channels[c].GetSize() != m_channels[0].GetSize()) return false;
    }
    // Counted separately from the point channels, so the two numbers can differ; IsSpline checks
    // for segments before anything indexes them.
    int segmentChannels = 0;
    if (!block.ReadCount(segmentChannels, 4)) return false;
    if (segmentChannels > 0 && !m_segments.SetSize(segmentChannels, cArray<ePathSplineSegment>())) return false;
    for (int c = 0; c < segmentChannels; ++c) {
        int n = 0;
        if (!block.ReadCount(n, kSegmentBytes)) return false;
        if (n == 0) continue;
        cArray<ePathSplineSegment>& segs = m_segments[c];
        if (!segs.SetSize(n, ePathSplineSegment())) return false;
        for (int i = 0; i < n; ++i) {
            ePathSplineSegment& s = segs[i];
            block.Read(2, s.sFromT);
            block.Read(2, s.tFromS);
            block.Read(s.startTangent);
            block.Read(s.endTangent);
            block.Read(2, s.flags);
        }
        if (block.IsDamaged()) return false;
    }
    if (!readWords(m_lengths) || !readWords(m_curveModes)) return false;

    // Channels without a stored length or curve mode: the last point's distance, a polyline.
    for (int c = m_lengths.GetSize(); c < channels; ++c) {
        // The loop starts at the number of stored lengths, so each insertion appends at the end.
        const cArray<ePathPoint>& pts = m_channels[c];
        const float length = pts.GetSize() > 0 ? pts[pts.GetSize() - 1].distance : 0.0f;
        if (!m_lengths.InsertAt(c, length)) return false;
    }
    if (m_curveModes.GetSize() < channels && !m_curveModes.SetSize(channels, 0)) return false;
    return true;
}

void ePath::Reset(cMemPool*, bool) {
    // Leaves a path with at least one channel and one point in channel 0, plus a length and a
    // curve mode for every channel. Existing points are kept. With no channels, leftover segments
    // and lengths describe nothing and are dropped.
    if (m_channels.GetSize() == 0) {
        m_channels.SetSize(1, cArray<ePathPoint>());
        m_segments.RemoveAll();
        m_curveModes.RemoveAll();
        m_curveModes.SetSize(1, 0);
        m_lengths.RemoveAll();
        m_lengths.SetSize(1, 0.0f);
    }
    if (m_channels[0].GetSize() == 0) m_channels[0].SetSize(1, ePathPoint());
    if (m_lengths.GetSize() < m_channels.GetSize()) m_lengths.SetSize(m_channels.GetSize(), 0.0f);
    if (m_curveModes.GetSize() < m_channels.GetSize()) m_curveModes.SetSize(m_channels.GetSize(), 0);
}

void ePath::OnSpawned(const char* name) {
    SetName(name);
    SetFlags(kLoaded);
}

// Only positions and angles go into the stream. Widths, segments and curve modes are left out, and
// the reader computes distances and lengths anew, so a path read back is a polyline.
void ePath::Write(cOutStream& stream) const {
    const int channels = m_channels.GetSize();
    stream.Write(channels, 32, true);
    for (int c = 0; c < channels; ++c) {
        const cArray<ePathPoint>& pts = m_channels[c];
        stream.Write(pts.GetSize(), 32, true);
        for (int i = 0; i < pts.GetSize(); ++i) {
            const mOCS& f = pts[i].frame;
            const float pos[3] = {f.position.x, f.position.y, f.position.z};
            float hpr[3];
            f.basis.GetHPR(&hpr[0], &hpr[1], &hpr[2]);
            stream.Write(3, pos, true);
            stream.Write(3, hpr, true);
        }
    }
}

bool ePath::Read(cInStream& stream) {
    m_channels.RemoveAll();
    m_segments.RemoveAll();
    m_lengths.RemoveAll();
    m_curveModes.RemoveAll();
    int channels = 0;
    stream.Read(channels, 32, true);
    // The count is checked against the bits left before memory is requested: with 100 bits left,
    // more than 50 channels cannot be genuine. This keeps a damaged count from causing a huge
    // allocation.
    bool ok = !stream.IsUnderflow() && channels >= 0 && channels <= stream.GetBitsLeft() / kStreamChannelBits;
    if (ok && channels > 0)
        ok = m_channels.SetSize(channels, cArray<ePathPoint>()) && m_lengths.SetSize(channels, 0.0f) &&
             m_curveModes.SetSize(channels, 0);
    for (int c = 0; ok && c < channels; ++c) {
        int n = 0;
        stream.Read(n, 32, true);
        // The same test per point: 120 bits left allow at most 10 points.
        ok = !stream.IsUnderflow() && n >= 0 && n <= stream.GetBitsLeft() / kStreamPointBits;
        if (!ok || n == 0) continue;
        cArray<ePathPoint>& pts = m_channels[c];
        ok = pts.SetSize(n, ePathPoint());
        for (int i = 0; ok && i < n; ++i) {
            float pos[3], hpr[3];
            stream.Read(3, pos, true);
            stream.Read(3, hpr, true);
            pts[i].frame.position.Set(pos[0], pos[1], pos[2]);
            pts[i].frame.basis.SetHPR(hpr[0], hpr[1], hpr[2]);
        }
        // One test after the loop is enough, since a stream that ran out part way makes the whole
        // path invalid.
        ok = ok && !stream.IsUnderflow();
    }
    if (!ok) {
        m_channels.RemoveAll();
        m_lengths.RemoveAll();
        m_curveModes.RemoveAll();
        return false;
    }
    // Needed because the stream carries no distances; without it every length would stay 0 and
    // GetPathT would answer with the end of the path.
    CalculateDistances(-1);
    return true;
}

// --- Sizes -----------------------------------------------------------------------------------------

const cArray<ePathPoint>* ePath::Channel(int c) const {
    // The range check for the other methods: a negative or too large channel gives null, which
    // they turn into a default result.
    return c >= 0 && c < m_channels.GetSize() ? &m_channels[c] : nullptr;
}

// Channel 0 speaks for all, as the file reader insists on equal counts.
int ePath::GetNumPoints() const { return m_channels.GetSize() > 0 ? m_channels[0].GetSize() : 0; }

float ePath::GetLength(int c) const { return c >= 0 && c < m_lengths.GetSize() ? m_lengths[c] : 0.0f; }

// Points store running distances, so a segment is the difference of two: with 0, 3 and 7, segment
// 1 is 4 long. The last point starts no segment and gives 0.
float ePath::GetSegmentLength(int i, int c) const {
    const cArray<ePathPoint>* pts = Channel(c);
    if (!pts || i < 0 || i + 1 >= pts->GetSize()) return 0.0f;
    return (*pts)[i + 1].distance - (*pts)[i].distance;
}

// The mode alone is not enough. There must also be a segment for each pair of neighbouring points,
// so a true result lets callers index the segments without a further test.
bool ePath::IsSpline(int c) const {
    const cArray<ePathPoint>* pts = Channel(c);
    return pts && c < m_curveModes.GetSize() && m_curveModes[c] == kSplineMode && c < m_segments.GetSize() &&
           m_segments[c].GetSize() >= pts->GetSize() - 1;
}

// --- Conversions -------------------------------------------------------------------------------------

float ePath::GetSegmentT(int i, float d, int c) const {
    const float length = GetSegmentLength(i, c);
    // Coinciding points make a segment of length 0, which must not be divided by.
    if (length <= 0.0f) return 0.0f;
    // On a curve, equal steps of t do not cover equal distances, so the share of the length passes
    // through the fitted curve. On a straight segment the share is the fraction itself.
    if (IsSpline(c)) return Bezier01(d / length, m_segments[c][i].tFromS);
    return d / length;
}

float ePath::GetPathT(float d, int c) const {
    const cArray<ePathPoint>* pts = Channel(c);
    if (!pts || d < 0.0f) return 0.0f;
    if (d >= GetLength(c)) return GetEndT();
    // Takes the first segment whose end reaches d. With running distances 0, 3 and 7, a d of 5
    // falls in segment 1 and gives 1 + 2/4 = 1.5. A d exactly on a point gives the end of the
    // earlier segment, which is the same t.
    for (int i = 0; i + 1 < pts->GetSize(); ++i)
        if ((*pts)[i + 1].distance >= d) return static_cast<float>(i) + GetSegmentT(i, d - (*pts)[i].distance, c);
    return GetEndT();
}

float ePath::GetDistance(float t, int c) const {
    const cArray<ePathPoint>* pts = Channel(c);
    if (!pts) return 0.0f;
    // The end returns the stored length directly, without rounding from the interpolation.
    if (t == GetEndT()) return GetLength(c);
    const int n = pts->GetSize();
    // The inner maximum keeps the upper limit at 0 for an empty channel, which the next test then
    // sends away before any point is read.
    t = mClamp(t, 0.0f, static_cast<float>(mMax(n - 1, 0)));
    const int i = static_cast<int>(t);
    if (i + 1 >= n) return GetLength(c);
    const float f = t - static_cast<float>(i);
    const float length = GetSegmentLength(i, c);
    if (IsSpline(c)) return (*pts)[i].distance + length * Bezier01(f, m_segments[c][i].sFromT);
    // Undoes GetPathT: with distances 0, 3 and 7, a t of 1.5 gives 3 + 0.5 * 4 = 5.
    return (*pts)[i].distance + f * length;
}

float ePath::ConvertDistance(float d, int from, int to) const {
    if (from == to) return d;
    // Goes by way of t, the measure the channels share. If one segment is 10 long in one channel
    // and 20 in the other, a distance of 5 becomes 0.5 and then 10.
    return GetDistance(GetPathT(d, from), to);
}

void ePath::CalculateDistances(int channel) {
    // A negative channel means all of them. One past the end makes first larger than last, so the
    // loop does nothing.
    const int first = channel < 0 ? 0 : channel;
    const int last = channel < 0 ? m_channels.GetSize() - 1 : mMin(channel, m_channels.GetSize() - 1);
    if (m_lengths.GetSize() < m_channels.GetSize()) m_lengths.SetSize(m_channels.GetSize(), 0.0f);
    // The array could not grow, so the writes below would run past its end.
    if (m_lengths.GetSize() < m_channels.GetSize()) return;
    for (int c = first; c <= last; ++c) {
        cArray<ePathPoint>& pts = m_channels[c];
        const bool spline = IsSpline(c);
        float length = 0.0f;
        if (pts.GetSize() > 0) pts[0].distance = 0.0f;
        for (int i = 0; i + 1 < pts.GetSize(); ++i) {
            float segment;
            if (spline && m_segments[c][i].NeedsLengthCalculated()) {
                segment = CalcSplineSegmentLengthData(i, c);
                m_segments[c][i].SetNeedsLengthCalculated(false);
            } else {
                segment = Pos(pts, i).Distance(Pos(pts, i + 1));
            }
            length += segment;
            // Each point stores the sum of all segments before it, which must never fall from one
            // point to the next for the search in GetPathT to work.
            pts[i + 1].distance = length;
        }
        m_lengths[c] = length;
    }
}

float ePath::CalcSplineSegmentLengthData(int i, int c) {
    // Measures the curve of one segment as a chain of short chords and stores two fits, one for
    // each direction between t and share of length. A missing point or segment gives 0 and leaves
    // the stored fits alone.
    const cArray<ePathPoint>* pts = Channel(c);
    if (!pts || i < 0 || i + 1 >= pts->GetSize() || c >= m_segments.GetSize() || i >= m_segments[c].GetSize())
        return 0.0f;
    cArray<ePathSplineSegment>& segs = m_segments[c];
    // Tangents are indexed by segment, so a channel short of segments samples only up to its last one.
    const int count = mMin(pts->GetSize(), segs.GetSize() + 1);
    float s[kLengthSamples + 1], u[kLengthSamples + 1];
    mVec3 prev = Pos(*pts, i);
    float sum = 0.0f;
    for (int k = 0; k <= kLengthSamples; ++k) {
        const float f = static_cast<float>(k) / kLengthSamples;
        mVec3 q;
        mCubicHermiteCurve::TangentSpline(static_cast<float>(i) + f, &(*pts)[0].frame.position, count,
                                          sizeof(ePathPoint), &segs[0].startTangent, &segs[0].endTangent,
                                          sizeof(ePathSplineSegment), &q);
        sum += prev.Distance(q);
        prev = q;
        s[k] = sum;
        u[k] = f;
    }
    // Turns the sums into shares from 0 to 1, the range Bezier01 works in. A segment without
    // length gets zeros instead of a division by 0.
    for (float& v : s) v = sum != 0.0f ? v / sum : 0.0f;
    float fit[4];
    // Fits t over the share of length; the second call swaps the arrays for the opposite
    // direction. Only the two inner values are kept, because Bezier01 supplies 0 and 1 itself.
    mBezierCurve::FitFloat(s, u, kLengthSamples + 1, fit);
    segs[i].tFromS[0] = fit[1];
    segs[i].tFromS[1] = fit[2];
    mBezierCurve::FitFloat(u, s, kLengthSamples + 1, fit);
    segs[i].sFromT[0] = fit[1];
    segs[i].sFromT[1] = fit[2];
    return sum;
}

// --- Evaluation --------------------------------------------------------------------------------------

void ePath::GetPosAtT(float t, int c, mVec3* out) const {
    const cArray<ePathPoint>* pts = Channel(c);
    const int n = pts ? pts->GetSize() : 0;
    if (n == 0) {
        out->Zero();
        return;
    }
    if (n < 2) {
        *out = Pos(*pts, 0);
        return;
    }
    if (IsSpline(c)) {
        const cArray<ePathSplineSegment>& segs = m_segments[c];
        // The positions and tangents are read in place from the point and segment arrays, with the
        // element sizes as strides.
        mCubicHermiteCurve::TangentSpline(t, &(*pts)[0].frame.position, n, sizeof(ePathPoint), &segs[0].startTangent,
                                          &segs[0].endTangent, sizeof(ePathSplineSegment), out);
        return;
    }
    float tc;
    int i, j;
    PolylineIndices(t, n, &tc, &i, &j);
    // At the last point there is no next one, and the point itself is returned. With four points,
    // a t of 2.5 lies halfway between points 2 and 3, while 9 is clamped to 3.
    if (j == i) *out = Pos(*pts, i);
    else out->Lerp(Pos(*pts, i), Pos(*pts, j), tc - static_cast<float>(i));
}

void ePath::GetSegmentDir(int i, int c, mVec3* out) const {
    const cArray<ePathPoint>* pts = Channel(c);
    // Zeroed first, so a segment outside the channel gives a zero direction.
    out->Zero();
    if (!pts || i < 0 || i + 1 >= pts->GetSize()) return;
    out->Sub(Pos(*pts, i + 1), Pos(*pts, i));
    out->Normalize();
}

void ePath::GetTangentAtT(float t, int c, mVec3* out) const {
    const cArray<ePathPoint>* pts = Channel(c);
    const int n = pts ? pts->GetSize() : 0;
    out->Zero();
    if (n < 2) return;
    if (IsSpline(c)) {
        const cArray<ePathSplineSegment>& segs = m_segments[c];
        mCubicHermiteCurve::TangentSplineDerivative(t, &(*pts)[0].frame.position, n, sizeof(ePathPoint),
                                                    &segs[0].startTangent, &segs[0].endTangent,
                                                    sizeof(ePathSplineSegment), out);
        out->Normalize();
        return;
    }
    const float tc = mClamp(t, 0.0f, static_cast<float>(n - 1));
    // Capped at the last segment, so the end does not count as a point between two segments: with
    // four points, a t of 3 gives i = 2 and a remainder of 1, hence the direction of segment 2.
    const int i = mMin(static_cast<int>(tc), n - 2);
    if (tc - static_cast<float>(i) == 0.0f) {
        // At a point: the mean of the directions on either side, left unnormalised.
        mVec3 before, after;
        // At the start there is no earlier segment. The clamp picks segment 0 for both sides, and
        // the mean is its direction.
        GetSegmentDir(mClamp(i - 1, 0, n - 2), c, &before);
        GetSegmentDir(i, c, &after);
        out->AddScaled(before, 0.5f, after, 0.5f);
    } else {
        GetSegmentDir(i, c, out);
    }
}

float ePath::GetWidthAtT(float t, int c) const {
    const cArray<ePathPoint>* pts = Channel(c);
    const int n = pts ? pts->GetSize() : 0;
    if (n == 0) return 0.0f;
    float tc;
    int i, j;
    // Widths are interpolated linearly between neighbouring points, on spline channels as well.
    PolylineIndices(t, n, &tc, &i, &j);
    if (j == i) return (*pts)[i].width;
    return mLerp(tc - static_cast<float>(i), (*pts)[i].width, (*pts)[j].width);
}

void ePath::GetPointsBasisAtT(float t, int c, mBasis* out) const {
    const cArray<ePathPoint>* pts = Channel(c);
    const int n = pts ? pts->GetSize() : 0;
    if (n == 0) {
        out->MakeIdentity();
        return;
    }
    if (n < 2) {
        *out = (*pts)[0].frame.basis;
        return;
    }
    if (IsSpline(c)) {
        mCubicHermiteCurve::CardinalBasisSpline(t, &(*pts)[0].frame.basis, n, sizeof(ePathPoint), out);
        return;
    }
    const float tc = mClamp(t, 0.0f, static_cast<float>(n - 1));
    const int i = static_cast<int>(tc);
    const int j = mMin(i + 1, n - 1);
    out->Slerp((*pts)[i].frame.basis, (*pts)[j].frame.basis, tc - static_cast<float>(i));
}

void ePath::GetCurveBasisAtT(float t, int c, mBasis* out) const {
    mBasis b;
    mVec3 tangent;
    GetPointsBasisAtT(t, c, &b);
    GetTangentAtT(t, c, &tangent);
    // There is no direction to turn towards, for instance with a single point or where the path
    // doubles straight back, so the basis of the points is used unchanged.
    if (tangent.LengthSquared() == 0.0f) {
        *out = b;
        return;
    }
    // Y follows the path, while the Z of the points' basis only decides the roll. Z is then
    // rebuilt from X and Y, which makes it perpendicular to both.
    out->Y = tangent;
    out->X.Cross(tangent, b.Z);
    out->Z.Cross(out->X, out->Y);
}

void ePath::GetBiasedPosAtT(float t, int c, int c2, float bias, mVec3* out) const {
    // At exactly 0 or 1 one channel decides alone, and the other is not evaluated.
    if (bias == 0.0f) return GetPosAtT(t, c, out);
    if (bias == 1.0f) return GetPosAtT(t, c2, out);
    mVec3 a, b;
    GetPosAtT(t, c, &a);
    GetPosAtT(t, c2, &b);
    out->Lerp(a, b, bias);
}

namespace {

// Position and basis of one channel, or of both blended by bias.
template <typename BasisFn>
void BiasedOCS(const ePath& path, float t, int c, int c2, float bias, mOCS* out, BasisFn basis) {
    // The way to get a basis is passed in, so the points and curve variants share the same
    // blending: positions linearly, bases by spherical interpolation.
    if (bias == 0.0f || bias == 1.0f) {
        const int only = bias == 0.0f ? c : c2;
        path.GetPosAtT(t, only, &out->position);
        basis(t, only, &out->basis);
        return;
    }
    mOCS a, b;
    path.GetPosAtT(t, c, &a.position);
    path.GetPosAtT(t, c2, &b.position);
    basis(t, c, &a.basis);
    basis(t, c2, &b.basis);
    out->position.Lerp(a.position, b.position, bias);
    out->basis.Slerp(a.basis, b.basis, bias);
}

}  // namespace

void ePath::GetBiasedPointsOCSAtT(float t, int c, int c2, float bias, mOCS* out) const {
    BiasedOCS(*this, t, c, c2, bias, out, [this](float tt, int cc, mBasis* b) { GetPointsBasisAtT(tt, cc, b); });
}

void ePath::GetBiasedCurveOCSAtT(float t, int c, int c2, float bias, mOCS* out) const {
    BiasedOCS(*this, t, c, c2, bias, out, [this](float tt, int cc, mBasis* b) { GetCurveBasisAtT(tt, cc, b); });
}

float ePath::GetChannelBiasAtT(float t, int c, int c2, const mVec3& p) const {
    mVec3 a, b, q;
    GetPosAtT(t, c, &a);
    GetPosAtT(t, c2, &b);
    // The result is the fraction along the line from c's position to c2's, so it can serve as a
    // bias: a p beside the midpoint gives 0.5.
    return mLine::FindClosestPointOnSegment(a, b, p, &q);
}

void ePath::GetPointsOCSAt(float distance, int c, mOCS* out) const {
    const float t = GetPathT(distance, c);
    GetPointsBasisAtT(t, c, &out->basis);
    GetPosAtT(t, c, &out->position);
}

// --- Nearest point -----------------------------------------------------------------------------------

void ePath::GetBlendedSegment(int i, int c, int c2, float bias, bool spline, mVec3* p0, mVec3* p1, mVec3* m0,
                              mVec3* m1) const {
    // Unchecked: both channels must have points i and i + 1, which Closest ensures by its loop
    // limits. The tangents are written only for splines.
    const cArray<ePathPoint>& a = m_channels[c];
    const cArray<ePathPoint>& b = m_channels[c2];
    p0->Lerp(Pos(a, i), Pos(b, i), bias);
    p1->Lerp(Pos(a, i + 1), Pos(b, i + 1), bias);
    if (!spline) return;
    const ePathSplineSegment& sa = m_segments[c][i];
    const ePathSplineSegment& sb = m_segments[c2][i];
    m0->AddScaled(sa.startTangent, 0.5f, sb.startTangent, 0.5f);
    m1->AddScaled(sa.endTangent, 0.5f, sb.endTangent, 0.5f);
}

// Cuts the window off at the ends of the channel: on a length of 10, a distance of 9 with a window
// of 3 covers 6 to 10.
void ePath::GetWindowT(float distance, float window, int c, float* t0, float* t1) const {
    *t0 = GetPathT(mMax(distance - window, 0.0f), c);
    *t1 = GetPathT(mMin(distance + window, GetLength(c)), c);
}

float ePath::Closest(const mVec3& p, int c, int c2, float bias, float t0, float t1, bool use3D, float* best2,
                     bool* found) const {
    // The shorter channel sets the limit, because each step reads the same segment from both.
    const int n = mMin(m_channels[c].GetSize(), m_channels[c2].GetSize());
    const bool spline = IsSpline(c) && IsSpline(c2);
    // Whole segments are searched, not only the part inside the range: with four points, 1.2 to
    // 3.7 means segments 1 and 2. The nearest point can thus lie somewhat outside the window.
    // Fewer than two points leave the loop empty and found false.
    const int first = mMax(static_cast<int>(t0), 0);
    const int last = mMin(static_cast<int>(t1), n - 2);
    float bestT = 0.0f;
    *found = false;
    for (int i = first; i <= last; ++i) {
        mVec3 p0, p1, m0(0.0f), m1(0.0f), q;
        GetBlendedSegment(i, c, c2, bias, spline, &p0, &p1, &m0, &m1);
        if (!use3D) {
            // Everything is laid flat at p's height, so height adds nothing to the distance and
            // does not affect which place is nearest.
            p0.z = p1.z = p.z;
            m0.z = m1.z = 0.0f;
        }
        const float f = spline ? mCubicHermiteCurve::TangentSplineClosest(p0, p1, m0, m1, p, &q)
                               : mLine::FindClosestPointOnSegment(p0, p1, p, &q);
        const float d2 = q.DistanceSquared(p);
        // The caller's best2 is not read until a first result is stored, and on equal distances
        // the earlier segment stays.
        if (!*found || d2 < *best2) {
            *found = true;
            *best2 = d2;
            bestT = static_cast<float>(i) + f;
        }
    }
    return bestT;
}

float ePath::FindClosestPoint(const mVec3& p, int c, float distance, bool use3D, float window,
                              float* distanceSquared) const {
    // The same channel twice with a bias of 0 is the plain search.
    return FindClosestBiasedPoint(p, c, c, 0.0f, distance, use3D, window, distanceSquared);
}

float ePath::FindClosestBiasedPoint(const mVec3& p, int c, int c2, float bias, float distance, bool use3D,
                                    float window, float* distanceSquared) const {
    if (!Channel(c)) {
        if (distanceSquared) *distanceSquared = 0.0f;
        return distance;
    }
    if (c == c2 || bias <= 0.0f || bias >= 1.0f || !Channel(c2)) {
        c2 = c;
        bias = 0.0f;
    }
    float t0, t1;
    GetWindowT(distance, window, c, &t0, &t1);
    if (c2 != c) {
        float u0, u1;
        // The window is measured in each channel's own distance, around the matching place. The
        // channels can differ in length, so the two ranges of t differ, and the search covers
        // both.
        GetWindowT(ConvertDistance(distance, c, c2), window, c2, &u0, &u1);
        t0 = mMin(t0, u0);
        t1 = mMax(t1, u1);
    }
    float best2 = 0.0f;
    bool found = false;
    const float bestT = Closest(p, c, c2, bias, t0, t1, use3D, &best2, &found);
    float result = distance;
    if (found) {
        // Always expressed along c, even for a blend, so the caller can pass it in again as the
        // next starting distance.
        result = GetDistance(bestT, c);
    } else {
        // No segment was searched, as in a channel with a single point. The starting distance is
        // returned unchanged, and the squared distance is measured from the path's position there.
        mVec3 q;
        GetBiasedPosAtT(GetPathT(distance, c), c, c2, bias, &q);
        if (!use3D) q.z = p.z;
        best2 = q.DistanceSquared(p);
    }
    if (distanceSquared) *distanceSquared = best2;
    return result;
}

// --- Group -------------------------------------------------------------------------------------------

ePathGroup::ePathGroup(cBase* owner) : cGroupT<ePath>(owner) {}

ePathGroup::~ePathGroup() {}
