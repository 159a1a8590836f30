// Paths: registration, the stored and streamed forms, damaged blocks and streams,
// distances and their fits, evaluation on one or two channels, nearest points.
#include "navigation/ePath.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/cStream.h"
#include "tests/support/FloatTraps.h"
#include "tests/navigation/PathFixture.h"

using namespace pathtest;
using fixture::PathData;
using fixture::PathPointData;
using fixture::PathSegmentData;

namespace {

// Checks paths obtained in three ways: read from fixture blocks, built in memory by Polyline, and
// read from a bit stream. Two measures run through the tests: t, whose whole part picks a segment
// and whose fraction is the place within it, and distance, the length travelled along one channel.
// Shapes are mostly axis-aligned or 3-4-5 so that expected values can be worked out by hand. The
// tests of damaged input also look at what a failed read leaves behind in the path.
class ePathTest : public PathTest {};

// The tolerance is absolute and applies to each component by itself, so a far-off coordinate gets
// no extra slack.
void ExpectVec(const mVec3& v, float x, float y, float z, float tol = 1e-5f) {
    EXPECT_NEAR(v.x, x, tol);
    EXPECT_NEAR(v.y, y, tol);
    EXPECT_NEAR(v.z, z, tol);
}

// Two channels: y = 0 and y = 2, from x = 0 to x = 10 in two segments.
PathData TwoChannels() {
    // Both channels have their points at the same x, so one t means the same x on either and a
    // blend of weight b lies at y = 2b. Several tests change a single field of this data to get
    // their special case.
    PathData d;
    d.channels = {fixture::Polyline({{0, 0, 0}, {4, 0, 0}, {10, 0, 0}}),
                  fixture::Polyline({{0, 2, 0}, {4, 2, 0}, {10, 2, 0}})};
    d.lengths = {10, 10};
    d.modes = {0, 0};
    return d;
}

TEST_F(ePathTest, TypesAreRegisteredWithTheirGroup) {
    EXPECT_EQ(cType::GetTypeFromId(24), ePath::Type());
    EXPECT_STREQ(ePath::Type()->GetFriendlyName(), "Path");
    EXPECT_STREQ(ePath::Type()->GetDataDirectory(), "Paths");
    EXPECT_STREQ(ePath::Type()->GetFileExtension(), "pth");
    EXPECT_TRUE(ePath::Type()->IsExternal());
    EXPECT_EQ(cType::GetTypeFromId(25), ePathGroup::Type());
    // One comparison covers two facts: the external bit is set and the no-auto-group bit is clear.
    EXPECT_EQ(ePathGroup::Type()->GetFlags() & (cType::kManagedTypeExternal | cType::kNoAutoGroup),
              cType::kManagedTypeExternal);
    ePathGroup group(nullptr);
    EXPECT_EQ(group.GetManagedType(), ePath::Type());
    EXPECT_STREQ(group.GetDataDirectory(), "Paths");
    EXPECT_STREQ(group.GetFileExtension(), "pth");
}

TEST_F(ePathTest, VersionThreeReadsEveryFieldAsStored) {
    PathData d = TwoChannels();
    d.channels[0][1].width = 1.5f;
    d.channels[1][2].basis[0] = 0.0f;  // a stored basis is taken as it is
    d.channels[1][2].basis[1] = 1.0f;
    PathSegmentData s;
    // Each array gets its value in a different slot or axis, so a reader that swapped two fields
    // or shifted an index would show up in the checks below.
    s.sFromT[0] = 0.1f;
    s.tFromS[1] = 0.7f;
    s.start[2] = 3.0f;
    s.end[0] = -2.0f;
    s.flags[1] = 0x82;
    d.segments = {{s, s}};
    // The second length, 11, differs from its last point's distance of 10, which proves that the
    // length comes from the block and isn't worked out from the points.
    d.lengths = {10, 11};
    d.modes = {1, 0};
    bool ok = false;
    ePath* path = ReadNew<ePath>(PathFile(3, d), &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(path->GetNumChannels(), 2);
    EXPECT_EQ(path->GetNumPoints(), 3);
    EXPECT_FLOAT_EQ(path->GetChannels()[0][1].width, 1.5f);
    EXPECT_FLOAT_EQ(path->GetChannels()[0][1].distance, 4.0f);
    ExpectVec(path->GetChannels()[1][2].frame.position, 10, 2, 0);
    ExpectVec(path->GetChannels()[1][2].frame.basis.X, 0, 1, 0);
    const ePathSplineSegment& seg = path->GetSegments()[0][1];
    EXPECT_FLOAT_EQ(seg.sFromT[0], 0.1f);
    EXPECT_FLOAT_EQ(seg.tFromS[1], 0.7f);
    ExpectVec(seg.startTangent, 0, 0, 3);
    ExpectVec(seg.endTangent, -2, 0, 0);
    EXPECT_EQ(seg.flags[0], 0x80);
    EXPECT_EQ(seg.flags[1], 0x82);
    // Reading doesn't run the pending calculation: the mark stays on the segment, and the stored
    // fits come back unchanged.
    EXPECT_TRUE(seg.NeedsLengthCalculated());
    EXPECT_FLOAT_EQ(path->GetLength(1), 11.0f);
    EXPECT_TRUE(path->IsSpline(0));
    EXPECT_FALSE(path->IsSpline(1));
}

TEST_F(ePathTest, VersionOneIsOnePolylineWithItsStoredLength) {
    PathData d;
    d.channels = {fixture::Polyline({{0, 0, 0}, {3, 4, 0}})};
    // Deliberately unlike the 3-4-5 segment's real length of 5, so the stored number can be told
    // from a computed one.
    d.lengths = {99.0f};
    bool ok = false;
    ePath* path = ReadNew<ePath>(PathFile(1, d), &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(path->GetNumChannels(), 1);
    EXPECT_FALSE(path->IsSpline(0));
    EXPECT_FLOAT_EQ(path->GetLength(0), 99.0f);
    EXPECT_FLOAT_EQ(path->GetChannels()[0][1].distance, 5.0f);
    EXPECT_EQ(path->GetChannels()[0][1].frame.basis.ApproxEqual(mBasis::Identity(), 0.0f), true);
    // Version 2 has no widths.
    d = TwoChannels();
    d.channels[0][1].width = 7.0f;
    path = ReadNew<ePath>(PathFile(2, d), &ok);
    ASSERT_TRUE(ok);
    EXPECT_FLOAT_EQ(path->GetChannels()[0][1].width, 0.0f);
}

TEST_F(ePathTest, MissingLengthsAndCurveModesArePaddedAndShortSplinesArePolylines) {
    PathData d = TwoChannels();
    // One length and one mode for two channels. Channel 1 has to take its length from its last
    // point, whose distance is set to 12 below to differ from the usual 10, and its mode becomes
    // 0.
    d.lengths = {10};
    d.modes = {1};
    d.segments = {{PathSegmentData()}};  // one segment for three points
    d.channels[1][2].distance = 12.0f;
    bool ok = false;
    ePath* path = ReadNew<ePath>(PathFile(3, d), &ok);
    ASSERT_TRUE(ok);
    EXPECT_FLOAT_EQ(path->GetLength(1), 12.0f);
    ASSERT_EQ(path->GetCurveModes().GetSize(), 2);
    EXPECT_EQ(path->GetCurveModes()[1], 0);
    // Mode 1 alone doesn't make a spline: three points need two segments and only one is stored,
    // so the channel is evaluated as straight lines. At t = 1.5 that is half-way from x = 4 to x =
    // 10, which gives 7.
    EXPECT_FALSE(path->IsSpline(0));
    mVec3 p;
    path->GetPosAtT(1.5f, 0, &p);
    ExpectVec(p, 7, 0, 0);
}

TEST_F(ePathTest, BadCountsAndUnequalChannelsFailTheRead) {
    auto negative = [](PathData) {
        DataFileWriter w;
        w.Begin(3);
        fixture::WriteObjectBlock(w, "Bad");
        // The first count after the object block is the number of channels.
        w.S32(-1);
        w.End();
        return w.Finish();
    };
    auto huge = [](PathData) {
        DataFileWriter w;
        w.Begin(3);
        fixture::WriteObjectBlock(w, "Bad");
        w.S32(1).S32(1000000);  // a million points in a few bytes
        w.End();
        return w.Finish();
    };
    auto unequal = [this](PathData d) {
        d.channels[1].pop_back();
        return PathFile(3, d);
    };
    auto badVersion = [this](PathData d) { return PathFile(4, d); };
    // The unary plus turns each lambda into a plain function pointer, giving the list a single
    // element type. That works only for lambdas without captures, so the two that capture this are
    // run separately below.
    for (auto make : {+negative, +huge}) {
        bool ok = true;
        ePath* path = ReadNew<ePath>(make(TwoChannels()), &ok);
        EXPECT_FALSE(ok);
        EXPECT_EQ(path->GetNumPoints(), 0);
    }
    bool ok = true;
    ePath* path = ReadNew<ePath>(unequal(TwoChannels()), &ok);
    EXPECT_FALSE(ok);
    // The first channel was complete, yet it is dropped as well: a failed read leaves no channels
    // rather than a partial set.
    EXPECT_EQ(path->GetNumChannels(), 0);
    ReadNew<ePath>(badVersion(TwoChannels()), &ok);
    EXPECT_FALSE(ok);
}

TEST_F(ePathTest, TruncatedAndBitFlippedBlocksFailCleanly) {
    PathData d = TwoChannels();
    d.segments = {{PathSegmentData(), PathSegmentData()}};
    d.modes = {1, 1};
    const Bytes good = PathFile(3, d);
    // The last four bytes are the file's trailer, outside the block.
    for (size_t cut = 8; cut + 4 < good.size(); cut += 3) {
        Bytes bytes(good.begin(), good.begin() + static_cast<long>(cut));
        bool ok = true;
        ePath* path = ReadNew<ePath>(bytes, &ok);
        EXPECT_FALSE(ok) << "cut at " << cut;
        // Whatever is left evaluates safely.
        mVec3 p;
        path->GetPosAtT(1.0f, 0, &p);
        path->FindClosestPoint(p, 0, 0, true, 100, nullptr);
    }
    // Bit 64 opens byte 8, where the cuts above start too. Steps of 7 move through all eight bit
    // positions in turn: 64 is bit 0 of byte 8, 71 is bit 7 of byte 8, 78 is bit 6 of byte 9.
    for (size_t bit = 64; bit < good.size() * 8; bit += 7) {
        Bytes bytes = good;
        bytes[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
        bool ok = false;
        ePath* path = ReadNew<ePath>(bytes, &ok);
        // A flip may land in a value where any bits are acceptable, so success is allowed. What
        // must then hold is that every channel has as many points as the path reports, since
        // evaluation indexes them by that number.
        if (!ok) continue;
        for (int c = 0; c < path->GetNumChannels(); ++c)
            EXPECT_EQ(path->GetChannels()[c].GetSize(), path->GetNumPoints());
        FloatTrapsOff traps;  // a flipped float may be any number
        mVec3 p;
        mBasis b;
        path->GetPosAtT(1.5f, 1, &p);
        path->GetCurveBasisAtT(0.5f, 0, &b);
    }
}

TEST_F(ePathTest, ResetGivesAnEmptyPathOneDefaultPoint) {
    ePath* path = Make<ePath>();
    // A single point bounds no segment, which is why the length is 0 and the curve mode that of a
    // polyline.
    path->Reset(&pool, false);
    ASSERT_EQ(path->GetNumChannels(), 1);
    EXPECT_EQ(path->GetNumPoints(), 1);
    EXPECT_FLOAT_EQ(path->GetLength(0), 0.0f);
    EXPECT_EQ(path->GetCurveModes()[0], 0);
    path->OnSpawned("Spawned");
    EXPECT_TRUE(path->IsLoaded());
    char name[64];
    path->GetName(name);
    EXPECT_STREQ(name, "Spawned");
}

TEST_F(ePathTest, PathTAndDistanceMeetAtTheEnds) {
    ePath* path = Polyline({mVec3(0, 0, 0), mVec3(4, 0, 0), mVec3(4, 3, 0), mVec3(4, 3, 0.1f)});
    const float length = path->GetLength(0);
    EXPECT_FLOAT_EQ(length, 7.1f);
    EXPECT_EQ(path->GetPathT(-1.0f, 0), 0.0f);
    // The end is compared exactly, not within a tolerance: the full length must give the end t
    // itself, and the end t the full length, with no rounding left over from the segment
    // arithmetic. Distances outside the path are clamped to t = 0 or t = 3.
    EXPECT_EQ(path->GetPathT(length, 0), path->GetEndT());
    EXPECT_EQ(path->GetPathT(length + 5, 0), 3.0f);
    EXPECT_EQ(path->GetDistance(path->GetEndT(), 0), length);
    // Inside: distance 5.5 lies half-way along the 3-long second segment.
    EXPECT_FLOAT_EQ(path->GetPathT(5.5f, 0), 1.5f);
    EXPECT_FLOAT_EQ(path->GetDistance(1.5f, 0), 5.5f);
    EXPECT_FLOAT_EQ(path->GetSegmentLength(1, 0), 3.0f);
    mVec3 p;
    // This call takes a distance, not a t: 2 along the first segment, which is 4 long, is t = 0.5
    // and so x = 2.
    path->GetPosAt(2.0f, 0, &p);
    ExpectVec(p, 2, 0, 0);
}

TEST_F(ePathTest, PolylineTangentAtAPointIsTheUnnormalisedMean) {
    ePath* path = Polyline({mVec3(0, 0, 0), mVec3(2, 0, 0), mVec3(2, 2, 0)});
    const struct {
        float t, x, y;
    } rows[] = {{0.0f, 1, 0}, {0.5f, 1, 0}, {1.0f, 0.5f, 0.5f}, {1.5f, 0, 1}, {2.0f, 0, 1}};
    // Within a segment the tangent has length 1 although the segments are 2 long. At the inner
    // point it is the mean of (1, 0) and (0, 1), about 0.71 long, so code that needs a unit
    // direction there must normalise it. The first and last points have one segment each and take
    // its direction.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.t);
        mVec3 tangent;
        path->GetTangentAtT(r.t, 0, &tangent);
        ExpectVec(tangent, r.x, r.y, 0);
    }
    // The curve basis looks along the tangent with its up kept.
    mBasis b;
    path->GetCurveBasisAtT(0.5f, 0, &b);
    ExpectVec(b.Y, 1, 0, 0);
    ExpectVec(b.X, 0, -1, 0);
    ExpectVec(b.Z, 0, 0, 1);
}

TEST_F(ePathTest, WidthsAndBasesBlendBetweenPoints) {
    ePath* path = Polyline({mVec3(0, 0, 0), mVec3(2, 0, 0)});
    cArray<ePathPoint>& pts = path->GetChannels()[0];
    pts[0].width = 1.0f;
    pts[1].width = 3.0f;
    pts[1].frame.basis.SetH(90.0f);
    // 1 + 0.25 x (3 - 1) = 1.5. The heading below blends in the same way, half-way from 0 to 90
    // degrees.
    EXPECT_FLOAT_EQ(path->GetWidthAtT(0.25f, 0), 1.5f);
    EXPECT_FLOAT_EQ(path->GetWidthAtT(1.0f, 0), 3.0f);
    mBasis b;
    path->GetPointsBasisAtT(0.5f, 0, &b);
    EXPECT_NEAR(b.GetH(), 45.0f, 1e-3f);
}

TEST_F(ePathTest, FewerThanTwoPointsEvaluateToPointZeroOrTheOrigin) {
    ePath* path = Polyline({mVec3(1, 2, 3)});
    ePath* empty = Polyline({});
    for (ePath* p : {path, empty}) {
        const float x = p == path ? 1.0f : 0.0f;
        // Includes values before the start and past the end, as t can't be clamped to a segment
        // when there is none.
        for (float t : {-1.0f, 0.0f, 0.5f, 3.0f}) {
            mVec3 pos, tangent;
            p->GetPosAtT(t, 0, &pos);
            p->GetTangentAtT(t, 0, &tangent);
            EXPECT_FLOAT_EQ(pos.x, x);
            ExpectVec(tangent, 0, 0, 0);
            EXPECT_EQ(p->GetDistance(t, 0), 0.0f);
            mBasis b;
            p->GetCurveBasisAtT(t, 0, &b);
            EXPECT_FLOAT_EQ(p->GetWidthAtT(t, 0), 0.0f);
        }
        EXPECT_EQ(p->GetPathT(1.0f, 0), 0.0f);
        // Starts negative, so the check below fails if the search returns without writing a
        // squared distance.
        float d2 = -1;
        EXPECT_EQ(p->FindClosestPoint(mVec3(1, 2, 5), 0, 0.0f, true, 10.0f, &d2), 0.0f);
        EXPECT_GE(d2, 0.0f);
    }
}

TEST_F(ePathTest, SplineLengthFitsFollowTheCurve) {
    // A straight Hermite segment from (0,0,0) to (3,4,0) with start tangent 2 x the
    // chord and end tangent 0: the distance fraction at t is 2t - t^2, a quadratic the
    // cubic fit holds exactly (inner values 2/3 and 1).
    ePath* path = Polyline({mVec3(0, 0, 0), mVec3(3, 4, 0)});
    path->GetCurveModes()[0] = ePath::kSplineMode;
    cArray<cArray<ePathSplineSegment>>& segs = path->GetSegments();
    segs.SetSize(1, cArray<ePathSplineSegment>());
    segs[0].SetSize(1, ePathSplineSegment());
    segs[0][0].startTangent.Set(6, 8, 0);
    // CalculateDistances clears this mark once it has refitted the segment, leaving 0x80 in the
    // flags.
    segs[0][0].SetNeedsLengthCalculated(true);
    path->CalculateDistances(0);
    EXPECT_FALSE(segs[0][0].NeedsLengthCalculated());
    EXPECT_EQ(segs[0][0].flags[0], 0x80);
    EXPECT_NEAR(path->GetLength(0), 5.0f, 1e-4f);
    // Only the two inner values are stored; the ends are fixed at 0 and 1. With the four as
    // Bernstein coefficients 0, 2/3, 1, 1, the value at t = 0.5 is (0 + 3 x 2/3 + 3 x 1 + 1) / 8 =
    // 0.75, hence the distance of 3.75 out of 5 below.
    EXPECT_NEAR(segs[0][0].sFromT[0], 2.0f / 3.0f, 1e-3f);
    EXPECT_NEAR(segs[0][0].sFromT[1], 1.0f, 1e-3f);
    EXPECT_NEAR(path->GetDistance(0.5f, 0), 3.75f, 1e-3f);
    // The inverse, t = 1 - sqrt(1 - s), is steep at its end, and its least-squares
    // cubic over the 101 samples (worked out apart in double precision) has inner
    // values 0.361979 and 0.012587: half the length maps to t = 0.265462 rather than
    // 1 - sqrt(1/2), and so to the point 5 (2t - t^2) = 2.302272 along.
    EXPECT_NEAR(segs[0][0].tFromS[0], 0.361979f, 1e-4f);
    EXPECT_NEAR(segs[0][0].tFromS[1], 0.012587f, 1e-4f);
    EXPECT_NEAR(path->GetPathT(2.5f, 0), 0.265462f, 1e-4f);
    mVec3 p;
    path->GetPosAt(2.5f, 0, &p);
    EXPECT_NEAR(p.Length(), 2.302272f, 1e-4f);
    mVec3 tangent;
    path->GetTangentAtT(0.5f, 0, &tangent);
    // The spline tangent comes back normalised: the raw derivative at t = 0.5 is (3, 4, 0), of
    // length 5.
    ExpectVec(tangent, 0.6f, 0.8f, 0);
}

TEST_F(ePathTest, StraightSplineLengthEqualsItsChord) {
    ePath* path = Polyline({mVec3(1, 1, 1), mVec3(4, 5, 1), mVec3(4, 5, 13)});
    path->GetCurveModes()[0] = ePath::kSplineMode;
    cArray<cArray<ePathSplineSegment>>& segs = path->GetSegments();
    segs.SetSize(1, cArray<ePathSplineSegment>());
    segs[0].SetSize(2, ePathSplineSegment());
    // With both tangents equal to the chord the Hermite curve moves at constant speed, so distance
    // is linear in t. Distance 11 is then the first 5 plus half of the following 12, which is t =
    // 1.5.
    segs[0][0].startTangent = segs[0][0].endTangent = mVec3(3, 4, 0);
    segs[0][1].startTangent = segs[0][1].endTangent = mVec3(0, 0, 12);
    for (int i = 0; i < 2; ++i) segs[0][i].SetNeedsLengthCalculated(true);
    path->CalculateDistances(-1);
    EXPECT_NEAR(path->GetSegmentLength(0, 0), 5.0f, 1e-4f);
    EXPECT_NEAR(path->GetLength(0), 17.0f, 1e-4f);
    EXPECT_NEAR(path->GetPathT(11.0f, 0), 1.5f, 1e-3f);
}

TEST_F(ePathTest, BiasBlendsTheTwoChannels) {
    bool ok = false;
    ePath* path = ReadNew<ePath>(PathFile(3, TwoChannels()), &ok);
    ASSERT_TRUE(ok);
    mVec3 p;
    path->GetBiasedPosAtT(0.5f, 0, 1, 0.0f, &p);
    ExpectVec(p, 2, 0, 0);
    path->GetBiasedPosAtT(0.5f, 0, 1, 1.0f, &p);
    ExpectVec(p, 2, 2, 0);
    path->GetBiasedPosAtT(0.5f, 0, 1, 0.25f, &p);
    ExpectVec(p, 2, 0.5f, 0);
    // The point is projected on the line from (4, 0, 0) to (4, 2, 0): 1.5 / 2 = 0.75. Its height
    // of 7 is at right angles to that line and has no effect. In the next check y = 5 would give
    // 2.5, and the result is clamped to 1.
    EXPECT_FLOAT_EQ(path->GetChannelBiasAtT(1.0f, 0, 1, mVec3(4, 1.5f, 7)), 0.75f);
    EXPECT_FLOAT_EQ(path->GetChannelBiasAtT(1.0f, 0, 1, mVec3(4, 5, 0)), 1.0f);
    mOCS ocs;
    path->GetBiasedCurveOCSAtT(1.5f, 0, 1, 0.5f, &ocs);
    ExpectVec(ocs.position, 7, 1, 0);
    ExpectVec(ocs.basis.Y, 1, 0, 0);
    EXPECT_FLOAT_EQ(path->ConvertDistance(7.0f, 0, 1), 7.0f);
}

TEST_F(ePathTest, ClosestPointSearchesItsWindow) {
    ePath* path = Polyline({mVec3(0, 0, 0), mVec3(10, 0, 0), mVec3(10, 10, 0), mVec3(0, 10, 0)});
    float d2 = 0;
    // The whole path: (3, 2, 5) is nearest (3, 0, 0), 2 away flat and sqrt(29) in 3-D.
    EXPECT_FLOAT_EQ(path->FindClosestPoint(mVec3(3, 2, 5), 0, 0.0f, false, 30.0f, &d2), 3.0f);
    EXPECT_FLOAT_EQ(d2, 4.0f);
    // The flag chooses how distance is measured: false ignores z and gives 2 x 2 = 4, true adds
    // the height and gives 4 + 25 = 29.
    EXPECT_FLOAT_EQ(path->FindClosestPoint(mVec3(3, 2, 5), 0, 0.0f, true, 30.0f, &d2), 3.0f);
    EXPECT_FLOAT_EQ(d2, 29.0f);
    // (3, 9) is nearer the last segment (distance 27), but a window of 4 around 3 keeps
    // to the first.
    EXPECT_FLOAT_EQ(path->FindClosestPoint(mVec3(3, 9, 0), 0, 0.0f, false, 30.0f, &d2), 27.0f);
    EXPECT_FLOAT_EQ(path->FindClosestPoint(mVec3(3, 9, 0), 0, 3.0f, false, 4.0f, &d2), 3.0f);
    EXPECT_FLOAT_EQ(d2, 81.0f);
    // Biased half-way between two channels 2 apart: the line y = 1.
    bool ok = false;
    ePath* two = ReadNew<ePath>(PathFile(3, TwoChannels()), &ok);
    ASSERT_TRUE(ok);
    EXPECT_FLOAT_EQ(two->FindClosestBiasedPoint(mVec3(6, 4, 0), 0, 1, 0.5f, 0.0f, true, 10.0f, &d2), 6.0f);
    EXPECT_FLOAT_EQ(d2, 9.0f);
    // A bias of 1 searches channel c alone.
    two->FindClosestBiasedPoint(mVec3(6, 4, 0), 0, 1, 1.0f, 0.0f, true, 10.0f, &d2);
    EXPECT_FLOAT_EQ(d2, 16.0f);
    // A window that holds no segment answers the distance and its own squared distance.
    EXPECT_FLOAT_EQ(path->FindClosestPoint(mVec3(5, 3, 0), 0, 15.0f, false, -6.0f, &d2), 15.0f);
    EXPECT_FLOAT_EQ(d2, 29.0f);
}

TEST_F(ePathTest, StreamKeepsPositionsAndHeadingsAndRecalculatesDistances) {
    ePath* path = Polyline({mVec3(0, 0, 0), mVec3(3, 4, 0), mVec3(3, 4, 2)}, 2);
    path->GetChannels()[1][1].frame.basis.SetHPR(30.0f, 10.0f, -5.0f);
    unsigned char buffer[512] = {};
    cOutStream out(buffer, sizeof(buffer), false);
    path->Write(out);
    ePath* copy = Make<ePath>();
    cInStream in(buffer, out.NumBytesWritten());
    ASSERT_TRUE(copy->Read(in));
    ASSERT_EQ(copy->GetNumChannels(), 2);
    ASSERT_EQ(copy->GetNumPoints(), 3);
    ExpectVec(copy->GetChannels()[1][2].frame.position, 3, 4, 2);
    EXPECT_TRUE(copy->GetChannels()[1][1].frame.basis.ApproxEqual(path->GetChannels()[1][1].frame.basis, 1e-5f));
    // 5 for the first segment plus 2 for the climb in z.
    EXPECT_FLOAT_EQ(copy->GetLength(1), 7.0f);
    EXPECT_FLOAT_EQ(copy->GetChannels()[0][1].distance, 5.0f);

    // Cut short, or with a count the bits left cannot hold, the read fails.
    for (int bytes = 0; bytes < out.NumBytesWritten(); ++bytes) {
        cInStream cut(buffer, bytes);
        EXPECT_FALSE(copy->Read(cut)) << bytes;
        // The copy held three points after the good read above, so this also shows that a failed
        // read clears earlier contents.
        EXPECT_EQ(copy->GetNumPoints(), 0);
    }
    unsigned char big[16] = {};
    cOutStream bad(big, sizeof(big), false);
    bad.Write(1, 32, true);
    // One channel of 100,000 points, while only 64 of the buffer's 128 bits remain after the two
    // counts.
    bad.Write(100000, 32, true);
    cInStream badIn(big, sizeof(big));
    EXPECT_FALSE(copy->Read(badIn));
}

TEST_F(ePathTest, CopyTakesEveryArray) {
    bool ok = false;
    PathData d = TwoChannels();
    d.segments = {{PathSegmentData(), PathSegmentData()}};
    // Channel 0 needs both its mode and its two segments to count as a spline, so IsSpline on the
    // copy tests that both arrays came across.
    d.modes = {1, 0};
    ePath* path = ReadNew<ePath>(PathFile(3, d), &ok);
    ASSERT_TRUE(ok);
    ePath* copy = Make<ePath>();
    copy->AssignCopy(path);
    EXPECT_EQ(copy->GetNumChannels(), 2);
    EXPECT_TRUE(copy->IsSpline(0));
    EXPECT_FLOAT_EQ(copy->GetLength(1), 10.0f);
    ExpectVec(copy->GetChannels()[1][1].frame.position, 4, 2, 0);
}

}  // namespace
