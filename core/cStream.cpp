// Field encodings of the bit streams. Every field goes through Put and Get, which move
// up to 32 bits at any bit offset; Get never reads outside the buffer.
#include "core/cStream.h"

#include <climits>
#include <cmath>
#include <cstring>

#include "core/cCRC.h"
#include "core/cFloatBits.h"

namespace {

// The short form matches the values whose little-endian image, read big-endian on the
// console, is 0 or 1: that is 0 and 16,777,216.
constexpr uint32_t kShortValue = 0x01000000u;
// A text's length travels in a 16-bit field, so longer texts are cut here to keep the length and
// the characters in step.
constexpr int kMaxTextLength = 0xFFFF;

// Takes 64 bits so that the sum of a caller's integer and fraction bits cannot overflow before it
// is clamped.
int ClampBits(int64_t bits) { return bits < 0 ? 0 : bits > 32 ? 32 : static_cast<int>(bits); }

// Beyond +-64 fraction bits a fixed-point value is all saturation or all zero anyway;
// the limit keeps the scaled values finite in float.
int ClampFraction(int bits) { return bits < -64 ? -64 : bits > 64 ? 64 : bits; }

// A 32-bit shift by 32 is undefined, so the full mask is a case of its own.
uint32_t Mask(int bits) { return bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1; }

// Positions are ints counted in bits. Sticking at INT_MAX keeps a huge skip or length from
// wrapping to a negative position.
int SaturatedPosition(int64_t bits) { return bits > INT_MAX ? INT_MAX : bits < 0 ? 0 : static_cast<int>(bits); }

// Built byte by byte, so the result does not depend on the host's byte order and p needs no
// alignment.
uint32_t Load32(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint64_t Load64(const unsigned char* p) { return uint64_t(Load32(p)) | uint64_t(Load32(p + 4)) << 32; }

// 1.0f is 0x3F800000 and becomes 0x0000803F, so 0x3F is the first byte to enter the stream.
uint32_t Swap32(uint32_t v) { return v >> 24 | (v >> 8 & 0xFF00u) | (v << 8 & 0xFF0000u) | v << 24; }

// A float field holds the sign-and-exponent byte first; the field itself goes least
// significant bit first, hence the swap.
uint32_t FloatToField(float value) {
    uint32_t u;
    memcpy(&u, &value, 4);
    return Swap32(u);
}

float FieldToFloat(uint32_t field) {
    uint32_t u = Swap32(field);
    float value;
    memcpy(&value, &u, 4);
    return value;
}

// On the bit pattern, so that no NaN (signalling ones included) takes part in a float
// operation.
bool IsZeroOrOne(uint32_t bits) { return (bits & 0x7FFFFFFFu) == 0 || bits == 0x3F800000u; }

// value * 2^fracBits rounded half away from zero. Done in double so no float overflow
// is raised; results beyond 32 bits saturate and NaN gives 0.
int32_t Quantise(float value, int fracBits) {
    if (cIsNaN(value)) return 0;
    // 1.25 with 4 fraction bits scales to 20. The limits are tested before the cast, because
    // converting an out-of-range double to an integer is undefined.
    double x = std::ldexp(static_cast<double>(value), ClampFraction(fracBits));
    if (x >= 2147483647.0) return INT32_MAX;
    if (x <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(std::round(x));
}

// Copies the field's top bit into the bits above it: 0xD in 4 bits becomes 0xFFFFFFFD, which is
// -3. Widths of 0 and 32 pass through, as neither has bits to fill.
int32_t SignExtend(uint32_t value, int bits) {
    if (bits > 0 && bits < 32 && (value >> (bits - 1) & 1)) value |= ~0u << bits;
    return static_cast<int32_t>(value);
}

}  // namespace

// --- cOutStream ------------------------------------------------------------------------

cOutStream::cOutStream(void* buffer, int size, bool crc)
    : m_pBuffer(static_cast<unsigned char*>(buffer)),
      m_nSize(buffer && size > 0 ? size : 0),
      m_nPosition(0),
      m_nCRC(0),
      m_bCRCEnabled(crc),
      m_bDirty(false),
      m_bOverflow(false),
      m_bMarkers(false),
      m_bFullPrecision(true),
      m_nCRCPosition(0) {}

// Claims room for a field. The position moves even when the field does not fit, so callers save it
// first and store only on true. With a 4-byte buffer at bit 30, 2 bits fit, while 3 end at bit 33,
// need a fifth byte and set the overflow flag, which stays until SetCurrentOffset.
bool cOutStream::Validate(int64_t bits) {
    if (bits < 0) bits = 0;
    int64_t end = static_cast<int64_t>(m_nPosition) + bits;
    m_nPosition = SaturatedPosition(end);
    if (!m_bOverflow && (end + 7) / 8 > m_nSize) m_bOverflow = true;
    return !m_bOverflow;
}

bool cOutStream::ValidateWrite(int bits) { return Validate(bits); }

// Stores the low bits of value at bit offset at, lowest bit first, leaving neighbouring bits
// alone. It checks no bounds, so Validate must have passed. Up to 7 bits of shift plus 32 of field
// can touch five bytes, hence the 64-bit mask and field. For example, 5 in 3 bits at offset 6 sets
// bit 6 of the first byte and bit 0 of the second.
void cOutStream::Put(int at, uint32_t value, int bits) {
    if (bits <= 0) return;
    const uint64_t mask = uint64_t(Mask(bits)) << (at & 7);
    const uint64_t field = uint64_t(value & Mask(bits)) << (at & 7);
    unsigned char* p = m_pBuffer + (at >> 3);
    const int bytes = ((at & 7) + bits + 7) >> 3;
    for (int i = 0; i < bytes; ++i) {
        const int s = 8 * i;
        p[i] = static_cast<unsigned char>((p[i] & ~(mask >> s)) | (field >> s));
    }
}

// With markers on, a marker byte follows each bool and integer field, and also fixed-point floats
// that went as integers. The reader must have markers on as well, or the fields after the first
// one no longer line up.
void cOutStream::CheckWrite() {
    if (!m_bMarkers) return;
    int at = m_nPosition;
    if (Validate(8)) Put(at, kMarker, 8);
}

void cOutStream::WriteInteger(uint32_t value, int bits, bool shortForm) {
    bits = ClampBits(bits);
    const int at = m_nPosition;
    // The short form costs 2 bits for the two special values and one extra bit for others: a
    // 32-bit zero takes 2 bits, a 5 takes 33. Fields of 1 or 2 bits would gain nothing and go
    // plain. ReadInteger must apply the same width test.
    if (shortForm && bits > 2) {
        if (value == 0 || value == kShortValue) {
            if (Validate(2)) Put(at, value ? 3u : 1u, 2);  // flag, then which
        } else if (Validate(1 + bits)) {
            Put(at, 0, 1);
            Put(at + 1, value, bits);
        }
    } else if (Validate(bits)) {
        Put(at, value, bits);
    }
    CheckWrite();
}

void cOutStream::Write(bool value) {
    const int at = m_nPosition;
    if (Validate(1)) Put(at, value ? 1u : 0u, 1);
    CheckWrite();
}

// Only the low bits of a negative value are sent; ReadSigned restores the sign if the value fits
// the width in two's complement.
void cOutStream::Write(int value, int bits, bool shortForm) { WriteInteger(static_cast<uint32_t>(value), bits, shortForm); }
void cOutStream::Write(unsigned int value, int bits, bool shortForm) { WriteInteger(value, bits, shortForm); }
void cOutStream::Write(short value, int bits, bool shortForm) { Write(static_cast<int>(value), bits, shortForm); }
void cOutStream::Write(char value, int bits, bool shortForm) {
    // Signed whatever the host's char is.
    Write(static_cast<int>(static_cast<signed char>(value)), bits, shortForm);
}
void cOutStream::Write(unsigned short value, int bits, bool shortForm) { WriteInteger(value, bits, shortForm); }
void cOutStream::Write(unsigned char value, int bits, bool shortForm) { WriteInteger(value, bits, shortForm); }
void cOutStream::Write(wchar_t value, int bits, bool shortForm) { WriteInteger(static_cast<uint32_t>(value), bits, shortForm); }

// Sends the exact bit pattern, with no marker in either form. The short form treats -0.0 as zero,
// so its sign is lost.
void cOutStream::Write(float value, bool shortForm) {
    const int at = m_nPosition;
    const uint32_t bits = cFloatBits(value);
    if (shortForm) {
        if (IsZeroOrOne(bits)) {
            if (Validate(2)) Put(at, bits == 0x3F800000u ? 3u : 1u, 2);
        } else if (Validate(33)) {
            Put(at, 0, 1);
            Put(at + 1, FloatToField(value), 32);
        }
        return;
    }
    if (Validate(32)) Put(at, FloatToField(value), 32);
}

void cOutStream::Write(float value, int intBits, int fracBits, bool shortForm) {
    const int at = m_nPosition;
    int flag = 0;
    if (shortForm) {
        const uint32_t bits = cFloatBits(value);
        if (IsZeroOrOne(bits)) {
            // The opposite sense of the plain float's second bit.
            if (Validate(2)) Put(at, bits != 0x3F800000u ? 3u : 1u, 2);
            return;
        }
        // One leading 0 bit tells the reader that no short value follows. Without the short form,
        // flag stays 0 and the Put calls of width flag do nothing.
        flag = 1;
    }
    // In full precision the two widths are ignored and the raw 32 bits are sent. The field does
    // not say which way was used, so the reader's setting must match.
    if (m_bFullPrecision) {
        if (Validate(flag + 32)) {
            Put(at, 0, flag);
            Put(at + flag, FloatToField(value), 32);
        }
        return;
    }
    // intBits includes the sign. With 4 and 4, the field is 8 bits wide and holds -8 to 7.9375 in
    // steps of 1/16, so 1.25 goes as 20. Quantise saturates at 32 bits, not at the field's width,
    // so the caller must keep the value in range.
    const int bits = ClampBits(static_cast<int64_t>(intBits) + fracBits);
    if (Validate(flag + bits)) {
        Put(at, 0, flag);
        Put(at + flag, static_cast<uint32_t>(Quantise(value, fracBits)), bits);
    }
    CheckWrite();  // it went as an integer field
}

void cOutStream::Write(int count, const float* values, bool shortForm) {
    for (int i = 0; i < count; ++i) Write(values[i], shortForm);
}

void cOutStream::Write(int count, const float* values, int intBits, int fracBits, bool shortForm) {
    for (int i = 0; i < count; ++i) Write(values[i], intBits, fracBits, shortForm);
}

void cOutStream::WriteRaw(int count, const void* data) {
    if (count < 0) count = 0;
    // Raw data starts on a byte boundary: from bit 13 it moves on to bit 16. The bits stepped over
    // keep what the buffer held. A count of 0 still aligns the position, and null data stores
    // zeros.
    const int64_t start = (static_cast<int64_t>(m_nPosition) + 7) & ~int64_t(7);
    if (!Validate(start - m_nPosition + static_cast<int64_t>(count) * 8) || count == 0) return;
    if (data) memcpy(m_pBuffer + start / 8, data, count);
    else memset(m_pBuffer + start / 8, 0, count);
}

void cOutStream::Write(const char* text) {
    int length = 0;
    if (text)
        while (length < kMaxTextLength && text[length]) ++length;
    // The length goes first in short form, so an empty or null text costs 2 bits without markers.
    // Each character is an integer field of its own and gets its own marker when markers are on.
    Write(static_cast<unsigned short>(length), 16, true);
    for (int i = 0; i < length; ++i) Write(static_cast<unsigned char>(text[i]), 8, false);
}

void cOutStream::Write(const wchar_t* text) {
    int length = 0;
    if (text)
        while (length < kMaxTextLength && text[length]) ++length;
    Write(static_cast<unsigned short>(length), 16, true);
    // A character is cut to its low 16 bits, whatever the width of the host's wchar_t.
    for (int i = 0; i < length; ++i) Write(static_cast<unsigned short>(text[i]), 16, false);
}

void cOutStream::WriteBits(const void* source, int bits) {
    int at = m_nPosition;
    if (!Validate(bits) || bits <= 0) return;
    const unsigned char* s = static_cast<const unsigned char*>(source);
    // Whole 32-bit groups go first, then bytes, and a last partial byte gives its low bits: 45
    // bits go as 32, 8 and 5. No alignment or marker is added, and ReadBits takes the groups back
    // in the same order.
    for (; bits >= 32; bits -= 32, at += 32, s += 4) Put(at, Load32(s), 32);
    for (; bits > 0; bits -= 8, at += 8, ++s) Put(at, *s, bits < 8 ? bits : 8);
}

void cOutStream::SetCurrentOffset(int bits) {
    // The bits written so far must enter the checksum before the position jumps. Both positions
    // then move together, so the distance jumped is not counted. The checksum itself is not reset.
    GetCRC();
    m_nPosition = m_nCRCPosition = bits < 0 ? 0 : bits;
    m_bOverflow = false;
}

// The checksum is brought up to date on demand: only bits since the last call are added, with
// m_nCRC as the running value. Changing bits that were already counted does not alter it.
uint32_t cOutStream::GetCRC() {
    if (m_bCRCEnabled && m_nPosition != m_nCRCPosition) {
        // Bits past the buffer were never stored (the stream overflowed): they stay out.
        const int64_t limit = static_cast<int64_t>(m_nSize) * 8;
        const int to = m_nPosition > limit ? static_cast<int>(limit) : m_nPosition;
        if (m_pBuffer) m_nCRC = cCRC::Calc(m_pBuffer, m_nCRCPosition, to, m_nCRC);
        m_nCRCPosition = m_nPosition;
    }
    return m_nCRC;
}

bool cOutStream::PauseCRC() {
    const bool was = m_bCRCEnabled;
    // This has to run before the flag is cleared, since GetCRC adds nothing while the checksum is
    // off. Pass the returned state to EnableCRC to resume.
    GetCRC();
    m_bCRCEnabled = false;
    return was;
}

// Enabling restarts the count at the current position, so bits written during a pause stay out.
// Bits still pending are not added here; call GetCRC or PauseCRC first if they must count.
void cOutStream::EnableCRC(bool enable) {
    if (enable) m_nCRCPosition = m_nPosition;
    m_bCRCEnabled = enable;
}

// Tells whether a value would be sent as 0 at this precision. With 4 fraction bits, 0.03 scales to
// 0.48 and is zero, while 0.04 scales to 0.64 and rounds to 1. NaN counts as zero.
bool cOutStream::IsZero(float value, int fracBits) { return Quantise(value, fracBits) == 0; }

// --- cInStream -------------------------------------------------------------------------

cInStream::cInStream(const void* buffer, int size)
    : m_pBuffer(static_cast<const unsigned char*>(buffer)),
      m_nSize(buffer && size > 0 ? size : 0),
      m_nPosition(0),
      m_bUnresolvedReference(false),
      m_bMarkers(false),
      m_bFullPrecision(true),
      m_bUnderflow(false) {}

int cInStream::GetBitsLeft() const {
    const int64_t left = static_cast<int64_t>(m_nSize) * 8 - m_nPosition;
    return left <= 0 ? 0 : left > INT_MAX ? INT_MAX : static_cast<int>(left);
}

// Takes the next bits, lowest first, for widths up to 32. The position moves by the full width
// even past the end, so later fields keep their places and the caller can test the underflow flag
// once after many reads.
uint32_t cInStream::Get(int bits) {
    const int64_t start = m_nPosition;
    const int64_t end = start + bits;
    m_nPosition = SaturatedPosition(end);
    if (bits <= 0) return 0;
    const int64_t limit = static_cast<int64_t>(m_nSize) * 8;
    const int first = static_cast<int>(start >> 3);
    const int shift = static_cast<int>(start & 7);
    uint64_t word = 0;
    if (end <= limit) {
        // One 8-byte load covers any field, as shift and width come to at most 39 bits. Within the
        // last 8 bytes only the bytes the field touches are loaded, so nothing beyond the buffer
        // is read.
        if (first + 8 <= m_nSize) {
            word = Load64(m_pBuffer + first);
        } else {
            const int bytes = (shift + bits + 7) >> 3;
            for (int i = 0; i < bytes; ++i) word |= uint64_t(m_pBuffer[first + i]) << (8 * i);
        }
    } else {
        // Past the end: what the buffer still holds, zeros after it.
        m_bUnderflow = true;
        if (start >= limit) return 0;
        // At most five bytes can remain here, because a field of up to 32 bits runs past the end.
        // With the single byte 0xAB left, a 32-bit read gives 0xAB.
        for (int i = 0; first + i < m_nSize; ++i) word |= uint64_t(m_pBuffer[first + i]) << (8 * i);
    }
    return static_cast<uint32_t>(word >> shift) & Mask(bits);
}

void cInStream::Skip(int64_t bits) {
    if (bits <= 0) return;
    const int64_t end = static_cast<int64_t>(m_nPosition) + bits;
    m_nPosition = SaturatedPosition(end);
    if (end > static_cast<int64_t>(m_nSize) * 8) m_bUnderflow = true;
}

// The marker is stepped over without being compared.
void cInStream::CheckRead() {
    if (m_bMarkers) Get(8);
}

uint32_t cInStream::ReadInteger(int bits, bool shortForm) {
    bits = ClampBits(bits);
    uint32_t value;
    // The first bit tells whether a short value follows, the second which one. The width test must
    // stay the same as in WriteInteger.
    if (shortForm && bits > 2) value = Get(1) ? (Get(1) ? kShortValue : 0) : Get(bits);
    else value = Get(bits);
    CheckRead();
    return value;
}

int32_t cInStream::ReadSigned(int bits, bool shortForm) { return SignExtend(ReadInteger(bits, shortForm), ClampBits(bits)); }

void cInStream::Read(bool& value) {
    value = Get(1) != 0;
    CheckRead();
}

void cInStream::Read(int& value, int bits, bool shortForm) { value = ReadSigned(bits, shortForm); }
void cInStream::Read(unsigned int& value, int bits, bool shortForm) { value = ReadInteger(bits, shortForm); }
void cInStream::Read(short& value, int bits, bool shortForm) { value = static_cast<short>(ReadSigned(bits, shortForm)); }
void cInStream::Read(char& value, int bits, bool shortForm) { value = static_cast<char>(ReadSigned(bits, shortForm)); }
void cInStream::Read(unsigned short& value, int bits, bool shortForm) {
    value = static_cast<unsigned short>(ReadInteger(bits, shortForm));
}
void cInStream::Read(unsigned char& value, int bits, bool shortForm) {
    value = static_cast<unsigned char>(ReadInteger(bits, shortForm));
}
void cInStream::Read(wchar_t& value, int bits, bool shortForm) {
    // The mask holds the value to a 16-bit code where wchar_t is wider.
    value = static_cast<wchar_t>(ReadInteger(bits, shortForm) & 0xFFFF);
}

float cInStream::ReadFloatBits() { return FieldToFloat(Get(32)); }

void cInStream::Read(float& value, bool shortForm) {
    if (shortForm && Get(1)) {
        value = Get(1) ? 1.0f : 0.0f;
        return;
    }
    value = ReadFloatBits();
}

void cInStream::Read(float& value, int intBits, int fracBits, bool shortForm) {
    if (shortForm && Get(1)) {
        // The second bit reads the other way round from the plain float above, matching the
        // fixed-point writer.
        value = Get(1) ? 0.0f : 1.0f;
        return;
    }
    if (m_bFullPrecision) {
        value = ReadFloatBits();
        return;
    }
    const int bits = ClampBits(static_cast<int64_t>(intBits) + fracBits);
    const int32_t q = SignExtend(Get(bits), bits);
    CheckRead();
    // Undoes Quantise with the same fraction limit as the writer: 20 with 4 fraction bits gives
    // 1.25. The scaling is done in double, so rounding can only come from the final cast to float.
    value = static_cast<float>(std::ldexp(static_cast<double>(q), -ClampFraction(fracBits)));
}

void cInStream::Read(int count, float* values, bool shortForm) {
    for (int i = 0; i < count; ++i) Read(values[i], shortForm);
}

void cInStream::Read(int count, float* values, int intBits, int fracBits, bool shortForm) {
    for (int i = 0; i < count; ++i) Read(values[i], intBits, fracBits, shortForm);
}

void cInStream::ReadRaw(int count, void* data) {
    if (count < 0) count = 0;
    const int64_t start = (static_cast<int64_t>(m_nPosition) + 7) & ~int64_t(7);
    m_nPosition = SaturatedPosition(start + static_cast<int64_t>(count) * 8);
    // Bytes actually present from the aligned start, negative when the position is already past
    // the end. Asking for 10 with 6 left copies 6, zeroes 4 and sets the underflow flag. With null
    // data the position still moves and the flag is still set.
    int64_t have = m_nSize - start / 8;
    if (have < 0) have = 0;
    if (have > count) have = count;
    if (have < count) m_bUnderflow = true;
    if (!data) return;
    if (have > 0) memcpy(data, m_pBuffer + start / 8, have);
    memset(static_cast<unsigned char*>(data) + have, 0, count - have);
}

template <typename C>
void cInStream::ReadText(C* destination, int capacity, int charBits) {
    unsigned short length;
    Read(length, 16, true);
    // The whole stored text is consumed however little is kept, so the next field lines up. With a
    // capacity of 4 and a length of 10, 3 characters are kept, 7 are dropped and the zero goes in
    // slot 3.
    const int keep = destination && capacity > 0 ? (length < capacity - 1 ? length : capacity - 1) : 0;
    const int64_t limit = static_cast<int64_t>(m_nSize) * 8;
    int i = 0;
    for (; i < length; ++i) {
        // A damaged length can claim 65,535 characters with none left. The skip counts each
        // character's marker too, so the position ends where reading them one by one would have
        // put it.
        if (m_nPosition >= limit) {
            // Nothing left to read: move over the rest at once.
            Skip(static_cast<int64_t>(length - i) * (charBits + (m_bMarkers ? 8 : 0)));
            break;
        }
        const uint32_t c = ReadInteger(charBits, false);
        if (i < keep) destination[i] = static_cast<C>(c);
    }
    // Kept characters that could not be read become zeros, so the caller sees no stale contents.
    for (int j = i; j < keep; ++j) destination[j] = 0;
    if (destination && capacity > 0) destination[keep] = 0;
}

void cInStream::Read(char* destination, int capacity) { ReadText(destination, capacity, 8); }
void cInStream::Read(wchar_t* destination, int capacity) { ReadText(destination, capacity, 16); }

// Limits a stored count to what the remaining bits could hold, so a damaged one cannot drive a
// huge loop or allocation. With 100 bits left and 8 per item the most is 12. minBitsPerItem must
// not exceed the smallest real item, or good counts are cut. A negative count becomes 0 without
// setting the underflow flag.
int cInStream::ReadCount(int minBitsPerItem) {
    int32_t count = ReadSigned(32, true);
    if (count < 0) count = 0;
    if (minBitsPerItem < 1) minBitsPerItem = 1;
    const int most = GetBitsLeft() / minBitsPerItem;
    if (count > most) {
        count = most;
        m_bUnderflow = true;
    }
    return count;
}

void cInStream::ReadBits(void* destination, int bits) {
    if (bits <= 0) return;
    unsigned char* d = static_cast<unsigned char*>(destination);
    for (; bits >= 32; bits -= 32, d += 4) {
        const uint32_t w = Get(32);
        d[0] = static_cast<unsigned char>(w);
        d[1] = static_cast<unsigned char>(w >> 8);
        d[2] = static_cast<unsigned char>(w >> 16);
        d[3] = static_cast<unsigned char>(w >> 24);
    }
    // The last byte is written whole, with zeros above the bits read, so destination needs bits /
    // 8 bytes rounded up: 45 bits fill 6 bytes.
    for (; bits > 0; bits -= 8) *d++ = static_cast<unsigned char>(Get(bits < 8 ? bits : 8));
}
