// Sound assets for the audio benchmarks: a data set with every audio group, looping
// one-second sines read from sound data files, and a play-all effect of one data
// track per wave in a group of its own.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "audio/eSoundData.h"
#include "audio/eSoundEffect.h"
#include "audio/eSoundGroup.h"
#include "audio/eSoundTrack.h"
#include "core/cFactory.h"
#include "core/cFile.h"
#include "core/cManager.h"
#include "core/cMemPool.h"
#include "tools/lib/SoundWriter.h"

namespace benchsound {

class tBenchSoundSet : public cFactory {
    cDECLARE_TYPE(tBenchSoundSet)
    explicit tBenchSoundSet(cBase* owner) : cFactory(owner) {}
    ~tBenchSoundSet() override { DeleteGroups(); }
    void AssignCopy(const cBase*) override {}
};

// The assets of one benchmark, in a pool that has its audio sub-pool; objects are
// registered under GUIDs (guidA + n, guidB).
class Assets {
public:
    Assets(cMemPool& pool, unsigned int guidA, unsigned int guidB) : m_pool(pool), m_guidA(guidA), m_guidB(guidB) {
        set = static_cast<tBenchSoundSet*>(tBenchSoundSet::New(&pool, nullptr));
        set->CreateGroups(true, true, true, nullptr);
        pool.SetFactory(set);
    }
    ~Assets() {
        for (eSoundData* d : waves) delete d;
        m_pool.SetFactory(nullptr);
        delete set;
    }
    Assets(const Assets&) = delete;
    Assets& operator=(const Assets&) = delete;

    // `count` looping sines; `put` stores the file's bytes as /Sounds/wave.snd on the
    // disc, from which each is read.
    template <typename Put>
    void LoopingWaves(int count, Put put) {
        for (int w = 0; w < count; ++w) {
            std::vector<int16_t> pcm(22050);
            for (size_t i = 0; i < pcm.size(); ++i)
                pcm[i] = static_cast<int16_t>(std::lround(6000 * std::sin(0.02 * (w + 1) * static_cast<double>(i))));
            sound::SoundData d;
            d.channels = 1;
            d.loop = true;
            d.waves.push_back(sound::Encode(pcm));
            d.lengthTicks = 600;
            put(sound::SoundDataMapFile(d));
            auto* data = static_cast<eSoundDataMap*>(eSoundDataMap::New(&m_pool, nullptr));
            cFile file;
            if (!file.Open("/Sounds/wave.snd") || !data->Read(file, &m_pool)) abort();
            file.Close(false);
            data->SetGUID(cGUID(m_guidA + m_n++, m_guidB));
            cManager::Add(data);
            waves.push_back(data);
        }
    }
    // An effect playing every wave at once, in a group of its own.
    eSoundEffect* PlayAllEffect() {
        eSoundGroup* group = Make<eSoundGroup>();
        group->Reset(&m_pool, true);
        eSoundEffect* effect = Make<eSoundEffect>();
        effect->hGroup = group;
        effect->nPlayMode = eSoundEffect::kAll;
        for (eSoundData* data : waves) {
            auto* t = static_cast<eSoundTrackData*>(eSoundTrackData::New(&m_pool, effect));
            t->hData = data;
            effect->aTracks.Add(t);
        }
        effect->ClearRandomTracksPlayed();
        return effect;
    }

    tBenchSoundSet* set = nullptr;
    std::vector<eSoundData*> waves;

private:
    template <typename T>
    T* Make() {
        cObject* made = set->CreateObject(T::Type(), cGUID(m_guidA + m_n++, m_guidB), false, 0, false);
        if (!made) abort();
        made->SetFlags(cObject::kLoaded);
        return static_cast<T*>(made);
    }

    cMemPool& m_pool;
    unsigned int m_guidA, m_guidB;
    unsigned int m_n = 1;
};

}  // namespace benchsound
