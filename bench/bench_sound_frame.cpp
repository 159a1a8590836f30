// One audio frame of a busy scene: 200 playing sounds of three looping tracks each,
// their owners' updates, then the facade's update (2-D table, groups, the cull
// pass, voices through the platform, streams). 32 channels serve the 600 tracks, so
// most tracks keep time without a voice, as in a real crowd. No well-known library
// does this job: the figure stands alone, against a 16.7 ms frame.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/BenchSounds.h"
#include "audio/eAudio.h"
#include "audio/eSound.h"
#include "audio/eSoundData.h"
#include "audio/eSoundEffect.h"
#include "audio/eSoundGroup.h"
#include "audio/eSoundTrack.h"
#include "core/cFactory.h"
#include "core/cFile.h"
#include "core/cManager.h"
#include "core/cMemPool.h"
#include "core/cStr.h"
#include "sdk/hostcontrol_ai.h"
#include "sdk/hostcontrol_dvd.h"
#include "sdk/hostcontrol_time.h"

namespace benchsound {
cDEFINE_TYPE(tBenchSoundSet, cFactory, 0xF0370002u, "Bench Set", "BenchSets", "bns", 4, cType::kExternal);
}  // namespace benchsound

namespace {

void BM_AudioFrame200Sounds(benchmark::State& state) {
    constexpr int kSounds = 200, kTracks = 3;
    std::string dir = (std::filesystem::temp_directory_path() / "benchframeXXXXXX").string();
    if (!mkdtemp(dir.data())) abort();
    std::filesystem::create_directories(dir + "/Sounds");
    host::SetDiscDir(dir.c_str());
    const cStr dataDir = cFile::s_dataDir;
    cFile::SetDataDirectory("");
    host::ResetAI();
    host::SetAIManualStepping(true);
    host::SetAlarmManualStepping(true);
    eAudioPlatform::Initialize();
    {
        cDynamicMemPool pool("BenchFrame", 8u << 20, 0, 1.0f);
        cDynamicMemPool audioPool("BenchFrameAudio", 4u << 20, 0, 1.0f);
        pool.SetValue(eAudio::GetAudioPoolId(), &audioPool);
        benchsound::Assets assets(pool, 0x37B00000u, 2);
        assets.LoopingWaves(kTracks, [&dir](const std::vector<uint8_t>& bytes) {
            FILE* f = fopen((dir + "/Sounds/wave.snd").c_str(), "wb");
            if (!f || fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) abort();
            fclose(f);
        });
        eSoundEffect* effect = assets.PlayAllEffect();
        std::vector<eSound*> sounds;
        for (int i = 0; i < kSounds; ++i) {
            eSound* s = static_cast<eSound*>(eSound::New(&pool, nullptr));
            s->ocsLocalToWorld.position = mVec3(static_cast<float>(i % 20) * 2.0f, static_cast<float>(i / 20) * 2.0f, 0);
            s->Play(eSound::ePlayInfo(effect, 0));
            sounds.push_back(s);
        }
        const cTimeValue dt(10);
        const mVec3 still(0, 0, 0);
        for (auto _ : state) {
            for (eSound* s : sounds) s->Update(dt);
            eAudio::Update(dt, 1, &mOCS::Identity(), &still);
        }
        state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kSounds);
        state.SetLabel("items: sounds");
        for (eSound* s : sounds) delete s;
    }
    eAudioPlatform::Uninitialize();
    host::ResetAI();
    cFile::SetDataDirectory(dataDir);
    host::SetDiscDir(nullptr);
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_AudioFrame200Sounds)->Unit(benchmark::kMicrosecond);

}  // namespace
