// GUIDs: text form, generation from the internal random stream, and the block form.
#include "core/cGUID.h"

#include <cstdio>

#include "core/cRandom.h"
#include "core/cReadBlock.h"

char* cGUID::GetText(char* out) const {
    snprintf(out, kTextSize, "%08X%08X", static_cast<unsigned int>(a), static_cast<unsigned int>(b));
    return out;
}

void cGUID::Set(const char* text) {
    unsigned int hi = 0;
    unsigned int lo = 0;
    if (text) sscanf(text, "%8X%8X", &hi, &lo);
    a = hi;
    b = lo;
}

cGUID cGUID::Generate() {
    // Two statements: the order of the two draws is part of the identifier.
    uint32_t hi = cIRand();
    uint32_t lo = cIRand();
    return cGUID(hi, lo);
}

void cGUID::Read(cReadBlock& block) { block.Read(*this); }
