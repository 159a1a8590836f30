// Wide text for display: the fixed 256-character buffer cStrW, the bounded appender
// cStringBufferW over a caller's buffer, and the cursor cParserW used for format
// strings and font markup. Characters are 16-bit codes held in wchar_t.
#pragma once
#include <cstdarg>

class cInStream;

class cStrW {
public:
    static constexpr int kSize = 256;
    static constexpr int kMaxLength = kSize - 1;

    cStrW() { m_text[0] = 0; }
    explicit cStrW(const wchar_t* format, ...);

    // Formats printf-style, cut to 255 characters; a null format gives the empty text.
    void Set(const wchar_t* format, ...);
    void SetV(const wchar_t* format, va_list args);

    // Formats behind the current text into the space left; a null format does nothing.
    void Append(const wchar_t* format, ...);
    void AppendV(const wchar_t* format, va_list args);
    // Appends c only while the text is shorter than 255 characters.
    void Append(wchar_t c);

    // Takes count characters as they are (for the stream reader): at most 255 are
    // kept, the text is cut at a zero and always terminated.
    void SetText(const wchar_t* text, int count);
    // A wide stream text: every character is read, the first 255 are kept.
    void Read(cInStream& stream);

    const wchar_t* Get() const { return m_text; }
    operator const wchar_t*() const { return m_text; }
    int GetLength() const;
    bool IsEmpty() const { return m_text[0] == 0; }

private:
    wchar_t m_text[kSize];
};

// Appends to a caller's buffer of capacity characters, never past its end, keeping
// the text terminated. A buffer with no room (capacity <= 0) is never written.
class cStringBufferW {
public:
    cStringBufferW(wchar_t* buffer, int capacity);

    // Append while one character of room stays for the terminator, then terminate
    // at the current position. A null text appends nothing.
    cStringBufferW& operator<<(const wchar_t* text);
    cStringBufferW& operator<<(wchar_t c);

    // Moves forward to the text's existing terminator (or to the buffer's last
    // character) and terminates there.
    void SkipToEnd();

    wchar_t* GetPosition() const { return m_pos; }
    // Characters from the position to the buffer's end, the terminator's included.
    int GetRoom() const { return static_cast<int>(m_end - m_pos); }

private:
    void Terminate() {
        if (m_pos < m_end) *m_pos = 0;
    }

    wchar_t* m_pos;
    wchar_t* m_end;
};

// A cursor over zero-terminated wide text. It never moves past the terminator.
class cParserW {
public:
    explicit cParserW(const wchar_t* text);

    // Whether c occurs in the zero-terminated set (a null set contains nothing).
    static bool IsAny(wchar_t c, const wchar_t* set);

    // Advances over characters of the set.
    void Skip(const wchar_t* set);

    // Skips, then looks for the next character of stops: on success moves past it and
    // returns it; otherwise returns 0 with the position where skipping left it.
    wchar_t NextAny(const wchar_t* stops, const wchar_t* skip);

    // Skips, then copies characters to out up to the next stop character, which is
    // returned and not consumed (0 at the end of the text). At most max - 1
    // characters are kept; the rest are consumed and dropped; out is terminated.
    wchar_t ValueAny(wchar_t* out, int max, const wchar_t* stops, const wchar_t* skip);

    // The character that many places from the position; 0 beyond either end.
    wchar_t operator[](int offset) const;
    // At the end returns 0 and stays; otherwise moves on and returns the new character.
    wchar_t operator++();

    const wchar_t* GetText() const { return m_text; }
    const wchar_t* GetPosition() const { return m_pos; }

private:
    const wchar_t* m_text;
    const wchar_t* m_pos;
};
