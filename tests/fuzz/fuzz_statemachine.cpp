// libFuzzer target for state machines and their runtime: the input holds a machine
// file, read into a data set under the game globals (so it may name system messages
// and itself), copied and visited; a runtime then runs it (created, every system
// message and a script message sent, updated) and reads the rest of the input as
// its bit-stream form. Whatever the bytes: reading stays inside the file, the
// dispatch statics are back to null after every call, a runtime stream either fails
// (leaving the runtime as it was) or leaves the runtime in states its machine runs,
// what was read writes and reads back the same, and everything deletes cleanly.
//
// Not part of the CMake build. scripts/fuzz-statemachine.sh [seconds] builds it with
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -DENGINE_DEV=1
//           -DENGINE_HOST_ALLOC=1 -I. tests/fuzz/fuzz_statemachine.cpp <every engine unit>
// and runs it on a corpus kept in build-fuzz/ (outside the repository). With
// FUZZ_SEED_DIR set, a few well-formed inputs are written there first.
//
// Input: byte 0 flags (bit 0 run the machine), bytes 1-2 the machine file's length n
// (little-endian), n bytes of machine file, then the runtime stream.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/cFile.h"
#include "core/cGroup.h"
#include "core/cMemPool.h"
#include "core/cStream.h"
#include "game/gcGameGlobals.h"
#include "script/gcFlowControl.h"
#include "script/gcStateInfo.h"
#include "script/gcStateNodes.h"
#include "tests/support/DiscFolder.h"
#include "tools/lib/ScriptWriter.h"

namespace {

using namespace fixture;

constexpr uint32_t kMachineA = 0x5A;
constexpr uint32_t kMachineB = 0x17;
constexpr int kScriptMessage = 40;

class tFuzzSet : public cFactory {
    cDECLARE_TYPE(tFuzzSet)
    explicit tFuzzSet(cBase* owner) : cFactory(owner) {}
    void AssignCopy(const cBase*) override {}
};
cDEFINE_TYPE(tFuzzSet, cFactory, 0xF0500001u, "Fuzz State Set", nullptr, nullptr, 4, 0);

// --- Seeds: a machine of two states and a runtime stream ------------------------------------

const ObjRef kSelf{182, kMachineA, kMachineB};
const ObjRef kMessages{171, 1, 2};

void StateRef(DataFileWriter& w, uint32_t sub) {
    WriteObjRef(w, sub ? kSelf : ObjRef{});
    w.U32(sub);
}

void Handler(DataFileWriter& w, int message, int kind, uint32_t target, const Node& time, const Node& event) {
    w.Object(209).Begin(1).Begin(5);
    WriteObjRef(w, kMessages);
    w.U32(0x10000u | static_cast<uint32_t>(message));
    w.S32(kind);
    StateRef(w, 0);
    Record(w, event);
    StateRef(w, target);
    Param(w, time);
    w.End().End();
}

std::vector<uint8_t> MachineFile(uint32_t subA, uint32_t subB) {
    DataFileWriter w;
    w.Begin(5);
    w.ObjectBlock("Fuzz");
    w.S32(2);
    for (uint32_t sub : {subA, subB}) {
        w.U8(1).U32(sub);
        StateRef(w, sub == subB ? subA : 0);
        w.U8(0);
    }
    WriteObjRef(w, {});  // no base machine
    StateRef(w, subA);
    w.S32(2);
    for (uint32_t sub : {subA, subB}) {
        w.Object(181).Begin(2);
        w.Begin(1).Name(sub == subA ? "A" : "B").End();
        w.U32(sub);
        StateRef(w, sub == subB ? subA : 0);
        const bool a = sub == subA;
        w.S32(2);
        Handler(w, kScriptMessage, 2, a ? subB : subA, Num(1.5f), nullptr);
        Handler(w, a ? 0 : 2, a ? 4 : 1, 0, a ? Num(0.0f) : nullptr,
                [](DataFileWriter& e) {
                    e.Object(script_id::kEvent);
                    Event(e, 2, {Set(0, Local(0), Num(1)), Return(Local(0))});
                });
        w.U8(0);
        w.End();
    }
    w.S32(0);  // no state functions
    w.End();
    return w.Finish();
}

void WriteSeeds(const char* dir) {
    int n = 0;
    for (uint32_t salt : {1u, 0x2Bu}) {
        const std::vector<uint8_t> machine = MachineFile((salt << 16) | 0, (salt << 16) | 1);
        std::vector<uint8_t> input = {1, static_cast<uint8_t>(machine.size()), static_cast<uint8_t>(machine.size() >> 8)};
        input.insert(input.end(), machine.begin(), machine.end());
        // Current and pending states as the initial one, a timer, no next timer.
        unsigned char stream[16] = {};
        cOutStream out(stream, sizeof stream, false);
        out.Write(true);
        out.Write(true);
        out.Write(false);
        out.Write(300, 32, false);
        out.Write(true);
        input.insert(input.end(), stream, stream + out.NumBytesWritten());
        const std::string name = std::string(dir) + "/seed" + std::to_string(n++);
        if (FILE* f = fopen(name.c_str(), "wb")) {
            fwrite(input.data(), 1, input.size(), f);
            fclose(f);
        }
    }
}

int s_loops = 0;
int s_calls = 0;

void CheckStatics() {
    if (gcStateInfo::s_pCurProcessingStateInfo || gcStateInfo::s_pCurProcessingState ||
        gcStateInfo::s_bCurProcessingInstanceHandlers || !gcStateInfo::s_hCurMessage.IsEmpty() ||
        gcEvent::gcStack::s_pCurStackItem || gcEvent::gcStack::s_nDepth)
        abort();
}

bool Runnable(const gcStateMachine* m, const gcStateRef& ref) {
    return ref.IsEmpty() || (ref.GetSubObject(0) && m->GetVirtualState(ref) == ref);
}

void Exercise(gcStateInfo& info) {
    const gcEventParams params;
    const gcEventStackData data(1.0f);
    for (int i = 0; i < 8; ++i) {
        info.Send(gcStateInfo::GetSystemMessage(static_cast<gcStateMessages::gcSystemMessage>(i)), nullptr, params,
                  data);
        CheckStatics();
    }
    info.Send(gcStateInfo::GetSystemMessage(static_cast<gcStateMessages::gcSystemMessage>(kScriptMessage)), nullptr,
              params, data);
    for (int i = 0; i < 3; ++i) info.Update(600, params, data);
    CheckStatics();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* seeds = getenv("FUZZ_SEED_DIR")) WriteSeeds(seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static cDynamicMemPool globalsPool("FuzzGlobals", 1u << 18, 0, 1.0f);
    static gcGameGlobals* globals = new (&globalsPool, __FILE__, __LINE__) gcGameGlobals(nullptr);
    static cDynamicMemPool pool("FuzzStates", 1u << 22, 0, 1.0f);
    static tFuzzSet* set = [] {
        tFuzzSet* s = new (&pool, __FILE__, __LINE__) tFuzzSet(globals);
        pool.SetFactory(s);
        s->CreateGroups(false, true, true, nullptr);
        return s;
    }();
    static const unsigned int baseline = pool.GetAllocator()->GetUsedSize();
    static DiscFolder disc;
    if (size < 3) return 0;
    const bool run = data[0] & 1;
    size_t n = data[1] | (static_cast<size_t>(data[2]) << 8);
    if (n > size - 3) n = size - 3;
    disc.Write("m.sm", data + 3, n);
    const uint8_t* stream = data + 3 + n;
    const int streamSize = static_cast<int>(size - 3 - n > 1024 ? 1024 : size - 3 - n);

    gcStateMachine* machine = static_cast<gcStateMachine*>(
        set->CreateObject(gcStateMachine::Type(), cGUID(kMachineA, kMachineB), false, 0, false));
    gcStateMachine* copy = static_cast<gcStateMachine*>(
        set->CreateObject(gcStateMachine::Type(), cGUID(kMachineA, kMachineB + 1), false, 0, false));
    if (!machine || !copy) abort();
    machine->SetFlags(cObject::kLoaded);
    cFile file;
    if (file.Open("m.sm")) {
        const unsigned int fileSize = file.GetSize();
        machine->Read(file, &pool);
        if (file.GetCurrentPos() > ((fileSize + 3) & ~3u)) abort();
        file.Close(true);
    }
    copy->AssignCopy(machine);
    copy->Reset(&pool, false);

    s_loops = 0;
    s_calls = 0;
    // A visit mark of its own: a machine may name itself, and marked objects are
    // visited once.
    const unsigned int mask = cFactory::kDefaultReferenceMask;
    for (gcStateMachine* m : {machine, copy}) m->ClearVisitedReferences(mask);
    machine->VisitReferences(mask, nullptr, [](cBase*, cBase* to, void*) {
        if (to->IsA(gcDoWhile::Type())) ++s_loops;
        if (to->IsA(gcDoStateFunction::Type()) || to->IsA(gcDoStateParentHandler::Type())) ++s_calls;
    }, nullptr, 0);
    // Loops of 10,000 passes in handlers that call one another multiply: only data
    // without loops and with at most two calls is run.
    const bool safe = run && s_loops == 0 && s_calls <= 2;

    gcStateInfo info(nullptr, nullptr);
    info.Reset(cHandleT<gcStateMachine>(machine), gcStateRef());
    if (safe) Exercise(info);

    const gcStateRef current = info.GetCurrentState(), pending = info.GetPendingState();
    cInStream in(stream, streamSize);
    if (info.Read(in)) {
        if (!Runnable(machine, info.GetCurrentState()) || !Runnable(machine, info.GetPendingState())) abort();
    } else if (info.GetCurrentState() != current || info.GetPendingState() != pending) {
        abort();
    }
    unsigned char out[64];
    cOutStream w(out, sizeof out, false);
    info.Write(w);
    if (w.IsOverflow()) abort();
    gcStateInfo back(nullptr, nullptr);
    back.Reset(cHandleT<gcStateMachine>(machine), gcStateRef());
    cInStream again(out, w.NumBytesWritten());
    if (!back.Read(again) || back.GetCurrentState() != info.GetCurrentState() ||
        back.GetPendingState() != info.GetPendingState() || back.GetStateTimer() != info.GetStateTimer() ||
        back.GetNextStateTimer() != info.GetNextStateTimer())
        abort();
    if (safe) Exercise(info);

    // The machines go with whatever their references loaded or placeheld in the set.
    for (int i = 0; i < set->GetNumGroups(); ++i)
        if (cGroup* group = set->GetGroup(i)) group->RemoveAll();
    if (pool.GetAllocator()->GetUsedSize() != baseline) abort();
    return 0;
}
