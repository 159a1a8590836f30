// A peer that speaks the packet format as raw bytes, written from the format's tables
// alone: bits fill each byte from its least significant bit, a value of n bits goes
// low bit first, small-form fields of more than 2 bits carry a one-bit marker (0 and
// 16,777,216 take two bits, anything else a clear marker and the full field).
#pragma once
#include <cstdint>
#include <vector>

namespace fixture {

class WireBits {
public:
    WireBits& Bits(uint32_t value, int bits) {
        for (int i = 0; i < bits; ++i, ++m_pos) {
            if (m_pos / 8 >= bytes.size()) bytes.push_back(0);
            if ((value >> i) & 1u) bytes[m_pos / 8] |= static_cast<uint8_t>(1u << (m_pos % 8));
        }
        return *this;
    }
    WireBits& Small(uint32_t value, int bits) {
        if (value == 0) return Bits(1, 1).Bits(0, 1);
        if (value == 16777216u) return Bits(1, 1).Bits(1, 1);
        return Bits(0, 1).Bits(value, bits);
    }
    WireBits& Align() {
        while (m_pos % 8) Bits(0, 1);
        return *this;
    }
    WireBits& Raw(const std::vector<uint8_t>& data) {
        Align();
        for (uint8_t b : data) Bits(b, 8);
        return *this;
    }
    size_t Position() const { return m_pos; }

    std::vector<uint8_t> bytes;

private:
    size_t m_pos = 0;
};

// Reads what WireBits writes; past the end gives zeros and sets `past`.
class WireReader {
public:
    explicit WireReader(const std::vector<uint8_t>& data) : m_data(data) {}
    uint32_t Bits(int bits) {
        uint32_t v = 0;
        for (int i = 0; i < bits; ++i, ++m_pos) {
            if (m_pos / 8 >= m_data.size()) {
                past = true;
                continue;
            }
            if ((m_data[m_pos / 8] >> (m_pos % 8)) & 1u) v |= 1u << i;
        }
        return v;
    }
    uint32_t Small(int bits) {
        if (Bits(1)) return Bits(1) ? 16777216u : 0u;
        return Bits(bits);
    }
    void Align() { m_pos = (m_pos + 7) & ~size_t(7); }
    size_t Position() const { return m_pos; }
    bool past = false;

private:
    const std::vector<uint8_t>& m_data;
    size_t m_pos = 0;
};

// Packet pieces: a packet starts with the compressed flag and its padding.
struct WirePacket {
    WireBits w;
    WirePacket() { w.Bits(0, 1).Align(); }
    // A connect without a cookie; the transport's datagram is padded to 48 bytes.
    WirePacket& Connect(uint32_t r, uint32_t version, int32_t peer) {
        w.Bits(0, 4).Small(r, 32).Small(~(r ^ version), 32).Small(static_cast<uint32_t>(peer), 32).Bits(0, 1);
        return Pad();
    }
    // A connect bringing back a cookie: its time and 64-bit hash, high word first.
    WirePacket& Connect(uint32_t r, uint32_t version, int32_t peer, uint32_t time, uint64_t hash) {
        w.Bits(0, 4).Small(r, 32).Small(~(r ^ version), 32).Small(static_cast<uint32_t>(peer), 32).Bits(1, 1);
        w.Bits(time, 32).Bits(static_cast<uint32_t>(hash >> 32), 32).Bits(static_cast<uint32_t>(hash), 32);
        return Pad();
    }
    // Zero bytes up to a 48-byte datagram (a 16-byte seal and 32 bytes of packet).
    WirePacket& Pad() {
        w.Align();
        while (w.bytes.size() < 32) w.Bits(0, 8);
        return *this;
    }
    WirePacket& Reject(int32_t error) {
        w.Bits(1, 4).Small(static_cast<uint32_t>(error), 32);
        return *this;
    }
    // An immediate chunk: the version check, then one message (as WireMessage makes it)
    // from the next byte boundary.
    WirePacket& Immediate(uint32_t r, uint32_t version, const std::vector<uint8_t>& message) {
        w.Bits(2, 4).Small(r, 32).Small(~(r ^ version), 32).Raw(message);
        return *this;
    }
    // A host's join cookie: its time and 64-bit hash, high word first.
    WirePacket& Cookie(uint32_t time, uint64_t hash) {
        w.Bits(11, 4).Bits(time, 32).Bits(static_cast<uint32_t>(hash >> 32), 32).Bits(static_cast<uint32_t>(hash), 32);
        return *this;
    }
    WirePacket& Ping(uint32_t t) {
        w.Bits(3, 4).Bits(t, 12);
        return *this;
    }
    WirePacket& Ack(uint32_t id) {
        w.Bits(6, 4).Bits(id, 10);
        return *this;
    }
    WirePacket& Code(uint32_t code) {
        w.Bits(code, 4);
        return *this;
    }
    // A block chunk of a send method with a body as given (its length field may lie).
    WirePacket& Block(int method, uint32_t id, const std::vector<uint8_t>& body, int lengthField = -1) {
        w.Bits(7 + static_cast<uint32_t>(method), 4).Bits(id, 10);
        w.Bits(lengthField < 0 ? static_cast<uint32_t>(body.size()) : static_cast<uint32_t>(lengthField), 10);
        w.Raw(body);
        return *this;
    }
};

// One message as a block body holds it: 6-bit type, 10-bit length, the payload.
inline std::vector<uint8_t> WireMessage(uint32_t type, const std::vector<uint8_t>& payload, int lengthField = -1) {
    WireBits b;
    b.Bits(type, 6).Bits(lengthField < 0 ? static_cast<uint32_t>(payload.size()) : static_cast<uint32_t>(lengthField), 10);
    b.Raw(payload);
    return b.bytes;
}

// The datagram seal of the host transport: 16 bytes before the packet, four
// big-endian words: the CRC-32 (reflected polynomial 0xEDB88320, register and result
// inverted) of everything after the first word, the sender's key half, the receiver's
// key half and the sender's sequence number.
constexpr size_t kSealSize = 16;

inline uint32_t WireCRC32(const uint8_t* data, size_t size) {
    uint32_t r = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) {
        r ^= data[i];
        for (int k = 0; k < 8; ++k) r = (r >> 1) ^ (0xEDB88320u & (0u - (r & 1u)));
    }
    return ~r;
}

inline std::vector<uint8_t> Seal(const std::vector<uint8_t>& packet, uint32_t senderKey, uint32_t receiverKey,
                                 uint32_t sequence) {
    std::vector<uint8_t> out(kSealSize);
    for (int i = 0; i < 4; ++i) {
        out[4 + i] = static_cast<uint8_t>(senderKey >> (24 - 8 * i));
        out[8 + i] = static_cast<uint8_t>(receiverKey >> (24 - 8 * i));
        out[12 + i] = static_cast<uint8_t>(sequence >> (24 - 8 * i));
    }
    out.insert(out.end(), packet.begin(), packet.end());
    const uint32_t crc = WireCRC32(out.data() + 4, out.size() - 4);
    for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
    return out;
}

// The packet inside a sealed datagram; empty when the seal is short or its CRC wrong.
// The key halves and the sequence number go to the optional outputs.
inline std::vector<uint8_t> Unseal(const std::vector<uint8_t>& datagram, uint32_t* senderKey = nullptr,
                                   uint32_t* receiverKey = nullptr, uint32_t* sequence = nullptr) {
    if (datagram.size() < kSealSize) return {};
    auto word = [&](size_t at) {
        return static_cast<uint32_t>(datagram[at]) << 24 | static_cast<uint32_t>(datagram[at + 1]) << 16 |
               static_cast<uint32_t>(datagram[at + 2]) << 8 | datagram[at + 3];
    };
    if (word(0) != WireCRC32(datagram.data() + 4, datagram.size() - 4)) return {};
    if (senderKey) *senderKey = word(4);
    if (receiverKey) *receiverKey = word(8);
    if (sequence) *sequence = word(12);
    return std::vector<uint8_t>(datagram.begin() + kSealSize, datagram.end());
}

inline std::vector<uint8_t> Concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace fixture
