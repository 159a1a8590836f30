// Static models: registration, reading, reset, the tree cull, the occluder and its
// membership of the world's occluder tree.
// Their collision side (the broadphase tree, casts, masks, decals) lives in
// physics/eStaticModelCollision.cpp, above the subsystems it calls.
#include "scene/eStaticModel.h"

#include "core/cReadBlock.h"
#include "core/cStack.h"
#include "math/mBlockForms.h"
#include "math/mFrustum.h"
#include "platform/eVideo.h"
#include "render/eCamera.h"
#include "render/eMaterial.h"
#include "scene/eGeomAABBObjects.h"
#include "scene/eOcclusion.h"
#include "scene/eStaticMesh.h"
#include "scene/eStaticModelTemplate.h"
#include "scene/eWorld.h"

// Culls and queues level geometry by walking its mesh's visibility tree, and keeps the model filed
// as an occluder. Reset sizes the cull id arrays to the mesh, so it has to run before Cull and
// again when the mesh changes. Cull brings the frustum into the model's space, CullTree walks the
// nodes, AddDrawInfos picks groups and QueueGroup sends their materials to the draw context. The
// cull ids stop a group from being queued twice under one cull id. Culling reads the draw state,
// which CopyUpdateToDrawState refreshes.
cDEFINE_TYPE(eStaticModel, eStaticGeom, 29, "Static Model", nullptr, nullptr, 16, 0);

namespace {

// What the occlusion code draws for a model of the occluder tree: its mesh's
// occluder where the draw state places the model. The mesh is the model's own
// rather than the one the tree entry recorded, which a new template may have let go.
bool OccluderOf(const eOcclusionAABBObject& object, const eOcclusion::eOccluderLOD*, eOcclusion::eOccluder* out) {
    const eStaticModel* model = static_cast<const eStaticModel*>(object.geom);
    const eStaticMesh* mesh = model->GetMesh();
    out->mesh = mesh ? mesh->GetOccluder() : nullptr;
    // The transform is lent, not copied, so the pointer is good only while the model lives.
    out->transform = &model->GetDrawState().localToWorld;
    return out->mesh != nullptr;
}

const bool s_occluderType = eOcclusion::RegisterOccluderType(eStaticModel::Type(), &OccluderOf);

}  // namespace

eStaticModel::eStaticModel(cBase* owner) : eStaticGeom(owner) { SetGeomFlagsOnOff(kStatic | kNoOcclusionTest, 0); }

eStaticModel& eStaticModel::operator=(const eStaticModel& source) {
    if (&source == this) return *this;
    eGeom::operator=(source);
    m_instanceLighting = source.m_instanceLighting;
    m_shapeNodeMasks = source.m_shapeNodeMasks;
    m_bHasOccluder = source.m_bHasOccluder;
    m_nodeCullIds = source.m_nodeCullIds;
    m_groupCullIds = source.m_groupCullIds;
    return *this;
}

void eStaticModel::AssignCopy(const cBase* source) {
    if (const eStaticModel* model = dcast<const eStaticModel*>(source)) *this = *model;
}

bool eStaticModel::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, kVersion);
    const unsigned int version = block.GetVersion();
    if (version < 3 || version > 4 || !eStaticGeom::Read(file, pool)) {
        block.Skip();
        return false;
    }
    mOCS localToWorld = mOCS::Identity();
    block.Read(localToWorld);
    if (block.IsDamaged()) return false;
    SetLocalToWorld(localToWorld);
    // Files of version 3 hold one more block after the transform, which is opened only to be
    // stepped over.
    if (version <= 3) {
        cReadBlock legacy(file);
        legacy.Skip();
    }
    return !block.IsDamaged();
}

const eStaticModelTemplate* eStaticModel::GetStaticModelTemplate() const {
    return dcast<const eStaticModelTemplate*>(static_cast<const cBase*>(GetTemplate()));
}

const eStaticMesh* eStaticModel::GetMesh() const {
    const eStaticModelTemplate* t = GetStaticModelTemplate();
    return t ? dcast<const eStaticMesh*>(static_cast<const cBase*>(t->GetMesh())) : nullptr;
}

void eStaticModel::Reset(cMemPool* pool, bool flag) {
    eStaticGeom::Reset(pool, flag);
    const eStaticMesh* mesh = GetMesh();
    const eStaticModelTemplate* t = GetStaticModelTemplate();
    if (const eMaterialSet* set = t ? t->GetMaterialSet() : nullptr) SetCullFlags(set->GetCullFlags() & 0xFFFFu);
    SetVisVolume(mesh ? mesh->GetBoundingSphere() : mSphere(mVec3(0.0f, 0.0f, 0.0f), -1.0f));
    m_bHasOccluder = mesh && mesh->HasOccluder();
    ResetCollisionMasks();
    m_nodeCullIds.RemoveAll();
    m_groupCullIds.RemoveAll();
    if (!mesh) return;
    if (mesh->IsFixedRoom())
        SetGeomFlagsOnOff(kNoRoomLookup, 0);
    else
        SetGeomFlagsOnOff(0, kNoRoomLookup);
    const eStaticMeshVisTree& tree = mesh->GetVisTree();
    // One inner array holds an id per node, starting at 0, so a cull id of 0 would find each node
    // already queued. If either sizing fails the outer array is emptied, and CullTree then returns
    // without drawing.
    if (!m_nodeCullIds.SetSize(1, cArray<unsigned int>()) || !m_nodeCullIds[0].SetSize(tree.nodes.GetSize(), 0u))
        m_nodeCullIds.RemoveAll();
    if (!m_groupCullIds.SetSize(tree.groupWords.GetSize(), 0u)) m_groupCullIds.RemoveAll();
}

unsigned int eStaticModel::GetMeshShapeCollisionMask(int node) const {
    return node >= 0 && node < m_shapeNodeMasks.GetSize() ? m_shapeNodeMasks[node] : 0u;
}

unsigned int eStaticModel::GetNodeCullId(int node) const {
    return m_nodeCullIds.GetSize() && node >= 0 && node < m_nodeCullIds[0].GetSize() ? m_nodeCullIds[0][node] : 0u;
}

unsigned int eStaticModel::GetGroupCullId(int group) const {
    return group >= 0 && group < m_groupCullIds.GetSize() ? m_groupCullIds[group] : 0u;
}

void eStaticModel::GetLocalAABB(mBox* box) const {
    if (const eStaticMesh* mesh = GetMesh())
        *box = mesh->GetBoundingBox();
    else
        box->SetEmpty();
}

void eStaticModel::GetOccluderVolume(int, mBox* box) const {
    const eStaticMesh* mesh = GetMesh();
    const eOcclusionMesh* occluder = mesh ? mesh->GetOccluder() : nullptr;
    // A model without an occluder still gets a box, 0.002 on a side around its origin before the
    // transform.
    const mBox tiny(mVec3(-0.001f, -0.001f, -0.001f), mVec3(0.001f, 0.001f, 0.001f));
    box->Xform(occluder ? occluder->bounds : tiny, m_drawState.localToWorld);
}

// Updates the occluder tree before the base class copies the state, because until then the draw
// state holds the flags of the last copy and so shows whether the model was active at that time.
void eStaticModel::CopyUpdateToDrawState() {
    if (m_pWorld) {
        eOcclusionAABBObject entry;
        entry.geom = this;
        entry.mesh = GetMesh();
        entry.index = 0;
        eOcclusionAABBTree& tree = m_pWorld->GetOccluderTree();
        // A model leaving the world leaves the tree too, or the tree would keep it
        // past its life; one coming back while active is added again.
        const bool leaving = (m_nGeomFlags & kLeaving) != 0;
        const bool active = IsActive() && !leaving;
        const bool drawActive = (m_drawState.geomFlags & kActive) != 0;
        if (!active) {
            // A model that is inactive now and was at the last copy is left alone, unless it is
            // leaving its world: then the removal is made regardless.
            if (drawActive || leaving) tree.RemoveObject(entry, true);
        } else if (m_bHasOccluder) {
            // Adding an entry the tree holds re-files it.
            tree.AddObject(entry, true);
        }
    }
    eStaticGeom::CopyUpdateToDrawState();
}

// --- Culling ---------------------------------------------------------------------------------------

void eStaticModel::ScaleBox(const mBox& in, mBox* out) const {
    if (m_drawState.scale == 1.0f) {
        *out = in;
        return;
    }
    mVec3 s;
    m_drawState.GetScale(&s);
    out->Scale(in, s);
}

mOCS eStaticModel::GetCullFrame(const eCamera& camera) const {
    // A marked model keeps its own rotation but is placed at the camera, so camera movement does
    // not bring it closer.
    if (m_drawState.geomFlags & kStaticModelMark)
        return mOCS(camera.GetCameraToWorld().position, m_drawState.localToWorld.basis);
    return m_drawState.localToWorld;
}

void eStaticModel::Cull(eDrawContext& dc, const eCamera& camera, unsigned int cullId, const eViewport&,
                        const mFrustum& frustum, unsigned int clipMask, unsigned int visibility) const {
    const eStaticMesh* mesh = GetMesh();
    if (!mesh || mesh->GetNumMaterialSlots() == 0) return;
    ++eVideo::s_nStaticModels;
    const float distance = camera.GetFOVDistanceTo(m_drawState.worldVisSphere.GetCenter());
    mFrustum local;
    // The frustum is moved into the model's space once, so node and group boxes need only scaling,
    // not a transform each.
    local.XformInv(frustum, GetCullFrame(camera));
    if (m_drawState.geomFlags & kStaticModelMark) {
        clipMask = 0x40;
        // A state other than 1 keeps CullTree from running the occlusion test.
        visibility = 2;
    }
    CullTree(dc, camera, cullId, local, clipMask, visibility, distance);
}

// Walks the tree depth first with a stack instead of recursion. Each entry hands its clip mask and
// occlusion state down to its children, so a box found wholly inside the frustum spares its
// subtree further clipping, and a mask of 0 drops the subtree.
void eStaticModel::CullTree(eDrawContext& dc, const eCamera& camera, unsigned int cullId, const mFrustum& frustum,
                            unsigned int clipMask, unsigned int visibility, float distance) const {
    const eStaticMesh* mesh = GetMesh();
    if (!mesh || m_nodeCullIds.GetSize() == 0) return;
    const eStaticMeshVisTree& tree = mesh->GetVisTree();
    if (tree.nodes.GetSize() == 0) return;
    cArray<unsigned int>& nodeCullIds = m_nodeCullIds[0];

    // values: node, parent, plane mask, occlusion state.
    cStack<eCullStackElem, eCullStackElem::kStackSize> stack;
    eCullStackElem root;
    root.values[0] = 0;
    root.values[1] = -1;
    root.values[2] = static_cast<int>(clipMask);
    root.values[3] = static_cast<int>(visibility);
    stack.Push(root);
    eCullStackElem e;
    while (stack.Pop(&e)) {
        const int node = e.values[0];
        unsigned int mask = static_cast<unsigned int>(e.values[2]);
        unsigned int state = static_cast<unsigned int>(e.values[3]);
        mBox box;
        ScaleBox(tree.nodeBoxes[node], &box);
        if (mask != eDrawContext::kClipInside) mask = frustum.Clip(box, mask);
        // Only the root is tested for occlusion, and only in state 1. A result of 0 drops the
        // whole model; another result becomes the state that the nodes below inherit.
        if (node == 0 && mask && state == 1) {
            const int seen = dc.IsOccluded(camera, m_drawState.localToWorld, box);
            if (seen == 0)
                mask = 0;
            else
                state = static_cast<unsigned int>(seen);
        }
        if (!mask) continue;
        const eStaticMeshVisNode& n = tree.nodes[node];
        // The node is marked only once AddDrawInfos reports each group done. If some lay outside
        // the frustum it stays unmarked, so another pass under the same cull id, with another
        // frustum, can add the rest.
        if (nodeCullIds[node] != cullId && n.groupCount &&
            AddDrawInfos(dc, cullId, node, frustum, mask, state, distance))
            nodeCullIds[node] = cullId;
        eCullStackElem child;
        child.values[1] = node;
        child.values[2] = static_cast<int>(mask);
        child.values[3] = static_cast<int>(state);
        // The word holds the index of the first child present: 0xC0000005 gives children 5 and 6,
        // while 0x40000005 has just the second, at 5, because the index moves on only past a first
        // child.
        int next = static_cast<int>(n.childWord & 0xFFFFu);
        // The first child is pushed first, so the second is visited first. A full
        // stack refuses the push and that subtree is skipped.
        if (n.childWord & eStaticMeshVisNode::kFirstChild) {
            child.values[0] = next++;
            stack.Push(child);
        }
        if (n.childWord & eStaticMeshVisNode::kSecondChild) {
            child.values[0] = next;
            stack.Push(child);
        }
    }
}

// Returns true when each of the node's groups has been queued under this cull id, now or earlier:
// of 4 groups with one outside the frustum, 3 count as done and the result is false. The mesh and
// node must exist, which CullTree has made sure of.
bool eStaticModel::AddDrawInfos(eDrawContext& dc, unsigned int cullId, int node, const mFrustum& frustum,
                                unsigned int clipMask, unsigned int visibility, float distance) const {
    const eStaticMeshVisTree& tree = GetMesh()->GetVisTree();
    const eStaticMeshVisNode& n = tree.nodes[node];
    int done = 0;
    for (int i = 0; i < n.groupCount; ++i) {
        const int g = n.firstGroup + i;
        if (m_groupCullIds[g] == cullId) {
            ++done;
            continue;
        }
        const uint16_t word = tree.groupWords[g];
        // An undrawn group is not counted as done, so its node stays unmarked and is looked at
        // again on each pass; the group ids still prevent doubles.
        if (!(word & eStaticMeshVisTree::kGroupDrawn)) continue;
        // When the node is wholly in view, its groups need no test of their own.
        if (clipMask != eDrawContext::kClipInside) {
            mBox box;
            ScaleBox(tree.groupBoxes[g], &box);
            if (!frustum.Clip(box, clipMask)) continue;
        }
        m_groupCullIds[g] = cullId;
        ++done;
        // The word packs the node from bit 16 up and the group's place within the node below it:
        // node 3, group 2 gives 0x00030002.
        QueueGroup(dc, word & eStaticMeshVisTree::kMaterialMask, (static_cast<unsigned int>(node) << 16) | i,
                   clipMask, visibility, distance);
    }
    return done == n.groupCount;
}

void eStaticModel::QueueGroup(eDrawContext& dc, int index, unsigned int word, unsigned int clipMask, unsigned int,
                              float distance) const {
    const eStaticModelTemplate* t = GetStaticModelTemplate();
    const eMaterialSet* set = t ? t->GetMaterialSet() : nullptr;
    // A material index beyond the set queues nothing.
    if (!set || index >= set->m_materials.GetSize()) return;
    const eMaterial* material = set->m_materials[index].Get();
    if (!material) return;
    // The base material goes in with layer number 0 and the extra ones count from 1, kept to 4
    // bits: the first extra is 1, the fifteenth 15.
    dc.AddInfo(material, 0, 1, material->GetCullFlags(), 0, this, word, nullptr, distance, 1.0f, clipMask);
    const cArray<cHandleT<eMaterial>>& extra = material->GetExtraMaterials();
    for (int j = 0; j < extra.GetSize(); ++j)
        if (const eMaterial* layer = extra[j].Get())
            dc.AddInfo(layer, 0, 1, layer->GetCullFlags(), static_cast<unsigned int>(j + 1) & 15u, this, word,
                       nullptr, distance, 1.0f, clipMask);
}
