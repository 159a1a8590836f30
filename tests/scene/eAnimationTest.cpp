// Animations: reading every version with blend nodes and events, the cached looping
// flag, evaluation of single clips and blend trees (phase, segments, fades, lengths,
// key blending), timed events, IK intervals, damaged files and the state pool.
#include "scene/eAnimation.h"

#include <cmath>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "scene/eAnimationClip.h"
#include "scene/eAnimationClipConfig.h"
#include "scene/eAnimationIkInterval.h"
#include "scene/eModelAnimationState.h"
#include "tests/scene/AnimationFixture.h"
#include "tests/support/TestAnimationEvent.h"

namespace {

using animtest::AnimationTest;
using animtest::Bytes;
using animtest::DataFileWriter;
using fixture::AnimationData;
using fixture::AnimationEventData;
using fixture::BlendNodeData;
using fixture::BlendNodeInputData;
using fixture::ClipConfigData;

// Clips of two nodes: the root without tracks and node 1 held at (x, 0, 0).
struct ClipSpec {
    cGUID guid;
    int length;
    bool looping;
    // A clip with this set keeps its partner in a blend node even when the blend is exactly 0 or
    // 1, where the other child is normally dropped.
    bool keepPartner;
    // Node 1's constant position, so a blended x shows which clips took part and by how much: 12.5
    // is a quarter of the way from kA's 10 to kB's 20.
    int16_t x;
};
const ClipSpec kA{cGUID(0x7D, 1), 600, true, false, 10};
const ClipSpec kB{cGUID(0x7D, 2), 600, true, false, 20};
const ClipSpec kC{cGUID(0x7D, 3), 600, true, false, 40};
const ClipSpec kOnce{cGUID(0x7D, 4), 600, false, false, 30};
// With no length, a phase cannot come from dividing ticks by it; the evaluation table covers this
// case with its own row.
const ClipSpec kZero{cGUID(0x7D, 5), 0, false, false, 30};
const ClipSpec k100{cGUID(0x7D, 6), 100, true, false, 0};
// Paired with 100, the odd length gives a halfway length of 150.5, which shows how the blended
// length is rounded.
const ClipSpec k201{cGUID(0x7D, 7), 201, true, false, 0};
const ClipSpec kKeep{cGUID(0x7D, 8), 600, true, true, 50};
const ClipSpec kClips[] = {kA, kB, kC, kOnce, kZero, k100, k201, kKeep};

// The start offset adds to the clip's duration: 600 ticks with an offset of 50 make a
// configuration of 650. Fades are given in ticks as well.
ClipConfigData ClipConfigOf(const ClipSpec& clip, int fadeIn = 0, int fadeOut = 0, int offset = 0) {
    ClipConfigData c;
    c.clip = {fixture::kAnimationClipTypeId, {clip.guid.a, clip.guid.b}};
    c.fadeIn = fadeIn;
    c.fadeOut = fadeOut;
    c.startOffset = offset;
    return c;
}

// Type 0 refers to a clip configuration and type 1 to another blend node; the index counts within
// that list. The value is the parameter at which this input alone applies.
BlendNodeInputData Clip(uint8_t index, float value) { return {0, index, value}; }
BlendNodeInputData BlendInput(uint8_t index, float value) { return {1, index, value}; }

// Flag 0x1 synchronises the children: the node's length is then blended between theirs, and
// without it the longer one counts.
BlendNodeData BlendNode(std::vector<BlendNodeInputData> inputs, uint8_t flags = 0) {
    BlendNodeData n;
    n.flags = flags;
    n.inputs = std::move(inputs);
    return n;
}

AnimationData Single(const ClipConfigData& config) {
    AnimationData a;
    a.clipConfigs = {config};
    return a;
}

// The order matters: the inputs of the nodes refer to both lists by position.
AnimationData Tree(std::vector<ClipConfigData> configs, std::vector<BlendNodeData> nodes) {
    AnimationData a;
    for (auto& c : configs) a.clipConfigs.push_back(c);
    for (auto& n : nodes) a.blendNodes.push_back(n);
    return a;
}

// Optional because an event list may contain empty places, written as std::nullopt.
std::optional<AnimationEventData> Event(int32_t time) { return AnimationEventData{tAnimationEvent::kTypeId, 1, time}; }

// No clip or weight in these tests gives this value, so finding it afterwards means that no key
// was written.
constexpr float kUntouched = -99.0f;

// The phase and the ended flag are both input and output of the evaluation; the fields hold what
// came back.
struct Evaluation {
    bool answer = false;
    float phase = 0.0f;
    bool ended = false;
    bool weightsValid = false;
    std::vector<int> eventTimes;
    eAnimationClipKey key;  // node 1
};

class eAnimationTest : public AnimationTest {
protected:
    // The clips are read under their guids before a test reads an animation, since the
    // configurations refer to clips by guid.
    eAnimationTest() {
        for (const ClipSpec& s : kClips) {
            fixture::AnimationClipData c;
            c.length = s.length;
            c.looping = s.looping;
            c.keepPartner = s.keepPartner;
            // 0xA2 is 0x80 + 0x20 + 0x02: no scale, no rotation and a constant position. Node 1
            // therefore yields the same x at whatever time it is sampled.
            c.nodeFlags = {0xE0, 0xA2};  // node 1: a constant position only
            c.positions = {{s.x, 0, 0}};
            bool ok = false;
            ReadRegistered<eAnimationClip>(s.guid, [&](DataFileWriter& w) { fixture::WriteAnimationClip(w, c); }, &ok);
            EXPECT_TRUE(ok);
        }
    }
    // The lead-time function is static and outlives the test object; without the reset, one
    // installed by a test would still be called in later tests.
    ~eAnimationTest() override { eAnimation::s_pGetIkLeadTime = nullptr; }

    eAnimation* Read(const AnimationData& a, bool* ok) {
        return ReadBlock<eAnimation>([&](DataFileWriter& w) { fixture::WriteAnimation(w, a); }, ok);
    }
    // For data that has to be accepted. Tests of refused blocks use the other overload, which
    // leaves the result to them.
    eAnimation* Read(const AnimationData& a) {
        bool ok = false;
        eAnimation* animation = Read(a, &ok);
        EXPECT_TRUE(ok);
        EXPECT_TRUE(sentinelFollows);
        return animation;
    }

    static Evaluation Evaluate(const eAnimation* animation, float phase, int step, std::vector<float> parameters = {},
                               bool ended = false, int margin = 0, int capacity = 0) {
        // Parameters are looked up by blend node number, so the list is filled up with zeros to
        // the largest number of nodes an animation may have.
        parameters.resize(eAnimation::kMaxBlendNodes, 0.0f);
        eAnimationClipKey keys[2];
        keys[1].position.Set(kUntouched, kUntouched, kUntouched);
        keys[1].positionWeight = kUntouched;
        const eAnimationEvent* events[32] = {};
        Evaluation e;
        e.phase = phase;
        e.ended = ended;
        // Goes in as the room for events and comes back as the number stored. The array holds 32,
        // so a test must not ask for more; 0 asks for none.
        int count = capacity;
        // The range from 1 to 2 covers node 1 alone, which leaves the root and its motion out of
        // these tests.
        e.answer = animation->GetKeys(&e.phase, step, 1, 2, parameters.data(), keys, &count, events, margin,
                                      &e.ended, &e.weightsValid);
        for (int i = 0; i < count; ++i) e.eventTimes.push_back(events[i]->GetTime());
        e.key = keys[1];
        return e;
    }
};

// --- Reading --------------------------------------------------------------------------------------

TEST_F(eAnimationTest, ReadsEveryVersion) {
    AnimationData a = Tree({ClipConfigOf(kA), ClipConfigOf(kB)}, {BlendNode({Clip(0, 0.0f), Clip(1, 1.0f)})});
    a.flags = 0x02;
    // The later event comes first, so sorting changes the order and the expected first time tells
    // whether it took place.
    a.events = {Event(300), Event(100)};
    a.startEvents = {Event(1)};
    a.updateEvents = {Event(2), Event(3)};
    a.endEvents = {Event(4)};
    a.primaryEvents = {Event(5), Event(6), Event(7)};
    fixture::IkIntervalData interval;
    interval.start = 0.25f;
    a.ikIntervals = {interval};
    // Files before version 6 have their events sorted. Files before version 8 gain the bit 0x40 on
    // top of the stored 0x02, and IK intervals appear from version 7 on.
    const struct {
        uint32_t version;
        unsigned char flags;
        int firstEventTime;  // older files are sorted by time
        int intervals;
    } cases[] = {
        {3, 0x42, 100, 0}, {5, 0x42, 100, 0}, {6, 0x42, 300, 0}, {7, 0x42, 300, 1}, {8, 0x02, 300, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        a.version = c.version;
        const eAnimation* animation = Read(a);
        // The looping bit is not in the stored flags. It is added on reading because the longest
        // configuration uses kA, a looping clip.
        EXPECT_EQ(animation->GetFlags(), c.flags | eAnimation::kLooping);
        EXPECT_EQ(animation->GetClipConfigs().GetSize(), 2);
        ASSERT_EQ(animation->GetNumBlendNodes(), 1);
        EXPECT_EQ(animation->GetBlendNodes().Get(0)->GetNumInputs(), 2);
        ASSERT_EQ(animation->GetEvents().GetSize(), 2);
        EXPECT_EQ(static_cast<int>(animation->GetEvents().Get(0)->GetTime()), c.firstEventTime);
        EXPECT_EQ(animation->GetStartEvents().GetSize(), 1);
        EXPECT_EQ(animation->GetUpdateEvents().GetSize(), 2);
        EXPECT_EQ(animation->GetEndEvents().GetSize(), 1);
        EXPECT_EQ(animation->GetPrimaryEvents().GetSize(), 3);
        // Three primary events with times 5 to 7: the last one reads 7 only if all five event
        // lists were read in their right order and length.
        EXPECT_EQ(static_cast<int>(animation->GetPrimaryEvents().Get(2)->GetTime()), 7);
        EXPECT_EQ(animation->GetNumIkIntervals(), c.intervals);
    }
}

TEST_F(eAnimationTest, OldIkIntervalsMeasureTicksByTheAnimation) {
    // The longest configuration lasts 650 ticks: 600 after an offset of 50.
    AnimationData a = Tree({ClipConfigOf(k100), ClipConfigOf(kA, 0, 0, 50)}, {});
    fixture::IkIntervalData interval;
    // This interval version stores ticks, which are divided by the longest configuration: 65 / 650
    // = 0.1 and 325 / 650 = 0.5. Measured by the first configuration, which lasts 100, they would
    // come out as 0.65 and 3.25.
    interval.version = 2;
    interval.startTicks = 65;
    interval.endTicks = 325;
    a.ikIntervals = {interval};
    const eAnimation* animation = Read(a);
    ASSERT_EQ(animation->GetNumIkIntervals(), 1);
    EXPECT_FLOAT_EQ(animation->GetIkIntervalList().Get(0)->GetInterval().x, 0.1f);
    EXPECT_FLOAT_EQ(animation->GetIkIntervalList().Get(0)->GetInterval().y, 0.5f);
}

TEST_F(eAnimationTest, VersionTwoNamesOneClip) {
    AnimationData a = Single(ClipConfigOf(kOnce));
    a.version = 2;
    const eAnimation* animation = Read(a);
    // The single clip still turns into a configuration, at speed 1, so evaluation needs no
    // separate path for old files.
    ASSERT_EQ(animation->GetClipConfigs().GetSize(), 1);
    const eAnimationClipConfig* config = animation->GetClipConfigs().Get(0);
    ASSERT_NE(config, nullptr);
    EXPECT_EQ(config->GetClip()->GetLength(), 600);
    EXPECT_EQ(config->GetSpeed(), 1.0f);
    EXPECT_EQ(animation->GetLongestConfig(), 0);
    EXPECT_FALSE(animation->IsLooping());
    const Evaluation e = Evaluate(animation, 0.0f, 60);
    EXPECT_TRUE(e.answer);
    // 60 of 600 ticks.
    EXPECT_FLOAT_EQ(e.phase, 0.1f);
    EXPECT_EQ(e.key.position.x, 30.0f);
}

TEST_F(eAnimationTest, RefusedBlocks) {
    AnimationData tooMany = Single(ClipConfigOf(kA));
    // One node more than the limit. Removing it again below gives the largest accepted animation,
    // so both sides of the limit are tested.
    for (int i = 0; i < eAnimation::kMaxBlendNodes + 1; ++i) tooMany.blendNodes.push_back(BlendNode({Clip(0, 0.0f)}));
    AnimationData most = tooMany;
    most.blendNodes.pop_back();
    AnimationData v1 = Single(ClipConfigOf(kA)), v9 = Single(ClipConfigOf(kA));
    v1.version = 1;
    v9.version = 9;
    for (const auto& [what, data, accepted] : {std::tuple{"version 1", v1, false}, {"version 9", v9, false},
                                               {"33 blend nodes", tooMany, false}, {"32 blend nodes", most, true}}) {
        SCOPED_TRACE(what);
        // Starts as the opposite of the expected result, so the reader has to set it.
        bool ok = !accepted;
        const eAnimation* animation = Read(data, &ok);
        EXPECT_EQ(ok, accepted);
        EXPECT_TRUE(sentinelFollows);
        EXPECT_EQ(animation->GetNumBlendNodes(), accepted ? eAnimation::kMaxBlendNodes : 0);
    }
}

TEST_F(eAnimationTest, BlendNodesOfEveryVersion) {
    // A version 1 byte is twice the index plus the type: node 1 gives 2 * 1 + 1 = 3 and clip 2
    // gives 2 * 2 + 0 = 4. Values are not stored in this version, so three inputs are placed at 0,
    // 0.5 and 1.
    BlendNodeData v1 = BlendNode({Clip(0, 0.0f), BlendInput(1, 0.0f), Clip(2, 0.0f)}, 0x1);
    v1.version = 1;
    // A lone input has no span to spread the values over and must get 0, not the result of
    // dividing by zero gaps.
    BlendNodeData single = BlendNode({BlendInput(3, 0.0f)});
    single.version = 1;
    BlendNodeData v2 = BlendNode({Clip(4, -2.0f), BlendInput(5, 3.5f)});
    v2.version = 2;
    // Versions 2 and 3 are expected to read alike; the stored values now replace the even spread.
    BlendNodeData v3 = v2;
    v3.version = 3;
    BlendNodeData v4 = v2;
    v4.version = 4;
    // Only version 4 has an entry, so the rows of the other versions expect 0 for it.
    v4.config = {fixture::kBlendNodeConfigTypeId, {0x7E, 1}};
    v4.entry = 0x00050002u;
    using Inputs = std::vector<std::tuple<int, int, float>>;
    const struct {
        const char* what;
        BlendNodeData data;
        unsigned char flags;
        Inputs inputs;
        unsigned int entry;
    } cases[] = {
        // Version 1 packs bytes 0x00, 0x03 and 0x04 and spreads the values evenly.
        {"version 1", v1, 0x1, {{0, 0, 0.0f}, {1, 1, 0.5f}, {0, 2, 1.0f}}, 0},
        {"version 1, one input", single, 0, {{1, 3, 0.0f}}, 0},
        {"version 2", v2, 0, {{0, 4, -2.0f}, {1, 5, 3.5f}}, 0},
        {"version 3", v3, 0, {{0, 4, -2.0f}, {1, 5, 3.5f}}, 0},
        {"version 4", v4, 0, {{0, 4, -2.0f}, {1, 5, 3.5f}}, 0x00050002u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        bool ok = false;
        const eAnimationBlendNode* node =
            ReadBlock<eAnimationBlendNode>([&](DataFileWriter& w) { fixture::WriteBlendNode(w, c.data); }, &ok);
        ASSERT_TRUE(ok);
        EXPECT_TRUE(sentinelFollows);
        EXPECT_EQ(node->GetFlags(), c.flags);
        ASSERT_EQ(node->GetNumInputs(), static_cast<int>(c.inputs.size()));
        for (int i = 0; i < node->GetNumInputs(); ++i) {
            EXPECT_EQ(node->GetInputType(i), std::get<0>(c.inputs[i]));
            EXPECT_EQ(node->GetInput(i).index, std::get<1>(c.inputs[i]));
            EXPECT_EQ(node->GetInput(i).value, std::get<2>(c.inputs[i]));
        }
        EXPECT_EQ(node->GetEntry().GetSubHandle().GetValue(), c.entry);
    }
    BlendNodeData v5 = v2;
    // The first version past the accepted ones.
    v5.version = 5;
    bool ok = true;
    ReadBlock<eAnimationBlendNode>([&](DataFileWriter& w) { fixture::WriteBlendNode(w, v5); }, &ok);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(sentinelFollows);
}

TEST_F(eAnimationTest, OldFilesSortEqualTimesInFileOrder) {
    // Twenty events, more than one insertion-sorted run, so the halves are merged.
    AnimationData a = Single(ClipConfigOf(kA));
    // The highest version that still sorts its events on reading.
    a.version = 5;
    // Every third event, from place 0 on, gets the later time: seven at 100 and thirteen at 50.
    // Many equal times are what reveals an unstable sort.
    for (int i = 0; i < 20; ++i) a.events.push_back(Event(i % 3 == 0 ? 100 : 50));
    // Events number themselves as they are made and are made in file order, so the serial less
    // this start is the event's place in the file.
    const int firstSerial = tAnimationEvent::s_nextSerial;
    const eAnimation* animation = Read(a);
    const cBaseArrayT<eAnimationEvent>& events = animation->GetEvents();
    ASSERT_EQ(events.GetSize(), 20);
    // File places 1, 2, 4, 5, ... (time 50), then 0, 3, 6, ... (time 100).
    std::vector<int> expected;
    // Within each time the places must rise, since events of equal time keep their file order.
    for (int i = 0; i < 20; ++i)
        if (i % 3 != 0) expected.push_back(i);
    for (int i = 0; i < 20; i += 3) expected.push_back(i);
    for (int i = 0; i < 20; ++i) {
        // The list holds base pointers, and the serial belongs to the test's own event type.
        const tAnimationEvent* event = dcast<const tAnimationEvent*>(events.Get(i));
        ASSERT_NE(event, nullptr);
        EXPECT_EQ(event->serial - firstSerial, expected[i]) << "place " << i;
    }
}

TEST_F(eAnimationTest, LoopingAndLongestConfigComeFromTheClips) {
    // A configuration replaces the current longest only if it is strictly longer: kA and kOnce tie
    // at 600, so the first of them wins, while an offset of 1 makes 601 and takes over. That one
    // configuration's clip decides looping. With no configuration the index is -1.
    const struct {
        const char* what;
        std::vector<ClipConfigData> configs;
        int longest;
        bool looping;
    } cases[] = {
        {"the first of the longest", {ClipConfigOf(k100), ClipConfigOf(kA), ClipConfigOf(kOnce)}, 1, true},
        {"a non-looping longest", {ClipConfigOf(kOnce), ClipConfigOf(kA)}, 0, false},
        {"an offset makes it longer", {ClipConfigOf(kA), ClipConfigOf(kOnce, 0, 0, 1)}, 1, false},
        {"none", {}, -1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        AnimationData a = Tree(c.configs, {});
        a.flags = 0x01;  // a stored looping bit is not trusted
        const eAnimation* animation = Read(a);
        EXPECT_EQ(animation->GetLongestConfig(), c.longest);
        EXPECT_EQ(animation->IsLooping(), c.looping);
    }
}

TEST_F(eAnimationTest, CopiesAreDeep) {
    AnimationData a = Tree({ClipConfigOf(kA), ClipConfigOf(kB)}, {BlendNode({Clip(0, 0.0f), Clip(1, 1.0f)})});
    a.events = {Event(100)};
    a.flags = 0x10;
    a.rootBlendNode = 0;
    const eAnimation* animation = Read(a);
    eAnimation* copy = static_cast<eAnimation*>(eAnimation::New(&pool, nullptr));
    made.push_back(copy);
    copy->AssignCopy(animation);
    EXPECT_EQ(copy->GetFlags(), animation->GetFlags());
    EXPECT_EQ(copy->GetLongestConfig(), 0);
    ASSERT_EQ(copy->GetEvents().GetSize(), 1);
    // Equal contents at different addresses: each animation owns its events and nodes, so deleting
    // one must not affect the other.
    EXPECT_NE(copy->GetEvents().Get(0), animation->GetEvents().Get(0));
    EXPECT_EQ(static_cast<int>(copy->GetEvents().Get(0)->GetTime()), 100);
    ASSERT_EQ(copy->GetNumBlendNodes(), 1);
    EXPECT_NE(copy->GetBlendNodes().Get(0), animation->GetBlendNodes().Get(0));
    // Halfway between 10 and 20, which works only if the copy's nodes and configurations came
    // along intact.
    EXPECT_EQ(Evaluate(copy, 0.0f, 0, {0.5f}).key.position.x, 15.0f);
}

// --- Evaluation -----------------------------------------------------------------------------------

TEST_F(eAnimationTest, Evaluation) {
    // The inputs lie at 0.2 and 0.8, not at 0 and 1, so the parameter has to be mapped: 0.35 gives
    // (0.35 - 0.2) / 0.6 = 0.25, and x becomes 10 + 0.25 * 10 = 12.5.
    AnimationData twoClips = Tree({ClipConfigOf(kA), ClipConfigOf(kB)}, {BlendNode({Clip(0, 0.2f), Clip(1, 0.8f)})});
    // Both inputs share one value, which leaves a segment of zero width: no blend can be computed,
    // and the evaluation fails.
    AnimationData flat = Tree({ClipConfigOf(kA), ClipConfigOf(kB)}, {BlendNode({Clip(0, 0.5f), Clip(1, 0.5f)})});
    // Node 0 mixes clip A with node 1, which mixes B and C.
    AnimationData nested =
        Tree({ClipConfigOf(kA), ClipConfigOf(kB), ClipConfigOf(kC)},
             {BlendNode({Clip(0, 0.0f), BlendInput(1, 1.0f)}), BlendNode({Clip(1, 0.0f), Clip(2, 1.0f)})});
    // Only node 0 and configuration 0 exist, so the inputs 7 and 9 lead nowhere. Evaluation still
    // succeeds, and clip A alone gives x.
    AnimationData outOfRange =
        Tree({ClipConfigOf(kA)}, {BlendNode({Clip(0, 0.0f), BlendInput(7, 1.0f), Clip(9, 2.0f)})});
    // The only node is number 0, so a root of 1 names none.
    AnimationData badRoot = twoClips;
    badRoot.rootBlendNode = 1;
    // The step is in ticks and the phase is a fraction of the length: 150 / 600 adds 0.25. A
    // looping 0.5 + 0.75 = 1.25 keeps 0.25, while a clip that does not loop stops at 1 and reports
    // the end. In the nested case B and C give 30, and halfway from A's 10 that is 20. Rows that
    // fail expect the phase they started with, although a step was asked for.
    const struct {
        const char* what;
        AnimationData data;
        float phase;
        int step;
        std::vector<float> parameters;
        bool answer;
        float phaseAfter;
        bool ended;
        bool weightsValid;
        float x;  // node 1's position, kUntouched when no key is written
        float weight;
    } cases[] = {
        {"non-looping length 0 ends at once", Single(ClipConfigOf(kZero)), 0.0f, 1, {}, true, 1.0f, true, true, 30, 1},
        {"a looping phase keeps its fraction", Single(ClipConfigOf(kA)), 1.25f, 0, {}, true, 0.25f, false, true, 10, 1},
        {"a negative looping phase stays",
         Single(ClipConfigOf(kA)),
         -0.25f,
         0,
         {},
         true,
         -0.25f,
         false,
         false,
         kUntouched,
         kUntouched},
        {"a step over the length", Single(ClipConfigOf(kA)), 0.5f, 150, {}, true, 0.75f, false, true, 10, 1},
        {"a looping step wraps", Single(ClipConfigOf(kA)), 0.5f, 450, {}, true, 0.25f, false, true, 10, 1},
        {"a non-looping step clamps", Single(ClipConfigOf(kOnce)), 0.5f, 450, {}, true, 1.0f, true, true, 30, 1},
        {"no configuration", Tree({}, {}), 0.5f, 10, {}, false, 0.5f, false, true, kUntouched, kUntouched},
        {"below the first input: blend 0", twoClips, 0.0f, 0, {-5.0f}, true, 0.0f, false, true, 10, 1},
        {"above the last input: blend 1", twoClips, 0.0f, 0, {5.0f}, true, 0.0f, false, true, 20, 1},
        {"between the inputs", twoClips, 0.0f, 0, {0.35f}, true, 0.0f, false, true, 12.5f, 1},
        {"inputs sharing one value fail", flat, 0.5f, 10, {0.5f}, false, 0.5f, false, true, kUntouched, kUntouched},
        {"a nested node", nested, 0.0f, 0, {0.5f, 0.5f}, true, 0.0f, false, true, 20, 1},
        {"indices out of range add no child", outOfRange, 0.0f, 0, {1.0f}, true, 0.0f, false, true, 10, 1},
        {"a root out of range fails", badRoot, 0.0f, 0, {0.5f}, false, 0.0f, false, true, kUntouched, kUntouched},
    };
    // The rows with a false answer still expect valid weights. That flag is cleared only where the
    // evaluation runs but no input has any weight, as for the negative looping phase.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const eAnimation* animation = Read(c.data);
        const Evaluation e = Evaluate(animation, c.phase, c.step, c.parameters);
        EXPECT_EQ(e.answer, c.answer);
        EXPECT_FLOAT_EQ(e.phase, c.phaseAfter);
        EXPECT_EQ(e.ended, c.ended);
        EXPECT_EQ(e.weightsValid, c.weightsValid);
        EXPECT_FLOAT_EQ(e.key.position.x, c.x);
        EXPECT_FLOAT_EQ(e.key.positionWeight, c.weight);
    }
}

TEST_F(eAnimationTest, FadesWeighTheInput) {
    // smooth step at a quarter: 0.25^2 x (3 - 0.5) = 0.15625.
    const struct {
        // Phases are written as ticks over the whole configuration, offset included, so tick 50 of
        // 650 is where the clip itself starts. The fade-out mirrors the fade-in: at tick 575, 25
        // of its 100 ticks are left, again a quarter. A looping phase of exactly 1 would wrap to
        // 0, so the last row stays just below it.
        const char* what;
        ClipConfigData config;
        float phase;
        bool weightsValid;
        float weight;
    } cases[] = {
        {"fade-in 0 at the start", ClipConfigOf(kA, 0, 0, 50), 50.0f / 650.0f, true, 1.0f},
        {"before the offset", ClipConfigOf(kA, 0, 0, 50), 20.0f / 650.0f, false, kUntouched},
        {"a quarter into the fade-in", ClipConfigOf(kA, 100), 25.0f / 600.0f, true, 0.15625f},
        {"past the fade-in", ClipConfigOf(kA, 100), 100.0f / 600.0f, true, 1.0f},
        {"a quarter before the end of the fade-out", ClipConfigOf(kA, 0, 100), 575.0f / 600.0f, true, 0.15625f},
        {"at the end of the fade-out", ClipConfigOf(kA, 0, 100), 1.0f - 1e-7f, false, kUntouched},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        AnimationData a = Single(c.config);
        const Evaluation e = Evaluate(Read(a), c.phase, 0);
        EXPECT_TRUE(e.answer);
        // Where the weight is 0 the call still answers true but writes no key, and only this flag
        // tells the caller so.
        EXPECT_EQ(e.weightsValid, c.weightsValid);
        EXPECT_FLOAT_EQ(e.key.positionWeight, c.weight);
    }
}

TEST_F(eAnimationTest, BlendNodeInfos) {
    // The places in this list are what the rows refer to: 0 is kA, 1 is kB, 2 is kKeep, and 3 and
    // 4 are the clips of 100 and 201 ticks.
    const std::vector<ClipConfigData> configs = {ClipConfigOf(kA), ClipConfigOf(kB), ClipConfigOf(kKeep),
                                                 ClipConfigOf(k100), ClipConfigOf(k201)};
    // At a blend of exactly 0 or 1 only one child counts, and it moves into slot 0: blend 1
    // expects configuration 1 there and nothing in slot 1. If the child that counts is a
    // keep-partner clip, both stay in their own slots. A parameter of 1.5 among the values 0, 1
    // and 2 picks the second segment with blend 0.5, hence children 3 and 4.
    const struct {
        const char* what;
        BlendNodeData node;
        float parameter;
        int child0;  // configuration of child 0
        int child1;  // -1: invalid
        int length;
    } cases[] = {
        {"blend 1: only child 1", BlendNode({Clip(0, 0.0f), Clip(1, 1.0f)}), 1.0f, 1, -1, 600},
        {"blend 0: only child 0", BlendNode({Clip(0, 0.0f), Clip(1, 1.0f)}), 0.0f, 0, -1, 600},
        {"blend 1 keeps a partner for a keep-partner child", BlendNode({Clip(0, 0.0f), Clip(2, 1.0f)}), 1.0f, 0, 2,
         600},
        {"blend 0 keeps a partner for a keep-partner child", BlendNode({Clip(2, 0.0f), Clip(0, 1.0f)}), 0.0f, 2, 0,
         600},
        {"unsynchronised: the longer", BlendNode({Clip(3, 0.0f), Clip(4, 1.0f)}), 0.5f, 3, 4, 201},
        // 100 + 0.5 x (201 - 100) = 150.5, rounded away from zero.
        {"synchronised: the blended length", BlendNode({Clip(3, 0.0f), Clip(4, 1.0f)}, 0x1), 0.5f, 3, 4, 151},
        {"the second of three segments", BlendNode({Clip(0, 0.0f), Clip(3, 1.0f), Clip(4, 2.0f)}, 0x1), 1.5f, 3, 4,
         151},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const eAnimation* animation = Read(Tree(configs, {c.node}));
        eAnimationBlendNodeInfo infos[eAnimation::kMaxBlendNodeInfos];
        float parameters[1] = {c.parameter};
        // Counts the infos filled so far. One node with clips as its children uses just one.
        int used = 0;
        // Starts from node 0 and reads each node's parameter by node number.
        ASSERT_TRUE(animation->BuildBlendNodeInfos(0, parameters, infos, &used));
        EXPECT_EQ(used, 1);
        EXPECT_EQ(infos[0].pClipConfig[0], animation->GetClipConfigs().Get(c.child0));
        EXPECT_EQ(infos[0].pClipConfig[1], c.child1 < 0 ? nullptr : animation->GetClipConfigs().Get(c.child1));
        EXPECT_EQ(infos[0].IsChildValid(1), c.child1 >= 0);
        EXPECT_EQ(infos[0].length, c.length);
    }
}

// Node i mixes node i + 1 with itself, down to a node of two clips: 2^depth - 1 infos.
std::vector<BlendNodeData> SharedTree(int depth, int first) {
    // Every level is entered twice by the level above, so depth 5 needs 1 + 2 + 4 + 8 + 16 = 31
    // infos from only five nodes. The argument first is the place the first node will have in the
    // final list; the references are wrong if the nodes are put elsewhere.
    std::vector<BlendNodeData> nodes;
    for (int i = 0; i < depth - 1; ++i)
        nodes.push_back(BlendNode({BlendInput(static_cast<uint8_t>(first + i + 1), 0.0f),
                                   BlendInput(static_cast<uint8_t>(first + i + 1), 1.0f)}));
    nodes.push_back(BlendNode({Clip(0, 0.0f), Clip(1, 1.0f)}));
    return nodes;
}

TEST_F(eAnimationTest, TreesNeedingTooManyInfosFail) {
    // The root mixes a 31-info tree with clip A (32 infos) or with a node of two
    // clips (33 infos).
    std::vector<BlendNodeData> fits = {BlendNode({BlendInput(1, 0.0f), Clip(0, 1.0f)})};
    // Built for places 1 to 5, since the root takes place 0.
    std::vector<BlendNodeData> tree = SharedTree(5, 1);
    fits.insert(fits.end(), tree.begin(), tree.end());
    std::vector<BlendNodeData> over = fits;
    // Swapping the clip for a reference to node 6 costs one more info, which takes the total from
    // 32 to 33.
    over[0] = BlendNode({BlendInput(1, 0.0f), BlendInput(6, 1.0f)});
    // Has to be added last, to land at place 6, which the root refers to.
    over.push_back(BlendNode({Clip(0, 0.0f), Clip(1, 1.0f)}));
    // Node 0 is its own input, so the descent has no natural end and is stopped only when the
    // infos run out.
    const AnimationData cyclic =
        Tree({ClipConfigOf(kA), ClipConfigOf(kB)}, {BlendNode({Clip(0, 0.0f), BlendInput(0, 1.0f)})});
    const struct {
        const char* what;
        AnimationData data;
        bool answer;
        int used;
    } cases[] = {
        {"32 infos", Tree({ClipConfigOf(kA), ClipConfigOf(kB)}, fits), true, 32},
        {"33 infos", Tree({ClipConfigOf(kA), ClipConfigOf(kB)}, over), false, 32},
        {"a cycle", cyclic, false, 32},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const eAnimation* animation = Read(c.data);
        // 0.5 lies strictly between the inputs at 0 and 1, so both children of each node are
        // needed. At exactly 0 or 1 one branch would be dropped and the counts would be smaller.
        std::vector<float> parameters(eAnimation::kMaxBlendNodes, 0.5f);
        eAnimationBlendNodeInfo infos[eAnimation::kMaxBlendNodeInfos];
        int used = 0;
        EXPECT_EQ(animation->BuildBlendNodeInfos(0, parameters.data(), infos, &used), c.answer);
        // A failed build reports 32 as well: the limit was reached before the call gave up.
        EXPECT_EQ(used, c.used);
        const Evaluation e = Evaluate(animation, 0.25f, 10, parameters);
        EXPECT_EQ(e.answer, c.answer);
        // A tree that cannot be built must leave the caller's phase and keys as they were, even
        // though a step of 10 was asked for.
        if (!c.answer) {
            EXPECT_EQ(e.phase, 0.25f);
            EXPECT_EQ(e.key.positionWeight, kUntouched);
        }
    }
}

TEST_F(eAnimationTest, BlendKeys) {
    const struct {
        const char* what;
        // The first pair is the destination, which also receives the result; the second is the
        // source. With both weights set, the share taken from the source is u = (1 - wa) + blend *
        // (wb - (1 - wa)). Full weights and blend 0.25 give u = 0.25, so x moves from 0 to 1 of 4;
        // u = 0.75 gives 3.
        float a, wa, b, wb, blend;
        float x, w;
    } cases[] = {
        // m = 1, u = 0 + 0.5 x (0.5 - 0) = 0.25.
        {"a half-weight source moves a quarter", 0, 1, 4, 0.5f, 0.5f, 1, 1},
        {"equal weights: the plain blend", 0, 1, 4, 1, 0.25f, 1, 1},
        // m = 0.5, a = 0.5, b = 1, u = 0.5 + 0.5 x 0.5 = 0.75.
        {"a half-weight destination", 0, 0.5f, 4, 1, 0.5f, 3, 1},
        {"an unset destination takes the source", 7, 0, 4, 0.25f, 0.5f, 4, 0.25f},
        {"an unset source changes nothing", 7, 0.5f, 4, 0, 0.5f, 7, 0.5f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        eAnimationClipKey a[2], b[2];
        // Rotation and scale are given no weight, so just the position is blended, and the weight
        // check below shows that a channel unset on both sides stays unset.
        for (eAnimationClipKey* k : {&a[1], &b[1]}) {
            k->rotation = mQuat::Identity();
            k->rotationWeight = k->scaleWeight = 0.0f;
        }
        a[1].position.Set(c.a, 0, 0);
        a[1].positionWeight = c.wa;
        b[1].position.Set(c.b, 0, 0);
        b[1].positionWeight = c.wb;
        // Only key 1 is in the range, so the uninitialised intent of key 0 does not matter to the
        // result.
        eAnimation::BlendKeys(1, 2, a, b, c.blend);
        EXPECT_FLOAT_EQ(a[1].position.x, c.x);
        EXPECT_FLOAT_EQ(a[1].positionWeight, c.w);
        EXPECT_EQ(a[1].rotationWeight, 0.0f);
    }
    // Rotations take the same path: a quarter of the way from 0 to 90 degrees about z.
    eAnimationClipKey a[1], b[1];
    a[0].rotation = mQuat::Identity();
    b[0].rotation = mQuat(0.0f, 0.0f, std::sqrt(0.5f), std::sqrt(0.5f));
    a[0].rotationWeight = 1.0f;
    // The same weights as in the first row: u = 0.25 of 90 degrees is 22.5, and the checks below
    // halve that once more for the quaternion.
    b[0].rotationWeight = 0.5f;
    a[0].positionWeight = b[0].positionWeight = a[0].scaleWeight = b[0].scaleWeight = 0.0f;
    eAnimation::BlendKeys(0, 1, a, b, 0.5f);
    EXPECT_NEAR(a[0].rotation.z, std::sin(22.5f * 0.5f * 3.14159265f / 180.0f), 1e-5f);
    EXPECT_NEAR(a[0].rotation.w, std::cos(22.5f * 0.5f * 3.14159265f / 180.0f), 1e-5f);
}

TEST_F(eAnimationTest, KeyRangeBeyondTheBuffersFails) {
    const eAnimation* animation = Read(Single(ClipConfigOf(kA)));
    float phase = 0.5f;
    float parameters[1] = {0.0f};
    // The caller's buffer is large enough for the range, so the refusal comes from the animation's
    // own limit. The range from 1 holds just kMaxKeys keys, which shows that the limit applies to
    // its end and not to its size.
    std::vector<eAnimationClipKey> keys(eAnimation::kMaxKeys + 1);
    int count = 0;
    bool ended = false, valid = false;
    EXPECT_FALSE(animation->GetKeys(&phase, 10, 1, eAnimation::kMaxKeys + 1, parameters, keys.data(), &count, nullptr,
                                    0, &ended, &valid));
    // The step of 10 must not be applied when the call is refused.
    EXPECT_EQ(phase, 0.5f);
}

// --- Events ---------------------------------------------------------------------------------------

TEST_F(eAnimationTest, TimedEvents) {
    AnimationData a = Single(ClipConfigOf(kA));
    a.version = 6;  // kept in file order: the null place stays where it is
    a.events = {Event(100), std::nullopt, Event(300), Event(500)};
    const eAnimation* animation = Read(a);
    // Times are compared as phases of 600 ticks, from the start phase inclusive to the end phase
    // exclusive: 300 is phase 0.5 and waits for the next call, so two adjoining calls report it
    // once. If the end lies before the start, the range wraps: 450 to 600 yields 500, then 0 to
    // 150 yields 100. Empty places are passed over.
    const struct {
        const char* what;
        float from, to;
        bool toEnd;
        int capacity;
        std::vector<int> times;
    } cases[] = {
        {"one at the to-phase waits", 0.0f, 0.5f, false, 8, {100}},
        {"to the end takes it and the rest", 0.0f, 0.5f, true, 8, {100, 300, 500}},
        {"one at the from-phase counts", 1.0f / 6.0f, 0.5f, false, 8, {100}},
        {"a wrap: the tail, then the head", 0.75f, 0.25f, false, 8, {500, 100}},
        {"the capacity", 0.75f, 0.25f, false, 1, {500}},
        {"nothing between", 0.2f, 0.4f, false, 8, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const eAnimationEvent* events[8] = {};
        // Holds the room on entry and the number of events found on return, so it is set anew for
        // each row.
        int count = c.capacity;
        animation->GetTimedEvents(&count, events, c.from, c.to, c.toEnd);
        std::vector<int> times;
        for (int i = 0; i < count; ++i) times.push_back(events[i]->GetTime());
        EXPECT_EQ(times, c.times);
    }
}

// Checks which range GetKeys hands to the event search for each kind of step, and when an ending
// animation gives out its last events early.
TEST_F(eAnimationTest, EvaluationReportsTheEventsPassed) {
    AnimationData looping = Single(ClipConfigOf(kA));
    looping.events = {Event(100), Event(500)};
    AnimationData once = Single(ClipConfigOf(kOnce));
    once.events = {Event(300), Event(590)};
    const struct {
        const char* what;
        AnimationData data;
        float phase;
        int step;
        // Passed in as the earlier state: an animation that had already ended must not report its
        // final events a second time.
        bool endedBefore;
        // How many ticks before the end an animation already counts as ended. 0.8 with a step of
        // 60 reaches tick 540, 60 short of 600, so a margin of 60 ends it and 590 is reported
        // early. A step of 30 reaches only 510, with 90 left.
        int margin;
        int capacity;
        float phaseAfter;
        bool ended;
        std::vector<int> times;
    } cases[] = {
        {"a wrap", looping, 0.75f, 300, false, 0, 32, 0.25f, false, {500, 100}},
        {"no room", looping, 0.75f, 300, false, 0, 0, 0.25f, false, {}},
        {"a zero step passes none", looping, 100.0f / 600.0f, 0, false, 0, 32, 100.0f / 600.0f, false, {}},
        // Back from 300 to 0 reads as a wrap: the tail from 300 on, then nothing before 0.
        {"a backward step", looping, 0.5f, -300, false, 0, 32, 0.0f, false, {500}},
        {"the end takes the last", once, 0.9f, 60, false, 0, 32, 1.0f, true, {590}},
        {"ended before: nothing more", once, 1.0f, 60, true, 0, 32, 1.0f, true, {}},
        {"within the margin takes the rest", once, 0.8f, 60, false, 60, 32, 0.9f, true, {590}},
        {"short of the margin", once, 0.8f, 30, false, 60, 32, 0.85f, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Evaluation e = Evaluate(Read(c.data), c.phase, c.step, {}, c.endedBefore, c.margin, c.capacity);
        EXPECT_TRUE(e.answer);
        EXPECT_FLOAT_EQ(e.phase, c.phaseAfter);
        EXPECT_EQ(e.ended, c.ended);
        EXPECT_EQ(e.eventTimes, c.times);
    }
}

// --- IK intervals ---------------------------------------------------------------------------------

TEST_F(eAnimationTest, IkIntervals) {
    // Controllers by entry: 1 leads by 0.1 s, 2 by nothing, 3 is not the model's.
    eAnimation::s_pGetIkLeadTime = [](const eDynamicModel*, const cEnumeration::Pair& controller, float* lead) {
        // The controller's entry serves as a plain number here, so each row can choose its lead by
        // the entry it gives the interval.
        const unsigned int entry = controller.GetSubHandle().GetValue();
        *lead = entry == 1 ? 0.1f : 0.0f;
        // False means that the model has no such controller; its interval is then left out even
        // where the phase lies inside it.
        return entry == 1 || entry == 2;
    };
    auto interval = [](uint32_t entry, float start, float end) {
        fixture::IkIntervalData i;
        i.entry = entry;
        i.start = start;
        i.end = end;
        return std::optional<fixture::IkIntervalData>(i);
    };
    // One second long: phases are seconds.
    AnimationData looping = Single(ClipConfigOf(kA));
    AnimationData once = Single(ClipConfigOf(kOnce));
    // The lead moves the start forward in time: 0.2 - 0.1 = 0.1, so phase 0.15 is already active
    // and 0.05 is not. The end is inclusive and does not move. An interval whose start lies after
    // its end is active from the start to 1 and from 0 to the end, so 0.8 to 0.2 holds 0.9 and 0.1
    // but not 0.5.
    const struct {
        const char* what;
        // A reference, so the rows share the two animations; the loop replaces the interval list
        // in each pass before reading.
        AnimationData& data;
        std::optional<fixture::IkIntervalData> interval;
        float phase;
        bool active;
    } cases[] = {
        {"before the lead", once, interval(1, 0.2f, 0.6f), 0.05f, false},
        {"within the lead", once, interval(1, 0.2f, 0.6f), 0.15f, true},
        {"at the end", once, interval(1, 0.2f, 0.6f), 0.6f, true},
        {"past the end", once, interval(1, 0.2f, 0.6f), 0.65f, false},
        {"not the model's controller", once, interval(3, 0.0f, 1.0f), 0.5f, false},
        {"a stored wrap, the tail", once, interval(2, 0.8f, 0.2f), 0.9f, true},
        {"a stored wrap, the head", once, interval(2, 0.8f, 0.2f), 0.1f, true},
        {"a stored wrap, between", once, interval(2, 0.8f, 0.2f), 0.5f, false},
        // Start 0.05 - 0.1 lead wraps to 0.95 on a looping animation.
        {"a lead wrapping the loop", looping, interval(1, 0.05f, 0.5f), 0.97f, true},
        {"a lead wrapping the loop, inside", looping, interval(1, 0.05f, 0.5f), 0.3f, true},
        {"a lead wrapping the loop, outside", looping, interval(1, 0.05f, 0.5f), 0.7f, false},
        {"no wrap without looping", once, interval(1, 0.05f, 0.5f), 0.97f, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.data.ikIntervals = {c.interval};
        const eAnimation* animation = Read(c.data);
        const eAnimationIkInterval* out[4] = {};
        // The model may be null because the function installed above ignores it.
        const int n = animation->GetIkIntervals(4, out, c.phase, nullptr);
        EXPECT_EQ(n, c.active ? 1 : 0);
        if (n == 1) {
            // The result points into the animation's own list, so it is usable only as long as the
            // animation lives.
            EXPECT_EQ(out[0], animation->GetIkIntervalList().Get(0));
        }
    }
    // Three active intervals for an array of two: the count returned must stop at the room given.
    once.ikIntervals = {interval(2, 0.0f, 1.0f), interval(2, 0.0f, 1.0f), interval(2, 0.0f, 1.0f)};
    const eAnimationIkInterval* out[2] = {};
    EXPECT_EQ(Read(once)->GetIkIntervals(2, out, 0.5f, nullptr), 2);
}

// --- Damaged files and the pool -------------------------------------------------------------------

TEST_F(eAnimationTest, DamagedFilesFailOrGiveASafeAnimation) {
    // Holds two levels of nodes, one of them synchronised, clips that loop and one that does not,
    // timed and end events and an interval, so that damage can fall on many kinds of references.
    AnimationData a =
        Tree({ClipConfigOf(kA), ClipConfigOf(kB), ClipConfigOf(kOnce)},
             {BlendNode({Clip(0, 0.0f), BlendInput(1, 1.0f)}), BlendNode({Clip(1, 0.0f), Clip(2, 1.0f)}, 1)});
    a.events = {Event(100), Event(400)};
    a.endEvents = {Event(5)};
    fixture::IkIntervalData interval;
    interval.end = 0.5f;
    a.ikIntervals = {interval};
    DataFileWriter w;
    fixture::WriteAnimation(w, a);
    // Accepts each controller without a lead, so a damaged entry does not keep the interval test
    // from running.
    eAnimation::s_pGetIkLeadTime = [](const eDynamicModel*, const cEnumeration::Pair&, float* lead) {
        *lead = 0.0f;
        return true;
    };
    ReadDamaged<eAnimation>(w.Finish(), [](const eAnimation* animation) {
        // The results are thrown away, as damage may change them in any way. What counts is that
        // evaluating and searching stay within their arrays.
        for (float phase : {0.0f, 0.3f, 0.9f}) {
            // 0.5 lies between the inputs of the undamaged nodes, so both of their children are
            // visited.
            std::vector<float> parameters(eAnimation::kMaxBlendNodes, 0.5f);
            (void)Evaluate(animation, phase, 100, parameters, false, 0, 32);
            const eAnimationIkInterval* out[4];
            (void)animation->GetIkIntervals(4, out, phase, nullptr);
        }
    });
}

TEST_F(eAnimationTest, StatesComeFromTheAnimationPool) {
    EXPECT_STREQ(eAnimation::s_animationPool.GetName(), "Animation");
    // Another user may have set up the static pool already. Its state is noted so that the test
    // can start from an empty pool and put one back at the end.
    const bool had = eAnimation::s_animationPool.GetAllocator()->GetStart() != nullptr;
    if (had) eAnimation::Uninitialize();
    // Set before Initialize, which takes the size from here.
    config.nAnimationPoolSize = 0x4000;
    ASSERT_TRUE(eAnimation::Initialize());
    EXPECT_NE(eAnimation::s_animationPool.GetAllocator()->GetStart(), nullptr);
    EXPECT_EQ(eAnimation::s_animationPool.GetAllocator()->GetSize(), 0x4000u);

    eModelAnimationState* state = new (&eAnimation::s_animationPool, __FILE__, __LINE__) eModelAnimationState;
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(cMemPool::GetPoolFromPtr(state), &eAnimation::s_animationPool);
    EXPECT_EQ(state->weight, 0.0f);
    EXPECT_EQ(state->pOlder, nullptr);
    EXPECT_EQ(state->flags, 0);
    // The array grows after construction; its new elements must start out invalid.
    ASSERT_TRUE(state->blendNodeIndices.SetSize(3, eModelBlendNodeIndex()));
    EXPECT_FALSE(state->blendNodeIndices[2].IsValid());
    // The array inside the state takes its memory from the same pool as the state, not from the
    // general heap.
    EXPECT_EQ(cMemPool::GetPoolFromPtr(&state->blendNodeIndices[0]), &eAnimation::s_animationPool);
    delete state;
    // Deleting the state must also free its array; a remainder here would slowly fill the pool.
    EXPECT_EQ(eAnimation::s_animationPool.GetAllocator()->GetUsedSize(), 0u);

    // A full pool answers null and nothing is constructed.
    std::vector<eModelAnimationState*> states;
    // The bound equals the pool's size in bytes and each state takes more than one byte, so the
    // pool runs out before the loop does.
    for (int i = 0; i < 0x4000; ++i) {
        eModelAnimationState* s = new (&eAnimation::s_animationPool, __FILE__, __LINE__) eModelAnimationState;
        if (!s) break;
        states.push_back(s);
    }
    EXPECT_LT(states.size(), 0x4000u);
    // Each state goes back before the pool is taken down, since deleting it afterwards would touch
    // memory the pool no longer holds.
    for (eModelAnimationState* s : states) delete s;
    eAnimation::Uninitialize();
    EXPECT_EQ(eAnimation::s_animationPool.GetAllocator()->GetStart(), nullptr);
    if (had) eAnimation::Initialize();
}

TEST(eModelAnimationRecords, Construction) {
    eModelAnimationController controller;
    EXPECT_EQ(controller.pNewest, nullptr);
    EXPECT_FALSE(controller.IsEnabled());
    // The rate alone enables a controller; no state has been attached to it yet.
    controller.rate = 0.01f;
    EXPECT_TRUE(controller.IsEnabled());
    const eModelBlendNodeState weight;
    EXPECT_EQ(weight.currentWeight + weight.targetWeight + weight.rate, 0.0f);
    // 0xFF stands for an index that is not set. One set index, either the configuration or the
    // entry, is enough to be valid, and 0 is an ordinary index.
    for (const auto& [config, entry, valid] : {std::tuple{0xFF, 0xFF, false}, {0, 0xFF, true}, {0xFF, 3, true}}) {
        eModelBlendNodeIndex index;
        EXPECT_FALSE(index.IsValid());
        index.configIndex = static_cast<unsigned char>(config);
        index.entryIndex = static_cast<unsigned char>(entry);
        EXPECT_EQ(index.IsValid(), valid);
    }
}

}  // namespace
