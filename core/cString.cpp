// Null-tolerant string helpers and number conversions over caller buffers.
#include "core/cString.h"

#include "core/cFloatBits.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

namespace {

// Characters compare as unsigned values: bytes as 0..255, wide characters by code.
inline unsigned Code(char c) { return static_cast<unsigned char>(c); }
inline unsigned Code(wchar_t c) { return static_cast<unsigned>(c); }

// Only A to Z change, so 'A' (65) becomes 97 while accented letters and all codes above 127 pass
// through as they are.
inline unsigned Fold(unsigned c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }

template <typename T>
int Length(const T* text) {
    if (!text) return 0;
    int n = 0;
    while (text[n]) ++n;
    return n;
}

template <typename D, typename S>
D Convert(S c) {
    // Narrowing drops the high bits: code 0x0141 becomes 0x41, 'A', and 0x0100 becomes 0, which
    // Copy takes as the end of the text.
    if constexpr (sizeof(D) == 1)
        return static_cast<D>(Code(c) & 0xFF);
    else
        return static_cast<D>(Code(c));  // a narrow byte widens as unsigned
}

// Copies while the converted character is not zero, at most limit characters
// (limit < 0: no limit), and terminates.
template <typename D, typename S>
void Copy(D* dst, const S* src, int limit) {
    if (!dst) return;
    int i = 0;
    if (src) {
        // The limit is tested before src[i] is read, so a source holding at least limit characters
        // needs no terminator.
        for (; limit < 0 || i < limit; ++i) {
            D c = Convert<D>(src[i]);
            if (!c) break;
            dst[i] = c;
        }
    }
    // Here i can equal limit, so dst needs room for limit + 1 characters. A null source leaves i
    // at 0 and gives an empty text.
    dst[i] = 0;
}

template <typename T>
bool NullOrEmpty(const T* t) { return !t || !t[0]; }

template <typename T>
int Compare(const T* a, const T* b, bool ignoreCase) {
    // This must come before the null tests, or a null against an empty text would give -1 instead
    // of 0.
    if (NullOrEmpty(a) && NullOrEmpty(b)) return 0;
    if (!a) return -1;
    if (!b) return 1;
    for (;; ++a, ++b) {
        unsigned ca = Code(*a), cb = Code(*b);
        if (ignoreCase) {
            ca = Fold(ca);
            cb = Fold(cb);
            // Stops at the first difference or the shared terminator: "a" against "D" gives 97 -
            // 100 = -3, and two ended texts give 0 - 0.
            if (ca != cb || !ca) return static_cast<int>(ca) - static_cast<int>(cb);
        } else {
            if (ca != cb) return ca < cb ? -1 : 1;
            if (!ca) return 0;
        }
    }
}

template <typename T>
int NCompare(const T* a, const T* b, int n, bool ignoreCase) {
    if (NullOrEmpty(a) && NullOrEmpty(b)) return 0;
    if (!a) return -1;
    if (!b) return 1;
    // With n of 0 or less the loop ends only through the return inside it, at a difference or at
    // the terminator.
    for (int i = 0; n <= 0 || i < n; ++i) {
        unsigned ca = Code(a[i]), cb = Code(b[i]);
        if (ignoreCase) {
            ca = Fold(ca);
            cb = Fold(cb);
        }
        if (ca != cb || !ca) return static_cast<int>(ca) - static_cast<int>(cb);
    }
    // Reached only when n characters matched without a terminator, as for "abcX" and "abcY" with n
    // = 3.
    return 0;
}

// Neither leading blanks nor a '+' are skipped, so " 5" gives 0, while "-12x" stops at the 'x' and
// gives -12.
template <typename T>
int AtoI(const T* text) {
    if (!text) return 0;
    bool negative = *text == '-';
    if (negative) ++text;
    unsigned value = 0;  // unsigned, so that overflow wraps without undefined behaviour
    for (; *text >= '0' && *text <= '9'; ++text) value = value * 10 + static_cast<unsigned>(*text - '0');
    if (negative) value = 0u - value;
    return static_cast<int>(value);
}

}  // namespace

int cStrLength(const char* text) { return Length(text); }
int cStrLength(const wchar_t* text) { return Length(text); }

void cStrCopy(char* dst, const char* src) { Copy(dst, src, -1); }
void cStrCopy(wchar_t* dst, const wchar_t* src) { Copy(dst, src, -1); }
void cStrCopy(char* dst, const wchar_t* src) { Copy(dst, src, -1); }
void cStrCopy(wchar_t* dst, const char* src) { Copy(dst, src, -1); }

void cStrCopy(char* dst, const char* src, int n) {
    // The guard matters because n = 0 would pass -1, which Copy takes as no limit. With n = 1 only
    // the terminator is written.
    if (n > 0) Copy(dst, src, n - 1);
}
void cStrCopy(wchar_t* dst, const wchar_t* src, int n) {
    if (n > 0) Copy(dst, src, n - 1);
}
void cStrCopy(char* dst, const wchar_t* src, int n) {
    if (n > 0) Copy(dst, src, n - 1);
}
void cStrCopy(wchar_t* dst, const char* src, int n) {
    if (n > 0) Copy(dst, src, n - 1);
}

void cStrCat(char* dst, const char* src) {
    // No capacity is known here: the caller must provide room for both texts and one terminator.
    if (dst && src) Copy(dst + Length(dst), src, -1);
}
void cStrCat(wchar_t* dst, const wchar_t* src) {
    if (dst && src) Copy(dst + Length(dst), src, -1);
}

int cStrCompare(const char* a, const char* b, bool ignoreCase) { return Compare(a, b, ignoreCase); }
int cStrCompare(const wchar_t* a, const wchar_t* b, bool ignoreCase) { return Compare(a, b, ignoreCase); }
int cStrNCompare(const char* a, const char* b, int n, bool ignoreCase) { return NCompare(a, b, n, ignoreCase); }
int cStrNCompare(const wchar_t* a, const wchar_t* b, int n, bool ignoreCase) {
    return NCompare(a, b, n, ignoreCase);
}

int stricmp(const char* a, const char* b) {
    // Unlike cStrCompare, a null text is compared as "", so null against "a" gives 0 - 97 = -97,
    // not -1.
    if (!a) a = "";
    if (!b) b = "";
    for (;; ++a, ++b) {
        unsigned ca = Fold(Code(*a)), cb = Fold(Code(*b));
        if (ca != cb || !ca) return static_cast<int>(ca) - static_cast<int>(cb);
    }
}

const wchar_t* cStrChr(const wchar_t* text, int c) {
    if (!text) return nullptr;
    for (;; ++text) {
        // Testing for a match before testing for the end is what lets a search for 0 return the
        // terminator.
        if (static_cast<int>(*text) == c) return text;
        if (!*text) return nullptr;
    }
}

int cStrFormatV(char* dst, int capacity, const char* format, va_list args) {
    if (!dst || capacity <= 0) return 0;
    if (!format) {
        dst[0] = 0;
        return 0;
    }
    int n = vsnprintf(dst, static_cast<size_t>(capacity), format, args);
    dst[capacity - 1] = 0;
    // After a failed conversion the buffer is emptied, so that the text agrees with the returned
    // 0.
    if (n < 0) {
        dst[0] = 0;
        return 0;
    }
    // vsnprintf returns the length the full text would have had: 12 characters into a capacity of
    // 8 give n = 12, but 7 were stored.
    return n < capacity ? n : capacity - 1;
}

int cStrFormat(char* dst, int capacity, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = cStrFormatV(dst, capacity, format, args);
    va_end(args);
    return n;
}

int cStrFormatV(wchar_t* dst, int capacity, const wchar_t* format, va_list args) {
    if (!dst || capacity <= 0) return 0;
    // The host's wide printf reports a cut or failed text only as -1 and may leave
    // it unterminated; cleared first, whatever it wrote ends at a zero.
    wmemset(dst, 0, static_cast<size_t>(capacity));
    if (!format) return 0;
    vswprintf(dst, static_cast<size_t>(capacity), format, args);
    dst[capacity - 1] = 0;
    // Measured from the buffer, since the ignored result of vswprintf gives no length for a cut
    // text.
    return Length(dst);
}

int cStrFormat(wchar_t* dst, int capacity, const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    int n = cStrFormatV(dst, capacity, format, args);
    va_end(args);
    return n;
}

char* cStrAppendV(char* dst, int capacity, const char* format, va_list args) {
    if (!dst || capacity <= 0 || !format) return dst;
    // The bounded search keeps an unterminated dst from being read past its capacity; used then
    // equals capacity, and the next branch terminates it.
    int used = static_cast<int>(strnlen(dst, static_cast<size_t>(capacity)));
    if (used >= capacity - 1) {
        dst[capacity - 1] = 0;
        return dst;
    }
    // With capacity 10 and 4 characters present, 6 places remain: 5 characters and the terminator.
    // The old terminator is overwritten.
    cStrFormatV(dst + used, capacity - used, format, args);
    return dst;
}

char* cStrAppend(char* dst, int capacity, const char* format, ...) {
    va_list args;
    va_start(args, format);
    cStrAppendV(dst, capacity, format, args);
    va_end(args);
    return dst;
}

// dst must hold up to 12 characters: a sign, ten digits and the terminator.
int cItoA(int value, wchar_t* dst) {
    if (!dst) return 0;
    // Work on the unsigned magnitude so that INT_MIN needs no special case.
    unsigned magnitude = value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
    wchar_t digits[10];
    int count = 0;
    // Digits come out lowest first and are copied back in reverse. Testing at the end makes 0
    // yield one digit.
    do {
        digits[count++] = static_cast<wchar_t>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude);
    int n = 0;
    if (value < 0) dst[n++] = '-';
    while (count) dst[n++] = digits[--count];
    dst[n] = 0;
    return n;
}

// For -3.25 with 2 decimals, cItoA writes "-3", then 0.25 yields 2 and 5. dst must hold up to 13 +
// decimals characters when decimals is positive.
int cFtoA(float value, wchar_t* dst, int decimals) {
    if (!dst) return 0;
    float magnitude = std::fabs(value);
    int whole;
    float fraction;
    // NaN is tested first because it also fails the range comparison below and would otherwise be
    // written as INT_MAX.
    if (cIsNaN(value)) {
        whole = 0;
        fraction = 0.0f;
    } else if (!(magnitude < 2147483648.0f)) {
        // Beyond the int range (and infinities) the hardware conversion saturates.
        whole = value < 0.0f ? INT_MIN : INT_MAX;
        fraction = 0.0f;
    } else {
        // The range test above keeps this cast defined.
        whole = static_cast<int>(value);
        fraction = magnitude - std::trunc(magnitude);
    }
    int n = 0;
    // cItoA(0) writes no sign, so -0.5 gets its '-' here. Negative zero is not below 0 and gets
    // none.
    if (whole == 0 && value < 0.0f && decimals > 0) dst[n++] = '-';
    n += cItoA(whole, dst + n);
    if (decimals > 0) {
        dst[n++] = '.';
        for (int i = 0; i < decimals; ++i) {
            fraction *= 10.0f;
            int digit = static_cast<int>(fraction);
            // Should the product round up to 10, the cap keeps the output a digit; '0' + 10 would
            // be ':'.
            if (digit > 9) digit = 9;
            dst[n++] = static_cast<wchar_t>('0' + digit);
            fraction -= static_cast<float>(digit);
        }
        // The '.' overwrote the terminator cItoA left, so a new one is needed.
        dst[n] = 0;
    }
    return n;
}

int cAtoI(const char* text) { return AtoI(text); }
int cAtoI(const wchar_t* text) { return AtoI(text); }

float cAtoF(const wchar_t* text) {
    // The size in bytes serves as the capacity in characters because the elements are char. A null
    // text becomes empty and converts to 0.
    char narrow[255];
    cStrCopy(narrow, text, static_cast<int>(sizeof narrow));
    return static_cast<float>(atof(narrow));
}

char cToLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }

bool cIsNumeric(char c) { return c >= '0' && c <= '9'; }
