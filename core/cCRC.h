// CRC-32 of IEEE 802.3 (reflected polynomial 0xEDB88320, initial value all ones,
// final complement), as used by pool names, save files and bit streams.
#pragma once
#include <cstddef>
#include <cstdint>

class cCRC {
public:
    // CRC of a buffer, continuing from a previous CRC (0 starts afresh).
    static uint32_t Calc(const void* data, size_t size, uint32_t crc = 0);
    static uint32_t Calc(const char* text);

    static const uint32_t s_table[256];
};
