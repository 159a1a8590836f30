// Damaged sound asset files: cut short of their last block's end, every read
// fails; with a bit flipped, reading and then using the asset stays inside its
// memory. (The fuzz target flips far more.)
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "audio/eSoundDSP.h"
#include "audio/eSoundEffect.h"
#include "audio/eSoundGraph.h"
#include "audio/eSoundGroup.h"
#include "audio/eSoundTrack.h"
#include "math/eGraphObject.h"
#include "tests/audio/SoundAssetFixture.h"

namespace {

using fixture::SoundAssetTest;

class SoundAssetDamageTest : public SoundAssetTest {
protected:
    struct Asset {
        std::string what;
        cObject* object;  // read again and again
        std::vector<uint8_t> file;
        std::function<void()> use;  // what the engine asks of a read asset
    };

    std::vector<Asset> Assets() {
        eSoundGroup* parent = Make<eSoundGroup>();
        eSoundDataMap* data = MakeData(2, 900, true);
        eDataGraphObject* curve = Make<eDataGraphObject>();
        eSoundGraph* graph = Make<eSoundGraph>();
        graph->nInput = eSoundGraph::kInputRandom;
        const cGUID nestedId = NextGuid();
        Make<eSoundEffect>(nestedId);

        sound::SoundEffect e;
        sound::SoundTrack t;
        t.target = RefTo(data);
        t.flags = 0x30;
        t.pan = {30.0f, -30.0f};
        t.delayMin = 0.5f;
        t.delayMax = 0.75f;
        sound::SoundTrack nested;
        nested.typeId = sound::kSoundTrackEffectId;
        nested.version = 1;
        nested.target = {sound::kSoundEffectId, nestedId.a, nestedId.b};
        e.tracks = {t, nested};
        e.paramDefaults = {0.5f, 0.75f};
        e.paramTimes = {60, 120};
        sound::SoundGraphConfig config;
        config.graph = RefTo(graph);
        e.configs = {config};
        e.group = RefTo(parent);
        e.dist = {0.5f, 0.75f};
        eSoundEffect* effect = Make<eSoundEffect>();
        eSoundEffect* copy = Make<eSoundEffect>();

        sound::SoundGraph g;
        g.curve = RefTo(curve);
        sound::SoundGroup gr;
        gr.parents = {RefTo(parent), RefTo(parent)};
        gr.volume = 0.5f;
        eSoundGroup* group = Make<eSoundGroup>();
        sound::SoundDSPReverb r;
        sound::SoundDSPFilter f;

        using W = fixture::DataFileWriter;
        return {
            {"effect", effect, sound::AssetFile([&](W& w) { sound::WriteSoundEffectBlock(w, e); }),
             [=] {
                 effect->GetLengthEstimate();
                 effect->QueryStreamedStatus();
                 effect->ClearRandomTracksPlayed();
                 effect->VisitReferences(0x100000, nullptr, nullptr, nullptr, 0);
                 effect->ClearVisitedReferences(0x100000);
                 copy->AssignCopy(effect);
                 char name[cName::kSize];
                 for (int i = 0; i < effect->aTracks.GetSize(); ++i)
                     if (const eSoundTrack* track = effect->aTracks.Get(i)) {
                         track->GetName(name);
                         track->GetStartDelay();
                     }
             }},
            {"graph", Make<eSoundGraph>(), sound::AssetFile([&](W& w) { sound::WriteSoundGraphBlock(w, g); }), [] {}},
            {"group", group, sound::AssetFile([&](W& w) { sound::WriteSoundGroupBlock(w, gr); }),
             [=] {
                 group->instance.GetVolume();
                 group->instance.GetReverbLevel(true);
                 group->instance.IsPaused();
             }},
            {"reverb", Make<eSoundDSPReverb>(), sound::AssetFile([&](W& w) { sound::WriteSoundDSPReverbBlock(w, r); }),
             [] {}},
            {"filter", Make<eSoundDSPFilter>(), sound::AssetFile([&](W& w) { sound::WriteSoundDSPFilterBlock(w, f); }),
             [] {}},
        };
    }
};

TEST_F(SoundAssetDamageTest, ACutFileFailsToRead) {
    for (const Asset& a : Assets()) {
        ASSERT_TRUE(ReadInto(a.object, a.file)) << a.what << " whole";
        // The last word is the trailer, outside every block.
        for (size_t n = 8; n < a.file.size() - 4; n += 3) {
            const std::vector<uint8_t> cut(a.file.begin(), a.file.begin() + static_cast<long>(n));
            EXPECT_FALSE(ReadInto(a.object, cut)) << a.what << " cut at " << n;
            a.use();
        }
    }
}

TEST_F(SoundAssetDamageTest, AFlippedBitIsReadSafely) {
    // Any float may come out of a flipped bit; the traps are for values the code makes.
    const FloatTrapsOff traps;
    for (const Asset& a : Assets()) {
        // One bit of every word, a different one each time. The frame's magic and
        // platform words would only make the open fail.
        for (size_t bit = 64 + 5; bit < a.file.size() * 8; bit += 32 + 7) {
            std::vector<uint8_t> flipped = a.file;
            flipped[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
            ReadInto(a.object, flipped);
            a.use();
        }
    }
}

}  // namespace
