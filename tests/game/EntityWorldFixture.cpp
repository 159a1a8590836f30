// Entities, triggers and the probe of the entity-in-a-map tests.
#include "tests/game/EntityWorldFixture.h"

#include "core/cManager.h"
#include "game/gcGameGlobals.h"
#include "physics/ePhysics.h"
#include "script/gcMessageHandler.h"

namespace entityworld {

// Puts entities and sphere triggers into a real map and records which of their events ran. SetUp
// makes the map and the template t that Make gives to its entities. Trigger and Handle attach
// probes, which append to the one log behind Runs() as their events run; Tags() reduces it to the
// tags. NextFrame steps the map so that posted messages reach their handlers. TearDown deletes
// what the helpers listed, then checks that no entity is active and the pool is empty.
cDEFINE_TYPE(tProbe, gcAction, 0x7E750001u, "Test Probe", nullptr, nullptr, 4, 0);

std::function<void(int)> tProbe::s_onRun;

std::vector<tRun>& Runs() {
    static std::vector<tRun> runs;
    return runs;
}

std::vector<int> Tags() {
    std::vector<int> tags;
    for (const tRun& r : Runs()) tags.push_back(r.tag);
    return tags;
}

// Outside an event there is no current stack item, so the participants stay null and the
// parameters zero.
float tProbe::Evaluate() const {
    tRun run{m_nTag, nullptr, nullptr, {}};
    if (const gcEvent::gcStack* s = gcEvent::gcStack::s_pCurStackItem) {
        run.p1 = s->m_pParams->m_pParticipants[0];
        run.p2 = s->m_pParams->m_pParticipants[1];
        for (int i = 0; i < gcEventStackData::kNumParams; ++i) run.params[i] = s->m_pStackData->m_fParams[i];
    }
    // Logged before the callback, so s_onRun already finds this run at the end of Runs().
    Runs().push_back(run);
    if (s_onRun) s_onRun(m_nTag);
    return 1.0f;
}

void EntityWorldTest::SetUp() {
    MapTest::SetUp();
    Runs().clear();
    tProbe::s_onRun = nullptr;
    ASSERT_TRUE(m_services.Start());
    map = game->CreateMap(cGUID(0, kMapB), gcConfig::kPresetNoRegions);
    ASSERT_NE(map, nullptr);
    ASSERT_NE(map->GetWorld(), nullptr);
    t = static_cast<gcEntityTemplate*>(gcEntityTemplate::New(&pool, nullptr));
    t->SetGUID(cGUID(0x7E75, 1));
    cManager::Add(t);
    t->SetFlags(cObject::kLoaded);
    t->m_nFlags |= gcEntityTemplate::kQueryTriggers;
}

// The entities go before the template they were given, and the services stop only once entities
// and triggers are gone. The pool is measured last, after the base class has deleted the map.
void EntityWorldTest::TearDown() {
    tProbe::s_onRun = nullptr;
    for (gcEntity* e : entities) delete e;
    for (gcTrigger* tr : triggers) delete tr;
    delete t;
    for (cEnumeration* e : enums) delete e;
    EXPECT_EQ(gcEntity::s_nActiveEntities, 0);
    m_services.Stop();
    MapTest::TearDown();
    EXPECT_EQ(pool.GetAllocator()->GetUsedSize(), 0u);
}

// The counter rises before use, so the first entity's GUID ends in 0x10001 and the next in
// 0x10002. The position is set before the entity joins the world.
gcEntity* EntityWorldTest::Make(const mVec3& at) {
    gcEntity* e = static_cast<gcEntity*>(gcEntity::New(&pool, nullptr));
    // Registered, so that handles (posted records, filter entities) name it.
    e->SetGUID(cGUID(0x7E77, 0x10000u + ++m_nEntities));
    cManager::Add(e);
    e->SetFlags(cObject::kLoaded);
    e->SetTemplate(t);
    e->Reset(&pool, true);
    mOCS frame = mOCS::Identity();
    frame.position = at;
    e->SetLocalToWorld(frame);
    e->AddToWorld(map->GetWorld());
    entities.push_back(e);
    return e;
}

// The id must differ between the enumerations of a test, as it alone tells their GUIDs apart: id 3
// gives 0x20003.
cEnumeration* EntityWorldTest::Enum(int entries, uint32_t id) {
    cEnumeration* e = static_cast<cEnumeration*>(cEnumeration::New(&pool, nullptr));
    for (int i = 0; i < entries; ++i) e->CreateSubObject(cEnumerationEntry::Type(), nullptr);
    e->SetGUID(cGUID(0x7E76, 0x20000u + id));
    cManager::Add(e);
    e->SetFlags(cObject::kLoaded);
    enums.push_back(e);
    return e;
}

void EntityWorldTest::Probe(gcEvent& event, int tag) {
    auto* action = new (&pool, __FILE__, __LINE__) tProbe(nullptr);
    action->m_nTag = tag;
    event.GetActions().Insert(event.GetActions().GetSize(), action);
}

// The event is made with the handler as its owner, and the handler goes into the entity's own
// list; the fixture keeps no pointer to either.
void EntityWorldTest::Handle(gcEntity* e, const gcMessageRef& message, int tag) {
    auto* h = new (&pool, __FILE__, __LINE__) gcMessageHandler(nullptr);
    h->m_message = message;
    h->m_nKind = gcMessageHandler::kRunEvent;
    auto* event = new (&pool, __FILE__, __LINE__) gcEvent(h);
    Probe(*event, tag);
    h->m_event = event;
    e->GetMessageHandlers().Add(h);
}

// Takes three tags in a row: tag 10 logs 10, 11 and 12, so the next trigger should start at 13.
// The probes are in place before the trigger is activated.
gcTrigger* EntityWorldTest::Trigger(const mVec3& at, float radius, int kind, int tag, bool on) {
    auto* tr = static_cast<gcTrigger*>(gcTrigger::New(&pool, nullptr));
    triggers.push_back(tr);
    tr->SetFilterKind(kind);
    tr->GetVolume().SetKind(eVolume::kSphere);
    tr->GetVolume().SetRadius(radius);
    mOCS frame = mOCS::Identity();
    frame.position = at;
    tr->GetVolume().SetLocalToWorld(frame);
    Probe(tr->GetEvent(gcTrigger::kEventExit), tag);
    Probe(tr->GetEvent(gcTrigger::kEventEnter), tag + 1);
    Probe(tr->GetEvent(gcTrigger::kEventInside), tag + 2);
    tr->AddToWorld(map->GetWorld());
    if (on) tr->Activate(true);
    return tr;
}

void EntityWorldTest::NextFrame() { map->PreUpdate(20); }

}  // namespace entityworld
