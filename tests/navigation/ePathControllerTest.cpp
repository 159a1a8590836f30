// Points and the path follower: the point block, the group flags, fitting to a
// path, the lead point, looping, unusable paths and channels, the stream form.
#include "navigation/ePathController.h"

#include <gtest/gtest.h>


#include "core/cStream.h"
#include "core/cTimeValue.h"
#include "navigation/ePoint.h"
#include "tests/navigation/PathFixture.h"

using namespace pathtest;

namespace {

class ePathControllerTest : public PathTest {
protected:
    // A registered path along x from 0 to 10 (points at 0, 4, 10), with a second
    // channel 2 to the side when asked.
    ePath* Line(int channels, uint32_t guid) {
        ePath* p = Polyline({mVec3(0, 0, 0), mVec3(4, 0, 0), mVec3(10, 0, 0)}, channels);
        if (channels > 1)
            for (int i = 0; i < 3; ++i) p->GetChannels()[1][i].frame.position.y = 2.0f;
        Register(p, guid);
        return p;
    }
    // Streams name loaded objects only.
    static void Register(ePath* p, uint32_t guid) {
        p->SetGUID(cGUID(24, guid));
        EXPECT_TRUE(cManager::Add(p));
        p->OnSpawned("Line");
    }
    static cTimeValue Seconds(float s) { return cTimeValue::FromSeconds(s); }
};

TEST_F(ePathControllerTest, PointsReadVersionTwoOnly) {
    EXPECT_EQ(cType::GetTypeFromId(67), ePoint::Type());
    EXPECT_STREQ(ePoint::Type()->GetDataDirectory(), "Points");
    EXPECT_STREQ(ePoint::Type()->GetFileExtension(), "pnt");
    EXPECT_EQ(cType::GetTypeFromId(68), ePointGroup::Type());
    EXPECT_EQ(ePointGroup::Type()->GetFlags() & (cType::kManagedTypeExternal | cType::kNoAutoGroup),
              cType::kManagedTypeExternal);

    const float pos[3] = {1, 2, 3};
    const float basis[9] = {0, 1, 0, -1, 0, 0, 0, 0, 1};
    DataFileWriter w;
    fixture::WritePointBlock(w, 2, pos, basis, 0xCAFEF00Du);
    const Bytes good = w.Finish();
    bool ok = false;
    ePoint* point = ReadNew<ePoint>(good, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(point->GetFrame().position, mVec3(1, 2, 3));
    EXPECT_EQ(point->GetFrame().basis.X, mVec3(0, 1, 0));
    EXPECT_EQ(point->GetFrame().basis.Y, mVec3(-1, 0, 0));
    EXPECT_EQ(point->GetValue(), 0xCAFEF00Du);
    ePoint* copy = Make<ePoint>();
    copy->AssignCopy(point);
    EXPECT_EQ(copy->GetFrame(), point->GetFrame());
    EXPECT_EQ(copy->GetValue(), 0xCAFEF00Du);

    for (uint32_t version : {1u, 3u}) {
        DataFileWriter v;
        fixture::WritePointBlock(v, version, pos, basis, 1);
        ReadNew<ePoint>(v.Finish(), &ok);
        EXPECT_FALSE(ok) << version;
    }
    // Cut anywhere inside the block, the read fails and the point keeps its defaults.
    for (size_t cut = 8; cut + 4 < good.size(); ++cut) {
        ePoint* cutPoint = ReadNew<ePoint>(Bytes(good.begin(), good.begin() + static_cast<long>(cut)), &ok);
        EXPECT_FALSE(ok) << cut;
        EXPECT_EQ(cutPoint->GetFrame(), mOCS::Identity());
        EXPECT_EQ(cutPoint->GetValue(), 0u);
    }
}

TEST_F(ePathControllerTest, ResetPlacesTheFollowerAndItsLead) {
    ePath* path = Line(1, 1);
    ePathController pc;
    pc.Reset(path, 0, 0, mVec3(0, 0, 0), 0.2f, 1.0f, false, false);
    EXPECT_FLOAT_EQ(pc.current, 2.0f);
    EXPECT_FLOAT_EQ(pc.target, 10.0f);
    EXPECT_FLOAT_EQ(pc.lead, 2.1f);
    // Toward the start the lead lies behind.
    pc.Reset(path, 0, 0, mVec3(0, 0, 0), 0.5f, 0.0f, false, false);
    EXPECT_FLOAT_EQ(pc.lead, 4.9f);
    // Fitted to (6, 0.3): current 6; 0.3 is within 4 x 0.1 of the path.
    pc.Reset(path, 0, 0, mVec3(6, 0.3f, 0), 0.0f, 1.0f, true, false);
    EXPECT_FLOAT_EQ(pc.current, 6.0f);
    EXPECT_FLOAT_EQ(pc.lead, 6.1f);
    // Farther than 4 x the lead distance: the lead stays at current.
    pc.Reset(path, 0, 0, mVec3(6, 0.5f, 0), 0.0f, 1.0f, true, false);
    EXPECT_FLOAT_EQ(pc.lead, 6.0f);
}

TEST_F(ePathControllerTest, IdenticalChannelsForceBiasZeroAndTwoChannelsMeasureIt) {
    ePath* path = Line(2, 2);
    ePathController pc;
    pc.bias = 0.7f;
    pc.Reset(path, 1, 1, mVec3(3, 1, 0), 0.0f, 1.0f, true, false);
    EXPECT_EQ(pc.bias, 0.0f);
    pc.Reset(path, 0, 1, mVec3(3, 1.5f, 0), 0.0f, 1.0f, true, false);
    EXPECT_FLOAT_EQ(pc.current, 3.0f);
    EXPECT_FLOAT_EQ(pc.bias, 0.75f);
    // Snapped elsewhere, the follower is fitted on the biased line y = 1.5.
    pc.Snap(mVec3(8, 1.5f, 0), false);
    EXPECT_FLOAT_EQ(pc.current, 8.0f);
    EXPECT_FLOAT_EQ(pc.lead, 8.1f);
}

TEST_F(ePathControllerTest, UpdateFollowsArrivesAndLoops) {
    ePath* path = Line(1, 3);
    ePathController pc;
    pc.Reset(path, 0, 0, mVec3(0, 0, 0), 0.0f, 1.0f, false, false);
    // Speed 2, lead time 0.5: window 2 x max(0.25, 0.5) = 1 around 0, lead 1 ahead.
    EXPECT_FALSE(pc.Update(Seconds(0.25f), 2.0f, mVec3(0.8f, 0.1f, 0), 0.5f, false, false, 0.05f));
    EXPECT_FLOAT_EQ(pc.current, 0.8f);
    EXPECT_FLOAT_EQ(pc.lead, 1.8f);
    // The window [0, 1.8] keeps the fit to the first segment: (7, 0) is fitted to its end.
    pc.Update(Seconds(0.25f), 2.0f, mVec3(7, 0, 0), 0.5f, false, false, 0.05f);
    EXPECT_FLOAT_EQ(pc.current, 4.0f);
    // A speed of at most 1e-5 changes nothing and has not arrived.
    const float before = pc.current;
    EXPECT_FALSE(pc.Update(Seconds(1.0f), 1e-5f, mVec3(9, 0, 0), 0.5f, false, false, 0.05f));
    EXPECT_EQ(pc.current, before);
    // At the end without loop: arrived, the lead clamped to the length.
    pc.current = 9.5f;
    EXPECT_TRUE(pc.Update(Seconds(0.25f), 2.0f, mVec3(9.98f, 0, 0), 0.5f, false, false, 0.05f));
    EXPECT_FLOAT_EQ(pc.lead, 10.0f);
    // With loop: current wraps to 0 and the lead past the end into [0, length).
    pc.current = 9.5f;
    EXPECT_TRUE(pc.Update(Seconds(0.25f), 2.0f, mVec3(9.98f, 0, 0), 0.5f, false, true, 0.05f));
    EXPECT_EQ(pc.current, 0.0f);
    EXPECT_FLOAT_EQ(pc.lead, 1.0f);
    // Looping toward the start wraps to the length, the lead behind it.
    pc.Reset(path, 0, 0, mVec3(0, 0, 0), 0.02f, 0.0f, false, false);
    EXPECT_TRUE(pc.Update(Seconds(0.25f), 2.0f, mVec3(0.01f, 0, 0), 0.5f, false, true, 0.05f));
    EXPECT_EQ(pc.current, 10.0f);
    EXPECT_FLOAT_EQ(pc.lead, 9.0f);
}

TEST_F(ePathControllerTest, UnusablePathsAndChannelsArriveAtOnce) {
    ePath* path = Line(2, 4);
    ePathController pc;
    pc.Reset(path, 5, 0, mVec3(3, 0, 0), 0.5f, 1.0f, true, false);
    EXPECT_EQ(pc.current, 0.0f);
    pc.Snap(mVec3(3, 0, 0), false);
    EXPECT_EQ(pc.current, 0.0f);
    EXPECT_TRUE(pc.Update(Seconds(0.1f), 1.0f, mVec3(3, 0, 0), 0.5f, false, false, 0.01f));
    pc.Reset(path, 0, -1, mVec3(3, 0, 0), 0.5f, 1.0f, true, false);
    EXPECT_TRUE(pc.Update(Seconds(0.1f), 1.0f, mVec3(3, 0, 0), 0.5f, false, false, 0.01f));
    // A path that is gone, and no path at all.
    pc.Reset(path, 0, 0, mVec3(3, 0, 0), 0.5f, 1.0f, false, false);
    EXPECT_FALSE(pc.Update(Seconds(0.1f), 1.0f, mVec3(5, 0, 0), 0.5f, false, false, 0.01f));
    cManager::Remove(path);
    EXPECT_TRUE(pc.Update(Seconds(0.1f), 1.0f, mVec3(5, 0, 0), 0.5f, false, false, 0.01f));
    ePathController none;
    EXPECT_TRUE(none.Update(Seconds(0.1f), 1.0f, mVec3(5, 0, 0), 0.5f, false, false, 0.01f));
}

TEST_F(ePathControllerTest, StreamKeepsDistancesWithinTheFixedPointStep) {
    ePath* path = Line(2, 5);
    ePathController pc;
    pc.Reset(path, 0, 1, mVec3(3.3333f, 0.5f, 0), 0.0f, 1.0f, true, false);
    pc.target = 7.77777f;
    unsigned char buffer[64] = {};
    cOutStream out(buffer, sizeof(buffer), false);
    pc.Write(out);
    ePathController back;
    cInStream in(buffer, out.NumBytesWritten());
    ASSERT_TRUE(back.Read(in));
    EXPECT_EQ(back.path.Get(), path);
    EXPECT_EQ(back.channel, 0);
    EXPECT_EQ(back.biasChannel, 1);
    EXPECT_EQ(back.bias, pc.bias);
    const float step = 10.0f / (1 << 18);
    EXPECT_NEAR(back.current, pc.current, step);
    EXPECT_NEAR(back.target, pc.target, step);
    EXPECT_NEAR(back.lead, pc.lead, step);

    // Cut short, the read fails; so does a channel the path lacks.
    for (int bytes = 4; bytes < out.NumBytesWritten(); ++bytes) {
        cInStream cut(buffer, bytes);
        ePathController c;
        EXPECT_FALSE(c.Read(cut)) << bytes;
    }
    pc.biasChannel = 7;
    unsigned char bad[64] = {};
    cOutStream badOut(bad, sizeof(bad), false);
    pc.Write(badOut);
    cInStream badIn(bad, badOut.NumBytesWritten());
    ePathController rejected;
    EXPECT_FALSE(rejected.Read(badIn));
    EXPECT_EQ(rejected.biasChannel, 0);
}

TEST_F(ePathControllerTest, AZeroLengthPathStreamsNoDistances) {
    ePath* path = Polyline({mVec3(1, 1, 0), mVec3(1, 1, 0)});
    Register(path, 6);
    ePathController pc;
    pc.Reset(path, 0, 0, mVec3(0, 0, 0), 0.0f, 1.0f, false, false);
    pc.current = 3.0f;
    unsigned char buffer[64] = {};
    cOutStream out(buffer, sizeof(buffer), false);
    pc.Write(out);
    ePathController back;
    back.current = back.lead = back.target = 5.0f;
    cInStream in(buffer, out.NumBytesWritten());
    ASSERT_TRUE(back.Read(in));
    EXPECT_EQ(back.current, 0.0f);
    EXPECT_EQ(back.lead, 0.0f);
    EXPECT_EQ(in.GetBitsLeft(), out.NumBytesWritten() * 8 - out.GetCurrentOffset());
}

}  // namespace
