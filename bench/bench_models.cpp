// Dynamic models: one frame's update of 100 models of 60 nodes, each with two
// controllers cross-fading two states, one of them a three-node blend tree over four
// clips. No peer library runs this model; the figure to read is microseconds per
// model update against the frame's budget.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "core/cFactory.h"
#include "core/cFile.h"
#include "core/cGroup.h"
#include "core/cMemPool.h"
#include "platform/eConfigBase.h"
#include "platform/eVideo.h"
#include "scene/eAnimation.h"
#include "scene/eAnimationBlendNodeConfig.h"
#include "scene/eAnimationClip.h"
#include "scene/eDynamicMesh.h"
#include "scene/eDynamicModel.h"
#include "scene/eDynamicModelTemplate.h"
#include "scene/eMesh.h"
#include "tests/support/DiscFolder.h"
#include "tools/lib/AnimationWriter.h"
#include "tools/lib/MeshWriter.h"
#include "tools/lib/ModelTemplateWriter.h"

namespace {

constexpr int kNodes = 60;
constexpr int kModels = 100;
constexpr int kFrames = 31;
constexpr int kStep = 20;  // ticks a frame
constexpr uint32_t kMeshType = 28;
constexpr uint32_t kConfigType = 0xDF9DCBA6u;

class bModelSet : public cFactory {
    cDECLARE_TYPE(bModelSet)
    explicit bModelSet(cBase* owner) : cFactory(owner) {}
    ~bModelSet() override { DeleteGroups(); }
    void AssignCopy(const cBase*) override {}
};
cDEFINE_TYPE(bModelSet, cFactory, 0xF0B10001u, "Bench Model Set", nullptr, nullptr, 4, 0);

int AddGroups(const cType** out) {
    out[0] = eMeshGroup::Type();
    out[1] = eAnimationClipGroup::Type();
    out[2] = eAnimationBlendNodeConfigGroup::Type();
    out[3] = eAnimationGroup::Type();
    return 4;
}

fixture::AnimationClipData Clip(int variant) {
    fixture::AnimationClipData c;
    c.length = (kFrames - 1) * kStep;
    c.frameDuration = kStep;
    c.frameCount = kFrames;
    c.positionScale = 1.0f / 64.0f;
    // The root moves and keeps its turn; every other node turns every frame.
    c.nodeFlags.push_back(0x81);
    for (int f = 0; f < kFrames; ++f) c.positions.push_back({static_cast<int16_t>(f * 8), 0, 0});
    c.rotations.push_back({0, 0, 0, 16384});
    for (int n = 1; n < kNodes; ++n) {
        c.nodeFlags.push_back(0xC0);
        for (int f = 0; f < kFrames; ++f) {
            const double half = (n * 3 + f * (variant + 1)) * M_PI / 720.0;
            c.rotations.push_back({static_cast<int16_t>(std::lround(std::sin(half) * 0.6 * 16384)),
                                   static_cast<int16_t>(std::lround(std::sin(half) * 0.8 * 16384)), 0,
                                   static_cast<int16_t>(std::lround(std::cos(half) * 16384))});
        }
    }
    return c;
}

fixture::ClipConfigData Config(int clip) {
    fixture::ClipConfigData c;
    c.clip = {fixture::kAnimationClipTypeId, {0xC1, static_cast<uint32_t>(clip)}};
    return c;
}

fixture::BlendNodeData Node(uint8_t type, uint8_t a, uint8_t b) {
    fixture::BlendNodeData n;
    n.inputs = {{type, a, 0.0f}, {type, b, 1.0f}};
    n.config = {kConfigType, {kConfigType, 1}};
    n.entry = 0x00010000u;
    return n;
}

struct Scene {
    Scene() {
        pool.SetValue(eVideo::GetVideoPoolId(), &video);
        set = static_cast<bModelSet*>(bModelSet::New(&pool, nullptr));
        set->CreateGroups(false, false, false, AddGroups);
        pool.SetFactory(set);
        eAnimation::Initialize();

        fixture::DynamicMeshData m;
        for (int i = 0; i < kNodes; ++i) {
            m.nodes.push_back({i == 0 ? -1 : (i - 1) / 2, fixture::IdentityFrame(0.0f, 0.1f, 0.0f),
                               "n" + std::to_string(i)});
            m.nodeOrder.push_back(i);
        }
        Read<eDynamicMesh>(cGUID(kMeshType, 1), [&](fixture::DataFileWriter& w) { fixture::WriteDynamicMesh(w, m); });
        for (int c = 0; c < 4; ++c)
            Read<eAnimationClip>(cGUID(0xC1, c), [&](fixture::DataFileWriter& w) {
                fixture::WriteAnimationClip(w, Clip(c));
            });
        fixture::BlendNodeConfigData config;
        fixture::BlendNodeEntryData entry;
        entry.subHandle = 0x00010000u;
        entry.defaultWeight = 0.5f;
        config.entries = {entry};
        Read<eAnimationBlendNodeConfig>(cGUID(kConfigType, 1),
                                        [&](fixture::DataFileWriter& w) { fixture::WriteBlendNodeConfig(w, config); });

        for (int a = 0; a < 2; ++a) {
            fixture::AnimationData d;
            d.clipConfigs = {Config(a)};
            plain[a] = Read<eAnimation>(cGUID(0xA1, a), [&](fixture::DataFileWriter& w) { fixture::WriteAnimation(w, d); });
        }
        fixture::AnimationData t;
        t.clipConfigs = {Config(0), Config(1), Config(2), Config(3)};
        t.blendNodes = {Node(1, 1, 2), Node(0, 0, 1), Node(0, 2, 3)};
        t.rootBlendNode = 0;
        tree = Read<eAnimation>(cGUID(0xA1, 2), [&](fixture::DataFileWriter& w) { fixture::WriteAnimation(w, t); });

        fixture::DynamicModelTemplateData d;
        d.mesh = {kMeshType, 1};
        d.secondaryControllers = 1;
        d.blendNodeConfigs = {{kConfigType, 1}};
        tmpl = static_cast<eDynamicModelTemplate*>(eDynamicModelTemplate::New(&pool, nullptr));
        Open([&](fixture::DataFileWriter& w) { fixture::WriteDynamicModelTemplate(w, d); });
        tmpl->Read(file, &pool);

        for (int i = 0; i < kModels; ++i) {
            eDynamicModel* model = static_cast<eDynamicModel*>(eDynamicModel::New(&pool, nullptr));
            model->SetTemplate(tmpl);
            model->Reset(&pool, true);
            models.push_back(model);
        }
    }
    ~Scene() {
        for (eDynamicModel* m : models) delete m;
        delete tmpl;
        file.Close(false);
        pool.SetFactory(nullptr);
        delete set;
    }

    template <typename F>
    void Open(F write) {
        fixture::DataFileWriter w;
        write(w);
        file.Close(false);
        disc.Write("b.dat", w.Finish());
        file.Open("b.dat");
    }
    template <typename T, typename F>
    T* Read(const cGUID& guid, F write) {
        T* object = static_cast<T*>(set->FindGroup(T::Type())->CreateObject(T::Type(), guid, &pool, false, false));
        Open(write);
        object->Read(file, &pool);
        return object;
    }

    // Every fifth frame a new play on both controllers, so that two states are
    // always cross-fading (a fade takes 100 ticks).
    void Frame(int frame) {
        const bool play = frame % 5 == 0;
        const int turn = (frame / 5) % 2;
        for (eDynamicModel* m : models) {
            if (play) {
                m->PlayAnimation(0, plain[turn], -1.0f);
                m->PlayAnimation(1, turn ? tree : plain[0], -1.0f);
            }
            m->Update(cTimeValue(kStep), cTimeValue(kStep));
        }
    }

    fixture::DiscFolder disc;
    cDynamicMemPool pool{"BenchModels", 1u << 24, 0, 1.0f};
    cDynamicMemPool video{"BenchModelsVideo", 1u << 20, 0, 1.0f};
    eConfigBase config{nullptr};
    bModelSet* set = nullptr;
    cFile file;
    eAnimation* plain[2] = {nullptr, nullptr};
    eAnimation* tree = nullptr;
    eDynamicModelTemplate* tmpl = nullptr;
    std::vector<eDynamicModel*> models;
};

void BM_UpdateModels(benchmark::State& state) {
    Scene scene;
    int frame = 0;
    for (auto _ : state) scene.Frame(frame++);
    // Items are model updates: one over items_per_second is the time of one.
    state.SetItemsProcessed(state.iterations() * kModels);
}
BENCHMARK(BM_UpdateModels)->Unit(benchmark::kMicrosecond);

}  // namespace
