// The game camera's frame over a level: six follow-with-avoidance states blending
// into one another behind an entity that circles among pillars on rolling ground of
// 20,000 triangles, each state casting its spheres every frame. Rate: camera updates
// per millisecond. No peer library has this camera, so the engine runs alone; the
// motion records' own chases are measured in bench_camera_motion.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "core/cManager.h"
#include "core/cMemPool.h"
#include "entity/gcEntity.h"
#include "game/gcCamera.h"
#include "platform/eConfigBase.h"
#include "tests/physics/SimulatedScene.h"

#ifdef __GXX_RTTI
namespace {
void BM_GameCameraNeedsNoRtti(benchmark::State& state) {
    for (auto _ : state) {
    }
    state.SkipWithError("bench_game_camera derives from engine classes: build it with -fno-rtti");
}
BENCHMARK(BM_GameCameraNeedsNoRtti);
}  // namespace
#else
namespace {

constexpr int kCells = 100;    // per side
constexpr float kCell = 1.0f;  // the ground spans +-50
constexpr int kFrame = 20;     // ticks, 1/30 s

float Height(float x, float y) { return 0.2f * std::sin(x * 0.3f) * std::cos(y * 0.25f); }

fixture::MeshSourceTriangle Tri(const mVec3& a, const mVec3& b, const mVec3& c) {
    fixture::MeshSourceTriangle t;
    t.a = {a.x, a.y, a.z};
    t.b = {b.x, b.y, b.z};
    t.c = {c.x, c.y, c.z};
    return t;
}

class CameraLevel : public scenetest::SimulatedSceneTest {
public:
    CameraLevel() {
        config.nPhysicsBodies = 20000;
        config.nPhysicsExtraBytes = 8 << 20;
        eConfigBase::s_pInstance = &config;
        SetUp();
        std::vector<fixture::MeshSourceTriangle> tris;
        const float half = 0.5f * kCells * kCell;
        for (int j = 0; j < kCells; ++j)
            for (int i = 0; i < kCells; ++i) {
                const float x0 = -half + i * kCell, y0 = -half + j * kCell, x1 = x0 + kCell, y1 = y0 + kCell;
                const mVec3 a(x0, y0, Height(x0, y0)), b(x1, y0, Height(x1, y0)), c(x1, y1, Height(x1, y1)),
                    d(x0, y1, Height(x0, y1));
                tris.push_back(Tri(a, b, c));
                tris.push_back(Tri(a, c, d));
            }
        // Pillars, 1 unit square and 4 tall, every 6 units across the middle.
        for (int j = -4; j <= 4; ++j)
            for (int i = -4; i <= 4; ++i) {
                const float cx = 6.0f * i + 3.0f, cy = 6.0f * j + 3.0f;
                const mVec3 p[4] = {mVec3(cx - 0.5f, cy - 0.5f, 0), mVec3(cx + 0.5f, cy - 0.5f, 0),
                                    mVec3(cx + 0.5f, cy + 0.5f, 0), mVec3(cx - 0.5f, cy + 0.5f, 0)};
                for (int k = 0; k < 4; ++k) {
                    const mVec3& lo0 = p[k];
                    const mVec3& lo1 = p[(k + 1) % 4];
                    const mVec3 hi0 = lo0 + mVec3(0, 0, 4), hi1 = lo1 + mVec3(0, 0, 4);
                    tris.push_back(Tri(lo0, lo1, hi1));
                    tris.push_back(Tri(lo0, hi1, hi0));
                }
            }
        statics->Add(tris);

        entity = static_cast<gcEntity*>(gcEntity::New(&entityPool, nullptr));
        entity->SetGUID(cGUID(0xBE9C, 1));
        cManager::Add(entity);
        entity->SetFlags(cObject::kLoaded);
        Place(0.0f);
        camera.Update(400);
        for (int i = 0; i < gcCamera::kMaxStates - 1; ++i) {
            // Long blends: all six stay on the stack while the benchmark runs.
            camera.FollowWithAvoidance(6000000, false, cHandleT<gcEntity>(entity));
            camera.GetCurrentState()->m_follow.m_fDesiredDistance = 3.0f + static_cast<float>(i);
            camera.Update(300);
        }
    }
    ~CameraLevel() override {
        delete entity;
        TearDown();
        eConfigBase::s_pInstance = saved;
    }
    void TestBody() override {}

    // The entity on a circle of radius 12 through the pillars.
    void Place(float angle) {
        const float x = 12.0f * std::cos(angle), y = 12.0f * std::sin(angle);
        mOCS at;
        at.basis.SetH(angle * kRadToDeg);
        at.position.Set(x, y, Height(x, y) + 1.0f);
        entity->SetLocalToWorld(at);
    }
    void Frame() {
        m_fAngle += 0.01f;
        Place(m_fAngle);
        camera.Update(kFrame);
    }

    gcCamera camera;
    gcEntity* entity = nullptr;

private:
    float m_fAngle = 0.0f;
    eConfigBase* saved = eConfigBase::s_pInstance;
    eConfigBase config{nullptr};
    cDynamicMemPool entityPool{"BenchCameraEntities", 1u << 20, 0, 1.0f};
};

void BM_GameCameraSixAvoidanceStates(benchmark::State& state) {
    CameraLevel level;
    for (int i = 0; i < 30; ++i) level.Frame();
    for (auto _ : state) level.Frame();
    state.counters["states"] = level.camera.GetNumStates();
    state.counters["updates_per_ms"] =
        benchmark::Counter(static_cast<double>(state.iterations()) / 1000.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GameCameraSixAvoidanceStates)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

}  // namespace
#endif
