// Bit-packed output and input streams over byte buffers their users own: network
// messages, saved-game capture and replication state all travel in these.
//
// Stream bit k is the bit of value 2^(k mod 8) of byte k / 8; fields follow each other
// without alignment, except raw byte runs, which start at the next byte boundary.
// When markers are on, a marker byte follows every integer and bool field, including
// the lengths, counts and characters inside texts and arrays, and a fixed-point float
// written as its integer; float bits and the two-bit short forms carry none.
#pragma once
#include <cstdint>

template <typename T>
class cArray;
template <typename T>
class cHandleT;
class cGUID;
class cHandle;
class cName;
class cObjectKey;
class cStrW;
class cTimeValue;

class cOutStream {
public:
    static constexpr unsigned char kMarker = 0xBB;

    cOutStream(void* buffer, int size, bool crc);

    // Integers go as their low `bits` bits (1 to 32), least significant first. With
    // shortForm and more than 2 bits, 0 and 16,777,216 take two bits: a set flag, then
    // a bit set for 16,777,216; any other value a clear flag before the field.
    void Write(bool value);
    void Write(int value, int bits, bool shortForm);
    void Write(unsigned int value, int bits, bool shortForm);
    void Write(short value, int bits, bool shortForm);
    void Write(char value, int bits, bool shortForm);
    void Write(unsigned short value, int bits, bool shortForm);
    void Write(unsigned char value, int bits, bool shortForm);
    void Write(wchar_t value, int bits, bool shortForm);

    // A float is its 32 bits, sign-and-exponent byte first. With shortForm exactly 0.0
    // and 1.0 take two bits: a set flag, then a bit set for 1.0.
    void Write(float value, bool shortForm);
    // Fixed point: value * 2^fracBits rounded half away from zero, as a signed
    // (intBits + fracBits)-bit integer, or the 32 float bits in full-precision mode.
    // With shortForm 0.0 and 1.0 take two bits: a set flag, then a bit set for 0.0.
    // Only the integer form is followed by a marker.
    void Write(float value, int intBits, int fracBits, bool shortForm);
    void Write(int count, const float* values, bool shortForm);
    void Write(int count, const float* values, int intBits, int fracBits, bool shortForm);

    // Raw bytes from the next byte boundary; the bits skipped keep what the buffer held.
    void WriteRaw(int count, const void* data);
    // A 16-bit length in short form, then 8 (or 16) bits per character. Texts longer
    // than 65,535 characters are cut there so that the length always tells the truth.
    void Write(const char* text);
    void Write(const wchar_t* text);

    // A 32-bit signed count in short form, then the elements: characters as 16-bit
    // unsigned fields in short form, floats in the short float form.
    void Write(const cArray<wchar_t>& text);
    void Write(const cArray<float>& values);
    void Write(const cArray<cArray<wchar_t>>& texts);
    // The tick count as a 32-bit signed field in short form.
    void Write(const cTimeValue& time);
    // Names and wide texts in the text forms above.
    void Write(const cName& name);
    void Write(const cStrW& text);
    // References (core/cStreamHandleForms.cpp): a handle as its object's key, a key,
    // each a 32-bit unsigned field in short form; a GUID as its two words so.
    void Write(const cHandle& handle);
    void Write(const cObjectKey& key);
    void Write(const cGUID& guid);

    // The primitive: `bits` bits from the source bytes in memory order, each byte from
    // its least significant bit, at the current position.
    void WriteBits(const void* source, int bits);
    // Advances by `bits` whatever happens; true while the stream has not overflowed.
    bool ValidateWrite(int bits);
    void CheckWrite();

    int GetCurrentOffset() const { return m_nPosition; }
    void SetCurrentOffset(int bits);
    int NumBytesWritten() const { return static_cast<int>((static_cast<int64_t>(m_nPosition) + 7) / 8); }

    // The CRC folds the bits written since the last call, so its value depends on where
    // it is asked for: each call folds one extra (partial or zero) byte.
    uint32_t GetCRC();
    bool PauseCRC();
    void EnableCRC(bool enable);
    bool IsCRCEnabled() const { return m_bCRCEnabled; }
    // Replication rewinds a stream by setting these directly.
    void SetCRC(uint32_t crc) { m_nCRC = crc; }
    int GetCRCPosition() const { return m_nCRCPosition; }
    void SetCRCPosition(int bits) { m_nCRCPosition = bits; }

    void SetDirty(bool dirty) { m_bDirty = dirty; }
    bool IsDirty() const { return m_bDirty; }
    bool IsOverflow() const { return m_bOverflow; }
    void SetOverflow(bool overflow) { m_bOverflow = overflow; }
    void SetMarkers(bool markers) { m_bMarkers = markers; }
    bool GetMarkers() const { return m_bMarkers; }
    void SetFullPrecision(bool full) { m_bFullPrecision = full; }
    bool GetFullPrecision() const { return m_bFullPrecision; }

    void* GetBuffer() const { return m_pBuffer; }
    int GetSize() const { return m_nSize; }

    // Whether the value would be written as fixed-point zero with that many fraction bits.
    static bool IsZero(float value, int fracBits);

private:
    // Advances by a field of any length; the field may be stored when this says true.
    bool Validate(int64_t bits);
    // Stores the low `bits` (0 to 32) bits of value at bit `at`, already validated.
    void Put(int at, uint32_t value, int bits);
    void WriteInteger(uint32_t value, int bits, bool shortForm);
    void WriteFloatBits(float value);

    unsigned char* m_pBuffer;
    int m_nSize;
    int m_nPosition;
    uint32_t m_nCRC;
    bool m_bCRCEnabled;
    bool m_bDirty;
    bool m_bOverflow;
    bool m_bMarkers;
    bool m_bFullPrecision;
    int m_nCRCPosition;
};

class cInStream {
public:
    cInStream(const void* buffer, int size);

    // Each read mirrors the write of the same form and arguments. Bits past the end of
    // the buffer read as 0 and set the underflow flag.
    void Read(bool& value);
    void Read(int& value, int bits, bool shortForm);  // sign-extends from bit bits - 1
    void Read(unsigned int& value, int bits, bool shortForm);
    void Read(short& value, int bits, bool shortForm);
    void Read(char& value, int bits, bool shortForm);
    void Read(unsigned short& value, int bits, bool shortForm);
    void Read(unsigned char& value, int bits, bool shortForm);
    void Read(wchar_t& value, int bits, bool shortForm);  // 16-bit characters

    void Read(float& value, bool shortForm);
    void Read(float& value, int intBits, int fracBits, bool shortForm);
    void Read(int count, float* values, bool shortForm);
    void Read(int count, float* values, int intBits, int fracBits, bool shortForm);

    // A null destination skips the bytes.
    void ReadRaw(int count, void* data);
    // Reads the whole stored text; keeps at most capacity - 1 characters and a zero
    // (nothing is stored for a null destination or a capacity of 0 or less).
    void Read(char* destination, int capacity);
    void Read(wchar_t* destination, int capacity);

    // The count is capped by what the bits left could hold, so a corrupt count never
    // asks for more elements than the buffer has room for.
    void Read(cArray<wchar_t>& text);
    void Read(cArray<float>& values);
    void Read(cArray<cArray<wchar_t>>& texts);
    void Read(cTimeValue& time);
    // A name keeps at most 35 characters, a wide text 255; the rest is read and dropped.
    void Read(cName& name);
    void Read(cStrW& text);
    // A handle resolves its key to a loaded object; one that names nothing loaded
    // (or, for a typed handle, nothing of its type) gives null and marks the stream.
    void Read(cHandle& handle);
    template <typename T>
    void Read(cHandleT<T>& handle) {
        handle.Read(*this);
    }
    void Read(cObjectKey& key);
    void Read(cGUID& guid);

    // An element count as the array forms store it (32-bit signed, short form), limited
    // to 0 .. bits left / minBitsPerItem; a count cut down sets the underflow flag.
    int ReadCount(int minBitsPerItem);

    // The primitive: advances by `bits`, then fills ceil(bits / 8) destination bytes
    // from their least significant bit; unused bits of the last byte become 0.
    void ReadBits(void* destination, int bits);
    void CheckRead();

    int GetCurrentOffset() const { return m_nPosition; }
    void SetCurrentOffset(int bits) { m_nPosition = bits < 0 ? 0 : bits; }
    void SkipToEnd() { m_nPosition = m_nSize * 8; }
    int NumBytesRead() const { return static_cast<int>((static_cast<int64_t>(m_nPosition) + 7) / 8); }
    int GetBitsLeft() const;

    // Set when any read reached past the end of the buffer; stays set until cleared.
    bool IsUnderflow() const { return m_bUnderflow; }
    void ClearUnderflow() { m_bUnderflow = false; }
    // Readers that find a field's value impossible mark the stream as they would a
    // short one.
    void SetUnderflow(bool underflow) { m_bUnderflow = underflow; }
    void SetUnresolvedReference(bool unresolved) { m_bUnresolvedReference = unresolved; }
    bool HasUnresolvedReference() const { return m_bUnresolvedReference; }
    void SetMarkers(bool markers) { m_bMarkers = markers; }
    bool GetMarkers() const { return m_bMarkers; }
    void SetFullPrecision(bool full) { m_bFullPrecision = full; }
    bool GetFullPrecision() const { return m_bFullPrecision; }

    const void* GetBuffer() const { return m_pBuffer; }
    int GetSize() const { return m_nSize; }

private:
    // The next `bits` (0 to 32) bits, least significant first.
    uint32_t Get(int bits);
    uint32_t ReadInteger(int bits, bool shortForm);
    int32_t ReadSigned(int bits, bool shortForm);
    float ReadFloatBits();
    // Moves over a field of any length without reading it.
    void Skip(int64_t bits);
    template <typename C>
    void ReadText(C* destination, int capacity, int charBits);

    const unsigned char* m_pBuffer;
    int m_nSize;
    int m_nPosition;
    bool m_bUnresolvedReference;
    bool m_bMarkers;
    bool m_bFullPrecision;
    bool m_bUnderflow;
};
