// Making sub-handle words: the index with a random odd salt, or the fixed salt 1.
#include "core/cSubHandle.h"

#include "core/cRandom.h"

unsigned int cMakeSubHandle(int index, bool clearMagic) {
    // Salts come from the internal stream so that making sub-handles at run time never
    // moves the gameplay sequence that peers share.
    const unsigned int salt = clearMagic ? 1u : ((cIRand() & 0x7FFFu) | 1u);
    return (salt << 16) | (static_cast<unsigned int>(index) & 0xFFFFu);
}
