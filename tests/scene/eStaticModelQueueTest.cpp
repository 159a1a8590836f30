// Static models queue draw infos through the draw context: one per visible group
// with its (node << 16) | i word, one more per extra material, each group once per
// cull however many views reach it.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "core/cManager.h"
#include "math/mFrustum.h"
#include "render/eRenderEntry.h"
#include "scene/eStaticMesh.h"
#include "scene/eStaticModel.h"
#include "scene/eStaticModelTemplate.h"
#include "tests/render/MaterialDataFixture.h"

namespace {

// Hand-built scene for queue checks: a renderer with a single bin, a set of two materials and a
// mesh tree of two nodes. CullTree puts infos into the context's current view, and InfosOf reads
// them back from there.
class eStaticModelQueueTest : public MaterialDataFixture {
protected:
    void SetUp() override {
        MaterialDataFixture::SetUp();
        config = LoadPasses(1);
        ASSERT_NE(config, nullptr);
        ASSERT_TRUE(eDrawContext::Initialize());
        // Made after the module gives "CameraBins" its memory, gone before it takes it back.
        context.emplace();
        type = Create<eMaterialType>(5);
        eMaterialTemplate* t = Create<eMaterialTemplate>(6);
        t->m_materialType = cHandleT<eMaterialType>(type);
        t->RebuildShaders(cMemPool::GetPoolFromPtr(t));
        for (uint32_t i = 0; i < 3; ++i) {
            // The three materials share one template and so one material type, the type the bin is
            // set up with below.
            materials[i] = Create<eMaterial>(10 + i);
            materials[i]->m_template = cHandleT<eMaterialTemplate>(t);
        }
        // Material 1 draws again with material 2 as its extra layer.
        materials[1]->m_extraMaterials.SetSize(2, cHandleT<eMaterial>());
        // Entry 0 stays a null handle. The tests expect a single extra info for material 1, which
        // comes from this entry.
        materials[1]->m_extraMaterials[1] = cHandleT<eMaterial>(materials[2]);
        set = Create<eMaterialSet>(20);
        set->m_materials.SetSize(2, cHandleT<eMaterial>());
        set->m_materials[0] = cHandleT<eMaterial>(materials[0]);
        set->m_materials[1] = cHandleT<eMaterial>(materials[1]);

        renderer = Create<eRenderer>(7);
        eRenderBin* bin = static_cast<eRenderBin*>(eRenderBin::New(cMemPool::GetPoolFromPtr(renderer), renderer));
        // This is the renderer's one bin, so InfosOf needs to look at group 0 of a view and no
        // further.
        bin->Set(cHandleT<eMaterialType>(type), cHandleT<eRenderPass>(Find<eRenderPass>(kPassBase)),
                 cHandleT<eMaterialLayer>(), 0);
        renderer->AddEntry(bin);

        // Root with groups 0 (material 0) and 1 (material 1); one child with group 2
        // (material 5, past the set).
        mesh = static_cast<eStaticMesh*>(eStaticMesh::New(&pool, nullptr));
        mesh->SetGUID(cGUID(20, 0x77));
        ASSERT_TRUE(cManager::Add(mesh));
        mesh->SetNumMaterialSlots(2);
        // The culling tables are filled in directly instead of being read from a file. No vertex
        // data is set, as no test of this fixture draws.
        eStaticMeshVisTree& tree = mesh->GetVisTree();
        const mBox box(mVec3(-1, -1, -1), mVec3(1, 1, 1));
        tree.nodes.SetSize(2, eStaticMeshVisNode{});
        // A node holds its first group, its group count and a child word. The root has groups 0
        // and 1 and its first child at index 1; node 1 has group 2 and no child.
        tree.nodes[0] = {0, 2, eStaticMeshVisNode::kFirstChild | 1u};
        tree.nodes[1] = {2, 1, 0};
        tree.nodeBoxes.SetSize(2, box);
        // The top bit of a group word marks the group as drawn and the low bits give its material,
        // so 0x8005 is a drawn group with material 5.
        tree.groupWords.SetSize(3, static_cast<uint16_t>(0x8000));
        tree.groupWords[1] = 0x8001;
        tree.groupWords[2] = 0x8005;
        tree.groupBoxes.SetSize(3, box);
        tmpl = static_cast<eStaticModelTemplate*>(eStaticModelTemplate::New(&pool, nullptr));
        tmpl->SetMesh(mesh);
        tmpl->SetMaterialSet(set);
        model = static_cast<eStaticModel*>(eStaticModel::New(&pool, nullptr));
        model->SetTemplate(tmpl);
        model->Reset(&pool, true);
        model->CopyUpdateToDrawState();
        // The boxes reach 1 unit from the origin and the frustum 100, so no group is lost to
        // clipping and the counts depend on materials and marks.
        frustum.SetOrtho(-100.0f, 100.0f, -100.0f, 100.0f, 100.0f, -100.0f);
    }
    void TearDown() override {
        // Users go before what they use: the model, then its template, then the mesh.
        delete model;
        delete tmpl;
        delete mesh;
        context.reset();
        eDrawContext::Uninitialize();
        MaterialDataFixture::TearDown();
    }
    template <typename T>
    T* Create(uint32_t n) {
        return static_cast<T*>(config->CreateObject(T::Type(), G(n), false, 0, false));
    }
    // Views of the renderer, the last current for culling.
    void Views(int count) {
        eDrawContext& dc = *context;
        dc.Reset(1, 0x3000);
        // View i is primary cull i. After Views(2) the walks therefore queue into view 1.
        for (int i = 0; i < count; ++i)
            dc.AddPrimaryCull(cHandleT<eRenderer>(renderer), camera, camera.GetViewport(), camera.GetWorldFrustum(),
                              camera.GetPosition(), false, 1, 1, nullptr, 0, nullptr, nullptr, 0, 0);
        dc.Cull(false, 0.0f, 0);
    }
    struct Queued {
        const eMaterial* material;
        unsigned int index;
        // The two infos of group 1 have the same index, so the material pointer is needed to give
        // them a definite order.
        bool operator<(const Queued& o) const {
            return index != o.index ? index < o.index : material < o.material;
        }
        bool operator==(const Queued& o) const { return material == o.material && index == o.index; }
    };
    // Follows the next links of the view's list and sorts the result, so that tests compare
    // contents and not queue order.
    std::vector<Queued> InfosOf(int view) const {
        std::vector<Queued> out;
        for (const eDrawContext::eInfo* i = context->GetPrimaryCull(view)->groups[0]->first; i; i = i->next)
            out.push_back({i->material, i->index});
        std::sort(out.begin(), out.end());
        return out;
    }

    // A member, so it is still there when TearDown deletes the mesh, template and model made from
    // it.
    cDynamicMemPool pool{"StaticQueue", 1u << 16, 0, 1.0f};
    eRendererConfig* config = nullptr;
    eMaterialType* type = nullptr;
    eMaterial* materials[3] = {};
    eMaterialSet* set = nullptr;
    eRenderer* renderer = nullptr;
    eStaticMesh* mesh = nullptr;
    eStaticModelTemplate* tmpl = nullptr;
    eStaticModel* model = nullptr;
    std::optional<eDrawContext> context;
    eCamera camera{0};
    mFrustum frustum;
};

TEST_F(eStaticModelQueueTest, InfosCarryNodeAndGroupWithOneMorePerExtraMaterial) {
    Views(1);
    model->CullTree(*context, camera, 3, frustum, mFrustum::kVisible, 2, 1.0f);
    // Group 2 names material 5 of a set of two: nothing queued, but it counts as done.
    const std::vector<Queued> expected = {{materials[0], 0x00000u}, {materials[1], 0x00001u}, {materials[2], 0x00001u}};
    // Sorted with the operator InfosOf uses, because the addresses of materials 1 and 2 decide
    // which of their infos comes first.
    std::vector<Queued> sorted = expected;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(InfosOf(0), sorted);
    EXPECT_EQ(model->GetGroupCullId(2), 3u);
    // With group 2 done, node 1 has no group left open and is marked as well.
    EXPECT_EQ(model->GetNodeCullId(1), 3u);
}

TEST_F(eStaticModelQueueTest, AGroupIsQueuedOncePerCullAcrossViews) {
    Views(2);
    // Queues three infos: group 0, group 1 and the extra layer of group 1. The repeat below has
    // the same cull id and finds the marks already set.
    model->CullTree(*context, camera, 4, frustum, mFrustum::kVisible, 2, 1.0f);
    model->CullTree(*context, camera, 4, frustum, mFrustum::kVisible, 2, 1.0f);
    EXPECT_EQ(InfosOf(1).size(), 3u) << "the second walk of the same cull adds nothing";
    // Id 5 differs from the marks left by id 4. The view is not reset in between, so the new infos
    // join the old ones: 3 + 3 = 6.
    model->CullTree(*context, camera, 5, frustum, mFrustum::kVisible, 2, 1.0f);
    EXPECT_EQ(InfosOf(1).size(), 6u) << "a new cull queues again";
}

TEST_F(eStaticModelQueueTest, ResetTakesTheSetsCullFlags) {
    EXPECT_EQ(model->GetCullFlags(), set->GetCullFlags());
    // Without this check the comparison above would also pass if both flag words were zero.
    EXPECT_NE(model->GetCullFlags(), 0u);
}

}  // namespace
