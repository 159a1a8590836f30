// Dynamic meshes on the console: the drawable data read into the video pool, checked
// so that no list, run or index reaches past the arrays it draws from, and flushed once.
#include "core/cReadBlock.h"
#include "scene/eDynamicMesh.h"
#include "scene/eMeshDisplayList.h"
#include "sdk/cache.h"

// Reads the drawable data of a mesh into the video pool and refuses it when a run, bone or display
// list index would leave its array. ReadVisData opens the nested block and ReadVisDataFields fills
// one shared record: first the flat arrays, then for each state the rigid and skinned lists, which
// are checked against those arrays as they arrive. The mesh's bones must already be loaded, as
// they limit the bone indices. The record belongs to the mesh from its creation, so a read that
// fails halfway leaves it for the mesh's Free to release.
template <>
struct cBlockForm<eDynamicMeshSkinVertex> : cFixedBlockForm<eDynamicMeshSkinVertex, 16> {};

namespace {

// The graphics processor reads main memory and not the processor's cache, so the data has to be
// written back. The call does not wait for the writes to finish. An empty array has no first
// element to take the address of.
template <typename T>
void Flush(cArray<T>& a) {
    if (a.GetSize() > 0) DCStoreRangeNoSync(&a[0], static_cast<u32>(a.GetSize() * sizeof(T)));
}

template <typename T>
void FreeLists(cArray<cArray<T>>& slots) {
    for (int s = 0; s < slots.GetSize(); ++s)
        for (int i = 0; i < slots[s].GetSize(); ++i) {
            eDynamicMeshDisplayLists& d = slots[s][i].displayLists;
            // Goes through all four places and not just the first count, because ReadLists raises
            // count only after a list has been read whole.
            for (int l = 0; l < eDynamicMeshDisplayLists::kMaxLists; ++l) {
                cMemPool::FreeToOwner(d.lists[l]);
                d.lists[l] = nullptr;
            }
        }
}

// N x (s32 ignored, u32 size, bytes), N at most four.
bool ReadLists(cReadBlock& block, cMemPool* video, int16_t count, eDisplayListLayout layout,
               eDynamicMeshDisplayLists* d) {
    if (count < 0 || count > eDynamicMeshDisplayLists::kMaxLists) return false;
    for (int l = 0; l < count; ++l) {
        eDisplayListReach reach;
        if (!eReadDisplayList(block, video, layout, &d->lists[l], &d->sizes[l], &reach)) return false;
        d->count = static_cast<int16_t>(l + 1);
        // The largest reach over all levels is kept, so one range test covers every list: reaches
        // of 120 and 80 give 120.
        if (reach.vertices > d->vertexReach) d->vertexReach = reach.vertices;
        if (reach.texCoords > d->texCoordReach) d->texCoordReach = reach.texCoords;
    }
    return true;
}


// Per material slot an s32 list count and that many lists, read by `readOne`.
template <typename T, typename F>
bool ReadSlots(cReadBlock& block, cArray<cArray<T>>& slots, unsigned int minListSize, F readOne) {
    int count = 0;
    // A slot takes at least the 4 bytes of its own list count, which limits how many the block can
    // claim before the array is sized.
    if (!block.ReadCount(count, 4) || (count > 0 && !slots.SetSize(count, cArray<T>()))) return false;
    for (int s = 0; s < count; ++s) {
        int lists = 0;
        if (!block.ReadCount(lists, minListSize)) return false;
        if (lists > 0 && !slots[s].SetSize(lists, T{})) return false;
        for (int i = 0; i < lists; ++i)
            if (!readOne(slots[s][i])) return false;
    }
    return !block.IsDamaged();
}

}  // namespace

eDynamicMeshVisData::~eDynamicMeshVisData() {
    for (int s = 0; s < states.GetSize(); ++s) {
        FreeLists(states[s].objects);
        FreeLists(states[s].skins);
    }
}

// A failed read skips the nested block, so the file is left behind it.
bool eDynamicMesh::ReadVisData(cReadBlock& outer, cMemPool* pool) {
    cReadBlock block(*outer.GetFile());
    if (!ReadVisDataFields(block, pool)) {
        block.Skip();
        return false;
    }
    return true;
}

bool eDynamicMesh::ReadVisDataFields(cReadBlock& block, cMemPool* pool) {
    bool present = false;
    block.Read(present);
    if (block.IsDamaged()) return false;
    cMemPool* video = eGetVideoPool(pool);
    if (!video) {
        // Nowhere to put geometry: only a mesh without any reads.
        block.Skip();
        return !present;
    }
    // Read has emptied the mesh, so no earlier record is overwritten here.
    m_pVisData = eNewShared<eDynamicMeshVisData>(video, 16);
    if (!m_pVisData) return false;
    // A mesh without geometry still gets a record, with no states in it.
    if (!present) {
        block.Skip();
        return true;
    }
    eDynamicMeshVisData& d = *m_pVisData;
    eReadGXArray(block, d.positions);
    eReadGXArray(block, d.texCoords);
    eReadGXArray(block, d.objectColours);
    block.Read(d.skinVertices);
    eReadGXArray(block, d.skinColours);
    int states = 0;
    // A state takes at least 8 bytes: a slot count for its objects and one for its skins.
    if (block.IsDamaged() || !block.ReadCount(states, 8)) return false;
    if (states > 0 && !d.states.SetSize(states, eDynamicMeshState{})) return false;

    // Positions come in threes and texture coordinates in pairs. An incomplete value at the end is
    // not counted: 100 numbers make 33 vertices.
    const int vertices = d.positions.GetSize() / 3;
    const int texCoords = d.texCoords.GetSize() / 2;
    const int skinVertices = d.skinVertices.GetSize();
    const int bones = m_bones.GetSize();

    auto readObject = [&](eDynamicMeshObjectTriList& list) {
        block.Read(list.bounds);
        block.Read(list.firstVertex);
        block.Read(list.firstTexCoord);
        block.Read(list.node);
        int16_t count = 0;
        block.Read(count);
        if (block.IsDamaged() || !ReadLists(block, video, count, eDisplayListLayout::kRigid, &list.displayLists))
            return false;
        // The display lists count from the list's own first vertex, so a first vertex of 100 with
        // a reach of 20 needs 120 vertices.
        return eRangeInside(list.firstVertex, list.displayLists.vertexReach, vertices) &&
               eRangeInside(list.firstTexCoord, list.displayLists.texCoordReach, texCoords);
    };
    auto readSkin = [&](eDynamicMeshSkinTriList& list) {
        block.Read(list.firstSkinVertex);
        block.Read(list.firstTexCoord);
        int16_t count = 0;
        block.Read(count);
        block.Read(4, list.influenceCounts);
        if (block.IsDamaged() || !ReadLists(block, video, count, eDisplayListLayout::kSkinned, &list.displayLists))
            return false;
        // Four 16-bit counts can add up to 131068, so the sum is kept in an int. Negative counts
        // are refused before they could make it smaller.
        int total = 0;
        for (int16_t c : list.influenceCounts) {
            if (c < 0) return false;
            total += c;
        }
        if (!eRangeInside(list.firstSkinVertex, total, skinVertices) ||
            !eRangeInside(list.firstSkinVertex, list.displayLists.vertexReach, skinVertices) ||
            !eRangeInside(list.firstTexCoord, list.displayLists.texCoordReach, texCoords))
            return false;
        // One-influence runs tile their group exactly; every bone a group uses exists.
        const eDynamicMeshSkinVertex* v = &d.skinVertices[0] + list.firstSkinVertex;
        // Skin would clip a bad run, but here the whole mesh is refused: for five vertices, runs
        // of 3 and 2 pass while 3 and 3 do not. Skin takes the bone from the first vertex of a
        // run, so only that one is tested.
        for (int i = 0; i < list.influenceCounts[0];) {
            const uint32_t length = v[i].GetRunLength();
            if (length == 0 || length > static_cast<uint32_t>(list.influenceCounts[0] - i) || v[i].bone0 >= bones)
                return false;
            i += static_cast<int>(length);
        }
        int k = list.influenceCounts[0];
        for (int group = 1; group < 4; ++group)
            for (int i = 0; i < list.influenceCounts[group]; ++i, ++k) {
                const int b[4] = {v[k].bone0, v[k].bone1, v[k].bone2, v[k].bone3};
                for (int j = 0; j <= group; ++j)
                    if (b[j] >= bones) return false;
            }
        return true;
    };
    for (int s = 0; s < states; ++s) {
        // The smallest sizes of a list without display lists: a rigid one has a 24-byte box, two
        // ints and two shorts, 36 in all; a skinned one has two ints and five shorts, 18.
        if (!ReadSlots(block, d.states[s].objects, 36, readObject)) return false;
        if (!ReadSlots(block, d.states[s].skins, 18, readSkin)) return false;
    }
    if (block.IsDamaged()) return false;
    // Written back only once everything has been read and checked.
    Flush(d.positions);
    Flush(d.texCoords);
    Flush(d.objectColours);
    Flush(d.skinVertices);
    Flush(d.skinColours);
    block.Skip();
    return true;
}
