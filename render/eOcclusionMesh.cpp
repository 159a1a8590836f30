// Reading an occluder inside its owner's block.
#include "render/eOcclusionMesh.h"

#include "math/mBlockForms.h"

void eOcclusionMesh::Read(cReadBlock& block) {
    block.Read(strip);
    block.Read(vertices);
    block.Read(indices);
    block.Read(bounds);
    // The index list is drawn as it stands: an index past the vertex list would
    // reach past the occluder's vertices.
    for (int i = 0; i < indices.GetSize(); ++i)
        if (indices[i] >= vertices.GetSize()) {
            block.MarkDamaged();
            return;
        }
}
