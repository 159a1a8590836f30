// The buffer-free stable sort against the standard library's stable sort, over
// sizes on both sides of the insertion-sort limit and runs with many equal keys.
#include "core/cStableSort.h"

#include <algorithm>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace {

struct SortItem {
    int key;
    int place;  // where it stood before sorting
    bool operator==(const SortItem& o) const { return key == o.key && place == o.place; }
};

struct ByKey {
    bool operator()(const SortItem& a, const SortItem& b) const { return a.key < b.key; }
};

TEST(cStableSort, MatchesTheStandardStableSort) {
    const unsigned int seed = 0x5EED28u;
    std::mt19937 random(seed);
    for (int size : {0, 1, 2, 11, 12, 13, 20, 23, 64, 100, 1000}) {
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

TEST(cStableSort, ReversedAndSortedRuns) {
    for (int size : {12, 25, 200}) {
        SCOPED_TRACE(size);
        std::vector<SortItem> reversed, sorted;
        for (int i = 0; i < size; ++i) {
            reversed.push_back({size - i, i});
            sorted.push_back({i / 3, i});
        }
        std::vector<SortItem> expected = reversed;
        std::stable_sort(expected.begin(), expected.end(), ByKey());
        cStableSort(reversed.data(), reversed.data() + size, ByKey());
        EXPECT_EQ(reversed, expected);
        expected = sorted;
        cStableSort(sorted.data(), sorted.data() + size, ByKey());
        EXPECT_EQ(sorted, expected);
    }
}

}  // namespace
