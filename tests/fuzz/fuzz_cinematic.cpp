// libFuzzer target for cinematic data and the instance's stream form: byte 0 modulo 5
// chooses what the rest is (0: a cinematic's block, 1: an external cinematic's, 2: a
// voice-over's, 3: a streamed-cinematic configuration group's, 4: an instance's stream
// form read over a playing instance of a three-event cinematic). Whatever the bytes,
// the read ends inside the buffer; a cinematic's events, its voice-over text lookup and
// an instance's updates stay inside their lists.
//
// Not part of the CMake build. scripts/fuzz-cinematic.sh [seconds] builds it with
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -DENGINE_DEV=1
//           -DENGINE_HOST_ALLOC=1 -I. tests/fuzz/fuzz_cinematic.cpp <the engine units>
// and runs it on a corpus kept in build-fuzz/ (outside the repository). With
// FUZZ_SEED_DIR set, a few well-formed inputs of each kind are written there first.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "audio/eAudio.h"
#include "core/cFactory.h"
#include "core/cFile.h"
#include "core/cMemPool.h"
#include "core/cStream.h"
#include "game/gcCinematic.h"
#include "game/gcCinematicInstance.h"
#include "game/gcStreamedCinematic.h"
#include "game/gcVoiceOver.h"
#include "tests/fuzz/fuzz_seed.h"
#include "tests/support/DiscFolder.h"
#include "tools/lib/CinematicWriter.h"
#include "tools/lib/SoundWriter.h"

namespace {

using namespace fixture;

// Serves as the factory of the fixture's pool: Fixture makes its groups and hands it to SetFactory
// before the first object is read.
class tFuzzCinematicSet : public cFactory {
    cDECLARE_TYPE(tFuzzCinematicSet)
    explicit tFuzzCinematicSet(cBase* owner) : cFactory(owner) {}
    // The groups that CreateGroups made go here, while the object is still a tFuzzCinematicSet.
    ~tFuzzCinematicSet() override { DeleteGroups(); }
    void AssignCopy(const cBase*) override {}
};

}  // namespace

cDEFINE_TYPE(tFuzzCinematicSet, cFactory, 0xFFE83703u, "Fuzz Cinematic Set", "FuzzCinematicSets", "fcs", 4,
             cType::kExternal);

namespace {

// Puts the kind byte in front, which LLVMFuzzerTestOneInput takes back off with data[0] % 5; kinds
// 0 to 4 come through the modulo unchanged.
std::vector<uint8_t> Tagged(uint8_t kind, const std::vector<uint8_t>& bytes) {
    std::vector<uint8_t> out(1, kind);
    out.insert(out.end(), bytes.begin(), bytes.end());
    return out;
}

std::vector<uint8_t> Framed(const BlockBody& body) {
    DataFileWriter w;
    body(w);
    return w.Finish();
}

// Three events at ticks 0, 100 and 200. The middle one has version 5 and a four-byte tail, the
// others version 9 and no tail, so both forms are in one block. The fixture's playing cinematic is
// read from this data too, so a change here also changes the instance case.
CinematicData SeedCinematic() {
    CinematicData cd;
    for (int i = 0; i < 3; ++i) {
        CinematicEventData e;
        e.ticks = 100 * i;
        e.note = {1, 2};
        e.version = i == 1 ? 5 : 9;
        if (i == 1) e.tail = {7, 7, 7, 7};
        cd.events.push_back(e);
    }
    cd.skippable = true;
    return cd;
}

void WriteSeeds(const char* dir) {
    const CinematicData cd = SeedCinematic();
    fuzzseed::Write(dir, "seed-cinematic", Tagged(0, Framed([&](DataFileWriter& w) { WriteCinematicBlock(w, cd); })));
    fuzzseed::Write(dir, "seed-external", Tagged(1, Framed([&](DataFileWriter& w) {
                                                     w.Begin(1);
                                                     WriteObjectBlock(w, "Outside");
                                                     WriteCinematicBlock(w, cd);
                                                     w.End();
                                                 })));
    sound::SoundData sd;
    sd.hasWave = false;
    fuzzseed::Write(dir, "seed-voiceover", Tagged(2, Framed([&](DataFileWriter& w) {
                                                      WriteVoiceOverBlock(
                                                          w, 3, [&](DataFileWriter& s) { sound::WriteSoundDataBlock(s, sd); },
                                                          {}, {});
                                                  })));
    // The pair 0x30 and 1 is the GUID that case 3 looks up, so this seed reaches a lookup for an
    // entry it holds, and holds twice.
    StreamedCinematicConfigData c;
    c.a = 0x30;
    c.b = 1;
    fuzzseed::Write(dir, "seed-configs", Tagged(3, Framed([&](DataFileWriter& w) {
                                                    WriteStreamedCinematicConfigGroupBlock(w, "G", {c, c});
                                                })));
    // 256 bytes is only room to write in; the resize below cuts the seed to what was written.
    std::vector<uint8_t> stream(256);
    cOutStream out(stream.data(), static_cast<int>(stream.size()), false);
    // These fields are written by hand, not by an instance, so their order and widths have to
    // follow what gcCinematicInstance::Read takes.
    out.Write(cHandle());
    out.Write(1.0f, false);
    out.Write(cTimeValue(50));
    out.Write(cTimeValue(120));
    out.Write(1, 32, false);
    stream.resize(static_cast<size_t>(out.NumBytesWritten()));
    fuzzseed::Write(dir, "seed-instance", Tagged(4, stream));
}

struct Fixture {
    Fixture() {
        cFile::SetDataDirectory("");
        // Both the audio pool and the factory are set on the pool before the first Read, which
        // passes that pool to the object being read.
        pool.SetValue(eAudio::GetAudioPoolId(), &audioPool);
        set = static_cast<tFuzzCinematicSet*>(tFuzzCinematicSet::New(&pool, nullptr));
        set->CreateGroups(true, true, true, nullptr);
        pool.SetFactory(set);
        // The instance's cinematic: three events read from a well-formed block.
        cinematic = static_cast<gcCinematic*>(gcCinematic::New(&pool, nullptr));
        Read(cinematic, Framed([](DataFileWriter& w) { WriteCinematicBlock(w, SeedCinematic()); }));
    }
    // Sends the bytes through a real file, since the objects read from a cFile. Every call
    // overwrites the same path, so only one read can be under way. False means the file did not
    // open or the object refused the bytes.
    bool Read(cBase* object, const std::vector<uint8_t>& bytes) {
        disc.Write("Assets/fuzz.bin", bytes.data(), bytes.size());
        cFile file;
        if (!file.Open("/Assets/fuzz.bin")) return false;
        const bool ok = object->Read(file, &pool);
        // Closed after a refused read as well, because the next call writes this file again.
        file.Close(false);
        return ok;
    }
    DiscFolder disc;
    cDynamicMemPool pool{"FuzzCinematics", 4u << 20, 0, 1.0f};
    cDynamicMemPool audioPool{"FuzzCinematicsAudio", 1u << 16, 0, 1.0f};
    tFuzzCinematicSet* set = nullptr;
    gcCinematic* cinematic = nullptr;
};

// Walks every event and its text lookup, whatever state the read left the cinematic in.
void UseCinematic(const gcCinematic& c) {
    for (int i = 0; i < c.GetNumEvents(); ++i)
        if (const gcCinematicEvent* e = c.GetEvent(i)) {
            const gcVoiceOver* vo = nullptr;
            (void)e->GetDisplayText(&vo);
        }
    // One past the end and -1 must both give null: 3 and -1 with three events, 0 and -1 with none.
    if (c.GetEvent(c.GetNumEvents()) || c.GetEvent(-1)) abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* seeds = getenv("FUZZ_SEED_DIR")) WriteSeeds(seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    // Built at the first input and kept for the whole run, so each case deletes the object it
    // makes or the pool would fill up.
    static Fixture fx;
    const int kind = data[0] % 5;
    // An exact-size copy, so that for an instance stream the address sanitizer sees a read past
    // the input's end.
    const std::vector<uint8_t> rest(data + 1, data + size);
    switch (kind) {
    case 0: {
        gcCinematic* c = static_cast<gcCinematic*>(gcCinematic::New(&fx.pool, nullptr));
        // The result is ignored on purpose: a refused block must still leave a cinematic that can
        // be used and deleted.
        fx.Read(c, rest);
        UseCinematic(*c);
        delete c;
        break;
    }
    case 1: {
        auto* e = static_cast<gcExternalCinematic*>(gcExternalCinematic::New(&fx.pool, nullptr));
        fx.Read(e, rest);
        UseCinematic(e->GetCinematic());
        delete e;
        break;
    }
    case 2: {
        auto* vo = static_cast<gcVoiceOver*>(gcVoiceOver::New(&fx.pool, nullptr));
        fx.Read(vo, rest);
        delete vo;
        break;
    }
    case 3: {
        auto* g = static_cast<gcStreamedCinematicConfigGroup*>(gcStreamedCinematicConfigGroup::New(&fx.pool, nullptr));
        fx.Read(g, rest);
        (void)g->FindStreamedCinematic(cGUID(0x30, 1), nullptr);
        delete g;
        break;
    }
    default: {
        auto* i = static_cast<gcCinematicInstance*>(gcCinematicInstance::New(&fx.pool, fx.cinematic));
        // Played first, so that the stream is read over live state.
        i->Play(cHandle(), 0.0f, false);
        cInStream in(rest.data(), static_cast<int>(rest.size()));
        i->Read(in);
        const int count = fx.cinematic->GetNumEvents();
        // The count itself is allowed and means no event is left: with three events, 0 to 3 pass
        // and 4 aborts.
        if (i->GetNextEvent() < 0 || i->GetNextEvent() > count) abort();
        // Stops at the first Update that returns false, after four steps of 100 at most.
        for (int n = 0; n < 4 && i->Update(100); ++n) {
        }
        delete i;
        gcCinematicInstance::FreeAllDestroyed();
        break;
    }
    }
    return 0;
}
