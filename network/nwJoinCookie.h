// Join cookies: a host answers a connect with one and takes a slot only for a connect
// that brings it back, so only a joiner that receives at its address can hold a slot.
// A cookie is the time it was made and a keyed hash of that time, the joiner's address
// and the key half it sealed its connect with, under a secret the host drew at start;
// the host keeps nothing and checks a cookie by making it again.
#pragma once
#include <cstdint>

#include "network/nwHandles.h"

class cInStream;
class cOutStream;

// SipHash-2-4 of the bytes under a 128-bit key (k0 the key's first eight bytes read
// little-endian, k1 the next eight).
uint64_t nwSipHash24(uint64_t k0, uint64_t k1, const unsigned char* bytes, int size);

struct nwJoinCookie {
    // On the wire: the time, then the hash's high and low words, 32 bits each.
    static constexpr int kBits = 96;
    // A cookie is good for this many seconds after it was made: a joiner resends its
    // connect every 0.4 s, and a late one is answered with a fresh cookie.
    static constexpr uint32_t kLifeSeconds = 5;

    uint32_t nTime = 0;
    uint64_t nHash = 0;

    void Write(cOutStream& out) const;
    // False when the stream ran out.
    bool Read(cInStream& in);
};

class nwJoinSecret {
public:
    // Drawn from the platform's entropy source.
    nwJoinSecret();
    nwJoinSecret(uint64_t k0, uint64_t k1) : m_k0(k0), m_k1(k1) {}

    nwJoinCookie Make(const nwAddress& from, uint32_t senderKey, uint32_t now) const;
    // Whether this secret made the cookie for that address and key half, no more
    // than kLifeSeconds before now.
    bool Check(const nwJoinCookie& cookie, const nwAddress& from, uint32_t senderKey, uint32_t now) const;

    // The platform's OS clock in whole seconds, the time cookies carry.
    static uint32_t Now();

private:
    uint64_t Hash(const nwAddress& from, uint32_t senderKey, uint32_t time) const;

    uint64_t m_k0;
    uint64_t m_k1;
};
