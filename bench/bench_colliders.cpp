// Keyframed colliders: each frame ten moving models of 100 sphere colliders hand
// the new poses of their 1,000 colliders to their keyframed controllers, which
// derive each body's velocity from its motion. No peer library does this job; the
// figure to read is microseconds per collider update.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/cFactory.h"
#include "core/cFile.h"
#include "core/cGroup.h"
#include "core/cMemPool.h"
#include "platform/eConfigBase.h"
#include "platform/eVideo.h"
#include "scene/eDynamicMesh.h"
#include "scene/eDynamicModel.h"
#include "scene/eDynamicModelTemplate.h"
#include "scene/eMesh.h"
#include "tests/support/DiscFolder.h"
#include "tools/lib/MeshWriter.h"
#include "tools/lib/ModelTemplateWriter.h"
#include "tools/lib/ShapeWriter.h"

namespace {

constexpr int kModels = 10;
constexpr int kCollidersPerModel = 100;
constexpr int kStep = 20;  // ticks a frame
// Used both in the GUID given to the mesh and in the template's reference to it; the two must
// agree for the template to find the mesh.
constexpr uint32_t kMeshType = 28;
constexpr uint32_t kSphereTypeId = 552;

// A minimal factory that owns the groups the scene needs. Its destructor deletes them, and with
// them the mesh that was created in the mesh group.
class bColliderSet : public cFactory {
    cDECLARE_TYPE(bColliderSet)
    explicit bColliderSet(cBase* owner) : cFactory(owner) {}
    ~bColliderSet() override { DeleteGroups(); }
    void AssignCopy(const cBase*) override {}
};
cDEFINE_TYPE(bColliderSet, cFactory, 0xF0B10002u, "Bench Collider Set", nullptr, nullptr, 4, 0);

// Callback for CreateGroups: it writes the wanted group types into the array and returns how many
// it wrote.
int AddGroups(const cType** out) {
    out[0] = eMeshGroup::Type();
    return 1;
}

// Builds everything the timed loop needs in order of dependence: the pool's factory, a mesh read
// from a written file, a template that names that mesh, then the models made from the template.
// Frame is the only part that is timed.
struct Scene {
    Scene() {
        pool.SetValue(eVideo::GetVideoPoolId(), &video);
        set = static_cast<bColliderSet*>(bColliderSet::New(&pool, nullptr));
        set->CreateGroups(false, false, false, AddGroups);
        // The destructor sets this back to null before it deletes the set, so the pool is never
        // left pointing at a deleted factory.
        pool.SetFactory(set);

        // Spheres on the root on a ring, so each model's motion moves every one.
        fixture::DynamicMeshData m;
        m.nodes.push_back({-1, fixture::IdentityFrame(), "root"});
        m.nodeOrder.push_back(0);
        for (int i = 0; i < kCollidersPerModel; ++i) {
            fixture::ShapeData s = fixture::PlainShapeData("c" + std::to_string(i), 0.25f);
            // Spaces the spheres evenly, 3.6 degrees apart, at distance 3 from the root: sphere 0
            // sits at (3, 0) and sphere 25, a quarter turn on, at about (0, 3).
            const double a = i * 2.0 * M_PI / kCollidersPerModel;
            s.position[0] = static_cast<float>(3.0 * std::cos(a));
            s.position[1] = static_cast<float>(3.0 * std::sin(a));
            // The shape is captured by value because the writer runs later, when the whole mesh is
            // written; by then the loop's own s is gone.
            m.shapes.push_back([s](fixture::DataFileWriter& w) {
                w.Object(kSphereTypeId).Begin(1);
                fixture::WriteShapeBlock(w, s);
                w.F32(0.25f).End();
            });
        }
        m.states.resize(1);
        auto* mesh = static_cast<eDynamicMesh*>(set->FindGroup(eDynamicMesh::Type())
                                                    ->CreateObject(eDynamicMesh::Type(), cGUID(kMeshType, 1), &pool,
                                                                   false, false));
        // Open leaves the file at the start of the freshly written data, so each Read must
        // directly follow its own Open.
        Open([&](fixture::DataFileWriter& w) { fixture::WriteDynamicMesh(w, m); });
        mesh->Read(file, &pool);

        fixture::DynamicModelTemplateData d;
        d.mesh = {kMeshType, 1};
        d.defaultController = fixture::KeyframedTemplateRecord(fixture::PhysicsTemplateData());
        tmpl = static_cast<eDynamicModelTemplate*>(eDynamicModelTemplate::New(&pool, nullptr));
        Open([&](fixture::DataFileWriter& w) { fixture::WriteDynamicModelTemplate(w, d); });
        tmpl->Read(file, &pool);

        for (int i = 0; i < kModels; ++i) {
            eDynamicModel* model = static_cast<eDynamicModel*>(eDynamicModel::New(&pool, nullptr));
            // The template goes in before Reset, which builds the model's state from it.
            model->SetTemplate(tmpl);
            model->Reset(&pool, true);
            models.push_back(model);
        }
    }
    ~Scene() {
        // Taken down in reverse of the build: models, then their template, then the set that holds
        // the mesh they share.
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
        // Both records use the one file name, so the earlier one is closed before its data is
        // overwritten and opened again.
        file.Close(false);
        disc.Write("b.dat", w.Finish());
        file.Open("b.dat");
    }

    // Every model turns and advances a little; its colliders follow.
    void Frame(int frame) {
        for (int i = 0; i < kModels; ++i) {
            eDynamicModel* model = models[static_cast<size_t>(i)];
            mOCS place;
            // The angle grows by 3 a frame and is offset by the model's index: model 2 in frame 1
            // is at 5. It wraps at 360.
            place.basis.SetAxisAngle(mVec3(0.0f, 0.0f, 1.0f), static_cast<float>((frame * 3 + i) % 360));
            // Models stand 10 apart and creep 0.05 a frame: model 2 in frame 50 is at 22.5. After
            // frame 99 the offset falls from 4.95 back to 0, so one frame in a hundred makes a
            // larger jump backwards.
            place.position.Set(static_cast<float>(i * 10) + 0.05f * static_cast<float>(frame % 100), 0.0f, 0.0f);
            // The new placement has to be set first, since UpdateColliders works out the collider
            // poses from it.
            model->SetLocalToWorld(place);
            model->UpdateColliders(model->GetMesh(), kStep, false, false);
        }
    }

    fixture::DiscFolder disc;
    cDynamicMemPool pool{"BenchColliders", 1u << 22, 0, 1.0f};
    cDynamicMemPool video{"BenchCollidersVideo", 1u << 20, 0, 1.0f};
    eConfigBase config{nullptr};
    bColliderSet* set = nullptr;
    cFile file;
    eDynamicModelTemplate* tmpl = nullptr;
    std::vector<eDynamicModel*> models;
};

void BM_KeyframedColliderUpdates(benchmark::State& state) {
    Scene scene;
    // Without this check a mesh that read badly would give a fast but empty loop. One model is
    // enough to test, as all ten share a template.
    if (scene.models[0]->GetNumColliderStates() != kCollidersPerModel) {
        state.SkipWithError("the models have no colliders");
        return;
    }
    int frame = 0;
    for (auto _ : state) scene.Frame(frame++);
    // Items are collider updates: one over items_per_second is the time of one.
    state.SetItemsProcessed(state.iterations() * kModels * kCollidersPerModel);
}
BENCHMARK(BM_KeyframedColliderUpdates)->Unit(benchmark::kMicrosecond);

}  // namespace
