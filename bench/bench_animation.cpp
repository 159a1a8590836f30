// Animation clips: sampling the keys of a 60-node clip that mixes constant, plain
// and frame-table tracks, beside the same keys decoded and interpolated with glm
// (glm::mix for positions and scales, glm::slerp for rotations) as the reference.
#include <benchmark/benchmark.h>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include <cmath>
#include <vector>

#include "core/cFile.h"
#include "core/cMemPool.h"
#include "scene/eAnimationClip.h"
#include "tests/support/DiscFolder.h"
#include "tools/lib/AnimationWriter.h"

namespace {

// One clip is made as plain arrays by MakeClip, written to a file and read back as an engine clip
// by Loaded, which keeps the arrays too. The engine benchmark samples the clip through GetKeys.
// The glm benchmark asks the same clip for the two frames and the blend, then GlmKeys decodes the
// arrays itself. Both step through the same list of times and the same node range, so their
// figures cover the same keys. The flag bits set in MakeClip decide how far each array cursor in
// GlmKeys moves, so the two must change together.
constexpr int kNodes = 60;
constexpr int kFrames = 31;
// Stored 16-bit integers are multiplied by these: 64 stands for a position of 1.0, and 4096 for a
// scale of 1.0.
constexpr float kPositionScale = 1.0f / 64.0f;
constexpr float kScaleScale = 1.0f / 4096.0f;

// Node 0 is the root, played as root motion; the benchmark samples nodes 1 to 59.
// Positions: constant, plain or none by turns; rotations through a frame table that
// holds every third frame, a few constant; scales on one node in four.
fixture::AnimationClipData MakeClip() {
    fixture::AnimationClipData c;
    // 31 frames 20 apart have 30 gaps between them, and 30 * 20 is this length.
    c.length = 600;
    c.frameDuration = 20;
    c.frameCount = kFrames;
    c.positionScale = kPositionScale;
    c.scaleScale = kScaleScale;
    for (int n = 0; n < kNodes; ++n) {
        // Bits as used below: 0x01 one rotation for the whole clip, 0x02 one position for the
        // whole clip, 0x40 no positions, 0x80 no scales.
        uint8_t flags = 0;
        switch (n % 3) {
            case 0: flags |= 0x02; break;
            case 2: flags |= 0x40; break;
            default: break;
        }
        if (n % 7 == 3) flags |= 0x01;
        // Nodes 1, 5, 9 and so on keep the bit clear and carry scales.
        if (n % 4 != 1) flags |= 0x80;
        c.nodeFlags.push_back(flags);
        if (!(flags & 0x40)) {
            const int count = (flags & 0x02) ? 1 : kFrames;
            for (int f = 0; f < count; ++f)
                c.positions.push_back({static_cast<int16_t>(n * 64 + f * 3), static_cast<int16_t>(f * 17 - n),
                                       static_cast<int16_t>(n * 5)});
        }
        const int rotations = (flags & 0x01) ? 1 : kFrames;
        for (int f = 0; f < rotations; ++f) {
            // Keys every third frame; the frames between share the earlier one.
            const int key = f - f % 3;
            // Half the angle in radians, as a quaternion needs. Node 2 at frame 4 uses key 3: 14 +
            // 12 = 26 degrees, so half is 13 degrees. The axis (0.6, 0.8, 0) has length 1, and
            // 16384 stands for 1.0.
            const double half = (n * 7 + key * 4) * M_PI / 360.0;
            // Taken before the push below, so it is the place a new rotation will get.
            const uint16_t index = static_cast<uint16_t>(c.rotations.size());
            if (f % 3 == 0 || (flags & 0x01))
                c.rotations.push_back({static_cast<int16_t>(std::lround(std::sin(half) * 0.6 * 16384)),
                                       static_cast<int16_t>(std::lround(std::sin(half) * 0.8 * 16384)), 0,
                                       static_cast<int16_t>(std::lround(std::cos(half) * 16384))});
            // A frame that stored nothing points at the last rotation stored, one below the
            // current size. Frames 0, 1 and 2 share the first entry and frame 3 gets the second,
            // so 31 frames need 11 rotations.
            c.rotationFrames.push_back(f % 3 == 0 || (flags & 0x01) ? index : static_cast<uint16_t>(index - 1));
        }
        if (!(flags & 0x80))
            for (int f = 0; f < kFrames; ++f)
                c.scales.push_back({static_cast<int16_t>(4096 + f * 8), 4096, static_cast<int16_t>(4096 - f * 8)});
    }
    return c;
}

// A weight of zero marks a part that the clip does not supply for the node; the value beside it is
// then not written.
struct GlmKey {
    glm::vec3 position;
    glm::quat rotation;
    glm::vec3 scale;
    float positionWeight, rotationWeight, scaleWeight;
};

// The same keys through glm, walking the same stored arrays with the same cursors.
void GlmKeys(const fixture::AnimationClipData& c, int k0, int k1, float blend, int first, int end, float weight,
             GlmKey* keys) {
    auto vec = [](const std::array<int16_t, 3>& v, float s) { return glm::vec3(v[0] * s, v[1] * s, v[2] * s); };
    auto quat = [](const std::array<int16_t, 4>& q) {
        constexpr float k = 1.0f / 16384.0f;
        // glm's constructor takes w first, while the stored order is x, y, z, w.
        return glm::quat(q[3] * k, q[0] * k, q[1] * k, q[2] * k);
    };
    // Nodes before first are cleared as well, though they get no key.
    for (int n = 0; n < end; ++n) keys[n].positionWeight = keys[n].rotationWeight = keys[n].scaleWeight = 0.0f;
    // Cursors to the current node's first entry in positions, rotationFrames and scales. The
    // arrays are packed without offsets, so a node is found by stepping past those before it.
    int pv = 0, rf = 0, sv = 0;
    for (int n = 0; n < end; ++n) {
        const uint8_t flags = c.nodeFlags[static_cast<size_t>(n)];
        // A skipped node still moves the cursors at the bottom of the loop. Node 0 has one
        // position, 31 frame entries and no scales, so node 1 starts at 1, 31 and 0.
        if (n >= first) {
            if (!(flags & 0x40)) {
                // A constant track uses its one entry for both ends, so the mix yields that entry.
                const int i0 = (flags & 0x02) ? pv : pv + k0;
                const int i1 = (flags & 0x02) ? pv : pv + k1;
                keys[n].position = glm::mix(vec(c.positions[static_cast<size_t>(i0)], kPositionScale),
                                            vec(c.positions[static_cast<size_t>(i1)], kPositionScale), blend);
                keys[n].positionWeight = weight;
            }
            // Rotations take two lookups: the frame table gives an index, and that index gives the
            // quaternion.
            const int r0 = c.rotationFrames[static_cast<size_t>((flags & 0x01) ? rf : rf + k0)];
            const int r1 = c.rotationFrames[static_cast<size_t>((flags & 0x01) ? rf : rf + k1)];
            // Neighbouring frames often share a rotation, as frames 3 and 4 do, and constant
            // tracks always do; the slerp is skipped then.
            keys[n].rotation = r0 == r1 ? quat(c.rotations[static_cast<size_t>(r0)])
                                        : glm::slerp(quat(c.rotations[static_cast<size_t>(r0)]),
                                                     quat(c.rotations[static_cast<size_t>(r1)]), blend);
            keys[n].rotationWeight = weight;
            if (!(flags & 0x80)) {
                keys[n].scale = glm::mix(vec(c.scales[static_cast<size_t>(sv + k0)], kScaleScale),
                                         vec(c.scales[static_cast<size_t>(sv + k1)], kScaleScale), blend);
                keys[n].scaleWeight = weight;
            }
        }
        if (!(flags & 0x40)) pv += (flags & 0x02) ? 1 : kFrames;
        rf += (flags & 0x01) ? 1 : kFrames;
        if (!(flags & 0x80)) sv += kFrames;
    }
}

// Member initializers run before the constructor body, so the arrays, folder and pool are ready
// when the file is written. The destructor body deletes the clip while its pool still exists.
struct Loaded {
    Loaded() {
        fixture::DataFileWriter w;
        fixture::WriteAnimationClip(w, data);
        disc.Write("clip.anc", w.Finish());
        cFile file;
        clip = static_cast<eAnimationClip*>(eAnimationClip::New(&pool, nullptr));
        // A null clip is how the benchmarks learn that opening or reading failed.
        if (!file.Open("clip.anc") || !clip->Read(file, &pool)) clip = nullptr;
    }
    ~Loaded() { delete clip; }
    fixture::AnimationClipData data = MakeClip();
    fixture::DiscFolder disc;
    cDynamicMemPool pool{"BenchAnimation", 1u << 20, 0, 1.0f};
    eAnimationClip* clip = nullptr;
};

// Times across the clip, between frames and on them.
constexpr int kTimes[] = {5, 133, 250, 260, 377, 431, 512, 599};

void BM_EngineKeys(benchmark::State& state) {
    Loaded loaded;
    if (!loaded.clip) {
        state.SkipWithError("the clip did not read");
        return;
    }
    std::vector<eAnimationClipKey> keys(kNodes);
    size_t t = 0;
    for (auto _ : state) {
        // The times are taken in turn and wrap round, so no single blend decides the figure.
        // Starting at node 1 leaves out the root.
        loaded.clip->GetKeys(kTimes[t++ % std::size(kTimes)], -1, 1.0f, 1, kNodes, keys.data());
        benchmark::DoNotOptimize(keys.data());
        // Makes the compiler treat the keys as read, so their stores are kept.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * (kNodes - 1));
}
BENCHMARK(BM_EngineKeys)->Name("clip keys of 59 nodes/engine");

void BM_GlmKeys(benchmark::State& state) {
    Loaded loaded;
    if (!loaded.clip) {
        state.SkipWithError("the clip did not read");
        return;
    }
    std::vector<GlmKey> keys(kNodes);
    size_t t = 0;
    for (auto _ : state) {
        int k0, k1;
        float blend;
        // The engine picks the frames and blend here too, and that cost is timed, so the peer's
        // figure differs in decoding and interpolation.
        loaded.clip->CalcLerpKeys(kTimes[t++ % std::size(kTimes)], &k0, &k1, &blend);
        GlmKeys(loaded.data, k0, k1, blend, 1, kNodes, 1.0f, keys.data());
        benchmark::DoNotOptimize(keys.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * (kNodes - 1));
}
BENCHMARK(BM_GlmKeys)->Name("clip keys of 59 nodes/peer glm");

}  // namespace
