// Dynamic models on the console: rigid pieces drawn from the mesh's fixed-point
// arrays with their node's transform, skinned pieces from the vertices skinned into
// the skinned-vertex cache this frame, and the skinning pass that fills it.
#include "platform/eNormalTable.h"
#include "platform/eSkinnedVertexCache.h"
#include "platform/eVideo.h"
#include "platform/eVideoPlatform.h"
#include "scene/eDynamicMesh.h"
#include "physics/eDynamicModel.h"
#include "physics/eDynamicModelTemplate.h"
#include "sdk/cache.h"
#include "sdk/gx.h"

namespace {

// Mid grey in the 5-6-5 format, in the graphics processor's byte order, for pieces
// without colours of their own (stride 0).
alignas(2) const unsigned char kConstantColour[2] = {eMeshInstanceData::kConstantColour >> 8,
                                                     eMeshInstanceData::kConstantColour & 0xFF};

// Null selects the shared constant colour: with a stride of 0 each vertex index fetches the same
// two bytes, so a piece without a colour array can still run a display list that carries colour
// indices.
void SetColours(const uint16_t* colours) {
    if (colours)
        GXSetArray(GX_VA_CLR0, colours, 2);
    else
        GXSetArray(GX_VA_CLR0, kConstantColour, 0);
}

// The count is tested before the level is mapped, so a piece without lists never reaches
// GetListIndex. A null list at the chosen level draws nothing.
void CallList(const eDynamicMeshDisplayLists& lists, int lod) {
    if (lists.count <= 0) return;
    const int l = lists.GetListIndex(lod);
    if (lists.lists[l]) GXCallDisplayList(lists.lists[l], lists.sizes[l]);
}

}  // namespace

// Handles lie in one flat array, a row of material slots for each mesh state: with 5 slots, state
// 2 and slot 3 use handle 2 * 5 + 3 = 13. SkinVertices and Draw must form the same index. Without
// a mesh the index is -1 and the answer is false.
bool eDynamicModel::NeedsSkinning(int meshState, int slot, int) const {
    const eDynamicMesh* mesh = GetMesh();
    const int i = mesh ? meshState * mesh->GetNumMaterialSlots() + slot : -1;
    if (i < 0 || i >= m_skinnedVertexHandles.GetSize()) return false;
    return !eSkinnedVertexCache::IsHandleValid(m_skinnedVertexHandles[i]);
}

// The early returns all come before the handle is written, so a piece that cannot be skinned keeps
// its old handle, and Draw leaves it out once that handle is no longer valid.
void eDynamicModel::SkinVertices(const eCamera&, int meshState, int slot, int, const void* bones) const {
    const eDynamicMesh* mesh = GetMesh();
    const eDynamicMeshVisData* vis = mesh ? mesh->GetVisData() : nullptr;
    const int i = mesh ? meshState * mesh->GetNumMaterialSlots() + slot : -1;
    if (!vis || i < 0 || i >= m_skinnedVertexHandles.GetSize() || meshState >= vis->states.GetSize()) return;
    const cArray<cArray<eDynamicMeshSkinTriList>>& skins = vis->states[meshState].skins;
    if (slot >= skins.GetSize() || skins[slot].GetSize() == 0) return;
    // Only the slot's first piece is skinned; its run of vertices has to serve the whole slot.
    const eDynamicMeshSkinTriList& piece = skins[slot][0];
    const int n = piece.GetNumSkinVertices();
    // The handle keeps the first vertex in 16 bits: a larger cache is full there.
    if (!eSkinnedVertexCache::CanAllocate(n) || eSkinnedVertexCache::s_nNext > 0xFFFF) return;
    const int buffer = eSkinnedVertexCache::s_nCurBuffer;
    int16_t* positions = eSkinnedVertexCache::s_pPosCache[buffer];
    int8_t* normals = eSkinnedVertexCache::s_pNormCache[buffer];
    if (!positions || !normals) return;
    const int first = eSkinnedVertexCache::s_nNext;
    // The frame number goes into the upper 16 bits and the first vertex into the lower 16: frame 5
    // with first vertex 300 gives 0x0005012C. The cast is needed because this const method records
    // its result in the model.
    const_cast<eDynamicModel*>(this)->m_skinnedVertexHandles[i] =
        (static_cast<unsigned int>(eVideo::s_nCurFrame) << 16) | (static_cast<unsigned int>(first) & 0xFFFFu);
    // Moving the shared cursor reserves the run, so the next piece skinned starts behind it.
    eSkinnedVertexCache::s_nNext += n;
    // Both arrays hold three components a vertex, so vertex 300 begins at element 900.
    positions += 3 * first;
    normals += 3 * first;
    eDynamicMesh::Skin(&vis->skinVertices[piece.firstSkinVertex], piece.influenceCounts,
                       static_cast<const mMatrix4*>(bones), bones ? m_draw.bones.GetSize() : 0,
                       mesh->GetPositionInvScale(), mesh->GetPositionScale(), positions, normals);
    // The graphics processor reads main memory, not the processor's data cache, so the new
    // vertices must be written back before a list fetches them. This form does not wait for the
    // stores to finish.
    DCStoreRangeNoSync(positions, static_cast<u32>(n * eSkinnedVertexCache::kPositionBytes));
    DCStoreRangeNoSync(normals, static_cast<u32>(n * eSkinnedVertexCache::kNormalBytes));
}

void eDynamicModel::Draw(eDrawContext& dc, const eCamera&, const eDrawContext::eInfo& info,
                         const eDrawContext::eState& state) const {
    const eDynamicMesh* mesh = GetMesh();
    const eDynamicMeshVisData* vis = mesh ? mesh->GetVisData() : nullptr;
    if (!vis) return;
    // The index packs the slot into the low 30 bits and the level of detail into the top two:
    // 0x40000003 is slot 3 at level 1.
    const int slot = static_cast<int>(info.index & 0x3FFFFFFFu);
    const int lod = static_cast<int>(info.index >> 30);
    if (state.changeFlags & 1) {
        // These factors turn stored integers into real values: 4096 * 1/4096 and 127 * 1/127 both
        // come to 1.0. Positions use the mesh's own factor, the inverse of the scale SkinVertices
        // also hands to Skin.
        dc.SetFixedPointInvScale(mesh->GetPositionInvScale(), 1.0f / 4096.0f, 1.0f / 127.0f, 1.0f);
        const eDynamicModelTemplate* tmpl = GetModelTemplate();
        dc.SetModelLighting(mVec4(tmpl ? tmpl->GetAmbientSaturation() : 0.0f, 0.0f, 0.0f, 0.0f));
    }
    if (state.changeFlags & 2) {
        dc.SetOpacity(info.opacity);
        dc.SetColor(m_draw.ambient);
    }
    // This state also forms the handle index further down, so skinned pieces are found only if
    // SkinVertices ran with the same state.
    const int meshState = m_draw.meshState;
    if (meshState < 0 || meshState >= vis->states.GetSize()) return;
    const eDynamicMeshState& pieces = vis->states[meshState];
    mVec3 scale;
    m_drawState.GetScale(&scale);
    const eMeshInstanceData* record = m_instanceLighting.GetSubObject(0);
    const bool ownColours = mesh->GetLightingMode() == eMesh::kLightingVertexColours;

    // Format 1 takes the rigid path, with one transform a piece; other formats fall through to the
    // skinned path.
    if (info.vertexFormat == 1) {
        if (slot >= pieces.objects.GetSize()) return;
        const cArray<eDynamicMeshObjectTriList>& lists = pieces.objects[slot];
        for (int i = 0; i < lists.GetSize(); ++i) {
            const eDynamicMeshObjectTriList& piece = lists[i];
            // The node comes from data: one the model does not have draws nothing.
            if (piece.node < 0 || piece.node >= m_draw.nodes.GetSize()) continue;
            dc.SetLocalToWorld(m_draw.nodes[piece.node], scale);
            dc.ApplyConstantState(state);
            const int reach = piece.displayLists.vertexReach;
            // Ranges are given in elements and strides in bytes: first vertex 100 with a reach of
            // 50 asks for 150 elements from element 300, stepped 6 bytes a vertex.
            GXSetArray(GX_VA_POS, eArrayRange(vis->positions, 3 * piece.firstVertex, 3 * reach), 6);
            // Rigid normals are indices into one table shared by all pieces, so this array takes
            // no vertex offset. The 8-bit normal format set below belongs to it.
            GXSetArray(GX_VA_NRM, eNormalTable::s_normalTable, 3);
            GXSetArray(GX_VA_TEX0, eArrayRange(vis->texCoords, 2 * piece.firstTexCoord, 2 * piece.displayLists.texCoordReach), 4);
            // The mesh's own colours win, then the instance's lighting record; with neither, null
            // leads to the constant colour.
            SetColours(ownColours ? eArrayRange(vis->objectColours, piece.firstVertex, reach)
                                  : record ? record->GetRigidColours(piece.firstVertex, reach) : nullptr);
            eVideoPlatform::SetVertexFormat(eVideoPlatform::kVertexIndexedNormal8);
            CallList(piece.displayLists, lod);
        }
        return;
    }

    if (slot >= pieces.skins.GetSize()) return;
    const cArray<eDynamicMeshSkinTriList>& lists = pieces.skins[slot];
    const int h = meshState * mesh->GetNumMaterialSlots() + slot;
    if (lists.GetSize() == 0 || h < 0 || h >= m_skinnedVertexHandles.GetSize()) return;
    const unsigned int handle = m_skinnedVertexHandles[h];
    const int buffer = eSkinnedVertexCache::s_nCurBuffer;
    const int16_t* positions = eSkinnedVertexCache::s_pPosCache[buffer];
    const int8_t* normals = eSkinnedVertexCache::s_pNormCache[buffer];
    // Skinned this frame, or the cache was full: then only the rigid pieces show.
    if (!eSkinnedVertexCache::IsHandleValid(handle) || !positions || !normals) return;
    const int first = static_cast<int>(handle & 0xFFFFu);
    const int skinned = lists[0].GetNumSkinVertices();
    for (int i = 0; i < lists.GetSize(); ++i) {
        const eDynamicMeshSkinTriList& piece = lists[i];
        const int reach = piece.displayLists.vertexReach;
        // Every piece of the slot indexes the first piece's skinned vertices: one
        // reaching past them would read another model's.
        if (reach > skinned || first + reach > eSkinnedVertexCache::s_nAllocatedVerts) continue;
        // The vertices already carry their bones' transforms, so the pieces all take the model's
        // own frame where rigid ones take a node's.
        dc.SetLocalToWorld(m_drawState.localToWorld, scale);
        dc.ApplyConstantState(state);
        // Positions and normals start at the handle's first vertex in the cache. Texture
        // coordinates and colours are not in the cache, so they are offset by the piece's own
        // first indices.
        GXSetArray(GX_VA_POS, positions + 3 * first, eSkinnedVertexCache::kPositionBytes);
        GXSetArray(GX_VA_NRM, normals + 3 * first, eSkinnedVertexCache::kNormalBytes);
        GXSetArray(GX_VA_TEX0, eArrayRange(vis->texCoords, 2 * piece.firstTexCoord, 2 * piece.displayLists.texCoordReach), 4);
        SetColours(ownColours ? eArrayRange(vis->skinColours, piece.firstSkinVertex, reach)
                              : record ? record->GetSkinnedColours(piece.firstSkinVertex, reach) : nullptr);
        eVideoPlatform::SetVertexFormat(eVideoPlatform::kVertexIndexed);
        CallList(piece.displayLists, lod);
    }
}
