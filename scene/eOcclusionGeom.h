// The occlusion geom: the static geom owned by the renderer configuration that
// queues the drawing of the occluders' triangles with the occlusion material.
#pragma once
#include "math/mFrustum.h"
#include "scene/eGeom.h"

class eOcclusionGeom : public eStaticGeom {
    cDECLARE_TYPE(eOcclusionGeom)

    explicit eOcclusionGeom(cBase* owner);
    ~eOcclusionGeom() override;
    // The static geom and the frustum of the last cull.
    void AssignCopy(const cBase* source) override;
    // Version 1 around the static geom's block.
    bool Read(cFile& file, cMemPool* pool) override;

    // With the configuration's occlusion material: one draw info with it, and the
    // frustum kept for the draw.
    void Cull(eDrawContext& dc, const eCamera& camera, unsigned int cullId, const eViewport& viewport,
              const mFrustum& frustum, unsigned int clipMask, unsigned int visibility) const override;
    // The occluders inside the kept frustum, unsorted.
    void Draw(eDrawContext& dc, const eCamera& camera, const eDrawContext::eInfo& info,
              const eDrawContext::eState& state) const override;

    const mFrustum& GetCullFrustum() const { return m_cullFrustum; }

private:
    mutable mFrustum m_cullFrustum;
};
