// Message handlers: their data block and their reaction to a message.
#include "script/gcMessageHandler.h"

#include <cstdio>

#include "core/cReadBlock.h"
#include "core/cReferenceVisitor.h"
#include "script/gcFunction.h"

// Turns a received message into a run of an event. The kind picks the source, either the handler's
// own event or the one inside a shared gcFunction, and Process applies it with the sender's
// params. IsEmpty looks at the same members without running anything.
cDEFINE_TYPE(gcMessageHandler, cBase, 278, "Message Handler", nullptr, nullptr, 4, 0);

gcMessageHandler::~gcMessageHandler() {}

bool gcMessageHandler::Read(cFile& file, cMemPool*) {
    cReadBlock block(file, 2);
    if (block.GetVersion() != 2) {
        block.Skip();
        return false;
    }
    m_message.Read(block);
    block.Read(m_nKind);
    m_function.Read(block);
    m_event.Read(block);
    return !block.IsDamaged();
}

// The buffer must have room for cName::kSize characters; a longer message name is cut to fit and
// still ends in a terminator.
void gcMessageHandler::GetName(char* out) const {
    if (!out) return;
    char text[Message::kNameSize];
    m_message.GetName(text, false, false);
    snprintf(out, cName::kSize, "%s", text);
}

void gcMessageHandler::AssignCopy(const cBase* source) {
    const gcMessageHandler* other = dcast<const gcMessageHandler*>(source);
    if (!other || other == this) return;
    m_message = other->m_message;
    m_nKind = other->m_nKind;
    m_function = other->m_function;
    m_event = other->m_event;
}

void gcMessageHandler::VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*),
                                       void* user, unsigned int options) {
    cBase::VisitReferences(mask, from, callback, user, options);
    cVisitReference(m_message.GetHandle(), mask, this, callback, user, options);
    cVisitReference(m_function, mask, this, callback, user, options);
    cVisitReference(m_event.Get(), mask, this, callback, user, options);
}

// Swallowing and any unknown kind leave the event null and so give 0.0, the same number a missing
// event gives.
float gcMessageHandler::Process(const gcEventParams& params, const gcEventStackData& stackData) const {
    if (!gcEvent::IsEventEnabled()) return 0.0f;
    const gcEvent* event = nullptr;
    if (m_nKind == kRunFunction) {
        // The handle is untyped, so the cast checks that it really refers to a function.
        const gcFunction* function = dcast<const gcFunction*>(m_function.Get());
        event = function ? &function->m_event : nullptr;
    } else if (m_nKind == kRunEvent) {
        event = m_event.Get();
    }
    if (!event) return 0.0f;
    // The run works on a copy: only the number flows back to the sender.
    const gcEventStackData copy = stackData;
    return event->Apply(params, copy);
}

// Swallowing counts as not empty, since stopping the message is itself an effect. For a function
// only the handle is tested, not the event it leads to.
bool gcMessageHandler::IsEmpty() const {
    if (!m_message.IsValid(0)) return true;
    switch (m_nKind) {
        case kRunEvent: return !m_event.Get() || m_event->IsEmpty();
        case kRunFunction: return m_function.IsNull();
        case kSwallow: return false;
        default: return true;
    }
}
