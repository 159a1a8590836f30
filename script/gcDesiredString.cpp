// String selectors, the string-table selector and the string-table value.
#include "script/gcDesiredString.h"

#include "core/cReferenceVisitor.h"
#include "script/gcScriptUtil.h"

// Picks one string of a string table at run time and hands it out as an object, as text or as a
// reference. gcDesiredString::Get evaluates the index, takes a slot from a related table or from
// the helper, and may then swap the string for one linked to it. gcStringTableValue wraps such a
// selector and turns its result into a bounded text copy or a handle. The Read methods consume
// nested blocks in a fixed order, and the block versions decide which fields are present.
cDEFINE_TYPE(gcDesiredString, gcDesiredObject, 533, "Desired String", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcDesiredStringTable, gcDesiredObject, 464, "Desired StringTable", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcStringTableValue, gcStringValue, 379, "StringTable Value", nullptr, nullptr, 4, 0);

// --- The helper ------------------------------------------------------------------------------

gcString* gcDesiredStringHelper::GetString(int offset, bool) const {
    gcStringHandle ref;
    // The primary comes from the file as a raw byte, so its range is checked here at use. A code
    // past kLastPrimary, like kNone, leaves ref empty.
    if (m_primary == kNamed) {
        ref = m_string;
    } else if (m_primary != kNone && static_cast<int>(m_primary) <= gcDesiredObjectHelper::kLastPrimary) {
        // Participants, the loop object and temp objects: a string stands for its slot
        // in its own table, a table for itself with no string named.
        cBase* object = gcDesiredObjectHelper::GetDesiredObject(m_primary, cHandle());
        if (const gcString* s = dcast<const gcString*>(object)) {
            // A string whose owner is not a string table leaves ref empty, so nothing is selected.
            if (const gcStringTable* table = dcast<const gcStringTable*>(s->GetOwner()))
                ref = table->GetStringHandle(s->GetHandle().GetIndex());
        } else {
            // Only the table is set here. It takes a secondary of first or last to turn that into
            // a particular string.
            ref.SetOwner(dcast<gcStringTable*>(object));
        }
    }
    if (const gcStringTable* table = ref.Get()) {
        // The secondary replaces the slot before the offset is applied. With kLastString and five
        // strings ref lands on slot 4, so offset 0 gives that string and offset 1 gives null.
        if (m_secondary == kFirstString)
            ref = table->GetStringHandle(0);
        else if (m_secondary == kLastString)
            ref = table->GetStringHandle(table->GetSize() - 1);
    }
    return ref.GetSubObject(offset);
}

bool gcDesiredStringHelper::Read(cReadBlock& outer) {
    cReadBlock block(*outer.GetFile(), 3);
    const unsigned int version = block.GetVersion();
    // The width matters as much as the fields: version 3 holds two single bytes, older blocks one
    // four-byte integer.
    if (version >= 3) {
        unsigned char primary = m_primary;
        unsigned char secondary = m_secondary;
        block.Read(primary);
        block.Read(secondary);
        m_primary = static_cast<gcPrimary>(primary);
        m_secondary = static_cast<gcSecondary>(secondary);
    } else {
        int primary = m_primary;
        block.Read(primary);
        m_primary = static_cast<gcPrimary>(static_cast<unsigned char>(primary));
        // Older blocks have no secondary, so it is set here; otherwise a selector read a second
        // time would keep its earlier first or last choice.
        m_secondary = kString;
    }
    m_string.Read(block);
    if (block.IsDamaged()) return false;
    // Needs m_string, so it has to follow that read. From version 2 on, a named primary stays
    // named even when its table is missing.
    if (version < 2 && m_primary == kNamed && !m_string.Get()) m_primary = kNone;
    return true;
}

// --- The selector ----------------------------------------------------------------------------

gcDesiredString& gcDesiredString::operator=(const gcDesiredString& other) {
    if (&other == this) return *this;
    AssignSelector(other);
    m_helper = other.m_helper;
    m_index = other.m_index;
    m_nVariant = other.m_nVariant;
    return *this;
}

void gcDesiredString::AssignCopy(const cBase* source) {
    if (const gcDesiredString* other = dcast<const gcDesiredString*>(source)) *this = *other;
}

bool gcDesiredString::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 2);
    if (!ReadSelectorBlock(block, 1, 2, file, pool)) return false;
    // Both results are stored before they are combined, so a failed helper does not stop the index
    // from being read.
    const bool helper = m_helper.Read(block);
    const bool index = m_index.Read(block);
    // Version 1 has no variant, and m_nVariant then keeps its value, kSelected in a new selector.
    if (block.GetVersion() >= 2) block.Read(m_nVariant);
    return helper && index && !block.IsDamaged();
}

bool gcDesiredString::ReadHandle(cReadBlock& block, unsigned int minimum) {
    // The version tested is the holder's, not the selector's. gcStringTableValue passes 3, so its
    // version 2 blocks take the bare-reference path below.
    if (block.GetVersion() >= minimum) return Read(*block.GetFile(), cMemPool::GetPoolFromPtr(this));
    m_helper.m_string.Read(block);
    m_helper.m_primary = gcDesiredStringHelper::kNamed;
    m_helper.m_secondary = gcDesiredStringHelper::kString;
    m_index = nullptr;
    m_nVariant = kSelected;
    return !block.IsDamaged();
}

void gcDesiredString::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                      unsigned int options) {
    gcDesiredObject::VisitReferences(mask, from, callback, user, options);
    // Only the named string is held here. Participants, the loop object and temp objects are
    // looked up on each Get, so there is nothing of theirs to visit.
    cVisitReference(m_helper.m_string.GetHandle(), mask, this, callback, user, options);
    m_index.VisitReferences(mask, this, callback, user, options);
}

gcString* gcDesiredString::Get(bool validate) const {
    const int n = gcTruncate(m_index.Evaluate());
    gcString* result = nullptr;
    // A relationship source replaces the helper completely: if it yields no string table, or n is
    // out of range, the result is null and the named string is not tried.
    if (const gcObjectRelationship* source = m_source.Get()) {
        // The related table's slot n, taken directly: the helper is not consulted.
        const gcStringTable* table = dcast<const gcStringTable*>(source->Get(validate, gcStringTable::Type()));
        if (table && n >= 0 && n < table->GetSize()) result = table->Get(n);
    } else {
        result = m_helper.GetString(n, validate);
    }
    if (!result) return nullptr;
    // A variant other than these two returns the selected string itself.
    if (m_nVariant == kFirstLink) return result->GetFirstLink().GetSubObject(0);
    if (m_nVariant == kSecondLink) return result->GetSecondLink().GetSubObject(0);
    return result;
}

// --- The string-table value ------------------------------------------------------------------

bool gcStringTableValue::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 3);
    if (!gcReadNodeBase<gcStringValue>(*this, block, 2, 3, file, pool)) return false;
    // Version 3 goes through the selector's own blocks, version 2 through the bare reference.
    const bool selector = m_selector.ReadHandle(block, 3);
    return selector && !block.IsDamaged();
}

void gcStringTableValue::GetName(char* out) const { m_selector.GetName(out); }

void gcStringTableValue::VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*),
                                         void* user, unsigned int options) {
    gcStringValue::VisitReferences(mask, from, callback, user, options);
    cVisitReference(&m_selector, mask, this, callback, user, options);
}

void gcStringTableValue::AssignCopy(const cBase* source) {
    if (const gcStringTableValue* other = dcast<const gcStringTableValue*>(source)) m_selector = other->m_selector;
}

void gcStringTableValue::Get(wchar_t* out, int size) const {
    if (!out || size <= 0) return;
    const gcString* s = m_selector.Get(true);
    const wchar_t* text = s ? s->Get() : L"";
    int n = 0;
    // The size counts the terminator: with size 4, "Hello" becomes "Hel" and a null, and with size
    // 1 only the null is written.
    for (; n < size - 1 && text[n]; ++n) out[n] = text[n];
    out[n] = 0;
}

bool gcStringTableValue::Get(gcStringHandle* out) const {
    // The result says that this value can supply a reference, not that one was written, so a null
    // out also gets true.
    if (!out) return true;
    const gcString* s = m_selector.Get(false);
    const gcStringTable* table = s ? dcast<const gcStringTable*>(s->GetOwner()) : nullptr;
    if (table)
        *out = gcStringHandle(table, s->GetHandle());
    else
        out->Empty();
    return true;
}
