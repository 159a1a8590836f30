// State machine dispatch: a script message sent to a runtime whose current state sits
// four levels deep in a derived machine that overrides the lower two levels without
// handling the message, so it travels through both overrides, their base states and
// up to the root's handler (time per Send); and a change between two sibling states
// with an exit and an enter handler each (time per Send that carries one out).
#include <benchmark/benchmark.h>

#include "core/cManager.h"
#include "core/cMemPool.h"
#include "game/gcGameGlobals.h"
#include "script/gcStateInfo.h"

namespace {

constexpr int kMessage = 40;

gcMessageRef Msg(int i) { return gcStateInfo::GetSystemMessage(static_cast<gcStateMessages::gcSystemMessage>(i)); }

// Machines built in code, registered so that state references resolve.
class Machines {
public:
    Machines() { new (&globalsPool, __FILE__, __LINE__) gcGameGlobals(nullptr); }
    ~Machines() {
        for (int i = count - 1; i >= 0; --i) delete made[i];
        delete gcGameGlobals::s_pInstance;
    }
    gcStateMachine* Machine(gcStateMachine* base) {
        gcStateMachine* m = new (&pool, __FILE__, __LINE__) gcStateMachine(nullptr);
        m->SetGUID(cGUID(0xBE7C0000u, static_cast<unsigned int>(count + 1)));
        cManager::Add(m);
        m->m_baseMachine = cHandleT<gcStateMachine>(base);
        made[count++] = m;
        return m;
    }
    static gcStateRef State(gcStateMachine* m, const gcStateRef& parent, const gcStateRef& base = {}) {
        gcStateRef ref;
        gcState* s = m->CreateSubObject(gcState::Type(), &ref);
        if (base.IsEmpty())
            s->SetParentState(parent);
        else
            s->SetBaseState(base);
        return ref;
    }
    // A handler that answers and does nothing, or changes state.
    void On(const gcStateRef& state, int message, int kind, const gcStateRef& target = {}) {
        gcStateHandler* h = new (&pool, __FILE__, __LINE__) gcStateHandler(nullptr);
        state.GetSubObject(0)->m_handlers.Add(h);
        h->m_message = Msg(message);
        h->m_nKind = kind;
        h->m_targetState = target;
    }

private:
    cDynamicMemPool globalsPool{"BenchGlobals", 1u << 18, 0, 1.0f};
    cDynamicMemPool pool{"BenchStates", 1u << 20, 0, 1.0f};
    gcStateMachine* made[4] = {};
    int count = 0;
};

void BM_SendThroughFourLevelsWithOverridesToTheRoot(benchmark::State& state) {
    Machines machines;
    gcStateMachine* base = machines.Machine(nullptr);
    const gcStateRef l0 = Machines::State(base, {});
    const gcStateRef l1 = Machines::State(base, l0);
    const gcStateRef l2 = Machines::State(base, l1);
    const gcStateRef l3 = Machines::State(base, l2);
    gcStateMachine* derived = machines.Machine(base);
    Machines::State(derived, {}, l2);
    const gcStateRef q3 = Machines::State(derived, {}, l3);
    derived->Reset(nullptr, false);
    // Handlers for other messages on the way, as real states have.
    for (const gcStateRef& s : {l1, l2, l3}) machines.On(s, kMessage + 1, gcStateHandlerBase::kNone);
    machines.On(l0, kMessage, gcStateHandlerBase::kNone);

    gcStateInfo info(nullptr, nullptr);
    info.Reset(cHandleT<gcStateMachine>(derived), q3);
    info.Create(nullptr, gcEventParams());
    const gcMessageRef message = Msg(kMessage);
    const gcEventParams params;
    const gcEventStackData data;
    for (auto _ : state) benchmark::DoNotOptimize(info.Send(message, nullptr, params, data));
    if (info.GetCurrentState() != q3) state.SkipWithError("the runtime left its state");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SendThroughFourLevelsWithOverridesToTheRoot);

void BM_SiblingChangeWithExitAndEnter(benchmark::State& state) {
    Machines machines;
    gcStateMachine* m = machines.Machine(nullptr);
    const gcStateRef root = Machines::State(m, {});
    const gcStateRef a = Machines::State(m, root);
    const gcStateRef b = Machines::State(m, root);
    m->Reset(nullptr, false);
    machines.On(a, kMessage, gcStateHandlerBase::kChangeState, b);
    machines.On(b, kMessage, gcStateHandlerBase::kChangeState, a);
    for (const gcStateRef& s : {a, b}) {
        machines.On(s, gcStateMessages::kStateEntered, gcStateHandlerBase::kNone);
        machines.On(s, gcStateMessages::kStateExited, gcStateHandlerBase::kNone);
    }
    gcStateInfo info(nullptr, nullptr);
    info.Reset(cHandleT<gcStateMachine>(m), a);
    info.Create(nullptr, gcEventParams());
    const gcMessageRef message = Msg(kMessage);
    const gcEventParams params;
    const gcEventStackData data;
    gcStateRef before = info.GetCurrentState();
    for (auto _ : state) {
        info.Send(message, nullptr, params, data);
        benchmark::DoNotOptimize(info.GetCurrentState());
    }
    if (info.GetCurrentState() == before && state.iterations() % 2 == 1) state.SkipWithError("no change happened");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SiblingChangeWithExitAndEnter);

}  // namespace
