// Script runs: a While of 10,000 passes adding through a binary operator into a
// local (time per node evaluated), the whole of Apply for an event of one action,
// and the stream forms of the two run records written and read back.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "core/cFile.h"
#include "core/cMemPool.h"
#include "core/cStream.h"
#include "math/mOCS.h"
#include "core/cManager.h"
#include "script/gcEvent.h"
#include "script/gcFunction.h"
#include "script/gcValNumber.h"
#include "script/gcValOperators.h"
#include "tests/support/DiscFolder.h"
#include "tools/lib/ScriptWriter.h"
#include "tools/lib/StateMachineWriter.h"

namespace {

using namespace fixture;

// Events read from data into a pool of their own, as a map would load them.
class Events {
public:
    gcEvent* Load(const Nodes& actions) {
        disc.Write("e.dat", EventFile(2, actions));
        gcEvent* e = new (&pool, __FILE__, __LINE__) gcEvent(nullptr);
        cFile file;
        if (!file.Open("e.dat") || !e->Read(file, &pool)) return nullptr;
        loaded.push_back(e);
        return e;
    }
    ~Events() {
        for (gcEvent* e : loaded) delete e;
    }

private:
    DiscFolder disc;
    cDynamicMemPool pool{"BenchScript", 1u << 20, 0, 1.0f};
    std::vector<gcEvent*> loaded;
};

// Per pass: the While's condition (a number), Set Value, its target read, the binary
// operator and its two operands.
constexpr int kNodesPerPass = 6;
constexpr int kPasses = 10000;

void BM_WhileOfSetValueAddThroughABinaryOperator(benchmark::State& state) {
    Events events;
    gcEvent* e = events.Load({While(Num(1.0f), {Set(1, Local(0), Binary(gcValBinaryOp::kMultiply, Local(1), Num(0.5f)))})});
    if (!e) {
        state.SkipWithError("the event did not load");
        return;
    }
    gcEventParams params;
    gcEventStackData data;
    data.m_fLocals[1] = 2.0f;
    for (auto _ : state) {
        data.m_fLocals[0] = 0.0f;
        benchmark::DoNotOptimize(e->Apply(params, data));
        benchmark::ClobberMemory();
    }
    if (data.m_fLocals[0] != static_cast<float>(kPasses)) state.SkipWithError("wrong sum");
    const double nodes = static_cast<double>(kPasses) * kNodesPerPass;
    state.counters["per_node"] = benchmark::Counter(nodes, benchmark::Counter::kIsIterationInvariantRate |
                                                               benchmark::Counter::kInvert);
}
BENCHMARK(BM_WhileOfSetValueAddThroughABinaryOperator)->Unit(benchmark::kMicrosecond);

void BM_ApplyOneActionEvent(benchmark::State& state) {
    Events events;
    gcEvent* e = events.Load({Set(0, Local(0), Num(1.0f))});
    if (!e) {
        state.SkipWithError("the event did not load");
        return;
    }
    gcEventParams params;
    gcEventStackData data;
    for (auto _ : state) benchmark::DoNotOptimize(e->Apply(params, data));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ApplyOneActionEvent);

void BM_WriteAndReadStackDataAndParams(benchmark::State& state) {
    gcEventStackData data(0.25f, 1.0f, -3.5f, 100.0f);
    data.m_fParams[5] = 7.0f;
    mOCS frame;
    frame.basis.SetHPR(30.0f, -10.0f, 5.0f);
    frame.position.Set(12.5f, -300.25f, 4.0f);
    wchar_t text[] = L"OnTriggerEnter";
    gcEventParams params(nullptr, nullptr, &frame);
    params.m_pText = text;

    unsigned char buffer[256];
    mOCS gotFrame;
    wchar_t gotText[gcEventParams::kTextSize];
    int bytes = 0;
    for (auto _ : state) {
        cOutStream out(buffer, sizeof buffer, false);
        out.SetFullPrecision(false);
        data.Write(out);
        params.Write(out);
        bytes = out.NumBytesWritten();

        cInStream in(buffer, sizeof buffer);
        in.SetFullPrecision(false);
        gcEventStackData gotData;
        gcEventParams gotParams;
        gotParams.m_pTransform = &gotFrame;
        gotParams.m_pText = gotText;
        gotData.Read(in);
        gotParams.Read(in);
        benchmark::DoNotOptimize(&gotData);
        benchmark::ClobberMemory();
    }
    state.counters["bytes"] = bytes;
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WriteAndReadStackDataAndParams);

// A function call with six number arguments from inside a run: the arguments become
// the parameters of a fresh record and the function's one action returns parameter 5.
void BM_FunctionCallWithSixArguments(benchmark::State& state) {
    DiscFolder disc;
    cDynamicMemPool pool{"BenchFunction", 1u << 20, 0, 1.0f};
    DataFileWriter w;
    WriteFunction(w, "Sixth", {Return(Param(5))});
    disc.Write("fn.dat", w.Finish());
    auto* function = static_cast<gcFunction*>(gcFunction::New(&pool, nullptr));
    auto* call = static_cast<gcDoFunction*>(gcDoFunction::New(&pool, nullptr));
    cFile file;
    if (!function || !call || !file.Open("fn.dat") || !function->Read(file, &pool)) {
        state.SkipWithError("the function did not load");
        return;
    }
    file.Close(true);
    function->SetGUID(cGUID(0xBE7C, 1));
    cManager::Add(function);
    function->SetFlags(cObject::kLoaded);
    call->m_function = cHandleT<gcFunction>(function);
    for (int i = 0; i < 6; ++i) call->m_arguments.Add(new (&pool, __FILE__, __LINE__) gcValNumber(nullptr, i + 1.0f));
    gcEventParams params;
    gcEventStackData data;
    float result = 0.0f;
    {
        gcEvent::gcStack frame(params, data, nullptr);
        for (auto _ : state) {
            result = call->Evaluate();
            benchmark::DoNotOptimize(result);
        }
    }
    if (result != 6.0f) state.SkipWithError("wrong result");
    state.SetItemsProcessed(state.iterations());
    delete call;
    delete function;
}
BENCHMARK(BM_FunctionCallWithSixArguments);

}  // namespace
