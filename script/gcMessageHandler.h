// An owner's own reaction to one message (an entry of a data-defined enumeration):
// run an inline event, run a shared function's event, or swallow the message.
// Entity templates, interface templates and widgets hold arrays of these; a state
// machine runtime offers such an array first for every message it dispatches.
#pragma once
#include "core/cBasePtr.h"
#include "core/cEnumeration.h"
#include "core/cHandle.h"
#include "core/cSubHandle.h"
#include "script/gcEvent.h"

class gcMessageHandler : public cBase {
    cDECLARE_TYPE(gcMessageHandler)

    using Message = cHandlePairT<cEnumeration, cSubHandleT<cEnumerationEntry>>;

    enum gcKind : int {
        kRunEvent = 0,
        kRunFunction = 1,
        kSwallow = 2,
    };

    explicit gcMessageHandler(cBase* owner) : cBase(owner), m_event(this) {}
    ~gcMessageHandler() override;

    // Version 2 only: message, kind, function record, owned event. Another version
    // leaves the defaults (a null message matches nothing) and fails.
    bool Read(cFile& file, cMemPool* pool) override;
    // The message's display name.
    void GetName(char* out) const override;
    // A handler source: all four members, the event deep-copied.
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                         unsigned int options) override;

    // Whether this handler answers the message: a null message answers nothing.
    bool Answers(const Message& message) const { return !message.GetSubHandle().IsNull() && m_message == message; }
    // The reaction: the event run with the params and a copy of the record. 0.0
    // with events disabled, for a missing event or function, and for kind 2.
    float Process(const gcEventParams& params, const gcEventStackData& stackData) const;
    // Whether the handler would do nothing.
    bool IsEmpty() const;

    Message m_message;
    int m_nKind = kRunEvent;
    cHandle m_function;
    cBasePtrT<gcEvent> m_event;
};
