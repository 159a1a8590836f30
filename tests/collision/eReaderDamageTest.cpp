// Every collision reader given cut and bit-flipped files: it fails as its format
// says, and whatever it read, the data set and the pool are whole afterwards.
#include <gtest/gtest.h>

#include <random>

#include "core/cManager.h"
#include "tests/collision/CollisionFixture.h"

using namespace coltest;

namespace {

class eReaderDamageTest : public CollisionTest {
protected:
    // One read with a fresh data set holding the assets the samples name; every
    // object and every byte is gone again afterwards.
    bool ReadInFreshSet(eReader reader, const Bytes& bytes) {
        pool.SetFactory(nullptr);
        delete set;
        const unsigned int used = pool.GetAllocator()->GetUsedSize();
        const int registered = cManager::GetCount();
        set = static_cast<tCollisionSet*>(tCollisionSet::New(&pool, nullptr));
        set->CreateGroups(false, false, false, AddCollisionGroups);
        pool.SetFactory(set);
        MakeReferencedAssets(set, &pool);
        disc.Write("damaged.dat", bytes);
        cFile damaged;
        const bool ok = damaged.Open("damaged.dat") && ReadWith(reader, damaged, &pool);
        damaged.Close(false);
        pool.SetFactory(nullptr);
        delete set;
        set = nullptr;
        EXPECT_EQ(pool.GetAllocator()->GetUsedSize(), used);
        EXPECT_EQ(cManager::GetCount(), registered);
        return ok;
    }
};

TEST_F(eReaderDamageTest, SamplesReadWhole) {
    for (const Sample& s : Samples()) EXPECT_TRUE(ReadInFreshSet(s.reader, s.bytes)) << s.name;
}

TEST_F(eReaderDamageTest, CutFilesFail) {
    for (const Sample& s : Samples()) {
        SCOPED_TRACE(s.name);
        // Short of the block's end marker (the trailer word may go), in steps that
        // meet every offset within a word.
        for (size_t size = 0; size + 4 < s.bytes.size(); size += 5) {
            const Bytes cut(s.bytes.begin(), s.bytes.begin() + static_cast<long>(size));
            EXPECT_FALSE(ReadInFreshSet(s.reader, cut)) << "cut at " << size;
            if (HasFailure()) return;
        }
    }
}

TEST_F(eReaderDamageTest, FlippedBitsAreSurvived) {
    const uint32_t seed = 20260330;
    std::mt19937 rng(seed);
    for (const Sample& s : Samples()) {
        // One to three bits past the eight bytes that only say that this is a data
        // file for this console.
        const size_t bits = (s.bytes.size() - 8) * 8;
        for (int round = 0; round < 64; ++round) {
            SCOPED_TRACE(testing::Message() << s.name << " seed " << seed << " round " << round);
            Bytes flipped = s.bytes;
            for (int i = 0; i <= round % 3; ++i) {
                const size_t bit = 64 + rng() % bits;
                flipped[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
            }
            ReadInFreshSet(s.reader, flipped);
            if (HasFailure()) return;
        }
    }
}

}  // namespace
