// libFuzzer target for the sound asset files and the saved state of busses and
// group instances: the first byte chooses the kind (effect, graph, group, reverb,
// filter, bus state, group instance state), the rest is the file or the stream.
// Each input gets a fresh data set holding objects that references can name (sound
// data, a curve, a graph reading the random input, an effect, a group, DSPs); the
// asset is read, then used as the engine uses it (length and streaming queries,
// random-selection memory, copies, reference visits, group volumes and pauses,
// bus attaches). Whatever the bytes, it must stay inside its memory, end, and give
// every byte back to the pool when the data set goes.
//
// Not part of the CMake build. scripts/fuzz-sound-assets.sh [seconds] builds it with
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -DENGINE_DEV=1
//           -DENGINE_HOST_ALLOC=1 -I. tests/fuzz/fuzz_sound_assets.cpp <the engine units>
// and runs it on a corpus kept in build-fuzz/ (outside the repository). With
// FUZZ_SEED_DIR set, a few well-formed inputs are written there first.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "audio/eAudio.h"
#include "audio/eAudioDSPBus.h"
#include "audio/eSoundDSP.h"
#include "audio/eSoundData.h"
#include "audio/eSoundEffect.h"
#include "audio/eSoundGraph.h"
#include "audio/eSoundGroup.h"
#include "audio/eSoundTrack.h"
#include "core/cFactory.h"
#include "core/cFile.h"
#include "core/cMemPool.h"
#include "core/cStream.h"
#include "math/eGraphObject.h"
#include "sdk/hostcontrol_dvd.h"
#include "tests/fuzz/fuzz_seed.h"
#include "tests/support/DiscFolder.h"
#include "tools/lib/SoundWriter.h"

namespace {

enum eKind { kEffect, kGraph, kGroup, kReverb, kFilter, kBusState, kGroupState, kNumKinds };

const char kFile[] = "Assets/fuzz.bin";

class tFuzzSet : public cFactory {
    cDECLARE_TYPE(tFuzzSet)
    explicit tFuzzSet(cBase* owner) : cFactory(owner) {}
    ~tFuzzSet() override { DeleteGroups(); }
    void AssignCopy(const cBase*) override {}
};
cDEFINE_TYPE(tFuzzSet, cFactory, 0xF0360001u, "Fuzz Set", "FuzzSets", "fzs", 4, cType::kExternal);

// The objects every input may name, under these GUIDs.
const cGUID kDataGUID(0x36000001u, 1);
const cGUID kCurveGUID(0x36000002u, 1);
const cGUID kGraphGUID(0x36000003u, 1);
const cGUID kEffectGUID(0x36000004u, 1);
const cGUID kGroupGUID(0x36000005u, 1);
const cGUID kReverbGUID(0x36000006u, 1);
const cGUID kFilterGUID(0x36000007u, 1);
const cGUID kReadGUID(0x36000008u, 1);  // the object each input is read into

sound::Ref RefOf(uint32_t type, const cGUID& guid) { return {type, guid.a, guid.b}; }

fixture::DiscFolder* s_disc = nullptr;
cDynamicMemPool* s_pool = nullptr;

template <typename T>
T* Make(cFactory* set, const cGUID& guid) {
    cObject* made = set->CreateObject(T::Type(), guid, false, 0, false);
    if (!made) abort();
    made->SetFlags(cObject::kLoaded);
    return static_cast<T*>(made);
}

std::vector<uint8_t> Seed(eKind kind, const std::vector<uint8_t>& bytes) {
    std::vector<uint8_t> seed{static_cast<uint8_t>(kind)};
    seed.insert(seed.end(), bytes.begin(), bytes.end());
    return seed;
}

void WriteSeeds(const char* dir) {
    using W = fixture::DataFileWriter;
    sound::SoundEffect e;
    sound::SoundTrack data;
    data.target = RefOf(sound::kSoundDataMapId, kDataGUID);
    data.flags = 0x30;
    sound::SoundTrack nested;
    nested.typeId = sound::kSoundTrackEffectId;
    nested.version = 1;
    nested.target = RefOf(sound::kSoundEffectId, kEffectGUID);
    sound::SoundTrack old = data;
    old.version = 10;
    old.baseVersion = 2;
    old.delayTicks = 120;
    e.tracks = {data, nested, old};
    e.playMode = 0;
    e.paramDefaults = {0.5f};
    e.paramTimes = {60};
    sound::SoundGraphConfig config;
    config.graph = RefOf(sound::kSoundGraphId, kGraphGUID);
    e.configs = {config};
    e.group = RefOf(sound::kSoundGroupId, kGroupGUID);
    e.dist = {0.5f, 1.5f};
    sound::SoundGraph g;
    g.curve = RefOf(sound::kDataGraphObjectId, kCurveGUID);
    sound::SoundGraph oldGraph;
    oldGraph.version = 2;
    oldGraph.input = 0;
    oldGraph.param = 4;
    sound::SoundGroup group;
    group.parents = {RefOf(sound::kSoundGroupId, kGroupGUID), RefOf(sound::kSoundGroupId, kReadGUID)};
    sound::SoundGroup oldGroup;
    oldGroup.version = 2;
    oldGroup.parents = {RefOf(sound::kSoundGroupId, kGroupGUID)};

    // Saved states, written by hand: a bus with two DSPs, a group instance.
    std::vector<uint8_t> bus(64), instance(64);
    cOutStream busOut(bus.data(), 64, false);
    busOut.Write(true);
    busOut.Write(2, 32, true);
    eAudioFader().Write(busOut);
    busOut.Write(cObjectKey::FromGUID(kReverbGUID), 32, true);
    busOut.Write(cObjectKey::FromGUID(kFilterGUID), 32, true);
    bus.resize(static_cast<size_t>(busOut.NumBytesWritten()));
    cOutStream instanceOut(instance.data(), 64, false);
    eAudioFader().Write(instanceOut);
    eAudioFader().Write(instanceOut);
    instanceOut.Write(1, 32, false);
    instanceOut.Write(2, 32, false);
    instanceOut.Write(0.5f, false);
    instanceOut.Write(1.0f, false);
    instance.resize(static_cast<size_t>(instanceOut.NumBytesWritten()));

    const std::vector<std::pair<std::string, std::vector<uint8_t>>> seeds = {
        {"effect", Seed(kEffect, sound::AssetFile([&](W& w) { sound::WriteSoundEffectBlock(w, e); }))},
        {"graph", Seed(kGraph, sound::AssetFile([&](W& w) { sound::WriteSoundGraphBlock(w, g); }))},
        {"graph-v2", Seed(kGraph, sound::AssetFile([&](W& w) { sound::WriteSoundGraphBlock(w, oldGraph); }))},
        {"group", Seed(kGroup, sound::AssetFile([&](W& w) { sound::WriteSoundGroupBlock(w, group); }))},
        {"group-v2", Seed(kGroup, sound::AssetFile([&](W& w) { sound::WriteSoundGroupBlock(w, oldGroup); }))},
        {"reverb", Seed(kReverb, sound::AssetFile([&](W& w) { sound::WriteSoundDSPReverbBlock(w, {}); }))},
        {"filter", Seed(kFilter, sound::AssetFile([&](W& w) { sound::WriteSoundDSPFilterBlock(w, {}); }))},
        {"bus-state", Seed(kBusState, bus)},
        {"group-state", Seed(kGroupState, instance)},
    };
    for (const auto& [name, bytes] : seeds) fuzzseed::Write(dir, "seed-" + name, bytes);
}

bool ReadFile(cBase* object, const std::vector<uint8_t>& bytes) {
    s_disc->Write(kFile, bytes);
    cFile file;
    if (!file.Open((std::string("/") + kFile).c_str())) return false;
    const bool ok = object->Read(file, s_pool);
    file.Close(false);
    return ok;
}

void UseEffect(eSoundEffect* effect, eSoundEffect* other) {
    effect->GetLengthEstimate();
    effect->QueryStreamedStatus();
    effect->ClearRandomTracksPlayed();
    effect->VisitReferences(0x100000, nullptr, nullptr, nullptr, 0);
    effect->ClearVisitedReferences(0x100000);
    char name[cName::kSize];
    for (int i = 0; i < effect->aTracks.GetSize(); ++i) {
        if (const eSoundTrack* track = effect->aTracks.Get(i)) {
            track->GetName(name);
            track->GetStartDelay();
        }
    }
    other->AssignCopy(effect);
    effect->Reset(s_pool, false);
}

void UseGroup(eSoundGroup* group) {
    eSoundGroupInstance& i = group->instance;
    i.GetVolume();
    i.GetReverbLevel(true);
    i.IsPaused();
    i.Pause(30);
    i.Update(45);
    i.Resume(0);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* seeds = getenv("FUZZ_SEED_DIR")) WriteSeeds(seeds);
    s_disc = new fixture::DiscFolder();
    cFile::SetDataDirectory("");
    s_pool = new cDynamicMemPool("FuzzSoundAssets", 4u << 20, 0, 1.0f);
    atexit([] { delete s_disc; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || data[0] >= kNumKinds) return 0;
    const eKind kind = static_cast<eKind>(data[0]);
    const std::vector<uint8_t> bytes(data + 1, data + size);
    host::ResetDVD();
    const unsigned int baseline = s_pool->GetAllocator()->GetUsedSize();

    tFuzzSet* set = static_cast<tFuzzSet*>(tFuzzSet::New(s_pool, nullptr));
    set->CreateGroups(true, true, true, nullptr);
    s_pool->SetFactory(set);
    eSoundDataMap* sound = Make<eSoundDataMap>(set, kDataGUID);
    sound->nChannels = 2;
    sound->tLength = 900;
    sound->bStreamed = true;
    Make<eDataGraphObject>(set, kCurveGUID);
    Make<eSoundGraph>(set, kGraphGUID)->nInput = eSoundGraph::kInputRandom;
    eSoundEffect* effect = Make<eSoundEffect>(set, kEffectGUID);
    eSoundGroup* group = Make<eSoundGroup>(set, kGroupGUID);
    Make<eSoundDSPReverb>(set, kReverbGUID);
    Make<eSoundDSPFilter>(set, kFilterGUID);

    switch (kind) {
        case kEffect: {
            eSoundEffect* read = Make<eSoundEffect>(set, kReadGUID);
            ReadFile(read, bytes);
            UseEffect(read, effect);
            break;
        }
        case kGraph:
            ReadFile(Make<eSoundGraph>(set, kReadGUID), bytes);
            break;
        case kGroup: {
            eSoundGroup* read = Make<eSoundGroup>(set, kReadGUID);
            ReadFile(read, bytes);
            UseGroup(read);
            UseGroup(group);
            break;
        }
        case kReverb:
            ReadFile(Make<eSoundDSPReverb>(set, kReadGUID), bytes);
            break;
        case kFilter:
            ReadFile(Make<eSoundDSPFilter>(set, kReadGUID), bytes);
            break;
        case kBusState: {
            eAudioDSPBus& bus = eAudio::s_dspBusses[3];
            cInStream in(bytes.data(), static_cast<int>(bytes.size()));
            bus.Read(in);
            if (bus.nDSPs < 0 || bus.nDSPs > eAudioDSPBus::kMaxDSPs) abort();
            std::vector<uint8_t> out(64);
            cOutStream again(out.data(), 64, false);
            bus.Write(again);
            bus.ResetBus();
            break;
        }
        case kGroupState: {
            cInStream in(bytes.data(), static_cast<int>(bytes.size()));
            group->instance.Read(in);
            UseGroup(group);
            break;
        }
        case kNumKinds:
            break;
    }
    eAudio::ClearDSPCalls();

    s_pool->SetFactory(nullptr);
    delete set;
    if (s_pool->GetAllocator()->GetUsedSize() != baseline) abort();
    return 0;
}
