// libFuzzer target for the LZF codec: arbitrary input must decode exactly as
// liblzf decodes it (both refuse, or both give the same bytes), never past the
// capacity; and whatever the encoder makes must decode back.
#include <liblzf/lzf.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/cLZF.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    // The first two bytes choose the output capacity; the rest is the stream.
    const unsigned int capacity = (static_cast<unsigned int>(data[0]) << 8 | data[1]) % 40000;
    const uint8_t* in = data + 2;
    const unsigned int inLength = static_cast<unsigned int>(size - 2);

    // Exact-size heap blocks, so the sanitizer sees a write past either end.
    std::vector<uint8_t> stream(in, in + inLength);
    stream.reserve(1);  // never a null pointer, even for no input
    uint8_t* mine = static_cast<uint8_t*>(malloc(capacity ? capacity : 1));
    uint8_t* theirs = static_cast<uint8_t*>(malloc(capacity ? capacity : 1));
    unsigned int a = cLZF::Decompress(stream.data(), inLength, mine, capacity);
    unsigned int b = inLength ? lzf_decompress(stream.data(), inLength, theirs, capacity) : 0;
    if (a != b || a > capacity || memcmp(mine, theirs, a) != 0) abort();
    free(mine);
    free(theirs);

    // Round trip of the same bytes as plain data.
    const unsigned int room = inLength + inLength / 32 + 8;
    std::vector<uint8_t> packed(room), back(inLength + 1);
    unsigned int n = cLZF::Compress(stream.data(), inLength, packed.data(), room);
    if (inLength && !n) abort();
    if (n) {
        if (lzf_decompress(packed.data(), n, back.data(), inLength) != inLength) abort();
        if (memcmp(back.data(), stream.data(), inLength) != 0) abort();
        if (cLZF::Decompress(packed.data(), n, back.data(), inLength) != inLength) abort();
        if (memcmp(back.data(), stream.data(), inLength) != 0) abort();
    }
    return 0;
}
