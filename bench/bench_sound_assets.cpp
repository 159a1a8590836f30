// Sound assets: loading 1,000 sound effects of three tracks and two graph
// configurations each from one packed file, whose references name sound data and
// graphs already loaded; and the volume of a sound group six levels deep, which
// every sound's controls ask for each frame. No well-known library does either job,
// so the figures stand alone.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/eSoundData.h"
#include "audio/eSoundEffect.h"
#include "audio/eSoundGraph.h"
#include "audio/eSoundGroup.h"
#include "core/cFactory.h"
#include "core/cFile.h"
#include "core/cMemPool.h"
#include "sdk/hostcontrol_dvd.h"
#include "tools/lib/SoundWriter.h"

namespace {

// The set in which the named sounds, graphs and group are created under their GUIDs, so that
// references read from the packed file have something to resolve to.
class tBenchSet : public cFactory {
    cDECLARE_TYPE(tBenchSet)
    explicit tBenchSet(cBase* owner) : cFactory(owner) {}
    ~tBenchSet() override { DeleteGroups(); }
    void AssignCopy(const cBase*) override {}
};
cDEFINE_TYPE(tBenchSet, cFactory, 0xB0360001u, "Bench Set", "BenchSets", "bns", 4, cType::kExternal);

constexpr int kEffects = 1000;

// Creates a T in the set under the given GUID and marks it loaded by hand, since no file is read
// for it. The cast holds because the type asked for is T's own.
template <typename T>
T* Make(cFactory* set, const cGUID& guid) {
    cObject* made = set->CreateObject(T::Type(), guid, false, 0, false);
    if (!made) abort();
    made->SetFlags(cObject::kLoaded);
    return static_cast<T*>(made);
}

// Timed per pass: opening the file, creating and reading 1,000 effects, and closing it. Preparing
// the assets and deleting the effects are not.
void BM_LoadSoundEffects(benchmark::State& state) {
    std::string dir = (std::filesystem::temp_directory_path() / "benchsfxXXXXXX").string();
    // mkdtemp fills in the six X's in place, so dir holds the real folder name from here on.
    if (!mkdtemp(dir.data())) abort();
    host::SetDiscDir(dir.c_str());
    // Kept by value, because the next line overwrites the static and the end of the benchmark puts
    // it back.
    const cStr dataDir = cFile::s_dataDir;
    cFile::SetDataDirectory("");
    cDynamicMemPool pool("BenchSoundEffects", 16u << 20, 0, 1.0f);
    tBenchSet* set = static_cast<tBenchSet*>(tBenchSet::New(&pool, nullptr));
    set->CreateGroups(true, true, true, nullptr);
    pool.SetFactory(set);

    // What the effects name: three sounds, two graphs, a group.
    std::vector<sound::Ref> sounds, graphs;
    // Each reference repeats the two GUID numbers of the object made beside it: for i = 2,
    // 0xDA7A0002 and 1. If they differed, the effects would name something the set does not hold.
    for (unsigned int i = 0; i < 3; ++i) {
        eSoundDataMap* d = Make<eSoundDataMap>(set, cGUID(0xDA7A0000u + i, 1));
        d->nChannels = 2;
        d->tLength = 600;
        sounds.push_back({sound::kSoundDataMapId, 0xDA7A0000u + i, 1});
    }
    for (unsigned int i = 0; i < 2; ++i) {
        Make<eSoundGraph>(set, cGUID(0x6AA90000u + i, 1))->nInput = static_cast<int>(i);
        graphs.push_back({sound::kSoundGraphId, 0x6AA90000u + i, 1});
    }
    Make<eSoundGroup>(set, cGUID(0x6A0F0000u, 1));

    // One description serves all the effects: the same block is written 1,000 times, so each costs
    // the same to read.
    sound::SoundEffect e;
    for (const sound::Ref& s : sounds) {
        sound::SoundTrack t;
        t.target = s;
        t.flags = 0x30;
        t.delayMin = 0.1f;
        t.delayMax = 0.4f;
        e.tracks.push_back(t);
    }
    for (const sound::Ref& g : graphs) {
        sound::SoundGraphConfig c;
        c.graph = g;
        e.configs.push_back(c);
    }
    e.paramDefaults = {0.0f, 1.0f};
    e.paramTimes = {60, 60};
    e.group = {sound::kSoundGroupId, 0x6A0F0000u, 1};
    const std::vector<uint8_t> file = sound::AssetFile(
        [&](fixture::DataFileWriter& w) {
            for (int i = 0; i < kEffects; ++i) sound::WriteSoundEffectBlock(w, e, true);
        },
        true);
    std::filesystem::create_directories(dir + "/SoundEffects");
    // The same file that the loop opens as /SoundEffects/bench.sfx, with dir as the disc's root.
    FILE* f = fopen((dir + "/SoundEffects/bench.sfx").c_str(), "wb");
    if (!f || fwrite(file.data(), 1, file.size(), f) != file.size()) abort();
    fclose(f);

    std::vector<eSoundEffect*> effects(kEffects);
    for (auto _ : state) {
        cFile in;
        if (!in.Open("/SoundEffects/bench.sfx")) abort();
        // The blocks lie back to back, so each Read has to end exactly where the next effect
        // begins.
        for (eSoundEffect*& effect : effects) {
            effect = static_cast<eSoundEffect*>(eSoundEffect::New(&pool, nullptr));
            if (!effect->Read(in, &pool)) abort();
        }
        in.Close(true);
        // Deleting stays off the clock, and no pass starts with the previous one's effects still
        // alive.
        state.PauseTiming();
        for (eSoundEffect* effect : effects) delete effect;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kEffects);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(file.size()));
    state.SetLabel("items: effects");

    // The pool lets go of the set before it is deleted; the set was allocated from this pool,
    // which therefore outlives it.
    pool.SetFactory(nullptr);
    delete set;
    cFile::SetDataDirectory(dataDir);
    host::SetDiscDir(nullptr);
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_LoadSoundEffects)->Unit(benchmark::kMillisecond);

// Each group has one parent; the deepest asks through all six.
void BM_GroupVolumeSixLevelsDeep(benchmark::State& state) {
    cDynamicMemPool pool("BenchSoundGroups", 1u << 16, 0, 1.0f);
    std::vector<eSoundGroup*> chain;
    // Seven groups give six parent links: chain[0] has no parent and chain[6] is the one asked.
    for (int i = 0; i < 7; ++i) {
        eSoundGroup* g = static_cast<eSoundGroup*>(eSoundGroup::New(&pool, nullptr));
        g->fVolume = 0.9f;
        g->instance.Reset(true);
        // What a reset finds through the parent handle of a registered group.
        if (!chain.empty()) g->instance.pParents[0] = &chain.back()->instance;
        // The links point into the groups themselves, so the vector may grow without breaking
        // them.
        chain.push_back(g);
    }
    const eSoundGroupInstance& deepest = chain.back()->instance;
    for (auto _ : state) benchmark::DoNotOptimize(deepest.GetVolume());
    // Deepest first, so no group is left pointing at a deleted parent.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) delete *it;
}
BENCHMARK(BM_GroupVolumeSixLevelsDeep)->Unit(benchmark::kNanosecond);

}  // namespace
