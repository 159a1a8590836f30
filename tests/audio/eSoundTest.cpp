// Run-time sounds and their track trees: play counts, parameters, pauses,
// notifications, track selection, time, release and graphs.
#include <algorithm>
#include <set>

#include "tests/audio/SoundFixture.h"

namespace {

using Sound = fixture::SoundTest;

// The sound is not stopped between plays, so Play has to accept one that is already playing and
// still raise the count by exactly one.
TEST_F(Sound, PlayCountSkipsZero) {
    eSoundEffect* e = Effect(eSoundEffect::kSequence);
    AddData(e, Wave(0.1f));
    eSound s(nullptr);
    for (int i = 1; i <= 255; ++i) {
        s.Play(eSound::ePlayInfo(e, 0));
        ASSERT_EQ(s.nPlayCount, i);
    }
    // Play number 256: the count goes from 255 to 1, where a plain eight-bit wrap would give 0.
    s.Play(eSound::ePlayInfo(e, 0));
    EXPECT_EQ(s.nPlayCount, 1);
}

// A given time of zero or less falls back to the effect's default, so 1200 ticks with 0 or with -1
// both move over 2 s. If the default is zero as well there is nothing to wait for.
TEST_F(Sound, ParameterMovesTakeTheirTime) {
    struct Case {
        int defaultTicks;
        float given;
        float expectAfterHalfSecond;
    } cases[] = {
        {0, 0.0f, 1.0f},      // 0.5 s
        {1200, 0.0f, 0.25f},  // the default 2 s
        {1200, -1.0f, 0.25f}, // a negative time takes the default
        {0, -1.0f, 1.0f},
        {0, 1.0f, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.defaultTicks);
        eSoundEffect* e = Effect(eSoundEffect::kSequence);
        AddData(e, Wave(3.0f));
        e->aParamDefaults.SetSize(1, 0.0f);
        e->aParamTimes.SetSize(1, cTimeValue(c.defaultTicks));
        eSound s(nullptr);
        s.Play(eSound::ePlayInfo(e, 0));
        s.Update(cTimeValue::FromSeconds(0.1f));  // the first update advances nothing
        s.SetParam(0, 1.0f, c.given);
        // Two updates of 150 ticks are half a second at 600 ticks a second. A move from 0 to 1
        // over 2 s has then covered 0.5 / 2 = 0.25, and one over 1 s has covered 0.5.
        s.Update(cTimeValue(150));
        s.Update(cTimeValue(150));
        EXPECT_FLOAT_EQ(s.fParam[0], c.expectAfterHalfSecond);
        EXPECT_FLOAT_EQ(s.fParamTarget[0], 1.0f);
        // Another 20 * 150 = 3000 ticks, 5 s, outlast the longest move, so a value that ran past
        // its target would show here.
        for (int i = 0; i < 20; ++i) s.Update(cTimeValue(150));
        EXPECT_FLOAT_EQ(s.fParam[0], 1.0f);
    }
}

// The effect brings twelve defaults for slots 0 to 9. Index 9 is the last that works and index 10
// the first that is refused.
TEST_F(Sound, ParametersBeyondTenAreIgnored) {
    eSoundEffect* e = Effect(eSoundEffect::kSequence);
    AddData(e, Wave(1.0f));
    e->aParamDefaults.SetSize(12, 0.5f);
    eSound s(nullptr);
    s.Play(eSound::ePlayInfo(e, 0));
    EXPECT_FLOAT_EQ(s.fParam[9], 0.5f);
    s.SetParam(10, 1.0f, 0.0f);  // no slot: nothing happens
    for (int i = 0; i < eSound::kMaxParams; ++i) EXPECT_EQ(s.fParamRate[i], 0.0f);
}

// Pauses are counted, so two pauses need two resumes before the sound is active again. The flat
// release graph of 1.5 s serves the second half, where Stop(false) depends on whether the sound is
// paused.
TEST_F(Sound, PausesAndStops) {
    eSoundEffect* e = Effect(eSoundEffect::kSequence);
    AddData(e, Wave(1.0f));
    AddGraph(e, eSoundGraph::kInputTime, eSoundGraph::kOutputVolume, eSoundGraph::kRelease, {{0, 1}, {1.5f, 1}});
    eSound s(nullptr);
    s.Play(eSound::ePlayInfo(e, 0));
    EXPECT_TRUE(s.IsInActiveList());
    s.Pause();
    s.Pause();
    s.Resume();
    EXPECT_TRUE(s.IsPausedByUser());
    EXPECT_FALSE(s.IsInActiveList());
    s.Resume();
    // One resume more than there were pauses: the count has to stay at 0, since at -1 it would
    // swallow the next pause.
    s.Resume();
    EXPECT_EQ(s.nPauseCount, 0);
    EXPECT_TRUE(s.IsInActiveList());
    // With a release a sound keeps playing; paused it stops at once.
    s.Stop(false);
    EXPECT_TRUE(s.IsPlaying());
    s.Play(eSound::ePlayInfo(e, 0));
    s.Pause();
    s.Stop(false);
    EXPECT_FALSE(s.IsPlaying());
    EXPECT_FALSE(s.IsInPlayedList());
}

TEST_F(Sound, FirstUpdateAdvancesNothing) {
    eSoundEffect* e = Effect(eSoundEffect::kSequence);
    AddData(e, Wave(3.0f));
    eSound s(nullptr);
    s.Play(eSound::ePlayInfo(e, 0));
    s.Update(cTimeValue(300));
    // The first update after Play only sets the clock going; from the second on, time counts for
    // the track and the root alike. Tests that measure time have to spend one update first.
    EXPECT_EQ(static_cast<int>(FirstData(s)->tElapsed), 0);
    s.Update(cTimeValue(300));
    EXPECT_EQ(static_cast<int>(FirstData(s)->tElapsed), 300);
    EXPECT_EQ(static_cast<int>(s.root.tElapsed), 300);
}

TEST_F(Sound, UnresolvedEffectOrGroupStaysSilent) {
    eSoundEffect* noGroup = Effect(eSoundEffect::kSequence);
    noGroup->hGroup = cHandleT<eSoundGroup>();
    AddData(noGroup, Wave(1.0f));
    eSound s(nullptr);
    s.Play(eSound::ePlayInfo(noGroup, 0));
    EXPECT_FALSE(s.IsPlaying());
    s.Play(eSound::ePlayInfo(cHandleT<eSoundEffect>(), 0));
    EXPECT_FALSE(s.IsPlaying());
    EXPECT_EQ(eSound::GetFirstPlayed(), nullptr);
}

struct Heard {
    eSound::eEventType type;
    const eSoundTrackData* track;
    void* data;
    int value;
};
// Notifications go to a plain function that has no object to write to, so they are collected here.
// The list outlives a test and must be cleared before use.
std::vector<Heard> g_heard;
void Listen(eSound::eEventType type, eSound*, const eSoundTrackData* track, void* data, int value, int) {
    g_heard.push_back({type, track, data, value});
}

TEST_F(Sound, StartedOncePerPlayThenStopped) {
    eSoundEffect* e = Effect(eSoundEffect::kSequence, eSoundEffect::kRepeat);
    eSoundTrackData* t = AddData(e, Wave(0.2f));
    g_heard.clear();
    eSound::s_pNotify1 = Listen;
    eSound s(nullptr);
    int tag = 0;
    eSound::ePlayInfo info(e, 0);
    info.pNotifyData = &tag;
    info.nNotifyData = 7;
    s.Play(info);
    for (int i = 0; i < 10; ++i) Frame(s, 0.1f);  // several repeats of the track
    // Repeats within one Play raise no further started event, so the list holds one entry, naming
    // the track that began.
    ASSERT_EQ(g_heard.size(), 1u);
    EXPECT_EQ(g_heard[0].type, eSound::kEventStarted);
    EXPECT_EQ(g_heard[0].track, t);
    s.Stop(true);
    ASSERT_EQ(g_heard.size(), 2u);
    EXPECT_EQ(g_heard[1].type, eSound::kEventStopped);
    // The stopped event concerns the whole sound and carries no track, but it hands back the
    // owner's pointer and number from the play info.
    EXPECT_EQ(g_heard[1].track, nullptr);
    EXPECT_EQ(g_heard[1].data, &tag);
    EXPECT_EQ(g_heard[1].value, 7);
    EXPECT_EQ(s.pNotifyData, nullptr);
    // Without a start there is no stop.
    g_heard.clear();
    eSoundEffect* late = Effect(eSoundEffect::kSequence);
    AddData(late, Wave(0.2f), 1.0f);
    info.hEffect = late;
    // The track waits 1 s and no update runs before Stop, so nothing has started and no event may
    // be raised.
    s.Play(info);
    s.Stop(true);
    EXPECT_TRUE(g_heard.empty());
}

// The track indices a sound plays over time, each run of one index once.
std::vector<int> Played(eSound& s, int frames) {
    std::vector<int> seen;
    for (int i = 0; i < frames && s.IsPlaying(); ++i) {
        // Only the first child is read, which suits sounds that play one track at a time. It may
        // be null, and a track still waiting for its delay is not counted.
        const eSoundTrackInstance* c = s.root.GetFirstChild();
        if (c && c->nState == eSoundTrackInstance::kPlaying && (seen.empty() || seen.back() != c->nTrackIndex))
            seen.push_back(c->nTrackIndex);
        s.Update(cTimeValue(60));
    }
    return seen;
}

TEST_F(Sound, SequenceFollowsTheMask) {
    for (bool repeat : {false, true}) {
        SCOPED_TRACE(repeat);
        eSoundEffect* e = Effect(eSoundEffect::kSequence, repeat ? eSoundEffect::kRepeat : 0u);
        AddData(e, Wave(0.2f));
        AddData(e, Wave(0.2f));
        AddData(e, Wave(0.2f), 0.3f);
        eSound s(nullptr);
        eSound::ePlayInfo info(e, 0);
        // Bits 0 and 2 are set, so track 1 is skipped. One round takes about 0.2 + 0.3 + 0.2 = 0.7
        // s, and 60 updates of 0.1 s leave room for several.
        info.nTrackMask = 0b101;
        s.Play(info);
        const std::vector<int> seen = Played(s, 60);
        if (!repeat) {
            EXPECT_EQ(seen, (std::vector<int>{0, 2}));
            EXPECT_FALSE(s.IsPlaying());
        } else {
            ASSERT_GE(seen.size(), 5u);
            EXPECT_EQ(std::vector<int>(seen.begin(), seen.begin() + 5), (std::vector<int>{0, 2, 0, 2, 0}));
        }
    }
}

TEST_F(Sound, TrackWaitsForItsDelay) {
    eSoundEffect* e = Effect(eSoundEffect::kSequence);
    AddData(e, Wave(0.2f), 0.5f);
    eSound s(nullptr);
    s.Play(eSound::ePlayInfo(e, 0));
    // Spends the update that advances nothing. The loop then checks at 0, 60, 120, 180 and 240
    // ticks, and its last update reaches 300, exactly the delay of 0.5 s.
    s.Update(cTimeValue(60));
    for (int t = 0; t < 300; t += 60) {
        EXPECT_EQ(FirstData(s)->nState, eSoundTrackInstance::kStarting) << t;
        s.Update(cTimeValue(60));
    }
    EXPECT_EQ(FirstData(s)->nState, eSoundTrackInstance::kPlaying);
}

TEST_F(Sound, RandomPlaysEveryTrackBeforeRepeatingAcrossSounds) {
    eSoundEffect* e = Effect(eSoundEffect::kRandom);
    for (int i = 0; i < 4; ++i) AddData(e, Wave(0.2f));
    eSound a(nullptr), b(nullptr);
    for (int round = 0; round < 3; ++round) {
        // Two sounds make two picks each, and a set keeps an index once, so a size of 4 means no
        // track came twice. That needs one record of used tracks shared by both sounds.
        std::set<int> picked;
        for (int i = 0; i < 2; ++i) {
            a.Play(eSound::ePlayInfo(e, 0));
            b.Play(eSound::ePlayInfo(e, 0));
            picked.insert(a.root.GetFirstChild()->nTrackIndex);
            picked.insert(b.root.GetFirstChild()->nTrackIndex);
        }
        EXPECT_EQ(picked.size(), 4u) << round;
    }
}

TEST_F(Sound, PlayAllEndsWithTheLastTrack) {
    eSoundEffect* e = Effect(eSoundEffect::kAll);
    AddData(e, Wave(0.2f));
    AddData(e, Wave(0.5f));
    AddData(e, Wave(0.3f));
    eSound s(nullptr);
    s.Play(eSound::ePlayInfo(e, 0));
    int children = 0;
    for (const eSoundTrackInstance* c = s.root.GetFirstChild(); c; c = c->GetNextSibling()) {
        ++children;
        // The siblings form a ring whose last member points back to the first, so without this
        // break the walk would not end.
        if (c->GetNextSibling() == s.root.GetFirstChild()) break;
    }
    EXPECT_EQ(children, 3);
    int ticks = 0;
    while (s.IsPlaying() && ticks < 6000) {
        s.Update(cTimeValue(120));
        ticks += 120;
    }
    // Unheard tracks end once past their length estimate (0.5 s: at 0.6 s); the
    // first update moves nothing.
    EXPECT_EQ(ticks, 120 + 3 * 120);
}

// Effect a holds b, and b holds a again beside a data track. The inner a must be left out, or the
// tree would nest without end.
TEST_F(Sound, EffectsNestingEachOtherStop) {
    eSoundEffect* a = Effect(eSoundEffect::kSequence);
    eSoundEffect* b = Effect(eSoundEffect::kAll);
    AddNested(a, b);
    AddNested(b, a);
    AddData(b, Wave(1.0f));
    eSound s(nullptr);
    s.Play(eSound::ePlayInfo(a, 0));
    const auto* nested = static_cast<const eSoundTrackEffectInstance*>(s.root.GetFirstChild());
    ASSERT_NE(nested, nullptr);
    ASSERT_EQ(nested->GetTrackType(), eSoundTrackInstance::kEffectInstance);
    const eSoundTrackInstance* only = nested->GetFirstChild();
    ASSERT_NE(only, nullptr);
    EXPECT_EQ(only->GetTrackType(), eSoundTrackInstance::kDataInstance);
    // A node alone in its ring is its own sibling, which shows that b got no second child.
    EXPECT_EQ(only->GetNextSibling(), only);
}

TEST_F(Sound, UnheardTrackKeepsTimeAndResumesItsVoiceThere) {
    eSoundEffect* e = Effect(eSoundEffect::kSequence, eSoundEffect::kNonPositional);
    eSoundDataMap* data = Wave(1.0f);
    AddData(e, data);
    eSound s(nullptr);
    s.Play(eSound::ePlayInfo(e, 0));
    s.Update(cTimeValue(60));
    for (int i = 0; i < 5; ++i) Frame(s, 0.1f, false);
    eSoundTrackDataInstance* d = FirstData(s);
    EXPECT_EQ(d->nChannel, -1);
    EXPECT_FLOAT_EQ(d->fPlayTime, 0.5f);
    // A frame of no length makes the sound heard without moving its clock, so the voice has to
    // start at exactly 0.5 s.
    Frame(s, 0.0f, true);
    ASSERT_GE(d->nChannel, 0);
    // 0.5 s: 11,025 samples, 787 whole frames, 6,296 bytes, 6,304 aligned.
    EXPECT_EQ(VoiceOffset(d->nChannel, data), 2u * 6304u);
    // Out of hearing again it ends on time.
    s.root.SetAudible(false);
    // The track keeps its own flag besides the root's. With the voice given up, the clock alone
    // runs on to 0.7, 0.9 and then 1.1 s, past the length of 1 s.
    d->SetAudible(false);
    d->StopHardwareSound();
    Frame(s, 0.2f, false);
    Frame(s, 0.2f, false);
    EXPECT_TRUE(s.IsPlaying());  // 0.9 s of 1 s
    Frame(s, 0.2f, false);
    EXPECT_FALSE(s.IsPlaying());
}

TEST_F(Sound, ReleaseGraphHoldsTheVoice) {
    struct Case {
        std::vector<std::pair<float, float>> release;  // empty: no release graph
        int expectFrames;                              // updates of 0.25 s until stopped
    } cases[] = {
        {{}, 1},
        {{{0.0f, 1.0f}, {1.5f, 0.5f}}, 6},
        {{{0.0f, 1.0f}, {0.5f, 0.0f}, {1.5f, 0.0f}}, 3},  // silent at 0.5 s
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expectFrames);
        eSoundEffect* e = Effect(eSoundEffect::kSequence, eSoundEffect::kNonPositional);
        AddData(e, Wave(5.0f));
        if (!c.release.empty())
            AddGraph(e, eSoundGraph::kInputTime, eSoundGraph::kOutputVolume, eSoundGraph::kRelease, c.release);
        eSound s(nullptr);
        s.Play(eSound::ePlayInfo(e, 0));
        Frame(s, 0.25f);
        Frame(s, 0.25f);
        ASSERT_GE(FirstData(s)->nChannel, 0);
        // The release graph decides how long the sound lives on: 1.5 s take 1.5 / 0.25 = 6 frames,
        // and without a graph it ends at the next one. The curve that is silent at 0.5 s, the
        // second frame, ends the sound at the third.
        s.Stop(false);
        int frames = 0;
        while (s.IsPlaying() && frames < 20) {
            Frame(s, 0.25f);
            ++frames;
        }
        EXPECT_EQ(frames, c.expectFrames);
    }
}

TEST_F(Sound, VolumeGraphsMultiply) {
    eSoundEffect* e = Effect(eSoundEffect::kSequence, eSoundEffect::kNonPositional);
    AddData(e, Wave(2.0f), 0.0f, 0.8f);
    AddGraph(e, eSoundGraph::kInputNone, eSoundGraph::kOutputVolume, 0, {{0.0f, 0.5f}});
    AddGraph(e, eSoundGraph::kInputNone, eSoundGraph::kOutputVolume, 0, {{0.0f, 0.5f}});
    eSound s(nullptr);
    s.Play(eSound::ePlayInfo(e, 0));
    Frame(s, 0.1f);
    eSoundTrackDataInstance* d = FirstData(s);
    ASSERT_GE(d->nChannel, 0);
    // The track's volume passes through both graphs: 0.8 * 0.5 * 0.5 = 0.2, read where the
    // platform layer applied it.
    EXPECT_FLOAT_EQ(eAudio::s_channels[d->nChannel].pPlatform->applied.fVolume, 0.2f);
}

// Pitch is limited to 24 semitones upwards, so 48 gives a clock of 2^(24 / 12) = 4 times normal.
// At -12 the voice is lowered but the clock still runs at 1, not 0.5.
TEST_F(Sound, PitchGraphsAndTheTrackClock) {
    struct Case {
        float semitones;
        float expectPitch;
        float expectClock;  // play time after one second
    } cases[] = {
        {-12.0f, -12.0f, 1.0f},
        {12.0f, 12.0f, 2.0f},
        {48.0f, 24.0f, 4.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.semitones);
        eSoundEffect* e = Effect(eSoundEffect::kSequence, eSoundEffect::kNonPositional);
        AddData(e, Wave(10.0f, true));
        AddGraph(e, eSoundGraph::kInputNone, eSoundGraph::kOutputPitch, 0, {{0.0f, c.semitones}});
        eSound s(nullptr);
        s.Play(eSound::ePlayInfo(e, 0));
        Frame(s, 0.5f);
        Frame(s, 1.0f);
        eSoundTrackDataInstance* d = FirstData(s);
        EXPECT_FLOAT_EQ(d->fPlayTime, c.expectClock);
        ASSERT_GE(d->nChannel, 0);
        EXPECT_FLOAT_EQ(eAudio::s_channels[d->nChannel].pPlatform->applied.fPitch, c.expectPitch);
    }
}

TEST_F(Sound, GraphsShapeOnlyTheirFirst32Tracks) {
    eSoundEffect* e = Effect(eSoundEffect::kSequence);
    for (int i = 0; i < 34; ++i) AddData(e, Wave(0.05f));
    AddGraph(e, eSoundGraph::kInputNone, eSoundGraph::kOutputVolume, 0, {{0.0f, 0.5f}});
    eSound s(nullptr);
    s.Play(eSound::ePlayInfo(e, 0));
    // The instances are made directly under the root, so tracks 31 and 33 are reached without
    // playing up to them. Index 31 is the last of the 32 that graphs shape.
    eSoundTrackDataInstance beyond(&s, &s.root, 33, e->aTracks[33]);
    const eSoundGraphConfig* config = nullptr;
    const eSoundGraph* graph = nullptr;
    const eDataGraphObject* curve = nullptr;
    EXPECT_FALSE(beyond.GraphHelper_IsValid(0, e, config, graph, curve));
    eSoundTrackDataInstance inside(&s, &s.root, 31, e->aTracks[31]);
    EXPECT_TRUE(inside.GraphHelper_IsValid(0, e, config, graph, curve));
}

TEST_F(Sound, ControllerSpeakerHasOneOwner) {
    eSoundEffect* e = Effect(eSoundEffect::kSequence);
    AddData(e, Wave(1.0f));
    eSound a(nullptr), b(nullptr);
    eSound::ePlayInfo info(e, 0);
    info.nController = 2;
    a.Play(info);
    EXPECT_EQ(a.GetControllerChannel(), 2);
    b.Play(info);
    EXPECT_EQ(a.GetControllerChannel(), -1);
    EXPECT_EQ(b.GetControllerChannel(), 2);
    // Sound a has lost the controller to b, so its stop must leave the slot alone; only the stop
    // of the present owner empties it.
    a.Stop(true);
    EXPECT_EQ(b.GetControllerChannel(), 2);
    b.Stop(true);
    EXPECT_EQ(eSound::s_pControllerSound[2], nullptr);
}

// Stops another sound from the stopped event, as an owner may.
eSound* g_chained = nullptr;
// The event raised by stopping g_chained lands here too and stops it again, so Stop has to bear a
// call from inside its own event.
void StopChained(eSound::eEventType type, eSound*, const eSoundTrackData*, void*, int, int) {
    if (type == eSound::kEventStopped && g_chained) g_chained->Stop(true);
}

TEST_F(Sound, StopAllSoundsOfAPool) {
    eSoundEffect* e = Effect(eSoundEffect::kSequence);
    AddData(e, Wave(1.0f));
    std::vector<eSound*> sounds;
    int tag = 0;
    for (int i = 0; i < 150; ++i) {
        sounds.push_back(static_cast<eSound*>(eSound::New(&pool, nullptr)));
        eSound::ePlayInfo info(e, 0);
        info.pNotifyData = &tag;
        sounds.back()->Play(info);
        sounds.back()->Update(cTimeValue(60));  // raises the started event
    }
    // The first stopped event ends this sound while StopAllSounds is still at work, so the played
    // list changes under the loop in a place it has not chosen.
    g_chained = sounds[140];
    eSound::s_pNotify1 = StopChained;
    eSound::StopAllSounds(&audioPool);  // no effect lies there
    EXPECT_EQ(eAudio::GetGroupPlayingSounds(group), 150);
    eSound::StopAllSounds(&pool);
    EXPECT_EQ(eSound::GetFirstPlayed(), nullptr);
    EXPECT_EQ(eAudio::GetGroupPlayingSounds(group), 0);
    // Cleared before the sounds are deleted, so that the handler cannot reach a dead one.
    g_chained = nullptr;
    for (eSound* s : sounds) delete s;
}

}  // namespace
