// Set String, String Index and String Compare.
#include "script/gcStringNodes.h"

#include "core/cReferenceVisitor.h"
#include "core/cString.h"

// Evaluates nodes whose operands are string values and whose answer is a float. Operands are read
// from a versioned block and may be empty, so Evaluate tests the pointers before using them. Set
// String passes the source node itself to the destination, String Index needs a reference into a
// string table, and String Compare works on the plain text, which it fetches into local buffers.
cDEFINE_TYPE(gcDoSetStringValue, gcAction, 384, "Set String", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcValStringIndex, gcValue, 527, "String Index", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcValStringCompare, gcValue, 492, "String Compare", nullptr, nullptr, 4, 0);

// --- Set String ----------------------------------------------------------------------------------

bool gcDoSetStringValue::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 1);
    if (!gcReadNodeBase<gcAction>(*this, block, 1, 1, file, pool)) return false;
    // Each result is kept in its own variable so that both reads run; joining the calls with &&
    // would skip the source after a failed destination.
    const bool destination = m_destination.Read(block);
    const bool source = m_source.Read(block);
    return destination && source && !block.IsDamaged();
}

void gcDoSetStringValue::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                         unsigned int options) {
    gcAction::VisitReferences(mask, from, callback, user, options);
    cVisitReference(m_destination.Get(), mask, this, callback, user, options);
    cVisitReference(m_source.Get(), mask, this, callback, user, options);
}

void gcDoSetStringValue::AssignCopy(const cBase* source) {
    const gcDoSetStringValue* other = dcast<const gcDoSetStringValue*>(source);
    if (!other || other == this) return;
    AssignAction(*other);
    m_destination = other->m_destination;
    m_source = other->m_source;
}

float gcDoSetStringValue::Evaluate() const {
    const gcStringLValue* destination = m_destination.Get();
    if (!destination) return 0.0f;
    if (const gcStringValue* source = m_source.Get())
        destination->Set(source);
    else
        destination->Set(L"");
    return 1.0f;
}

// --- String Index --------------------------------------------------------------------------------

bool gcValStringIndex::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 3);
    if (!gcReadNodeBase<gcValue>(*this, block, 1, 3, file, pool)) return false;
    const bool v3 = block.GetVersion() >= 3;
    // Earlier blocks store no source, so m_nSource keeps its value, which is kSelector on a new
    // node.
    if (v3) block.Read(m_nSource);
    // The 2 is the first version with a full selector; a version 1 block holds a bare string
    // reference in its place.
    const bool selector = m_selector.ReadHandle(block, 2);
    // A missing value counts as success for older blocks: version 2 gives true here without
    // touching m_value.
    const bool value = !v3 || m_value.Read(block);
    return selector && value && !block.IsDamaged();
}

void gcValStringIndex::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                       unsigned int options) {
    gcValue::VisitReferences(mask, from, callback, user, options);
    // The selector is a member object and not a pointer, so its address is passed even when it
    // names no string.
    cVisitReference(&m_selector, mask, this, callback, user, options);
    cVisitReference(m_value.Get(), mask, this, callback, user, options);
}

void gcValStringIndex::AssignCopy(const cBase* source) {
    const gcValStringIndex* other = dcast<const gcValStringIndex*>(source);
    if (!other || other == this) return;
    m_nSource = other->m_nSource;
    m_selector = other->m_selector;
    m_value = other->m_value;
}

float gcValStringIndex::Evaluate() const {
    const gcString* s = nullptr;
    // A source other than 0 or 1 matches neither branch, leaves s null and yields 0.0.
    if (m_nSource == kSelector) {
        s = m_selector.Get(true);
    } else if (m_nSource == kValue) {
        if (const gcStringValue* value = m_value.Get()) {
            // Only values that name a table string fill the reference.
            gcStringHandle ref;
            value->Get(&ref);
            // Both halves of the reference must be set before the lookup. A value that only
            // produces text leaves ref empty, and the answer is then 0.0.
            if (ref.Get() && !ref.GetSubHandle().IsNull()) s = ref.GetSubObject(0);
        }
    }
    // The string in slot 0 also gives 0.0, so that result does not prove the string is missing. A
    // float holds each slot number up to 65535 exactly.
    return s ? static_cast<float>(s->GetHandle().GetIndex()) : 0.0f;
}

// --- String Compare ------------------------------------------------------------------------------

bool gcValStringCompare::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 2);
    if (!gcReadNodeBase<gcValue>(*this, block, 1, 2, file, pool)) return false;
    const bool first = m_first.Read(block);
    const bool second = m_second.Read(block);
    // Stored in both versions, ahead of the equality flag that only version 2 adds, so the order
    // of these two reads has to stay.
    block.Read(m_bIgnoreCase);
    if (block.GetVersion() >= 2) block.Read(m_bEquality);
    return first && second && !block.IsDamaged();
}

void gcValStringCompare::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                         unsigned int options) {
    gcValue::VisitReferences(mask, from, callback, user, options);
    cVisitReference(m_first.Get(), mask, this, callback, user, options);
    cVisitReference(m_second.Get(), mask, this, callback, user, options);
}

void gcValStringCompare::AssignCopy(const cBase* source) {
    const gcValStringCompare* other = dcast<const gcValStringCompare*>(source);
    if (!other || other == this) return;
    m_first = other->m_first;
    m_second = other->m_second;
    m_bIgnoreCase = other->m_bIgnoreCase;
    m_bEquality = other->m_bEquality;
}

float gcValStringCompare::Evaluate() const {
    // Zeroed buffers make a missing operand an empty text, so two missing operands compare as
    // equal.
    char first[kTextSize] = {};
    char second[kTextSize] = {};
    if (const gcStringValue* v = m_first.Get()) v->Get(first, kTextSize);
    if (const gcStringValue* v = m_second.Get()) v->Get(second, kTextSize);
    const int result = cStrCompare(first, second, m_bIgnoreCase);
    // With case ignored, "Door" and "door" compare as 0, which becomes 1.0 here.
    if (m_bEquality) return result == 0 ? 1.0f : 0.0f;
    // For "a" against "c" this is -1 when case counts and -2 (97 - 99) when it is ignored, so
    // scripts should rely on the sign and not on the size.
    return static_cast<float>(result);
}
