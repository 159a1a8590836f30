// Counter-based random streams: the result depends only on the seed and the counter.
#include "core/cRandom.h"

#include <atomic>
#include <ctime>

namespace {

// Constant-initialised, so the core's static start-up may seed them whatever the
// order of units.
unsigned int s_nRandSeed = 0;
unsigned int s_nRandCounter = 0;

}  // namespace

unsigned int cRandomNumber(unsigned int& counter, unsigned int seed) {
    unsigned int c = counter;
    counter = c + 1;
    unsigned int x = seed + 59u * (c + seed);
    x ^= x << 13;
    return x * (x * x * 15731u + 790753u) + 1376317711u / (((c + 1) & 0xFFFFFu) | 1u);
}

unsigned int cRand() { return cRandomNumber(s_nRandCounter, s_nRandSeed); }

void cGetRandomSeed(unsigned int* seed, unsigned int* counter) {
    if (seed) *seed = s_nRandSeed;
    if (counter) *counter = s_nRandCounter;
}

void cSetRandomSeed(unsigned int seed, unsigned int counter) {
    s_nRandSeed = seed;
    s_nRandCounter = counter;
}

unsigned int cIRand() {
    static const unsigned int seed = static_cast<unsigned int>(time(nullptr));
    // The loader thread makes handles too: each caller takes its own counter value.
    static std::atomic<unsigned int> counter{0};
    unsigned int c = counter.fetch_add(1, std::memory_order_relaxed);
    return cRandomNumber(c, seed);
}
