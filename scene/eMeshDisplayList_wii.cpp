// Mesh display lists on the console: the scan of their graphics-processor commands
// and their reading into video memory.
#include "scene/eMeshDisplayList.h"

#include <cstring>

#include "core/cReadBlock.h"
#include "sdk/cache.h"

namespace {

// Loads stored display lists into video memory and keeps one only if its commands can be walked
// from start to end. eReadDisplayList allocates, fills and pads the block, then eScanDisplayList
// steps through it and measures how far its indices reach. The caller's list and size are filled
// in last, so a failed read leaves them null and zero.
constexpr uint8_t kNop = 0x00;

bool IsPrimitive(uint8_t code) {
    switch (code) {
        case 0x80:  // quads
        case 0x90:  // triangles
        case 0x98:  // strip
        case 0xA0:  // fan
        case 0xA8:  // lines
        case 0xB0:  // line strip
        case 0xB8:  // points
            return true;
        default: return false;
    }
}

int Index16(const uint8_t* p) { return (p[0] << 8) | p[1]; }

}  // namespace

bool eScanDisplayList(const uint8_t* list, uint32_t size, eDisplayListLayout layout, eDisplayListReach* reach) {
    const bool skinned = layout == eDisplayListLayout::kSkinned;
    // position, normal, colour, texture coordinate
    const uint32_t vertexSize = skinned ? 8u : 7u;
    const uint32_t colourAt = skinned ? 4u : 3u;
    eDisplayListReach r;
    uint32_t at = 0;
    while (at < size) {
        const uint8_t command = list[at];
        if (command == kNop) {
            ++at;
            continue;
        }
        // The low three bits are masked off, so 0x98 to 0x9F all count as a strip. The command
        // byte and its 16-bit count need three bytes before the count can be read.
        if (!IsPrimitive(command & 0xF8) || size - at < 3) return false;
        const uint32_t count = static_cast<uint32_t>(Index16(list + at + 1));
        at += 3;
        // Only whole vertices count: with 20 bytes left and 7 per vertex, a count of 2 passes and
        // 3 fails.
        if (count > (size - at) / vertexSize) return false;
        for (uint32_t i = 0; i < count; ++i, at += vertexSize) {
            const uint8_t* v = list + at;
            // Position, colour and skinned normal share one reach, so a highest index of 9 among
            // them gives 10.
            int reached = Index16(v) + 1;
            if (skinned && Index16(v + 2) + 1 > reached) reached = Index16(v + 2) + 1;
            if (Index16(v + colourAt) + 1 > reached) reached = Index16(v + colourAt) + 1;
            if (reached > r.vertices) r.vertices = reached;
            const int tex = Index16(v + colourAt + 2) + 1;
            if (tex > r.texCoords) r.texCoords = tex;
        }
    }
    if (reach) *reach = r;
    return true;
}

bool eReadDisplayList(cReadBlock& block, cMemPool* video, eDisplayListLayout layout, void** list, uint32_t* size,
                      eDisplayListReach* reach) {
    *list = nullptr;
    *size = 0;
    int ignored = 0;
    unsigned int stored = 0;
    block.Read(ignored);
    block.Read(stored);
    if (block.IsDamaged() || stored > block.GetBytesLeft()) return false;
    // An empty list succeeds with a null pointer and leaves reach untouched.
    if (stored == 0) return true;
    // Rounds up to the next multiple of 32: 33 becomes 64, and 64 stays 64.
    const uint32_t padded = (stored + 31u) & ~31u;
    uint8_t* bytes = static_cast<uint8_t*>(cMemPool::AllocFrom(video, padded, 32, __FILE__, __LINE__));
    if (!bytes) return false;
    block.ReadRaw(static_cast<int>(stored), bytes);
    std::memset(bytes + stored, kNop, padded - stored);
    if (block.IsDamaged() || !eScanDisplayList(bytes, stored, layout, reach)) {
        cMemPool::FreeToOwner(bytes);
        return false;
    }
    // The bytes were written through the data cache, so they must be stored to memory before the
    // graphics processor fetches them.
    DCStoreRangeNoSync(bytes, padded);
    *list = bytes;
    *size = padded;
    return true;
}
