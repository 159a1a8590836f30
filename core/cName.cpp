// Fixed object names with their checksums.
#include "core/cName.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/cReadBlock.h"

// Keeps short texts in a fixed 36-byte buffer whose length, zero padding and checksum stay in
// step, so equality can often be refused before the text is touched. The setters fill the buffer,
// set the length and end in PadAndBuildCRC, which relies on that length. Reading from a block
// gathers the parts in locals and reaches SetStored only when the block is undamaged.
cName::cName(const char* text) : cName() { SetText(text, kMaxLength); }

void cName::Set(const char* format, ...) {
    if (!format) {
        SetText(nullptr, 0);
        return;
    }
    char buffer[72];
    va_list args;
    va_start(args, format);
    // Formatting into a local buffer lets an argument point at this name's own text, since m_text
    // changes only afterwards.
    int n = vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n < 0) buffer[0] = 0;
    SetText(buffer, kMaxLength);
}

void cName::SetText(const char* text, int count) {
    int n = 0;
    if (text && count > 0) {
        int limit = count < kMaxLength ? count : kMaxLength;
        while (n < limit && text[n]) {
            m_text[n] = text[n];
            ++n;
        }
    }
    m_length = static_cast<int16_t>(n);
    PadAndBuildCRC();
}

void cName::SetStored(const char* bytes, int count, int length) {
    int n = 0;
    if (bytes && count > 0) {
        n = count < kSize ? count : kSize;
        memcpy(m_text, bytes, static_cast<size_t>(n));
    }
    memset(m_text + n, 0, static_cast<size_t>(kSize - n));
    // A damaged length must not reach past the buffer or claim characters the text
    // does not have: comparisons and the text pointer rely on both agreeing.
    if (length < 0) length = 0;
    if (length > kMaxLength) length = kMaxLength;
    // The bytes "Box" with a stored length of 20 give 3 here.
    int textLength = static_cast<int>(strnlen(m_text, static_cast<size_t>(length)));
    m_length = static_cast<int16_t>(textLength);
    PadAndBuildCRC();
}

void cName::PadAndBuildCRC() {
    uint32_t sum = 0;
    // The weights 7 and 3 tell swapped neighbours apart: "Ab" gives 65*7 + 98*3 = 749, "bA" gives
    // 98*7 + 65*3 = 881.
    for (int i = 0; i < kSize; ++i) {
        if (i < m_length)
            sum += static_cast<uint32_t>(static_cast<signed char>(m_text[i]) * ((i & 1) ? 3 : 7));
        else
            m_text[i] = 0;
    }
    m_checksum = static_cast<uint16_t>(sum);
}

void cName::ToLower() {
    for (int i = 0; i < m_length; ++i)
        if (m_text[i] >= 'A' && m_text[i] <= 'Z') m_text[i] = static_cast<char>(m_text[i] + ('a' - 'A'));
    // With the old checksum, the name would compare unequal to the same lower-case text set
    // directly.
    PadAndBuildCRC();
}

bool cName::operator==(const cName& other) const {
    if (m_length == 0 && other.m_length == 0) return true;
    if (m_length != other.m_length || m_checksum != other.m_checksum) return false;
    // Padding is zero on both sides, so whole words over the rounded length compare.
    size_t words = (static_cast<size_t>(m_length) + 3) & ~static_cast<size_t>(3);
    // A length of 5 compares 8 bytes and 35 compares 36, so rounding up stays inside the buffer.
    return memcmp(m_text, other.m_text, words) == 0;
}

void cName::Read(cReadBlock& block) {
    int count = 0;
    if (!block.ReadCount(count, 1)) return;
    char bytes[kSize] = {};
    const int take = count < kSize ? count : kSize;
    block.ReadRaw(take, bytes);
    // A count of 40 takes 36 bytes and skips 4, so that the length is read from its own place.
    block.SkipBytes(static_cast<unsigned int>(count - take));
    short length = 0;
    unsigned short checksum = 0;
    block.Read(length);
    block.Read(checksum);
    if (block.IsDamaged()) return;
    SetStored(bytes, take, length);
}

void cName::Write(cWriteBlock& block) const {
    block.Write(static_cast<int>(kSize));
    block.WriteRaw(kSize, m_text);
    block.Write(static_cast<short>(m_length));
    block.Write(static_cast<unsigned short>(m_checksum));
}
