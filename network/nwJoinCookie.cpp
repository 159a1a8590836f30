// Join cookies and the keyed hash that makes them.
#include "network/nwJoinCookie.h"

#include "core/cStream.h"
#include "network/nwPacket.h"

namespace {

// Makes and checks join cookies with a keyed hash, keeping no record of the cookies handed out.
// Make hashes the address, key half and time under the secret; Check hashes the same values again,
// using the time the cookie carries, and compares. Write and Read move a cookie through a stream.
// Both sides of the check must come from the same secret and the same byte layout in Hash.
uint64_t Rotl(uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

// The rotation counts must stay between 1 and 63, since Rotl also shifts by 64 - b.
void SipRound(uint64_t& v0, uint64_t& v1, uint64_t& v2, uint64_t& v3) {
    v0 += v1;
    v1 = Rotl(v1, 13);
    v1 ^= v0;
    v0 = Rotl(v0, 32);
    v2 += v3;
    v3 = Rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = Rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = Rotl(v1, 17);
    v1 ^= v2;
    v2 = Rotl(v2, 32);
}

// Fixes the byte order, highest first, so the hashed bytes do not depend on the machine.
void PutWord(unsigned char* p, uint32_t v) {
    p[0] = static_cast<unsigned char>(v >> 24);
    p[1] = static_cast<unsigned char>(v >> 16);
    p[2] = static_cast<unsigned char>(v >> 8);
    p[3] = static_cast<unsigned char>(v);
}

}  // namespace

uint64_t nwSipHash24(uint64_t k0, uint64_t k1, const unsigned char* bytes, int size) {
    uint64_t v0 = k0 ^ 0x736f6d6570736575ull;
    uint64_t v1 = k1 ^ 0x646f72616e646f6dull;
    uint64_t v2 = k0 ^ 0x6c7967656e657261ull;
    uint64_t v3 = k1 ^ 0x7465646279746573ull;
    if (size < 0) size = 0;
    const int whole = size & ~7;
    for (int at = 0; at < whole; at += 8) {
        uint64_t m = 0;
        for (int i = 0; i < 8; ++i) m |= static_cast<uint64_t>(bytes[at + i]) << (8 * i);
        v3 ^= m;
        SipRound(v0, v1, v2, v3);
        SipRound(v0, v1, v2, v3);
        v0 ^= m;
    }
    // The last word holds the 0 to 7 leftover bytes with the size in its top byte. The 28 bytes
    // from Hash make three whole words and 4 bytes left over. A size that is a multiple of 8 still
    // gets this word.
    uint64_t last = static_cast<uint64_t>(size & 0xFF) << 56;
    for (int i = 0; i < (size & 7); ++i) last |= static_cast<uint64_t>(bytes[whole + i]) << (8 * i);
    v3 ^= last;
    SipRound(v0, v1, v2, v3);
    SipRound(v0, v1, v2, v3);
    v0 ^= last;
    v2 ^= 0xFF;
    for (int i = 0; i < 4; ++i) SipRound(v0, v1, v2, v3);
    return v0 ^ v1 ^ v2 ^ v3;
}

void nwJoinCookie::Write(cOutStream& out) const {
    out.Write(nTime, 32, false);
    out.Write(static_cast<uint32_t>(nHash >> 32), 32, false);
    out.Write(static_cast<uint32_t>(nHash), 32, false);
}

bool nwJoinCookie::Read(cInStream& in) {
    uint32_t time = 0, high = 0, low = 0;
    in.Read(time, 32, false);
    in.Read(high, 32, false);
    in.Read(low, 32, false);
    // The fields are set only once all three words have arrived, so a short stream leaves the
    // cookie as it was.
    if (in.IsUnderflow()) return false;
    nTime = time;
    nHash = static_cast<uint64_t>(high) << 32 | low;
    return true;
}

nwJoinSecret::nwJoinSecret()
    : m_k0(static_cast<uint64_t>(nwDrawRandom()) << 32 | nwDrawRandom()),
      m_k1(static_cast<uint64_t>(nwDrawRandom()) << 32 | nwDrawRandom()) {}

uint64_t nwJoinSecret::Hash(const nwAddress& from, uint32_t senderKey, uint32_t time) const {
    // Type 4, address words 16, key half 4 and time 4 make 28 bytes.
    unsigned char bytes[28];
    PutWord(bytes, static_cast<uint32_t>(from.nType));
    for (int i = 0; i < 4; ++i) PutWord(bytes + 4 + 4 * i, from.nWords[i]);
    PutWord(bytes + 20, senderKey);
    PutWord(bytes + 24, time);
    return nwSipHash24(m_k0, m_k1, bytes, sizeof bytes);
}

nwJoinCookie nwJoinSecret::Make(const nwAddress& from, uint32_t senderKey, uint32_t now) const {
    nwJoinCookie cookie;
    cookie.nTime = now;
    cookie.nHash = Hash(from, senderKey, now);
    return cookie;
}

bool nwJoinSecret::Check(const nwJoinCookie& cookie, const nwAddress& from, uint32_t senderKey, uint32_t now) const {
    // A time ahead of now wraps to a large age.
    if (now - cookie.nTime > nwJoinCookie::kLifeSeconds) return false;
    // Every bit is looked at, so the time taken tells nothing of where a guess went wrong.
    return (Hash(from, senderKey, cookie.nTime) ^ cookie.nHash) == 0;
}

uint32_t nwJoinSecret::Now() { return static_cast<uint32_t>(nwGetOSTime() / nwOSTicksPerSecond()); }
