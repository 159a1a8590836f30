// Entities of a map sounding and rumbling by their template's configs: a delayed
// sound channel heard in the mixer's output from its frame on, and rumble reaching
// the controllers and cameras of the players.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "audio/eAudio.h"
#include "audio/eSound.h"
#include "audio/eSoundData.h"
#include "audio/eSoundGroup.h"
#include "entity/gcEntityConfigs.h"
#include "game/gcCamera.h"
#include "game/gcInterfaceHooks.h"
#include "game/gcPlayer.h"
#include "platform/eInputJoystick.h"
#include "sdk/hostcontrol_ai.h"
#include "tests/game/CinematicFixture.h"
#include "tests/game/EntityWorldFixture.h"
#include "tests/game/MixCapture.h"
#include "tools/lib/SoundWriter.h"

namespace soundrumble {

// --- Sounds ------------------------------------------------------------------------------------

class gcEntitySoundTest : public entityworld::EntityWorldTest {
protected:
    void SetUp() override {
        EntityWorldTest::SetUp();
        mixcapture::Start();
    }
    // The order matters. Sounds stop while the entities and effects behind them still exist,
    // entities leave the active list before they are deleted, and the sound data goes after the
    // entities whose template refers to it. The list is cleared so that the base TearDown finds no
    // freed pointers in it.
    void TearDown() override {
        eSound::StopAllSounds();
        eSound::s_pNotify1 = nullptr;
        eSound::s_pNotify2 = nullptr;
        for (gcEntity* e : entities) e->Activate(false, false);
        gcEntity::RemoveAllInactive();
        for (gcEntity* e : entities) delete e;
        entities.clear();
        data.reset();
        mixcapture::Stop();
        EntityWorldTest::TearDown();
    }
    // A non-positional effect of one second of a 441 Hz sine at amplitude 8,000.
    eSoundEffect* Tone() {
        sound::SoundData sd;
        sd.name = "Tone";
        // 22,050 samples at 22,050 a second make the one second, and a period of the sine is 50
        // samples long.
        std::vector<int16_t> pcm(22050);
        for (size_t n = 0; n < pcm.size(); ++n)
            pcm[n] = static_cast<int16_t>(std::lround(8000.0 * std::sin(2 * M_PI * 441.0 * n / 22050.0)));
        sd.waves.push_back(sound::Encode(pcm));
        // The same second in ticks, of which there are 600 to a second.
        sd.lengthTicks = 600;
        eSoundDataMap* wave = data->Make<eSoundDataMap>();
        EXPECT_TRUE(data->ReadInto(wave, sound::SoundDataMapFile(sd)));
        eSoundGroup* group = data->Make<eSoundGroup>();
        group->Reset(&data->pool, true);
        eSoundEffect* effect = data->Effect({wave});
        effect->hGroup = cHandleT<eSoundGroup>(group);
        // Without a position the level does not depend on where the entity stands, so the peaks
        // below can be compared with the amplitude.
        effect->nFlags |= eSoundEffect::kNonPositional;
        return effect;
    }
    // The loudest sample the mixer put out over the next audio frame.
    static int AudioFramePeak() {
        eAudio::Update(cTimeValue(20), 0, nullptr, nullptr);
        // Throws away what was captured so far, so that the peak comes from the samples of the
        // step below alone.
        host::TakeAICapture();
        host::StepAIDMA(2);
        int peak = 0;
        // Widening to int first keeps the absolute value of -32,768 in range, which a 16-bit
        // result could not hold.
        for (int16_t s : host::TakeAICapture()) peak = std::max(peak, std::abs(int(s)));
        return peak;
    }

    std::unique_ptr<cinematictest::CinematicSet> data = std::make_unique<cinematictest::CinematicSet>();
};

TEST_F(gcEntitySoundTest, ADelayedChannelIsHeardFromTheFrameTheAgePassesItsDelay) {
    eSoundEffect* tone = Tone();
    auto* config = static_cast<gcEntitySoundConfig*>(gcEntitySoundConfig::New(&pool, t));
    config->m_soundEffect = cHandleT<eSoundEffect>(tone);
    config->m_soundNode = cName("nowhere");
    // 600 ticks, reached in 30 frames of 20 ticks.
    config->m_playDelay = 600;
    t->m_soundConfigs.Add(config);
    gcEntity* e = Make();
    e->Activate(true, false);

    int startedAt = -1;
    // The limit of 40 frames takes the age to 800, well past the delay. If the sound does not
    // start by then, startedAt stays -1 and the check after the loop fails.
    for (int frame = 0; frame < 40 && startedAt < 0; ++frame) {
        const int before = e->GetAge();
        gcEntity::UpdateAll(20);
        e->UpdateFinal(20);
        const int after = e->GetAge();
        const bool playing = e->GetSound(0)->IsPlaying();
        // The start belongs to the one frame in which the age goes past the delay. From 580 to 600
        // it is still silent because 600 itself does not count; from 600 to 620 it plays.
        EXPECT_EQ(playing, before <= 600 && after > 600) << "age " << before << " to " << after;
        const int peak = AudioFramePeak();
        if (!playing) {
            // Silence is given a small margin, while the tone has to reach half of its amplitude
            // of 8,000.
            EXPECT_LT(peak, 16) << "silent before, age " << after;
            EXPECT_NE(e->GetUpdateRequests() & gcEntity::kUpdateSoundDelay, 0) << "still waiting";
            continue;
        }
        startedAt = after;
        EXPECT_GT(peak, 4000) << "the tone is in the mix on its first frame";
    }
    EXPECT_EQ(startedAt, 620) << "frames of 20 ticks: the age passes 600 on reaching 620";
    // The request flag is looked at after one further update, not in the frame of the start.
    gcEntity::UpdateAll(20);
    EXPECT_EQ(e->GetUpdateRequests() & gcEntity::kUpdateSoundDelay, 0) << "nothing left to wait for";
    EXPECT_GT(AudioFramePeak(), 4000);
}

// --- Rumble ------------------------------------------------------------------------------------

class gcEntityRumbleTest : public entityworld::EntityWorldTest {
protected:
    void SetUp() override {
        EntityWorldTest::SetUp();
        gcPlayer::ResetAll();
        // The controller states are shared by the whole program and rumble adds to what is there,
        // so a leftover value would falsify the next test.
        for (auto& s : eInputJoystick::s_state) s.rumbleIntensity = 0.0f;
        m_savedCamera = gcInterfaceHooks::s_viewportCamera;
        // The hook is a plain function pointer, so its lambda cannot capture the fixture and
        // reaches the camera through this static pointer.
        s_camera = &camera;
        gcInterfaceHooks::s_viewportCamera = [](int i) { return i == 0 ? s_camera : nullptr; };
    }
    void TearDown() override {
        gcInterfaceHooks::s_viewportCamera = m_savedCamera;
        s_camera = nullptr;
        for (auto& s : eInputJoystick::s_state) s.rumbleIntensity = 0.0f;
        gcPlayer::ResetAll();
        for (gcEntity* e : entities) e->Activate(false, false);
        gcEntity::RemoveAllInactive();
        EntityWorldTest::TearDown();
    }
    gcEntityRumbleConfig* Rumble(float range, float strength = 1.0f, float shake = 0.0f) {
        auto* c = static_cast<gcEntityRumbleConfig*>(gcEntityRumbleConfig::New(&pool, t));
        c->m_rumbleStart = 0;
        // The window runs over ages 0 to 600, so an age of 300 is half way. The strength felt is
        // strength * (1 - age / 600) * (1 - distance / range) * the player's scale, which the
        // expected values below follow.
        c->m_rumbleDuration = 600;
        c->m_fRumbleRange = range;
        c->m_fControllerStrength = strength;
        c->m_fCameraShake = shake;
        t->m_rumbleConfigs.Add(c);
        return c;
    }
    gcEntity* Rumbler(const mVec3& at) {
        gcEntity* e = Make(at);
        e->Activate(true, false);
        return e;
    }
    static float Intensity(int controller) { return eInputJoystick::s_state[controller].rumbleIntensity; }

    gcCamera camera;
    static gcCamera* s_camera;

private:
    gcCamera* (*m_savedCamera)(int) = nullptr;
};
gcCamera* gcEntityRumbleTest::s_camera = nullptr;

TEST_F(gcEntityRumbleTest, TheRumbleFadesOverTheWindowForTheEntitysOwnPlayer) {
    Rumble(10.0f);
    gcEntity* e = Rumbler({0.0f, 0.0f, 0.0f});
    gcPlayer::Get(0)->SetController(0);
    gcPlayer::Get(0)->SetEntity(e);
    e->Update(0);
    EXPECT_EQ(Intensity(0), 0.0f) << "age 0 is outside the window";
    e->Update(300);
    EXPECT_FLOAT_EQ(Intensity(0), 0.5f) << "half way through, standing on it";
    EXPECT_NE(e->GetUpdateRequests() & gcEntity::kUpdateRumble, 0);
    // Back to zero because rumble adds up: the 0.5 from before would otherwise hide that the
    // update at age 600 contributes nothing.
    eInputJoystick::s_state[0].rumbleIntensity = 0.0f;
    e->Update(300);
    EXPECT_EQ(Intensity(0), 0.0f) << "the window's end fades to nothing";
    EXPECT_NE(e->GetUpdateRequests() & gcEntity::kUpdateRumble, 0) << "the end itself is still inside";
    e->Update(10);
    EXPECT_EQ(e->GetUpdateRequests() & gcEntity::kUpdateRumble, 0) << "past the window";
}

TEST_F(gcEntityRumbleTest, DistanceRangeAndPlayersDecideWhoFeelsIt) {
    const struct {
        float range;
        float distance;
        // All at age 300, where the fade is 0.5. At distance 5 of range 10 the fall-off is another
        // 0.5, which gives 0.25. At or beyond the range, and with a range of zero or less, nothing
        // is felt.
        float expected;
    } cases[] = {
        {10.0f, 0.0f, 0.5f}, {10.0f, 5.0f, 0.25f}, {10.0f, 10.0f, 0.0f}, {10.0f, 12.0f, 0.0f},
        {0.0f, 0.0f, 0.0f},  {-4.0f, 3.0f, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "range " << c.range << " distance " << c.distance);
        gcPlayer::ResetAll();
        for (auto& s : eInputJoystick::s_state) s.rumbleIntensity = 0.0f;
        // Removes the config of the case before, which would otherwise rumble along with this one.
        t->m_rumbleConfigs.RemoveAll();
        Rumble(c.range);
        gcEntity* e = Rumbler({0.0f, 0.0f, 0.0f});
        // Made from the same template and so given the same config, but it is not updated here, so
        // the rumble comes from e alone.
        gcEntity* player = Make({c.distance, 0.0f, 0.0f});
        player->Activate(true, false);
        // Slot and controller numbers differ on purpose, so that using one for the other would
        // show.
        gcPlayer::Get(2)->SetController(1);
        gcPlayer::Get(2)->SetEntity(player);
        // A slot without a controller feels nothing.
        gcPlayer::Get(3)->SetEntity(e);
        e->Update(300);
        EXPECT_FLOAT_EQ(Intensity(1), c.expected);
        // Slot 3 stands right on the source but has no controller, and its rumble must not end up
        // on controller 0 instead.
        EXPECT_EQ(Intensity(0), 0.0f);
        // With range 0 and distance 0, dividing one by the other would give a value that is not a
        // number.
        EXPECT_TRUE(std::isfinite(Intensity(1)));
        e->Activate(false, false);
        player->Activate(false, false);
        gcEntity::RemoveAllInactive();
    }
}

TEST_F(gcEntityRumbleTest, TwoEntitiesAddOnOneControllerAndTheShakeSaturates) {
    Rumble(10.0f, 1.0f, 1.2f);
    gcEntity* a = Rumbler({0.0f, 0.0f, 0.0f});
    gcEntity* b = Rumbler({0.0f, 0.0f, 0.0f});
    // No entity for the player: the distance is to its camera, at the origin.
    gcPlayer::Get(0)->SetController(2);
    // The hook set up by the fixture returns its camera for viewport 0 and null for the others.
    gcPlayer::Get(0)->SetViewport(0);
    gcPlayer::Get(0)->SetRumbleScale(1.0f);
    a->Update(300);
    EXPECT_FLOAT_EQ(Intensity(2), 0.5f);
    // Shake fades like the rumble: 1.2 * 0.5 = 0.6.
    EXPECT_FLOAT_EQ(camera.GetShake(), 0.6f);
    b->Update(300);
    EXPECT_FLOAT_EQ(Intensity(2), 1.0f) << "controller strengths add";
    EXPECT_EQ(camera.GetShake(), 1.0f) << "0.6 + 0.6 stops at 1.0";
}

TEST_F(gcEntityRumbleTest, ThePlayersRumbleScaleWeighsIt) {
    Rumble(10.0f);
    gcEntity* e = Rumbler({0.0f, 0.0f, 0.0f});
    gcPlayer::Get(1)->SetController(3);
    gcPlayer::Get(1)->SetEntity(e);
    gcPlayer::Get(1)->SetRumbleScale(0.5f);
    // A quarter of the window has passed, so 1 - 150 / 600 = 0.75 is left, and the scale of 0.5
    // brings it to 0.375.
    e->Update(150);
    EXPECT_FLOAT_EQ(Intensity(3), 0.75f * 0.5f);
}

}  // namespace soundrumble
