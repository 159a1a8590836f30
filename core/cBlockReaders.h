// The typed block readers beyond plain scalars: references, embedded objects, runs
// and dynamic arrays of any element type with a stored form, time values, and the
// salt rule of sub-handles read in pairs. Math records and colours add their forms in
// math/mBlockForms.h, scene records in their own units.
#pragma once
#include <type_traits>

#include "core/cArray.h"
#include "core/cBase.h"
#include "core/cGUID.h"
#include "core/cHandle.h"
#include "core/cMemPool.h"
#include "core/cReadBlock.h"
#include "core/cTimeValue.h"

// An s32 tick count.
template <>
void cReadBlock::Read<cTimeValue>(cTimeValue& value);

// How the elements of a dynamic array are stored: the smallest size of one, and how
// a run of them is read. The general form reads runs with the block's run readers
// (scalars in one piece, anything else one value after another through the block's
// reader for its type). A type specialises this to state its smallest size or to
// read differently.
template <typename T>
struct cBlockForm {
    // The fewest bytes one stored element takes, so that a count the rest of the
    // block cannot hold is refused before anything is allocated.
    static unsigned int MinSize(const cReadBlock&) {
        if constexpr (std::is_same_v<T, short> || std::is_same_v<T, unsigned short> || std::is_same_v<T, wchar_t>)
            return 2;
        else if constexpr (std::is_same_v<T, int> || std::is_same_v<T, unsigned int> || std::is_same_v<T, float> ||
                           std::is_same_v<T, cTimeValue>)
            return 4;
        else
            return 1;
    }
    static void ReadRun(cReadBlock& block, int count, T* values) { block.Read(count, values); }
};

// For element types whose stored form has one fixed size.
template <typename T, unsigned int kSize>
struct cFixedBlockForm {
    static unsigned int MinSize(const cReadBlock&) { return kSize; }
    static void ReadRun(cReadBlock& block, int count, T* values) { block.Read(count, values); }
};

// A reference record is 4 bytes at the least (a null record of version 0 or 1).
template <>
struct cBlockForm<cHandle> : cFixedBlockForm<cHandle, 4> {};
template <typename T>
struct cBlockForm<cHandleT<T>> : cFixedBlockForm<cHandleT<T>, 4> {};

// A GUID is two u32 words; so is its typed form.
template <>
struct cBlockForm<cGUID> : cFixedBlockForm<cGUID, 8> {};
template <typename T>
struct cBlockForm<cGUIDT<T>> : cFixedBlockForm<cGUIDT<T>, 8> {};

// An array inside an array: its own count word at least.
template <typename T>
struct cBlockForm<cArray<T>> {
    static unsigned int MinSize(const cReadBlock&) { return 4; }
    static void ReadRun(cReadBlock& block, int count, cArray<T>* values) {
        for (int i = 0; i < count && !block.IsDamaged(); ++i) block.Read(values[i]);
    }
};

// A value with a reader of its own fields (a handle's reference record, a path
// point) reads them from this block. Otherwise it is an object that lives inside its
// holder: it reads its own block, resolving what it references in the pool that
// holds it.
template <typename T>
void cReadBlock::Read(T& value) {
    if constexpr (requires(T& v, cReadBlock& b) { v.Read(b); }) {
        value.Read(*this);
    } else {
        static_assert(std::is_base_of_v<cBase, T>,
                      "no stored form for this type here: include the unit that gives it (math/mBlockForms.h for "
                      "math records and colours)");
        value.Read(*m_pFile, cMemPool::GetPoolFromPtr(&value));
    }
}

// One value after another, each through the block's reader for its type (so a
// specialised form applies inside runs and arrays too); nothing for a count of 0 or
// less.
template <typename T>
void cReadBlock::Read(int count, T* values) {
    for (int i = 0; i < count && !IsDamaged(); ++i) Read(values[i]);
}

// An s32 count, the array sized to it (the elements it keeps stay, new ones start
// from the type's default value), then the elements. A count of 0 or less empties
// the array. A count the block cannot hold (2^30 or more, more elements than the
// bytes left at the element's smallest size, more bytes than 32 bits can size) or
// storage that cannot be had empties the array and damages the block, so nothing
// more is read from it and the class's Read reports the failure.
template <typename T>
void cReadBlock::Read(cArray<T>& array) {
    if (IsDamaged()) return;
    unsigned int word;
    if (!ReadWord(word)) {
        // Cut off before the count: the array stays as it was.
        MarkDamaged();
        return;
    }
    const int count = static_cast<int>(word);
    if (count <= 0) {
        array.RemoveAll();
        return;
    }
    const bool fits = static_cast<unsigned long long>(count) * sizeof(T) <= 0xFFFFFFFFull &&
                      AcceptCount(count, cBlockForm<T>::MinSize(*this));
    if (!fits || !array.SetSize(count, T{})) {
        array.RemoveAll();
        MarkDamaged();
        return;
    }
    cBlockForm<T>::ReadRun(*this, count, &array[0]);
}

// Sub-handles of owners that use clear magic are salt-free: read in a pair whose
// owner resolves to such an owner, a sub-handle keeps bit 31 and its index and
// carries salt 1, whatever salt the file held. The empty sub-handle 0 names no entry
// and stays 0: with a salt it would name entry 0.
constexpr unsigned int cSubHandleClearMagic(unsigned int subHandle) {
    return subHandle ? (subHandle & 0x8000FFFFu) | 0x00010000u : 0u;
}
