// Fixed 256-character narrow text buffer; the engine never allocates text.
#pragma once
#include <cstdarg>
#include <cstdio>

class cStr {
public:
    static constexpr int kSize = 256;

    cStr() { m_text[0] = 0; }
    explicit cStr(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        va_list args;
        va_start(args, format);
        SetV(format, args);
        va_end(args);
    }

    void Set(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        va_list args;
        va_start(args, format);
        SetV(format, args);
        va_end(args);
    }

    void SetV(const char* format, va_list args) {
        if (!format) {
            m_text[0] = 0;
            return;
        }
        vsnprintf(m_text, kSize, format, args);
        m_text[kSize - 1] = 0;
    }

    const char* Get() const { return m_text; }
    operator const char*() const { return m_text; }

private:
    char m_text[kSize];
};
