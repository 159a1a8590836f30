// Static meshes on the console: the vertex arrays and display lists read into the
// video pool, checked against the arrays they index, and flushed once.
#include "core/cReadBlock.h"
#include "scene/eMeshDisplayList.h"
#include "scene/eStaticMesh.h"
#include "sdk/cache.h"

namespace {

// Fills a mesh's drawable data from the file: the position, texture coordinate and colour arrays
// first, then the display lists, whose reach is checked against the first two. ReadVertexData
// opens its own block and, only after a good read, has Flush write the arrays from the processor's
// cache to memory, where the graphics processor reads them. Empty arrays are not flushed, as they
// have no first element to address.
template <typename T>
void Flush(cArray<T>& a) {
    if (a.GetSize() > 0) DCStoreRangeNoSync(&a[0], static_cast<u32>(a.GetSize() * sizeof(T)));
}


}  // namespace

bool eStaticMesh::ReadVertexData(cReadBlock& outer, cMemPool* video) {
    cReadBlock block(*outer.GetFile());
    eStaticMeshVisData& d = *m_pVisData;
    // Failures return from this lambda rather than from the method, so the block is skipped
    // whatever the outcome.
    auto fields = [&]() {
        bool present = false;
        block.Read(present);
        if (block.IsDamaged()) return false;
        if (!present) return true;
        eReadGXArray(block, d.positions);
        eReadGXArray(block, d.texCoords);
        eReadGXArray(block, d.colours);
        int count = 0;
        if (block.IsDamaged() || !block.ReadCount(count, 16)) return false;
        if (count > 0 && !d.lists.SetSize(count, eStaticMeshVisTriList{})) return false;
        const int vertices = d.positions.GetSize() / 3;
        const int texCoords = d.texCoords.GetSize() / 2;
        for (int i = 0; i < count; ++i) {
            eStaticMeshVisTriList& list = d.lists[i];
            block.Read(list.firstVertex);
            block.Read(list.firstTexCoord);
            eDisplayListReach reach;
            if (block.IsDamaged() ||
                !eReadDisplayList(block, video, eDisplayListLayout::kRigid, &list.displayList, &list.size, &reach))
                return false;
            list.vertexReach = reach.vertices;
            list.texCoordReach = reach.texCoords;
            // With 300 position values there are 100 vertices, so a list starting at vertex 90 may
            // reach 10.
            if (!eRangeInside(list.firstVertex, reach.vertices, vertices) ||
                !eRangeInside(list.firstTexCoord, reach.texCoords, texCoords))
                return false;
        }
        return !block.IsDamaged();
    };
    const bool ok = fields();
    block.Skip();
    if (!ok) return false;
    Flush(d.positions);
    Flush(d.texCoords);
    Flush(d.colours);
    return true;
}
