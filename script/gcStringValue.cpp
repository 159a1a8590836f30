// The string-value bases and the format string.
#include "script/gcStringValue.h"

#include <cstring>

#include "core/cReadBlock.h"
#include "core/cReferenceVisitor.h"
#include "core/cString.h"
#include "core/cStrW.h"
#include "script/gcScriptUtil.h"

// Supplies the shared parts of string values and expands a table's pattern into a caller's buffer.
// The virtual wide Get is the source of the text: the narrow Get and the assignable value's Set
// from another value call it into a local buffer and pass the result on. The format string
// implements it in one pass over the pattern, copying plain characters and replacing placeholders
// by arguments picked by slot number. String arguments are string values too, so formats can nest,
// the inner one writing into the room the outer one has left.
cDEFINE_TYPE(gcStringValue, cBase, 368, "String Value", nullptr, nullptr, 0, 0);
cDEFINE_TYPE(gcStringLValue, gcStringValue, 369, "String LValue", nullptr, nullptr, 0, 0);
cDEFINE_TYPE(gcFormatString, gcStringValue, 234, "Format String", nullptr, nullptr, 4, 0);

// --- Bases ---------------------------------------------------------------------------------------

bool gcStringValue::Read(cFile& file, cMemPool*) {
    cReadBlock block(file, 1);
    const bool ok = block.GetVersion() == 1;
    // There are no fields to read, so the block is passed over whatever its version, and the
    // version alone decides the answer.
    block.Skip();
    return ok;
}

bool gcStringValue::Get(gcStringHandle* out) const {
    if (out) out->Empty();
    return false;
}

void gcStringValue::Get(char* out, int size) const {
    if (!out || size <= 0) return;
    wchar_t wide[kBufferSize];
    // Ends the text before the call, so the loop below finds a zero even if an override writes
    // nothing.
    wide[0] = 0;
    Get(wide, kBufferSize);
    int n = 0;
    // With size 4 and the text "abcdef", n stops at 3 and the zero goes to out[3].
    for (; n < size - 1 && wide[n]; ++n) out[n] = static_cast<char>(wide[n] & 0xFF);
    out[n] = '\0';
}

bool gcStringLValue::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 1);
    if (!gcReadNodeBase<gcStringValue>(*this, block, 1, 1, file, pool)) return false;
    return !block.IsDamaged();
}

void gcStringLValue::Set(const gcStringValue* value) const {
    wchar_t text[kBufferSize];
    text[0] = 0;
    if (value) value->Get(text, kBufferSize);
    // The text is complete in the local buffer before the target is written, so a value that reads
    // the very string being set still sees its old content.
    Set(text);
}

// --- gcFormatString ------------------------------------------------------------------------------

gcFormatString::gcFormatString(cBase* owner) : gcStringValue(owner), m_numbers(this), m_strings(this) {}

gcFormatString::~gcFormatString() {}

bool gcFormatString::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 1);
    if (!gcReadNodeBase<gcStringValue>(*this, block, 1, 1, file, pool)) return false;
    m_format.Read(block);
    m_numbers.Read(block);
    m_strings.Read(block);
    return !block.IsDamaged();
}

void gcFormatString::GetName(char* out) const {
    // The name goes behind what out already holds, so the caller must pass a terminated text;
    // gcString::GetName, in contrast, writes from the start of its buffer.
    m_format.GetName(out + strlen(out), false, true);
}

void gcFormatString::VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*),
                                     void* user, unsigned int options) {
    cBase::VisitReferences(mask, from, callback, user, options);
    cVisitReference(m_format.GetHandle(), mask, this, callback, user, options);
    for (int i = 0; i < m_numbers.GetSize(); ++i) cVisitReference(m_numbers.Get(i), mask, this, callback, user, options);
    for (int i = 0; i < m_strings.GetSize(); ++i) cVisitReference(m_strings.Get(i), mask, this, callback, user, options);
}

void gcFormatString::AssignCopy(const cBase* source) {
    const gcFormatString* other = dcast<const gcFormatString*>(source);
    if (!other || other == this) return;
    m_format = other->m_format;
    m_numbers = other->m_numbers;
    m_strings = other->m_strings;
}

void gcFormatString::Get(wchar_t* out, int size) const {
    if (!out || size <= 0) return;
    // Done before the pattern is looked up, so a reference that resolves to nothing gives the
    // empty text.
    out[0] = 0;
    const gcString* pattern = m_format.GetSubObject(0);
    if (!pattern) return;
    static const wchar_t kBlanks[] = L" \t\r\n";
    cStringBufferW text(out, size);
    cParserW p(pattern->Get());
    // Scratch for the argument number and for numbers written out (at most
    // "-2147483648.999").
    wchar_t token[16];
    wchar_t number[16];
    while (const wchar_t c = p[0]) {
        if (c != L'{') {
            text << c;
            ++p;
            continue;
        }
        ++p;
        p.Skip(kBlanks);
        // The number runs to the next ":" anywhere on; seven characters are kept.
        p.ValueAny(token, 8, L":", nullptr);
        p.Skip(kBlanks);
        if (p[0] == L':') ++p;
        const int n = cAtoI(token);
        // Traced for "Score {0:i}!" with numeric argument 0 at 12.7: the token is "0", the colon
        // is passed, "i" is found, 12.7 is truncated and "12" written. The search for "}" then
        // closes the placeholder and "!" is copied, giving "Score 12!".
        const wchar_t type = p.NextAny(L"isf}", kBlanks);
        if (type == L'i' || type == L'f') {
            if (n >= 0 && n < m_numbers.GetSize())
                if (const gcValue* value = m_numbers.Get(n)) {
                    const float x = value->Evaluate();
                    if (type == L'i')
                        cItoA(gcTruncate(x), number);
                    else
                        cFtoA(x, number, 3);
                    text << number;
                }
            // Runs for a missing argument or an empty slot too, so the remainder of the
            // placeholder is passed over and not copied as text.
            p.NextAny(L"}", nullptr);
        } else if (type == L's') {
            if (n >= 0 && n < m_strings.GetSize())
                if (const gcStringValue* value = m_strings.Get(n)) {
                    // The argument writes in place into the room that is left.
                    value->Get(text.GetPosition(), text.GetRoom());
                    // The argument wrote to the memory directly, so the buffer's position has to
                    // be moved to the end of that text; otherwise the next character would
                    // overwrite it.
                    text.SkipToEnd();
                }
            p.NextAny(L"}", nullptr);
        }
        // "}" alone ends a placeholder without a letter; without either the rest of
        // the pattern is copied from where the search began.
    }
}
