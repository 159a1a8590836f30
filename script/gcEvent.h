// Events: named action lists that scripts hook, run to completion for a context of
// participants and working numbers, with the chain of running frames and the global
// switch that turns every run off and on.
#pragma once
#include "core/cBase.h"
#include "core/cEnumeration.h"
#include "core/cSubHandle.h"
#include "script/gcExpression.h"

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
    static constexpr int kNumParams = 6;
    static constexpr int kNumLocals = 9;
    static constexpr int kNumTempObjects = 5;
    static constexpr int kNumEnumParams = 2;

    gcEventStackData() = default;
    // Parameters 0 upward; the rest zero.
    explicit gcEventStackData(float p0, float p1 = 0.0f, float p2 = 0.0f, float p3 = 0.0f)
        : m_fParams{p0, p1, p2, p3, 0.0f, 0.0f} {}

    bool ShouldBreak() const { return (m_nFlags & kStopFlags) != 0; }
    bool IsContinuing() const { return (m_nFlags & kContinue) != 0; }

    unsigned int m_nFlags = 0;
    float m_fReturnValue = 0.0f;
    float m_fParams[kNumParams] = {};
    float m_fLocals[kNumLocals] = {};
    cBase* m_pLoopObject = nullptr;
    cBase* m_pTempObjects[kNumTempObjects] = {};
    cHandlePairT<cEnumeration, cSubHandleT<cEnumerationEntry>> m_enumParams[kNumEnumParams];
};

// Who a run is for; shallow, pointing at the caller's storage.
struct gcEventParams {
    static constexpr int kNumParticipants = 4;

    gcEventParams() = default;
    gcEventParams(cBase* participant1, cBase* participant2, mOCS* transform)
        : m_pParticipants{participant1, participant2, nullptr, nullptr}, m_pTransform(transform) {}

    cBase* m_pParticipants[kNumParticipants] = {};
    mOCS* m_pTransform = nullptr;
    wchar_t* m_pText = nullptr;
};

class gcEvent : public cBase {
    cDECLARE_TYPE(gcEvent)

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
    };

    // An event without a name; the factory's form.
    explicit gcEvent(cBase* owner) : cBase(owner), m_actions(this) {}
    // The owner fixes the name; it is not data.
    gcEvent(cBase* owner, const char* name) : cBase(owner), m_actions(this), m_pName(name) {}

    // The list is deep-copied, the name pointer taken over.
    gcEvent& operator=(const gcEvent& other);
    void AssignCopy(const cBase* source) override;
    void GetName(char* out) const override;

    // Runs the list to completion: 0.0 and nothing else when the list is empty or
    // events are disabled; otherwise the record's return value when the list stops.
    // The record is the run's working storage and is written.
    float Apply(const gcEventParams& params, const gcEventStackData& stackData) const;
    bool IsEmpty() const { return m_actions.IsEmpty(); }
    const char* GetEventName() const { return m_pName; }
    gcExpressionList& GetActions() { return m_actions; }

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

private:
    gcExpressionList m_actions;
    const char* m_pName = nullptr;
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
