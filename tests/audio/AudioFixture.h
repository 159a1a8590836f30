// Set-up the audio tests share: a disc folder with the data directory at its root,
// a loading pool with its audio sub-pool, sound data loaded from files written by
// tools/lib, and the audio platform brought up over a mixer the test steps.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "audio/eAudio.h"
#include "audio/eAudioPlatformStreamer_wii.h"
#include "audio/eSoundData.h"
#include "audio/eSoundData_wii.h"
#include "core/cFile.h"
#include "core/cManager.h"
#include "core/cMemPool.h"
#include "core/cStr.h"
#include "platform/shell/eHomeButton.h"
#include "platform/eInputJoystick_wii.h"
#include "sdk/hostcontrol_ai.h"
#include "sdk/hostcontrol_ax.h"
#include "sdk/hostcontrol_dvd.h"
#include "sdk/hostcontrol_sc.h"
#include "sdk/hostcontrol_time.h"
#include "sdk/hostcontrol_wpad.h"
#include "tests/support/DiscFolder.h"
#include "tools/lib/SoundWriter.h"

namespace fixture {

// Where the mixer reads a voice now.
inline u32 CurrentAddress(const AXVPB* v) {
    const AXVPB s = host::AXVoiceSnapshot(v);
    return static_cast<u32>(s.addr.currentAddressHi) << 16 | s.addr.currentAddressLo;
}

// Voice-overs are a type of their own elsewhere; this stands for one.
class VoiceOverLike : public eSoundDataMap {
public:
    explicit VoiceOverLike(cBase* owner) : eSoundDataMap(owner) {}
    bool IsVoiceOver() const override { return true; }
};

inline std::vector<int16_t> Sine(double hz, double rate, size_t n, double amplitude) {
    std::vector<int16_t> out(n);
    for (size_t i = 0; i < n; ++i)
        out[i] = static_cast<int16_t>(std::lround(amplitude * std::sin(2 * M_PI * hz * i / rate)));
    return out;
}

// Sound data files on a disc folder, loaded into a pool that has an audio sub-pool.
class SoundDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        host::ResetDVD();
        m_dataDir = cFile::s_dataDir;
        cFile::SetDataDirectory("");
        pool.SetValue(eAudio::GetAudioPoolId(), &audioPool);
    }
    void TearDown() override {
        for (eSoundDataMap* s : m_loaded) delete s;
        cFile::SetDataDirectory(m_dataDir);
    }

    // Writes the file, reads it into a new map in `into` and registers the map so that
    // handles reach it. `read` receives Read's answer.
    eSoundDataMap* Load(const std::vector<uint8_t>& bytes, cMemPool* into = nullptr, bool* read = nullptr) {
        const cGUID guid(0x5D000000u + static_cast<unsigned int>(m_loaded.size()), 0x1234u);
        const std::string name = "Sounds/" + std::string(cStr("%08X%08X.snd", guid.a, guid.b).Get());
        disc.Write(name, bytes);
        eSoundDataMap* s = static_cast<eSoundDataMap*>(eSoundDataMap::New(into ? into : &pool, nullptr));
        m_loaded.push_back(s);
        cFile file;
        EXPECT_TRUE(file.Open(("/" + name).c_str()));
        const bool ok = s->Read(file, into ? into : &pool);
        if (read) *read = ok;
        file.Close(false);
        s->SetGUID(guid);
        EXPECT_TRUE(cManager::Add(s));
        return s;
    }
    // Deletes a loaded map before its fixture does (its pool may go first).
    void Unload(eSoundDataMap* s) {
        for (auto& l : m_loaded)
            if (l == s) l = nullptr;
        delete s;
    }
    eSoundDataMap* Load(const sound::SoundData& data, bool* read = nullptr) {
        return Load(sound::SoundDataMapFile(data), nullptr, read);
    }

    // A mono or stereo sound in memory from PCM at 22,050 Hz.
    static sound::SoundData InMemory(const std::vector<std::vector<int16_t>>& channels, bool loop = false) {
        sound::SoundData d;
        d.channels = static_cast<int32_t>(channels.size());
        d.loop = loop;
        for (const auto& pcm : channels) d.waves.push_back(sound::Encode(pcm));
        d.lengthTicks = static_cast<int32_t>(channels[0].size() * 600 / 22050);
        return d;
    }

    DiscFolder disc;
    cDynamicMemPool pool{"SoundLoad", 1u << 20, 0, 1.0f};
    cDynamicMemPool audioPool{"SoundLoadAudio", 4u << 20, 0, 1.0f};

private:
    cStr m_dataDir;
    std::vector<eSoundDataMap*> m_loaded;
};

// The audio platform up over a mixer, alarms and clock that the test steps.
class AudioPlatformTest : public SoundDataTest {
protected:
    void SetUp() override {
        SoundDataTest::SetUp();
        host::ResetAI();
        host::SetAIManualStepping(true);
        host::ResetAlarms();
        host::SetAlarmManualStepping(true);
        host::SetClockFrozen(true);
        host::ResetSC();
        host::ResetWPAD();
        for (auto& c : eInputJoystickPlatform::s_controllers) c.speakerEnabled = false;
        eHomeButton::s_bHomeMenuShown = false;
        ASSERT_TRUE(eAudioPlatform::Initialize());
        host::StartAICapture();
    }
    void TearDown() override {
        eAudioPlatform::Uninitialize();
        host::ResetAlarms();
        host::SetClockFrozen(false);
        host::ResetAI();
        host::ResetWPAD();
        for (auto& c : eInputJoystickPlatform::s_controllers) c.speakerEnabled = false;
        SoundDataTest::TearDown();
    }

    // Starts a sound on a new facade channel (kept by the fixture).
    eAudioChannel* Play(eSoundData* data, const eSoundControls& controls, cTimeValue start = 0, int speaker = -1) {
        m_channels.push_back(std::make_unique<eAudioChannel>());
        eAudioChannel* c = m_channels.back().get();
        c->hData = data;
        c->pPlatform = eAudio::PlayChannel(c, start, controls, speaker);
        return c;
    }

    // Mixes `frames` frames and answers what they played (the capture runs one
    // period behind the mixer: one more period is stepped and the first dropped).
    static std::vector<int16_t> Mix(int frames) {
        host::TakeAICapture();
        host::StepAIDMA(frames + 1);
        std::vector<int16_t> played = host::TakeAICapture();
        played.erase(played.begin(), played.begin() + AX_SAMPLES_PER_FRAME * 2);
        return played;
    }

    // Controls of a mono sound heard from the centre (both sides at -3 dB).
    static eSoundControls Centre(float volume = 1.0f, float pitch = 0.0f) {
        eSoundControls c(true);
        c.fVolume = volume;
        c.fPitch = pitch;
        c.fSpeakerMatrix[0][0] = 0.0f;
        c.fSpeakerMatrix[0][2] = 1.0f;
        return c;
    }

    // Waits, at most ten seconds, for a stream reader's thread to finish its run.
    static bool WaitIdle(const eAudioPlatformStreamer& s) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (s.IsRunning()) {
            if (std::chrono::steady_clock::now() > end) return false;
            cThread::Yield();
        }
        return true;
    }

private:
    std::vector<std::unique_ptr<eAudioChannel>> m_channels;
};

}  // namespace fixture
