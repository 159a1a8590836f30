// Room on the stack for a fixed number of plain records, left unset until each is
// written: vectors set their fourth component when made, and making a whole array
// of them for every pair test cost more than many of the tests.
#pragma once
#include <type_traits>

template <typename T, int kCount>
union eScratchArray {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>,
                  "scratch records are plain data");

    eScratchArray() {}
    T& operator[](int i) { return items[i]; }
    const T& operator[](int i) const { return items[i]; }
    operator T*() { return items; }
    operator const T*() const { return items; }

    T items[kCount];
};
