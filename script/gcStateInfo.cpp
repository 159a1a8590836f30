// The state machine runtime: dispatch through the owner's handlers and the state
// tree, state changes with their exit and enter messages, the state timer, the
// reactions of states and their handlers, and the bit-stream form.
#include "script/gcStateInfo.h"

#include "core/cStream.h"
#include "script/gcMessageHandler.h"
#include "script/gcScriptHooks.h"

// Drives one owner's state machine by sending messages through nested Send calls. A message is
// offered to the owner's handlers, then climbs from the current state until a handler answers. A
// handler that wants another state leaves the target in m_pendingState, and the Send at depth 1
// carries it out with exit and enter messages that are themselves nested Sends. The statics
// describe the dispatch now running, so each Send saves and restores them and SendToNextHandler
// can continue from them. Reset has to bind a machine before state changes, updates or the stream
// form have any effect.
gcStateInfo* gcStateInfo::s_pCurProcessingStateInfo = nullptr;
gcState* gcStateInfo::s_pCurProcessingState = nullptr;
bool gcStateInfo::s_bCurProcessingInstanceHandlers = false;
gcMessageRef gcStateInfo::s_hCurMessage;

namespace {

// A null message is no message: it names nothing and nothing answers it.
bool SameMessage(const gcMessageRef& a, const gcMessageRef& b) { return !a.GetSubHandle().IsNull() && a == b; }

gcState* StateOf(const gcStateRef& ref) { return ref.GetSubObject(0); }

}  // namespace

gcMessageRef gcStateInfo::GetSystemMessage(gcStateMessages::gcSystemMessage index) {
    return gcScriptHooks::SystemMessage(index);
}

// --- States and their handlers ---------------------------------------------------------------

float gcState::ProcessMessage(const gcMessageRef& message, gcStateInfo& info, const gcEventParams& params,
                              const gcEventStackData& stackData, bool* handled) {
    const int count = m_handlers.GetSize();
    for (int i = 0; i < count; ++i) {
        const gcStateHandler* handler = m_handlers.Get(i);
        if (!handler || !SameMessage(message, handler->m_message)) continue;
        // Frequent messages drift to the front; the handler before this one answers
        // another message (it would have matched first), so data order is kept.
        if (i > 0) m_handlers.Move(i, i - 1);
        *handled = true;
        return handler->Process(info, params, stackData);
    }
    // The flag stays untouched here, which lets the caller tell no answer from a handler that
    // answered with 0.0.
    return 0.0f;
}

float gcStateHandlerBase::Process(gcStateInfo& info, const gcEventParams& params,
                                  const gcEventStackData& stackData) const {
    cTimeValue time = -1;
    const bool timed = !m_time.IsEmpty();
    if (timed) {
        // The time expression runs inside an event frame built on a copy of the record. The braces
        // close that frame before the reaction itself starts.
        gcEventStackData record = stackData;
        gcEvent::gcStack frame(params, record, gcEvent::gcStack::GetCurEvent());
        time = cTimeValue::FromSeconds(m_time.Evaluate());
    }
    switch (m_nKind) {
        case kChangeState:
        case kChangeStateAlt:
            // The time travels with the request instead of being set now, because the running
            // timer still belongs to the state that is about to be left.
            info.ChangeState(m_targetState, params, stackData, time);
            return 0.0f;
        case kCallFunction:
        case kRunEvent:
        case kNone: {
            if (timed) {
                // HandleUpdate counts down only timers above zero, so a time of 0 would never
                // fire. Stored as one tick, it runs out on the next update that brings at least a
                // tick.
                info.SetStateTimer(time == 0 ? cTimeValue(1) : time);
                info.NotifyStateChanged();
            }
            const gcEvent* event = nullptr;
            if (m_nKind == kCallFunction) {
                const gcStateFunction* function = m_function.GetSubObject(0);
                event = function ? &function->m_event : nullptr;
            } else if (m_nKind == kRunEvent) {
                event = m_event.Get();
            }
            // The timer is already set at this point, so a handler of kind kNone can serve just to
            // restart it.
            if (!event) return 0.0f;
            const gcEventStackData copy = stackData;
            return event->Apply(params, copy);
        }
        default:
            return 0.0f;
    }
}

// --- The runtime -----------------------------------------------------------------------------

void gcStateInfo::gcChangeContext::Set(const gcEventParams& p, const gcEventStackData& s) {
    params = p;
    stackData = s;
    // The request may be carried out after the caller's transform is gone. The transform is
    // therefore copied by value and the pointer, which the plain assignment took over from the
    // caller, is turned to that copy.
    if (p.m_pTransform) {
        transform = *p.m_pTransform;
        params.m_pTransform = &transform;
    } else {
        params.m_pTransform = nullptr;
    }
}

void gcStateInfo::Reset(const cHandleT<gcStateMachine>& machine, const gcStateRef& initial) {
    m_pMachine = machine.Get();
    m_nFlags = 0;
    m_nSendDepth = 0;
    m_stateTimer = -1;
    m_nextStateTimer = -1;
    m_currentState = gcStateRef();
    if (StateOf(initial))
        m_pendingState = initial;
    else
        m_pendingState = m_pMachine ? m_pMachine->GetInitialState() : gcStateRef();
    // The pending state is kept in its virtual form, the one ChangeState and IsRunnable compare
    // with. A machine with an empty virtual table gets no pending state and so never enters one.
    if (m_pMachine && m_pMachine->GetVirtualTable().GetSize() > 0 && !m_pendingState.IsEmpty())
        m_pendingState = m_pMachine->GetVirtualState(m_pendingState);
    else
        m_pendingState = gcStateRef();
    NotifyStateChanged();
}

void gcStateInfo::Create(const Handlers* handlers, const gcEventParams& params) {
    if (m_nFlags & kCreated) return;
    // Set before sending: a handler of the created message may call Send, which would otherwise
    // come back here without end.
    m_nFlags |= kCreated;
    const gcEventParams first(params.m_pParticipants[0], nullptr, nullptr);
    const gcEventStackData empty;
    // There is no start state, so just the owner's handlers see this message. As the outermost
    // dispatch it then enters the pending state before it returns.
    Send(nullptr, GetSystemMessage(gcStateMessages::kCreated), handlers, first, empty);
}

float gcStateInfo::Send(const gcMessageRef& message, const Handlers* handlers, const gcEventParams& params,
                        const gcEventStackData& stackData) {
    if (!gcEvent::IsEventEnabled() || !message.IsValid(0)) return 0.0f;
    // Has to come before m_currentState is read, since Create is what enters the initial state.
    if (!(m_nFlags & kCreated)) Create(handlers, params);
    if (!m_pMachine) return Send(nullptr, message, handlers, params, stackData);
    gcState* current = StateOf(m_currentState);
    return current ? Send(current, message, handlers, params, stackData) : 0.0f;
}

float gcStateInfo::Send(gcState* start, const gcMessageRef& message, const Handlers* handlers,
                        const gcEventParams& params, const gcEventStackData& stackData) {
    float result = 0.0f;
    const gcMessageRef savedMessage = s_hCurMessage;
    s_hCurMessage = message;
    // Enter and exit messages skip the owner's handlers and climb only through overridden states,
    // never to parents: HandleStateEnter and HandleStateExit already address each level of the
    // tree themselves.
    const bool enterExit = SameMessage(message, GetSystemMessage(gcStateMessages::kStateEntered)) ||
                           SameMessage(message, GetSystemMessage(gcStateMessages::kStateExited));

    gcChangeContext context;
    context.params = gcEventParams(params.m_pParticipants[0], nullptr, nullptr);
    // Nested dispatches share the outermost one's context, so a request made deep inside outlives
    // the Send it was made in.
    if (!m_pChangeContext) m_pChangeContext = &context;

    gcStateInfo* const savedInfo = s_pCurProcessingStateInfo;
    gcState* const savedState = s_pCurProcessingState;
    const bool savedInstance = s_bCurProcessingInstanceHandlers;
    s_pCurProcessingState = start;
    s_pCurProcessingStateInfo = this;
    s_bCurProcessingInstanceHandlers = true;
    ++m_nSendDepth;
    bool handled = false;

    if (handlers && !enterExit) {
        const int count = handlers->GetSize();
        for (int i = 0; i < count; ++i) {
            const gcMessageHandler* handler = handlers->Get(i);
            if (handler && handler->Answers(message)) {
                handled = true;
                result = handler->Process(params, stackData);
                break;
            }
        }
    }
    s_bCurProcessingInstanceHandlers = false;

    // Up the tree: overridden states, then parents. Valid data visits each state once.
    gcState* state = start;
    for (int steps = WalkLimit(); !handled && state && steps > 0; --steps) {
        s_pCurProcessingState = state;
        result = state->ProcessMessage(message, *this, params, stackData, &handled);
        if (handled) break;
        if (state->OverridesBase() || enterExit)
            state = StateOf(state->GetBaseState());
        else
            state = m_pMachine ? StateOf(m_pMachine->GetParentState(state->GetHandlePair())) : nullptr;
    }

    if (SameMessage(message, GetSystemMessage(gcStateMessages::kUpdate))) {
        // Once set, the flag makes HandleUpdate stop sending updates until a state change or a
        // stream read clears it, and it lets NeedsUpdate release the owner.
        m_nFlags = handled ? (m_nFlags & ~kUpdateUnhandled) : (m_nFlags | kUpdateUnhandled);
        NotifyStateChanged();
    }
    // The depth is lowered only after this block, so exit and enter messages run at depth 2 or
    // more. They can leave new requests but cannot start a second HandleChangeState inside the
    // first.
    if (m_nSendDepth == 1) {
        if (!m_pendingState.IsEmpty()) HandleChangeState();
        // The context lives in this stack frame, so the pointer must be dropped before returning.
        m_pChangeContext = nullptr;
    }

    s_pCurProcessingStateInfo = savedInfo;
    s_pCurProcessingState = savedState;
    s_bCurProcessingInstanceHandlers = savedInstance;
    s_hCurMessage = savedMessage;
    --m_nSendDepth;
    return result;
}

void gcStateInfo::ChangeState(const gcStateRef& target, const gcEventParams& params,
                              const gcEventStackData& stackData, cTimeValue time) {
    if (!m_pMachine) return;
    // Resolved first so that the comparison below sets one virtual state against another; an
    // overridden target would otherwise look like a different state.
    const gcStateRef v = m_pMachine->GetVirtualState(target);
    if (v.IsEmpty()) return;
    if (v == m_currentState) {
        m_pendingState = gcStateRef();
        m_nextStateTimer = -1;
        return;
    }
    m_pendingState = v;
    m_nextStateTimer = time;
    // Outside a dispatch there is no context to fill. The change stays pending, and the dispatch
    // that later carries it out passes on only its own first participant.
    if (m_pChangeContext) m_pChangeContext->Set(params, stackData);
}

void gcStateInfo::HandleChangeState() {
    // The count is of finished rounds: 0 to 31 are carried out, and a 33rd request is dropped.
    for (int changes = 0; !m_pendingState.IsEmpty(); ++changes) {
        if (changes == kMaxChangesPerDispatch) {
            // Handlers that keep asking for changes: the rest of their requests go.
            m_pendingState = gcStateRef();
            m_nextStateTimer = -1;
            break;
        }
        const gcStateRef target = m_pendingState;
        // Cleared before any message goes out, so whatever is pending afterwards was asked for by
        // an exit or enter handler and gets a round of its own.
        m_pendingState = gcStateRef();
        gcStateRef common;
        if (!m_currentState.IsEmpty()) {
            // Local copies, because an exit handler that requests a change overwrites the context
            // while these are in use. They are fetched again for the enter messages.
            const gcEventParams params = m_pChangeContext->params;
            const gcEventStackData stackData = m_pChangeContext->stackData;
            common = HandleStateExit(m_currentState, target, params, stackData);
        }
        // Set ahead of the enter messages, so an enter handler with a time of its own replaces
        // this value.
        m_stateTimer = m_nextStateTimer;
        m_nextStateTimer = -1;
        // The new state may answer updates where the old one did not, so the owner is told to ask
        // NeedsUpdate again.
        m_nFlags &= ~kUpdateUnhandled;
        NotifyStateChanged();
        const gcEventParams params = m_pChangeContext->params;
        const gcEventStackData stackData = m_pChangeContext->stackData;
        HandleStateEnter(target, common, params, stackData, WalkLimit());
    }
}

gcStateRef gcStateInfo::ParentOf(const gcStateRef& ref) const {
    return m_pMachine ? m_pMachine->GetParentState(ref) : gcStateRef();
}

int gcStateInfo::WalkLimit() const {
    // A machine with 5 states on a base with 3 gives 1 + 5 + 3 = 9 steps.
    int n = 1;
    int machines = gcCountChain(static_cast<const gcStateMachine*>(m_pMachine),
                                [](const gcStateMachine* m) -> const gcStateMachine* { return m->GetBaseMachine(); });
    for (const gcStateMachine* m = m_pMachine; m && machines > 0; m = m->GetBaseMachine(), --machines)
        n += m->GetNumStates();
    return n;
}

gcStateRef gcStateInfo::FindCommonParent(const gcStateRef& a, const gcStateRef& b) const {
    const int limit = WalkLimit();
    // For each state from a upward, the whole chain of b is searched, b included, so the first
    // match is the deepest shared state. With a = Root/A/B and b = Root/C the result is Root; with
    // b = Root/A it is b itself. Separate trees give an empty reference.
    gcStateRef x = a;
    for (int i = 0; i < limit && StateOf(x); ++i, x = ParentOf(x)) {
        gcStateRef y = b;
        for (int j = 0; j < limit && StateOf(y); ++j, y = ParentOf(y))
            if (x == y) return x;
    }
    return gcStateRef();
}

gcStateRef gcStateInfo::HandleStateExit(const gcStateRef& from, const gcStateRef& to, const gcEventParams& params,
                                        const gcEventStackData& stackData) {
    const gcStateRef common = FindCommonParent(from, to);
    const gcMessageRef exit = GetSystemMessage(gcStateMessages::kStateExited);
    gcStateRef s = from;
    // Exits run from the innermost state outward. When the target lies below the current state,
    // that state is the common one and nothing is exited.
    for (int steps = WalkLimit(); steps > 0 && StateOf(s) && s != common; --steps) {
        const gcStateRef parent = ParentOf(s);
        Send(StateOf(s), exit, nullptr, params, stackData);
        // The last state exited stays current until HandleStateEnter moves on, so the current
        // state does not become empty between two trees.
        if (parent == common) break;
        m_currentState = parent;
        s = parent;
    }
    return common;
}

void gcStateInfo::HandleStateEnter(const gcStateRef& to, const gcStateRef& common, const gcEventParams& params,
                                   const gcEventStackData& stackData, int steps) {
    // The target is an ancestor of the old state, or that state itself. It was never exited, so it
    // becomes current without an enter message.
    if (to == common) {
        m_currentState = to;
        return;
    }
    const gcStateRef parent = ParentOf(to);
    // A parent ring in the data ends where the walk has used its steps.
    if (parent != common && StateOf(parent) && steps > 1) HandleStateEnter(parent, common, params, stackData, steps - 1);
    // Parents have been entered by now, outermost first. The state becomes current before its
    // message goes out, so a request made by its handler is compared with the state being entered.
    m_currentState = to;
    Send(StateOf(to), GetSystemMessage(gcStateMessages::kStateEntered), nullptr, params, stackData);
}

float gcStateInfo::HandleUpdate(cTimeValue dt, const gcEventParams& params, const gcEventStackData& stackData) {
    if (m_stateTimer > 0) {
        // With 3 ticks left and a dt of 5 the timer ends at -2: the message goes out once, and the
        // test above keeps it from repeating.
        m_stateTimer -= dt;
        if (m_stateTimer <= 0) Send(GetSystemMessage(gcStateMessages::kStateTimer), nullptr, params, stackData);
    }
    // Tested after the timer message, since a state change made by that message clears the flag
    // and the new state then gets its update in this same call.
    if (m_nFlags & kUpdateUnhandled) return 0.0f;
    // Null handlers keep updates and timer messages from the owner's own handlers. A first Send
    // from here would also run Create with null, so an owner that wants the created message calls
    // Create beforehand.
    return Send(GetSystemMessage(gcStateMessages::kUpdate), nullptr, params, stackData);
}

bool gcStateInfo::NeedsUpdate() const {
    return m_pMachine && !((m_nFlags & kUpdateUnhandled) && m_stateTimer < 0);
}

float gcStateInfo::SendToNextHandler(bool skipBase, const gcEventParams& params, const gcEventStackData& stackData) {
    gcState* state = s_pCurProcessingState;
    // Null outside a dispatch, and also while a message sent without a start state is running.
    if (!state) return 0.0f;
    const gcMessageRef message = s_hCurMessage;
    const bool enterExit = SameMessage(message, GetSystemMessage(gcStateMessages::kStateEntered)) ||
                           SameMessage(message, GetSystemMessage(gcStateMessages::kStateExited));
    gcState* next;
    // The owner's handlers come before the tree, so the start state has not been tried yet and is
    // itself the next one.
    if (s_bCurProcessingInstanceHandlers)
        next = state;
    else if (enterExit || (!skipBase && state->OverridesBase()))
        next = StateOf(state->GetBaseState());
    else
        next = StateOf(ParentOf(state->GetHandlePair()));
    // Goes out as a nested dispatch without the owner's handlers, so they are not asked a second
    // time.
    return next ? Send(next, message, nullptr, params, stackData) : 0.0f;
}

// --- Stream form -----------------------------------------------------------------------------

namespace {

void WriteState(cOutStream& out, const gcStateRef& state, const gcStateRef& initial) {
    out.Write(state == initial);
    if (state != initial) state.Write(out);
}

void WriteTimer(cOutStream& out, cTimeValue timer) {
    out.Write(timer == -1);
    if (timer != -1) out.Write(static_cast<int>(timer), 32, false);
}

void ReadState(cInStream& in, gcStateRef& state, const gcStateRef& initial) {
    bool isInitial = false;
    in.Read(isInitial);
    if (isInitial)
        state = initial;
    else
        state.Read(in);
}

void ReadTimer(cInStream& in, cTimeValue& timer) {
    bool none = false;
    in.Read(none);
    int ticks = -1;
    if (!none) in.Read(ticks, 32, false);
    timer = ticks;
}

}  // namespace

void gcStateInfo::Write(cOutStream& out) const {
    if (!m_pMachine) return;
    // This is the machine's initial state before virtual lookup, so a state that overrides it is
    // written as a full reference. Read must use the same value and the same field order.
    const gcStateRef& initial = m_pMachine->GetInitialState();
    WriteState(out, m_currentState, initial);
    WriteState(out, m_pendingState, initial);
    WriteTimer(out, m_stateTimer);
    WriteTimer(out, m_nextStateTimer);
}

bool gcStateInfo::IsRunnable(const gcStateRef& ref) const {
    // No state at all is acceptable. Otherwise the reference must resolve and be its own virtual
    // state, which rejects a state that the running machine overrides.
    return ref.IsEmpty() || (StateOf(ref) && m_pMachine->GetVirtualState(ref) == ref);
}

bool gcStateInfo::Read(cInStream& in) {
    if (!m_pMachine) return true;
    const gcStateRef& initial = m_pMachine->GetInitialState();
    // Everything is read into locals and copied to the members only after the checks, so a failed
    // read changes nothing.
    gcStateRef current, pending;
    cTimeValue stateTimer, nextStateTimer;
    ReadState(in, current, initial);
    ReadState(in, pending, initial);
    ReadTimer(in, stateTimer);
    ReadTimer(in, nextStateTimer);
    if (in.IsUnderflow() || !IsRunnable(current) || !IsRunnable(pending)) return false;
    m_currentState = current;
    m_pendingState = pending;
    m_stateTimer = stateTimer;
    m_nextStateTimer = nextStateTimer;
    m_nFlags &= ~kUpdateUnhandled;
    return true;
}
