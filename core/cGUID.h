// 64-bit object identifier held as two 32-bit words; null when both are 0. Data
// files name objects by it, and its text form names their files.
#pragma once
#include <cstdint>

class cInStream;
class cOutStream;
class cReadBlock;

class cGUID {
public:
    // Sixteen hexadecimal digits and the terminating zero.
    static constexpr int kTextSize = 17;

    uint32_t a = 0;
    uint32_t b = 0;

    constexpr cGUID() = default;
    constexpr cGUID(uint32_t hi, uint32_t lo) : a(hi), b(lo) {}

    constexpr bool IsNull() const { return a == 0 && b == 0; }
    constexpr bool IsValid() const { return !IsNull(); }
    constexpr bool operator==(const cGUID& o) const { return a == o.a && b == o.b; }
    constexpr bool operator!=(const cGUID& o) const { return !(*this == o); }
    // First word, then second, both unsigned.
    constexpr bool operator<(const cGUID& o) const { return a < o.a || (a == o.a && b < o.b); }

    // "%08X%08X" into a buffer of at least kTextSize bytes; returns the buffer.
    char* GetText(char* out) const;
    // Two hexadecimal numbers of up to eight digits each ("%8X%8X"); words the text
    // does not hold become 0.
    void Set(const char* text);

    // A fresh identifier from two successive numbers of the internal random stream.
    static cGUID Generate();

    // Two u32 from a block; two 32-bit unsigned fields in short form in a bit stream.
    void Read(cReadBlock& block);
    void Write(cOutStream& out) const;
    void Read(cInStream& in);
};
static_assert(sizeof(cGUID) == 8);

// A GUID that documents the class of the object it names; it adds nothing.
template <typename T>
class cGUIDT : public cGUID {
public:
    constexpr cGUIDT() = default;
    constexpr cGUIDT(const cGUID& guid) : cGUID(guid) {}
    cGUIDT& operator=(const cGUID& guid) {
        cGUID::operator=(guid);
        return *this;
    }
};
