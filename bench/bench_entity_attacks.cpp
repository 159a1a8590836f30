// Entity attacks: one frame of an attack of eight helpers whose entity crosses a row
// of 20 entities (balls of radius 0.5 a unit apart), each helper a sphere cast that
// ignores the attacker and the recent hits and runs "OnHit" (empty) on what it meets.
// No peer library does this work: the figure stands alone (microseconds per frame).
#include <benchmark/benchmark.h>

#include <vector>

#include "core/cManager.h"
#include "entity/gcEntity.h"
#include "entity/gcEntityAttack.h"
#include "scene/eDynamicModelTemplate.h"
#include "tests/physics/SimulatedScene.h"

#ifdef __GXX_RTTI
namespace {
void BM_AttacksNeedNoRtti(benchmark::State& state) {
    for (auto _ : state) {
    }
    state.SkipWithError("bench_entity_attacks derives from engine classes: build it with -fno-rtti");
}
BENCHMARK(BM_AttacksNeedNoRtti);
}  // namespace
#else
namespace {

constexpr int kTargets = 20;
constexpr int kHelpers = 8;

class AttackRow : public scenetest::SimulatedSceneTest {
public:
    AttackRow() {
        SetUp();
        fixture::DynamicMeshData m = modeltest::Skeleton(1);
        modeltest::Collider ball{"ball", 0, -1};
        ball.radius = 0.5f;
        m.shapes = {modeltest::Write(ball)};
        m.states.resize(1);
        m.thresholds = meshThresholds;
        MakeMeshFrom(std::move(m));
        modelTemplate = MakeTemplate();
        modelTemplate->SetGUID(cGUID(0xBE4A, 2));
        cManager::Add(modelTemplate);
        t = static_cast<gcEntityTemplate*>(gcEntityTemplate::New(&pool, nullptr));
        t->SetGUID(cGUID(0xBE4A, 1));
        cManager::Add(t);
        t->SetFlags(cObject::kLoaded);
        t->m_geomTemplate = cHandleT<eGeomTemplate>(modelTemplate);
        t->m_nFlags |= gcEntityTemplate::kAttackState;
        attack = static_cast<gcEntityAttack*>(gcEntityAttack::New(&pool, nullptr));
        attack->SetGUID(cGUID(0xBE4A, 3));
        cManager::Add(attack);
        attack->SetFlags(cObject::kLoaded);
        for (int i = 0; i < kHelpers; ++i) {
            auto* h = static_cast<gcEntityAttackHelper*>(gcEntityAttackHelper::New(&pool, attack));
            h->m_fRadius = 0.1f + 0.05f * static_cast<float>(i);
            attack->m_helpers.Add(h);
        }
        for (int i = 0; i < kTargets; ++i) Make(mVec3(1.0f + static_cast<float>(i), 0.0f, 0.0f));
        attacker = Make(mVec3(0.0f, 0.0f, 0.0f));
        attacker->BeginAttack(cHandleT<gcEntityAttack>(attack));
        attacker->GetAttackState()->Update(attacker, 20);
    }
    ~AttackRow() override {
        for (gcEntity* e : entities) {
            e->GetModel().RemoveFromWorld();
            delete e;
        }
        delete attack;
        delete t;
        TearDown();
    }
    void TestBody() override {}

    gcEntity* Make(const mVec3& at) {
        gcEntity* e = static_cast<gcEntity*>(gcEntity::New(&pool, nullptr));
        e->SetTemplate(t);
        e->Reset(&pool, true);
        Place(&e->GetModel(), at);
        e->GetModel().SetGeomFlagsOnOff(eGeom::kActive, 0);
        entities.push_back(e);
        return e;
    }
    // The attacker crosses the whole row, one way then back.
    void Frame() {
        far = !far;
        mOCS at = mOCS::Identity();
        at.position = mVec3(far ? kTargets + 1.0f : 0.0f, 0.0f, 0.0f);
        attacker->SetLocalToWorld(at);
        attacker->GetAttackState()->Update(attacker, 20);
    }

    eDynamicModelTemplate* modelTemplate = nullptr;
    gcEntityTemplate* t = nullptr;
    gcEntityAttack* attack = nullptr;
    gcEntity* attacker = nullptr;
    std::vector<gcEntity*> entities;
    bool far = false;
};

void BM_AttackEightHelpersThroughTwentyEntities(benchmark::State& state) {
    AttackRow row;
    for (auto _ : state) row.Frame();
    state.counters["frames"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AttackEightHelpersThroughTwentyEntities)->Unit(benchmark::kMicrosecond);

}  // namespace
#endif

BENCHMARK_MAIN();
