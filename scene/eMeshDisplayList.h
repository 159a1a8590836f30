// The display lists of mesh geometry: read into 32-byte-aligned video memory, and
// walked once at read so that no index they hold leaves the arrays the draw points
// the graphics processor at.
#pragma once
#include <cstdint>

#include "core/cMemPool.h"

class cReadBlock;

// What the vertices of one list reach, counted from the list's first vertex and
// first texture coordinate: one past the highest index of each kind.
struct eDisplayListReach {
    int vertices = 0;   // positions and colours (and skinned normals)
    int texCoords = 0;
};

// Every vertex of both layouts carries 16-bit position, colour and texture
// coordinate indices; rigid lists index the shared normal table with 8 bits,
// skinned lists the skinned normals with 16.
enum class eDisplayListLayout { kRigid, kSkinned };

// Walks the primitive commands (and no-ops); false when a command is of another
// kind or cut off by the list's end.
bool eScanDisplayList(const uint8_t* list, uint32_t size, eDisplayListLayout layout, eDisplayListReach* reach);

// One stored display list: s32 (ignored), u32 size, the bytes. Read into a block of
// the video pool aligned to 32 and padded with no-ops to a multiple of 32; the
// padded size is stored. False (nothing kept) when the block does not hold the bytes,
// the pool has no room, or the list does not scan.
bool eReadDisplayList(cReadBlock& block, cMemPool* video, eDisplayListLayout layout, void** list, uint32_t* size,
                      eDisplayListReach* reach);
