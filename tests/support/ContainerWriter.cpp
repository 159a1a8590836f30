// Container writer for test fixtures: header, chunk table and chunks, big-endian.
#include "tests/support/ContainerWriter.h"

#include "core/cLZF.h"

namespace fixture {

namespace {

// Builds a container in memory: a 16-byte header, a table of offsets, then the chunks back to
// back. WriteContainer cuts data into pieces, compresses or stores each one and hands them to
// AssembleContainer, which works out the offsets. GetWord and PutWord reach single words of the
// result, and throw std::out_of_range past its end.
void AppendWord(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v >> 24));
    out.push_back(static_cast<uint8_t>(v >> 16));
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

}  // namespace

uint32_t GetWord(const std::vector<uint8_t>& bytes, size_t at) {
    return static_cast<uint32_t>(bytes.at(at)) << 24 | static_cast<uint32_t>(bytes.at(at + 1)) << 16 |
           static_cast<uint32_t>(bytes.at(at + 2)) << 8 | bytes.at(at + 3);
}

// The bytes are set one by one, so a word that straddles the end throws after changing those that
// fit.
void PutWord(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
    bytes.at(at) = static_cast<uint8_t>(value >> 24);
    bytes.at(at + 1) = static_cast<uint8_t>(value >> 16);
    bytes.at(at + 2) = static_cast<uint8_t>(value >> 8);
    bytes.at(at + 3) = static_cast<uint8_t>(value);
}

std::vector<uint8_t> AssembleContainer(uint32_t size, const std::vector<StoredChunk>& chunks) {
    std::vector<uint8_t> out;
    AppendWord(out, 0x2FA9C056u);
    AppendWord(out, 0xCD332E57u);
    AppendWord(out, size);
    // The table has one entry more than there are chunks: the last holds the end offset, so a
    // chunk's length is the difference between neighbouring offsets.
    AppendWord(out, static_cast<uint32_t>(chunks.size() + 1));
    // Offsets count from the start of the container: two chunks need three entries, so the first
    // chunk lies at 16 + 4 * 3 = 28.
    uint32_t at = static_cast<uint32_t>(16 + 4 * (chunks.size() + 1));
    for (const StoredChunk& c : chunks) {
        // The raw mark shares the word with the offset: a raw chunk at 28 is entered as
        // 0x8000001C. Offsets must therefore stay below 0x80000000.
        AppendWord(out, c.raw ? at | kRawChunkBit : at);
        at += static_cast<uint32_t>(c.bytes.size());
    }
    AppendWord(out, at);
    for (const StoredChunk& c : chunks) out.insert(out.end(), c.bytes.begin(), c.bytes.end());
    return out;
}

std::vector<uint8_t> WriteContainer(const void* data, size_t size, const std::vector<bool>& forceRaw) {
    const uint8_t* src = static_cast<const uint8_t*>(data);
    std::vector<StoredChunk> chunks;
    std::vector<uint8_t> packed(kContainerChunk);
    // 70,000 bytes give pieces of 32,768, 32,768 and 4,464. Empty data gives none, which leaves
    // the header and the end entry, 20 bytes.
    for (size_t start = 0, i = 0; start < size; start += kContainerChunk, ++i) {
        size_t n = size - start < kContainerChunk ? size - start : kContainerChunk;
        StoredChunk c;
        unsigned int len = 0;
        // Pieces past the end of `forceRaw` are not forced. A length still at zero afterwards
        // selects raw storage.
        if (!(i < forceRaw.size() && forceRaw[i]))
            len = cLZF::Compress(src + start, static_cast<unsigned int>(n), packed.data(), kContainerChunk - 1);
        if (len) {
            c.bytes.assign(packed.begin(), packed.begin() + len);
        } else {
            c.bytes.assign(src + start, src + start + n);
            c.raw = true;
        }
        chunks.push_back(std::move(c));
    }
    return AssembleContainer(static_cast<uint32_t>(size), chunks);
}

}  // namespace fixture
