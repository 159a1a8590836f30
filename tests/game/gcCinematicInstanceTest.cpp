// Cinematic instances over a loaded game whose events mark their indices: events on
// time and in data order, the ending and end events, subtitles, chaining, stops from
// inside their own actions, the 128-instance limit, the 2-D voice-over heard in the
// mix, and the saved form.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <vector>

#include "audio/eAudio.h"
#include "sdk/hostcontrol_ax.h"
#include "audio/eSoundGroup.h"
#include "core/cStream.h"
#include "entity/gcReplicationVisitor.h"
#include "game/gcCinematic.h"
#include "game/gcCinematicInstance.h"
#include "platform/shell/eHomeButton.h"
#include "platform/eInputJoystick_wii.h"
#include "sdk/hostcontrol_ai.h"
#include "sdk/hostcontrol_time.h"
#include "sdk/hostcontrol_wpad.h"
#include "sdk/hostcontrol_sc.h"
#include "tests/game/CinematicFixture.h"
#include "tests/game/EntityWorldFixture.h"
#include "tests/game/MixCapture.h"
#include "entity/gcEntityConfigs.h"
#include "entity/gcEntityTemplate.h"
#include "tests/game/MapFixture.h"
#include "tools/lib/GameWriter.h"
#include "tools/lib/ScriptWriter.h"
#include "tools/lib/SoundWriter.h"

namespace {

using namespace maptest;
using cinematictest::CinematicSet;

constexpr int kEventTag = 1000;
constexpr int kEndedTag = 2000;

class gcCinematicInstanceTest : public MapTest {
protected:
    void SetUp() override {
        MapTest::SetUp();
        fixture::GameBlock g;
        g.event = [](fixture::DataFileWriter& w, int index) { MarkEvent(w, index); };
        disc.Write("Games/0000000100000001.gam", fixture::GameFile(g));
        ASSERT_TRUE(game->Load());
    }
    void TearDown() override {
        gcCinematicInstance::StopAll(true);
        gcCinematicInstance::FreeAllDestroyed();
        delete data;
        data = nullptr;
        MapTest::TearDown();
    }

    // A cinematic whose event i runs at ticks[i] and marks kEventTag + i; its end
    // event marks kEndedTag.
    gcCinematic* Cinematic(const std::vector<int>& ticks) {
        if (!data) data = new CinematicSet(&disc);
        fixture::CinematicData cd;
        for (size_t i = 0; i < ticks.size(); ++i) {
            fixture::CinematicEventData e;
            e.ticks = ticks[i];
            const int tag = kEventTag + static_cast<int>(i);
            e.event = [tag](fixture::DataFileWriter& w) { MarkEvent(w, tag); };
            cd.events.push_back(e);
        }
        cd.ended = [](fixture::DataFileWriter& w) { MarkEvent(w, kEndedTag); };
        gcCinematic* c = data->Make<gcCinematic>();
        fixture::DataFileWriter w;
        fixture::WriteCinematicBlock(w, cd);
        EXPECT_TRUE(data->ReadInto(c, w.Finish()));
        return c;
    }
    // Everything marked since the last call.
    std::vector<int> Taken() {
        std::vector<int> out = MarkLog();
        MarkLog().clear();
        return out;
    }
    static int Count(const std::vector<int>& log, int tag) { return static_cast<int>(std::count(log.begin(), log.end(), tag)); }

    CinematicSet* data = nullptr;
};

using Log = std::vector<int>;

TEST_F(gcCinematicInstanceTest, EventsRunOnTimeInDataOrderAndAZeroUpdateChangesNothing) {
    gcCinematic* c = Cinematic({0, 100, 100, 200, 400, 450});
    gcCinematicInstance* i = gcMap::PlayCinematic(c, cHandle(), 0.0f, false, false);
    ASSERT_NE(i, nullptr);
    EXPECT_EQ(Taken(), Log{gcGame::kOnCinematicStarted});
    EXPECT_TRUE(i->Update(0));
    EXPECT_EQ(Taken(), Log{});
    EXPECT_EQ(static_cast<int>(i->GetTime()), 0);
    // 0 to 150: the events at 0 and the two at 100, in data order; the ending time
    // (450 - 300 = 150) is reached at this update's end.
    EXPECT_TRUE(i->Update(150));
    EXPECT_EQ(Taken(), (Log{kEventTag, kEventTag + 1, kEventTag + 2, gcGame::kOnCinematicEnding}));
    // 150 to 450 crosses 200 and 400; the one at 450 waits (an event runs while its
    // time is before the update's end).
    EXPECT_TRUE(i->Update(300));
    EXPECT_EQ(Taken(), (Log{kEventTag + 3, kEventTag + 4}));
    EXPECT_TRUE(i->Update(10));
    EXPECT_EQ(Taken(), (Log{kEventTag + 5}));
    // Nothing left and no voice-over: the next update ends the play.
    EXPECT_FALSE(i->Update(10));
    EXPECT_EQ(Taken(), (Log{gcGame::kOnCinematicEnded, kEndedTag}));
    EXPECT_TRUE(i->IsDestroyed());
    EXPECT_EQ(gcCinematicInstance::GetFirstActive(), nullptr);
    EXPECT_EQ(gcCinematicInstance::GetFirstDestroyed(), i);
    gcCinematicInstance::FreeAllDestroyed();
    EXPECT_EQ(gcCinematicInstance::GetFirstDestroyed(), nullptr);
    EXPECT_EQ(c->m_pFirstInstance, nullptr);
}

TEST_F(gcCinematicInstanceTest, TheEndingEventFiresOnceHalfASecondBeforeTheEnd) {
    struct Case {
        std::vector<int> ticks;
        int endingUpdate;  // the update (of 200 ticks) that fires it, -1 never
    };
    // Last event at 600: ending at 300, crossed by the second update (200 to 400).
    // Last event at 200: ending at -100, before any update starts.
    for (const Case& k : {Case{{0, 600}, 1}, Case{{0, 200}, -1}}) {
        SCOPED_TRACE(k.ticks.back());
        gcCinematicInstance* i = gcMap::PlayCinematic(Cinematic(k.ticks), cHandle(), 0.0f, false, false);
        ASSERT_NE(i, nullptr);
        Taken();
        for (int u = 0; u < 5 && i->Update(200); ++u)
            EXPECT_EQ(Count(Taken(), gcGame::kOnCinematicEnding), u == k.endingUpdate ? 1 : 0) << "update " << u;
        gcCinematicInstance::FreeAllDestroyed();
    }
}

TEST_F(gcCinematicInstanceTest, ASecondPlayForTheSameInitiatorChainsWithoutEndingTheFirst) {
    gcCinematic* first = Cinematic({0});
    gcCinematic* second = Cinematic({0, 50});
    CinematicSet& d = *data;
    gcCinematic* someone = d.Make<gcCinematic>();
    const cHandle initiator(someone);
    gcCinematicInstance* i = gcMap::PlayCinematic(first, initiator, 2.0f, false, false);
    ASSERT_NE(i, nullptr);
    EXPECT_EQ(gcMap::PlayCinematic(second, initiator, 3.0f, false, false), i) << "chained onto the playing one";
    EXPECT_EQ(i->GetChainedCinematic().Get(), second);
    Taken();
    EXPECT_TRUE(i->Update(10));  // runs the first's only event
    EXPECT_EQ(Taken(), (Log{kEventTag}));
    // The end of the first goes straight on with the second.
    EXPECT_TRUE(i->Update(10));
    EXPECT_EQ(Taken(), (Log{gcGame::kOnCinematicChained})) << "no ended events for the first";
    EXPECT_EQ(i->GetCinematic(), second);
    EXPECT_TRUE(i->IsChainedStart());
    EXPECT_EQ(i->GetParameter(), 3.0f);
    EXPECT_EQ(i->GetChainedCinematic().Get(), nullptr);
    EXPECT_EQ(first->m_pFirstInstance, nullptr);
    EXPECT_EQ(second->m_pFirstInstance, i);
    EXPECT_TRUE(i->Update(100));
    EXPECT_EQ(Taken(), (Log{kEventTag, kEventTag + 1}));
    EXPECT_FALSE(i->Update(10));
    EXPECT_EQ(Taken(), (Log{gcGame::kOnCinematicEnded, kEndedTag}));
    // A new instance asked for: no chain.
    gcCinematicInstance* own = gcMap::PlayCinematic(first, initiator, 0.0f, false, true);
    gcCinematicInstance* other = gcMap::PlayCinematic(second, initiator, 0.0f, false, true);
    EXPECT_NE(own, other);
}

TEST_F(gcCinematicInstanceTest, AStopFromItsOwnActionsIsTakenOnceAndADestroyingStopIsSafe) {
    for (bool destroyNow : {false, true}) {
        SCOPED_TRACE(destroyNow);
        gcCinematicInstance* i = gcMap::PlayCinematic(Cinematic({0, 10, 20}), cHandle(), 0.0f, false, false);
        ASSERT_NE(i, nullptr);
        Taken();
        std::vector<bool> answers;
        tGameMark::s_onRun = [&] {
            if (MarkLog().back() != kEventTag) return;
            answers.push_back(i->Stop(destroyNow));
            if (!destroyNow) answers.push_back(i->Stop(destroyNow));
        };
        gcCinematicInstance::UpdateAll(100);
        tGameMark::s_onRun = nullptr;
        EXPECT_EQ(answers, std::vector<bool>(destroyNow ? 1 : 2, false));
        const Log log = Taken();
        EXPECT_EQ(Count(log, gcGame::kOnCinematicEnded), 1);
        EXPECT_EQ(Count(log, kEventTag + 1), 0) << "no event after the stop";
        EXPECT_EQ(gcCinematicInstance::GetFirstActive(), nullptr);
        gcCinematicInstance::FreeAllDestroyed();
    }
}

TEST_F(gcCinematicInstanceTest, SubtitlesOfTextOnlyEventsLastToTheNextEventOrTheStop) {
    gcCinematic* c = Cinematic({0, 200});
    gcStringTable* table = data->Table({L"First", L"Last"});
    c->GetEvent(0)->m_displayText = table->GetStringHandle(0);
    c->GetEvent(1)->m_displayText = table->GetStringHandle(1);
    gcCinematicInstance* i = gcMap::PlayCinematic(c, cHandle(), 0.0f, false, false);
    ASSERT_TRUE(i->Update(50));
    EXPECT_EQ(i->GetCurrentText(), table->GetStringHandle(0));
    EXPECT_EQ(static_cast<int>(i->GetVOEnd()), 200) << "to the following event";
    ASSERT_TRUE(i->Update(100));
    EXPECT_EQ(i->GetCurrentText(), table->GetStringHandle(0));
    // 150 to 250 crosses the end of the first text, then shows the last.
    ASSERT_TRUE(i->Update(100));
    EXPECT_EQ(i->GetCurrentText(), table->GetStringHandle(1));
    EXPECT_EQ(static_cast<int>(i->GetVOEnd()), 150) << "the last one ends at the time it was shown";
    // The next update stops the play; the subtitle is still the last one's.
    EXPECT_FALSE(i->Update(100));
    EXPECT_EQ(i->GetCurrentText(), table->GetStringHandle(1));
}

TEST_F(gcCinematicInstanceTest, ACinematicDeletedWhileItsStoppedPlayWaitsTakesThePlayWithIt) {
    gcCinematic* c = Cinematic({0, 100});
    gcCinematicInstance* playing = gcMap::PlayCinematic(c, cHandle(), 0.0f, false, true);
    gcCinematicInstance* stopped = gcMap::PlayCinematic(c, cHandle(), 0.0f, false, true);
    ASSERT_TRUE(playing && stopped);
    stopped->Stop(false);
    ASSERT_EQ(gcCinematicInstance::GetFirstDestroyed(), stopped);
    delete c;
    // Neither is left behind pointing at the cinematic that went.
    EXPECT_EQ(gcCinematicInstance::GetFirstActive(), nullptr);
    EXPECT_EQ(gcCinematicInstance::GetFirstDestroyed(), nullptr);
    EXPECT_EQ(gcCinematicInstance::GetNumPlaying(), 0);
    gcCinematicInstance::FreeAllDestroyed();
}

TEST_F(gcCinematicInstanceTest, The129thPlayIsRefused) {
    gcCinematic* c = Cinematic({0, 1000});
    std::vector<gcCinematicInstance*> playing;
    for (int n = 0; n < gcCinematicInstance::kMaxPlaying; ++n) {
        gcCinematicInstance* i = gcMap::PlayCinematic(c, cHandle(), 0.0f, false, true);
        ASSERT_NE(i, nullptr) << n;
        playing.push_back(i);
    }
    EXPECT_EQ(gcCinematicInstance::GetNumPlaying(), 128);
    EXPECT_EQ(c->CreateDynamicInstance(), nullptr);
    EXPECT_EQ(gcMap::PlayCinematic(c, cHandle(), 0.0f, false, true), nullptr);
    // Every playing one is still updated: all 128 run their first event.
    Taken();
    gcCinematicInstance::UpdateAll(10);
    EXPECT_EQ(Count(Taken(), kEventTag), 128);
    playing.back()->Stop(true);
    EXPECT_NE(gcMap::PlayCinematic(c, cHandle(), 0.0f, false, true), nullptr) << "room again";
}

TEST_F(gcCinematicInstanceTest, TheSavedFormRestoresPlaysAndStepsOverOnesThatCannotBeMade) {
    gcCinematic* kept = Cinematic({0, 100, 900});
    gcCinematic* gone = Cinematic({0, 100});
    gcCinematicInstance* a = gcMap::PlayCinematic(kept, cHandle(), 4.0f, false, true);
    gcCinematicInstance* b = gcMap::PlayCinematic(gone, cHandle(), 5.0f, false, true);
    gcCinematicInstance* c = gcMap::PlayCinematic(kept, cHandle(), 6.0f, false, true);
    ASSERT_TRUE(a && b && c);
    a->Update(150);
    c->Update(50);
    std::vector<uint8_t> buffer(4096);
    cOutStream out(buffer.data(), static_cast<int>(buffer.size()), false);
    gcReplicationVisitor writer(gcReplicationVisitor::kMemCardWrite);
    writer.SetMemCardStream(&out);
    gcCinematicInstance::MemCardReplicate(writer);
    ASSERT_FALSE(out.IsOverflow());
    // The second cinematic is gone before the restore: its form is stepped over.
    delete gone;
    Taken();
    cInStream in(buffer.data(), out.NumBytesWritten());
    gcReplicationVisitor reader(gcReplicationVisitor::kMemCardRead);
    reader.SetMemCardStream(&in);
    gcCinematicInstance::MemCardReplicate(reader);
    EXPECT_EQ(Taken(), Log{}) << "events are off while restoring";
    std::vector<std::pair<float, int>> restored;
    for (gcCinematicInstance* i = gcCinematicInstance::GetFirstActive(); i; i = i->GetNextActive()) {
        EXPECT_EQ(i->GetCinematic(), kept);
        restored.emplace_back(i->GetParameter(), static_cast<int>(i->GetTime()));
    }
    EXPECT_EQ(restored, (std::vector<std::pair<float, int>>{{4.0f, 150}, {6.0f, 50}}));
    EXPECT_FALSE(in.IsUnderflow());
}

TEST_F(gcCinematicInstanceTest, ANextEventIndexOutsideTheEventsReadsAsTheEventCount) {
    gcCinematic* c = Cinematic({0, 100, 200});
    gcCinematicInstance* source = gcMap::PlayCinematic(c, cHandle(), 0.0f, false, true);
    for (int next : {-5, 2, 3, 4, 1 << 30}) {
        SCOPED_TRACE(next);
        std::vector<uint8_t> buffer(1024);
        cOutStream out(buffer.data(), static_cast<int>(buffer.size()), false);
        source->Write(out);
        // The index is the fifth field: handle, float, two times, then it. Write the
        // same form again with the index replaced, field by field.
        cOutStream form(buffer.data(), static_cast<int>(buffer.size()), false);
        form.Write(cHandle());
        form.Write(0.0f, false);
        form.Write(cTimeValue(0));
        form.Write(cTimeValue(0));
        form.Write(next, 32, false);
        gcCinematicInstance* target = gcMap::PlayCinematic(c, cHandle(), 0.0f, false, true);
        cInStream in(buffer.data(), out.NumBytesWritten());
        target->Read(in);
        const int expected = next >= 0 && next <= 3 ? next : 3;
        EXPECT_EQ(target->GetNextEvent(), expected);
        Taken();
        // Past the events and without a voice-over, the next update ends it.
        target->Update(10);
        const Log log = Taken();
        EXPECT_EQ(Count(log, gcGame::kOnCinematicEnded), expected == 3 ? 1 : 0);
        target->Stop(true);
    }
}

TEST_F(gcCinematicInstanceTest, ATimeNearTheTopOfItsRangeSaturatesInsteadOfWrapping) {
    gcCinematic* c = Cinematic({0, 100});
    gcCinematicInstance* i = gcMap::PlayCinematic(c, cHandle(), 0.0f, false, true);
    std::vector<uint8_t> buffer(256);
    cOutStream form(buffer.data(), static_cast<int>(buffer.size()), false);
    form.Write(cHandle());
    form.Write(0.0f, false);
    form.Write(cTimeValue(INT_MAX - 14));
    form.Write(cTimeValue(0));
    form.Write(1, 32, false);
    cInStream in(buffer.data(), form.NumBytesWritten());
    i->Read(in);
    Taken();
    EXPECT_TRUE(i->Update(100));
    EXPECT_EQ(static_cast<int>(i->GetTime()), INT_MAX);
    EXPECT_EQ(Taken(), Log{kEventTag + 1}) << "the event at 100 lies before the update's end";
}

// --- The voice-over in the mix ------------------------------------------------------------

// The mixer run by hand with the host clock frozen: frames are stepped and captured.
struct VoiceMix {
    static void Start() { mixcapture::Start(); }
    static void Stop() {
        eSound::StopAllSounds();
        eSound::s_pNotify1 = nullptr;
        eSound::s_pNotify2 = nullptr;
        gcCinematicInstance::StopAll(true);
        mixcapture::Stop();
    }
    // The peaks of the left and right sides over what `frames` mixer frames played
    // (one period later, as captured; the capture interleaves left and right).
    static std::pair<int, int> Peaks(int frames) {
        host::TakeAICapture();
        host::StepAIDMA(frames + 1);
        std::vector<int16_t> played = host::TakeAICapture();
        int peak[2] = {0, 0};
        for (size_t n = AX_SAMPLES_PER_FRAME * 2; n < played.size(); ++n)
            peak[n % 2] = std::max(peak[n % 2], std::abs(int(played[n])));
        return {peak[0], peak[1]};
    }
    static int Peak(int frames) {
        const auto [left, right] = Peaks(frames);
        return std::max(left, right);
    }
    // One audio update, with the listener when one is given.
    static void AudioFrame(const mOCS* listener = nullptr) {
        eAudio::Update(cTimeValue(20), listener ? 1 : 0, listener, nullptr);
    }
    // A voice-over effect of two seconds of a 441 Hz sine at amplitude 8,000.
    static eSoundEffect* Line(CinematicSet* data, bool positional) {
        sound::SoundData sd;
        sd.name = "Line";
        sd.waves.push_back(sound::Encode([] {
            std::vector<int16_t> pcm(44100);
            for (size_t n = 0; n < pcm.size(); ++n)
                pcm[n] = static_cast<int16_t>(std::lround(8000.0 * std::sin(2 * M_PI * 441.0 * n / 22050.0)));
            return pcm;
        }()));
        sd.lengthTicks = 1200;
        gcVoiceOver* vo = data->Make<gcVoiceOver>();
        fixture::DataFileWriter w;
        fixture::WriteVoiceOverBlock(w, 4, [&](fixture::DataFileWriter& s) { sound::WriteSoundDataBlock(s, sd); }, {});
        EXPECT_TRUE(data->ReadInto(vo, w.Finish()));
        eSoundGroup* group = data->Make<eSoundGroup>();
        group->Reset(&data->pool, true);
        eSoundEffect* effect = data->Effect({vo});
        effect->hGroup = cHandleT<eSoundGroup>(group);
        if (!positional) effect->nFlags |= eSoundEffect::kNonPositional;
        return effect;
    }
};

class gcCinematicVoiceTest : public gcCinematicInstanceTest {
protected:
    void SetUp() override {
        gcCinematicInstanceTest::SetUp();
        VoiceMix::Start();
    }
    void TearDown() override {
        VoiceMix::Stop();
        gcCinematicInstanceTest::TearDown();
    }
};

TEST_F(gcCinematicVoiceTest, AVoiceOverWithoutSpeakerIsHeardAsA2DSoundBetweenItsEvents) {
    gcCinematic* c = Cinematic({0, 1200});
    c->GetEvent(0)->m_soundEffect = cHandleT<eSoundEffect>(VoiceMix::Line(data, false));

    VoiceMix::AudioFrame();
    EXPECT_LT(VoiceMix::Peak(3), 8) << "silent before";
    gcCinematicInstance* i = gcMap::PlayCinematic(c, cHandle(), 0.0f, false, false);
    Taken();
    ASSERT_TRUE(i->Update(20));
    EXPECT_EQ(Taken(), (Log{gcGame::kOnCinematicVOStarted, kEventTag}));
    ASSERT_NE(i->GetCurVOSound(), nullptr);
    EXPECT_EQ(i->GetSpeakerSoundSlot(), -1);
    EXPECT_EQ(static_cast<int>(i->GetVOEnd()), 1200) << "the effect's length estimate from time 0";
    VoiceMix::AudioFrame();
    VoiceMix::AudioFrame();
    // A sine of 8,000 heard from the centre: both sides at -3 dB give about 5,657.
    const int playing = VoiceMix::Peak(6);
    EXPECT_GT(playing, 4000);
    EXPECT_LT(playing, 8100);
    i->Stop(false);
    EXPECT_EQ(Count(Taken(), gcGame::kOnCinematicVOEnded), 1);
    VoiceMix::AudioFrame();
    VoiceMix::AudioFrame();
    VoiceMix::Peak(3);  // the stop's short fade
    EXPECT_LT(VoiceMix::Peak(3), 8) << "silent after";
}

// Voice-overs spoken by entities of a map: the speaker's sound slot, the manager,
// relationships, and the 2-D fall-back.
class gcCinematicSpeakerTest : public entityworld::EntityWorldTest {
protected:
    void SetUp() override {
        EntityWorldTest::SetUp();
        // Two sound slots on every entity, and a relationship set of two entries.
        for (int n = 0; n < 2; ++n) {
            auto* config = static_cast<gcEntitySoundConfig*>(gcEntitySoundConfig::New(&pool, t));
            config->m_soundNode = cName("nowhere");
            t->m_soundConfigs.Add(config);
        }
        relation = Enum(2, 1);
        ASSERT_EQ(t->AddRelationshipSet(relation), 0);
        VoiceMix::Start();
    }
    void TearDown() override {
        VoiceMix::Stop();
        gcCinematicInstance::FreeAllDestroyed();
        delete data;
        for (gcEntity* e : entities) e->Activate(false, false);
        gcEntity::RemoveAllInactive();
        EntityWorldTest::TearDown();
    }
    // An active entity at the point, its sounds running.
    gcEntity* Speaker(const mVec3& at) {
        gcEntity* e = Make(at);
        e->Activate(true, false);
        return e;
    }
    // A cinematic of one voice-over event (then an event at 1,200 ticks) whose sound
    // slot is the play's parameter.
    gcCinematicEvent* Line(bool positional) {
        fixture::CinematicData cd;
        for (int ticks : {0, 1200}) {
            fixture::CinematicEventData e;
            e.ticks = ticks;
            cd.events.push_back(e);
        }
        cd.events[0].soundSlot = fixture::Param(0);
        cinematic = data->Make<gcCinematic>();
        fixture::DataFileWriter w;
        fixture::WriteCinematicBlock(w, cd);
        EXPECT_TRUE(data->ReadInto(cinematic, w.Finish()));
        gcCinematicEvent* e = cinematic->GetEvent(0);
        // One wave for all: the data set's audio pool holds few.
        eSoundEffect*& effect = effects[positional ? 1 : 0];
        if (!effect) effect = VoiceMix::Line(data, positional);
        e->m_soundEffect = cHandleT<eSoundEffect>(effect);
        return e;
    }
    gcEnumEntryPair Relation(int entry) const { return Entry(relation, entry); }

    CinematicSet* data = new CinematicSet(&disc);
    gcCinematic* cinematic = nullptr;
    eSoundEffect* effects[2] = {};
    cEnumeration* relation = nullptr;
};

TEST_F(gcCinematicSpeakerTest, ASpeakerPlaysTheLineInTheSlotItsExpressionNamesWhereItStands) {
    // Ten metres to the listener's left (it faces +Y).
    gcEntity* speaker = Speaker({-10.0f, 0.0f, 0.0f});
    gcEntity::UpdateAll(10);
    Line(true)->m_speaker = cHandleT<gcEntity>(speaker);
    const mOCS listener = mOCS::Identity();

    gcCinematicInstance* i = gcMap::PlayCinematic(cinematic, cHandle(), 1.0f, false, false);
    ASSERT_NE(i, nullptr);
    ASSERT_TRUE(i->Update(20));
    EXPECT_EQ(i->GetSpeaker().Get(), speaker);
    EXPECT_EQ(i->GetSpeakerSoundSlot(), 1) << "the play's parameter, seen by the expression";
    EXPECT_EQ(i->GetCurVOSound(), speaker->GetSound(1));
    EXPECT_TRUE(speaker->GetSound(1)->IsPlaying());
    EXPECT_FALSE(speaker->GetSound(0)->IsPlaying());
    // The entity's frame moves its playing sounds to where it stands.
    gcEntity::MoveAll(20);
    VoiceMix::AudioFrame(&listener);
    VoiceMix::AudioFrame(&listener);
    // Straight to the left only the left speakers play: the right side stays silent.
    const auto [left, right] = VoiceMix::Peaks(6);
    EXPECT_GT(left, 2000);
    EXPECT_LT(right, 8);

    i->Stop(false);
    EXPECT_EQ(i->GetSpeakerSoundSlot(), -1);
    EXPECT_TRUE(i->GetSpeaker().IsNull());
    VoiceMix::AudioFrame(&listener);
    VoiceMix::AudioFrame(&listener);
    VoiceMix::Peak(3);  // the stop's short fade
    EXPECT_LT(VoiceMix::Peak(3), 8) << "stopped with the play";
}

TEST_F(gcCinematicSpeakerTest, TheManagerAndRelationshipsChooseTheSpeakerAndWhatDoesNotResolvePlaysIn2D) {
    gcEntity* own = Speaker({0.0f, 10.0f, 0.0f});
    gcEntity* manager = Speaker({0.0f, -10.0f, 0.0f});
    gcEntity* related = Speaker({10.0f, 0.0f, 0.0f});
    ASSERT_TRUE(own->SetRelationship(0, 1, cHandle(related)));
    ASSERT_TRUE(manager->SetRelationship(0, 0, cHandle(related)));
    gcEntity::UpdateAll(10);
    map->SetManagerEntity(manager);
    const struct Case {
        const char* what;
        bool hasSpeaker, isManager, play2D;
        int relationEntry;  // -1 for none
        gcEntity* expect;   // null: a 2-D sound
    } cases[] = {
        {"the event's own speaker", true, false, false, -1, own},
        {"the manager before the event's speaker", true, true, false, -1, manager},
        {"the manager's related entity", false, true, false, 0, related},
        {"the speaker's related entity", true, false, false, 1, related},
        {"a relationship naming nothing", true, false, false, 0, nullptr},
        {"play as 2-D", true, false, true, -1, nullptr},
        {"no speaker", false, false, false, -1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gcCinematicEvent* e = Line(false);
        if (c.hasSpeaker) e->m_speaker = cHandleT<gcEntity>(own);
        e->m_bSpeakerIsManager = c.isManager;
        e->m_bPlay2D = c.play2D;
        if (c.relationEntry >= 0) e->m_speakerRelationship = Relation(c.relationEntry);
        gcCinematicInstance* i = gcMap::PlayCinematic(cinematic, cHandle(), 0.0f, false, false);
        ASSERT_NE(i, nullptr);
        ASSERT_TRUE(i->Update(20));
        EXPECT_EQ(i->GetSpeaker().Get(), c.expect);
        ASSERT_NE(i->GetCurVOSound(), nullptr);
        if (c.expect) {
            EXPECT_EQ(i->GetSpeakerSoundSlot(), 0);
            EXPECT_EQ(i->GetCurVOSound(), c.expect->GetSound(0));
        } else {
            EXPECT_EQ(i->GetSpeakerSoundSlot(), -1);
            EXPECT_TRUE(i->GetCurVOSound()->nFlags & eSound::kTwoD);
        }
        i->Stop(false);
        gcCinematicInstance::FreeAllDestroyed();
    }
}

TEST_F(gcCinematicSpeakerTest, ASlotOutsideTheSpeakersSoundsPlaysNothing) {
    gcEntity* speaker = Speaker({0.0f, 10.0f, 0.0f});
    Line(false)->m_speaker = cHandleT<gcEntity>(speaker);
    gcCinematicInstance* i = gcMap::PlayCinematic(cinematic, cHandle(), 2.0f, false, false);
    ASSERT_TRUE(i->Update(20));
    EXPECT_EQ(i->GetSpeaker().Get(), speaker);
    EXPECT_EQ(i->GetSpeakerSoundSlot(), 2);
    EXPECT_EQ(i->GetCurVOSound(), nullptr) << "two slots only";
    EXPECT_FALSE(speaker->GetSound(0)->IsPlaying() || speaker->GetSound(1)->IsPlaying());
}

}  // namespace
