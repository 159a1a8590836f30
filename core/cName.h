// Fixed object names: up to 35 characters, zero-padded, with a length and a 16-bit
// checksum so that most comparisons are decided by two short compares.
#pragma once
#include <cstdint>

class cInStream;
class cOutStream;
class cReadBlock;
class cWriteBlock;

class cName {
public:
    static constexpr int kSize = 36;
    static constexpr int kMaxLength = kSize - 1;

    cName() : m_text{}, m_length(0), m_checksum(0) {}
    // Takes the text as it is (not as a format), cut to 35 characters.
    cName(const char* text);
    cName(const cName&) = default;
    cName& operator=(const cName&) = default;

    void Set(const cName& other) { *this = other; }
    // Formats printf-style, then keeps the first 35 characters; a null format gives
    // the empty name.
    void Set(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // Takes at most count characters of text (stopping at a zero), cut to 35.
    void SetText(const char* text, int count);
    // Takes a stored name (for the file readers): count text bytes, of which at most
    // the first 36 are used, and the stored length, which is clamped to 0..35 and to
    // the text; the name is then re-padded and re-checksummed.
    void SetStored(const char* bytes, int count, int length);

    // Zeroes every byte from the length on and recomputes the checksum.
    void PadAndBuildCRC();
    // Lower-cases A to Z in place.
    void ToLower();

    // The stored form in a block: s32 count (36), the text bytes, s16 length, u16
    // checksum. The checksum is recomputed on reading; a count the block cannot hold
    // damages the block and leaves the name as it was.
    void Read(cReadBlock& block);
    void Write(cWriteBlock& block) const;
    // The stream form: the text as a stream text. Reading keeps at most 35 characters
    // and moves over the rest.
    void Read(cInStream& stream);
    void Write(cOutStream& stream) const;

    bool operator==(const cName& other) const;
    bool operator!=(const cName& other) const { return !(*this == other); }

    // The text: always all 36 bytes valid, zero from the length on.
    const char* Get() const { return m_text; }
    int GetLength() const { return m_length; }
    uint16_t GetChecksum() const { return m_checksum; }
    bool IsEmpty() const { return m_length == 0; }

private:
    char m_text[kSize];
    int16_t m_length;
    uint16_t m_checksum;
};

static_assert(sizeof(cName) == 40, "cName is stored and compared as 40 bytes");
