// Null-tolerant string helpers over caller buffers (8-bit and 16-bit text) and the
// small number conversions the interface uses; nothing here allocates.
#pragma once
#include <cstdarg>
#include <cstddef>

// --- Length, copy, append ------------------------------------------------------------
int cStrLength(const char* text);
int cStrLength(const wchar_t* text);

// Copies up to and including the terminator; a null source gives an empty text.
// Wide to narrow keeps the low 8 bits and stops at the first character whose low
// 8 bits are 0; narrow to wide widens each byte as an unsigned value.
void cStrCopy(char* dst, const char* src);
void cStrCopy(wchar_t* dst, const wchar_t* src);
void cStrCopy(char* dst, const wchar_t* src);
void cStrCopy(wchar_t* dst, const char* src);

// The same, keeping at most n - 1 characters and always terminating (n is the
// destination's capacity; with n <= 0 nothing is written).
void cStrCopy(char* dst, const char* src, int n);
void cStrCopy(wchar_t* dst, const wchar_t* src, int n);
void cStrCopy(char* dst, const wchar_t* src, int n);
void cStrCopy(wchar_t* dst, const char* src, int n);

// Appends src; a null source changes nothing.
void cStrCat(char* dst, const char* src);
void cStrCat(wchar_t* dst, const wchar_t* src);

// --- Comparison -------------------------------------------------------------------
// 0 when both are null or empty, else -1 for a null a and 1 for a null b.
// Case-sensitive: -1, 0 or 1; ignoring case (A to Z only): the difference of the
// first unequal folded characters. Characters compare as unsigned values.
int cStrCompare(const char* a, const char* b, bool ignoreCase);
int cStrCompare(const wchar_t* a, const wchar_t* b, bool ignoreCase);

// As cStrCompare over at most n characters (n <= 0 does not limit); both forms
// return the difference of the characters where the comparison stopped.
int cStrNCompare(const char* a, const char* b, int n, bool ignoreCase);
int cStrNCompare(const wchar_t* a, const wchar_t* b, int n, bool ignoreCase);

// ASCII case-insensitive comparison: the difference of the first unequal folded
// bytes (unsigned), 0 when equal. A null text counts as empty.
int stricmp(const char* a, const char* b);

// First occurrence of c, or null; searching for 0 finds the terminator.
const wchar_t* cStrChr(const wchar_t* text, int c);

// --- Formatting (always bounded by the destination's capacity in characters) -------
// printf into dst; returns the number of characters stored (the text is cut to
// capacity - 1 characters and always terminated; capacity <= 0 stores nothing).
int cStrFormat(char* dst, int capacity, const char* format, ...) __attribute__((format(printf, 3, 4)));
int cStrFormatV(char* dst, int capacity, const char* format, va_list args);
int cStrFormat(wchar_t* dst, int capacity, const wchar_t* format, ...);
int cStrFormatV(wchar_t* dst, int capacity, const wchar_t* format, va_list args);

// printf behind the text already in dst, within the same capacity; returns dst.
char* cStrAppend(char* dst, int capacity, const char* format, ...) __attribute__((format(printf, 3, 4)));
char* cStrAppendV(char* dst, int capacity, const char* format, va_list args);

// Array forms: the capacity is the array's.
template <size_t N>
int cStrFormat(char (&dst)[N], const char* format, ...) __attribute__((format(printf, 2, 3)));
template <size_t N>
int cStrFormat(char (&dst)[N], const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = cStrFormatV(dst, static_cast<int>(N), format, args);
    va_end(args);
    return n;
}

template <size_t N>
int cStrFormat(wchar_t (&dst)[N], const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    int n = cStrFormatV(dst, static_cast<int>(N), format, args);
    va_end(args);
    return n;
}

template <size_t N>
char* cStrAppend(char (&dst)[N], const char* format, ...) __attribute__((format(printf, 2, 3)));
template <size_t N>
char* cStrAppend(char (&dst)[N], const char* format, ...) {
    va_list args;
    va_start(args, format);
    cStrAppendV(dst, static_cast<int>(N), format, args);
    va_end(args);
    return dst;
}

// --- Number conversions ---------------------------------------------------------------
// Decimal digits with a leading '-' for negative values, then a terminator;
// returns the number of characters written (without the terminator).
int cItoA(int value, wchar_t* dst);

// The integer part (truncated toward zero), then, when decimals > 0, a '.' and that
// many digits taken from the magnitude without rounding; returns the character count.
// A value between -1 and 0 keeps its '-' when it shows decimals.
int cFtoA(float value, wchar_t* dst, int decimals);

// An optional '-' then decimal digits up to the first non-digit; 0 for null, empty
// or digitless text; overflow wraps.
int cAtoI(const char* text);
int cAtoI(const wchar_t* text);

// The first 254 characters narrowed, then read with the C library's atof.
float cAtoF(const wchar_t* text);

char cToLower(char c);
bool cIsNumeric(char c);
