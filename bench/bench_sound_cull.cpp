// One cull pass of a crowded scene with its hardware updates: 256 active positional
// sounds of two looping tracks each, four listeners, Doppler on, and occlusion rays
// against a small static mesh (a maze of walls, 64 triangles) spread over the
// five-frame cycle; the same without occlusion for the ray cost. 32 channels serve
// the 512 tracks. No well-known library does this job: the figures stand alone,
// against a 16.7 ms frame.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <random>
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
#include "physics/ePhysics.h"
#include "scene/eWorld.h"
#include "sdk/hostcontrol_ai.h"
#include "sdk/hostcontrol_time.h"
#include "tests/collision/StaticModelFixture.h"
#include "tests/scene/MeshFixture.h"

namespace benchsound {
cDEFINE_TYPE(tBenchSoundSet, cFactory, 0xF0390001u, "Bench Cull Set", "BenchCullSets", "bcs", 4, cType::kExternal);
}  // namespace benchsound

namespace {

// Walls 2 m high standing on lines of a 60 m square, both faces, stone.
std::vector<fixture::MeshSourceTriangle> Maze() {
    std::vector<fixture::MeshSourceTriangle> tris;
    for (int i = 0; i < 8; ++i) {
        const float x0 = -30.0f + 7.5f * static_cast<float>(i), y = i % 2 ? 12.0f : -12.0f;
        const std::array<float, 3> a{x0, y, 0}, b{x0 + 6, y, 0}, c{x0 + 6, y, 2}, d{x0, y, 2};
        tris.push_back({a, b, c, 0});
        tris.push_back({a, c, d, 0});
        tris.push_back({a, c, b, 0});
        tris.push_back({a, d, c, 0});
        const std::array<float, 3> e{y, x0, 0}, f{y, x0 + 6, 0}, g{y, x0 + 6, 2}, h{y, x0, 2};
        tris.push_back({e, f, g, 0});
        tris.push_back({e, g, h, 0});
        tris.push_back({e, g, f, 0});
        tris.push_back({e, h, g, 0});
    }
    return tris;
}

void BM_CullAll256Sounds(benchmark::State& state) {
    constexpr int kSounds = 256, kTracks = 2, kListeners = 4;
    const bool occlusion = state.range(0) != 0;
    meshtest::MeshSetup mesh;
    host::ResetAI();
    host::SetAIManualStepping(true);
    host::SetAlarmManualStepping(true);
    eAudioPlatform::Initialize();
    ePhysics::Initialize();
    {
        coltest::StaticModels statics(mesh);
        statics.Add(Maze());
        eWorld world;
        eAudio::s_pWorld = &world;
        eSound::s_nOcclusionBitmask = occlusion ? 0x1u : 0u;

        cDynamicMemPool pool("BenchCull", 8u << 20, 0, 1.0f);
        cDynamicMemPool audioPool("BenchCullAudio", 4u << 20, 0, 1.0f);
        pool.SetValue(eAudio::GetAudioPoolId(), &audioPool);
        benchsound::Assets assets(pool, 0x39B00000u, 3);
        assets.LoopingWaves(kTracks,
                            [&mesh](const std::vector<uint8_t>& bytes) { mesh.disc.Write("Sounds/wave.snd", bytes); });
        eSoundEffect* effect = assets.PlayAllEffect();
        std::mt19937 rng(39);
        std::uniform_real_distribution<float> at(-40.0f, 40.0f), speed(-20.0f, 20.0f);
        std::vector<eSound*> sounds;
        for (int i = 0; i < kSounds; ++i) {
            auto* s = static_cast<eSound*>(eSound::New(&pool, nullptr));
            s->ocsLocalToWorld.position = mVec3(at(rng), at(rng), 1.0f);
            s->vVelocity = mVec3(speed(rng), speed(rng), 0.0f);
            s->Play(eSound::ePlayInfo(effect, 0));
            s->Update(10);
            sounds.push_back(s);
        }
        mOCS frames[kListeners];
        const mVec3 velocities[kListeners] = {mVec3(1, 0, 0), mVec3(0, 1, 0), mVec3(-1, 0, 0), mVec3(0, -1, 0)};
        for (int i = 0; i < kListeners; ++i) {
            frames[i] = mOCS::Identity();
            frames[i].position = mVec3(i % 2 ? 20.0f : -20.0f, i / 2 ? 20.0f : -20.0f, 1.5f);
        }
        for (auto _ : state) eSound::CullAll(kListeners, frames, velocities);
        int occluded = 0;
        for (eSound* s : sounds) occluded += (s->GetSoundFlags() & eSound::kOccluded) ? 1 : 0;
        state.counters["occluded"] = occluded;
        state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kSounds);
        state.SetLabel("items: sounds");
        for (eSound* s : sounds) delete s;
        eSound::s_nOcclusionBitmask = 0;
        eAudio::s_pWorld = nullptr;
    }
    ePhysics::Uninitialize();
    eAudioPlatform::Uninitialize();
    host::ResetAI();
}
BENCHMARK(BM_CullAll256Sounds)->Arg(1)->Arg(0)->ArgName("occlusion")->Unit(benchmark::kMicrosecond);

}  // namespace
