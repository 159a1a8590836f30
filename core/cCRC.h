// CRC-32 over the reflected polynomial 0xEDB88320: byte runs, bit ranges of a stream
// buffer, and a running value fed with quantised floats.
#pragma once
#include <cstdint>

class cCRC {
public:
    // The running value starts at all ones, so a first fold is the plain CRC-32.
    explicit cCRC(uint32_t start = 0xFFFFFFFFu) : m_nCRC(start) {}

    // The seed is taken as the register as it stands (not inverted on entry) and the
    // result is the inverted register: Calc(d, n, 0xFFFFFFFF) is the standard CRC-32,
    // and chaining passes a previous result as the next seed unchanged.
    static uint32_t Calc(const void* data, int length, uint32_t seed = 0xFFFFFFFFu);

    // The same over stream bits [fromBit, toBit): whole groups of 8 bits become bytes
    // (stream bit fromBit + 8m + j is bit j), then one more byte holds the leftover bits
    // (a zero byte when none are left). An empty range gives the seed back unchanged.
    static uint32_t Calc(const void* data, int fromBit, int toBit, uint32_t seed);

    // Standard CRC-32 of a zero-terminated text (0 for null).
    static uint32_t Calc(const char* text);

    // Folds value * 2^fracBits, truncated toward zero, as four bytes most significant
    // first into the running value, which then holds the inverted register.
    void Calc(float value, int fracBits);

    uint32_t GetCRC() const { return m_nCRC; }
    void SetCRC(uint32_t crc) { m_nCRC = crc; }

    static const uint32_t s_nCRCTable[256];

    // Long runs fold with the CPU's carry-less multiply where it has one (decided at
    // start). Off forces the table path, so tests can check both; on takes effect only
    // where the CPU allows it. Returns the previous state. Not for use while another
    // thread takes a CRC.
    static bool UseMultiplyFolding(bool on);

private:
    uint32_t m_nCRC;
};
