// A map's frame as its visit runs it (messages, input and the game update, the
// simulation step, the draw-state copy, the draw of viewport 0 and the present), over
// an empty map and over one with 1,000 static models in view, single-threaded and
// pipelined with the map's render thread. The models share one mesh of one group and
// no materials: they are culled but queue nothing to draw. No peer library does this
// work; the figures stand alone.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "core/cManager.h"
#include "game/gcCamera.h"
#include "game/gcConfiguration.h"
#include "game/gcGame.h"
#include "game/gcInterfaceHooks.h"
#include "game/gcMap.h"
#include "platform/eConfigBase.h"
#include "platform/eVideo.h"
#include "render/eDrawContext.h"
#include "render/eRenderLoop.h"
#include "render/eRenderer.h"
#include "scene/eStaticMesh.h"
#include "scene/eStaticModel.h"
#include "scene/eStaticModelTemplate.h"
#include "scene/eWorld.h"
#include "tests/support/OneBinRenderer.h"
#include "tests/support/PlatformFixture.h"

namespace {

constexpr int kModels = 1000;

gcCamera* s_camera = nullptr;

struct MapScene {
    MapScene() {
        fixture::StartFrames(&frontEnd);
        gcConfiguration::Create();
        eDrawContext::Initialize();
        game = gcGame::Create();
        map = game ? game->CreateMap(cGUID(0, 0xB1), gcConfig::kPresetNoRegions) : nullptr;
        bin = std::make_unique<fixture::OneBinRenderer>(&pool, 0xB7);
        eDrawContext::SetCurrentRendererHandle(cHandleT<eRenderer>(bin->renderer));
        camera = std::make_unique<gcCamera>();
        const eViewport whole(0, 0, 640, 480);
        camera->GetUpdateCamera().SetViewport(&whole, true);
        camera->CopyUpdateToDrawState();
        s_camera = camera.get();
        gcInterfaceHooks::s_viewportCamera = [](int i) { return i == 0 ? s_camera : nullptr; };
        gcInterfaceHooks::s_viewportActive = [](int i) { return i == 0; };
        gcInterfaceHooks::s_viewportShowsWorld = [](int i) { return i == 0; };
        if (map) map->AddToWorld();
    }
    ~MapScene() {
        for (eStaticModel* m : models) delete m;
        delete tmpl;
        delete mesh;
        if (game) game->DeleteMap();
        delete game;
        eDrawContext::SetCurrentRendererHandle(cHandleT<eRenderer>());
        bin.reset();
        eDrawContext::Uninitialize();
        gcConfiguration::Uninitialize();
        fixture::StopFrames(frontEnd);
    }

    // 1,000 models of one box, 40 across and 25 up, 30 units ahead of the camera.
    void AddModels() {
        if (!models.empty() || !map) return;
        mesh = static_cast<eStaticMesh*>(eStaticMesh::New(&pool, nullptr));
        mesh->SetGUID(cGUID(0xB7, 0x10));
        cManager::Add(mesh);
        mesh->SetNumMaterialSlots(1);
        eStaticMeshVisTree& tree = mesh->GetVisTree();
        const mBox box(mVec3(-0.5f, -0.5f, -0.5f), mVec3(0.5f, 0.5f, 0.5f));
        tree.nodes.SetSize(1, eStaticMeshVisNode{});
        tree.nodes[0] = {0, 1, 0};
        tree.nodeBoxes.SetSize(1, box);
        tree.groupWords.SetSize(1, static_cast<uint16_t>(0x8000));
        tree.groupBoxes.SetSize(1, box);
        tmpl = static_cast<eStaticModelTemplate*>(eStaticModelTemplate::New(&pool, nullptr));
        tmpl->SetMesh(mesh);
        for (int i = 0; i < kModels; ++i) {
            auto* m = static_cast<eStaticModel*>(eStaticModel::New(&pool, nullptr));
            m->SetTemplate(tmpl);
            m->Reset(&pool, true);
            m->SetCullFlags(1);  // no material set names its cull flags
            m->SetVisVolume(mVec3(0, 0, 0), 0.87f);
            const float x = static_cast<float>(i % 40) - 19.5f, z = static_cast<float>(i / 40) - 12.0f;
            m->SetLocalToWorld(mOCS(mVec3(x, 30.0f, z), mBasis::Identity()));
            m->AddToWorld(map->GetWorld());
            m->SetGeomFlagsOnOff(eGeom::kActive, 0);
            models.push_back(m);
        }
        map->GetWorld()->CleanGeomStateChangedList();
    }

    eVideoPlatform::eFrontEnd frontEnd;
    cDynamicMemPool pool{"MapFrameBench", 1u << 20, 0, 1.0f};
    gcGame* game = nullptr;
    gcMap* map = nullptr;
    std::unique_ptr<fixture::OneBinRenderer> bin;
    std::unique_ptr<gcCamera> camera;
    eStaticMesh* mesh = nullptr;
    eStaticModelTemplate* tmpl = nullptr;
    std::vector<eStaticModel*> models;
};

MapScene& Scene() {
    static MapScene s_scene;
    return s_scene;
}

// One frame as the single-threaded visit runs it.
void SingleThreadedFrame(gcMap& map, cTimeValue t) {
    map.PreUpdate(t);
    map.Update(t);
    map.PostUpdate();
    eDrawContext dc;
    if (map.Draw(dc)) eVideo::Flip();
}

// One frame as the pipelined visit runs it: the last frame drawn on the render thread
// while this one updates.
void PipelinedFrame(gcMap& map, cTimeValue t) {
    eThreadedRenderLoopT<gcMap>& loop = gcMap::s_renderLoop;
    const bool draw = map.PreUpdate(t);
    if (draw) loop.Start();
    map.Update(t);
    if (draw) loop.WaitForFinish();
    map.PostUpdate();
    if (draw)
        eVideo::Flip();
    else
        eVideo::FlipCommon(t);
}

template <bool Pipelined>
void RunFrames(benchmark::State& state, bool withModels) {
    MapScene& s = Scene();
    if (!s.map) {
        state.SkipWithError("no map");
        return;
    }
    if (withModels) s.AddModels();
    const unsigned int active = eGeom::kActive;
    for (eStaticModel* m : s.models) m->SetGeomFlagsOnOff(withModels ? active : 0u, withModels ? 0u : active);
    s.map->GetWorld()->CleanGeomStateChangedList();
    const cTimeValue t = eConfigBase::s_updateTime;
    gcMap::s_renderLoop.SetOwner(s.map);
    // The priming frame of a pipelined visit.
    s.map->PreUpdate(t);
    s.map->Update(t);
    s.map->PostUpdate();
    for (auto _ : state) {
        if (Pipelined)
            PipelinedFrame(*s.map, t);
        else
            SingleThreadedFrame(*s.map, t);
    }
    eVideo::WaitForFinish();
    gcMap::s_renderLoop.SetOwner(nullptr);
    state.counters["models"] = withModels ? kModels : 0;
}

void BM_MapFrameEmptySingleThreaded(benchmark::State& state) { RunFrames<false>(state, false); }
void BM_MapFrameEmptyPipelined(benchmark::State& state) { RunFrames<true>(state, false); }
void BM_MapFrame1000StaticModelsSingleThreaded(benchmark::State& state) { RunFrames<false>(state, true); }
void BM_MapFrame1000StaticModelsPipelined(benchmark::State& state) { RunFrames<true>(state, true); }
BENCHMARK(BM_MapFrameEmptySingleThreaded)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MapFrameEmptyPipelined)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MapFrame1000StaticModelsSingleThreaded)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MapFrame1000StaticModelsPipelined)->Unit(benchmark::kMicrosecond);

}  // namespace
