// What reaches entities each frame: 10,000 messages posted and delivered in one pass,
// an entity moving through a row of 100 trigger volumes, and the step of 200 running
// timers. No peer library does this work: the figures stand alone.
#include <benchmark/benchmark.h>

#include <vector>

#include "core/cManager.h"
#include "core/cMemPool.h"
#include "core/cStream.h"
#include "entity/gcEntity.h"
#include "entity/gcEntityHooks.h"
#include "game/gcTimer.h"
#include "game/gcTrigger.h"
#include "scene/eWorld.h"
#include "script/gcExpression.h"
#include "script/gcMessageHandler.h"

namespace {

// Drives three per-frame jobs in isolation and checks or counts what they did. For messages, Post
// writes into a memory buffer through a static hook, and ProcessQueuedMessages then reads the same
// buffer and runs the handlers, whose action raises a static total. MessageBench supplies the
// pool, template, message enumeration and entities for the message and trigger cases. The timer
// case needs only a pool and the static timer list.
constexpr int kMessages = 10000;

// Counts the deliveries, so that the work cannot be skipped.
class tBenchCount : public gcAction {
    cDECLARE_TYPE(tBenchCount)
public:
    explicit tBenchCount(cBase* owner) : gcAction(owner) {}
    void AssignCopy(const cBase*) override {}
    float Evaluate() const override {
        ++s_nRuns;
        return 1.0f;
    }
    // Static because Evaluate is const and each handler has its own action instance, while the
    // benchmark wants one total over all 100 entities.
    static long s_nRuns;
};
cDEFINE_TYPE(tBenchCount, gcAction, 0x7E750101u, "Bench Count", nullptr, nullptr, 4, 0);
long tBenchCount::s_nRuns = 0;

// The hook holds a function, not a stream, so the stream of the current iteration is handed over
// through this pointer.
cOutStream* s_benchStream = nullptr;
cOutStream* BenchStream() { return s_benchStream; }

struct MessageBench {
    MessageBench() {
        t = static_cast<gcEntityTemplate*>(gcEntityTemplate::New(&pool, nullptr));
        t->SetGUID(cGUID(0xBE75, 1));
        cManager::Add(t);
        t->SetFlags(cObject::kLoaded);
        t->m_nFlags |= gcEntityTemplate::kQueryTriggers;
        messages = static_cast<cEnumeration*>(cEnumeration::New(&pool, nullptr));
        // The only entry: Count registers handlers for it and the benchmark posts it. The two must
        // match, or no delivery would be counted.
        messages->CreateSubObject(cEnumerationEntry::Type(), nullptr);
        messages->SetGUID(cGUID(0xBE76, 0x20000));
        cManager::Add(messages);
        messages->SetFlags(cObject::kLoaded);
    }
    // Entities go first because they refer to the template and their handlers to the enumeration.
    // The pool is a member, so it is still alive while this body runs.
    ~MessageBench() {
        for (gcEntity* e : entities) delete e;
        delete t;
        delete messages;
    }
    gcEntity* Make(const mVec3& at) {
        gcEntity* e = static_cast<gcEntity*>(gcEntity::New(&pool, nullptr));
        // The low part grows with the vector, so GUIDs stay unique as long as entities are only
        // added: the third one gets 0x10002.
        e->SetGUID(cGUID(0xBE77, 0x10000u + static_cast<uint32_t>(entities.size())));
        cManager::Add(e);
        e->SetFlags(cObject::kLoaded);
        e->SetTemplate(t);
        e->Reset(&pool, true);
        mOCS frame = mOCS::Identity();
        frame.position = at;
        e->SetLocalToWorld(frame);
        entities.push_back(e);
        return e;
    }
    // Gives the entity a handler whose event holds a single counting action, so one delivered
    // message adds exactly 1 to the total.
    void Count(gcEntity* e) {
        auto* h = new (&pool, __FILE__, __LINE__) gcMessageHandler(nullptr);
        h->m_message = gcMessageRef(messages, messages->GetEntry(0)->GetHandle());
        auto* event = new (&pool, __FILE__, __LINE__) gcEvent(h);
        event->GetActions().Insert(0, new (&pool, __FILE__, __LINE__) tBenchCount(nullptr));
        h->m_event = event;
        e->GetMessageHandlers().Add(h);
    }
    cDynamicMemPool pool{"BenchEntityMessages", 1u << 24, 0, 1.0f};
    gcEntityTemplate* t = nullptr;
    cEnumeration* messages = nullptr;
    std::vector<gcEntity*> entities;
};

void BM_PostAndDeliver10000(benchmark::State& state) {
    MessageBench b;
    for (int i = 0; i < 100; ++i) b.Count(b.Make({0, 0, 0}));
    // Allows 64 bytes per message, 640,000 in all. A whole pass has to fit, since nothing is read
    // until every message is posted.
    std::vector<unsigned char> buffer(kMessages * 64);
    const gcMessageRef message(b.messages, b.messages->GetEntry(0)->GetHandle());
    for (auto _ : state) {
        // A new stream each iteration starts again at the front of the buffer.
        cOutStream out(buffer.data(), static_cast<int>(buffer.size()), false);
        s_benchStream = &out;
        gcEntityHooks::s_messageStream = &BenchStream;
        for (int i = 0; i < kMessages; ++i)
            b.entities[i % 100]->Post(message, gcEventParams(), gcEventStackData(static_cast<float>(i)), false, false);
        // Ends the message list. The reader is given the size of the whole buffer, not the number
        // of bytes written, so the end has to be marked in the data.
        out.Write(false);
        cInStream in(buffer.data(), static_cast<int>(buffer.size()));
        gcEntity::ProcessQueuedMessages(in);
    }
    // The last stream was local to the loop body and is gone, so neither pointer may outlive the
    // loop.
    gcEntityHooks::s_messageStream = nullptr;
    s_benchStream = nullptr;
    if (tBenchCount::s_nRuns < static_cast<long>(state.iterations()) * kMessages) state.SkipWithError("lost messages");
    state.SetItemsProcessed(state.iterations() * kMessages);
}
BENCHMARK(BM_PostAndDeliver10000)->Unit(benchmark::kMillisecond);

// A walk of 101 one-metre steps along a row of 100 spheres, each step a query.
void BM_MoveThrough100Triggers(benchmark::State& state) {
    MessageBench b;
    eWorld world;
    std::vector<gcTrigger*> triggers;
    for (int i = 0; i < 100; ++i) {
        auto* tr = static_cast<gcTrigger*>(gcTrigger::New(&b.pool, nullptr));
        tr->SetFilterKind(gcTrigger::kFilterEntity);
        tr->GetVolume().SetKind(eVolume::kSphere);
        // Spheres one unit apart with this radius overlap: sphere 4 spans 3.25 to 4.75 and sphere
        // 5 spans 4.25 to 5.75. The line of a step from 4 to 5 therefore meets both, while the
        // first and last steps meet one.
        tr->GetVolume().SetRadius(0.75f);
        mOCS frame = mOCS::Identity();
        frame.position = mVec3{static_cast<float>(i), 0.0f, 0.0f};
        tr->GetVolume().SetLocalToWorld(frame);
        tr->AddToWorld(&world);
        tr->Activate(true);
        triggers.push_back(tr);
    }
    gcEntity* e = b.Make({-1, 0, 0});
    e->AddToWorld(&world);
    // The steps run from -1 to 0 up to 99 to 100, which makes 101. Only the endpoints passed to
    // the query change; the loop never sets the entity's own transform.
    for (auto _ : state)
        for (int i = -1; i < 100; ++i)
            e->QueryTriggers({static_cast<float>(i), 0, 0}, {static_cast<float>(i + 1), 0, 0}, 0, nullptr);
    state.SetItemsProcessed(state.iterations() * 101);
    // Deleted by hand while the world they were added to and the pool they came from both still
    // exist.
    for (gcTrigger* tr : triggers) delete tr;
}
BENCHMARK(BM_MoveThrough100Triggers)->Unit(benchmark::kMicrosecond);

void BM_UpdateAll200Timers(benchmark::State& state) {
    cDynamicMemPool pool{"BenchTimers", 1u << 20, 0, 1.0f};
    std::vector<gcTimer*> timers;
    for (int i = 0; i < gcTimer::kMaxActiveTimers; ++i) {
        auto* t = static_cast<gcTimer*>(gcTimer::New(&pool, nullptr));
        // Long enough not to run out: at 10 per update it would take over 107 million updates. An
        // expired timer would leave the list and make later steps cheaper.
        t->SetDuration(1 << 30);
        t->Activate(true, false);
        timers.push_back(t);
    }
    for (auto _ : state) gcTimer::UpdateAll(10);
    // Catches both a timer that never started and one that left early, as either would make the
    // item count below wrong.
    if (gcTimer::s_nActiveTimers != gcTimer::kMaxActiveTimers) state.SkipWithError("timers left the list");
    state.SetItemsProcessed(state.iterations() * gcTimer::kMaxActiveTimers);
    for (gcTimer* t : timers) delete t;
}
BENCHMARK(BM_UpdateAll200Timers)->Unit(benchmark::kMicrosecond);

}  // namespace
