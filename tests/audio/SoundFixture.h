// Set-up of the run-time sound tests: the audio platform over a stepped mixer,
// sound data with real waves, and effects, tracks, graphs and a group made in a
// data set so that handles reach them.
#pragma once
#include <gtest/gtest.h>

#include <vector>

#include "audio/eSound.h"
#include "audio/eSoundEffect.h"
#include "audio/eSoundGraph.h"
#include "audio/eSoundGroup.h"
#include "audio/eSoundTrack.h"
#include "math/eGraphObject.h"
#include "tests/audio/AudioFixture.h"
#include "tests/audio/SoundAssetFixture.h"

namespace fixture {

class SoundTest : public AudioPlatformTest {
protected:
    void SetUp() override {
        AudioPlatformTest::SetUp();
        set = static_cast<tSoundSet*>(tSoundSet::New(&pool, nullptr));
        set->CreateGroups(true, true, true, nullptr);
        pool.SetFactory(set);
        group = Make<eSoundGroup>();
        group->Reset(&pool, true);
        eSound::s_pNotify1 = nullptr;
        eSound::s_pNotify2 = nullptr;
    }
    void TearDown() override {
        eSound::StopAllSounds();
        eSound::s_pNotify1 = nullptr;
        eSound::s_pNotify2 = nullptr;
        pool.SetFactory(nullptr);
        delete set;
        AudioPlatformTest::TearDown();
    }

    template <typename T>
    T* Make() {
        cObject* made = set->CreateObject(T::Type(), cGUID(0x5B000000u + m_nGuids++, 0x37u), false, 0, false);
        EXPECT_NE(made, nullptr);
        if (made) made->SetFlags(cObject::kLoaded);
        return static_cast<T*>(made);
    }

    // A mono sine held in memory, `seconds` long.
    eSoundDataMap* Wave(float seconds, bool loop = false) {
        return Load(InMemory({Sine(441.0, 22050.0, static_cast<size_t>(seconds * 22050.0f), 8000.0)}, loop));
    }

    eSoundEffect* Effect(int mode, unsigned int flags = 0) {
        eSoundEffect* e = Make<eSoundEffect>();
        e->nPlayMode = mode;
        e->nFlags = flags;
        e->hGroup = group;
        return e;
    }
    eSoundTrackData* AddData(eSoundEffect* e, eSoundData* data, float delay = 0.0f, float volume = 1.0f) {
        auto* t = static_cast<eSoundTrackData*>(eSoundTrackData::New(&pool, e));
        t->hData = data;
        t->vDelay = mVec2(delay, delay);
        t->fVolume = volume;
        e->aTracks.Add(t);
        e->ClearRandomTracksPlayed();
        return t;
    }
    eSoundTrackEffect* AddNested(eSoundEffect* e, eSoundEffect* nested) {
        auto* t = static_cast<eSoundTrackEffect*>(eSoundTrackEffect::New(&pool, e));
        t->hEffect = nested;
        e->aTracks.Add(t);
        e->ClearRandomTracksPlayed();
        return t;
    }
    // A graph over the given curve points, applied to the tracks of the mask.
    eSoundGraph* AddGraph(eSoundEffect* e, int input, int output, unsigned int flags,
                          const std::vector<std::pair<float, float>>& points, unsigned int mask = 0xFFFFFFFFu) {
        eDataGraphObject* curve = Make<eDataGraphObject>();
        for (const auto& p : points) curve->GetDataGraph().AddPoint(p.first, p.second);
        eSoundGraph* g = Make<eSoundGraph>();
        g->nInput = input;
        g->nOutput = output;
        g->nFlags = flags;
        g->hGraph = curve;
        auto* c = static_cast<eSoundGraphConfig*>(eSoundGraphConfig::New(&pool, e));
        c->hGraph = g;
        c->nTrackMask = mask;
        e->aGraphConfigs.Add(c);
        return g;
    }

    // One frame for a sound as the cull pass runs it: time, culling against a
    // listener at the origin, and the voices.
    static void Frame(eSound& s, float seconds, bool hear = true) {
        s.Update(cTimeValue::FromSeconds(seconds));
        if (!hear || !s.IsPlaying()) return;
        s.root.CullByDistance(mOCS::Identity(), &s.fAudibility);
        s.root.UpdateHardwareSound(1, &mOCS::Identity(), nullptr);
    }
    static eSoundTrackDataInstance* FirstData(eSound& s) {
        return static_cast<eSoundTrackDataInstance*>(s.root.GetFirstChild());
    }
    // Voice position of a channel, in 4-bit units from the wave's start.
    static unsigned int VoiceOffset(int channel, const eSoundData* data) {
        const AXVPB* v = eAudio::s_channels[channel].pPlatform->pVoices[0];
        const unsigned int at = static_cast<unsigned int>(v->addr.currentAddressHi) << 16 | v->addr.currentAddressLo;
        return at - data->pWaveData->nStartAddr[0];
    }

    tSoundSet* set = nullptr;
    eSoundGroup* group = nullptr;

private:
    unsigned int m_nGuids = 1;
};

}  // namespace fixture
