// Entity attacks: one frame of an attack of eight helpers whose entity crosses a row
// of 20 entities (balls of radius 0.5 a unit apart), each helper a sphere cast that
// ignores the attacker and the recent hits and runs "OnHit" (empty) on what it meets.
// No peer library does this work: the figure stands alone (microseconds per frame).
#include <benchmark/benchmark.h>

#include <vector>

#include "tests/entity/AttackScene.h"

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

class AttackRow : public attackscene::AttackScene {
public:
    AttackRow() {
        SetUp();
        BuildAttackScene(0xBE4A);
        for (int i = 0; i < kHelpers; ++i) Helper("", 0.1f + 0.05f * static_cast<float>(i));
        for (int i = 0; i < kTargets; ++i) Make(mVec3(1.0f + static_cast<float>(i), 0.0f, 0.0f));
        attacker = Make(mVec3(0.0f, 0.0f, 0.0f));
        attacker->BeginAttack(cHandleT<gcEntityAttack>(attack));
        attacker->GetAttackState()->Update(attacker, 20);
    }
    ~AttackRow() override {
        ClearAttackScene();
        TearDown();
    }
    void TestBody() override {}

    // The attacker crosses the whole row, one way then back.
    void Frame() {
        far = !far;
        Move(attacker, far ? kTargets + 1.0f : 0.0f, 0.0f, 0.0f);
        attacker->GetAttackState()->Update(attacker, 20);
    }

    gcEntity* attacker = nullptr;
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
