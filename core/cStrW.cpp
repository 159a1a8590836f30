// Wide text buffers and the wide text cursor.
#include "core/cStrW.h"

#include "core/cString.h"

#include <cstring>

// --- cStrW ------------------------------------------------------------------------------

cStrW::cStrW(const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    SetV(format, args);
    va_end(args);
}

void cStrW::Set(const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    SetV(format, args);
    va_end(args);
}

void cStrW::SetV(const wchar_t* format, va_list args) { cStrFormatV(m_text, kSize, format, args); }

void cStrW::Append(const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    AppendV(format, args);
    va_end(args);
}

void cStrW::AppendV(const wchar_t* format, va_list args) {
    if (!format) return;
    int used = GetLength();
    if (used >= kMaxLength) return;
    // The room passed on counts the terminator: with 250 characters in use, 6 are left, which is 5
    // more characters and the zero.
    cStrFormatV(m_text + used, kSize - used, format, args);
}

void cStrW::Append(wchar_t c) {
    int used = GetLength();
    if (used >= kMaxLength) return;
    // c lands on the old terminator, so a new one has to follow it. Appending a zero leaves the
    // text as it was.
    m_text[used] = c;
    m_text[used + 1] = 0;
}

void cStrW::SetText(const wchar_t* text, int count) {
    int n = 0;
    if (text && count > 0) {
        n = count < kMaxLength ? count : kMaxLength;
        memcpy(m_text, text, static_cast<size_t>(n) * sizeof(wchar_t));
    }
    m_text[n] = 0;
}

int cStrW::GetLength() const { return cStrLength(m_text); }

// --- cStringBufferW --------------------------------------------------------------------

cStringBufferW::cStringBufferW(wchar_t* buffer, int capacity)
    : m_pos(buffer), m_end(buffer && capacity > 0 ? buffer + capacity : buffer) {}

// The position rests on the terminator between calls, so the next append overwrites it. With a
// capacity of 4, "abcd" stores "abc" and its zero goes in the last slot.
cStringBufferW& cStringBufferW::operator<<(const wchar_t* text) {
    if (text)
        while (*text && m_end - m_pos > 1) *m_pos++ = *text++;
    Terminate();
    return *this;
}

cStringBufferW& cStringBufferW::operator<<(wchar_t c) {
    if (m_end - m_pos > 1) *m_pos++ = c;
    Terminate();
    return *this;
}

// The constructor starts at the buffer's front without reading it, so call this first to append to
// text already there. The early return keeps a buffer with no room, a null one included, from
// being read.
void cStringBufferW::SkipToEnd() {
    if (m_pos >= m_end) return;
    while (*m_pos && m_end - m_pos > 1) ++m_pos;
    *m_pos = 0;
}

// --- cParserW -------------------------------------------------------------------------

cParserW::cParserW(const wchar_t* text) : m_text(text ? text : L""), m_pos(m_text) {}

// A zero character is never in a set, since the loop ends at the set's own terminator.
bool cParserW::IsAny(wchar_t c, const wchar_t* set) {
    if (!set) return false;
    for (; *set; ++set)
        if (*set == c) return true;
    return false;
}

void cParserW::Skip(const wchar_t* set) {
    while (*m_pos && IsAny(*m_pos, set)) ++m_pos;
}

wchar_t cParserW::NextAny(const wchar_t* stops, const wchar_t* skip) {
    Skip(skip);
    // The scan uses its own pointer, so a failed search leaves m_pos just after the skipped
    // characters. On "  a%d" with stop "%" and skip " " it returns '%' and leaves the cursor on
    // 'd'.
    for (const wchar_t* p = m_pos; *p; ++p) {
        if (IsAny(*p, stops)) {
            m_pos = p + 1;
            return *p;
        }
    }
    return 0;
}

wchar_t cParserW::ValueAny(wchar_t* out, int max, const wchar_t* stops, const wchar_t* skip) {
    Skip(skip);
    int kept = 0;
    bool store = out && max > 0;
    // The stop character stays current: "12,5" with stop "," gives "12" and leaves the cursor on
    // the comma. The caller must step over it, or the next call with the same stops gives an empty
    // value.
    for (; *m_pos && !IsAny(*m_pos, stops); ++m_pos)
        if (store && kept < max - 1) out[kept++] = *m_pos;
    if (store) out[kept] = 0;
    return *m_pos;
}

wchar_t cParserW::operator[](int offset) const {
    // m_text - m_pos is minus the number of characters already passed. Two characters in, offset
    // -2 gives the first character and -3 gives 0.
    if (offset < 0) return offset >= m_text - m_pos ? m_pos[offset] : 0;
    // Never look past the terminator: the text may end before the offset.
    for (int i = 0; i < offset; ++i)
        if (!m_pos[i]) return 0;
    return m_pos[offset];
}

wchar_t cParserW::operator++() {
    if (!*m_pos) return 0;
    return *++m_pos;
}
