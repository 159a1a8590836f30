// Ordered map on the engine's red-black tree: entries of a key and a value that
// the entry owns (a value may itself be a set), searched by key.
#pragma once
#include "core/cRedBlackTree.h"

template <typename K, typename V>
class cMapKeyValue {
public:
    cMapKeyValue() = default;
    cMapKeyValue(const K& key, const V& value) : m_key(key), m_value(value) {}

    const K& GetKey() const { return m_key; }
    V& GetValue() { return m_value; }
    const V& GetValue() const { return m_value; }

private:
    K m_key;
    V m_value;
};

// Compares a key with an entry's key through the key's own three-way order.
template <typename K, typename V, typename KeyCompare = cRedBlackTreeCompare<K>>
class cMapKeyCompare {
public:
    static int Compare(const K& key, const cMapKeyValue<K, V>& entry) { return KeyCompare::Compare(key, entry.GetKey()); }
    static int Compare(const cMapKeyValue<K, V>& a, const cMapKeyValue<K, V>& b) {
        return KeyCompare::Compare(a.GetKey(), b.GetKey());
    }
};

// Compare orders the keys; entries are ordered through cMapKeyCompare over it.
template <typename K, typename V, typename Allocator, typename Compare = cRedBlackTreeCompare<K>>
class cMap : public cRedBlackTree<cMapKeyValue<K, V>, Allocator, K, cMapKeyCompare<K, V, Compare>> {
    using Base = cRedBlackTree<cMapKeyValue<K, V>, Allocator, K, cMapKeyCompare<K, V, Compare>>;

public:
    using typename Base::cConstIterator;
    using typename Base::Node;

    cMap() = default;
    cMap(const cMap& other) = default;
    cMap& operator=(const cMap& other) = default;

    // At the entry with this key (its value untouched), or at a new entry holding
    // the key and a copy of the value; invalid only when no node could be had.
    cConstIterator FindOrAdd(const K& key, const V& value) {
        Node* parent;
        int side;
        if (Node* found = this->Descend(key, &parent, &side)) return cConstIterator(found);
        cMapKeyValue<K, V> entry(key, value);
        return this->Attach(parent, side, entry);
    }
};
