// State machines: shared data describing hierarchical behaviour. Named states in a
// parent tree, each with message handlers, plus state functions that handlers call.
// A machine may derive from a base machine, inherit its states and override some of
// them; a per-machine virtual table resolves a base state to its most-derived form.
#pragma once
#include "core/cArray.h"
#include "core/cBaseArray.h"
#include "core/cBasePtr.h"
#include "core/cEnumeration.h"
#include "core/cGroup.h"
#include "core/cObject.h"
#include "core/cSubHandle.h"
#include "script/gcEvent.h"
#include "script/gcExpression.h"

class gcStateMachine;
class gcState;
class gcStateFunction;
class gcStateHandler;
class gcStateInfo;

// The machine owning a state (or state function) and the state's sub-handle.
using gcStateRef = cHandlePairT<gcStateMachine, cSubHandleT<gcState>>;
using gcStateFunctionRef = cHandlePairT<gcStateMachine, cSubHandleT<gcStateFunction>>;
using gcMessageRef = cHandlePairT<cEnumeration, cSubHandleT<cEnumerationEntry>>;

// The number of distinct links of a chain that starts at `first` (0 for null) and
// goes on through next(x) until null or a link seen before. Data may close a chain
// into a ring; every walk of machines or states takes at most this many steps.
template <typename T, typename Next>
int gcCountChain(const T* first, Next next) {
    if (!first) return 0;
    // Brent's cycle search: constant memory, no allocation in a dispatch.
    int power = 1;
    int lambda = 1;
    int seen = 1;
    const T* tortoise = first;
    const T* hare = next(first);
    while (hare != tortoise) {
        if (!hare) return seen;
        if (power == lambda) {
            tortoise = hare;
            power *= 2;
            lambda = 0;
        }
        hare = next(hare);
        ++lambda;
        ++seen;
    }
    // A ring of lambda links; the links before it end where two walkers lambda
    // apart meet.
    const T* a = first;
    const T* b = first;
    for (int i = 0; i < lambda; ++i) b = next(b);
    int mu = 0;
    while (a != b) {
        a = next(a);
        b = next(b);
        ++mu;
    }
    return mu + lambda;
}

// One reaction of a state to a message.
class gcStateHandlerBase : public cBase {
    cDECLARE_TYPE(gcStateHandlerBase)

    enum gcKind : int {
        kCallFunction = 0,
        kRunEvent = 1,
        kChangeState = 2,
        kChangeStateAlt = 3,
        kNone = 4,
    };

    explicit gcStateHandlerBase(cBase* owner);
    ~gcStateHandlerBase() override;

    // Version 5 only: message, kind, function, inline event, target state, time.
    bool Read(cFile& file, cMemPool* pool) override;
    // The message's display name.
    void GetName(char* out) const override;
    // A handler-base source: every member, the event and time deep-copied; the
    // function and target redirected into this handler's machine when they named the
    // source's.
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;

    // The reaction (state machine runtime).
    float Process(gcStateInfo& info, const gcEventParams& params, const gcEventStackData& stackData) const;

    gcMessageRef m_message;
    int m_nKind = kNone;
    gcStateFunctionRef m_function;
    cBasePtrT<gcEvent> m_event;
    gcStateRef m_targetState;
    gcDesiredValue m_time;

protected:
    // The base block inside a derived handler's block.
    bool ReadBase(cFile& file, cMemPool* pool);
};

class gcStateHandler : public gcStateHandlerBase {
    cDECLARE_TYPE(gcStateHandler)

    explicit gcStateHandler(cBase* owner) : gcStateHandlerBase(owner) {}
    ~gcStateHandler() override;

    // Version 1 only, around the handler-base block.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
};

// Old files only: handlers shared by every state, turned into a "Default" state's
// handlers when the machine is read.
class gcStateDefaultHandler : public gcStateHandlerBase {
    cDECLARE_TYPE(gcStateDefaultHandler)

    explicit gcStateDefaultHandler(cBase* owner) : gcStateHandlerBase(owner) {}
    ~gcStateDefaultHandler() override;

    // Version 2 only: the handler-base block, the exclusive-to and except-in lists.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;

    cArray<gcStateRef> m_exclusiveTo;
    cArray<gcStateRef> m_exceptIn;
};

class gcState : public cNamed {
    cDECLARE_TYPE(gcState)

    explicit gcState(cBase* owner) : cNamed(owner), m_handlers(this) {}
    ~gcState() override;

    // Versions 1 and 2: the name, own sub-handle, link, handlers and (2) overrides-base.
    bool Read(cFile& file, cMemPool* pool) override;
    // Resolves the link through the owner machine (an override through its base
    // machine) and takes the base state's name.
    void Reset(cMemPool* pool, bool) override;
    // A state source: name, sub-handle, link (redirected into this state's machine),
    // handlers deep-copied, overrides-base and the table index.
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;

    // The link when it names an overridden state, else null.
    gcStateRef GetBaseState() const { return m_bOverridesBase ? m_link : gcStateRef(); }
    void SetParentState(const gcStateRef& ref) {
        m_link = ref;
        m_bOverridesBase = false;
    }
    void SetBaseState(const gcStateRef& ref);
    // The end of the chain of overridden states from this one (itself when it
    // overrides nothing); a chain that comes round again ends at its repeat.
    gcStateRef GetBaseMostState() const;
    gcStateRef GetHandlePair() const;
    gcStateMachine* GetMachine() const;
    int GetVirtualTableIndex() const { return m_nVirtualTableIndex; }
    void SetVirtualTableIndex(int index) { m_nVirtualTableIndex = static_cast<short>(index); }
    bool OverridesBase() const { return m_bOverridesBase; }

    // The first handler of the message answers; it moves one place forward unless
    // the handler before it answers the same message (state machine runtime).
    float ProcessMessage(const gcMessageRef& message, gcStateInfo& info, const gcEventParams& params,
                         const gcEventStackData& stackData, bool* handled);

    cSubHandleT<gcState> m_subHandle;
    gcStateRef m_link;
    cBaseArrayT<gcStateHandler> m_handlers;
    bool m_bOverridesBase = false;
    short m_nVirtualTableIndex = -1;
};

class gcStateFunction : public cNamed {
    cDECLARE_TYPE(gcStateFunction)

    explicit gcStateFunction(cBase* owner) : cNamed(owner), m_event(this) {}
    ~gcStateFunction() override;

    // Version 1 only: the name, own sub-handle and the event.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;

    gcEvent m_event;
    cSubHandleT<gcStateFunction> m_subHandle;
};

class gcStateMachine : public cObject {
    cDECLARE_TYPE(gcStateMachine)

    using StateHandle = cSubHandleT<gcState>;
    using FunctionHandle = cSubHandleT<gcStateFunction>;

    // The old state table addresses slots below this.
    static constexpr int kMaxOldTableSlots = 50;

    explicit gcStateMachine(cBase* owner) : cObject(owner), m_states(this), m_functions(this) {}
    ~gcStateMachine() override;

    // Versions 3 to 5 (the two older forms converted); Reset after a good read.
    bool Read(cFile& file, cMemPool* pool) override;
    // Resolves the initial state and every link, then builds the virtual table.
    void Reset(cMemPool* pool, bool) override;
    void AssignCopy(const cBase* source) override;
    gcStateMachine& operator=(const gcStateMachine& source);
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;

    const gcStateRef& GetInitialState() const { return m_initialState; }
    // This machine and slot i's sub-handle; null out of range or for an empty slot.
    gcStateRef GetStateHandle(int i) const;
    gcStateMachine* GetBaseMachine() const { return m_baseMachine.Get(); }
    int GetNumStates() const { return m_states.GetSize(); }
    gcState* GetState(int i) const { return i >= 0 && i < m_states.GetSize() ? m_states.Get(i) : nullptr; }
    int GetNumFunctions() const { return m_functions.GetSize(); }
    gcStateFunction* GetFunction(int i) const {
        return i >= 0 && i < m_functions.GetSize() ? m_functions.Get(i) : nullptr;
    }
    const cArray<gcStateRef>& GetVirtualTable() const { return m_virtualTable; }

    // Sub-object access for the references.
    gcState* GetSubObject(StateHandle h, int offset) const;
    bool IsValid(StateHandle h, int offset) const;
    gcStateFunction* GetSubObject(FunctionHandle h, int offset) const;
    bool IsValid(FunctionHandle h, int offset) const;

    // Into the first empty slot (else appended) with a fresh odd salt; the reference
    // names it. Null when the array cannot grow (the state is then not owned).
    gcState* AddSubObject(gcState* state, gcStateRef* out);
    // A new state of the type, owned by this machine, added as above; null (and a
    // null reference) when it cannot be made.
    gcState* CreateSubObject(const cType* type, gcStateRef* out);

    // This machine's state that is ref's state or overrides it (directly or through
    // further overrides), searched here, then on the base machines; null if none.
    gcStateRef FindDerivedState(const gcStateRef& ref) const;
    // This machine's most-derived version of ref's state; null when the state does
    // not belong to this machine or its base chain.
    gcStateRef GetVirtualState(const gcStateRef& ref) const;
    // The parent of ref's state (the link of its base-most state) resolved through
    // this machine's virtual table.
    gcStateRef GetParentState(const gcStateRef& ref) const;
    void BuildVirtualTable();

    // m, unless m is the first machine over src: then the first machine over dst
    // (a copied reference into the source's own machine names the copy's).
    static const gcStateMachine* OnCopyHandlePair(const gcStateMachine* m, const cBase* src, const cBase* dst);

    cHandleT<gcStateMachine> m_baseMachine;
    gcStateRef m_initialState;
    cBaseArrayT<gcState> m_states;
    cBaseArrayT<gcStateFunction> m_functions;
    cArray<gcStateRef> m_virtualTable;

private:
    // Whether m is this machine or one on its base chain.
    bool IsOnBaseChain(const gcStateMachine* m) const;
    // This machine's table from its base machine's (null: none).
    void BuildOwnTable(const gcStateMachine* base);
    // The state in the slot, made (owned here) when the slot is empty; null when it
    // cannot be made.
    gcState* GetOrCreateState(int slot);
    bool ReadStateTable(cReadBlock& block);
    bool ReadOldStateTable(cReadBlock& block);
    bool ReadOldStates(cReadBlock& block);
    bool ReadOldFunctions(cReadBlock& block);
    bool ReadOldDefaultHandlers(cReadBlock& block);
};

// The family of groups of the script's data types.
template <typename T>
class gcScriptGroupT : public cGroupT<T> {
public:
    explicit gcScriptGroupT(cBase* owner) : cGroupT<T>(owner) {}
    static bool IsManagedTypeExternalStatic() { return T::Type()->IsExternal(); }
    static bool CanManagedTypeAutoCreateGroup() { return T::Type()->CanAutoCreateGroup(); }
};

class gcStateMachineGroup : public gcScriptGroupT<gcStateMachine> {
    cDECLARE_TYPE(gcStateMachineGroup)
    explicit gcStateMachineGroup(cBase* owner) : gcScriptGroupT<gcStateMachine>(owner) {}
};
