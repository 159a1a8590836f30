// Random streams: the counter hash, saving and restoring the gameplay stream, and
// the independence of the internal stream.
#include <gtest/gtest.h>

#include <vector>

#include "core/cRandom.h"

namespace {

// Expected values worked out by hand from the hash over unsigned 32-bit wrap-around.
struct HashCase {
    unsigned int counter;
    unsigned int seed;
    unsigned int result;
};

const HashCase kHashes[] = {
    {0, 0, 1376317711u},           // x = 0: only the division term remains
    {1, 0, 3914813262u},
    {0xFFFFF, 0, 4008931867u},     // (c + 1) & 0xFFFFF is 0: divided by 1
    {5, 12345, 3088051507u},
    {0xFFFFFFFF, 7, 170497843u},   // the counter wraps to 0
};

TEST(cRandomNumber, HashesCounterAndSeed) {
    for (const HashCase& c : kHashes) {
        SCOPED_TRACE(::testing::Message() << "counter " << c.counter << " seed " << c.seed);
        unsigned int counter = c.counter;
        EXPECT_EQ(cRandomNumber(counter, c.seed), c.result);
        EXPECT_EQ(counter, c.counter + 1);
    }
}

TEST(cRandomNumber, SeedZeroSequence) {
    unsigned int counter = 0;
    EXPECT_EQ(cRandomNumber(counter, 0), 1376317711u);
    EXPECT_EQ(counter, 1u);
    EXPECT_EQ(cRandomNumber(counter, 0), 3914813262u);
    EXPECT_EQ(counter, 2u);
}

// Restores the gameplay stream a test changes.
class cRandTest : public ::testing::Test {
protected:
    void SetUp() override { cGetRandomSeed(&m_seed, &m_counter); }
    void TearDown() override { cSetRandomSeed(m_seed, m_counter); }

private:
    unsigned int m_seed = 0;
    unsigned int m_counter = 0;
};

TEST_F(cRandTest, StreamIsDescribedBySeedAndCounter) {
    cSetRandomSeed(0, 0);
    EXPECT_EQ(cRand(), 1376317711u);
    EXPECT_EQ(cRand(), 3914813262u);

    cSetRandomSeed(12345, 5);
    EXPECT_EQ(cRand(), 3088051507u);

    cSetRandomSeed(99, 0);
    std::vector<unsigned int> first;
    for (int i = 0; i < 8; ++i) first.push_back(cRand());
    unsigned int seed = 0, counter = 0;
    cGetRandomSeed(&seed, &counter);
    EXPECT_EQ(seed, 99u);
    EXPECT_EQ(counter, 8u);

    // Restoring a saved pair replays the stream from there, as a peer would.
    cSetRandomSeed(99, 3);
    for (int i = 3; i < 8; ++i) EXPECT_EQ(cRand(), first[i]) << "draw " << i;
}

TEST_F(cRandTest, InternalDrawsLeaveTheGameplayStreamAlone) {
    cSetRandomSeed(7, 11);
    for (int i = 0; i < 5; ++i) cIRand();
    unsigned int seed = 0, counter = 0;
    cGetRandomSeed(&seed, &counter);
    EXPECT_EQ(seed, 7u);
    EXPECT_EQ(counter, 11u);
}

TEST_F(cRandTest, GetRandomSeedAcceptsNullOutputs) {
    cSetRandomSeed(3, 4);
    unsigned int counter = 0;
    cGetRandomSeed(nullptr, &counter);
    EXPECT_EQ(counter, 4u);
}

TEST(cIRand, RestartsAtASeedAndCounterLikeTheGameplayStream) {
    // The same hash as the gameplay stream: seed 0 from counter 0 gives its first draws.
    cSetIRandomSeed(0, 0);
    EXPECT_EQ(cIRand(), 1376317711u);
    EXPECT_EQ(cIRand(), 3914813262u);
    cSetIRandomSeed(12345, 5);
    EXPECT_EQ(cIRand(), 3088051507u);
}

}  // namespace
