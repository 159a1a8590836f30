// The portal walk over a grid of 10 x 10 rooms joined by doors in every inner
// wall, ten geoms filed in each room, seen from a corner room looking across the
// grid; and filing a geom that moves across the grid room by room.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "core/cMemAllocator.h"
#include "core/cMemPool.h"
#include "render/eCamera.h"
#include "render/eDrawContext.h"
#include "scene/eGeom.h"
#include "scene/eRoom.h"
#include "scene/eRoomSet.h"
#include "scene/eWorld.h"
#include "tests/support/RoomBuilder.h"

namespace {

// Times two operations on one scene that is built the same way on every run: culling the world
// from a fixed camera, and settling a geom that has just been moved. The scene's constructor puts
// the joined rooms into the world first, then places the geoms and flushes the list of changed
// geoms, and sets up the camera last. Culling reports back through a counter shared by the test
// geoms, which the walk benchmark clears before each pass and reads after it. Each benchmark
// function builds a scene of its own, so geoms moved by one don't disturb the other.
constexpr int kSide = 10;
constexpr float kRoom = 10.0f;
constexpr int kGeomsPerRoom = 10;

class BenchGeom : public eStaticGeom {
public:
    explicit BenchGeom(cBase* owner) : eStaticGeom(owner) {}
    void AssignCopy(const cBase*) override {}
    void Cull(eDrawContext&, const eCamera&, unsigned int, const eViewport&, const mFrustum&, unsigned int,
              unsigned int) const override {
        // Counts calls, not distinct geoms: a geom culled twice in one pass would add 2.
        ++s_culled;
    }
    void Draw(eDrawContext&, const eCamera&, const eDrawContext::eInfo&, const eDrawContext::eState&) const override {}
    static inline unsigned long s_culled = 0;
};

struct Grid {
    Grid() : pool("BenchPortals", 16u << 20, 0, 1.0f), builder(&pool) {
        cMemAllocator* geomMemory = eGeom::s_geomMgrPool.GetAllocator();
        // The geom pool is static and outlives any one Grid, so only the first Grid in the process
        // gives it memory.
        if (!geomMemory->GetStart()) geomMemory->AllocPoolMemory(8u << 20, nullptr);
        std::vector<eRoom*> rooms;
        for (int j = 0; j < kSide; ++j)
            for (int i = 0; i < kSide; ++i) {
                // Rooms are stored row by row: i = 3, j = 2 is index 23, with its lowest corner at
                // (30, 20, 0).
                const mVec3 min(kRoom * static_cast<float>(i), kRoom * static_cast<float>(j), 0.0f);
                rooms.push_back(builder.Room(mBox(min, min + mVec3(kRoom, kRoom, kRoom))));
            }
        // A door 4 wide and 8 high in the middle of every inner wall.
        for (int j = 0; j < kSide; ++j)
            for (int i = 0; i < kSide; ++i) {
                const float x = kRoom * static_cast<float>(i), y = kRoom * static_cast<float>(j);
                // The last column and the last row have no further neighbour, which leaves 90
                // doors each way, 180 in all.
                if (i + 1 < kSide)
                    builder.PortalX(rooms[j * kSide + i], rooms[j * kSide + i + 1], x + kRoom, y + 3, y + 7, 0, 8);
                if (j + 1 < kSide)
                    builder.PortalY(rooms[j * kSide + i], rooms[(j + 1) * kSide + i], y + kRoom, x + 3, x + 7, 0, 8);
            }
        builder.Set(rooms)->AddToWorld(&world);
        world.CleanGeomStateChangedList();
        // The fixed seed repeats the same placement for every Grid, so runs can be compared.
        std::mt19937 random(24);
        // Centres keep 1.5 from the walls and no radius exceeds 1.5, so each sphere stays inside
        // its own room.
        std::uniform_real_distribution<float> at(1.5f, kRoom - 1.5f), radius(0.5f, 1.5f);
        for (int r = 0; r < kSide * kSide; ++r)
            for (int k = 0; k < kGeomsPerRoom; ++k) {
                BenchGeom* g = new (&pool, __FILE__, __LINE__) BenchGeom(nullptr);
                g->SetVisVolume(mVec3(0, 0, 0), radius(random));
                g->SetCullFlags(1);
                g->SetLocalToWorld(Frame(rooms[r]->GetBounds().min + mVec3(at(random), at(random), 5.0f)));
                g->AddToWorld(&world);
                g->SetGeomFlagsOnOff(eGeom::kActive, 0);
                geoms.push_back(g);
            }
        world.CleanGeomStateChangedList();

        // From the middle of the corner room, looking across the grid's diagonal.
        const eViewport screen(0, 0, 640, 480);
        camera.SetViewport(&screen, false);
        camera.SetFOV(90.0f, 0.1f, 1000.0f);
        camera.SetCullType(1);
        mOCS frame = Frame(mVec3(5, 5, 5));
        const float h = std::sqrt(0.5f);
        // Y points along the diagonal towards the far corner, and X = (h, -h, 0) keeps the basis
        // right-handed with Z up.
        frame.basis.X.Set(h, -h, 0);
        frame.basis.Y.Set(h, h, 0);
        frame.basis.Z.Set(0, 0, 1);
        camera.SetCameraToWorld(frame, true, false);
    }
    ~Grid() {
        // The geoms are held by raw pointers and must go here, while the world and the pool they
        // were made from still exist.
        for (BenchGeom* g : geoms) delete g;
        world.CleanGeomStateChangedList();
    }
    static mOCS Frame(const mVec3& at) {
        mOCS f = mOCS::Identity();
        f.position = at;
        return f;
    }

    // Declared first so that it is destroyed last, after the world and the builder that draws on
    // it.
    cDynamicMemPool pool;
    eWorld world;
    fixture::RoomBuilder builder;
    std::vector<BenchGeom*> geoms;
    eCamera camera{0};
    eDrawContext dc;
};

void BM_PortalWalkGrid100(benchmark::State& state) {
    Grid grid;
    unsigned long culled = 0;
    int scissors = 0;
    for (auto _ : state) {
        grid.dc.Reset(1, eGeom::kStatic);
        BenchGeom::s_culled = 0;
        grid.world.Cull(grid.dc, grid.camera, grid.camera.GetViewport(), grid.camera.GetWorldFrustum(),
                        grid.camera.GetPosition(), false, 0.0f);
        // Overwritten on each pass, so the reported figure is for one walk and not a sum over the
        // iterations.
        culled = BenchGeom::s_culled;
        scissors = grid.dc.GetNumScissorRects();
    }
    state.counters["geoms culled"] = static_cast<double>(culled);
    state.counters["rooms seen"] = scissors;
}
BENCHMARK(BM_PortalWalkGrid100)->Unit(benchmark::kMicrosecond);

void BM_FileAGeomAcrossTheGrid(benchmark::State& state) {
    Grid grid;
    BenchGeom* g = grid.geoms[0];
    int step = 0;
    for (auto _ : state) {
        // One room further along the diagonal each time, wrapping at the far corner.
        const float at = 5.0f + kRoom * static_cast<float>(step++ % kSide);
        // Steps 0, 1 and 9 put the geom at 5, 15 and 95 on both axes, and step 10 jumps back to 5.
        g->SetLocalToWorld(Grid::Frame(mVec3(at, at, 5.0f)));
        grid.world.CleanGeomStateChangedList();
    }
    benchmark::DoNotOptimize(g->GetDrawState().room);
}
BENCHMARK(BM_FileAGeomAcrossTheGrid)->Unit(benchmark::kMicrosecond);

}  // namespace
