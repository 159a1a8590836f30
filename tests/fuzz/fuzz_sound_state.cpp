// libFuzzer target for the saved and replicated state of run-time sounds: the first
// byte chooses the form (the 2-D table's saved state, one sound's replication
// form, the whole audio saved state), the rest is the stream. Each input gets a
// fresh data set with effects the stream can name (one playing a data track and a
// nested effect, the nested one playing it back, so that nesting loops are tried)
// and a group; after the read the sounds run a few frames, then stop. Whatever
// the bytes, the read must stay inside its memory, end, and leave every played
// sound stoppable and every track instance back in the pool.
//
// Not part of the CMake build. scripts/fuzz-sound-state.sh [seconds] builds it with
// the engine units and runs it on a corpus kept in build-fuzz/. With FUZZ_SEED_DIR
// set, a few well-formed inputs are written there first.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "audio/eAudio.h"
#include "audio/eSound.h"
#include "audio/eSoundData.h"
#include "audio/eSoundEffect.h"
#include "audio/eSoundGroup.h"
#include "audio/eSoundTrack.h"
#include "core/cFactory.h"
#include "core/cMemPool.h"
#include "core/cStream.h"
#include "tests/fuzz/fuzz_seed.h"

namespace {

enum eKind { kTable, kReplication, kAudio, kNumKinds };

class tFuzzSet : public cFactory {
    cDECLARE_TYPE(tFuzzSet)
    explicit tFuzzSet(cBase* owner) : cFactory(owner) {}
    ~tFuzzSet() override { DeleteGroups(); }
    void AssignCopy(const cBase*) override {}
};
cDEFINE_TYPE(tFuzzSet, cFactory, 0xF0370001u, "Fuzz Set", "FuzzSets", "fzs", 4, cType::kExternal);

cDynamicMemPool* s_pool = nullptr;

template <typename T>
T* Make(cFactory* set, const cGUID& guid) {
    cObject* made = set->CreateObject(T::Type(), guid, false, 0, false);
    if (!made) abort();
    made->SetFlags(cObject::kLoaded);
    return static_cast<T*>(made);
}

struct World {
    tFuzzSet* set;
    eSoundEffect* outer;
    eSoundEffect* inner;
    eSoundGroup* group;
};

World MakeWorld() {
    World w;
    w.set = static_cast<tFuzzSet*>(tFuzzSet::New(s_pool, nullptr));
    w.set->CreateGroups(true, true, true, nullptr);
    s_pool->SetFactory(w.set);
    eSoundDataMap* data = Make<eSoundDataMap>(w.set, cGUID(0x37000001u, 1));
    data->nChannels = 1;
    data->tLength = 600;
    w.group = Make<eSoundGroup>(w.set, cGUID(0x37000002u, 1));
    w.outer = Make<eSoundEffect>(w.set, cGUID(0x37000003u, 1));
    w.inner = Make<eSoundEffect>(w.set, cGUID(0x37000004u, 1));
    for (eSoundEffect* e : {w.outer, w.inner}) {
        e->hGroup = w.group;
        e->nPlayMode = eSoundEffect::kAll;
        e->aParamDefaults.SetSize(3, 0.0f);
        auto* t = static_cast<eSoundTrackData*>(eSoundTrackData::New(s_pool, e));
        t->hData = data;
        e->aTracks.Add(t);
    }
    auto* nest = static_cast<eSoundTrackEffect*>(eSoundTrackEffect::New(s_pool, w.outer));
    nest->hEffect = w.inner;
    w.outer->aTracks.Add(nest);
    auto* back = static_cast<eSoundTrackEffect*>(eSoundTrackEffect::New(s_pool, w.inner));
    back->hEffect = w.outer;
    w.inner->aTracks.Add(back);
    w.outer->ClearRandomTracksPlayed();
    w.inner->ClearRandomTracksPlayed();
    return w;
}

void FreeWorld(World& w) {
    eSound::StopAllSounds();
    s_pool->SetFactory(nullptr);
    delete w.set;
}

void WriteSeeds(const char* dir) {
    World w = MakeWorld();
    eSound::Play2D(eSound::ePlayInfo(w.outer, 0));
    eSound::Play2D(eSound::ePlayInfo(w.inner, 0));
    eSound::Update2D(cTimeValue(60));
    eSound::Update2D(cTimeValue(60));
    auto form = [](eKind kind, const auto& write) {
        std::vector<uint8_t> buffer(8192);
        cOutStream out(buffer.data(), static_cast<int>(buffer.size()), false);
        write(out);
        std::vector<uint8_t> seed{static_cast<uint8_t>(kind)};
        seed.insert(seed.end(), buffer.begin(), buffer.begin() + out.NumBytesWritten());
        return seed;
    };
    fuzzseed::Write(dir, "seed-table", form(kTable, [](cOutStream& o) { eSound::WriteAll2D(o); }));
    fuzzseed::Write(dir, "seed-replication",
                    form(kReplication, [](cOutStream& o) { eSound::s_sounds2D[0].Write(o, false); }));
    fuzzseed::Write(dir, "seed-audio", form(kAudio, [](cOutStream& o) { eAudio::Write(o); }));
    FreeWorld(w);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    s_pool = new cDynamicMemPool("FuzzSoundState", 4u << 20, 0, 1.0f);
    if (!eAudio::Initialize(0)) abort();
    if (const char* seeds = getenv("FUZZ_SEED_DIR")) WriteSeeds(seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || data[0] >= kNumKinds) return 0;
    const unsigned int baseline = eAudio::s_instancePool.GetAllocator()->GetUsedSize();
    World w = MakeWorld();
    cInStream in(data + 1, static_cast<int>(size - 1));
    eSound sound(nullptr);
    switch (static_cast<eKind>(data[0])) {
        case kTable:
            eSound::ReadAll2D(in);
            break;
        case kReplication:
            sound.Read(in, false);
            break;
        default:
            eAudio::Read(in);
            break;
    }
    for (int i = 0; i < 4; ++i) {
        eSound::Update2D(cTimeValue(150));
        sound.Update(cTimeValue(150));
    }
    sound.Stop(true);
    FreeWorld(w);
    if (eSound::GetFirstPlayed() || eAudio::s_instancePool.GetAllocator()->GetUsedSize() != baseline) abort();
    return 0;
}
