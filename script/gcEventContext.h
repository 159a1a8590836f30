// The context of runs: actions that remember objects in the run's temp object slots
// (from a selector, from what a called script handed back, or one of several
// selectors picked by a number), and the event-params selector that names the
// participants, enumeration parameters and text of a nested run an action starts.
#pragma once
#include "core/cBaseArray.h"
#include "core/cBasePtr.h"
#include "script/gcDesiredEnumerationEntry.h"
#include "script/gcDesiredObject.h"
#include "script/gcEvent.h"
#include "script/gcExpression.h"
#include "script/gcStringValue.h"

// Stores the object in temp object slot `slot` of the running record (nothing
// without a run). False for a slot outside the record's five, which stores nothing.
inline bool gcSetTempObject(int slot, cBase* object) {
    if (slot < 0 || slot >= gcEventStackData::kNumTempObjects) return false;
    if (gcEventStackData* data = gcEvent::GetCurStackData()) data->m_pTempObjects[slot] = object;
    return true;
}

// Stores the selector's object (null without one) and yields 1.0; 0.0 for a slot
// outside the five.
class gcDoSetEventObject : public gcAction {
    cDECLARE_TYPE(gcDoSetEventObject)

    explicit gcDoSetEventObject(cBase* owner) : gcAction(owner), m_selector(this) {}
    ~gcDoSetEventObject() override;

    // Version 4 only: the action block, the slot and the selector.
    bool Read(cFile& file, cMemPool* pool) override;
    float Evaluate() const override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;

    int m_nSlot = gcEventStackData::kTempObject0;
    cBasePtrT<gcDesiredObject> m_selector;
};

// Evaluates the call and stores the object its run handed back with "Return Object";
// a call that hands nothing back, or starts no run, stores null.
class gcDoSetEventObjectFromReturn : public gcAction {
    cDECLARE_TYPE(gcDoSetEventObjectFromReturn)

    explicit gcDoSetEventObjectFromReturn(cBase* owner) : gcAction(owner), m_call(this) {}
    ~gcDoSetEventObjectFromReturn() override;

    // Version 1: the action block, the slot and the call.
    bool Read(cFile& file, cMemPool* pool) override;
    float Evaluate() const override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;

    int m_nSlot = gcEventStackData::kTempObject0;
    cBasePtrT<gcExpression> m_call;
};

// Stores the object of selector i, i the index truncated toward zero; an index
// outside the selectors changes nothing and yields 0.0.
class gcDoSetEventObjectArray : public gcAction {
    cDECLARE_TYPE(gcDoSetEventObjectArray)

    explicit gcDoSetEventObjectArray(cBase* owner) : gcAction(owner), m_selectors(this), m_index(this) {}
    ~gcDoSetEventObjectArray() override;

    // Version 1: the action block, the slot, the selectors and the index.
    bool Read(cFile& file, cMemPool* pool) override;
    float Evaluate() const override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;

    int m_nSlot = gcEventStackData::kTempObject0;
    cBaseArrayT<gcDesiredObject> m_selectors;
    gcDesiredValue m_index;
};

class gcDesiredEventParams : public cBase {
    cDECLARE_TYPE(gcDesiredEventParams)

    static constexpr int kNumParticipants = gcEventParams::kNumParticipants;
    static constexpr int kNumEnumParams = gcEventStackData::kNumEnumParams;
    // Characters of the text buffer the callers that take a text hand in.
    static constexpr int kTextBufferSize = 256;

    // Four participant slots and two enumeration slots, all empty; no text.
    explicit gcDesiredEventParams(cBase* owner);
    ~gcDesiredEventParams() override;

    // Versions 1 to 3; afterwards exactly four and two slots.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;

    // Overrides what the node names: participants 1 to 4 from the filled participant
    // slots, the enumeration parameters from the filled enumeration slots and, with a
    // buffer, the text (written into the buffer, which must outlive the run).
    void Get(gcEventParams* params, gcEventStackData* stackData, wchar_t* buffer, int size) const;

    cBaseArrayT<gcDesiredObject> m_participants;
    cBaseArrayT<gcDesiredEnumerationEntry> m_enumParams;
    cBasePtrT<gcStringValue> m_text;

private:
    // Exactly four and two slots: surplus selectors deleted, missing slots empty.
    void FixSlots();
};
