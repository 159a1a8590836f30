// Events: named action lists that scripts hook, run to completion for a context of
// participants and working numbers, with the chain of running frames, the loop scope
// of looping nodes and the global switch that turns every run off and on.
#pragma once
#include "core/cBase.h"
#include "core/cEnumeration.h"
#include "core/cGUID.h"
#include "core/cLock.h"
#include "core/cSubHandle.h"
#include "core/cVector.h"
#include "script/gcExpression.h"

class cInStream;
class cOutStream;
struct mOCS;

// The working record of one run, copied by value; the object slots point at live
// objects for the duration of the run only.
struct gcEventStackData {
    enum gcFlags : unsigned int {
        kReturn = 0x1,
        kBreak = 0x2,
        kContinue = 0x4,
        kStopFlags = kReturn | kBreak | kContinue,
    };
    enum gcTempObject { kTempObject0, kTempObject1, kTempObject2, kTempObject3, kTempObject4 };
    static constexpr int kNumParams = 6;
    static constexpr int kNumLocals = 9;
    static constexpr int kNumTempObjects = 5;
    static constexpr int kNumEnumParams = 2;
    using gcEnumParam = cHandlePairT<cEnumeration, cSubHandleT<cEnumerationEntry>>;

    gcEventStackData() = default;
    // Parameters 0 upward; the rest zero.
    explicit gcEventStackData(float p0, float p1 = 0.0f, float p2 = 0.0f, float p3 = 0.0f)
        : m_fParams{p0, p1, p2, p3, 0.0f, 0.0f} {}
    gcEventStackData(float p0, float p1, float p2, float p3, const gcEnumParam& e0, const gcEnumParam& e1)
        : m_fParams{p0, p1, p2, p3, 0.0f, 0.0f}, m_enumParams{e0, e1} {}

    bool ShouldBreak() const { return (m_nFlags & kStopFlags) != 0; }
    bool IsContinuing() const { return (m_nFlags & kContinue) != 0; }

    // The six parameters (compact floats) and the two enumeration parameters (the
    // enumeration's key, then the sub-handle); nothing else travels. Reading empties
    // the record first.
    void Write(cOutStream& out) const;
    void Read(cInStream& in);

    unsigned int m_nFlags = 0;
    float m_fReturnValue = 0.0f;
    float m_fParams[kNumParams] = {};
    float m_fLocals[kNumLocals] = {};
    cBase* m_pLoopObject = nullptr;
    cBase* m_pTempObjects[kNumTempObjects] = {};
    gcEnumParam m_enumParams[kNumEnumParams];
};

// Who a run is for; shallow, pointing at the caller's storage.
struct gcEventParams {
    static constexpr int kNumParticipants = 4;
    // Characters a reader's text buffer holds, terminator included.
    static constexpr int kTextSize = 128;

    gcEventParams() = default;
    gcEventParams(cBase* participant1, cBase* participant2, mOCS* transform)
        : m_pParticipants{participant1, participant2, nullptr, nullptr}, m_pTransform(transform) {}

    // Participants as object keys (0 for what is not a data object), a bit for the
    // transform, its position (14.11 fixed point) and heading, pitch and roll (9.2,
    // compact), then the text. A reader points the transform at a frame and the text
    // at kTextSize characters of its own first; without them those fields are
    // consumed and dropped (and the transform pointer is cleared when none was sent).
    void Write(cOutStream& out) const;
    void Read(cInStream& in);

    cBase* m_pParticipants[kNumParticipants] = {};
    mOCS* m_pTransform = nullptr;
    wchar_t* m_pText = nullptr;
};

class gcEvent : public cBase {
    cDECLARE_TYPE(gcEvent)

    // Runs nest at most this deep; a deeper one is refused as a disabled one is.
    static constexpr int kMaxDepth = 256;

    // One frame of the run chain, living on the stack of whoever pushed it.
    class gcStack {
    public:
        // Pushes a frame for the records (clearing the record's return, break and
        // continue flags and the last returned object); the destructor pops it.
        gcStack(const gcEventParams& params, const gcEventStackData& stackData, const gcEvent* event);
        ~gcStack();
        gcStack(const gcStack&) = delete;
        gcStack& operator=(const gcStack&) = delete;

        static const gcEvent* GetCurEvent() { return s_pCurStackItem ? s_pCurStackItem->m_pEvent : nullptr; }

        gcStack* m_pPrevious;
        const gcExpression* m_pCurAction = nullptr;
        const gcEvent* m_pEvent;
        const gcEventParams* m_pParams;
        gcEventStackData* m_pStackData;

        // The innermost frame; null when no script runs.
        static gcStack* s_pCurStackItem;
        // The object the last "Return Object" action handed back.
        static cBase* s_pLastRetObject;
        // Frames on the chain now.
        static int s_nDepth;
    };

    // The scope of a looping node: each pass sets the loop object and runs the body;
    // the end puts back the loop object of the enclosing loop and clears break and
    // continue, so a break ends only the innermost loop.
    class gcLoop {
    public:
        gcLoop();
        ~gcLoop();
        gcLoop(const gcLoop&) = delete;
        gcLoop& operator=(const gcLoop&) = delete;

        // One pass over the body for the object; whether the loop goes on (a continue
        // goes on, a break or a return ends it). Without a frame nothing runs.
        bool Update(cBase* object, const gcExpressionList& body);
        float GetLastValue() const { return m_fLastValue; }

    private:
        gcEventStackData* m_pStackData;
        cBase* m_pLoopObject;
        float m_fLastValue = 0.0f;
    };

    // Editor names of the run's slots: the 4 participants, the 6 parameters, the 2
    // enumeration parameters, the 9 locals and the 5 temp objects, in that order.
    struct gcVarNames {
        static constexpr int kParticipants = 0;
        static constexpr int kParams = kParticipants + gcEventParams::kNumParticipants;
        static constexpr int kEnumParams = kParams + gcEventStackData::kNumParams;
        static constexpr int kLocals = kEnumParams + gcEventStackData::kNumEnumParams;
        static constexpr int kTempObjects = kLocals + gcEventStackData::kNumLocals;
        static constexpr int kNumNames = kTempObjects + gcEventStackData::kNumTempObjects;

        cVector<char, cVectorAllocator> m_names[kNumNames];
    };

    // An event without a name; the factory's form.
    explicit gcEvent(cBase* owner) : cBase(owner), m_actions(this) {}
    // The owner fixes the name; it is not data.
    gcEvent(cBase* owner, const char* name) : cBase(owner), m_actions(this), m_pName(name) {}
    ~gcEvent() override;

    // The list and the names are deep-copied and the name pointer taken over; the
    // GUID stays this event's own.
    gcEvent& operator=(const gcEvent& other);
    void AssignCopy(const cBase* source) override;
    void GetName(char* out) const override;
    // Versions 2 and 3: the action list and the GUID; version 3's name block is
    // skipped, and after any read the event has no names. Another version leaves the
    // event as it was and fails.
    bool Read(cFile& file, cMemPool* pool) override;
    // Reports itself, then every action of its list.
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;

    // Runs the list to completion: 0.0 and nothing else when the list is empty,
    // events are disabled or the chain is kMaxDepth frames deep; otherwise the
    // record's return value when the list stops. The record is the run's working
    // storage and is written.
    float Apply(const gcEventParams& params, const gcEventStackData& stackData) const;
    bool IsEmpty() const { return m_actions.IsEmpty(); }
    const char* GetEventName() const { return m_pName; }
    gcExpressionList& GetActions() { return m_actions; }
    const cGUID& GetGUID() const { return m_guid; }

    // Names of the slots, "???" without a name block or for an empty name.
    const char* GetParticipantName(int i) const {
        return GetVarName(gcVarNames::kParticipants, gcEventParams::kNumParticipants, i);
    }
    const char* GetEnumParamName(int i) const {
        return GetVarName(gcVarNames::kEnumParams, gcEventStackData::kNumEnumParams, i);
    }
    const char* GetTempObjectName(int i) const {
        return GetVarName(gcVarNames::kTempObjects, gcEventStackData::kNumTempObjects, i);
    }
    // Makes an empty name block when names are wanted and there is none; deletes the
    // block when they are not.
    void SetEnableVarNames(bool enable);
    gcVarNames* GetVarNames() const { return m_pVarNames; }

    // Events run only while the counter is exactly 1.
    static bool IsEventEnabled() { return s_nEnableEvents == 1; }
    static void EnableEvents(bool enable) { s_nEnableEvents += enable ? 1 : -1; }
    static void SetEventsEnabled(int value) { s_nEnableEvents = value; }
    static const gcEventParams* GetCurParams() {
        return gcStack::s_pCurStackItem ? gcStack::s_pCurStackItem->m_pParams : nullptr;
    }
    static gcEventStackData* GetCurStackData() {
        return gcStack::s_pCurStackItem ? gcStack::s_pCurStackItem->m_pStackData : nullptr;
    }

    static int s_nEnableEvents;
    // Kept for readers of events on other threads; nothing takes it yet.
    static cLock s_eventReadsLock;

private:
    // Name i of the group of `count` names that starts at `first`.
    const char* GetVarName(int first, int count, int i) const;

    gcExpressionList m_actions;
    const char* m_pName = nullptr;
    cGUID m_guid;
    gcVarNames* m_pVarNames = nullptr;
};

// Disables events while it lives; disabling nests.
class gcEventDisable {
public:
    gcEventDisable() { gcEvent::EnableEvents(false); }
    ~gcEventDisable() { gcEvent::EnableEvents(true); }
    gcEventDisable(const gcEventDisable&) = delete;
    gcEventDisable& operator=(const gcEventDisable&) = delete;
};

// Forces events on while it lives, whatever the counter held; puts it back after.
class gcEventForceEnable {
public:
    gcEventForceEnable() : m_nSaved(gcEvent::s_nEnableEvents) { gcEvent::SetEventsEnabled(1); }
    ~gcEventForceEnable() { gcEvent::SetEventsEnabled(m_nSaved); }
    gcEventForceEnable(const gcEventForceEnable&) = delete;
    gcEventForceEnable& operator=(const gcEventForceEnable&) = delete;

private:
    int m_nSaved;
};
