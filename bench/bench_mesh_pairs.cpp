// Boxes resting on a mesh: 100 boxes on a 10,000-triangle terrain, every pair of a box
// and a tri list whose box it meets collided once a frame through the pair dispatch,
// beside Bullet's contact pair test of the same boxes against a bounding-volume
// triangle mesh of the same triangles. Bullet is measured here only, never linked
// into the programs.
#include <benchmark/benchmark.h>

#include <btBulletCollisionCommon.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "bench/BulletMesh.h"
#include "bench/MeshShapeFill.h"
#include "bench/TerrainMesh.h"
#include "collision/eBoxShape.h"
#include "collision/eCollisionContactInfo.h"
#include "collision/eMeshShape.h"
#include "math/mBox.h"

namespace {

// Compares two ways of finding the contacts between the same boxes and the same ground. Scene
// builds both sides from one triangle list and one set of box frames, and Data keeps a single
// scene that both benchmarks share, built on first use and outside the timed loops. EngineFrame
// walks a pair list made in advance, while BulletFrame hands each box to Bullet together with the
// whole ground. Both return the contacts and the number of boxes touching, so the counters show
// whether the two sides did similar work.
constexpr int kColumns = 100, kRows = 50;  // 5,000 cells of two triangles
constexpr int kBoxesPerSide = 10;
constexpr float kHalf = 0.5f;

float Height(float x, float y) { return 0.5f * std::sin(0.3f * x) * std::cos(0.2f * y); }

struct Pair {
    int box;
    int list;
};

struct Scene {
    // Members are initialised in the order of their declaration, not of this list: config must
    // stay declared before dispatcher, and config, dispatcher and broadphase before world, which
    // is given pointers to all three.
    Scene() : mesh(nullptr), box(nullptr), dispatcher(&config), world(&dispatcher, &broadphase, &config),
              bulletBox(btVector3(kHalf, kHalf, kHalf)) {
        const std::vector<fixture::MeshSourceTriangle> tris = benchutil::Terrain(kColumns, kRows, Height);
        benchutil::Fill(&mesh, fixture::BuildMeshShape(tris, 8));
        box.SetHalfExtents(mVec3(kHalf, kHalf, kHalf));

        // Each box turned about Z and sunk 0.05 at its centre into the ground.
        std::mt19937 rng(45);
        std::uniform_real_distribution<float> turn(0.0f, 6.2831853f);
        for (int i = 0; i < kBoxesPerSide; ++i) {
            for (int j = 0; j < kBoxesPerSide; ++j) {
                const float x = 5.0f + 9.0f * static_cast<float>(i), y = 4.0f + 4.5f * static_cast<float>(j);
                const float angle = turn(rng);
                mOCS f;
                f.basis.X.Set(std::cos(angle), std::sin(angle), 0.0f);
                f.basis.Y.Set(-std::sin(angle), std::cos(angle), 0.0f);
                f.basis.Z.Set(0.0f, 0.0f, 1.0f);
                // Where the ground height is 0 the centre lies at 0.45 and the bottom face at
                // -0.05. The boxes turn about Z alone, so on a slope their corners sink by
                // differing amounts.
                f.position.Set(x, y, Height(x, y) + kHalf - 0.05f);
                frames.push_back(f);
            }
        }
        // The pairs a broadphase would hand over: the tri lists whose boxes meet a box's.
        for (int b = 0; b < static_cast<int>(frames.size()); ++b) {
            // Pairs are added box by box, so those of one box lie next to each other in the list.
            // EngineFrame relies on this to count touching boxes.
            mBox bounds;
            box.GetAABB(&bounds, frames[b]);
            for (int l = 0; l < mesh.GetTriLists().GetSize(); ++l)
                if (mesh.GetBoxes()[static_cast<int>(mesh.GetTriLists()[l].box)].Contains(bounds)) pairs.push_back({b, l});
        }

        bullet = std::make_unique<benchutil::BulletMesh>(tris);
        // The ground keeps the identity transform a new btCollisionObject has, matching the
        // mOCS::Identity() given to the engine for the mesh.
        ground.setCollisionShape(bullet->bvh);
        world.addCollisionObject(&ground);
        // Sized once before the loop: the world stores the addresses of the elements, so the
        // vector must not grow afterwards.
        objects.resize(frames.size());
        for (size_t b = 0; b < frames.size(); ++b) {
            const mOCS& f = frames[b];
            btTransform t;
            // btMatrix3x3 takes its values row by row, so the frame's axes are passed as columns:
            // first the x parts of X, Y and Z, then the y parts, then the z parts.
            t.setBasis(btMatrix3x3(f.basis.X.x, f.basis.Y.x, f.basis.Z.x, f.basis.X.y, f.basis.Y.y, f.basis.Z.y,
                                   f.basis.X.z, f.basis.Y.z, f.basis.Z.z));
            t.setOrigin(btVector3(f.position.x, f.position.y, f.position.z));
            objects[b].setCollisionShape(&bulletBox);
            objects[b].setWorldTransform(t);
            world.addCollisionObject(&objects[b]);
        }
        world.updateAabbs();
    }
    // The objects are members declared after world and are destroyed before it, so the world must
    // let go of them here.
    ~Scene() {
        for (btCollisionObject& o : objects) world.removeCollisionObject(&o);
        world.removeCollisionObject(&ground);
    }

    eMeshShape mesh;
    eBoxShape box;
    std::vector<mOCS> frames;
    std::vector<Pair> pairs;
    std::unique_ptr<benchutil::BulletMesh> bullet;
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher;
    btDbvtBroadphase broadphase;
    btCollisionWorld world;
    btBoxShape bulletBox;
    btCollisionObject ground;
    std::vector<btCollisionObject> objects;
};

Scene& Data() {
    static Scene s_scene;
    return s_scene;
}

// Counts Bullet's points that lie inside the ground.
struct Counter : btCollisionWorld::ContactResultCallback {
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper*, int, int,
                             const btCollisionObjectWrapper*, int, int) override {
        // Bullet also reports points that are still a small distance apart; a negative distance
        // means the surfaces overlap.
        if (cp.getDistance() < 0.0f) ++contacts;
        return 0.0f;
    }
    int contacts = 0;
};

// One frame: every pair once; the contacts made, and how many boxes touched.
int EngineFrame(Scene& s, int* touching) {
    int contacts = 0;
    int lastBox = -1;
    *touching = 0;
    for (const Pair& p : s.pairs) {
        eCollisionContactInfo info;
        if (s.box.Collide(static_cast<const eShape*>(&s.mesh), 0, p.list, s.frames[p.box], mOCS::Identity(),
                          &info)) {
            // A box that meets several lists counts once: hits for pairs {0, 3} and {0, 4} raise
            // the count on the first alone. The start value -1 matches no box.
            if (p.box != lastBox) ++*touching;
            lastBox = p.box;
        }
        contacts += info.GetNumContacts();
    }
    return contacts;
}

int BulletFrame(Scene& s, int* touching) {
    int contacts = 0;
    *touching = 0;
    for (btCollisionObject& o : s.objects) {
        // A new counter for each box keeps its contacts apart, so that the comparison below adds
        // one for a touching box and nothing otherwise.
        Counter counter;
        s.world.contactPairTest(&o, &s.ground, counter);
        contacts += counter.contacts;
        *touching += counter.contacts > 0;
    }
    return contacts;
}

void BM_EngineBoxesOnMesh(benchmark::State& state) {
    Scene& s = Data();
    int touching = 0, contacts = 0;
    for (auto _ : state) {
        contacts = EngineFrame(s, &touching);
        benchmark::DoNotOptimize(contacts);
    }
    state.counters["box-list pairs"] = static_cast<double>(s.pairs.size());
    state.counters["contacts"] = contacts;
    state.counters["boxes touching"] = touching;
    // Items are the 100 boxes and not the box-list pairs, so that the rate can be set against
    // Bullet's.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(s.frames.size()));
    state.SetLabel("items: boxes collided with the ground");
}
BENCHMARK(BM_EngineBoxesOnMesh)->Name("100 boxes on 10k triangles/engine");

void BM_BulletBoxesOnMesh(benchmark::State& state) {
    Scene& s = Data();
    int touching = 0, contacts = 0;
    for (auto _ : state) {
        contacts = BulletFrame(s, &touching);
        benchmark::DoNotOptimize(contacts);
    }
    state.counters["contacts"] = contacts;
    state.counters["boxes touching"] = touching;
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(s.frames.size()));
    state.SetLabel("items: boxes collided with the ground");
}
BENCHMARK(BM_BulletBoxesOnMesh)->Name("100 boxes on 10k triangles/peer Bullet");

}  // namespace
