// The occluder of a model: a simplified mesh drawn into the occlusion buffer as one
// pre-built triangle strip, and drawn with the occlusion material from its vertex
// and index lists.
#pragma once
#include "core/cArray.h"
#include "core/cBlockReaders.h"
#include "math/mBox.h"
#include "math/mVec.h"

struct eOcclusionMesh {
    // x, y, z of each strip vertex; w is 0 for a vertex that closes no triangle,
    // else the orientation (+1 or -1) of the triangle it closes.
    cArray<mVec4> strip;
    cArray<mVec3> vertices;
    cArray<unsigned short> indices;
    mBox bounds;

    eOcclusionMesh() { bounds.SetEmpty(); }

    // Inside the owner's block: the strip, the vertex list, the index list and the
    // bounds. A count the block cannot hold damages it.
    void Read(cReadBlock& block);
};

// In arrays (the occluders of a mesh state): three counts and the bounds at the least.
template <>
struct cBlockForm<eOcclusionMesh> {
    static unsigned int MinSize(const cReadBlock&) { return 36; }
    static void ReadRun(cReadBlock& block, int count, eOcclusionMesh* values) { block.Read(count, values); }
};
