// Writes the chunked LZF container the way the engine's writer lays it out (with
// the engine's own compressor), or from chunks a test states one by one.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace fixture {

constexpr uint32_t kContainerChunk = 32768;
constexpr uint32_t kRawChunkBit = 0x80000000u;
// Where chunk-table entry i lies in a container.
constexpr size_t ContainerEntryAt(size_t i) { return 16 + 4 * i; }

// Packs `data`: each 32 KB piece compressed into at most 32,767 bytes, else stored
// as it is; `forceRaw[i]` stores piece i as it is anyway.
std::vector<uint8_t> WriteContainer(const void* data, size_t size, const std::vector<bool>& forceRaw = {});
inline std::vector<uint8_t> WriteContainer(const std::vector<uint8_t>& data, const std::vector<bool>& forceRaw = {}) {
    return WriteContainer(data.data(), data.size(), forceRaw);
}

// A container from stated parts: the header's size and the chunks' stored bytes
// in order (N = chunks + 1), each marked raw or not.
struct StoredChunk {
    std::vector<uint8_t> bytes;
    bool raw = false;
};
std::vector<uint8_t> AssembleContainer(uint32_t size, const std::vector<StoredChunk>& chunks);

// Big-endian words, for reading and damaging what was written.
uint32_t GetWord(const std::vector<uint8_t>& bytes, size_t at);
void PutWord(std::vector<uint8_t>& bytes, size_t at, uint32_t value);

}  // namespace fixture
