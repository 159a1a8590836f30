// Dynamic fluids: invisible dynamic geoms that mark a box of water or the like.
// Each owns a fluid volume (the box as a BSP volume with its hull, density and
// drag) and stands, while active, in the ring of active fluids that buoyancy walks.
// Moving one wakes the sleeping bodies in its box.
#pragma once
#include "scene/eGeom.h"

class eDynamicFluidTemplate;
class eFluidVolume;
struct mBox;

class eDynamicFluid : public eDynamicGeom {
    cDECLARE_TYPE(eDynamicFluid)

    // The hull's tag.
    static constexpr unsigned int kHullFlags = 0x800000FFu;

    explicit eDynamicFluid(cBase* owner);
    // Leaves the ring and deletes the volume.
    ~eDynamicFluid() override;

    // Version 1 exactly around the dynamic geom's block.
    bool Read(cFile& file, cMemPool* pool) override;
    // Builds the volume from the template: its six planes, hull, density and drag;
    // the visibility sphere holds the box. Without a template there is no volume.
    void Reset(cMemPool* pool, bool dirty) override;
    // The dynamic-geom fields. The copy has no volume (the source's is the
    // source's) and is not in the ring until it is activated.
    void AssignCopy(const cBase* source) override;
    // Joins the ring when it becomes active, leaves it when it stops being active.
    void SetGeomFlagsOnOff(unsigned int on, unsigned int off) override;
    void Cull(eDrawContext& dc, const eCamera& camera, unsigned int cullId, const eViewport& viewport,
              const mFrustum& frustum, unsigned int clipMask, unsigned int visibility) const override;
    void Draw(eDrawContext& dc, const eCamera& camera, const eDrawContext::eInfo& info,
              const eDrawContext::eState& state) const override;
    // The dynamic-geom update; after a move, the box in the world wakes what sleeps
    // in it.
    void Update(cTimeValue time, cTimeValue dt) override;

    const eDynamicFluidTemplate* GetFluidTemplate() const;
    eFluidVolume* GetFluidVolume() const { return m_pFluidVolume; }
    // Whether the point, in world space, lies in the fluid (the back of every plane).
    bool Contains(const mVec3& point) const;

    // The ring of active fluids.
    static eDynamicFluid* s_pFirstDynamicFluid;
    eDynamicFluid* GetNextFluid() const { return m_pNextFluid; }
    eDynamicFluid* GetPrevFluid() const { return m_pPrevFluid; }
    bool IsInFluidRing() const { return m_pNextFluid && m_pPrevFluid; }

private:
    static cRingLinks<eDynamicFluid> FluidLinks(eDynamicFluid* f) { return {f->m_pPrevFluid, f->m_pNextFluid}; }
    // Hands the box to the physics world through its hook.
    static void AddWakeBox(const mBox& box);

    eFluidVolume* m_pFluidVolume = nullptr;
    eDynamicFluid* m_pNextFluid = nullptr;
    eDynamicFluid* m_pPrevFluid = nullptr;
};
