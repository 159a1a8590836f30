// The cull pass: group limits in activation order, voices handed out by audibility,
// the 3-D mute, Doppler speed and radius, the occlusion cycle and its ray tests
// against a wall, and the panning heard in the mixed output.
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

#include "physics/ePhysics.h"
#include "platform/eConfigBase.h"
#include "sdk/hostcontrol_dvd.h"
#include "tests/audio/RoomSoundFixture.h"
#include "tests/collision/StaticModelFixture.h"

namespace {

using Culling = fixture::RoomSoundTest;

using fixture::kFrame;
const mVec3 kStill(0, 0, 0);

// A test starts sounds with Start, runs whole frames with Run and then reads the results through
// Channel and Voice. The sounds belong to m_sounds, so the pointers handed out are valid until
// TearDown.
class CullFrames : public Culling {
protected:
    // A looping positional (or non-positional) sound of one mono track at the point.
    eSound* Start(const mVec3& at, unsigned int effectFlags = 0, eSoundEffect* effect = nullptr) {
        // An effect passed in is used as it stands: effectFlags counts for nothing then, and the
        // caller must have set its flags and added its data.
        if (!effect) {
            effect = Effect(eSoundEffect::kSequence, effectFlags);
            AddData(effect, Wave(1.0f, true));
        }
        // A std::list never moves its elements, so pointers from earlier calls stay good while
        // more sounds are added. A vector would leave them dangling when it grows.
        eSound* s = &m_sounds.emplace_back(nullptr);
        // The place is set before Play, so the sound is never active at a default position.
        s->ocsLocalToWorld = At(at.x, at.y, at.z);
        s->Play(eSound::ePlayInfo(effect, 0));
        return s;
    }
    // The owners' updates, then the facade's with the listeners given.
    void Run(std::initializer_list<mOCS> listeners = {mOCS::Identity()},
             std::initializer_list<mVec3> velocities = {}) {
        // Sounds that have stopped stay in the list and are skipped here, which lets a test stop
        // one and go on calling Run.
        for (eSound& s : m_sounds)
            if (s.IsPlaying()) s.Update(kFrame);
        // Culling comes after the owners' updates, the usual order of a frame. CullWalk tests call
        // Facade directly to get other orders.
        Facade(listeners, velocities);
    }
    static void Facade(std::initializer_list<mOCS> listeners = {mOCS::Identity()},
                       std::initializer_list<mVec3> velocities = {}) {
        const std::vector<mOCS> frames(listeners);
        std::vector<mVec3> v(velocities);
        // Listeners without a velocity are given a still one and surplus velocities are dropped,
        // so both arrays hold exactly the count passed to Update.
        v.resize(frames.size(), kStill);
        eAudio::Update(kFrame, static_cast<int>(frames.size()), frames.data(), v.data());
    }
    // A result of 0 or more is the voice held, -1 is a track instance that plays without a voice,
    // and -2 means the sound has no track instance at all.
    static int Channel(eSound* s) {
        const eSoundTrackDataInstance* d = FirstData(*s);
        return d ? d->nChannel : -2;
    }
    // Channel(s) is used as an index unchecked, so a test must first assert that it is at least 0.
    static const eSoundControls& Voice(eSound* s) { return eAudio::s_channels[Channel(s)].pPlatform->applied; }

    void TearDown() override {
        // The sounds go first, while the effects and the audio set up by the base fixture still
        // exist.
        m_sounds.clear();
        Culling::TearDown();
    }

private:
    std::list<eSound> m_sounds;
};

// --- Groups, order and mute -------------------------------------------------------------------

TEST_F(CullFrames, GroupLimitHearsTheFirstActivated) {
    // With r = 50 the keys of the sounds at 5, 6 and 7 m are 0.01, 0.0144 and 0.0196. The last one
    // started has the largest key, so a limit applied by key would silence the first sound instead
    // of the third.
    group->nMaxPlaying = 2;
    eSound* s[3];
    for (int i = 0; i < 3; ++i) s[i] = Start(mVec3(0, 5.0f + static_cast<float>(i), 0));
    Run();
    EXPECT_GE(Channel(s[0]), 0);
    EXPECT_GE(Channel(s[1]), 0);
    // The value must be -1 and not -2: the track instance lives on and merely lacks a voice.
    EXPECT_EQ(Channel(s[2]), -1);
    EXPECT_TRUE(s[2]->IsPlaying()) << "over the limit it plays on silently";
    EXPECT_EQ(group->instance.nAudible, 2);
    // Stopping the first sound frees a place in the group, which the next cull pass gives to the
    // third.
    s[0]->Stop(true);
    Run();
    EXPECT_GE(Channel(s[2]), 0) << "heard from the frame after one stopped";
}

TEST_F(CullFrames, VoicesGoToTheLargestKeyFirstTiesInRingOrder) {
    // Keys d^2 / r^2 with r = 50: 0.01, 0.16, 0.16, and 0 for the non-positional one.
    eSound* near = Start(mVec3(0, 5, 0));
    // It starts after the near sound yet must get voice 0, so the order of starting alone cannot
    // produce the expected channels.
    eSound* farA = Start(mVec3(0, 20, 0));
    // Its distance is the same 20 m along another axis: 400 / 2500 = 0.16, an exact tie with farA,
    // which started earlier and therefore goes first.
    eSound* farB = Start(mVec3(20, 0, 0));
    eSound* flat = Start(mVec3(0, 1, 0), eSoundEffect::kNonPositional);
    Run();
    EXPECT_FLOAT_EQ(farA->fAudibility, 0.16f);
    EXPECT_FLOAT_EQ(flat->fAudibility, 0.0f);
    EXPECT_EQ(Channel(farA), 0);
    EXPECT_EQ(Channel(farB), 1);
    EXPECT_EQ(Channel(near), 2);
    EXPECT_EQ(Channel(flat), 3);
}

TEST_F(CullFrames, Mute3DSilencesOnlyPositionalSoundsAndCounts) {
    eSound* positional = Start(mVec3(0, 5, 0));
    // It sits at the same point as the positional sound, so the flag is the one difference between
    // them.
    eSound* flat = Start(mVec3(0, 5, 0), eSoundEffect::kNonPositional);
    eSoundEffect* e = Effect(eSoundEffect::kSequence);
    AddData(e, Wave(1.0f, true));
    // This sound is not in m_sounds, so Run does not call its Update; it takes part through the
    // facade's update alone.
    const eSound2DHandle twoD = eSound::Play2D(eSound::ePlayInfo(e, 0));
    // Every call runs a frame and checks that both non-positional sounds kept their voices,
    // whatever the mute. The result tells whether the positional one has a voice.
    auto heard = [&]() {
        Run();
        EXPECT_GE(Channel(flat), 0);
        EXPECT_GE(Channel(twoD.Get()), 0);
        return Channel(positional) >= 0;
    };
    EXPECT_TRUE(heard());
    eSound::MuteAll3D(true);
    // The count is now 2. The first unmute below takes it to 1, still muted, and the second to 0.
    eSound::MuteAll3D(true);
    EXPECT_FALSE(heard());
    EXPECT_TRUE(positional->IsPlaying());
    eSound::MuteAll3D(false);
    EXPECT_FALSE(heard()) << "two mutes need two unmutes";
    eSound::MuteAll3D(false);
    EXPECT_TRUE(heard());
    // The count is already 0 and must stay there. If it went to -1, the mute on the next line
    // would only bring it back to 0 and the sounds would still be heard.
    eSound::MuteAll3D(false);
    eSound::MuteAll3D(true);
    EXPECT_TRUE(eSound::Is3DMuted()) << "an unmatched unmute leaves the next mute working";
    EXPECT_FALSE(heard());
}

// --- The walk over the active ring -------------------------------------------------------------

// Ends the test binary with a failure, instead of hanging it, when the guarded
// statements do not return in time.
class Deadline {
public:
    // The thread starts at once and waits up to 20 seconds for the flag that the destructor sets.
    // The guarded statements therefore belong in a scope of their own, which ends right after
    // them.
    explicit Deadline(const char* what)
        : m_thread([this, what] {
              std::unique_lock<std::mutex> lock(m_mutex);
              // The predicate is tested before the first wait and after each wake-up, so neither a
              // spurious wake-up nor a flag set before this thread got here is misread.
              if (!m_done.wait_for(lock, std::chrono::seconds(20), [this] { return m_returned; })) {
                  std::fprintf(stderr, "%s did not return\n", what);
                  // The main thread is stuck and cannot unwind, so the process ends without
                  // running destructors or exit handlers.
                  std::_Exit(EXIT_FAILURE);
              }
          }) {}
    ~Deadline() {
        {
            // The lock is released at the end of this inner scope, before the notify, so the woken
            // thread can take the mutex straight away.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_returned = true;
        }
        m_done.notify_one();
        // Joining comes before the members are destroyed, since the thread uses the mutex, the
        // condition and the flag until it ends.
        m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_returned = false;
    // It must remain the last member. Members are built in the order of declaration, and the
    // thread reads the three above as soon as it runs.
    std::thread m_thread;
};

// Rows of sounds share one wave but have an effect each, so a test can delete the effect under one
// sound and leave its neighbours whole.
class CullWalk : public CullFrames {
protected:
    void SetUp() override {
        CullFrames::SetUp();
        wave = Wave(1.0f, true);
    }
    void TearDown() override {
        // The callback is static and would outlast the test. It is cleared before the base class
        // destroys the sounds, so none of them can call it while being torn down.
        eSound::s_pNotify1 = nullptr;
        CullFrames::TearDown();
    }
    // n looping positional sounds 10, 20, 30 ... m ahead, each on its own effect,
    // all started and holding voices.
    std::vector<eSound*> StartRow(int n) {
        std::vector<eSound*> row;
        for (int i = 0; i < n; ++i) {
            eSoundEffect* e = Effect(eSoundEffect::kSequence);
            AddData(e, wave);
            // Sound i stands at 10 * (i + 1) metres, so a row of four reaches 40 m and stays
            // inside the radius of 50.
            row.push_back(Start(mVec3(0, 10.0f * static_cast<float>(i + 1), 0), 0, e));
        }
        Run();
        Run();
        for (eSound* s : row) EXPECT_GE(Channel(s), 0);
        return row;
    }
    // The sound is not told: it is still playing and still in the ring when its effect goes, and
    // the next update has to find that out.
    static void Unload(eSound* s) { delete s->GetSoundEffect(); }
    static bool InRing(const eSound* s) {
        for (const eSound* a = eSound::GetFirstActive(); a; a = a->GetNextActive())
            if (a == s) return true;
        return false;
    }
    // A sound i of a row, culled this frame: its key d^2 / r^2 with r = 50 and a voice.
    void ExpectCulled(eSound* s, int i) {
        // The index i must be the place that StartRow gave the sound, since the distance is worked
        // out from it: i = 3 gives 40 m and a key of 1600 / 2500 = 0.64.
        SCOPED_TRACE(i);
        const float d = 10.0f * static_cast<float>(i + 1);
        EXPECT_TRUE(s->IsPlaying());
        EXPECT_TRUE(InRing(s));
        // The tests set the key to -1 before the update, so a match here proves that this frame's
        // pass reached the sound.
        EXPECT_FLOAT_EQ(s->fAudibility, d * d / 2500.0f);
        EXPECT_EQ(s->nListener, 0);
        EXPECT_GE(Channel(s), 0);
    }
    // Both are checked because a sound could report that it stopped while still linked into the
    // ring that the cull pass walks.
    static void ExpectStopped(eSound* s) {
        EXPECT_FALSE(s->IsPlaying());
        EXPECT_FALSE(InRing(s));
    }

    eSoundDataMap* wave = nullptr;
};

TEST_F(CullWalk, ASoundWhoseEffectIsGoneStopsWhateverTheUpdateOrder) {
    // Bit i of `early`: owner i updates its sound before the facade's update, else
    // after it. Early 0 with the ring's first sound gone is the facade running first.
    for (int gone = 0; gone < 3; ++gone) {
        // The eight values cover every choice of early owners among three. For example, early 5 is
        // binary 101: owners 0 and 2 update before the facade and owner 1 after it.
        for (unsigned int early = 0; early < 8; ++early) {
            SCOPED_TRACE(::testing::Message() << "gone " << gone << ", early " << early);
            const std::vector<eSound*> s = StartRow(3);
            // The case gone 0 is meant to remove the head of the ring, which holds only if the
            // sounds of the previous round have all left it.
            ASSERT_EQ(eSound::GetFirstActive(), s[0]);
            Unload(s[gone]);
            // No key d^2 / r^2 is negative, so -1 marks a sound that the pass did not reach.
            for (eSound* a : s) a->fAudibility = -1.0f;
            for (int i = 0; i < 3; ++i)
                if (early & (1u << i)) s[i]->Update(kFrame);
            {
                Deadline deadline("the facade's update");
                Facade();
            }
            // The late owners follow. A sound that the facade has already stopped is passed over,
            // as an owner checking IsPlaying would do.
            for (int i = 0; i < 3; ++i)
                if (!(early & (1u << i)) && s[i]->IsPlaying()) s[i]->Update(kFrame);
            ExpectStopped(s[gone]);
            for (int i = 0; i < 3; ++i)
                if (i != gone) ExpectCulled(s[i], i);
            // A walk that began again after the removal could cull a survivor twice, and the count
            // would then exceed 2.
            EXPECT_EQ(group->instance.nAudible, 2) << "each sound counted once";
            // The ring is emptied for the next round, whose row has to start at the head.
            for (eSound* a : s) a->Stop(true);
        }
    }
}

// The owner's callback, run when a sound stops, stops the sound it was given.
void StopTheOther(eSound::eEventType type, eSound*, const eSoundTrackData*, void* other, int, int) {
    // Other events, such as those of starting, must do nothing. The pointer comes from the sound's
    // pNotifyData, which the test below sets to another sound of the row.
    if (type == eSound::kEventStopped) static_cast<eSound*>(other)->Stop(true);
}

TEST_F(CullWalk, AStopCallbackStoppingOtherSoundsEndsTheWalk) {
    // Here gone is the index of the sound losing its effect and stopped is the one its callback
    // stops. Only the facade runs, so both stops happen in the middle of the walk, on either side
    // of the current position.
    const struct {
        int gone, stopped;
    } cases[] = {
        {0, 1},  // the next one, not culled yet
        {0, 3},  // the last one
        {1, 0},  // the ring's first, culled already
        {3, 0},  // the last stops the first
        {2, 1},  // the one just culled
    };
    eSound::s_pNotify1 = StopTheOther;
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "gone " << c.gone << ", stopped " << c.stopped);
        const std::vector<eSound*> s = StartRow(4);
        // The case relies on a stop callback being delivered, so the sound must first have passed
        // through a notified start.
        ASSERT_TRUE(s[c.gone]->GetSoundFlags() & eSound::kStartNotified);
        // This is set on the one sound, after the row is running, so no earlier event carries a
        // sound to stop.
        s[c.gone]->pNotifyData = s[c.stopped];
        Unload(s[c.gone]);
        for (eSound* a : s) a->fAudibility = -1.0f;
        {
            Deadline deadline("the facade's update");
            Facade();
        }
        ExpectStopped(s[c.gone]);
        ExpectStopped(s[c.stopped]);
        for (int i = 0; i < 4; ++i)
            if (i != c.gone && i != c.stopped) ExpectCulled(s[i], i);
        // The stopped sound was culled before it stopped only when it came first.
        EXPECT_EQ(group->instance.nAudible, c.stopped < c.gone ? 3 : 2);
        for (eSound* a : s) a->Stop(true);
    }
}

// --- Doppler ----------------------------------------------------------------------------------

TEST_F(CullFrames, DopplerRatioReachesTheVoice) {
    // Positive speeds recede. The ratio is 343 / (343 + speed): 34.3 gives 343 / 377.3, about
    // 0.909, while -320 gives 343 / 23, about 14.9, which is held at 10.
    const struct {
        float speed, ratio;
    } cases[] = {{34.3f, 343.0f / 377.3f}, {-320.0f, 10.0f}, {0.0f, 1.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.speed);
        // Within the inner radius: approaching fast shrinks the cull radius to 5 m.
        eSound* s = Start(mVec3(0, 3, 0));
        // The velocity is set before the frame runs, because the cull pass of that frame works out
        // the speed.
        s->vVelocity = mVec3(0, c.speed, 0);
        Run();
        EXPECT_NEAR(s->GetDopplerSpeed(), c.speed, 1e-4f);
        ASSERT_GE(Channel(s), 0);
        EXPECT_NEAR(Voice(s).fFrequencyRatio, c.ratio, 1e-5f);
        // The sound is stopped so that each speed is tried with a single sound playing.
        s->Stop(true);
    }
}

TEST_F(CullFrames, AFrequencyRatioGraphReplacesDoppler) {
    eSoundEffect* e = Effect(eSoundEffect::kSequence);
    AddData(e, Wave(1.0f, true));
    // The graph is flat at 0.5 from 0 to 100, so the time at which it is read makes no difference.
    AddGraph(e, eSoundGraph::kInputTime, eSoundGraph::kOutputFrequencyRatio, 0, {{0.0f, 0.5f}, {100.0f, 0.5f}});
    eSound* s = Start(mVec3(0, 10, 0), 0, e);
    s->vVelocity = mVec3(0, 34.3f, 0);
    Run();
    ASSERT_GE(Channel(s), 0);
    // Doppler alone would give about 0.909 and a product of the two about 0.455, so exactly 0.5
    // shows that the graph takes its place.
    EXPECT_FLOAT_EQ(Voice(s).fFrequencyRatio, 0.5f);
}

TEST_F(CullFrames, RecedingAtTheSpeedOfSoundDoublesTheCullRadius) {
    eSound* receding = Start(mVec3(0, 75, 0));
    eSound* still = Start(mVec3(75, 0, 0));
    // The multiplier is 1 + speed / 343, here 2, which takes the radius from 50 to 100 and brings
    // 75 m inside it. The still sound at the same distance keeps 50 and is outside.
    receding->vVelocity = mVec3(0, 343, 0);
    Run();
    Run();
    EXPECT_FLOAT_EQ(receding->GetDopplerRadiusMult(), 2.0f);
    EXPECT_FLOAT_EQ(still->GetDopplerRadiusMult(), 1.0f);
    EXPECT_TRUE(receding->root.IsAudible()) << "75 m is within twice the outer radius of 50";
    EXPECT_FALSE(still->root.IsAudible());
    EXPECT_GE(Channel(receding), 0);
}

TEST_F(CullFrames, DopplerWeighsNearListenersMost) {
    eSound* s = Start(mVec3(0, 10, 0));
    s->vVelocity = mVec3(0, 10, 0);
    // Away from the first at 10 m/s (weight 50 - 10), towards the second at 10 m/s
    // (weight 50 - 20): (10 * 40 - 10 * 30) / 70.
    const mOCS frames[2] = {mOCS::Identity(), At(0, 30, 0)};
    const mVec3 velocities[2] = {kStill, kStill};
    s->CalcDopplerSpeed(2, frames, velocities);
    EXPECT_NEAR(s->GetDopplerSpeed(), 1.4285714f, 1e-5f);
    // This is 1 + 1.4285714 / 343.
    EXPECT_NEAR(s->GetDopplerRadiusMult(), 1.0041649f, 1e-6f);
    // The listener's own motion counts against the emitter's; a far listener still
    // weighs 0.1, and the multiplier stays within 0.1 and 10.
    const mVec3 chasing[1] = {mVec3(0, 10, 0)};
    s->CalcDopplerSpeed(1, frames, chasing);
    EXPECT_FLOAT_EQ(s->GetDopplerSpeed(), 0.0f);
    s->vVelocity = mVec3(0, -5000, 0);
    s->CalcDopplerSpeed(1, frames, velocities);
    // Unclamped, 1 - 5000 / 343 would be about -13.6, a negative radius.
    EXPECT_FLOAT_EQ(s->GetDopplerRadiusMult(), 0.1f);
}

TEST_F(CullFrames, OnlyPositionalEffectsAboveTheThresholdGetDoppler) {
    eConfigBase config(nullptr);
    config.nDopplerPriorityThreshold = 5;
    // The comparison is strict: priority 5 at threshold 5 gets no Doppler and 6 does. The third
    // case keeps priority 6, so the flag alone turns it off.
    const struct {
        int priority;
        unsigned int flags;
        bool doppler;
    } cases[] = {{5, 0, false}, {6, 0, true}, {6, eSoundEffect::kNonPositional, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.priority);
        // The flags go in here because Start ignores its own flags argument when it is given an
        // effect.
        eSoundEffect* e = Effect(eSoundEffect::kSequence, c.flags);
        e->nPriority = c.priority;
        AddData(e, Wave(1.0f, true));
        eSound* s = Start(mVec3(0, 10, 0), 0, e);
        s->vVelocity = mVec3(0, 34.3f, 0);
        Run();
        // All cases move at the same speed, so a speed of zero can only mean that Doppler was left
        // out.
        EXPECT_EQ(s->GetDopplerSpeed() != 0.0f, c.doppler);
        s->Stop(true);
    }
}

TEST_F(CullFrames, NearestListenerFirstWinsTies) {
    // From the origin these are 10, 10 and 3 m away. The count passed limits the search, so the
    // third and nearest does not win until the count is 3.
    const mOCS frames[3] = {At(0, 10, 0), At(0, -10, 0), At(0, 3, 0)};
    EXPECT_EQ(eSound::GetNearestListener(mVec3(0, 0, 0), 1, frames), 0);
    EXPECT_EQ(eSound::GetNearestListener(mVec3(0, 0, 0), 2, frames), 0) << "a tie keeps the first";
    // One metre down breaks the tie: 11 m to the first listener and 9 m to the second.
    EXPECT_EQ(eSound::GetNearestListener(mVec3(0, -1, 0), 2, frames), 1);
    EXPECT_EQ(eSound::GetNearestListener(mVec3(0, 0, 0), 3, frames), 2);
}

// --- The occlusion cycle ----------------------------------------------------------------------

TEST_F(CullFrames, WithoutActiveSoundsTheCycleStandsStill) {
    // The mask is not zero, so the lack of active sounds is what keeps the bin at 0 over two
    // frames. The first frame with a sound then moves it to 1.
    eSound::s_nOcclusionBitmask = 0x1;
    Run();
    Run();
    EXPECT_EQ(eSound::s_nOcclusionTestBin, 0);
    Start(mVec3(0, 5, 0));
    Run();
    EXPECT_EQ(eSound::s_nOcclusionTestBin, 1);
}

TEST_F(CullFrames, TenSoundsSpreadTwoPerFrame) {
    AddRoom(-5.0f);
    EnterWorld();
    eSound::s_nOcclusionBitmask = 0x1;
    std::vector<eSound*> sounds;
    for (int i = 0; i < 10; ++i) sounds.push_back(Start(mVec3(static_cast<float>(i), 5, 5)));
    Run();
    // Ten sounds over five bins, each put in the least used one, must come out as two per bin.
    int perBin[eSound::kNumOcclusionBins] = {};
    for (eSound* s : sounds) {
        // A sound without a bin has -1, which would index before the array on the next line.
        ASSERT_GE(s->nOcclusionBin, 0);
        ++perBin[s->nOcclusionBin];
    }
    for (int n : perBin) EXPECT_EQ(n, 2);
    // Two whole cycles show that the load stays even after the bins come round again.
    for (int frame = 0; frame < 2 * eSound::kNumOcclusionBins; ++frame) {
        Run();
        EXPECT_EQ(eSound::s_nOcclusionTestsThisFrame, 2) << "frame " << frame;
    }
}

TEST(eSoundOcclusionBins, LeastUsedBinBelow1000FirstOnTies) {
    // In the first row bins 1 and 2 tie at 1 and the lower index wins. In the third only 999 is
    // below the limit, and in the last no bin is, so the answer is -1.
    const struct {
        int usage[5];
        int bin;
    } cases[] = {
        {{3, 1, 1, 2, 4}, 1},
        {{5, 5, 5, 5, 5}, 0},
        {{1000, 2000, 999, 1000, 1500}, 2},
        {{1000, 1000, 1000, 1000, 1000}, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bin);
        for (int i = 0; i < 5; ++i) eSound::s_nOcclusionBinUsage[i] = c.usage[i];
        EXPECT_EQ(eSound::GetOcclusionTestBin(), c.bin);
        // The chosen bin goes up by one and the others keep their counts. For -1 no index matches,
        // so nothing may change.
        for (int i = 0; i < 5; ++i) EXPECT_EQ(eSound::s_nOcclusionBinUsage[i], c.usage[i] + (i == c.bin ? 1 : 0));
    }
    // The counts are static, so they are emptied here or later tests would place their sounds by
    // these numbers.
    for (int& usage : eSound::s_nOcclusionBinUsage) usage = 0;
}

// A wall in the plane y = 5 (stone, collision bits 0x1) between emitters above it in
// room A and listeners below it; room A's DSPs hold a reverb and then a filter.
class Occlusion : public CullFrames {
protected:
    void SetUp() override {
        CullFrames::SetUp();
        // The rooms lie side by side along x. The tests use x = 5 for room A, and 10.5 and 13 for
        // room B.
        a = AddRoom(0.0f);
        b = AddRoom(10.0f);
        EnterWorld();
        filter = Make<eSoundDSPFilter>();
        // None of these equals the defaults of a new filter for gain, frequency and Q (0, 5000 and
        // 1), so a voice showing them must have taken them from this object.
        filter->fFilterGain = -12.0f;
        filter->nFilterType = 2;
        filter->fFilterFrequency = 800.0f;
        filter->fFilterQ = 0.7f;
        // The reverb comes first on purpose: the search must pass over it to reach the filter.
        SetAcoustics(a, {Make<eSoundDSPReverb>(), filter}, nullptr);
        // The wall's data is read from the mesh fixture's own disc; the sounds' from
        // this fixture's.
        ASSERT_TRUE(ePhysics::Initialize());
        // The static models are built on the mesh setup and refer to it, so it is created first,
        // and TearDown releases the two in the opposite order.
        mesh = std::make_unique<meshtest::MeshSetup>();
        statics = std::make_unique<coltest::StaticModels>(*mesh);
        // Two triangles make a rectangle from -10 to 30 in x and z. The other two are the same
        // with their corners in reverse order, so the wall has a face towards either side.
        const fixture::MeshSourceTriangle faces[] = {
            {{-10, 5, -10}, {-10, 5, 30}, {30, 5, -10}, 0}, {{30, 5, 30}, {30, 5, -10}, {-10, 5, 30}, 0},
            {{-10, 5, -10}, {30, 5, -10}, {-10, 5, 30}, 0}, {{30, 5, 30}, {-10, 5, 30}, {30, 5, -10}, 0}};
        wall = statics->Add(std::vector<fixture::MeshSourceTriangle>(std::begin(faces), std::end(faces)));
        // Building the wall left the disc directory on the mesh fixture's disc. It is put back
        // before a sound has to load its data.
        host::SetDiscDir(disc.Path().c_str());
        eSound::s_nOcclusionBitmask = 0x1;
    }
    void TearDown() override {
        // Models go before the mesh data they use, and both before physics is shut down.
        statics.reset();
        mesh.reset();
        ePhysics::Uninitialize();
        CullFrames::TearDown();
    }
    static bool Occluded(const eSound* s) { return (s->GetSoundFlags() & eSound::kOccluded) != 0; }

    eRoom* a = nullptr;
    eRoom* b = nullptr;
    eSoundDSPFilter* filter = nullptr;
    std::unique_ptr<meshtest::MeshSetup> mesh;
    std::unique_ptr<coltest::StaticModels> statics;
    eStaticModel* wall = nullptr;
};

TEST_F(Occlusion, AWallOccludesAndTheRoomsFirstFilterShapesTheVoice) {
    eSound* s = Start(mVec3(5, 8, 5));
    // A second sound at the same point is kept for the later half of the test, where the listener
    // moves above the wall.
    eSound* clear = Start(mVec3(5, 8, 5));
    Run({At(5, 2, 5)});
    EXPECT_TRUE(Occluded(s));
    EXPECT_EQ(s->hRoom.Get(), a);
    eSoundControls controls(true);
    // Calling the test directly on fresh controls shows what it writes, apart from whatever else a
    // frame does to the voice.
    s->OcclusionTest(At(5, 2, 5), controls);
    EXPECT_FLOAT_EQ(controls.fFilterGain, -12.0f);
    EXPECT_EQ(controls.nFilterType, 2);
    EXPECT_FLOAT_EQ(controls.fFilterFrequency, 800.0f);
    EXPECT_FLOAT_EQ(controls.fFilterQ, 0.7f);
    // From the same side of the wall nothing is in the way.
    for (int frame = 0; frame < eSound::kNumOcclusionBins; ++frame) Run({At(5, 9, 5)});
    EXPECT_FALSE(Occluded(clear));
    eSoundControls open(true);
    clear->OcclusionTest(At(5, 9, 5), open);
    EXPECT_FLOAT_EQ(open.fFilterGain, 0.0f) << "an unoccluded sound keeps its controls";
}

TEST_F(Occlusion, TheFlagClearsAtTheSoundsNextTest) {
    eSound* s = Start(mVec3(5, 8, 5));
    Run({At(5, 2, 5)});
    ASSERT_TRUE(Occluded(s));
    // The first argument lists flags to set and the second flags to clear. The wall stays in the
    // world, but rays no longer meet it.
    wall->SetGeomFlagsOnOff(0, eGeom::kActive);
    int frames = 0;
    // The flag persists between tests. The loop is limited to one full cycle, so a flag that never
    // clears fails the test instead of looping for ever.
    while (Occluded(s) && frames < eSound::kNumOcclusionBins) {
        Run({At(5, 2, 5)});
        ++frames;
    }
    EXPECT_FALSE(Occluded(s));
    // The loop ends on the frame that cleared the flag, so the current bin must be the sound's
    // own.
    EXPECT_EQ(eSound::s_nOcclusionTestBin, s->nOcclusionBin) << "cleared by its own bin's test";
}

TEST_F(Occlusion, MaskZeroCastsNoRay) {
    eSound::s_nOcclusionBitmask = 0;
    eSound* s = Start(mVec3(5, 8, 5));
    Run({At(5, 2, 5)});
    EXPECT_FALSE(Occluded(s));
    EXPECT_EQ(s->nOcclusionBin, -1) << "no test was ever placed in the cycle";
    // The wall has bit 0x1, and 0x1 & 0x2 is 0. The sound now gets a bin and is tested, but the
    // ray passes the wall.
    eSound::s_nOcclusionBitmask = 0x2;
    Run({At(5, 2, 5)});
    EXPECT_FALSE(Occluded(s)) << "the wall's stone is not in the mask";
    EXPECT_GE(s->nOcclusionBin, 0);
}

TEST_F(Occlusion, TheNearestListenerDecidesOcclusionAndRouting) {
    eSound* s = Start(mVec3(5, 8, 5));
    // Listener 0 stays in room A below the wall (bus 2), listener 1 in room B beside
    // the emitter (bus 3); one or the other is nearer.
    const struct {
        mOCS frames[2];
        int nearest;
    } cases[] = {
        {{At(5, 3, 5), At(13, 8, 5)}, 0},
        {{At(5, 2, 5), At(10.5f, 8, 5)}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nearest);
        // With the bin back at -1 the sound counts as not yet placed and is tested in the coming
        // frame, as a new one is, instead of waiting for its turn.
        s->nOcclusionBin = -1;
        Run({c.frames[0], c.frames[1]});
        ASSERT_EQ(Listener(0).pRoom, &Instance(0));
        ASSERT_EQ(Listener(1).pRoom, &Instance(1));
        EXPECT_EQ(s->nListener, c.nearest);
        // The line to listener 0 crosses y = 5, while listener 1 is at the emitter's own height of
        // 8.
        EXPECT_EQ(Occluded(s), c.nearest == 0);
        eSoundControls controls(true);
        controls.fReverbSend = 1.0f;
        FirstData(*s)->CalcMapping(2, c.frames, &controls);
        // One room bus is used, that of the nearest listener: 2 + 0 or 2 + 1. The second slot
        // stays at -1.
        EXPECT_EQ(controls.nRoomBus[0], eAudio::kFirstEnvironmentBus + c.nearest);
        EXPECT_EQ(controls.nRoomBus[1], -1);
        EXPECT_FLOAT_EQ(controls.fRoomLevel, 1.0f);
    }
}

// --- Heard in the mix -------------------------------------------------------------------------

TEST_F(CullFrames, ASourceOnOneSideIsHeardOnlyOnThatSide) {
    for (float x : {-10.0f, 10.0f}) {
        SCOPED_TRACE(x);
        eSound* s = Start(mVec3(x, 0, 0));
        Run();
        ASSERT_GE(Channel(s), 0);
        const std::vector<int16_t> mixed = Mix(4);
        double left = 0, right = 0;
        // Samples are interleaved, left then right. Absolute values are summed because the signed
        // samples of a wave could cancel out.
        for (size_t i = 0; i + 1 < mixed.size(); i += 2) {
            left += std::fabs(mixed[i]);
            right += std::fabs(mixed[i + 1]);
        }
        const double heard = x < 0 ? left : right, silent = x < 0 ? right : left;
        EXPECT_GT(heard, 0.0);
        // The far side has to be exactly zero, not merely quieter.
        EXPECT_EQ(silent, 0.0);
        // Left playing, this sound would be heard on the side that the next pass expects to be
        // silent.
        s->Stop(true);
    }
}

}  // namespace
