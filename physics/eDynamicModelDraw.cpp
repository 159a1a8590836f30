// Dynamic models on screen: the copy into the draw state, the cull that picks a
// level of detail, tests occlusion, computes the bone matrices once a video frame
// and offers one draw info per material slot and piece kind; the model's occluders in
// the world's occluder tree; and the skins that pick its material, surface and
// collision-mask sets.
#include "collision/eCollisionMask.h"
#include "collision/eSkin.h"
#include "collision/eSurfaceProperty.h"
#include "physics/eRigidBodyState.h"
#include "math/mBox.h"
#include "platform/eVideo.h"
#include "render/eCamera.h"
#include "render/eLightEnvironment.h"
#include "render/eMaterial.h"
#include "scene/eDynamicMesh.h"
#include "physics/eDynamicModel.h"
#include "physics/eDynamicModelTemplate.h"
#include "scene/eGeomAABBObjects.h"
#include "scene/eOcclusion.h"
#include "scene/eWorld.h"

namespace {

// Camera flags the cull reads.
constexpr unsigned int kCameraCullOption = 0x02;
constexpr unsigned int kCameraSpecialViews = 0x08 | 0x10 | 0x40;
constexpr unsigned int kCameraShownViews = 0x10 | 0x40;
constexpr unsigned int kCameraDiffuseEnv = 0x01 | 0x02 | 0x04;

constexpr int kVertexRigid = 1;
constexpr int kVertexSkinned = 2;
constexpr int kLodCount = 4;
// Without mesh occluders a removal tries every index a mesh could have used.
constexpr int kMaxOccluders = 125;
constexpr int kLightingDefaultEnv = 2;

// The occluder of a model in the world's tree: occluder mesh i of the draw mesh
// state, placed by the draw transform of its node. When triangles are gathered, a
// model must have cull flag 0x1 and a strip, and a view farther than every LOD
// distance skips it.
bool OccluderOf(const eOcclusionAABBObject& object, const eOcclusion::eOccluderLOD* lod,
                eOcclusion::eOccluder* out) {
    const eDynamicModel* model = static_cast<const eDynamicModel*>(object.geom);
    const eDynamicMesh* mesh = model->GetMesh();
    if (!mesh) return false;
    const eDynamicModel::eDynamicModelDrawState& draw = model->GetModelDrawState();
    const eOcclusionMesh* occluder = mesh->GetOccluder(draw.meshState, object.index);
    const int node = mesh->GetFirstOccluderNode() + object.index;
    if (!occluder || node < 0 || node >= draw.nodes.GetSize()) return false;
    if (lod) {
        if (!(model->GetDrawState().cullFlags & 0x1) || occluder->strip.GetSize() == 0) return false;
        const float d = lod->camera->GetFOVDistanceTo(draw.nodes[node].position) / lod->lodScale;
        bool beyond = true;
        for (int i = 0; i < kLodCount; ++i)
            if (d < mesh->GetLODDistance(i)) beyond = false;
        if (beyond) return false;
    }
    out->mesh = occluder;
    out->transform = &draw.nodes[node];
    return true;
}

const bool s_occluderType = eOcclusion::RegisterOccluderType(eDynamicModel::Type(), &OccluderOf);

// Adds or re-files the occluders with vertices of the draw mesh state: adding an
// entry the tree holds re-files it, so adding and updating are one walk.
void FileOccluders(eDynamicModel* model) {
    const eDynamicMesh* mesh = model->GetMesh();
    eWorld* world = model->GetWorld();
    if (!world || !mesh || mesh->GetNumOccluders() <= 0) return;
    const int state = model->GetModelDrawState().meshState;
    for (int i = 0; i < mesh->GetNumOccluders(state); ++i)
        if (mesh->GetOccluder(state, i)->vertices.GetSize() > 0)
            world->GetOccluderTree().AddObject(eOcclusionAABBObject{model, mesh, i}, true);
}

// Index of the handle in the list; -1 when absent.
template <typename T>
int IndexOf(const cArray<cHandleT<T>>& list, const T* item) {
    if (!item) return -1;
    for (int i = 0; i < list.GetSize(); ++i)
        if (list[i].Get() == item) return i;
    return -1;
}

}  // namespace

// --- Draw state ------------------------------------------------------------------------------------

void eDynamicModel::CopyUpdateToDrawState() {
    const bool wasActive = (m_drawState.geomFlags & kActive) != 0;
    // A model leaving its world takes its occluders out before the copy forgets it.
    if (wasActive && (m_nGeomFlags & kLeaving)) RemoveOccluders();
    eDynamicGeom::CopyUpdateToDrawState();
    const bool active = IsActive();

    m_draw.nodes = m_update.nodes;
    m_draw.skin = m_update.skin;
    m_draw.materialSet = m_update.materialSet;
    m_draw.ambient = m_update.ambient;
    // Once scaled, a model keeps the sphere test: the flag is only ever set here.
    m_draw.noBoxOcclusion = m_update.animated;
    if (m_drawState.scale != 1.0f) {
        m_draw.noBoxOcclusion = true;
        m_update.animated = true;
    }

    if (active != wasActive) {
        m_draw.meshState = m_update.meshState;
        if (active)
            AddOccluders();
        else
            RemoveOccluders();
    } else if (active && m_draw.meshState != m_update.meshState) {
        RemoveOccluders();
        m_draw.meshState = m_update.meshState;
        AddOccluders();
    } else if (active) {
        m_draw.meshState = m_update.meshState;
        UpdateOccluders();
    }
}

void eDynamicModel::GetLocalAABB(mBox* box) const {
    if (const eDynamicMesh* mesh = GetModelTemplate() ? GetMesh() : nullptr)
        *box = mesh->GetBoundingBox();
    else
        box->SetEmpty();
}

float eDynamicModel::GetFarLOD() const {
    const eDynamicMesh* mesh = GetModelTemplate() ? GetMesh() : nullptr;
    return mesh ? mesh->GetLODDistance(kLodCount - 1) : -1.0f;
}

void eDynamicModel::GetOccluderVolume(int index, mBox* box) const {
    const eDynamicMesh* mesh = GetMesh();
    if (!mesh) {
        box->SetEmpty();
        return;
    }
    const eOcclusionMesh* occluder = mesh->GetOccluder(m_draw.meshState, index);
    const int node = mesh->GetFirstOccluderNode() + index;
    if (!occluder || node < 0 || node >= m_draw.nodes.GetSize()) {
        // An index the mesh state lacks (a removal trying every index) still needs a
        // box the tree can file: a point at the model.
        const mBox tiny(mVec3(-0.001f, -0.001f, -0.001f), mVec3(0.001f, 0.001f, 0.001f));
        box->Xform(tiny, m_drawState.localToWorld);
        return;
    }
    box->Xform(occluder->bounds, m_draw.nodes[node]);
}

// --- Cull ------------------------------------------------------------------------------------------

void eDynamicModel::Cull(eDrawContext& dc, const eCamera& camera, unsigned int cullId, const eViewport&,
                         const mFrustum&, unsigned int clipMask, unsigned int mode) const {
    // Culling writes only the draw side: the cull id, bone matrices and frame,
    // diffuse environment and skinned-vertex handles.
    eDynamicModel* self = const_cast<eDynamicModel*>(this);
    if (m_drawState.lastCullId == cullId) return;
    self->m_drawState.lastCullId = cullId;
    const eDynamicModelTemplate* tmpl = GetModelTemplate();
    const eDynamicMesh* mesh = tmpl ? GetMesh() : nullptr;
    if (!mesh) return;

    const float distance = camera.GetDistanceTo(m_drawState.localToWorld.position);
    int lod = 0;
    if (dc.IsForceLODEnabled()) {
        lod = dc.GetForceLOD();
    } else {
        const float d = camera.GetFOVDistanceTo(m_drawState.worldVisSphere.GetCenter()) / dc.GetLODScale();
        while (lod < kLodCount && d >= mesh->GetLODDistance(lod)) ++lod;
    }
    if (lod < 0 || lod >= kLodCount) return;

    const eMaterialSet* set = m_draw.materialSet.Get();
    if (!set) return;
    const unsigned int cameraFlags = camera.GetFlags();
    if ((cameraFlags & kCameraSpecialViews) && mesh->IsHiddenInSpecialViews()) return;
    if ((cameraFlags & kCameraShownViews) && !mesh->IsShownInSpecialViews()) return;
    const float opacity = GetDrawOpacity();
    if (opacity == 0.0f) return;
    if ((cameraFlags & kCameraCullOption) && !tmpl->GetCullFlagOption()) return;
    const int state = m_draw.meshState;
    if (state < 0 || state >= mesh->GetNumStates()) return;
    // Bones and occluders name nodes by offset: a mesh whose ranges pass its nodes
    // cannot be posed.
    const int nodes = m_draw.nodes.GetSize();
    if (mesh->GetNumBones() > 0 && (mesh->GetFirstBoneNode() < 0 || mesh->GetFirstBoneNode() + mesh->GetNumBones() > nodes))
        return;
    if (mesh->GetNumOccluders(state) > 0 &&
        (mesh->GetFirstOccluderNode() < 0 || mesh->GetFirstOccluderNode() + mesh->GetNumOccluders(state) > nodes))
        return;

    if (mode != 2) {
        const int seen = m_draw.noBoxOcclusion
                             ? dc.IsOccluded(camera, mOCS::Identity(), m_drawState.worldVisSphere)
                             : dc.IsOccluded(camera, m_drawState.localToWorld, mesh->GetBoundingBox());
        if (seen == 0) return;
    }

    const int bones = m_draw.bones.GetSize();
    if (bones > 0 && m_nBoneFrame != eVideo::s_nCurFrame) {
        self->m_nBoneFrame = eVideo::s_nCurFrame;
        mOCS toModel;
        if (GetParent())
            toModel.AffineInverse(m_drawState.localToWorld);
        else
            toModel.Inverse(m_drawState.localToWorld);
        const int first = mesh->GetFirstBoneNode();
        for (int b = 0; b < bones; ++b) {
            mOCS bound, model;
            bound.Xform(mesh->GetBone(b).bindOffset, m_draw.nodes[first + b]);
            model.Xform(bound, toModel);
            self->m_draw.bones[b].Set(model);
        }
    }

    ++eVideo::s_nDynamicModels;

    const bool extras = !(cameraFlags & kCameraSpecialViews);
    const cArray<cHandleT<eMaterial>>& materials = set->m_materials;
    for (int m = 0; m < mesh->GetNumMaterialSlots(); ++m) {
        // A set shorter than the mesh's slots has nothing for the rest.
        const eMaterial* material = m < materials.GetSize() ? materials[m].Get() : nullptr;
        if (!material) continue;
        const bool rigid = mesh->HasObjects(state, m);
        const bool skinned = mesh->HasSkins(state, m);
        const unsigned int index = (static_cast<unsigned int>(lod) << 30) | static_cast<unsigned int>(m);
        auto offer = [&](const eMaterial* mtl, unsigned int sortFlags) {
            if (rigid)
                dc.AddInfo(mtl, kVertexRigid, 1, mtl->GetCullFlags(), sortFlags, this, index, nullptr, distance,
                           opacity, clipMask);
            if (skinned)
                dc.AddInfo(mtl, kVertexSkinned, 1, mtl->GetCullFlags(), sortFlags, this, index, nullptr, distance,
                           opacity, clipMask);
        };
        offer(material, 0);
        if (skinned && NeedsSkinning(state, m, lod))
            SkinVertices(camera, state, m, lod, bones > 0 ? &m_draw.bones[0] : nullptr);
        if (!extras) continue;
        const cArray<cHandleT<eMaterial>>& extra = material->GetExtraMaterials();
        for (int j = 0; j < extra.GetSize(); ++j)
            if (const eMaterial* e = extra[j].Get()) offer(e, static_cast<unsigned int>(j + 1) & 0xF);
    }

    if (cameraFlags & kCameraDiffuseEnv)
        eLightEnvironment::RequestDiffuseEnv(m_drawState.localToWorld.position,
                                             mesh->GetLightingMode() == kLightingDefaultEnv,
                                             &self->m_draw.diffuseEnvironment);
}

// --- Occluders -------------------------------------------------------------------------------------

void eDynamicModel::AddOccluders() { FileOccluders(this); }

void eDynamicModel::RemoveOccluders() {
    if (!m_pWorld) return;
    eOcclusionAABBTree& tree = m_pWorld->GetOccluderTree();
    const eDynamicMesh* mesh = GetMesh();
    if (mesh && mesh->GetNumOccluders() > 0) {
        for (int i = 0; i < mesh->GetNumOccluders(); ++i) {
            const eOcclusionMesh* occluder = mesh->GetOccluder(m_draw.meshState, i);
            if (occluder && occluder->vertices.GetSize() > 0) tree.RemoveObject(eOcclusionAABBObject{this, mesh, i}, true);
        }
        return;
    }
    // The entries compare by model and index alone.
    for (int i = 0; i < kMaxOccluders; ++i) tree.RemoveObject(eOcclusionAABBObject{this, mesh, i}, true);
}

void eDynamicModel::UpdateOccluders() { FileOccluders(this); }

// --- Skins -----------------------------------------------------------------------------------------

void eDynamicModel::SetMaterialSet(int index) {
    const eSkin* skin = m_update.skin.Get();
    unsigned int cull = 0;
    if (skin && index >= 0 && index < skin->GetMaterialSets().GetSize()) {
        m_update.materialSet = skin->GetMaterialSets()[index];
        const eMaterialSet* set = m_update.materialSet.Get();
        const unsigned int flags = set ? set->GetCullFlags() : 0u;
        if (flags) {
            cull = (flags & 0x9) | 0x4;
            const eDynamicMesh* mesh = GetMesh();
            if (mesh && mesh->IsShownInSpecialViews()) cull |= 0x2;
            const eDynamicModelTemplate* tmpl = GetModelTemplate();
            if (tmpl && tmpl->GetCullFlagOption()) cull |= 0x10;
        }
    } else {
        m_update.materialSet = cHandleT<eMaterialSet>();
    }
    SetCullFlags(cull);
    AddToStateChangedList();
}

// A changed set is re-cached by every collider in use; pairs follow on request.
void eDynamicModel::SetSurfaceSet(int index, bool refreshPairs) {
    const eSkin* skin = m_update.skin.Get();
    eSurfacePropertySet* set =
        skin && index >= 0 && index < skin->GetSurfacePropertySets().GetSize() ? skin->GetSurfacePropertySet(index) : nullptr;
    if (set != m_surfaceSet.Get()) {
        m_surfaceSet = cHandleT<eSurfacePropertySet>(set);
        for (int i = 0; i < m_nColliderStates; ++i) m_colliderStates[i].CacheHardSurface();
    }
    if (refreshPairs) UpdateColliderPairs();
}

// Bodies resting on the model may have been held by the old masks: wake them.
void eDynamicModel::SetCollisionMaskSet(int index, bool refreshPairs) {
    const eSkin* skin = m_update.skin.Get();
    eCollisionMaskSet* set =
        skin && index >= 0 && index < skin->GetCollisionMaskSets().GetSize() ? skin->GetCollisionMaskSet(index) : nullptr;
    const eCollisionMaskSet* previous = m_maskSet.Get();
    if (set != previous) {
        m_maskSet = cHandleT<eCollisionMaskSet>(set);
        for (int i = 0; i < m_nColliderStates; ++i) {
            eRigidBodyState& body = m_colliderStates[i];
            body.CacheCollisionMask();
            if (previous && IsActive()) body.WakeUpNearbyObjects();
        }
    }
    if (refreshPairs) UpdateColliderPairs();
}

void eDynamicModel::SetSkin(int skin, int materialSet, int surfaceSet, int maskSet) {
    const eDynamicModelTemplate* tmpl = GetModelTemplate();
    if (tmpl && skin >= 0 && skin < tmpl->GetSkins().GetSize()) {
        const bool unchanged = m_update.skin.Get() == tmpl->GetSkins()[skin].Get() &&
                               surfaceSet == GetSurfaceSetIndex() && maskSet == GetCollisionMaskSetIndex();
        m_update.skin = tmpl->GetSkins()[skin];
        SetMaterialSet(materialSet);
        SetSurfaceSet(surfaceSet, false);
        SetCollisionMaskSet(maskSet, false);
        if (!unchanged) UpdateColliderPairs();
    } else {
        // The cull flags and the colliders' cached values stay.
        m_update.skin = cHandleT<eSkin>();
        m_update.materialSet = cHandleT<eMaterialSet>();
        m_surfaceSet = cHandleT<eSurfacePropertySet>();
        m_maskSet = cHandleT<eCollisionMaskSet>();
        UpdateColliderPairs();
    }
    AddToStateChangedList();
}

void eDynamicModel::SetSkin(cHandleT<eSkin> skin, int materialSet, int surfaceSet, int maskSet) {
    m_update.skin = skin;
    SetMaterialSet(materialSet);
    SetSurfaceSet(surfaceSet, true);
    SetCollisionMaskSet(maskSet, true);
    AddToStateChangedList();
}

int eDynamicModel::GetSkinIndex() const {
    const eDynamicModelTemplate* tmpl = GetModelTemplate();
    return tmpl ? IndexOf(tmpl->GetSkins(), m_update.skin.Get()) : -1;
}

int eDynamicModel::GetMaterialSetIndex() const {
    const eSkin* skin = m_update.skin.Get();
    return skin ? IndexOf(skin->GetMaterialSets(), m_update.materialSet.Get()) : -1;
}

int eDynamicModel::GetSurfaceSetIndex() const {
    const eSkin* skin = m_update.skin.Get();
    return skin ? IndexOf(skin->GetSurfacePropertySets(), m_surfaceSet.Get()) : -1;
}

int eDynamicModel::GetCollisionMaskSetIndex() const {
    const eSkin* skin = m_update.skin.Get();
    return skin ? IndexOf(skin->GetCollisionMaskSets(), m_maskSet.Get()) : -1;
}
