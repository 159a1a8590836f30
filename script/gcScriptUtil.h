// Number and text conversions that every script node shares: float-to-integer
// truncation as the console's conversion does it, and stored texts that are always
// zero-terminated whatever the data held.
#pragma once
#include "core/cArray.h"
#include "core/cBlockReaders.h"
#include "core/cReadBlock.h"

// Toward zero; beyond the int range the nearest limit, and a NaN the lowest value.
// The host's own conversion is undefined there (and traps under test).
int gcTruncate(float x);
// Halves away from zero, saturating as gcTruncate does.
int gcRound(float x);

// A signed byte field of a block; a block that is cut short leaves the value as it was.
inline void gcReadS8(cReadBlock& block, signed char& value) {
    char c = static_cast<char>(value);
    block.Read(c);
    value = static_cast<signed char>(c);
}

// A text array that is not empty ends in a zero: one is appended when the last
// character is not zero (or, when the array cannot grow, the last one becomes zero).
template <typename C>
void gcTerminateText(cArray<C>& text) {
    const int n = text.GetSize();
    if (n == 0 || text[n - 1] == C(0)) return;
    if (!text.SetSize(n + 1, C(0))) text[n - 1] = C(0);
}

// An s32 count and that many characters, then terminated as above: data cannot
// hand the engine a text that runs past its storage.
template <typename C>
void gcReadText(cReadBlock& block, cArray<C>& text) {
    block.Read(text);
    gcTerminateText(text);
}
