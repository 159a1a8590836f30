// Counter-based random streams: the result depends only on the seed and the counter.
#include "core/cRandom.h"

#include <atomic>
#include <ctime>
#include <mutex>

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

namespace {

// The internal stream: seeded from the calendar time at its first use. The loader
// thread makes handles too, so each caller takes its own counter value.
std::once_flag s_iRandSeeded;
std::atomic<unsigned int> s_nIRandSeed{0};
std::atomic<unsigned int> s_nIRandCounter{0};

void SeedIRand() {
    std::call_once(s_iRandSeeded, [] { s_nIRandSeed.store(static_cast<unsigned int>(time(nullptr))); });
}

}  // namespace

unsigned int cIRand() {
    SeedIRand();
    unsigned int c = s_nIRandCounter.fetch_add(1, std::memory_order_relaxed);
    return cRandomNumber(c, s_nIRandSeed.load(std::memory_order_relaxed));
}

void cSetIRandomSeed(unsigned int seed, unsigned int counter) {
    SeedIRand();
    s_nIRandSeed.store(seed);
    s_nIRandCounter.store(counter);
}
