// The interface-sound and sound-group actions read from WorldNodeWriter data into the
// sound tests' data set, over the audio platform and its stepped mixer: 2-D sounds
// started, found by their handle numbers and steered; the DSP busses and the group
// of the test's effects.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/eAudio.h"
#include "audio/eAudioDSPBus.h"
#include "audio/eSoundDSP.h"
#include "script-nodes/world/gcCinematicNodes.h"
#include "tests/audio/SoundFixture.h"
#include "tests/script-nodes/NodeFiles.h"
#include "tests/support/NodeHarness.h"
#include "tools/lib/WorldNodeWriter.h"

namespace soundnodes {
namespace {

using namespace fixture;

// Records name an object by its type id and the two halves of its GUID, so the reader can find the
// live object of the test.
ObjRef RefOf(const cObject* o) { return {o->GetType()->GetTypeId(), o->GetGUID().a, o->GetGUID().b}; }

// The audio fixture supplies the effects, the group and the pool; the scene interface supplies the
// hooks that the harness calls. Single tests go through Run, which turns a record into a file,
// reads the node from it and evaluates it. Nodes and events stay alive until TearDown, so a test
// may change the world between reading and evaluating.
class gcSoundNodesTest : public SoundTest, public nodeharness::NodeScene {
protected:
    void SetUp() override {
        SoundTest::SetUp();
        effect = Effect(eSoundEffect::kSequence);
        AddData(effect, Wave(5.0f));
        other = Effect(eSoundEffect::kSequence);
        AddData(other, Wave(5.0f));
        // Four parameters for the parameter operation.
        other->aParamDefaults.SetSize(4, 0.0f);
        dspA = Make<eSoundDSPReverb>();
        dspB = Make<eSoundDSPFilter>();
        Restore();
    }
    void TearDown() override {
        // Nodes and events come from the base fixture's pool, so they go before
        // SoundTest::TearDown.
        for (gcExpression* n : m_nodes) delete n;
        for (gcEvent* e : m_events) delete e;
        Restore();
        SoundTest::TearDown();
    }

    gcExpression* ReadNode(const std::vector<uint8_t>& bytes, bool* ok) override {
        gcExpression* node = nodefiles::ReadNode(disc, Name(), bytes, &pool, ok);
        // A failed read gives null, which is returned but not kept.
        if (node) m_nodes.push_back(node);
        return node;
    }
    // For the harness a frame of the 2-D sounds follows, so that a stop shows.
    float Probe(const gcExpression* node) override {
        // The answer is taken before the frame runs, so the update can change the scene but not
        // the result.
        const float result = node->Evaluate();
        if (background) eSound::Update2D(cTimeValue(60));
        return result;
    }
    float RunEvent(const std::vector<uint8_t>& bytes, gcEvent** loaded) override {
        gcEvent* event = nodefiles::ReadEvent(disc, Name(), bytes, &pool);
        m_events.push_back(event);
        // The caller gets a pointer to look at; the fixture still owns the event and deletes it in
        // TearDown.
        if (loaded) *loaded = event;
        const float result = event->Apply(gcEventParams(), gcEventStackData());
        if (background) eSound::Update2D(cTimeValue(60));
        return result;
    }
    cMemPool* Pool() override { return &pool; }
    // No 2-D sound (or, for the harness, one sound of the effect), every bus bare, the
    // group at full volume and running.
    void Restore() override {
        for (int i = 0; i < eSound::s_nSounds2D; ++i)
            if (eSound::s_sounds2D[i].IsPlaying()) eSound::s_sounds2D[i].Stop(true);
        for (eAudioDSPBus& bus : eAudio::s_dspBusses) bus.ResetBus();
        if (group) group->instance.Reset(true);
        // Started after the loop has stopped everything, so the harness begins each time with a
        // single sound.
        if (background) eSound::Play2D(eSound::ePlayInfo(effect, 0));
    }
    // Folds the visible state into one number, with weights that keep the parts apart. One sound,
    // bare busses and a running group at full volume give 1 + 10000 = 10001; stopping the sound
    // gives 10000, and halving the volume gives 5001.
    double Digest() override {
        double d = 0.0;
        for (int i = 0; i < eSound::s_nSounds2D; ++i) d += eSound::s_sounds2D[i].IsPlaying() ? 1.0 : 0.0;
        for (const eAudioDSPBus& bus : eAudio::s_dspBusses) d += bus.nDSPs * 100.0;
        d += group->instance.GetVolume() * 1e4 + (group->instance.IsPaused() ? 1e6 : 0.0);
        return d;
    }

    float Run(const Node& record) {
        bool ok = false;
        gcExpression* node = ReadNode(nodeharness::RecordFile(record), &ok);
        EXPECT_TRUE(ok);
        // A failed read has already failed the test; -99.0 also keeps it apart from 0.0, which a
        // refused operation answers.
        return node ? node->Evaluate() : -99.0f;
    }
    // The counter gives each record its own file, so a read cannot pick up an earlier record.
    std::string Name() { return "sound" + std::to_string(m_nFiles++) + ".dat"; }

    // Without an effect the reference stays empty, which is how the tests address a sound by
    // handle alone or play nothing.
    Play2dSoundData Sound(int op, const eSoundEffect* e = nullptr) const {
        Play2dSoundData d;
        d.operation = op;
        if (e) d.effect = RefOf(e);
        return d;
    }
    // Plays the effect through the node; the handle number it answered.
    float Start(const eSoundEffect* e, float seconds = 0.0f) {
        Play2dSoundData d = Sound(gcDoPlay2dSound::kPlay, e);
        d.time = Num(seconds);
        return Run(Play2dSound(d));
    }
    // Handle numbers travel through the script as floats. Sixteen bits fit a float exactly, so the
    // cast back loses nothing. A number that names no sound gives null.
    static eSound* ByNumber(float number) {
        eSound2DHandle h;
        h.nValue = static_cast<unsigned short>(number);
        return h.Get();
    }
    AudioBusOpData Bus(int op) const {
        AudioBusOpData d;
        d.operation = op;
        d.group = RefOf(group);
        return d;
    }

    eSoundEffect* effect = nullptr;
    eSoundEffect* other = nullptr;
    // Only the harness test sets this. It makes Restore start a sound and makes Probe and RunEvent
    // run a frame after each evaluation.
    bool background = false;
    eSoundDSP* dspA = nullptr;
    eSoundDSP* dspB = nullptr;

private:
    std::vector<gcExpression*> m_nodes;
    std::vector<gcEvent*> m_events;
    int m_nFiles = 0;
};

TEST_F(gcSoundNodesTest, HarnessRows) {
    // Set before the first row, since the stop operation needs a playing sound to show an effect.
    background = true;
    const ObjRef effectRef = RefOf(effect);
    const ObjRef groupRef = RefOf(group);
    const ObjRef dsp = RefOf(dspA);
    const nodeharness::NodeRow rows[] = {
        {"gcDoPlay2dSound", "Play 2D Sound", 249, 107, 4, 0x80, 8, 12,
         [=](uint32_t v) {
             // Stopping the effect's sounds: a fixed answer, unlike a play's handle
             // number, and the scene's sound shows it.
             Play2dSoundData d;
             d.version = v;
             d.operation = gcDoPlay2dSound::kStop;
             // Only versions from 10 on ask for the stop by effect. The operands that follow have
             // different values, so one read in another's place would not go unnoticed.
             d.byEffect = v >= 10;
             d.effect = effectRef;
             d.time = Num(0);
             d.handle = Num(1);
             d.paramIndex = Num(2);
             d.paramValue = Num(3);
             d.channel = Num(-1);
             return Play2dSound(d);
         },
         6},
        {"gcDoAudioBusOp", "Sound Group Op", 780, 107, 4, 0x80, 2, 6,
         [=](uint32_t v) {
             AudioBusOpData d;
             d.version = v;
             // The operation answers 0.0 whether or not it works; the halved volume shows in
             // Digest, where it takes 5000 off the sum.
             d.operation = gcDoAudioBusOp::kSetGroupVolume;
             d.dsps = {dsp};
             d.group = groupRef;
             d.level = Num(0.5f);
             d.time = Num(0);
             return AudioBusOp(d);
         },
         4},
    };
    for (const auto& row : rows) nodeharness::CheckRow(row, *this);
}

// --- Play 2D Sound ----------------------------------------------------------------------------

TEST_F(gcSoundNodesTest, PlayFromANegativeTimeStartsAtZeroAndAnswersTheHandleNumber) {
    // The negative time is not refused: the sound starts, and its elapsed time below is 0.
    const float number = Start(effect, -2.0f);
    eSound* sound = ByNumber(number);
    ASSERT_NE(sound, nullptr);
    EXPECT_NE(number, 0.0f);
    EXPECT_TRUE(sound->IsPlaying());
    EXPECT_EQ(sound->GetSoundEffect(), effect);
    EXPECT_EQ(static_cast<int>(sound->root.tElapsed), 0);
    EXPECT_EQ(sound->GetControllerChannel(), -1) << "no channel value: the television";
    // 1.5 s is 900 ticks; a channel value of 2 plays on controller 2's speaker.
    Play2dSoundData d = Sound(gcDoPlay2dSound::kPlay, effect);
    d.time = Num(1.5f);
    d.channel = Num(2);
    // A second play of the same effect gets its own sound and handle and does not restart the
    // first.
    eSound* second = ByNumber(Run(Play2dSound(d)));
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, sound);
    EXPECT_EQ(static_cast<int>(second->root.tElapsed), 900);
    EXPECT_EQ(second->GetControllerChannel(), 2);
    // Without an effect nothing starts.
    EXPECT_EQ(Run(Play2dSound(Sound(gcDoPlay2dSound::kPlay))), 0.0f);
}

TEST_F(gcSoundNodesTest, HandleZeroAndStoppedSoundsGiveZeroAndTouchNothing) {
    const float number = Start(effect);
    ASSERT_NE(ByNumber(number), nullptr);
    Play2dSoundData stop = Sound(gcDoPlay2dSound::kStop);
    stop.handle = Num(0);
    // A stop answers 0.0 when it succeeds as well, so the sound itself is checked to see that
    // handle 0 touched nothing.
    EXPECT_EQ(Run(Play2dSound(stop)), 0.0f);
    EXPECT_TRUE(ByNumber(number)->IsPlaying());

    Play2dSoundData playing = Sound(gcDoPlay2dSound::kIsPlaying);
    playing.handle = Num(number);
    EXPECT_EQ(Run(Play2dSound(playing)), 1.0f);
    stop.handle = Num(number);
    EXPECT_EQ(Run(Play2dSound(stop)), 0.0f);
    // The stop takes a frame to complete, after which the handle no longer finds the sound.
    eSound::Update2D(cTimeValue(60));
    // Stopped (and its slot's handle cleared): the number names nothing now.
    EXPECT_EQ(Run(Play2dSound(playing)), 0.0f);
}

TEST_F(gcSoundNodesTest, ByEffectReachesEverySoundOfTheEffect) {
    const float a = Start(effect);
    const float b = Start(effect);
    // A sound of another effect, to show that the operations by effect leave it alone.
    const float c = Start(other);
    Play2dSoundData playing = Sound(gcDoPlay2dSound::kIsPlaying, effect);
    playing.byEffect = true;
    EXPECT_EQ(Run(Play2dSound(playing)), 1.0f);

    Play2dSoundData pause = Sound(gcDoPlay2dSound::kPause, effect);
    pause.byEffect = true;
    EXPECT_EQ(Run(Play2dSound(pause)), 0.0f);
    EXPECT_TRUE(ByNumber(a)->IsPausedByUser());
    EXPECT_TRUE(ByNumber(b)->IsPausedByUser());
    EXPECT_FALSE(ByNumber(c)->IsPausedByUser());
    // By handle only the named sound resumes; b stays paused although it plays the same effect.
    Play2dSoundData resume = Sound(gcDoPlay2dSound::kResume);
    resume.handle = Num(a);
    EXPECT_EQ(Run(Play2dSound(resume)), 0.0f);
    EXPECT_FALSE(ByNumber(a)->IsPausedByUser());
    EXPECT_TRUE(ByNumber(b)->IsPausedByUser());

    Play2dSoundData param = Sound(gcDoPlay2dSound::kSetParam);
    param.handle = Num(c);
    // The other effect has four parameters, so 3 is the last valid index.
    param.paramIndex = Num(3);
    param.paramValue = Num(0.25f);
    EXPECT_EQ(Run(Play2dSound(param)), 0.0f);
    EXPECT_EQ(ByNumber(c)->fParamTarget[3], 0.25f);
    // By effect, every sound of the effect moves its parameter.
    const float e = Start(other);
    // The handle in the record still names c, but the effect now decides, and so e moves as well.
    param.byEffect = true;
    param.effect = RefOf(other);
    param.paramIndex = Num(1);
    param.paramValue = Num(0.75f);
    // The change takes two seconds to arrive, so the checks read the target, which is set at once,
    // and not the current value.
    param.time = Num(2.0f);
    EXPECT_EQ(Run(Play2dSound(param)), 0.0f);
    EXPECT_EQ(ByNumber(c)->fParamTarget[1], 0.75f);
    EXPECT_EQ(ByNumber(e)->fParamTarget[1], 0.75f);
    EXPECT_EQ(ByNumber(a)->fParamTarget[1], 0.0f) << "the first effect has no parameters";

    Play2dSoundData stop = Sound(gcDoPlay2dSound::kStop, effect);
    stop.byEffect = true;
    EXPECT_EQ(Run(Play2dSound(stop)), 0.0f);
    eSound::Update2D(cTimeValue(60));
    EXPECT_EQ(Run(Play2dSound(playing)), 0.0f);
    EXPECT_NE(ByNumber(c), nullptr) << "the other effect plays on";
}

TEST_F(gcSoundNodesTest, OldBlocksEndAfterTheEffect) {
    Play2dSoundData d = Sound(gcDoPlay2dSound::kPlay, effect);
    // A record this old ends with the effect, and the play still works without the later operands.
    d.version = 8;
    EXPECT_NE(Run(Play2dSound(d)), 0.0f);
    // Version 10 has no time: a play starts at 0.
    d.version = 10;
    // Given to the writer but not part of a version 10 record, so the sound starts at 0 and not at
    // 1800 ticks.
    d.time = Num(3.0f);
    eSound* sound = ByNumber(Run(Play2dSound(d)));
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(static_cast<int>(sound->root.tElapsed), 0);
}

// --- Sound Group Op ---------------------------------------------------------------------------

TEST_F(gcSoundNodesTest, GroupVolumeOnlyForLevelsFromZeroToOne) {
    AudioBusOpData d = Bus(gcDoAudioBusOp::kSetGroupVolume);
    d.level = Num(0.5f);
    EXPECT_EQ(Run(AudioBusOp(d)), 0.0f);
    EXPECT_FLOAT_EQ(group->instance.GetVolume(), 0.5f);
    // One level just outside each end. The answer is 0.0 for accepted levels too, so only the
    // unchanged 0.5 shows the refusal.
    for (float bad : {1.5f, -0.1f}) {
        d.level = Num(bad);
        EXPECT_EQ(Run(AudioBusOp(d)), 0.0f);
        EXPECT_FLOAT_EQ(group->instance.GetVolume(), 0.5f) << bad;
    }
    // The upper end itself is accepted, and it brings the volume back to full for the next checks.
    d.level = Num(1.0f);
    EXPECT_EQ(Run(AudioBusOp(d)), 0.0f);
    EXPECT_FLOAT_EQ(group->instance.GetVolume(), 1.0f);
    // A negative time is refused.
    d.level = Num(0.25f);
    // The level 0.25 is valid, so the unchanged volume is due to the time alone.
    d.time = Num(-1.0f);
    EXPECT_EQ(Run(AudioBusOp(d)), 0.0f);
    EXPECT_FLOAT_EQ(group->instance.GetVolume(), 1.0f);
    // Without a group nothing happens.
    d.time = Num(0.0f);
    d.group = {};
    EXPECT_EQ(Run(AudioBusOp(d)), 0.0f);
    EXPECT_FLOAT_EQ(group->instance.GetVolume(), 1.0f);
}

TEST_F(gcSoundNodesTest, PauseResumeReverbAndThePlayingCount) {
    EXPECT_EQ(Run(AudioBusOp(Bus(gcDoAudioBusOp::kGroupPlayingSounds))), 0.0f);
    Start(effect);
    Start(other);
    // Both effects belong to the test's group, so a sound of each is counted.
    EXPECT_EQ(Run(AudioBusOp(Bus(gcDoAudioBusOp::kGroupPlayingSounds))), 2.0f);

    AudioBusOpData reverb = Bus(gcDoAudioBusOp::kSetGroupReverb);
    reverb.level = Num(0.75f);
    EXPECT_EQ(Run(AudioBusOp(reverb)), 0.0f);
    EXPECT_EQ(group->instance.fReverbLevel, 0.75f);

    EXPECT_EQ(Run(AudioBusOp(Bus(gcDoAudioBusOp::kPauseGroup))), 0.0f);
    EXPECT_TRUE(group->instance.IsPaused()) << "a pause without a fade is at once";
    AudioBusOpData resume = Bus(gcDoAudioBusOp::kResumeGroup);
    resume.time = Num(-0.5f);
    EXPECT_EQ(Run(AudioBusOp(resume)), 0.0f);
    EXPECT_TRUE(group->instance.IsPaused()) << "a negative fade is refused";
    resume.time = Num(0.0f);
    Run(AudioBusOp(resume));
    EXPECT_FALSE(group->instance.IsPaused());
}

TEST_F(gcSoundNodesTest, AttachingDSPsChecksTheBusAndEveryHandleFirst) {
    AudioBusOpData d = Bus(gcDoAudioBusOp::kAttachDSPs);
    d.dsps = {RefOf(dspA), RefOf(dspB)};
    // Bus 10 lies outside the range and the operation ends there; the next test uses bus 9 as a
    // valid one.
    d.bus = 10;
    EXPECT_EQ(Run(AudioBusOp(d)), 0.0f);
    d.bus = 4;
    EXPECT_EQ(Run(AudioBusOp(d)), 0.0f);
    EXPECT_EQ(eAudio::s_dspBusses[4].nDSPs, 2);
    // The chain keeps the order of the record, with dspA first.
    EXPECT_EQ(eAudio::s_dspBusses[4].hDSPs[0].Get(), dspA);
    // A bus with a chain keeps it; an empty list takes it off.
    d.dsps = {RefOf(dspB)};
    Run(AudioBusOp(d));
    EXPECT_EQ(eAudio::s_dspBusses[4].nDSPs, 2);
    // The empty list is the way to free a bus for a new chain, since a list with entries leaves an
    // existing chain as it is.
    d.dsps = {};
    Run(AudioBusOp(d));
    EXPECT_EQ(eAudio::s_dspBusses[4].nDSPs, 0);

    // A DSP gone after the node was read: nothing is attached, not even the first.
    d.dsps = {RefOf(dspA), RefOf(dspB)};
    bool ok = false;
    // Read while both DSPs exist, so the read succeeds and the handles are looked up only when the
    // node is evaluated.
    gcExpression* node = ReadNode(nodeharness::RecordFile(AudioBusOp(d)), &ok);
    ASSERT_TRUE(ok);
    // dspA is still valid and comes first in the list. The bus staying bare shows that all handles
    // are checked before the first is attached.
    delete dspB;
    dspB = nullptr;
    EXPECT_EQ(node->Evaluate(), 0.0f);
    EXPECT_EQ(eAudio::s_dspBusses[4].nDSPs, 0);
}

TEST_F(gcSoundNodesTest, DSPLevelAndTheOneHandleOfVersion2) {
    AudioBusOpData d = Bus(gcDoAudioBusOp::kAttachDSPs);
    // A version 2 record holds a single DSP handle in place of the list.
    d.version = 2;
    d.dsps = {RefOf(dspA)};
    EXPECT_EQ(Run(AudioBusOp(d)), 0.0f);
    EXPECT_EQ(eAudio::s_dspBusses[0].nDSPs, 1) << "version 2 has no bus: bus 0";
    EXPECT_EQ(eAudio::s_dspBusses[0].hDSPs[0].Get(), dspA);

    AudioBusOpData level = Bus(gcDoAudioBusOp::kSetDSPLevel);
    level.bus = 9;
    // Just above the top of the range, so the target stays at 1.0; the valid 0.5 afterwards shows
    // that the same bus does take a level.
    level.level = Num(1.01f);
    EXPECT_EQ(Run(AudioBusOp(level)), 0.0f);
    EXPECT_FLOAT_EQ(static_cast<float>(eAudio::s_dspBusses[9].fader.vTarget), 1.0f) << "refused: still full";
    level.level = Num(0.5f);
    Run(AudioBusOp(level));
    EXPECT_NEAR(static_cast<float>(eAudio::s_dspBusses[9].fader.vTarget), 0.5f, 1e-4f);
    // Operations 8 and up do nothing after the bus check.
    AudioBusOpData high = Bus(8);
    // The bus is outside the range too, and the answer is 0.0 all the same.
    high.bus = -1;
    EXPECT_EQ(Run(AudioBusOp(high)), 0.0f);
}

TEST_F(gcSoundNodesTest, BeforeVersion5TheGroupIsNotStored) {
    // The value in the group's place is read past; no group is named.
    AudioBusOpData d = Bus(gcDoAudioBusOp::kSetGroupVolume);
    // Bus filled in the group, but a version 4 record does not carry it. The level 0.5 is valid,
    // so the volume staying at 1.0 shows that the operation had no group to act on.
    d.version = 4;
    d.oldGroupValue = Num(1);
    d.unused = Num(7);
    d.level = Num(0.5f);
    EXPECT_EQ(Run(AudioBusOp(d)), 0.0f);
    EXPECT_FLOAT_EQ(group->instance.GetVolume(), 1.0f);
}

}  // namespace
}  // namespace soundnodes
