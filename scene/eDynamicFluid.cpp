// Dynamic fluids: registration, the volume built from the template, the ring of
// active fluids and the wake box of a moved fluid.
#include "scene/eDynamicFluid.h"

#include "core/cReadBlock.h"
#include "math/mBox.h"
#include "scene/eBspTree.h"
#include "scene/eDynamicFluidTemplate.h"
#include "scene/eFluidVolume.h"
#include "scene/eSceneHooks.h"

cDEFINE_TYPE(eDynamicFluid, eDynamicGeom, 601, "Dynamic Fluid", nullptr, nullptr, 16, 0);

eDynamicFluid* eDynamicFluid::s_pFirstDynamicFluid = nullptr;

namespace {

// The hull's 12 triangles over the box's corners (corner bit 2 max x, bit 1 max y,
// bit 0 max z).
constexpr unsigned short kHullIndices[36] = {5, 1, 0, 4, 5, 0, 3, 7, 6, 2, 3, 6, 1, 3, 2, 0, 1, 2,
                                             7, 5, 4, 6, 7, 4, 7, 3, 1, 5, 7, 1, 2, 6, 4, 0, 2, 4};

// The box of half sizes h about the origin.
mBox HalfBox(const mVec3& h) { return mBox(-h, h); }

mVec3 HalfSizes(const eDynamicFluidTemplate& t) {
    return mVec3(0.5f * t.GetWidth(), 0.5f * t.GetLength(), 0.5f * t.GetHeight());
}

// Six planes facing out of the box, each node's back leading to the next and the
// last back ending outside: a point is in the fluid when it is behind all six.
void SetBoxPlanes(eBspTree* tree, const mVec3& h) {
    cArray<eBspNode>& nodes = tree->GetNodes();
    cArray<mPlane>& planes = tree->GetPlanes();
    if (!nodes.SetSize(6, eBspNode()) || !planes.SetSize(6, mPlane())) {
        // A pool out of room leaves no half-built tree to walk.
        nodes.SetSize(0, eBspNode());
        planes.SetSize(0, mPlane());
        return;
    }
    for (int i = 0; i < 6; ++i) {
        nodes[i].plane = static_cast<unsigned short>(i);
        nodes[i].back = i < 5 ? static_cast<unsigned short>(i + 1) : eBspNode::kOutside;
        nodes[i].front = eBspNode::kInside;
    }
    planes[0].Set(mVec3(0, 0, 1), h.z);
    planes[1].Set(mVec3(0, 0, -1), h.z);
    planes[2].Set(mVec3(1, 0, 0), h.x);
    planes[3].Set(mVec3(-1, 0, 0), h.x);
    planes[4].Set(mVec3(0, 1, 0), h.y);
    planes[5].Set(mVec3(0, -1, 0), h.y);
}

}  // namespace

eDynamicFluid::eDynamicFluid(cBase* owner) : eDynamicGeom(owner) {}

eDynamicFluid::~eDynamicFluid() {
    cRingRemove(s_pFirstDynamicFluid, this, &FluidLinks);
    delete m_pFluidVolume;
}

bool eDynamicFluid::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 1);
    if (block.GetVersion() != 1 || !eDynamicGeom::Read(file, pool)) {
        block.Skip();
        return false;
    }
    return !block.IsDamaged();
}

const eDynamicFluidTemplate* eDynamicFluid::GetFluidTemplate() const {
    return dcast<const eDynamicFluidTemplate*>(GetTemplate());
}

void eDynamicFluid::Reset(cMemPool* pool, bool dirty) {
    eGeom::Reset(pool, dirty);
    if (dirty) DirtyUpdateFlag(kUpdateAll);
    SetCullFlags(1);
    // The ring links stay as they are: a fluid is linked exactly while it is active,
    // and clearing the links of a linked one would leave its neighbours pointing at it.
    const eDynamicFluidTemplate* tmpl = GetFluidTemplate();
    if (!tmpl) {
        SetVisVolume(mVec3(0, 0, 0), -1.0f);
        delete m_pFluidVolume;
        m_pFluidVolume = nullptr;
        return;
    }
    if (!m_pFluidVolume) m_pFluidVolume = static_cast<eFluidVolume*>(eFluidVolume::New(pool, this));
    const mVec3 h = HalfSizes(*tmpl);
    SetVisVolume(mVec3(0, 0, 0), h.Length());
    if (!m_pFluidVolume) return;
    m_pFluidVolume->SetDensityScale(tmpl->GetDensity());
    m_pFluidVolume->SetDrag(tmpl->GetDrag());
    eBspTree* tree = m_pFluidVolume->GetVolume();
    if (!tree) {
        tree = static_cast<eBspTree*>(eBspTree::New(pool, this));
        if (!tree) return;
        m_pFluidVolume->SetVolume(tree);
    }
    // Planes of a tree kept from an earlier reset follow the template's size too.
    SetBoxPlanes(tree, h);
    mVec3 corners[8];
    HalfBox(h).GetCorners(corners);
    tree->SetHullData(8, corners, 36, kHullIndices, kHullFlags);
}

void eDynamicFluid::AssignCopy(const cBase* source) {
    const eDynamicFluid* s = dcast<const eDynamicFluid*>(source);
    if (!s || s == this) return;
    cRingRemove(s_pFirstDynamicFluid, this, &FluidLinks);
    eDynamicGeom::operator=(*s);
    delete m_pFluidVolume;
    m_pFluidVolume = nullptr;
}

void eDynamicFluid::SetGeomFlagsOnOff(unsigned int on, unsigned int off) {
    const bool wasActive = IsActive();
    eDynamicGeom::SetGeomFlagsOnOff(on, off);
    if (IsActive() == wasActive) return;
    if (IsActive())
        cRingAdd(s_pFirstDynamicFluid, this, &FluidLinks);
    else
        cRingRemove(s_pFirstDynamicFluid, this, &FluidLinks);
}

void eDynamicFluid::Cull(eDrawContext&, const eCamera&, unsigned int, const eViewport&, const mFrustum&, unsigned int,
                         unsigned int) const {}

void eDynamicFluid::Draw(eDrawContext&, const eCamera&, const eDrawContext::eInfo&,
                         const eDrawContext::eState&) const {}

void eDynamicFluid::Update(cTimeValue time, cTimeValue dt) {
    const bool moved = (GetUpdateFlags() & kUpdateLocalToParent) != 0;
    eDynamicGeom::Update(time, dt);
    const eDynamicFluidTemplate* tmpl = GetFluidTemplate();
    if (!moved || !tmpl) return;
    mBox box;
    box.Xform(HalfBox(HalfSizes(*tmpl)), GetLocalToWorld());
    AddWakeBox(box);
}

bool eDynamicFluid::Contains(const mVec3& point) const {
    const eBspTree* tree = m_pFluidVolume ? m_pFluidVolume->GetVolume() : nullptr;
    if (!tree || tree->IsEmpty()) return false;
    mVec3 local;
    local.XformInv(point, GetLocalToWorld());
    return !tree->Contains(local);
}

void eDynamicFluid::AddWakeBox(const mBox& box) {
    if (eSceneHooks::s_fluidWakeBox) eSceneHooks::s_fluidWakeBox(box);
}
