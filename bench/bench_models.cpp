// Dynamic models: one frame's update of 100 models of 60 nodes, each with two
// controllers cross-fading two states, one of them a three-node blend tree over four
// clips; one frame's cull and draw of 50 skinned models (40 bones, 2,000 skin
// vertices) in two views into the graphics stand-in with capture off; ten moving
// models of 100 sphere colliders handing their 1,000 new poses to their keyframed
// controllers, at once or deferred and then integrated as a physics step does; and writing and reading one model's full state (two controllers of
// three states, 16 blend-node entries, one IK controller of three states). No peer
// library runs this model; the figures to read are microseconds per model, per
// collider update and per state written or read.
#include <benchmark/benchmark.h>

#include <cmath>
#include <optional>
#include <vector>

#include "core/cFactory.h"
#include "core/cFile.h"
#include "core/cGroup.h"
#include "collision/eSkin.h"
#include "core/cMemPool.h"
#include "core/cStream.h"
#include "physics/eKeyframedController.h"
#include "platform/eConfigWii.h"
#include "platform/eSkinnedVertexCache.h"
#include "platform/eVideoPlatform.h"
#include "render/eCamera.h"
#include "render/eDrawContext.h"
#include "render/eMaterial.h"
#include "render/eMaterialType.h"
#include "render/eRenderPass.h"
#include "render/eRenderer.h"
#include "render/eRendererConfig.h"
#include "platform/eConfigBase.h"
#include "platform/eVideo.h"
#include "scene/eAnimation.h"
#include "scene/eAnimationBlendNodeConfig.h"
#include "scene/eAnimationClip.h"
#include "scene/eDynamicMesh.h"
#include "physics/eDynamicModel.h"
#include "physics/eDynamicModelTemplate.h"
#include "scene/eMesh.h"
#include "sdk/gx.h"
#include "sdk/hostcontrol_gx.h"
#include "sdk/hostcontrol_gxvertex.h"
#include "tests/support/DiscFolder.h"
#include "tests/support/OneBinRenderer.h"
#include "tools/lib/AnimationWriter.h"
#include "tools/lib/MeshWriter.h"
#include "tools/lib/ModelTemplateWriter.h"
#include "tools/lib/ShapeWriter.h"

namespace {

// Builds small animated, skinned or collidable models from data written on the spot, then times
// one kind of work on them. Data supplies what the scenes share: pools, a factory that owns
// objects by GUID, and a route that writes a record to a file and reads it back through the
// engine's own loader. Each scene derives from it, reads meshes and animations before the
// templates and models that use them, and deletes its models and template before Data deletes the
// factory. The benchmarks call a scene's Frame, or its state functions, inside the timed loop and
// leave all building outside it.
constexpr int kNodes = 60;
constexpr int kModels = 100;
constexpr int kFrames = 31;
constexpr int kStep = 20;  // ticks a frame
constexpr uint32_t kMeshType = 28;
constexpr uint32_t kConfigType = 0xDF9DCBA6u;

class bModelSet : public cFactory {
    cDECLARE_TYPE(bModelSet)
    explicit bModelSet(cBase* owner) : cFactory(owner) {}
    // The groups are deleted here, while the object is still a whole bModelSet.
    ~bModelSet() override { DeleteGroups(); }
    void AssignCopy(const cBase*) override {}
};
cDEFINE_TYPE(bModelSet, cFactory, 0xF0B10001u, "Bench Model Set", nullptr, nullptr, 4, 0);

// CreateGroups calls this to learn which groups the set needs. The number returned must match the
// entries filled in, and a type loaded through Data::Read needs its group here, because Read uses
// the result of FindGroup unchecked.
int AddGroups(const cType** out) {
    out[0] = eMeshGroup::Type();
    out[1] = eAnimationClipGroup::Type();
    out[2] = eAnimationBlendNodeConfigGroup::Type();
    out[3] = eAnimationGroup::Type();
    out[4] = eMaterialGroup::Type();
    out[5] = eMaterialSetGroup::Type();
    out[6] = eMaterialTemplateGroup::Type();
    out[7] = eSkinGroup::Type();
    return 8;
}

fixture::AnimationClipData Clip(int variant) {
    fixture::AnimationClipData c;
    // Thirty-one frames span thirty steps: 30 * 20 = 600 ticks.
    c.length = (kFrames - 1) * kStep;
    c.frameDuration = kStep;
    c.frameCount = kFrames;
    c.positionScale = 1.0f / 64.0f;
    // The root moves and keeps its turn; every other node turns every frame.
    c.nodeFlags.push_back(0x81);
    // At a scale of 1/64 the root moves 8/64 = 0.125 a frame and stands at 240/64 = 3.75 on the
    // last.
    for (int f = 0; f < kFrames; ++f) c.positions.push_back({static_cast<int16_t>(f * 8), 0, 0});
    // The root has one rotation key, the identity in fixed point with 16384 standing for 1. The
    // keys of the other nodes follow node by node, so the list holds 1 + 59 * 31 = 1,830 entries.
    c.rotations.push_back({0, 0, 0, 16384});
    for (int n = 1; n < kNodes; ++n) {
        c.nodeFlags.push_back(0xC0);
        for (int f = 0; f < kFrames; ++f) {
            // Half the turn, in units of a quarter degree. Node 59 at frame 30 of variant 3 gives
            // 177 + 120 = 297, a half angle of 74.25 degrees. The axis (0.6, 0.8, 0) has unit
            // length, so the quaternion has too, and no component exceeds 16384.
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
    // Names the clip by GUID, so it must match the one the clip is read under: cGUID(0xC1, clip).
    c.clip = {fixture::kAnimationClipTypeId, {0xC1, static_cast<uint32_t>(clip)}};
    return c;
}

fixture::BlendNodeData Node(uint8_t type, uint8_t a, uint8_t b) {
    fixture::BlendNodeData n;
    // Both inputs are of one type: 0 takes a and b as indices of clips, 1 as indices of other
    // blend nodes. Their values 0.0 and 1.0 are the two ends of the blend.
    n.inputs = {{type, a, 0.0f}, {type, b, 1.0f}};
    n.config = {kConfigType, {kConfigType, 1}};
    // Equal to the subHandle of the entry in the blend-node configuration, which is how the node
    // finds its weight.
    n.entry = 0x00010000u;
    return n;
}

// The pools, data set and disc folder the scenes read their data through.
struct Data {
    Data() {
        // Reading code is handed the main pool alone; the video pool is registered on it under its
        // id so that it can be found from there.
        pool.SetValue(eVideo::GetVideoPoolId(), &video);
        set = static_cast<bModelSet*>(bModelSet::New(&pool, nullptr));
        set->CreateGroups(false, false, false, AddGroups);
        pool.SetFactory(set);
        eAnimation::Initialize();
    }
    // Runs after the derived scene's destructor, so models and template are gone by now. The pool
    // drops its pointer to the factory before the factory is deleted, and the pools themselves
    // outlive both as members.
    ~Data() {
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
    eDynamicModelTemplate* Template(const fixture::DynamicModelTemplateData& d) {
        // Made with New and not in a group of the set, so the caller owns the template and each
        // scene deletes it.
        eDynamicModelTemplate* t = static_cast<eDynamicModelTemplate*>(eDynamicModelTemplate::New(&pool, nullptr));
        Open([&](fixture::DataFileWriter& w) { fixture::WriteDynamicModelTemplate(w, d); });
        t->Read(file, &pool);
        return t;
    }

    fixture::DiscFolder disc;
    cDynamicMemPool pool{"BenchModels", 1u << 24, 0, 1.0f};
    cDynamicMemPool video{"BenchModelsVideo", 1u << 22, 0, 1.0f};
    eConfigBase config{nullptr};
    bModelSet* set = nullptr;
    cFile file;
};

struct Scene : Data {
    Scene() {

        fixture::DynamicMeshData m;
        for (int i = 0; i < kNodes; ++i) {
            // The nodes form a binary tree, with node 59 hanging below 29, 14, 6, 2 and 0. A
            // parent's index is always lower than its child's, so listing the nodes in index order
            // puts parents first.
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
        // The root, node 0, blends nodes 1 and 2; node 1 blends clips 0 and 1, node 2 clips 2 and
        // 3. The configured default weight of 0.5 lies midway between the inputs' 0.0 and 1.0.
        t.blendNodes = {Node(1, 1, 2), Node(0, 0, 1), Node(0, 2, 3)};
        t.rootBlendNode = 0;
        tree = Read<eAnimation>(cGUID(0xA1, 2), [&](fixture::DataFileWriter& w) { fixture::WriteAnimation(w, t); });

        fixture::DynamicModelTemplateData d;
        d.mesh = {kMeshType, 1};
        // Adds the second controller, the one that Frame addresses as 1.
        d.secondaryControllers = 1;
        d.blendNodeConfigs = {{kConfigType, 1}};
        tmpl = Template(d);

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
    }

    // Every fifth frame a new play on both controllers, so that two states are
    // always cross-fading (a fade takes 100 ticks).
    void Frame(int frame) {
        const bool play = frame % 5 == 0;
        // Changes every five frames, or 100 ticks, the length of a fade. Frames 0 to 4 play
        // plain[0] on both controllers; frames 5 to 9 play plain[1] and the tree; frame 10 starts
        // over. From frame 5 on the tree is thus either fading in or fading out.
        const int turn = (frame / 5) % 2;
        for (eDynamicModel* m : models) {
            if (play) {
                m->PlayAnimation(0, plain[turn], -1.0f);
                m->PlayAnimation(1, turn ? tree : plain[0], -1.0f);
            }
            m->Update(cTimeValue(kStep), cTimeValue(kStep));
        }
    }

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

// --- Cull and draw ---------------------------------------------------------------------------------

constexpr int kDrawModels = 50;
constexpr int kBones = 40;
constexpr int kSkinVertices = 2000;

// 41 nodes, bones on nodes 1 to 40; the skin's four groups of 500 vertices (one
// influence in runs of 25, then two, three and four influences) drawn by one list of
// 666 triangles; one material slot.
fixture::DynamicMeshData SkinnedMesh() {
    fixture::DynamicMeshData m;
    for (int i = 0; i <= kBones; ++i) {
        m.nodes.push_back({i == 0 ? -1 : 0, fixture::IdentityFrame(0.0f, 0.0f, 0.05f * static_cast<float>(i)),
                           "b" + std::to_string(i)});
        m.nodeOrder.push_back(i);
    }
    m.firstBoneNode = 1;
    // Each bone frame undoes the rest position of its node: bone 0 belongs to node 1, which stands
    // at 0.05, and gets -0.05. In the rest pose the skin therefore stays where its vertices put
    // it.
    for (int b = 0; b < kBones; ++b) m.bones.push_back(fixture::IdentityFrame(0.0f, 0.0f, -0.05f * static_cast<float>(b + 1)));
    m.mesh.positionScale = 1024.0f;
    m.mesh.positionInvScale = 1.0f / 1024.0f;
    constexpr int kGroup = kSkinVertices / 4;
    for (int i = 0; i < kSkinVertices; ++i) {
        const int group = i / kGroup, k = i % kGroup;
        // Lays the vertices out in 40 rows of 50. At 1/1024 the largest x, 980, is about 0.96 and
        // the largest z, 1950, about 1.9.
        const auto x = static_cast<int16_t>((i % 50) * 20), z = static_cast<int16_t>((i / 50) * 50);
        fixture::SkinVertexData v;
        if (group == 0) {
            // The first vertex of each 25 carries the run length and the others carry 0. The 500
            // vertices make 20 runs, on bones 0 to 19.
            v = fixture::RunStart(x, 0, z, static_cast<uint8_t>((k / 25) % kBones), k % 25 == 0 ? 25 : 0);
        } else {
            v.position[0] = x;
            v.position[2] = z;
            v.normal[1] = 64;
            for (int b = 0; b < 4; ++b) v.bones[b] = static_cast<uint8_t>((k + b) % kBones);
            // The weights are shares of 255: 128 + 127 for two bones and 3 * 85 for three. With
            // four bones the three stored weights make 192, which leaves 63 for the fourth.
            const uint8_t w = group == 1 ? 128 : (group == 2 ? 85 : 64);
            v.weights[0] = w;
            v.weights[1] = group == 1 ? 127 : w;
            v.weights[2] = group == 3 ? w : (group == 2 ? 85 : 0);
        }
        m.skinVertices.push_back(v);
        m.texCoords.push_back(static_cast<int16_t>(k));
        m.texCoords.push_back(static_cast<int16_t>(group));
        m.skinColours.push_back(0x8410);
    }
    std::vector<fixture::ListVertex> vertices;
    // Ends at i = 1997, which gives 1,998 vertices or 666 whole triangles; a list up to 2,000
    // would leave two over. Each vertex uses one index for all its attributes.
    for (uint16_t i = 0; i + 2 < kSkinVertices; ++i) vertices.push_back({i, i, i, i});
    fixture::SkinListData skin;
    for (int g = 0; g < 4; ++g) skin.influenceCounts[g] = kGroup;
    skin.lists = {fixture::TriangleList(vertices, true)};
    fixture::DynamicStateData state;
    state.objects = {{}};
    state.skins = {{skin}};
    m.states = {state};
    return m;
}

struct DrawScene : Data {
    struct alignas(32) Fifo {
        unsigned char bytes[GX_FIFO_MINSIZE];
    };

    DrawScene() {
        // Room for every model's vertices; the 16-bit handles reach the first 65,536.
        config.nSkinnedVertexCacheSize = kDrawModels * kSkinVertices;
        eSkinnedVertexCache::Initialize();
        host::ResetGX();
        GXInit(&fifo, sizeof fifo);
        eVideoPlatform::s_renderMode = GXNtsc480IntDf;
        eVideoPlatform::ConfigureVertexFormats();
        eVideoPlatform::ResetState();
        host::SetGXPrimitiveCapture(false);
        {
            eConfigWii engine(nullptr);  // sizes the configuration's pools
            rendererConfig = eRendererConfig::Create();
        }
        eRendererConfig::s_pRendererConfig = rendererConfig;
        eGeom::Initialize();
        eDrawContext::Initialize();
        bin = new fixture::OneBinRenderer(&pool, 0xB0D1);
        bin->pass->SetIndex(0);
        rendererConfig->m_renderPasses.SetSize(1, cHandleT<eRenderPass>(bin->pass));
        eMaterialTemplate* mt = static_cast<eMaterialTemplate*>(
            rendererConfig->CreateObject(eMaterialTemplate::Type(), cGUID(0xB0D1, 10), false, 0, false));
        mt->m_materialType = cHandleT<eMaterialType>(bin->type);
        // The template was created by the renderer configuration and not in the scene's pool, so
        // its shaders go into whichever pool the template itself lives in.
        mt->RebuildShaders(cMemPool::GetPoolFromPtr(mt));
        eMaterial* material = static_cast<eMaterial*>(set->FindGroup(eMaterial::Type())
                                                          ->CreateObject(eMaterial::Type(), cGUID(0xB0D1, 11), &pool, false, false));
        material->m_template = cHandleT<eMaterialTemplate>(mt);
        eMaterialSet* materials = static_cast<eMaterialSet*>(
            set->FindGroup(eMaterialSet::Type())->CreateObject(eMaterialSet::Type(), cGUID(0xB0D1, 12), &pool, false, false));
        materials->m_materials.SetSize(1, cHandleT<eMaterial>(material));
        // The skin names the material set by its GUID {0xB0D1, 12}. The chain runs from skin 13 to
        // set 12, material 11, template 10 and then the bin's type, which is what lets the
        // renderer's bin accept the models' draws.
        Read<eSkin>(cGUID(0xB0D1, 13), [&](fixture::DataFileWriter& w) {
            fixture::WriteSkin(w, 2, "Skin", {{0xB0D1, 12}}, {}, {});
        });

        Read<eDynamicMesh>(cGUID(kMeshType, 2), [&](fixture::DataFileWriter& w) {
            fixture::WriteDynamicMesh(w, SkinnedMesh());
        });
        fixture::DynamicModelTemplateData d;
        d.mesh = {kMeshType, 2};
        d.skins = {{0xB0D1, 13}};
        tmpl = Template(d);
        for (int i = 0; i < kDrawModels; ++i) {
            eDynamicModel* model = static_cast<eDynamicModel*>(eDynamicModel::New(&pool, nullptr));
            model->SetTemplate(tmpl);
            model->Reset(&pool, true);
            // A grid of ten columns and five rows at y = 30, with x from -15 to 12 and z from -6
            // to 6.
            model->SetLocalToWorld(mOCS(mVec3(static_cast<float>(i % 10) * 3.0f - 15.0f, 30.0f, static_cast<float>(i / 10) * 3.0f - 6.0f),
                                        mOCS::Identity().basis));
            model->UpdateLocalToWorld();
            model->UpdateStatic(static_cast<const eDynamicMesh*>(tmpl->GetMesh()));
            model->SetSkin(0, 0, -1, -1);
            model->SetGeomFlagsOnOff(eGeom::kActive, 0);
            // Comes after placement, skin and flags, because it passes the update side's state to
            // the side that is drawn. Frame does not repeat it, so the models stand still and no
            // animation is timed.
            model->CopyUpdateToDrawState();
            models.push_back(model);
        }
        camera.SetFOV(60.0f, 1.0f, 1000.0f);
        const eViewport screen(0, 0, 640, 480);
        camera.SetViewport(&screen, false);
    }
    ~DrawScene() {
        for (eDynamicModel* m : models) delete m;
        delete tmpl;
        // As a member the context would live on past this body, so it is destroyed by hand before
        // eDrawContext::Uninitialize.
        context.reset();
        delete bin;
        eDrawContext::Uninitialize();
        eSkinnedVertexCache::Uninitialize();
        eRendererConfig::Uninitialize();
        host::ResetGX();
    }

    // One video frame: both views cull every model, then every queued info draws.
    void Frame() {
        // The frame number and the vertex cache move on before any culling, so that each call
        // stands for a new video frame.
        ++eVideo::s_nCurFrame;
        eSkinnedVertexCache::Flip();
        eDrawContext& dc = *context;
        dc.Reset(1, 0x3000);
        for (int v = 0; v < 2; ++v)
            dc.AddPrimaryCull(cHandleT<eRenderer>(bin->renderer), camera, camera.GetViewport(), camera.GetWorldFrustum(),
                              camera.GetPosition(), false, 1, 1, nullptr, 0, nullptr, nullptr, 0, 0);
        for (eDynamicModel* m : models) {
            dc.Cull(m);
            // Asked right after the model's cull: a model that no longer needs skinning has had
            // its skin made, and the count shows how many of the 50 got one.
            if (!m->NeedsSkinning(0, 0, 0)) ++skinned;
        }
        for (int v = 0; v < dc.GetNumPrimaryCulls(); ++v) {
            const eDrawContext::ePrimaryCull* view = dc.GetPrimaryCull(v);
            dc.SetCamera(view->camera);
            // The renderer has a single bin, so group 0 holds the view's infos, linked through
            // next. The material state goes in before the geometry draws with it.
            for (const eDrawContext::eInfo* i = view->groups[0]->first; i; i = i->next) {
                const eDrawContext::eState state(dc, view->camera, i->material, i->materialTemplate, i->renderPass,
                                                 i->vertexFormat, i->vertexType, i->pixelFormat, i->layer, 3, 0);
                dc.ApplyMaterialState(state);
                i->geom->Draw(dc, view->camera, *i, state);
            }
        }
    }

    Fifo fifo;
    eRendererConfig* rendererConfig = nullptr;
    fixture::OneBinRenderer* bin = nullptr;
    eDynamicModelTemplate* tmpl = nullptr;
    std::vector<eDynamicModel*> models;
    long long skinned = 0;  // models whose skin was made, over all frames
    eCamera camera{0};
    std::optional<eDrawContext> context{std::in_place};
};

void BM_CullAndDrawSkinnedModels(benchmark::State& state) {
    DrawScene scene;
    for (auto _ : state) scene.Frame();
    // Items are models culled and drawn in both views.
    state.SetItemsProcessed(state.iterations() * kDrawModels);
    const double frames = static_cast<double>(state.iterations());
    // One list of 1,998 vertices for each of 50 models in two views would come to 199,800 a frame.
    state.counters["vertices_a_frame"] = static_cast<double>(host::GXVerticesDrawn()) / frames;
    state.counters["skinned_a_frame"] = static_cast<double>(scene.skinned) / frames;
}
BENCHMARK(BM_CullAndDrawSkinnedModels)->Unit(benchmark::kMicrosecond);

// Keyframed colliders: sphere colliders on the root on a ring, so each model's
// motion moves every one.
constexpr int kColliderModels = 10;
constexpr int kCollidersPerModel = 100;
constexpr uint32_t kSphereTypeId = 552;

struct ColliderScene : Data {
    ColliderScene() {
        fixture::DynamicMeshData m;
        m.nodes.push_back({-1, fixture::IdentityFrame(), "root"});
        m.nodeOrder.push_back(0);
        for (int i = 0; i < kCollidersPerModel; ++i) {
            fixture::ShapeData s = fixture::PlainShapeData("c" + std::to_string(i), 0.25f);
            // Spreads the colliders evenly on a circle of radius 3, 3.6 degrees apart; number 25
            // sits at (0, 3).
            const double a = i * 2.0 * M_PI / kCollidersPerModel;
            s.position[0] = static_cast<float>(3.0 * std::cos(a));
            s.position[1] = static_cast<float>(3.0 * std::sin(a));
            // Captures s by value, because the writer runs later, inside WriteDynamicMesh, when
            // this turn's s no longer exists.
            m.shapes.push_back([s](fixture::DataFileWriter& w) {
                w.Object(kSphereTypeId).Begin(1);
                fixture::WriteShapeBlock(w, s);
                w.F32(0.25f).End();
            });
        }
        m.states.resize(1);
        Read<eDynamicMesh>(cGUID(kMeshType, 2), [&](fixture::DataFileWriter& w) { fixture::WriteDynamicMesh(w, m); });

        fixture::DynamicModelTemplateData d;
        d.mesh = {kMeshType, 2};
        d.defaultController = fixture::KeyframedTemplateRecord(fixture::PhysicsTemplateData());
        tmpl = Template(d);
        for (int i = 0; i < kColliderModels; ++i) {
            eDynamicModel* model = static_cast<eDynamicModel*>(eDynamicModel::New(&pool, nullptr));
            model->SetTemplate(tmpl);
            model->Reset(&pool, true);
            models.push_back(model);
        }
    }
    ~ColliderScene() {
        for (eDynamicModel* m : models) delete m;
        delete tmpl;
    }

    // Every model turns and advances a little; its colliders follow.
    void Frame(int frame) {
        for (int i = 0; i < kColliderModels; ++i) {
            eDynamicModel* model = models[static_cast<size_t>(i)];
            mOCS place;
            place.basis.SetAxisAngle(mVec3(0.0f, 0.0f, 1.0f), static_cast<float>((frame * 3 + i) % 360));
            // The models stand 10 apart. Each drifts up to 4.95 along X over 100 frames and then
            // jumps back, so positions stay bounded however long the run lasts.
            place.position.Set(static_cast<float>(i * 10) + 0.05f * static_cast<float>(frame % 100), 0.0f, 0.0f);
            model->SetLocalToWorld(place);
            model->UpdateColliders(model->GetMesh(), kStep, false, false);
        }
    }

    eDynamicModelTemplate* tmpl = nullptr;
    std::vector<eDynamicModel*> models;
};

void BM_KeyframedColliderUpdates(benchmark::State& state) {
    ColliderScene scene;
    // Without colliders the loop would do next to nothing and still report a rate, so the set-up
    // is checked before any timing.
    if (scene.models[0]->GetNumColliderStates() != kCollidersPerModel) {
        state.SkipWithError("the models have no colliders");
        return;
    }
    int frame = 0;
    for (auto _ : state) scene.Frame(frame++);
    // Items are collider updates: one over items_per_second is the time of one.
    state.SetItemsProcessed(state.iterations() * kColliderModels * kCollidersPerModel);
}
BENCHMARK(BM_KeyframedColliderUpdates)->Unit(benchmark::kMicrosecond);

// The same 1,000 colliders handed their poses as deferred moves, then carried there
// by their controllers' integration as a physics step does.
void BM_KeyframedDeferredStep(benchmark::State& state) {
    ColliderScene scene;
    std::vector<eKeyframedController*> controllers;
    // dcast yields null for a controller of another kind, which is then left out; the size check
    // below turns that into an error. The pointers are borrowed from the scene's models.
    for (eDynamicModel* m : scene.models)
        if (auto* k = dcast<eKeyframedController*>(m->GetDefaultPhysicsController())) controllers.push_back(k);
    if (controllers.size() != scene.models.size() || scene.models[0]->GetNumColliderStates() != kCollidersPerModel) {
        state.SkipWithError("the models have no keyframed colliders");
        return;
    }
    // 20 ticks at 600 a second are 1/30 s. This must cover the same time as the kStep passed with
    // the poses, so that the integration ends where the poses say.
    constexpr float kSeconds = kStep / 600.0f;
    int frame = 0;
    for (auto _ : state) {
        ++frame;
        for (size_t m = 0; m < controllers.size(); ++m) {
            // Each body turns about Z and drifts along X a little each frame.
            mOCS pose;
            pose.basis.SetAxisAngle(mVec3(0.0f, 0.0f, 1.0f), static_cast<float>((frame * 3) % 360));
            for (int i = 0; i < kCollidersPerModel; ++i) {
                pose.position.Set(static_cast<float>(m * 10) + 0.05f * static_cast<float>(frame % 100), 0.3f * i, 0.0f);
                // The last argument defers the move: the pose is kept as a target, and the body
                // gets there in IntegrateLocalToWorld, called once all the targets are set.
                controllers[m]->SetLocalToWorld(i, pose, kStep, false, true);
            }
        }
        for (eKeyframedController* k : controllers) k->IntegrateLocalToWorld(kSeconds);
    }
    // Items are bodies moved: one over items_per_second is the time of one.
    state.SetItemsProcessed(state.iterations() * kColliderModels * kCollidersPerModel);
}
BENCHMARK(BM_KeyframedDeferredStep)->Unit(benchmark::kMicrosecond);

// --- State streams ---------------------------------------------------------------------------------

constexpr int kStateBlendEntries = 16;
constexpr int kStateBufferBytes = 1024;

// One model's saved state: two controllers of three cross-fading states each, a
// configuration of 16 blend-node entries, and one IK controller of three states.
struct StateScene : Data {
    StateScene() {
        fixture::DynamicMeshData m;
        for (int i = 0; i < 8; ++i) {
            // A plain chain, each node the child of the one before; i - 1 makes node 0 the root
            // with parent -1. The IK control below works on nodes 1 to 3 of it.
            m.nodes.push_back({i - 1, fixture::IdentityFrame(0.0f, 0.0f, -0.5f), "n" + std::to_string(i)});
            m.nodeOrder.push_back(i);
        }
        fixture::IkControlData leg;
        leg.name = "leg";
        leg.chainNodes = {1, 2, 3};
        leg.chainJoints = {-1, -1, -1};
        m.ikControls = {leg};
        Read<eDynamicMesh>(cGUID(kMeshType, 3), [&](fixture::DataFileWriter& w) { fixture::WriteDynamicMesh(w, m); });
        for (int c = 0; c < 3; ++c)
            Read<eAnimationClip>(cGUID(0xC1, 10 + c), [&](fixture::DataFileWriter& w) {
                fixture::WriteAnimationClip(w, Clip(c));
            });
        fixture::BlendNodeConfigData config;
        for (int e = 0; e < kStateBlendEntries; ++e) {
            fixture::BlendNodeEntryData entry;
            // Gives each entry a handle of its own, from 0x00010000 to 0x0001000F.
            entry.subHandle = 0x00010000u | static_cast<uint32_t>(e);
            entry.defaultWeight = 0.5f;
            config.entries.push_back(entry);
        }
        Read<eAnimationBlendNodeConfig>(cGUID(kConfigType, 3),
                                        [&](fixture::DataFileWriter& w) { fixture::WriteBlendNodeConfig(w, config); });
        for (int a = 0; a < 3; ++a) {
            fixture::AnimationData d;
            d.clipConfigs = {Config(10 + a)};
            plays[a] = Read<eAnimation>(cGUID(0xA1, 10 + a), [&](fixture::DataFileWriter& w) { fixture::WriteAnimation(w, d); });
        }
        fixture::DynamicModelTemplateData d;
        d.mesh = {kMeshType, 3};
        d.secondaryControllers = 1;
        d.blendNodeConfigs = {{kConfigType, 3}};
        tmpl = Template(d);
        // Two models of one template: the first is given the state and written out, the second
        // receives it. Sharing the template gives both the same controllers, blend entries and IK
        // control.
        for (eDynamicModel*& model : models) {
            model = static_cast<eDynamicModel*>(eDynamicModel::New(&pool, nullptr));
            model->SetTemplate(tmpl);
            model->Reset(&pool, true);
        }
        eDynamicModel* from = models[0];
        for (int c = 0; c < 2; ++c)
            for (eAnimation* a : plays) from->PlayAnimation(c, cHandleT<eAnimation>(a), 0.25f);
        from->EnableIkController(0, true);
        eModelIkController& ik = from->GetIkController(0);
        for (int i = 0; i < 3; ++i) {
            mOCS target = mOCS::Identity();
            target.position.Set(0.5f * static_cast<float>(i), 0.25f, -1.0f);
            ik.SetTarget(target, nullptr, -1, eSurfacePropertyHandle(), -1, eModelIkState::kPositionAndOrientation,
                         1.0f / 300.0f, true, false);
        }
    }
    ~StateScene() {
        for (eDynamicModel* m : models) delete m;
        delete tmpl;
    }

    // Writes controllers 0 and 1, then the blend-node entries, then the IK controller. ReadState
    // must follow the same order, as each part starts where the one before it ended. Returns the
    // bytes used, or -1 when the state did not fit into kStateBufferBytes.
    int WriteState(uint8_t* buffer) const {
        cOutStream out(buffer, kStateBufferBytes, false);
        for (int c = 0; c < 2; ++c) models[0]->WriteAnimationState(c, out, true);
        models[0]->WriteAnimationBlendNodeState(out, true);
        models[0]->WriteIkState(0, out, true);
        return out.IsOverflow() ? -1 : out.NumBytesWritten();
    }
    bool ReadState(const uint8_t* buffer, int bytes) {
        cInStream in(buffer, bytes);
        for (int c = 0; c < 2; ++c) models[1]->ReadAnimationState(c, in, true);
        models[1]->ReadAnimationBlendNodeState(in, true);
        models[1]->ReadIkState(0, in, true);
        // False when the stream ran out early; bytes left over at the end are not noticed.
        return !in.IsUnderflow();
    }

    eAnimation* plays[3] = {nullptr, nullptr, nullptr};
    eDynamicModelTemplate* tmpl = nullptr;
    eDynamicModel* models[2] = {nullptr, nullptr};
};

void BM_WriteModelState(benchmark::State& state) {
    StateScene scene;
    uint8_t buffer[kStateBufferBytes];
    int bytes = 0;
    for (auto _ : state) {
        bytes = scene.WriteState(buffer);
        benchmark::DoNotOptimize(buffer);
    }
    // Each pass writes the same unchanged model, so checking the last result covers the others.
    if (bytes < 0) state.SkipWithError("the state did not fit");
    state.counters["bytes"] = bytes;
}
BENCHMARK(BM_WriteModelState)->Unit(benchmark::kMicrosecond);

void BM_ReadModelState(benchmark::State& state) {
    StateScene scene;
    uint8_t buffer[kStateBufferBytes];
    const int bytes = scene.WriteState(buffer);
    // Proves one round trip before timing. The tests run in this order so that a failed write
    // never passes -1 on as a length, and the three IK states are looked for once the read has
    // succeeded.
    if (bytes < 0 || !scene.ReadState(buffer, bytes) || scene.models[1]->GetIkController(0).GetNumStates() != 3) {
        state.SkipWithError("the state did not read back");
        return;
    }
    // Reads into the same model each time, so after the check above every timed read replaces a
    // state the model already holds.
    for (auto _ : state) benchmark::DoNotOptimize(scene.ReadState(buffer, bytes));
    state.counters["bytes"] = bytes;
}
BENCHMARK(BM_ReadModelState)->Unit(benchmark::kMicrosecond);

}  // namespace
