// String tables and their strings: reading, the lookup of a reference with an offset,
// writing slots at run time, display names, copies and reference visits.
#include "script/gcStringTable.h"

#include "core/cBlockReaders.h"
#include "core/cReadBlock.h"
#include "core/cReferenceVisitor.h"
#include "script/gcScriptUtil.h"

// Reads string tables from versioned blocks and turns a sub-handle plus an offset into a string.
// Find is the one place where that lookup is decided; GetSubObjectHandle here and the header's
// IsValid and GetSubObject go through it. A string's sub-handle comes from its block or from
// gcStringTable::Set, and a lookup succeeds just when the string sits in the slot its sub-handle
// names. A text array either ends in a zero or is empty, and TextOf turns the empty array into an
// empty text.
cDEFINE_TYPE(gcString, cBase, 135, "String", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcStringTable, cObject, 284, "StringTable", "StringTables", "stb", 4, cType::kExternal | 0x4);
cDEFINE_TYPE(gcStringTableGroup, cGroup, 136, nullptr, nullptr, nullptr, 4,
             cGroup::GetGroupTypeFlags(gcStringTable::Type()));

namespace {

// An s32 count and that many characters, one byte each (widened as unsigned) or
// 16 bits each. A count the block cannot hold fails the block and leaves no text.
void ReadChars(cReadBlock& block, cArray<wchar_t>& text, bool bytes) {
    int n = 0;
    // A count of 0 also leaves here, as a valid empty text: the block is not marked damaged for
    // it.
    if (!block.ReadCount(n, bytes ? 1u : 2u) || n == 0 || !text.SetSize(n, 0)) {
        // Without room for the characters the rest of the block cannot be found.
        if (n > 0) block.MarkDamaged();
        text.RemoveAll();
        return;
    }
    if (bytes) {
        for (int i = 0; i < n; ++i) {
            // Unsigned, so that byte 0xE9 becomes character 233; a signed char could be widened to
            // a negative number.
            unsigned char c = 0;
            block.Read(c);
            text[i] = c;
        }
    } else {
        block.Read(n, &text[0]);
    }
    // TextOf hands the array out as a plain pointer, so a stored text without a final zero would
    // be read past its end.
    gcTerminateText(text);
}

const wchar_t* TextOf(const cArray<wchar_t>& text) { return text.GetSize() ? &text[0] : L""; }

}  // namespace

// --- gcString ----------------------------------------------------------------------------------

gcString::~gcString() {}

bool gcString::Read(cFile& file, cMemPool*) {
    cReadBlock block(file, 5);
    const unsigned int version = block.GetVersion();
    if (version < 3 || version > 5) {
        block.Skip();
        return false;
    }
    ReadChars(block, m_text, version == 3);
    m_handle.Read(block);
    // Blocks of versions 3 and 4 have no links or second text, so these are cleared first: a
    // string that is read again must not keep the ones from its earlier content.
    m_firstLink.Empty();
    m_secondLink.Empty();
    m_secondText.RemoveAll();
    if (version >= 5) {
        m_firstLink.Read(block);
        m_secondLink.Read(block);
        ReadChars(block, m_secondText, false);
    }
    // ReadChars returns nothing; the block's damage mark is what carries a failed text to the
    // caller.
    return !block.IsDamaged();
}

const wchar_t* gcString::Get() const { return TextOf(m_text); }

const wchar_t* gcString::GetSecondText() const { return TextOf(m_secondText); }

void gcString::Set(const wchar_t* text) {
    int n = 0;
    while (text && text[n]) ++n;
    // n leaves out the terminator, which the copy loop takes along with i <= n: "abc" gives n = 3
    // and four elements. When the array cannot be sized, the old text is dropped as well.
    if (n == 0 || !m_text.SetSize(n + 1, 0)) {
        m_text.RemoveAll();
        return;
    }
    for (int i = 0; i <= n; ++i) m_text[i] = text[i];
}

void gcString::GetName(char* out) const {
    const wchar_t* text = Get();
    int n = 0;
    // n stops at 79 at the latest, so the zero lands in out[79], the last of the 80 characters the
    // buffer must have. Character 0x0141 comes out as 0x41, an "A".
    for (; n < kNameLength && text[n]; ++n) out[n] = static_cast<char>(text[n] & 0xFF);
    out[n] = '\0';
}

void gcString::VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                               unsigned int options) {
    cBase::VisitReferences(mask, from, callback, user, options);
    cVisitReference(m_firstLink.GetHandle(), mask, this, callback, user, options);
    cVisitReference(m_secondLink.GetHandle(), mask, this, callback, user, options);
}

void gcString::AssignCopy(const cBase* source) {
    const gcString* other = dcast<const gcString*>(source);
    if (!other || other == this) return;
    m_firstLink = other->m_firstLink;
    m_secondLink = other->m_secondLink;
    m_text = other->m_text;
    m_secondText = other->m_secondText;
    // Find compares this with the sub-handle it is asked for, so a copy standing in the same slot
    // of another table answers to the same sub-handle there.
    m_handle = other->m_handle;
}

// --- gcStringTable -----------------------------------------------------------------------------

gcStringTable::gcStringTable(cBase* owner) : cObject(owner), m_strings(this) { SetFlags(kLanguageSpecific); }

gcStringTable::~gcStringTable() {}

bool gcStringTable::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 2);
    const unsigned int version = block.GetVersion();
    // The version is tested first, so the object part of an unknown layout is not read at all.
    if (version < 1 || version > 2 || !cObject::Read(file, pool)) {
        block.Skip();
        return false;
    }
    m_strings.Read(block);
    // A version 1 block leaves the option as it stands, which is true in a new table.
    if (version >= 2) block.Read(m_bOption);
    return !block.IsDamaged();
}

void gcStringTable::AssignCopy(const cBase* source) {
    const gcStringTable* other = dcast<const gcStringTable*>(source);
    if (!other || other == this) return;
    cObject::operator=(*other);
    m_strings = other->m_strings;
    m_bOption = other->m_bOption;
}

void gcStringTable::VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*),
                                    void* user, unsigned int options) {
    cObject::VisitReferences(mask, from, callback, user, options);
    for (int i = 0; i < m_strings.GetSize(); ++i) cVisitReference(m_strings.Get(i), mask, this, callback, user, options);
}

gcString* gcStringTable::Get(int index) const {
    return index >= 0 && index < m_strings.GetSize() ? m_strings.Get(index) : nullptr;
}

gcStringHandle gcStringTable::GetStringHandle(int index) const {
    const gcString* s = Get(index);
    return gcStringHandle(this, s ? s->GetHandle() : SubHandle());
}

gcString* gcStringTable::Find(SubHandle sub, int offset) const {
    if (offset < 0 || sub.IsNull()) return nullptr;
    const int size = m_strings.GetSize();
    const int index = sub.GetIndex();
    // In 64 bits: an index near 65,535 plus a large offset must not wrap.
    if (static_cast<long long>(index) + offset >= size || index >= size) return nullptr;
    // The offset counts from a string that must still be the one named. With 5 slots, a sub-handle
    // for slot 2 and offset 2 gives slot 4, and offset 3 gives null. Once slot 2 is emptied, the
    // same sub-handle finds nothing, even though slot 4 still holds its string.
    const gcString* named = m_strings.Get(index);
    if (!named || named->GetHandle() != sub) return nullptr;
    return m_strings.Get(index + offset);
}

gcStringHandle gcStringTable::GetSubObjectHandle(SubHandle sub, int offset) const {
    const gcString* s = Find(sub, offset);
    return gcStringHandle(this, s ? s->GetHandle() : SubHandle());
}

void gcStringTable::Set(int index, const wchar_t* text) {
    if (index < 0 || index >= m_strings.GetSize()) return;
    gcString* s = m_strings.Get(index);
    if (!text || !text[0]) {
        if (s) m_strings.DeleteItem(index);
        return;
    }
    if (s) {
        // The string object and its sub-handle stay, so references to this slot show the new text.
        s->Set(text);
        return;
    }
    s = static_cast<gcString*>(gcString::New(cMemPool::GetPoolFromPtr(this), this));
    if (!s) return;
    s->Set(text);
    SubHandle handle;
    // The sub-handle must carry the slot's own index, because Find goes to that slot and compares.
    // The string enters the table after its text and sub-handle are set.
    handle.Create(index, false);
    s->SetHandle(handle);
    m_strings.Set(index, s);
}

// --- gcStringTableGroup ------------------------------------------------------------------------

gcStringTableGroup::~gcStringTableGroup() {}
