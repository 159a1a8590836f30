// The temp-object actions and the event-params selector: blocks, copies, evaluation.
#include "script/gcEventContext.h"

#include "core/cReadBlock.h"
#include "core/cReferenceVisitor.h"
#include "script/gcScriptUtil.h"

// Lets script nodes put objects into the temp slots of the running record and fill in the context
// of a run that is about to start. The three actions first work out an object, from a selector, a
// nested call or an indexed list, and then store it through gcSetTempObject, which looks up the
// innermost frame at that moment. The params selector writes into records its caller supplies and
// touches only what it has a selector for. Loading goes through versioned blocks, and the actions
// read their base class part before their own fields.
cDEFINE_TYPE(gcDoSetEventObject, gcAction, 246, "Set Event Object", nullptr, nullptr, 4, 2);
cDEFINE_TYPE(gcDoSetEventObjectFromReturn, gcAction, 516013842u, "Set Event Object From Return", nullptr, nullptr, 4,
             2);
cDEFINE_TYPE(gcDoSetEventObjectArray, gcAction, 509, "Set Event Object Array", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcDesiredEventParams, cBase, 339, "Event Params", nullptr, nullptr, 4, 0);

// --- Set Event Object ------------------------------------------------------------------------

gcDoSetEventObject::~gcDoSetEventObject() {}

bool gcDoSetEventObject::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 4);
    // The action part comes before the slot in the block, so it has to be consumed first; when
    // this fails, slot and selector keep their former values.
    if (!gcReadNodeBase<gcAction>(*this, block, 4, 4, file, pool)) return false;
    block.Read(m_nSlot);
    m_selector.Read(block);
    return !block.IsDamaged();
}

float gcDoSetEventObject::Evaluate() const {
    const gcDesiredObject* selector = m_selector.Get();
    // A missing selector stores null, which empties the slot and still counts as success; 0.0
    // reports only a slot outside 0 to 4.
    return gcSetTempObject(m_nSlot, selector ? selector->GetObject(false) : nullptr) ? 1.0f : 0.0f;
}

void gcDoSetEventObject::AssignCopy(const cBase* source) {
    const gcDoSetEventObject* other = dcast<const gcDoSetEventObject*>(source);
    // A source of another type changes nothing, and assigning the node to itself stops here,
    // before the selector would be copied onto itself.
    if (!other || other == this) return;
    AssignAction(*other);
    m_nSlot = other->m_nSlot;
    m_selector = other->m_selector;
}

void gcDoSetEventObject::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                         unsigned int options) {
    gcAction::VisitReferences(mask, from, callback, user, options);
    cVisitReference(m_selector.Get(), mask, this, callback, user, options);
}

// --- Set Event Object From Return ------------------------------------------------------------

gcDoSetEventObjectFromReturn::~gcDoSetEventObjectFromReturn() {}

bool gcDoSetEventObjectFromReturn::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 1);
    if (!gcReadNodeBase<gcAction>(*this, block, 1, 1, file, pool)) return false;
    block.Read(m_nSlot);
    m_call.Read(block);
    return !block.IsDamaged();
}

float gcDoSetEventObjectFromReturn::Evaluate() const {
    const gcExpression* call = m_call.Get();
    // Cleared first: a call that starts no run must not hand over an object an
    // earlier run returned, which may be gone by now.
    gcEvent::gcStack::s_pLastRetObject = nullptr;
    if (call) call->Evaluate();
    cBase* object = call ? gcEvent::gcStack::s_pLastRetObject : nullptr;
    // The frame of any run the call started is popped by now, so the current record is again the
    // one this action runs in, and the slot is set there rather than in the nested run's record.
    return gcSetTempObject(m_nSlot, object) ? 1.0f : 0.0f;
}

void gcDoSetEventObjectFromReturn::AssignCopy(const cBase* source) {
    const gcDoSetEventObjectFromReturn* other = dcast<const gcDoSetEventObjectFromReturn*>(source);
    if (!other || other == this) return;
    AssignAction(*other);
    m_nSlot = other->m_nSlot;
    m_call = other->m_call;
}

void gcDoSetEventObjectFromReturn::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback,
                                                   void* user, unsigned int options) {
    gcAction::VisitReferences(mask, from, callback, user, options);
    cVisitReference(m_call.Get(), mask, this, callback, user, options);
}

// --- Set Event Object Array ------------------------------------------------------------------

gcDoSetEventObjectArray::~gcDoSetEventObjectArray() {}

bool gcDoSetEventObjectArray::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 1);
    if (!gcReadNodeBase<gcAction>(*this, block, 1, 1, file, pool)) return false;
    block.Read(m_nSlot);
    m_selectors.Read(block);
    m_index.Read(block);
    return !block.IsDamaged();
}

float gcDoSetEventObjectArray::Evaluate() const {
    // With three selectors, 2.9 picks entry 2 and -0.5 picks entry 0, while 3.0 and -1.0 are
    // refused.
    const int i = gcTruncate(m_index.Evaluate());
    if (i < 0 || i >= m_selectors.GetSize()) return 0.0f;
    const gcDesiredObject* selector = m_selectors.Get(i);
    // An index inside the list whose entry is empty stores null, unlike an index outside it, which
    // leaves the slot as it was.
    return gcSetTempObject(m_nSlot, selector ? selector->GetObject(false) : nullptr) ? 1.0f : 0.0f;
}

void gcDoSetEventObjectArray::AssignCopy(const cBase* source) {
    const gcDoSetEventObjectArray* other = dcast<const gcDoSetEventObjectArray*>(source);
    if (!other || other == this) return;
    AssignAction(*other);
    m_nSlot = other->m_nSlot;
    m_selectors = other->m_selectors;
    m_index = other->m_index;
}

void gcDoSetEventObjectArray::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                              unsigned int options) {
    gcAction::VisitReferences(mask, from, callback, user, options);
    for (int i = 0; i < m_selectors.GetSize(); ++i)
        cVisitReference(m_selectors.Get(i), mask, this, callback, user, options);
    m_index.VisitReferences(mask, this, callback, user, options);
}

// --- Event params ----------------------------------------------------------------------------

gcDesiredEventParams::gcDesiredEventParams(cBase* owner)
    : cBase(owner), m_participants(this), m_enumParams(this), m_text(this) {
    // Done at once so that a node that is never read from data already has its slots to fill.
    FixSlots();
}

gcDesiredEventParams::~gcDesiredEventParams() {}

void gcDesiredEventParams::FixSlots() {
    m_participants.SetSize(kNumParticipants);
    m_enumParams.SetSize(kNumEnumParams);
}

bool gcDesiredEventParams::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 3);
    const unsigned int version = block.GetVersion();
    if (version < 1 || version > 3) {
        block.Skip();
        return false;
    }
    m_participants.Read(block);
    if (version == 3) {
        m_enumParams.Read(block);
    } else {
        // One selector stored in place, without a type id: enumeration parameter 0.
        m_enumParams.RemoveAll();
        // The array is emptied before it is resized so that slot 1 cannot keep a selector from an
        // earlier load; the older versions store nothing for it.
        m_enumParams.SetSize(kNumEnumParams);
        if (m_enumParams.GetSize() == kNumEnumParams) {
            gcDesiredEnumerationEntry* entry =
                static_cast<gcDesiredEnumerationEntry*>(gcDesiredEnumerationEntry::Type()->New(pool, this));
            if (entry) {
                // Stored before it is read, so the array already holds the entry if the read
                // fails; the damage mark then makes the whole load report failure.
                m_enumParams.Set(0, entry);
                if (!entry->Read(file, pool)) block.MarkDamaged();
            } else {
                block.MarkDamaged();
            }
        }
    }
    // Version 1 ends before the text.
    if (version >= 2) m_text.Read(block);
    // Runs after a damaged read too, because the slot counts may have come from the data.
    FixSlots();
    return !block.IsDamaged();
}

void gcDesiredEventParams::AssignCopy(const cBase* source) {
    const gcDesiredEventParams* other = dcast<const gcDesiredEventParams*>(source);
    if (!other || other == this) return;
    m_participants = other->m_participants;
    m_enumParams = other->m_enumParams;
    m_text = other->m_text;
    // The source's arrays are public and may have been resized, so the counts are set again after
    // the copy.
    FixSlots();
}

void gcDesiredEventParams::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                           unsigned int options) {
    cBase::VisitReferences(mask, from, callback, user, options);
    for (int i = 0; i < m_participants.GetSize(); ++i)
        cVisitReference(m_participants.Get(i), mask, this, callback, user, options);
    for (int i = 0; i < m_enumParams.GetSize(); ++i)
        cVisitReference(m_enumParams.Get(i), mask, this, callback, user, options);
    cVisitReference(m_text.Get(), mask, this, callback, user, options);
}

void gcDesiredEventParams::Get(gcEventParams* params, gcEventStackData* stackData, wchar_t* buffer,
                               int size) const {
    // An empty slot keeps the participant the caller put in the record: with only slot 2 filled,
    // participants 0, 1 and 3 stay as they were. A filled slot always overwrites, even when its
    // selector yields null. The smaller of the two counts keeps the loop inside both the array and
    // the record.
    const int participants = m_participants.GetSize() < kNumParticipants ? m_participants.GetSize() : kNumParticipants;
    for (int i = 0; params && i < participants; ++i)
        if (const gcDesiredObject* selector = m_participants.Get(i))
            params->m_pParticipants[i] = selector->GetObject(false);
    const int enums = m_enumParams.GetSize() < kNumEnumParams ? m_enumParams.GetSize() : kNumEnumParams;
    for (int i = 0; stackData && i < enums; ++i)
        if (const gcDesiredEnumerationEntry* selector = m_enumParams.Get(i))
            selector->GetSubObject(&stackData->m_enumParams[i]);
    const gcStringValue* text = m_text.Get();
    // The record is pointed at the buffer, not given a copy. Without a text, a buffer or room in
    // it, the text pointer stays what the caller set.
    if (text && buffer && params && size > 0) {
        text->Get(buffer, size);
        params->m_pText = buffer;
    }
}
