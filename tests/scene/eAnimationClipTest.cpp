// Animation clips: the frames around a time, track decoding and cursors, frame
// tables, the root motion, refused blocks and damaged files.
#include "scene/eAnimationClip.h"

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include "tests/scene/AnimationFixture.h"

namespace {

using animtest::AnimationTest;
using animtest::Bytes;
using animtest::DataFileWriter;
using fixture::AnimationClipData;

// The high bits mark missing tracks: 0x20 for rotation, 0x40 for position, 0x80 for scale. The low
// bits 0x01, 0x02 and 0x04 mark rotation, position and scale as constant, with one stored value. A
// channel with neither bit set stores one value per frame.
constexpr uint8_t kNoTracks = 0xE0;
// Fixed-point unit of a stored quaternion component: 16384 decodes to 1.0 and -16384 to -1.0.
constexpr int16_t kOne = 16384;

// Fills in the timing alone; a test that samples keys adds the node flags and value lists itself.
// Frame n lies at tick 20 * n, so 31 frames reach from tick 0 to tick 600, with frame 30 exactly
// on a length of 600.
AnimationClipData Timing(bool looping, int32_t length, int16_t frames) {
    AnimationClipData c;
    c.looping = looping;
    c.length = length;
    c.frameDuration = 20;
    c.frameCount = frames;
    return c;
}

// Keys whose weights show whether a call cleared or set them.
struct Keys {
    // 9.0 is neither the cleared weight 0 nor a weight the tests pass in, so a weight the call
    // skipped shows up as a mismatch.
    explicit Keys(int n) : keys(static_cast<size_t>(n)) {
        for (eAnimationClipKey& k : keys) k.positionWeight = k.rotationWeight = k.scaleWeight = 9.0f;
    }
    eAnimationClipKey& operator[](int i) { return keys[static_cast<size_t>(i)]; }
    eAnimationClipKey* data() { return keys.data(); }
    std::vector<eAnimationClipKey> keys;
};

// Stored form of a turn about Z. Dividing by 360 instead of 180 gives the half angle a quaternion
// needs: 40 degrees becomes sin 20 and cos 20, stored as 5604 and 15396. The components are
// rounded, so decoded values are compared with a tolerance or against the same stored integers.
std::array<int16_t, 4> ZTurn(double degrees) {
    const double half = degrees * M_PI / 360.0;
    return {0, 0, static_cast<int16_t>(std::lround(std::sin(half) * kOne)),
            static_cast<int16_t>(std::lround(std::cos(half) * kOne))};
}

class eAnimationClipTest : public AnimationTest {};

// --- Frames ---------------------------------------------------------------------------------------

TEST_F(eAnimationClipTest, FramesAroundATime) {
    // The blend is the part of a frame passed since k0: time 590 over 20 ticks is 29.5, hence
    // frames 29 and 30 with 0.5. A loop first drops whole lengths, so 1810 leaves 10 and gives
    // frames 0 and 1 with 0.5.
    struct Case {
        bool looping;
        int32_t length;
        int16_t frames;
        int time;
        int k0, k1;
        float blend;
    };
    // Frames of 20 ticks.
    const Case cases[] = {
        {true, 600, 31, 600, 0, 1, 0.0f},      // the end of a loop is its start
        {true, 600, 31, 610, 0, 1, 0.5f},
        {true, 600, 31, 1810, 0, 1, 0.5f},     // three loops on
        {true, 600, 31, -10, 0, 1, -0.5f},     // the sign is kept
        {true, 600, 31, -590, 0, 0, 0.0f},     // a frame before the first holds frame 0
        {false, 600, 31, 590, 29, 30, 0.5f},
        {false, 600, 31, 700, 30, 30, 0.0f},   // past the end holds the last frame
        {false, 600, 31, -30, 0, 0, 0.0f},
        {true, 600, 1, 10, 0, 0, 0.5f},        // one frame: no second frame to blend to
        {true, 600, 1, 300, 0, 0, 0.0f},
        {false, 620, 31, 610, 30, 30, 0.5f},   // a length past the stored frames
        {false, 0, 31, 100, 0, 0, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.looping ? "looping" : "once") << " L=" << c.length << " F=" << c.frames
                                        << " t=" << c.time);
        bool ok = false;
        eAnimationClip* clip = ReadClip(Timing(c.looping, c.length, c.frames), &ok);
        ASSERT_TRUE(ok);
        // The outputs start at a value no row expects, so an output that CalcLerpKeys leaves
        // unwritten fails the comparison.
        int k0 = -7, k1 = -7;
        float blend = -7.0f;
        clip->CalcLerpKeys(c.time, &k0, &k1, &blend);
        EXPECT_EQ(k0, c.k0);
        EXPECT_EQ(k1, c.k1);
        EXPECT_FLOAT_EQ(blend, c.blend);
    }
}

// Frame 31 would lie at tick 620 but is not stored. At 610 both frame indices are held at 30 while
// the blend stays 0.5, so the sample mixes entry 30 with itself.
TEST_F(eAnimationClipTest, LengthPastTheStoredFramesReadsNoFrameBeyondThem) {
    AnimationClipData c = Timing(false, 620, 31);
    c.nodeFlags = {kNoTracks, 0x01 | 0x80};  // node 1: plain positions, one rotation
    // Each x is its own frame number, so the 30 expected below names the entry that was read.
    for (int16_t f = 0; f < 31; ++f) c.positions.push_back({f, 0, 0});
    c.rotations = {{0, 0, 0, kOne}};
    bool ok = false;
    eAnimationClip* clip = ReadClip(c, &ok);
    ASSERT_TRUE(ok);
    Keys keys(2);
    // The arguments are the time, the previous time, the weight, then the node range from 1 up to
    // but not including 2, and the keys, which are indexed by node number.
    clip->GetKeys(610, 0, 1.0f, 1, 2, keys.data());
    EXPECT_EQ(keys[1].position.x, 30.0f);
    EXPECT_EQ(keys[1].positionWeight, 1.0f);
}

// --- Tracks ---------------------------------------------------------------------------------------

TEST_F(eAnimationClipTest, NodeWithoutTracksConsumesNothingAndRotationsDecodeByUnit) {
    AnimationClipData c = Timing(true, 600, 31);
    // Node 0 has one value of each channel, node 1 none, node 2 a constant rotation.
    c.nodeFlags = {0x07, kNoTracks, 0x01 | 0x40 | 0x80};
    // Values lie in node order and a node without a track takes up no place: the first rotation is
    // node 0's and the second is node 2's. If node 1 moved the cursor, node 2 would read past the
    // list.
    c.rotations = {{0, 0, 0, kOne}, {kOne, -kOne, 0, 0}};
    c.positions = {{1, 2, 3}};
    c.scales = {{4, 4, 4}};
    bool ok = false;
    eAnimationClip* clip = ReadClip(c, &ok);
    ASSERT_TRUE(ok);
    Keys keys(3);
    clip->GetKeys(310, 0, 0.5f, 1, 3, keys.data());
    EXPECT_EQ(keys[0].positionWeight, 0.0f) << "keys below the first node are cleared";
    EXPECT_EQ(keys[1].positionWeight, 0.0f);
    EXPECT_EQ(keys[1].rotationWeight, 0.0f);
    EXPECT_EQ(keys[1].scaleWeight, 0.0f);
    // (1, -1, 0, 0) is not of unit length, so an exact match also shows that decoding divides each
    // component by 16384 and does not normalise.
    EXPECT_EQ(keys[2].rotation, mQuat(1.0f, -1.0f, 0.0f, 0.0f));
    // The weight passed to the call becomes the weight of each channel that has a track; channels
    // without one stay at 0.
    EXPECT_EQ(keys[2].rotationWeight, 0.5f);
    EXPECT_EQ(keys[2].positionWeight, 0.0f);
    EXPECT_EQ(keys[2].scaleWeight, 0.0f);
}

// Four nodes mixing constant, plain and missing tracks, rotations through a frame
// table: each channel's cursors must land on the node's own entries whichever node
// the range starts at. Values encode node and frame.
AnimationClipData MixedClip() {
    // Each list is the nodes' entries laid end to end. Positions: node 0 has entries 0 to 3, node
    // 1 entry 4, node 2 none, node 3 entries 5 to 8. Scales take 4, 4, 1 and 4 entries, 13 in all.
    // The refused-block cases below spoil these exact counts, so a change here must be carried
    // over to them.
    AnimationClipData c;
    c.looping = false;
    c.length = 30;
    c.frameDuration = 10;
    c.frameCount = 4;
    c.positionScale = 1.0f;
    // Differs from the position scale, so applying the wrong factor is noticed: node 2's stored 20
    // must read as 10.
    c.scaleScale = 0.5f;
    c.nodeFlags = {0x00, 0x02 | 0x20, 0x40 | 0x01 | 0x04, 0x00};
    for (int16_t f = 0; f < 4; ++f) c.positions.push_back({f, 0, 0});  // node 0
    c.positions.push_back({100, 0, 0});                                // node 1
    for (int16_t f = 0; f < 4; ++f) c.positions.push_back({static_cast<int16_t>(300 + f), 0, 0});
    // Stored rotations, shared through the table: node 0 frames use 0, 1, 1, 2;
    // node 2's constant uses 3; node 3 frames use 2, 4, 4, 0.
    c.rotations = {ZTurn(0), ZTurn(10), ZTurn(20), ZTurn(30), ZTurn(40)};
    // Nine entries for the flags' 4 + 0 + 1 + 4. The per-frame rotation tracks step through this
    // table, not through the five stored values, so the cursor counts table entries.
    c.rotationFrames = {0, 1, 1, 2, 3, 2, 4, 4, 0};
    for (int16_t f = 0; f < 4; ++f) c.scales.push_back({f, f, f});  // node 0
    for (int16_t f = 0; f < 4; ++f) c.scales.push_back({static_cast<int16_t>(10 + f), 0, 0});
    c.scales.push_back({20, 20, 20});  // node 2
    for (int16_t f = 0; f < 4; ++f) c.scales.push_back({static_cast<int16_t>(30 + f), 0, 0});
    return c;
}

TEST_F(eAnimationClipTest, CursorsLandOnEachNodesTrackFromAnyFirstNode) {
    bool ok = false;
    eAnimationClip* clip = ReadClip(MixedClip(), &ok);
    ASSERT_TRUE(ok);
    // Decoding the same stored integers gives the exact floats the clip should produce, so the
    // rotations can be compared without a tolerance.
    const mQuat turn40 = eAnimationClipQuat{ZTurn(40)[0], ZTurn(40)[1], ZTurn(40)[2], ZTurn(40)[3]}.Get();
    const mQuat turn30 = eAnimationClipQuat{ZTurn(30)[0], ZTurn(30)[1], ZTurn(30)[2], ZTurn(30)[3]}.Get();
    // Starting at node 3 makes the cursors skip 4 + 1 + 0 = 5 positions, 4 + 0 + 1 = 5 table
    // entries and 4 + 4 + 1 = 9 scales. Node 0 is left out as a start because a range beginning
    // there yields root motion instead of poses.
    for (int first = 1; first <= 3; ++first) {
        SCOPED_TRACE(first);
        Keys keys(4);
        clip->GetKeys(15, 0, 1.0f, first, 4, keys.data());  // frames 1 and 2, blend 0.5
        // Nodes below the start of the range have only their weights cleared, so their values are
        // checked only while they are inside it.
        if (first <= 1) {
            EXPECT_EQ(keys[1].position.x, 100.0f);
            EXPECT_EQ(keys[1].rotationWeight, 0.0f);
            // Stored 11 and 12 blend to 11.5 before the clip's scale factor of 0.5 applies.
            EXPECT_EQ(keys[1].scale.x, 11.5f * 0.5f);
        }
        if (first <= 2) {
            EXPECT_EQ(keys[2].positionWeight, 0.0f);
            EXPECT_EQ(keys[2].rotation, turn30) << "a constant track reads its one table entry";
            EXPECT_EQ(keys[2].scale.x, 10.0f);
        }
        // Frames 1 and 2 store 301 and 302. A cursor off by one entry would give another frame's
        // value or node 1's 100.
        EXPECT_EQ(keys[3].position.x, 301.5f);
        EXPECT_EQ(keys[3].rotation, turn40) << "frames 1 and 2 share one stored value: no interpolation";
        EXPECT_EQ(keys[3].scale.x, 31.5f * 0.5f);
        EXPECT_EQ(keys[3].positionWeight, 1.0f);
        EXPECT_EQ(keys[3].rotationWeight, 1.0f);
        EXPECT_EQ(keys[3].scaleWeight, 1.0f);
    }
}

TEST_F(eAnimationClipTest, FrameTableIndicesThatDifferAreSlerped) {
    bool ok = false;
    eAnimationClip* clip = ReadClip(MixedClip(), &ok);
    ASSERT_TRUE(ok);
    Keys keys(4);
    // Frames 2 and 3 of node 3 name stored values 4 and 0: 40 and 0 degrees about Z.
    clip->GetKeys(25, 0, 1.0f, 3, 4, keys.data());
    // A quaternion holds half the turn, so 20 degrees is checked with the sine and cosine of 10.
    const double half = 20.0 * M_PI / 360.0;  // halfway: 20 degrees
    EXPECT_NEAR(keys[3].rotation.x, 0.0, 1e-6);
    EXPECT_NEAR(keys[3].rotation.y, 0.0, 1e-6);
    // The tolerance leaves room for rounding in storage, where one step is 1 / 16384, about
    // 0.00006.
    EXPECT_NEAR(keys[3].rotation.z, std::sin(half), 2e-4);
    EXPECT_NEAR(keys[3].rotation.w, std::cos(half), 2e-4);
    EXPECT_EQ(keys[3].position.x, 302.5f);
}

// An empty value list is accepted although the flags ask for 31 positions, and the channel then
// counts as missing. That differs from a list that is merely one value short, which makes the
// whole block refused.
TEST_F(eAnimationClipTest, ChannelWithoutValuesIsNotSampled) {
    AnimationClipData c = Timing(true, 600, 31);
    c.nodeFlags = {kNoTracks, 0x01 | 0x04};  // node 1 asks for plain positions
    c.rotations = {{0, 0, 0, kOne}};
    c.scales = {{1, 1, 1}};
    bool ok = false;
    eAnimationClip* clip = ReadClip(c, &ok);
    ASSERT_TRUE(ok);
    Keys keys(2);
    clip->GetKeys(100, 0, 1.0f, 1, 2, keys.data());
    EXPECT_EQ(keys[1].positionWeight, 0.0f);
    EXPECT_EQ(keys[1].rotationWeight, 1.0f);
    EXPECT_EQ(keys[1].scaleWeight, 1.0f);
}

// The end of the range, 6, exceeds the clip's 4 nodes. Nothing is sampled then, not even nodes 1
// to 3, which do exist, but the weights of all six keys are still cleared.
TEST_F(eAnimationClipTest, RangePastTheNodeCountOnlyClearsWeights) {
    bool ok = false;
    eAnimationClip* clip = ReadClip(MixedClip(), &ok);
    ASSERT_TRUE(ok);
    Keys keys(6);
    clip->GetKeys(15, 0, 1.0f, 1, 6, keys.data());
    for (int n = 0; n < 6; ++n) {
        EXPECT_EQ(keys[n].positionWeight, 0.0f) << n;
        EXPECT_EQ(keys[n].rotationWeight, 0.0f) << n;
        EXPECT_EQ(keys[n].scaleWeight, 0.0f) << n;
    }
}

TEST_F(eAnimationClipTest, OlderFlagBytesGainTheirDroppedTrackBits) {
    struct Case {
        uint32_t version;
        uint8_t expected[3];
    };
    // Versions 3 and 4 turn 0x10 into 0xF0, which adds all three missing-track bits, and 0x08 into
    // 0x88, which adds only the missing-scale bit. 0x01 stays as it is, and version 5 bytes are
    // taken as stored.
    const Case cases[] = {{3, {0xF0, 0x88, 0x01}}, {4, {0xF0, 0x88, 0x01}}, {5, {0x10, 0x08, 0x01}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        AnimationClipData data = Timing(true, 600, 31);
        data.version = c.version;
        data.nodeFlags = {0x10, 0x08, 0x01};
        bool ok = false;
        eAnimationClip* clip = ReadClip(data, &ok);
        ASSERT_TRUE(ok);
        EXPECT_TRUE(sentinelFollows);
        for (int n = 0; n < 3; ++n) EXPECT_EQ(clip->GetNodeFlags(n), c.expected[n]) << n;
    }
}

// --- Root motion ----------------------------------------------------------------------------------

// Node 0 moves one unit along Y per frame (stored in 64ths) under a fixed rotation;
// nodes 1 and 2 are fully animated.
AnimationClipData RootClip(std::array<int16_t, 4> rotation) {
    AnimationClipData c = Timing(true, 600, 31);
    c.positionScale = 1.0f / 64.0f;
    c.nodeFlags = {0x01 | 0x80, 0x07, 0x07};
    for (int16_t f = 0; f < 31; ++f) c.positions.push_back({0, static_cast<int16_t>(64 * f), 0});
    // Nodes 1 and 2 have flags 0x07, so each adds a single entry per channel after node 0's 31
    // positions.
    c.positions.push_back({5, 5, 5});
    c.positions.push_back({6, 6, 6});
    c.rotations = {rotation, {0, 0, 0, kOne}, {0, 0, 0, kOne}};
    c.scales = {{64, 64, 64}, {64, 64, 64}};
    return c;
}

TEST_F(eAnimationClipTest, RootMotionBetweenTwoTimes) {
    struct Case {
        const char* what;
        std::array<int16_t, 4> rotation;
        int previous, time;
        mVec3 displacement;
    };
    // Ticks 20 and 70 are frames 1 and 3.5, so the root moves 2.5. Across the loop point, 580 to
    // 600 covers frames 29 to 30 and gives 1, and 640 wraps to 40, frames 0 to 2, which gives 2:
    // together 3. Subtracting the two poses directly would give 2 - 29 = -27.
    const Case cases[] = {
        {"within the loop", {0, 0, 0, kOne}, 20, 70, mVec3(0.0f, 2.5f, 0.0f)},
        {"across the loop point", {0, 0, 0, kOne}, 580, 640, mVec3(0.0f, 3.0f, 0.0f)},
        // Half a turn about Z: the movement seen from the root's own frame.
        {"in the root's frame", {0, 0, kOne, 0}, 20, 70, mVec3(0.0f, -2.5f, 0.0f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bool ok = false;
        eAnimationClip* clip = ReadClip(RootClip(c.rotation), &ok);
        ASSERT_TRUE(ok);
        Keys keys(3);
        // A range that starts at node 0 selects root motion: key 0 receives the change between the
        // previous time and the time, not the pose.
        clip->GetKeys(c.time, c.previous, 0.75f, 0, 3, keys.data());
        EXPECT_NEAR(keys[0].position.x, c.displacement.x, 1e-6);
        EXPECT_NEAR(keys[0].position.y, c.displacement.y, 1e-6);
        EXPECT_NEAR(keys[0].position.z, c.displacement.z, 1e-6);
        // The root's rotation is constant, so the change is the identity even where the root
        // itself is turned by half a turn.
        EXPECT_EQ(keys[0].rotation, mQuat(0.0f, 0.0f, 0.0f, 1.0f));
        EXPECT_EQ(keys[0].positionWeight, 0.75f);
        EXPECT_EQ(keys[0].rotationWeight, 0.75f);
        EXPECT_EQ(keys[0].scaleWeight, 0.0f);
        // Only the root: the other nodes keep cleared weights.
        for (int n = 1; n < 3; ++n) {
            EXPECT_EQ(keys[n].positionWeight, 0.0f) << n;
            EXPECT_EQ(keys[n].rotationWeight, 0.0f) << n;
            EXPECT_EQ(keys[n].scaleWeight, 0.0f) << n;
        }
    }
}

TEST_F(eAnimationClipTest, RootTurnAcrossTheLoopPointAddsTheTailAndTheHead) {
    AnimationClipData c = Timing(true, 600, 31);
    // The root has a constant position, one rotation per frame and no scale.
    c.nodeFlags = {0x02 | 0x80};
    c.positions = {{0, 0, 0}};
    for (int f = 0; f < 31; ++f) c.rotations.push_back(ZTurn(6.0 * f));  // frame 30: half a turn
    bool ok = false;
    eAnimationClip* clip = ReadClip(c, &ok);
    ASSERT_TRUE(ok);
    Keys keys(1);
    // From frame 29 (174 degrees) to the end is 6 degrees; from the start to frame 2, 12.
    clip->GetKeys(640, 580, 1.0f, 0, 1, keys.data());
    // 6 degrees of tail and 12 of head make 18, halved for the quaternion.
    const double half = 18.0 * M_PI / 360.0;
    EXPECT_NEAR(keys[0].rotation.x, 0.0, 1e-6);
    EXPECT_NEAR(keys[0].rotation.y, 0.0, 1e-6);
    // A quaternion and its negative are the same rotation, so only the magnitudes are compared
    // here. The product of z and w below has the same sign for both forms and so tells the
    // direction of the turn.
    EXPECT_NEAR(std::fabs(keys[0].rotation.z), std::sin(half), 3e-4);
    EXPECT_NEAR(std::fabs(keys[0].rotation.w), std::cos(half), 3e-4);
    EXPECT_GT(keys[0].rotation.z * keys[0].rotation.w, 0.0f) << "turning the same way as the clip";
}

TEST_F(eAnimationClipTest, NegativePreviousTimeGivesNoMotion) {
    bool ok = false;
    eAnimationClip* clip = ReadClip(RootClip({0, 0, kOne, 0}), &ok);
    ASSERT_TRUE(ok);
    Keys keys(3);
    // Half a turn and 15 units along Y are the root's pose at tick 300, so writing the pose by
    // mistake would show. The weights come back as 1 although 0.25 is passed: without a previous
    // time the caller's weight is not applied.
    clip->GetKeys(300, -1, 0.25f, 0, 3, keys.data());
    EXPECT_EQ(keys[0].position.x, 0.0f);
    EXPECT_EQ(keys[0].position.y, 0.0f);
    EXPECT_EQ(keys[0].position.z, 0.0f);
    EXPECT_EQ(keys[0].rotation, mQuat(0.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_EQ(keys[0].positionWeight, 1.0f);
    EXPECT_EQ(keys[0].rotationWeight, 1.0f);
    EXPECT_EQ(keys[0].scaleWeight, 0.0f);
    EXPECT_EQ(keys[1].positionWeight, 0.0f);
}

TEST_F(eAnimationClipTest, RootWithoutARotationTrackWritesNothing) {
    AnimationClipData c = RootClip({0, 0, 0, kOne});
    // Rotation is now missing where it was constant. The root's stored rotation must go with it,
    // or the remaining entries would no longer match the flags of nodes 1 and 2.
    c.nodeFlags[0] = 0x20 | 0x80;
    c.rotations.erase(c.rotations.begin());
    bool ok = false;
    eAnimationClip* clip = ReadClip(c, &ok);
    ASSERT_TRUE(ok);
    Keys keys(3);
    clip->GetKeys(70, 20, 1.0f, 0, 3, keys.data());
    // The root still has a position track, yet no displacement is reported: root motion needs the
    // rotation as well.
    EXPECT_EQ(keys[0].positionWeight, 0.0f);
    EXPECT_EQ(keys[0].rotationWeight, 0.0f);
}

// --- Reading --------------------------------------------------------------------------------------

TEST_F(eAnimationClipTest, FieldsReadAndCopiedDeeply) {
    AnimationClipData c = MixedClip();
    c.keepPartner = true;
    c.spare = true;
    bool ok = false;
    eAnimationClip* source = ReadClip(c, &ok);
    ASSERT_TRUE(ok);
    EXPECT_TRUE(sentinelFollows);
    EXPECT_EQ(source->GetLength(), 30);
    EXPECT_EQ(source->GetFrameDuration(), 10);
    EXPECT_EQ(source->GetFrameCount(), 4);
    EXPECT_EQ(source->GetNodeCount(), 4);
    EXPECT_FALSE(source->IsLooping());
    EXPECT_TRUE(source->GetKeepPartner());
    EXPECT_TRUE(source->GetSpareFlag());
    EXPECT_EQ(source->GetScaleScale(), 0.5f);

    eAnimationClip* copy = static_cast<eAnimationClip*>(eAnimationClip::New(&pool, nullptr));
    copy->AssignCopy(source);
    // Taken out of the list before the delete, so that no dangling pointer stays in it.
    made.erase(std::find(made.begin(), made.end(), source));
    delete source;
    Keys keys(4);
    // Sampled after the source is gone, so the copy has to own its tracks; sharing the arrays
    // would read freed memory.
    copy->GetKeys(15, 0, 1.0f, 1, 4, keys.data());
    EXPECT_EQ(keys[3].position.x, 301.5f);
    EXPECT_EQ(keys[1].scale.x, 11.5f * 0.5f);
    delete copy;
}

TEST_F(eAnimationClipTest, BlocksWhoseTracksDoNotMatchTheirFlagsAreRefused) {
    struct Case {
        const char* what;
        void (*spoil)(AnimationClipData&);
    };
    // The flags call for 9 positions, 9 table entries and 13 scales. Each row breaks one rule: 12
    // scales are one too few, and table value 5 is the first past the five stored rotations, 0 to
    // 4.
    const Case cases[] = {
        {"a position short", [](AnimationClipData& c) { c.positions.pop_back(); }},
        {"a scale short", [](AnimationClipData& c) { c.scales.resize(12); }},
        {"a frame table short", [](AnimationClipData& c) { c.rotationFrames.pop_back(); }},
        {"a table entry past the values", [](AnimationClipData& c) { c.rotationFrames[6] = 5; }},
        {"plain tracks of no frames", [](AnimationClipData& c) { c.frameCount = 0; }},
        {"frames of no duration", [](AnimationClipData& c) { c.frameDuration = 0; }},
        {"a negative node count", [](AnimationClipData& c) { c.nodeCount = -1; }},
        {"a negative value count", [](AnimationClipData& c) { c.scaleCount = -3; }},
        {"more values counted than stored", [](AnimationClipData& c) { c.rotationCount = 1000; }},
        {"version 2", [](AnimationClipData& c) { c.version = 2; }},
        {"version 6", [](AnimationClipData& c) { c.version = 6; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AnimationClipData data = MixedClip();
        c.spoil(data);
        // Starts as true, so the reader has to report the failure itself.
        bool ok = true;
        eAnimationClip* clip = ReadClip(data, &ok);
        EXPECT_FALSE(ok);
        EXPECT_TRUE(sentinelFollows);
        // A refused block leaves an empty clip. With no nodes, the call below asks for a range
        // past the node count and only clears the weights.
        EXPECT_EQ(clip->GetNodeCount(), 0);
        EXPECT_EQ(clip->GetLength(), 0);
        Keys keys(4);
        clip->GetKeys(15, 0, 1.0f, 1, 4, keys.data());
        EXPECT_EQ(keys[3].positionWeight, 0.0f);
    }
}

TEST_F(eAnimationClipTest, FrameDurationZeroIsRefusedOnlyWithALength) {
    AnimationClipData data = Timing(true, 600, 31);
    data.frameDuration = 0;
    bool ok = true;
    ReadClip(data, &ok);
    EXPECT_FALSE(ok);
    // Without a length no frame has to be found, so the zero duration is accepted, and time 100
    // gives frame 0 twice with blend 0. The flag is still false from the refused read, so the true
    // expected next comes from the second one.
    data.length = 0;
    eAnimationClip* still = ReadClip(data, &ok);
    EXPECT_TRUE(ok);
    int k0 = -1, k1 = -1;
    float blend = -1.0f;
    still->CalcLerpKeys(100, &k0, &k1, &blend);
    EXPECT_EQ(k0, 0);
    EXPECT_EQ(k1, 0);
    EXPECT_EQ(blend, 0.0f);
}

TEST_F(eAnimationClipTest, TruncatedAndBitFlippedFilesReadSafely) {
    AnimationClipData data = MixedClip();
    data.scaleScale = 1.0f / 64.0f;
    data.positionScale = 1.0f / 64.0f;
    DataFileWriter w;
    fixture::WriteAnimationClip(w, data);
    const Bytes whole = w.Finish();
    // Every node sampled at a few times, from the root and past it.
    ReadDamaged<eAnimationClip>(whole, [](const eAnimationClip* clip) {
        // Flipped floats may be anything; only clips with sane scales are sampled.
        if (!(std::fabs(clip->GetPositionScale()) <= 1.0f && std::fabs(clip->GetScaleScale()) <= 1.0f)) return;
        const int n = clip->GetNodeCount();
        // At least one key, so the buffer is not empty for a clip whose block was refused.
        std::vector<eAnimationClipKey> keys(static_cast<size_t>(n > 0 ? n : 1));
        // The undamaged clip ends at tick 30: the times lie before the start, inside, on the last
        // frame and far past it. Those under 20 also make the previous time negative.
        for (int t : {-700, -5, 0, 15, 29, 30, 45, 100000}) {
            // From node 0 the call takes the root motion path; the second call, from node 1,
            // samples the tracks of the remaining nodes.
            clip->GetKeys(t, t - 20, 1.0f, 0, n, keys.data());
            clip->GetKeys(t, t - 20, 1.0f, 1, n, keys.data());
        }
    });
}

}  // namespace
