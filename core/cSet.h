// Ordered set of unique elements on the engine's red-black tree.
#pragma once
#include "core/cRedBlackTree.h"

template <typename T, typename Allocator, typename Key = T, typename Compare = cRedBlackTreeCompare<T>>
class cSet : public cRedBlackTree<T, Allocator, Key, Compare> {
public:
    cSet() = default;
    // Behaves as an assignment: copying onto itself changes nothing, and a copy
    // owns its own nodes.
    cSet(const cSet& other) = default;
    cSet& operator=(const cSet& other) = default;
};
