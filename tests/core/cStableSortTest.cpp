// The buffer-free stable sort against the standard library's stable sort, over
// sizes on both sides of the insertion-sort limit and runs with many equal keys.
#include "core/cStableSort.h"

#include <algorithm>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Equality compares place as well as key, so comparing two whole arrays fails when a sort has
// swapped items of equal key, even though the keys themselves are in order.
struct SortItem {
    int key;
    int place;  // where it stood before sorting
    bool operator==(const SortItem& o) const { return key == o.key && place == o.place; }
};

// Looks at the key alone, so items with equal keys are ties to the sort. Only stability then
// decides the order of their places.
struct ByKey {
    bool operator()(const SortItem& a, const SortItem& b) const { return a.key < b.key; }
};

TEST(cStableSort, MatchesTheStandardStableSort) {
    const unsigned int seed = 0x5EED28u;
    std::mt19937 random(seed);
    for (int size : {0, 1, 2, 11, 12, 13, 20, 23, 64, 100, 1000}) {
        // With one key value every item ties, so the result must be the input unchanged; with 1000
        // values ties are rare in the small arrays.
        for (int keys : {1, 2, 3, 1000}) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << ", size " << size << ", keys " << keys);
            std::vector<SortItem> items(static_cast<size_t>(size));
            for (int i = 0; i < size; ++i) items[static_cast<size_t>(i)] = {static_cast<int>(random() % keys), i};
            std::vector<SortItem> expected = items;
            std::stable_sort(expected.begin(), expected.end(), ByKey());
            cStableSort(items.data(), items.data() + size, ByKey());
            EXPECT_EQ(items, expected);
        }
    }
}

TEST(cStableSort, ByKeysMatchesTheStandardStableSortOverSeveralWords) {
    const unsigned int seed = 0x6B3E75u;
    std::mt19937 random(seed);
    // Few distinct values in each byte of each word, including the top bits.
    const uint64_t parts[] = {0, 1, 0xFF00, 0x8000000000000000ull, 0xFFFFFFFFFFFFFFFFull};
    for (int size : {0, 1, 2, 12, 100, 3000}) {
        for (int words : {1, 2, 3}) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << ", size " << size << ", words " << words);
            // Item i owns the words from i * words on, with the most significant word first.
            std::vector<uint64_t> keys(static_cast<size_t>(size * words));
            for (auto& k : keys) k = parts[random() % 5] ^ (random() % 3 == 0 ? parts[random() % 5] >> 7 : 0);
            std::vector<int> expected(static_cast<size_t>(size));
            for (int i = 0; i < size; ++i) expected[static_cast<size_t>(i)] = i;
            // Sorts indices, not keys. The first differing word decides, compared as unsigned, so
            // 0x8000000000000000 comes after 1; rows equal in every word keep their index order.
            std::stable_sort(expected.begin(), expected.end(), [&](int a, int b) {
                for (int w = 0; w < words; ++w) {
                    const uint64_t x = keys[static_cast<size_t>(a * words + w)], y = keys[static_cast<size_t>(b * words + w)];
                    if (x != y) return x < y;
                }
                return false;
            });
            // The extra element keeps data() pointing at real storage when size is 0. It is
            // dropped from order before the comparison.
            std::vector<int> order(static_cast<size_t>(size) + 1), scratch(static_cast<size_t>(size) + 1);
            cStableSortByKeys(keys.data(), words, size, order.data(), scratch.data());
            order.resize(static_cast<size_t>(size));
            EXPECT_EQ(order, expected);
        }
    }
}

TEST(cStableSort, ReversedAndSortedRuns) {
    for (int size : {12, 25, 200}) {
        SCOPED_TRACE(size);
        std::vector<SortItem> reversed, sorted;
        for (int i = 0; i < size; ++i) {
            // Keys run from size down to 1 without repeats, so the whole order must be turned
            // round.
            reversed.push_back({size - i, i});
            // Keys come in threes, 0 0 0 1 1 1 and so on: already sorted, with ties that must not
            // move.
            sorted.push_back({i / 3, i});
        }
        std::vector<SortItem> expected = reversed;
        std::stable_sort(expected.begin(), expected.end(), ByKey());
        cStableSort(reversed.data(), reversed.data() + size, ByKey());
        EXPECT_EQ(reversed, expected);
        // Taken before the sort: sorted input is its own stable result.
        expected = sorted;
        cStableSort(sorted.data(), sorted.data() + size, ByKey());
        EXPECT_EQ(sorted, expected);
    }
}

}  // namespace
