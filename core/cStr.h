// Fixed 256-character narrow text buffer; the engine never allocates text.
#pragma once
#include <cstdarg>

class cReadBlock;
class cWriteBlock;

class cStr {
public:
    static constexpr int kSize = 256;
    static constexpr int kMaxLength = kSize - 1;

    cStr() { m_text[0] = 0; }
    explicit cStr(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // Formats printf-style, cut to 255 characters; a null format gives the empty text.
    void Set(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void SetV(const char* format, va_list args);

    // Formats behind the current text into the space left; a null format does nothing.
    void Append(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void AppendV(const char* format, va_list args);

    // Takes count characters of a stored text as they are (for the file readers):
    // at most 255 are kept, the text is cut at a zero and always terminated.
    void SetText(const char* text, int count);

    // In a block: a nested version-1 block holding an s32 count and the characters;
    // older data holds the 256 bytes of the buffer, told apart by the next aligned
    // word not being a block start. Characters past 255 are skipped.
    void Read(cReadBlock& block);
    void Write(cWriteBlock& block) const;

    const char* Get() const { return m_text; }
    operator const char*() const { return m_text; }
    int GetLength() const;
    bool IsEmpty() const { return m_text[0] == 0; }

private:
    char m_text[kSize];
};
