// The state machine runtime tests' harness.
#include "tests/script/StateInfoFixture.h"

#include "core/cManager.h"
#include "script/gcValNumber.h"

namespace statetest {

namespace {
// Hook nodes store only an index, so they reach the closures through this pointer. It refers to
// the running test's hooks vector from SetUp until TearDown clears it.
std::vector<std::function<float()>>* g_hooks = nullptr;
}

// HookNode writes this same type id in front of its block, so the two must change together or
// script data will no longer name a tHook.
cDEFINE_TYPE(tHook, gcAction, 0x7E5A0601u, "Test Hook", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(tStateSet, cFactory, 0x7E5A0602u, "Test State Set", nullptr, nullptr, 4, 0);

// The order mirrors HookNode: the action block first, then the id. If the base part fails, the
// read stops before the id and m_nId keeps its value.
bool tHook::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 1);
    if (!gcReadNodeBase<gcAction>(*this, block, 1, 1, file, pool)) return false;
    block.Read(m_nId);
    return !block.IsDamaged();
}

fixture::Node HookNode(int id) {
    return [=](fixture::DataFileWriter& w) {
        w.Object(0x7E5A0601u).Begin(1);
        fixture::ActionBase(w);
        w.S32(id).End();
    };
}

// With no test set up, or an id outside the vector, the node yields 0.0 instead of indexing. With
// two hooks, ids 0 and 1 run and id 2 gives 0.0.
float tHook::Evaluate() const {
    return g_hooks && m_nId >= 0 && m_nId < static_cast<int>(g_hooks->size()) ? (*g_hooks)[m_nId]() : 0.0f;
}

// A source of another type leaves this node unchanged. Copying the id is enough for both nodes to
// run the same closure.
void tHook::AssignCopy(const cBase* source) {
    if (const tHook* other = dcast<const tHook*>(source)) {
        AssignAction(*other);
        m_nId = other->m_nId;
    }
}

void StateInfoTest::SetUp() {
    ScriptTest::SetUp();
    g_hooks = &hooks;
    // The globals must exist before the set, which takes s_pInstance as its owner, and before Msg,
    // which looks messages up there.
    new (&globalsPool, __FILE__, __LINE__) gcGameGlobals(nullptr);
    // Under the globals, so that data naming a system message finds it.
    set = new (&pool, __FILE__, __LINE__) tStateSet(gcGameGlobals::s_pInstance);
    pool.SetFactory(set);
    set->CreateGroups(false, true, true, nullptr);
}

// Teardown runs against the order of SetUp: the owner's handlers go first, then the set, then the
// globals that own it.
void StateInfoTest::TearDown() {
    owner.SetSize(0);
    delete set;
    set = nullptr;
    delete gcGameGlobals::s_pInstance;
    g_hooks = nullptr;
    // A dispatch has to put these statics back when it ends. A leftover value would leak into the
    // next test.
    EXPECT_EQ(gcStateInfo::s_pCurProcessingStateInfo, nullptr);
    EXPECT_EQ(gcStateInfo::s_pCurProcessingState, nullptr);
    ScriptTest::TearDown();
}

// GUIDs count up from 1 under kGuid, so machines of one test stay distinct. The loaded flag is set
// by hand because no data file is read for them.
gcStateMachine* StateInfoTest::Machine(gcStateMachine* base) {
    gcStateMachine* m = static_cast<gcStateMachine*>(
        set->CreateObject(gcStateMachine::Type(), cGUID(kGuid, nextGuid++), false, 0, false));
    EXPECT_NE(m, nullptr);
    m->SetFlags(cObject::kLoaded);
    m->m_baseMachine = cHandleT<gcStateMachine>(base);
    return m;
}

// When a base is given the parent argument is ignored: a state is either an override or a child,
// not both.
gcStateRef StateInfoTest::State(gcStateMachine* m, const char* name, const gcStateRef& parent, const gcStateRef& base) {
    gcStateRef ref;
    gcState* s = m->CreateSubObject(gcState::Type(), &ref);
    EXPECT_NE(s, nullptr);
    s->SetName(name);
    if (!base.IsEmpty())
        s->SetBaseState(base);
    else
        s->SetParentState(parent);
    return ref;
}

// The id is the index of the new element, so the first hook gets 0. Ids stay valid because hooks
// are only appended.
int StateInfoTest::AddHook(std::function<float()> f) {
    hooks.push_back(std::move(f));
    return static_cast<int>(hooks.size()) - 1;
}

gcExpression* StateInfoTest::Hook(int id) {
    tHook* hook = new (&pool, __FILE__, __LINE__) tHook(nullptr);
    hook->m_nId = id;
    return hook;
}

gcEvent* StateInfoTest::Event(cBase* eventOwner, std::vector<int> ids) {
    gcEvent* event = new (&pool, __FILE__, __LINE__) gcEvent(eventOwner);
    // Inserting at the current size appends, so ids {2, 0} run hook 2 before hook 0.
    for (int id : ids) event->GetActions().Insert(event->GetActions().GetSize(), Hook(id));
    return event;
}

// Text and value are captured by copy, so the caller's strings may go away before the hook runs.
int StateInfoTest::Log(std::string text, float value) {
    return AddHook([this, text, value] {
        log.push_back(text);
        return value;
    });
}

gcStateHandler* StateInfoTest::On(const gcStateRef& state, int message, int kind, std::vector<int> ids) {
    gcState* s = S(state);
    gcStateHandler* h = new (&pool, __FILE__, __LINE__) gcStateHandler(nullptr);
    s->m_handlers.Add(h);
    h->m_message = Msg(message);
    h->m_nKind = kind;
    // Without ids the handler gets no event at all, rather than an event with no actions.
    if (!ids.empty()) h->m_event = Event(h, std::move(ids));
    return h;
}

// The name is read now, not when the handler runs. A state named A logs "+A" on entry and "-A" on
// exit.
void StateInfoTest::Trace(const gcStateRef& state) {
    const std::string name = S(state)->GetNameRef().Get();
    On(state, gcStateMessages::kStateEntered, gcStateHandlerBase::kRunEvent, {Log("+" + name)});
    On(state, gcStateMessages::kStateExited, gcStateHandlerBase::kRunEvent, {Log("-" + name)});
}

// The handler goes into the owner array that Start and Send hand to the runtime, so it belongs to
// no state.
gcMessageHandler* StateInfoTest::OwnerOn(int message, int kind, std::vector<int> ids) {
    gcMessageHandler* h = new (&pool, __FILE__, __LINE__) gcMessageHandler(nullptr);
    owner.Add(h);
    h->m_message = Msg(message);
    h->m_nKind = kind;
    if (!ids.empty()) h->m_event = Event(h, std::move(ids));
    return h;
}

gcExpression* StateInfoTest::Seconds(float s) { return new (&pool, __FILE__, __LINE__) gcValNumber(nullptr, s); }

std::string StateInfoTest::Log() const {
    std::string out;
    // Entries are joined by one space in the order they ran, as in "+A -A"; an empty log gives an
    // empty string.
    for (const std::string& s : log) out += (out.empty() ? "" : " ") + s;
    return out;
}

}  // namespace statetest
