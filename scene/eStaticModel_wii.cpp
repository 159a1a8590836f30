// Static models on the console: one triangle group drawn straight from its display
// list over the mesh's fixed-point arrays.
#include "platform/eNormalTable.h"
#include "platform/eVideoPlatform.h"
#include "render/eCamera.h"
#include "scene/eStaticMesh.h"
#include "scene/eStaticModel.h"
#include "sdk/gx.h"

namespace {

// The colour a group draws with when neither the mesh nor the instance colours it,
// in the graphics processor's byte order.
alignas(2) const unsigned char kConstantColour[2] = {eMeshInstanceData::kConstantColour >> 8,
                                                     eMeshInstanceData::kConstantColour & 0xFF};

}  // namespace

void eStaticModel::Draw(eDrawContext& dc, const eCamera& camera, const eDrawContext::eInfo& info,
                        const eDrawContext::eState& state) const {
    const eStaticMesh* mesh = GetMesh();
    const eStaticMeshVisData* vis = mesh ? mesh->GetVisData() : nullptr;
    if (!vis) return;
    // Bit 0 of the state flags: another template, so the mesh's constants; bit 1:
    // another geom, so its transform. The fixed-point positions are scaled back to
    // model units with the transform.
    if (state.changeFlags & 1) {
        dc.SetFixedPointInvScale(mesh->GetPositionInvScale(), 1.0f / 4096.0f, 1.0f / 127.0f, 1.0f);
        dc.SetTexelSize(mesh->GetTexCoordInvScale());
        // The draw colour modulates the material colour: left at the context's
        // construction value (0) a static would draw black.
        dc.SetColor(eColor(0xFF, 0xFF, 0xFF, 0xFF));
    }
    if (state.changeFlags & 2) {
        dc.SetOpacity(info.opacity);
        mVec3 scale;
        m_drawState.GetScale(&scale);
        dc.SetLocalToWorld(GetCullFrame(camera), scale);
    }
    if (state.changeFlags & 3) dc.ApplyConstantState(state);
    const int node = static_cast<int>((info.index >> 16) & 0x7FFF);
    const int i = static_cast<int>(info.index & 0xFFFF);
    const eStaticMeshVisTriList* list = vis->GetList(node, i);
    if (!list || !list->displayList) return;

    GXSetArray(GX_VA_POS, vis->positions.GetSize() ? &vis->positions[3 * list->firstVertex] : nullptr, 6);
    GXSetArray(GX_VA_NRM, eNormalTable::s_normalTable, 3);
    GXSetArray(GX_VA_TEX0, vis->texCoords.GetSize() ? &vis->texCoords[2 * list->firstTexCoord] : nullptr, 4);
    const uint16_t* colours = nullptr;
    if (mesh->GetLightingMode() == eMesh::kLightingVertexColours) {
        colours = eArrayRange(vis->colours, list->firstVertex, list->vertexReach);
    } else if (const eMeshInstanceData* record = m_instanceLighting.GetSubObject(0)) {
        // A record shorter than the list reaches is not used.
        colours = record->GetRigidColours(list->firstVertex, list->vertexReach);
    }
    if (colours)
        GXSetArray(GX_VA_CLR0, colours, 2);
    else
        GXSetArray(GX_VA_CLR0, kConstantColour, 0);
    eVideoPlatform::SetVertexFormat(eVideoPlatform::kVertexIndexedNormal8);
    GXCallDisplayList(list->displayList, list->size);
}
