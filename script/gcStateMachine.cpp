// State machines: registrations, sub-object access, the derived-state lookups and the
// virtual table, copies and reference visits. The file forms are in
// gcStateMachineRead.cpp.
#include "script/gcStateMachine.h"

#include <cstring>

#include "core/cDynamicMemAllocator.h"
#include "core/cMemPool.h"
#include "core/cReferenceVisitor.h"

// Registers the state machine types and implements how a machine shares and overrides states along
// its chain of base machines. References are pairs of a machine and a sub-handle, resolved by
// indexing the machine's slots and comparing the stored handle. Reset resolves the initial state
// and the links before it builds the virtual table, because the table is laid out from the
// resolved override links. Later lookups rely on an override having the same table index as the
// state it overrides. Copies keep their sub-handles and redirect references from the source
// machine to the copy.
cDEFINE_TYPE(gcStateMachine, cObject, 182, "State Machine", "StateMachines", "sm", 4, 5);
cDEFINE_TYPE(gcState, cNamed, 181, "State", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcStateFunction, cNamed, 200, "State Function", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcStateHandlerBase, cBase, 217, "State HandlerBase", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcStateHandler, gcStateHandlerBase, 209, "State Handler", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcStateDefaultHandler, gcStateHandlerBase, 218, "State Default Handler", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcStateMachineGroup, cGroup, 183, nullptr, nullptr, nullptr, 4,
             cGroup::GetGroupTypeFlags(gcStateMachine::Type()));

namespace {

// The state a state overrides, when its link names one that exists.
const gcState* BaseOf(const gcState* s) { return s->m_bOverridesBase ? s->m_link.GetSubObject(0) : nullptr; }

// The step handed to gcCountChain, which bounds the walks over base machines even when the data
// links them in a ring.
const gcStateMachine* BaseMachineOf(const gcStateMachine* m) { return m->m_baseMachine.Get(); }

}  // namespace

// --- Handlers --------------------------------------------------------------------------------

gcStateHandlerBase::gcStateHandlerBase(cBase* owner) : cBase(owner), m_event(this), m_time(this) {}

gcStateHandlerBase::~gcStateHandlerBase() {}
gcStateHandler::~gcStateHandler() {}
gcStateDefaultHandler::~gcStateDefaultHandler() {}

// The caller's buffer must hold cName::kSize bytes. The message name is built in a local buffer of
// its own size first, and snprintf then cuts it to fit and terminates it.
void gcStateHandlerBase::GetName(char* out) const {
    if (!out) return;
    char text[gcMessageRef::kNameSize];
    m_message.GetName(text, false, false);
    snprintf(out, cName::kSize, "%s", text);
}

void gcStateHandlerBase::AssignCopy(const cBase* source) {
    const gcStateHandlerBase* other = dcast<const gcStateHandlerBase*>(source);
    if (!other || other == this) return;
    m_message = other->m_message;
    m_nKind = other->m_nKind;
    m_function = other->m_function;
    // The plain assignment copied the pair as it stood, so the machine half is corrected
    // afterwards. The sub-handle stays the same, which is why a redirected reference finds its
    // function only if the new machine keeps it in the same slot with the same salt.
    m_function.SetOwner(gcStateMachine::OnCopyHandlePair(other->m_function.Get(), other, this));
    m_event = other->m_event;
    m_targetState = other->m_targetState;
    m_targetState.SetOwner(gcStateMachine::OnCopyHandlePair(other->m_targetState.Get(), other, this));
    m_time = other->m_time;
}

// Accepts full state handlers only. A default handler shares just the base class, so it is ignored
// here and has to be copied through gcStateHandlerBase::AssignCopy.
void gcStateHandler::AssignCopy(const cBase* source) {
    if (dcast<const gcStateHandler*>(source)) gcStateHandlerBase::AssignCopy(source);
}

void gcStateDefaultHandler::AssignCopy(const cBase* source) {
    const gcStateDefaultHandler* other = dcast<const gcStateDefaultHandler*>(source);
    if (!other || other == this) return;
    gcStateHandlerBase::AssignCopy(source);
    m_exclusiveTo = other->m_exclusiveTo;
    m_exceptIn = other->m_exceptIn;
}

void gcStateHandlerBase::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                         unsigned int options) {
    cBase::VisitReferences(mask, from, callback, user, options);
    cVisitReference(m_message.GetHandle(), mask, this, callback, user, options);
    cVisitReference(m_function.GetHandle(), mask, this, callback, user, options);
    cVisitReference(m_event.Get(), mask, this, callback, user, options);
    cVisitReference(m_targetState.GetHandle(), mask, this, callback, user, options);
    m_time.VisitReferences(mask, this, callback, user, options);
}

void gcStateDefaultHandler::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                            unsigned int options) {
    gcStateHandlerBase::VisitReferences(mask, from, callback, user, options);
    for (const cArray<gcStateRef>* list : {&m_exclusiveTo, &m_exceptIn})
        for (int i = 0; i < list->GetSize(); ++i)
            cVisitReference((*list)[i].GetHandle(), mask, this, callback, user, options);
}

// --- States ----------------------------------------------------------------------------------

gcState::~gcState() {}

gcStateMachine* gcState::GetMachine() const { return dcast<gcStateMachine*>(GetOwner()); }

gcStateRef gcState::GetHandlePair() const { return gcStateRef(GetMachine(), m_subHandle); }

// The flag is decided by whether ref resolves at this moment. A ref that does not resolve is still
// stored in m_link, but it then counts as a parent link.
void gcState::SetBaseState(const gcStateRef& ref) {
    m_link = ref;
    m_bOverridesBase = ref.GetSubObject(0) != nullptr;
}

gcStateRef gcState::GetBaseMostState() const {
    const gcState* s = this;
    // The count includes this state, so one step fewer reaches the end: for C overriding B
    // overriding A the count is 3, and two steps lead from C to A.
    for (int n = gcCountChain(this, BaseOf); n > 1; --n) s = BaseOf(s);
    return s->GetHandlePair();
}

void gcState::Reset(cMemPool*, bool) {
    const gcStateMachine* machine = GetMachine();
    if (m_bOverridesBase) {
        // An override must be looked up from the base machine. This state's own override chain
        // contains the target, so a search of its own machine could return this very state and
        // make it its own base.
        const gcStateMachine* base = machine ? machine->GetBaseMachine() : nullptr;
        m_link = base ? base->FindDerivedState(m_link) : gcStateRef();
        // With no base machine, or no match on it, the link is now null and the state goes on as
        // an ordinary state without a parent.
        m_bOverridesBase = m_link.GetSubObject(0) != nullptr;
    } else if (machine) {
        // A parent link is searched from the state's own machine, so a parent that this machine
        // overrides is replaced by the override. A link that does not resolve becomes null.
        m_link = machine->FindDerivedState(m_link);
    }
    // GetBaseState reads the link and flag just updated, so the name comes from the newly resolved
    // base state.
    if (const gcState* base = GetBaseState().GetSubObject(0)) SetName(base->GetNameRef().Get());
}

void gcState::AssignCopy(const cBase* source) {
    const gcState* other = dcast<const gcState*>(source);
    if (!other || other == this) return;
    cNamed::AssignCopy(source);
    // The sub-handle and table index are copied unchanged, so that references to the source's
    // slots and its virtual table still fit once the whole machine has been copied.
    m_subHandle = other->m_subHandle;
    m_link = other->m_link;
    m_link.SetOwner(gcStateMachine::OnCopyHandlePair(other->m_link.Get(), other, this));
    m_handlers = other->m_handlers;
    m_bOverridesBase = other->m_bOverridesBase;
    m_nVirtualTableIndex = other->m_nVirtualTableIndex;
}

void gcState::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                              unsigned int options) {
    cNamed::VisitReferences(mask, from, callback, user, options);
    cVisitReference(m_link.GetHandle(), mask, this, callback, user, options);
    for (int i = 0; i < m_handlers.GetSize(); ++i)
        cVisitReference(m_handlers.Get(i), mask, this, callback, user, options);
}

// --- State functions -------------------------------------------------------------------------

gcStateFunction::~gcStateFunction() {}

void gcStateFunction::AssignCopy(const cBase* source) {
    const gcStateFunction* other = dcast<const gcStateFunction*>(source);
    if (!other || other == this) return;
    cNamed::AssignCopy(source);
    m_event = other->m_event;
    m_subHandle = other->m_subHandle;
}

void gcStateFunction::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                      unsigned int options) {
    cNamed::VisitReferences(mask, from, callback, user, options);
    cVisitReference(&m_event, mask, this, callback, user, options);
}

// --- Machines --------------------------------------------------------------------------------

gcStateMachine::~gcStateMachine() {}

// The walk includes this machine itself. A null m gives false, since the counted steps visit
// existing machines only.
bool gcStateMachine::IsOnBaseChain(const gcStateMachine* m) const {
    const gcStateMachine* x = this;
    for (int n = gcCountChain(this, BaseMachineOf); n > 0; --n, x = BaseMachineOf(x))
        if (x == m) return true;
    return false;
}

gcStateRef gcStateMachine::GetStateHandle(int i) const {
    const gcState* s = GetState(i);
    return s ? gcStateRef(this, s->m_subHandle) : gcStateRef();
}

bool gcStateMachine::IsValid(StateHandle h, int offset) const {
    if (h.IsNull() || offset < 0) return false;
    const int slot = h.GetIndex();
    const int n = m_states.GetSize();
    if (slot >= n || slot + offset >= n) return false;
    // The whole sub-handle is compared, salt included, so an old handle to a slot that has since
    // been refilled fails. With slot 3 and offset 1, the handle is checked against slot 3 while
    // slot 4 must also hold a state.
    const gcState* named = m_states.Get(slot);
    return named && named->m_subHandle == h && m_states.Get(slot + offset);
}

gcState* gcStateMachine::GetSubObject(StateHandle h, int offset) const {
    if (h.IsNull() || offset < 0) return nullptr;
    const int slot = h.GetIndex();
    const int n = m_states.GetSize();
    if (slot >= n || slot + offset >= n) return nullptr;
    const gcState* named = m_states.Get(slot);
    // The handle vouches for the first slot only; the slot at the offset may be empty, and then
    // the result is null.
    return named && named->m_subHandle == h ? m_states.Get(slot + offset) : nullptr;
}

bool gcStateMachine::IsValid(FunctionHandle h, int offset) const {
    return GetSubObject(h, offset) != nullptr;
}

gcStateFunction* gcStateMachine::GetSubObject(FunctionHandle h, int offset) const {
    if (h.IsNull() || offset < 0) return nullptr;
    const int slot = h.GetIndex();
    const int n = m_functions.GetSize();
    if (slot >= n || slot + offset >= n) return nullptr;
    const gcStateFunction* named = m_functions.Get(slot);
    return named && named->m_subHandle == h ? m_functions.Get(slot + offset) : nullptr;
}

gcState* gcStateMachine::AddSubObject(gcState* state, gcStateRef* out) {
    if (out) out->Empty();
    if (!state) return nullptr;
    int slot = -1;
    // Reusing an empty slot leaves the others where they are, which matters because sub-handles
    // address states by slot.
    for (int i = 0; i < m_states.GetSize() && slot < 0; ++i)
        if (!m_states.Get(i)) slot = i;
    if (slot < 0) {
        // A sub-handle holds 16 bits of slot: a further state could not be named.
        if (m_states.GetSize() > static_cast<int>(StateHandle::kIndexMask)) return nullptr;
        slot = m_states.GetSize();
        m_states.SetSize(slot + 1);
        if (m_states.GetSize() != slot + 1) return nullptr;
    }
    m_states.Set(slot, state);
    // Replaces any sub-handle the state had before, so references made with the old one do not
    // name it here. This must come before the out reference is filled.
    state->m_subHandle.Create(slot, false);
    if (out) *out = gcStateRef(this, state->m_subHandle);
    return state;
}

gcState* gcStateMachine::CreateSubObject(const cType* type, gcStateRef* out) {
    if (out) out->Empty();
    // Refusing other types here is what makes the cast of the new object below valid.
    if (!type || type->IsAbstract() || !type->IsDerivedFrom(gcState::Type())) return nullptr;
    gcState* state = static_cast<gcState*>(type->New(cMemPool::GetPoolFromPtr(this), this));
    if (!state) return nullptr;
    if (!AddSubObject(state, out)) {
        // AddSubObject did not take the state, so it still belongs to this function and would
        // otherwise leak.
        delete state;
        return nullptr;
    }
    return state;
}

gcStateRef gcStateMachine::FindDerivedState(const gcStateRef& ref) const {
    const gcState* target = ref.GetSubObject(0);
    if (!target) return gcStateRef();
    const gcStateMachine* m = this;
    // Machines are searched from this one towards the far base, so the nearest override wins. If D
    // overrides base state Idle with its own Idle, a search from D returns D's state, while a
    // search from the base returns the original.
    for (int chain = gcCountChain(this, BaseMachineOf); chain > 0; --chain, m = BaseMachineOf(m)) {
        for (int i = 0; i < m->m_states.GetSize(); ++i) {
            const gcState* x = m->m_states.Get(i);
            if (!x) continue;
            const gcState* s = x;
            // The walk starts at x itself, so an exact match counts as well as an override. What
            // is returned is slot i, the state where the walk began, not the state that matched.
            for (int n = gcCountChain(x, BaseOf); n > 0; --n, s = BaseOf(s))
                if (s == target) return m->GetStateHandle(i);
        }
    }
    return gcStateRef();
}

gcStateRef gcStateMachine::GetVirtualState(const gcStateRef& ref) const {
    const gcState* s = ref.GetSubObject(0);
    // A table index has meaning only along one base chain. A state of an unrelated machine could
    // have an index that fits this table but belongs to a different state.
    if (!s || !IsOnBaseChain(ref.Get())) return gcStateRef();
    const int index = s->m_nVirtualTableIndex;
    // Inherited entries keep their positions in a derived table, so the index a state got in its
    // own machine finds its override here. A state not yet placed has index -1 and gives null.
    return index >= 0 && index < m_virtualTable.GetSize() ? m_virtualTable[index] : gcStateRef();
}

gcStateRef gcStateMachine::GetParentState(const gcStateRef& ref) const {
    const gcState* s = ref.GetSubObject(0);
    if (!s) return gcStateRef();
    // An override's link names the state it overrides, so the parent is found on the base-most
    // state. If Combat is overridden and its parent is Root, the walk goes from the override to
    // Combat, takes Root from its link, and the table then gives this machine's version of Root.
    const gcState* baseMost = s;
    for (int n = gcCountChain(s, BaseOf); n > 1; --n) baseMost = BaseOf(baseMost);
    return GetVirtualState(baseMost->m_link);
}

void gcStateMachine::BuildVirtualTable() {
    // The base chain's tables are built first, from its far end; each machine only
    // looks at the table of the machine after it on the chain.
    const int chain = gcCountChain(this, BaseMachineOf);
    // For a chain of three machines, depth 2 is the far base, built without a base table, then
    // depth 1, then this machine at depth 0. Base machines thus get their tables and state indices
    // rewritten too. In a ring, the last distinct machine is treated as having no base, which ends
    // the recursion of tables.
    for (int depth = chain - 1; depth >= 0; --depth) {
        gcStateMachine* m = this;
        for (int i = 0; i < depth; ++i) m = m->m_baseMachine.Get();
        const gcStateMachine* base = depth + 1 < chain ? m->m_baseMachine.Get() : nullptr;
        m->BuildOwnTable(base);
    }
}

void gcStateMachine::BuildOwnTable(const gcStateMachine* base) {
    const int inherited = base ? base->m_virtualTable.GetSize() : 0;
    // An override counts only when its base state has a place in the base's table;
    // any other is placed as a state of its own.
    auto baseIndex = [&](const gcState* s) {
        const gcState* b = base ? s->GetBaseState().GetSubObject(0) : nullptr;
        const int index = b ? b->m_nVirtualTableIndex : -1;
        return index >= 0 && index < inherited ? index : -1;
    };
    // With 3 inherited entries and three states here, one overriding index 1, the size is 5: the
    // override replaces entry 1 and the two others take 3 and 4.
    int size = inherited;
    for (int i = 0; i < m_states.GetSize(); ++i)
        if (const gcState* s = m_states.Get(i); s && baseIndex(s) < 0) ++size;
    // Emptied first so that no entry from an earlier build remains when the table grows again.
    m_virtualTable.SetSize(0, gcStateRef());
    if (!m_virtualTable.SetSize(size, gcStateRef()) || size == 0) return;
    for (int i = 0; i < inherited; ++i) m_virtualTable[i] = base->m_virtualTable[i];
    int next = inherited;
    for (int i = 0; i < m_states.GetSize(); ++i) {
        gcState* s = m_states.Get(i);
        if (!s) continue;
        int index = baseIndex(s);
        if (index < 0) index = next++;
        // For an override this replaces the base's entry copied above; for a new state it fills
        // one of the places after the inherited ones.
        m_virtualTable[index] = GetStateHandle(i);
        s->SetVirtualTableIndex(index);
    }
}

void gcStateMachine::Reset(cMemPool* pool, bool) {
    m_initialState = m_initialState.GetSubObject(0) ? FindDerivedState(m_initialState) : gcStateRef();
    // Links have to be resolved before the table is built, because BuildOwnTable asks each state
    // for its base state and that state's index.
    for (int i = 0; i < m_states.GetSize(); ++i)
        if (gcState* s = m_states.Get(i)) s->Reset(pool, true);
    // In force until the function returns, so it covers the table build but not the state resets
    // above.
    cMemBlockSuspend suspend(pool);
    BuildVirtualTable();
}

const gcStateMachine* gcStateMachine::OnCopyHandlePair(const gcStateMachine* m, const cBase* src,
                                                       const cBase* dst) {
    // A reference to some third machine is returned as it is. The same happens when the
    // destination has no machine above it, because there is nothing to redirect to.
    if (!src || !dst || m != src->GetFirstOwner(Type())) return m;
    const cBase* owner = dst->GetFirstOwner(Type());
    return owner ? static_cast<const gcStateMachine*>(owner) : m;
}

gcStateMachine& gcStateMachine::operator=(const gcStateMachine& source) {
    if (&source == this) return *this;
    cObject::operator=(source);
    m_baseMachine = source.m_baseMachine;
    m_initialState = source.m_initialState;
    // An initial state that belongs to a base machine is left alone, since the copy shares that
    // base.
    if (m_initialState.Get() == &source) m_initialState.SetOwner(this);
    m_states = source.m_states;
    m_functions = source.m_functions;
    m_virtualTable = source.m_virtualTable;
    // The copied table names the source's states where it named its own.
    for (int i = 0; i < m_virtualTable.GetSize(); ++i)
        if (m_virtualTable[i].Get() == &source) m_virtualTable[i].SetOwner(this);
    return *this;
}

void gcStateMachine::AssignCopy(const cBase* source) {
    if (const gcStateMachine* other = dcast<const gcStateMachine*>(source)) *this = *other;
}

// The virtual table is not reported: Reset rebuilds it from the states and the base machine, which
// are both visited here.
void gcStateMachine::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                     unsigned int options) {
    cObject::VisitReferences(mask, from, callback, user, options);
    cVisitReference(m_baseMachine, mask, this, callback, user, options);
    cVisitReference(m_initialState.GetHandle(), mask, this, callback, user, options);
    for (int i = 0; i < m_states.GetSize(); ++i) cVisitReference(m_states.Get(i), mask, this, callback, user, options);
    for (int i = 0; i < m_functions.GetSize(); ++i)
        cVisitReference(m_functions.Get(i), mask, this, callback, user, options);
}
