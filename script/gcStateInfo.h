// The runtime of one state machine for one owner (an entity, a partial entity
// controller or an interface template instance): the current state, a pending change
// and two timers. Messages go first to the owner's own handlers, then up through the
// current state, the states it overrides and its parents; changes exit and enter
// along the state tree once the runtime's outermost dispatch ends.
#pragma once
#include "core/cBaseArray.h"
#include "core/cTimeValue.h"
#include "math/mOCS.h"
#include "script/gcEvent.h"
#include "script/gcStateMachine.h"
#include "script/gcStateMessages.h"

class cInStream;
class cOutStream;
class gcMessageHandler;

class gcStateInfo {
public:
    using Handlers = cBaseArrayT<gcMessageHandler>;
    using Callback = void (*)(cBase* owner);

    enum gcFlags : unsigned char {
        kCreated = 0x1,           // system message 6 has been sent
        kUpdateUnhandled = 0x2,   // the last update message found no handler
    };
    // State changes one outermost dispatch carries out; data whose enter and exit
    // handlers keep asking for changes would otherwise never let the dispatch end.
    static constexpr int kMaxChangesPerDispatch = 32;

    // The callback hears of everything that may change the owner's need for updates.
    gcStateInfo(cBase* owner, Callback callback) : m_pOwner(owner), m_callback(callback) {}
    gcStateInfo(const gcStateInfo&) = delete;
    gcStateInfo& operator=(const gcStateInfo&) = delete;

    // Binds the machine and makes the initial state (the given one when it names a
    // state, else the machine's) pending; nothing is entered or sent yet.
    void Reset(const cHandleT<gcStateMachine>& machine, const gcStateRef& initial);
    // Dispatches the message: 0.0 with events disabled or for a message that does not
    // resolve; a runtime with a machine but no current state runs nothing.
    float Send(const gcMessageRef& message, const Handlers* handlers, const gcEventParams& params,
               const gcEventStackData& stackData);
    // Once: system message 6 to the owner's handlers, then the pending state entered.
    void Create(const Handlers* handlers, const gcEventParams& params);
    float Update(cTimeValue dt, const gcEventParams& params, const gcEventStackData& stackData) {
        return HandleUpdate(dt, params, stackData);
    }
    // Whether the owner must call Update: a machine is bound and not (the update
    // message went unhandled while no state timer runs).
    bool NeedsUpdate() const;
    // Requests a change, carried out when the outermost dispatch ends; the last
    // request wins, and one for the current state cancels a pending one.
    void ChangeState(const gcStateRef& target, const gcEventParams& params, const gcEventStackData& stackData,
                     cTimeValue time);
    // Goes on with the running dispatch as if the running handler had not answered.
    float SendToNextHandler(bool skipBase, const gcEventParams& params, const gcEventStackData& stackData);
    void NotifyStateChanged() {
        if (m_callback) m_callback(m_pOwner);
    }

    // The current and pending states (a bit for the machine's initial state, else the
    // reference) and both timers (a bit for none, else 32 bits). Nothing without a
    // machine. Reading sends nothing and clears flag 0x2; a stream that runs short or
    // names a state the machine would not run leaves the runtime as it was (false).
    void Write(cOutStream& out) const;
    bool Read(cInStream& in);

    gcStateMachine* GetMachine() const { return m_pMachine; }
    const gcStateRef& GetCurrentState() const { return m_currentState; }
    const gcStateRef& GetPendingState() const { return m_pendingState; }
    cTimeValue GetStateTimer() const { return m_stateTimer; }
    void SetStateTimer(cTimeValue ticks) { m_stateTimer = ticks; }
    cTimeValue GetNextStateTimer() const { return m_nextStateTimer; }
    unsigned char GetFlags() const { return m_nFlags; }
    int GetSendDepth() const { return m_nSendDepth; }

    // The system message's entry, from the game globals; empty without them.
    static gcMessageRef GetSystemMessage(gcStateMessages::gcSystemMessage index);

    // The dispatch now running (main thread only), saved and restored around each.
    static gcStateInfo* s_pCurProcessingStateInfo;
    static gcState* s_pCurProcessingState;
    static bool s_bCurProcessingInstanceHandlers;
    static gcMessageRef s_hCurMessage;

private:
    // The params, record and transform of the last change request, on the stack of
    // the outermost dispatch.
    struct gcChangeContext {
        gcEventParams params;
        gcEventStackData stackData;
        mOCS transform;
        void Set(const gcEventParams& p, const gcEventStackData& s);
    };

    float Send(gcState* start, const gcMessageRef& message, const Handlers* handlers, const gcEventParams& params,
               const gcEventStackData& stackData);
    float HandleUpdate(cTimeValue dt, const gcEventParams& params, const gcEventStackData& stackData);
    void HandleChangeState();
    gcStateRef HandleStateExit(const gcStateRef& from, const gcStateRef& to, const gcEventParams& params,
                               const gcEventStackData& stackData);
    void HandleStateEnter(const gcStateRef& to, const gcStateRef& common, const gcEventParams& params,
                          const gcEventStackData& stackData, int steps);
    gcStateRef FindCommonParent(const gcStateRef& a, const gcStateRef& b) const;
    // The parent of the state as the running machine resolves it.
    gcStateRef ParentOf(const gcStateRef& ref) const;
    // Steps any walk over the machine's states may take: its states and those of its
    // base machines, plus one. Data can close the walks into rings.
    int WalkLimit() const;
    // Whether the reference names a state this runtime could be in.
    bool IsRunnable(const gcStateRef& ref) const;

    gcStateMachine* m_pMachine = nullptr;
    unsigned char m_nFlags = 0;
    int m_nSendDepth = 0;
    gcStateRef m_currentState;
    gcStateRef m_pendingState;
    cTimeValue m_stateTimer = -1;
    cTimeValue m_nextStateTimer = -1;
    gcChangeContext* m_pChangeContext = nullptr;
    cBase* m_pOwner;
    Callback m_callback;
};
