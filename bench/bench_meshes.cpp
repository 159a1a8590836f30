// Meshes: skinning 10,000 vertices spread over the four influence groups, and the
// tree cull of a static model of 1,000 nodes and 4,000 triangle groups seen half,
// without a view and with one whose render bin takes every draw info.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "core/cManager.h"
#include "core/cMemPool.h"
#include "math/mFrustum.h"
#include "math/mMatrix4.h"
#include "platform/eConfigWii.h"
#include "render/eCamera.h"
#include "render/eDrawContext.h"
#include "render/eMaterial.h"
#include "render/eMaterialType.h"
#include "render/eRenderPass.h"
#include "render/eRenderer.h"
#include "render/eRendererConfig.h"
#include "platform/eViewport.h"
#include "scene/eDynamicMesh.h"
#include "scene/eStaticMesh.h"
#include "scene/eStaticModel.h"
#include "scene/eStaticModelTemplate.h"

namespace {

// Times vertex skinning and the visibility walk through a static model's tree. The skinning
// benchmark needs plain arrays alone, whereas both cull benchmarks build a StaticScene, which sets
// up the draw context and renderer configuration, a material chain, a renderer with one bin, and a
// mesh whose tree is filled in by hand. They make the same CullTree call under a new id each pass;
// the second first opens a view, so that visible groups also end up as draw infos. A benchmark's
// draw context is declared after its scene and so is destroyed first, before the scene shuts the
// draw-context system down.
constexpr int kSkinVertices = 10000;
constexpr int kNodes = 1000;
constexpr int kGroupsPerNode = 4;

void BM_Skin(benchmark::State& state) {
    std::mt19937 random(5);
    // Bone numbers run from 0 to 31 to match the 32 matrices. A weight is at most 85, so three of
    // them add up to at most 255 and stay within the range of a byte.
    std::uniform_int_distribution<int> coordinate(-2000, 2000), bone(0, 31), weight(0, 85);
    std::vector<mMatrix4> bones(32);
    for (int i = 0; i < 32; ++i) {
        const float a = 0.1f * static_cast<float>(i);
        // These bones translate without turning. The largest offset, 6.2 for bone 31, is about
        // 6349 at a scale of 1024; with a coordinate of 2000 added it is still far inside the
        // range of an int16_t.
        bones[i] = mMatrix4(mOCS(mVec3(a, -a, 2.0f * a), mBasis(mVec3(1, 0, 0), mVec3(0, 1, 0), mVec3(0, 0, 1))));
    }
    // A quarter in each group; one-influence runs of ten.
    const int16_t counts[4] = {kSkinVertices / 4, kSkinVertices / 4, kSkinVertices / 4, kSkinVertices / 4};
    std::vector<eDynamicMeshSkinVertex> vertices(kSkinVertices);
    for (int i = 0; i < kSkinVertices; ++i) {
        eDynamicMeshSkinVertex& v = vertices[i];
        for (int c = 0; c < 3; ++c) v.position[c] = static_cast<int16_t>(coordinate(random));
        v.normal[2] = 64;
        v.bone0 = static_cast<uint8_t>(bone(random));
        v.bone1 = static_cast<uint8_t>(bone(random));
        v.bone2 = static_cast<uint8_t>(bone(random));
        v.bone3 = static_cast<uint8_t>(bone(random));
        for (int c = 0; c < 3; ++c) v.weights[c] = static_cast<uint8_t>(weight(random));
        // In the first quarter every tenth vertex opens a run: its weights are cleared and bone3
        // holds the run length in place of a bone number. That makes 250 runs over 2,500 vertices.
        if (i < counts[0] && i % 10 == 0) {
            v.weights[0] = v.weights[1] = v.weights[2] = 0;
            v.bone3 = 10;
        }
    }
    std::vector<int16_t> positions(3 * kSkinVertices);
    std::vector<int8_t> normals(3 * kSkinVertices);
    for (auto _ : state) {
        eDynamicMesh::Skin(vertices.data(), counts, bones.data(), 32, 1.0f / 1024.0f, 1024.0f, positions.data(),
                           normals.data());
        benchmark::DoNotOptimize(positions.data());
    }
    // Dividing by 1000 turns the rate per second that kIsRate yields into one per millisecond.
    state.counters["vertices/ms"] = benchmark::Counter(static_cast<double>(state.iterations()) * kSkinVertices / 1000.0,
                                                       benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Skin)->MinTime(0.5);

// A full binary tree of 1,000 nodes over a 200 m square (children of node i at 2i + 1
// and 2i + 2), four groups per node, all of one material; the view sees the half with
// x >= 0. A renderer's one bin takes that material's type.
struct StaticScene {
    StaticScene() : pool("BenchMeshes", 8u << 20, 0, 1.0f) {
        eDrawContext::Initialize();
        // A configuration of one render pass, for the material's shader table.
        {
            eConfigWii engine(nullptr);  // sizes the configuration's pools
            eRendererConfig::s_pRendererConfig = eRendererConfig::Create();
        }
        // The configuration's pass table must hold this pass before RebuildShaders runs below, as
        // the material's shader table is made for the configured passes.
        pass = Register(static_cast<eRenderPass*>(eRenderPass::New(&pool, nullptr)));
        pass->SetIndex(0);
        eRendererConfig::s_pRendererConfig->m_renderPasses.SetSize(1, cHandleT<eRenderPass>(pass));
        type = Register(static_cast<eMaterialType*>(eMaterialType::New(&pool, nullptr)));
        materialTemplate = Register(static_cast<eMaterialTemplate*>(eMaterialTemplate::New(&pool, nullptr)));
        // The type is set before the shaders are rebuilt, and the bin below is given the same type
        // and pass, so that the bin takes this material's draws.
        materialTemplate->m_materialType = cHandleT<eMaterialType>(type);
        materialTemplate->RebuildShaders(&pool);
        material = Register(static_cast<eMaterial*>(eMaterial::New(&pool, nullptr)));
        material->m_template = cHandleT<eMaterialTemplate>(materialTemplate);
        set = Register(static_cast<eMaterialSet*>(eMaterialSet::New(&pool, nullptr)));
        set->m_materials.SetSize(1, cHandleT<eMaterial>(material));
        renderer = Register(static_cast<eRenderer*>(eRenderer::New(&pool, nullptr)));
        eRenderBin* bin = static_cast<eRenderBin*>(eRenderBin::New(&pool, renderer));
        bin->Set(cHandleT<eMaterialType>(type), cHandleT<eRenderPass>(pass), cHandleT<eMaterialLayer>(), 0);
        renderer->AddEntry(bin);

        mesh = Register(static_cast<eStaticMesh*>(eStaticMesh::New(&pool, nullptr)));
        mesh->SetNumMaterialSlots(1);
        eStaticMeshVisTree& tree = mesh->GetVisTree();
        tree.nodes.SetSize(kNodes, eStaticMeshVisNode{});
        tree.nodeBoxes.SetSize(kNodes, mBox());
        tree.groupWords.SetSize(kNodes * kGroupsPerNode, static_cast<uint16_t>(0x8000));
        tree.groupBoxes.SetSize(kNodes * kGroupsPerNode, mBox());
        std::mt19937 random(9);
        std::uniform_real_distribution<float> place(-100.0f, 100.0f);
        // Runs from the last node to the first, because a node's box takes in the boxes of its
        // children, and these have higher indices and must be finished already.
        for (int i = kNodes - 1; i >= 0; --i) {
            eStaticMeshVisNode& n = tree.nodes[i];
            n.firstGroup = static_cast<uint16_t>(i * kGroupsPerNode);
            n.groupCount = kGroupsPerNode;
            mBox box;
            box.SetEmpty();
            for (int g = 0; g < kGroupsPerNode; ++g) {
                // Groups fall anywhere in the square whatever their node, so the boxes of nodes
                // near the root reach across x = 0 and the walk has to go down to decide.
                const mVec3 c(place(random), place(random), 0.0f);
                mBox& gb = tree.groupBoxes[i * kGroupsPerNode + g];
                gb.Set(c - mVec3(1, 1, 1), c + mVec3(1, 1, 1));
                box.Extend(gb);
            }
            const int first = 2 * i + 1;
            if (first < kNodes) {
                // The word stores the first child's index; the second child is the node after it
                // and needs a flag alone. Node 0 has children 1 and 2, node 499 has 999 alone, and
                // from node 500 on there are none.
                n.childWord = eStaticMeshVisNode::kFirstChild | static_cast<uint32_t>(first);
                box.Extend(tree.nodeBoxes[first]);
                if (first + 1 < kNodes) {
                    n.childWord |= eStaticMeshVisNode::kSecondChild;
                    box.Extend(tree.nodeBoxes[first + 1]);
                }
            }
            tree.nodeBoxes[i] = box;
        }
        tmpl = static_cast<eStaticModelTemplate*>(eStaticModelTemplate::New(&pool, nullptr));
        tmpl->SetMesh(mesh);
        tmpl->SetMaterialSet(set);
        model = static_cast<eStaticModel*>(eStaticModel::New(&pool, nullptr));
        model->SetTemplate(tmpl);
        model->Reset(&pool, true);
        model->CopyUpdateToDrawState();
        // The limits of 1000 reach well past the square's 100; the range starting at 0 is what
        // cuts the square in half.
        frustum.SetOrtho(-1000.0f, 1000.0f, 0.0f, 1000.0f, 1000.0f, -1000.0f);
    }
    // Deletes users before what they use: the model, then its template, then the mesh, and the
    // materials from the set down to the type. The two systems shut down after that, and the pool
    // goes last, being the first member.
    ~StaticScene() {
        delete model;
        delete tmpl;
        delete mesh;
        delete renderer;
        delete pass;
        delete set;
        delete material;
        delete materialTemplate;
        delete type;
        eRendererConfig::Uninitialize();
        eDrawContext::Uninitialize();
    }
    // Gives the object a GUID of its own before adding it to the manager. The counter is raised
    // first, so numbers start at 1.
    template <typename T>
    T* Register(T* object) {
        object->SetGUID(cGUID(0xBE, ++guids));
        cManager::Add(object);
        return object;
    }
    // A fresh frame with one view of the renderer, its groups current for culling.
    void View(eDrawContext& dc) const {
        dc.Reset(1, 0x3000);
        dc.AddPrimaryCull(cHandleT<eRenderer>(renderer), camera, eViewport(0, 0, 640, 480), camera.GetWorldFrustum(),
                          mVec3(0, 0, 0), false, 1, 1, nullptr, 0, nullptr, nullptr, 0, 0);
        // Without a world the cull only makes the view's groups current.
        dc.Cull(false, 0.0f, -1);
    }

    cDynamicMemPool pool;
    uint32_t guids = 0;
    eCamera camera{0};
    eMaterialType* type;
    eMaterialTemplate* materialTemplate;
    eMaterial* material;
    eMaterialSet* set;
    eRenderPass* pass;
    eRenderer* renderer;
    eStaticMesh* mesh;
    eStaticModelTemplate* tmpl;
    eStaticModel* model;
    mFrustum frustum;
};

void BM_StaticModelCull(benchmark::State& state) {
    StaticScene scene;
    eDrawContext dc;
    eCamera camera;
    unsigned int cullId = 0;
    for (auto _ : state) {
        // The id is raised before each call, so the first pass uses 1 and no pass repeats the id
        // of the one before.
        scene.model->CullTree(dc, camera, ++cullId, scene.frustum, mFrustum::kVisible, 2, 1.0f);
        benchmark::DoNotOptimize(scene.model->GetGroupCullId(0));
    }
    // Counts all 4,000 groups of the model, those rejected with their node included.
    state.counters["groups/ms"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kNodes * kGroupsPerNode / 1000.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_StaticModelCull)->MinTime(0.5);

// Each pass a new frame: the view's reset and the infos of the visible half (about
// 2,000 groups).
void BM_StaticModelCullAndQueue(benchmark::State& state) {
    StaticScene scene;
    eDrawContext dc;
    eCamera camera;
    unsigned int cullId = 0;
    int queued = 0;
    for (auto _ : state) {
        scene.View(dc);
        scene.model->CullTree(dc, camera, ++cullId, scene.frustum, mFrustum::kVisible, 2, 1.0f);
        queued = dc.GetNumDrawInfos();
    }
    // Without infos the loop would have timed the same work as the benchmark without a view, so
    // the run is reported as failed.
    if (queued == 0) state.SkipWithError("the view took no infos");
    state.counters["groups/ms"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kNodes * kGroupsPerNode / 1000.0, benchmark::Counter::kIsRate);
    // Uses the info count of the last pass for every pass, which holds because neither the model
    // nor the view changes.
    state.counters["infos/ms"] = benchmark::Counter(static_cast<double>(state.iterations()) * queued / 1000.0,
                                                    benchmark::Counter::kIsRate);
}
BENCHMARK(BM_StaticModelCullAndQueue)->MinTime(0.5);

}  // namespace
