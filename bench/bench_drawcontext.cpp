// The draw context's lists: queuing 5,000 draw infos into the 16 info groups of a
// view and sorting them with the list's own stable merge sort, beside the standard
// library's stable_sort of the same records in arrays by the same comparison; and
// the copy to draw state of 10,000 moved geoms.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "core/cManager.h"
#include "core/cMemPool.h"
#include "render/eDrawContext.h"
#include "render/eMaterialType.h"
#include "render/eRenderPass.h"
#include "render/eRenderer.h"
#include "scene/eGeom.h"
#include "scene/eGeomTemplate.h"
#include "scene/eWorld.h"

namespace {

// Measures three steps of a frame on synthetic data: queuing draw infos, sorting them, and copying
// moved geoms to their draw state. A scene prepares a renderer, geoms and a fixed random set of
// infos, and its Queue method replays that set into a draw context. The sorting benchmarks queue
// once and record each group's order, then restore that order with the clock stopped before each
// pass, so the list sort and the array sort start from equal input. The last benchmark needs no
// renderer and works on a world of its own.
constexpr int kInfos = 5000;
constexpr int kGroups = 16;
constexpr int kGeoms = 200;
constexpr int kTemplates = 8;
constexpr int kMovedGeoms = 10000;

// The overrides are empty: these geoms are only pointed to by infos or moved in a world, so no
// culling or drawing work enters the figures.
class BenchGeom : public eStaticGeom {
public:
    explicit BenchGeom(cBase* owner) : eStaticGeom(owner) {}
    void AssignCopy(const cBase*) override {}
    void Cull(eDrawContext&, const eCamera&, unsigned int, const eViewport&, const mFrustum&, unsigned int,
              unsigned int) const override {}
    void Draw(eDrawContext&, const eCamera&, const eDrawContext::eInfo&, const eDrawContext::eState&) const override {}
};

// Gives the geoms a template to point to. It names no instance type because the geoms are created
// directly with new.
class BenchTemplate : public eStaticGeomTemplate {
public:
    explicit BenchTemplate(cBase* owner) : eStaticGeomTemplate(owner) {}
    void AssignCopy(const cBase*) override {}
    const cType* GetInstanceType() const override { return nullptr; }
};

// A view of a renderer with 16 bins, each with a material type of its own, and the
// geoms whose infos they take.
struct Scene {
    // A pool of 4 MiB. It is a member, so it is destroyed after the destructor's body has deleted
    // the objects allocated from it.
    Scene() : pool("BenchDrawContext", 1u << 22, 0, 1.0f) {
        eDrawContext::Initialize();
        renderer = static_cast<eRenderer*>(eRenderer::New(&pool, nullptr));
        Register(renderer);
        eRenderBuffer* buffer = static_cast<eRenderBuffer*>(eRenderBuffer::New(&pool, renderer));
        // The same key as the output key given to each bin below.
        buffer->SetKey(1);
        renderer->AddBuffer(buffer);
        pass = static_cast<eRenderPass*>(eRenderPass::New(&pool, nullptr));
        Register(pass);
        pass->SetIndex(0);
        for (int i = 0; i < kGroups; ++i) {
            // One material type for each bin, so the 16 bins do not share a type.
            types.push_back(static_cast<eMaterialType*>(eMaterialType::New(&pool, nullptr)));
            Register(types.back());
            eRenderBin* bin = static_cast<eRenderBin*>(eRenderBin::New(&pool, renderer));
            bin->Set(cHandleT<eMaterialType>(types.back()), cHandleT<eRenderPass>(pass), cHandleT<eMaterialLayer>(),
                     0);
            bin->SetOutputKey(1);
            renderer->AddEntry(bin);
        }
        for (int i = 0; i < kTemplates; ++i) templates.push_back(new (&pool, __FILE__, __LINE__) BenchTemplate(nullptr));
        for (int i = 0; i < kGeoms; ++i) {
            geoms.push_back(new (&pool, __FILE__, __LINE__) BenchGeom(nullptr));
            // Geoms take the templates in turn, so each of the 8 templates serves 25 of the 200
            // geoms.
            geoms.back()->SetTemplate(templates[static_cast<size_t>(i % kTemplates)]);
        }
        // Infos as models and effects queue them: mostly opaque, some blended and
        // sorted by distance, a few formats, about fifty materials.
        std::mt19937 random(20);
        // Drawn from a fixed seed and stored, so every scene queues the same infos and the random
        // numbers cost no timed work.
        for (int i = 0; i < kInfos; ++i) {
            Queued q;
            // Spreads the infos over the groups, about 312 in each.
            q.type = static_cast<int>(random() % kGroups);
            // One value in ten gives a blended info, one gives an opaque info with a sort flag of
            // its own, and the other eight give opaque infos with no flag.
            const unsigned int kind = random() % 10;
            q.sortFlags = kind == 0 ? 0x4000u : (kind == 1 ? 0x2u : 0u);
            q.blend = kind == 0 ? eMaterialRenderState::kBlendAlpha : eMaterialRenderState::kBlendOpaque;
            q.pixelFormat = static_cast<int>(random() % 3);
            q.vertexFormat = static_cast<int>(random() % 2);
            q.geom = geoms[random() % kGeoms];
            q.index = random() % 4;
            // Quarter steps from 0 to 249.75. There are only 1,000 values for 5,000 infos, so
            // equal distances occur.
            q.distance = static_cast<float>(random() % 1000) * 0.25f;
            queued.push_back(q);
        }
    }
    // Geoms are deleted before the templates they point to, and the draw context is shut down
    // last, as it was started first.
    ~Scene() {
        for (BenchGeom* g : geoms) delete g;
        for (BenchTemplate* t : templates) delete t;
        for (eMaterialType* t : types) delete t;
        delete pass;
        delete renderer;
        eDrawContext::Uninitialize();
    }
    // The counter is raised before use, so GUIDs start at 1 and differ within a scene. Each scene
    // starts again at 1, which works because a benchmark's scene is gone before the next one is
    // built.
    void Register(cObject* o) {
        o->SetGUID(cGUID(0xBE, ++guids));
        cManager::Add(o);
    }

    // Reset, one view, and every info queued into its group.
    void Queue(eDrawContext& dc) const {
        dc.Reset(1, 0x3000);
        dc.AddPrimaryCull(cHandleT<eRenderer>(renderer), camera, eViewport(0, 0, 640, 480), camera.GetWorldFrustum(),
                          mVec3(0, 0, 0), false, 1, 1, nullptr, 0, nullptr, nullptr, 0, 0);
        // The view's groups are made current as a cull of one geom does.
        dc.ResetCullGroups(0x3000);
        // Index 0 is the one view added above.
        eDrawContext::ePrimaryCull* view = dc.GetPrimaryCull(0);
        for (const Queued& q : queued)
            dc.AddInfoEx(view->groups[q.type], nullptr, nullptr, q.blend, 0, q.vertexFormat, 0, q.pixelFormat,
                         q.sortFlags, q.geom, q.index, nullptr, q.distance, 1.0f, 0x7F);
    }

    // The arguments of one AddInfoEx call, worked out in advance. The type is an index from 0 to
    // 15 into the view's groups.
    struct Queued {
        int type;
        unsigned int sortFlags;
        eMaterialRenderState::eBlendMode blend;
        int pixelFormat;
        int vertexFormat;
        const eGeom* geom;
        unsigned int index;
        float distance;
    };

    cDynamicMemPool pool;
    eCamera camera{0};
    eRenderer* renderer = nullptr;
    eRenderPass* pass = nullptr;
    std::vector<eMaterialType*> types;
    std::vector<BenchTemplate*> templates;
    std::vector<BenchGeom*> geoms;
    std::vector<Queued> queued;
    uint32_t guids = 0;
};

void BM_QueueInfos(benchmark::State& state) {
    Scene scene;
    eDrawContext dc;
    for (auto _ : state) {
        // The reset and the set-up of the view are timed along with the 5,000 infos.
        scene.Queue(dc);
        benchmark::DoNotOptimize(dc.GetNumDrawInfos());
    }
    state.SetItemsProcessed(state.iterations() * kInfos);
}
BENCHMARK(BM_QueueInfos);

// The groups' lists in their queued order, so every sort starts from the same lists.
struct QueuedLists {
    // Walks each group's list once and notes the order. The pointers belong to the draw context,
    // so it must not be queued again while this object is in use.
    explicit QueuedLists(eDrawContext& dc) {
        eDrawContext::ePrimaryCull* view = dc.GetPrimaryCull(0);
        for (int g = 0; g < kGroups; ++g) {
            groups.push_back(view->groups[g]);
            order.emplace_back();
            for (eDrawContext::eInfo* i = view->groups[g]->first; i; i = i->next) order.back().push_back(i);
        }
    }
    // Undoes a sort by rewriting each next pointer and each group's head from the noted order: for
    // a, b, c it links a to b, b to c, and ends at c. An empty group gets a null head.
    void Relink() {
        for (size_t g = 0; g < groups.size(); ++g) {
            std::vector<eDrawContext::eInfo*>& v = order[g];
            // Written as i + 1 < size because size - 1 would wrap around for an empty group.
            for (size_t i = 0; i + 1 < v.size(); ++i) v[i]->next = v[i + 1];
            if (!v.empty()) v.back()->next = nullptr;
            groups[g]->first = v.empty() ? nullptr : v[0];
        }
    }
    std::vector<eDrawContext::eInfoGroup*> groups;
    std::vector<std::vector<eDrawContext::eInfo*>> order;
};

void BM_SortInfoLists(benchmark::State& state) {
    Scene scene;
    eDrawContext dc;
    scene.Queue(dc);
    QueuedLists lists(dc);
    for (auto _ : state) {
        // Without the relink, every pass after the first would sort a list that is already in
        // order; the pause keeps its cost out of the figure.
        state.PauseTiming();
        lists.Relink();
        state.ResumeTiming();
        // Sorting changes which info comes first, so the returned head has to be stored back.
        for (eDrawContext::eInfoGroup* g : lists.groups) g->first = eDrawContext::SortInfoList(g->first);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kInfos);
}
BENCHMARK(BM_SortInfoLists);

void BM_StableSortInfoArrays(benchmark::State& state) {
    Scene scene;
    eDrawContext dc;
    scene.Queue(dc);
    QueuedLists lists(dc);
    // The first set keeps the records in queued order; the second is refilled from it and sorted
    // in each pass.
    std::vector<std::vector<eDrawContext::eInfo>> original, arrays;
    for (const std::vector<eDrawContext::eInfo*>& v : lists.order) {
        original.emplace_back();
        for (const eDrawContext::eInfo* i : v) original.back().push_back(*i);
    }
    for (auto _ : state) {
        state.PauseTiming();
        arrays = original;
        state.ResumeTiming();
        // Sorts group by group like the list version, but moves whole records where the list
        // version relinks them.
        for (std::vector<eDrawContext::eInfo>& a : arrays)
            std::stable_sort(a.begin(), a.end(), [](const eDrawContext::eInfo& x, const eDrawContext::eInfo& y) {
                return eDrawContext::InfoPrecedes(x, y);
            });
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kInfos);
}
BENCHMARK(BM_StableSortInfoArrays);

// 10,000 active geoms in a world, all moved each frame, then the copy step.
void BM_CopyMovedGeomsToDrawState(benchmark::State& state) {
    // 8 MiB for 10,000 geoms leaves about 838 bytes for each, including the pool's own overhead.
    cDynamicMemPool pool("BenchGeoms", 1u << 23, 0, 1.0f);
    eWorld world;
    std::vector<BenchGeom*> geoms;
    for (int i = 0; i < kMovedGeoms; ++i) {
        BenchGeom* g = new (&pool, __FILE__, __LINE__) BenchGeom(nullptr);
        g->SetVisVolume(mVec3(0, 0, 0), 1.0f);
        g->AddToWorld(&world);
        g->SetGeomFlagsOnOff(eGeom::kActive, 0);
        geoms.push_back(g);
    }
    // Clears the changes made by the set-up, so the first timed pass handles only its own moves.
    world.CleanGeomStateChangedList();
    float step = 0.0f;
    for (auto _ : state) {
        state.PauseTiming();
        // A new height on every pass gives each geom a transform that differs from its last one.
        step += 1.0f;
        for (int i = 0; i < kMovedGeoms; ++i) {
            mOCS f = mOCS::Identity();
            // Lays the geoms out in rows of 100: geom 4321 goes to x = 21, y = 43.
            f.position.Set(static_cast<float>(i % 100), static_cast<float>(i / 100), step);
            geoms[static_cast<size_t>(i)]->SetLocalToWorld(f);
        }
        state.ResumeTiming();
        world.CleanGeomStateChangedList();
    }
    state.SetItemsProcessed(state.iterations() * kMovedGeoms);
    // The geoms go while the world they were added to and the pool they came from still exist.
    for (BenchGeom* g : geoms) delete g;
}
BENCHMARK(BM_CopyMovedGeomsToDrawState);

}  // namespace
