// Geom kinds for tests: a static and a dynamic geom and their templates. Culling
// and drawing run hooks the test installs, and every draw is logged.
#pragma once
#include <functional>
#include <vector>

#include "core/cArray.h"
#include "render/eDrawContext.h"
#include "render/eOcclusionMesh.h"
#include "scene/eGeom.h"
#include "scene/eGeomTemplate.h"
#include "scene/eMesh.h"
#include "tests/support/Frames.h"

namespace fixture {

// One call of a test geom's Draw.
struct GeomDraw {
    const eGeom* geom;
    unsigned int index;
    unsigned int changeFlags;
    int scissor;
};

// What test geoms do when culled, sub-culled and drawn; cleared by Reset.
struct GeomHooks {
    std::function<void(const eGeom& geom, eDrawContext& dc, const eCamera& camera, unsigned int cullId,
                       unsigned int clipMask, unsigned int visibility)>
        cull;
    std::function<void(const eGeom& geom, eDrawContext& dc, const eCamera& camera, int user2, unsigned int user)>
        subCull;
    std::function<void(const eGeom& geom, eDrawContext& dc, const eCamera& camera, const eDrawContext::eInfo& info)>
        draw;
    std::vector<GeomDraw> draws;
    int resets = 0;

    void Reset() { *this = GeomHooks(); }
};
GeomHooks& Hooks();

// Appends to an engine array.
template <typename T>
void Push(cArray<T>& array, const T& value) {
    array.InsertAt(array.GetSize(), value);
}

}  // namespace fixture

class tStaticGeom : public eStaticGeom {
    cDECLARE_TYPE(tStaticGeom)
    explicit tStaticGeom(cBase* owner) : eStaticGeom(owner) {}
    void AssignCopy(const cBase* source) override;
    void Reset(cMemPool* pool, bool flag) override;
    void Cull(eDrawContext& dc, const eCamera& camera, unsigned int cullId, const eViewport& viewport,
              const mFrustum& frustum, unsigned int clipMask, unsigned int visibility) const override;
    void SubCull(eDrawContext& dc, const eCamera& camera, unsigned int cullId, int user2, const eViewport& viewport,
                 const mFrustum& frustum, unsigned int user) const override;
    void Draw(eDrawContext& dc, const eCamera& camera, const eDrawContext::eInfo& info,
              const eDrawContext::eState& state) const override;
};

class tDynamicGeom : public eDynamicGeom {
    cDECLARE_TYPE(tDynamicGeom)
    explicit tDynamicGeom(cBase* owner) : eDynamicGeom(owner) {}
    void AssignCopy(const cBase* source) override;
    void Reset(cMemPool* pool, bool flag) override;
    void Update(cTimeValue time, cTimeValue dt) override { eDynamicGeom::Update(time, dt); }
    void Cull(eDrawContext& dc, const eCamera& camera, unsigned int cullId, const eViewport& viewport,
              const mFrustum& frustum, unsigned int clipMask, unsigned int visibility) const override;
    void Draw(eDrawContext& dc, const eCamera& camera, const eDrawContext::eInfo& info,
              const eDrawContext::eState& state) const override;
};

class tStaticGeomTemplate : public eStaticGeomTemplate {
    cDECLARE_TYPE(tStaticGeomTemplate)
    explicit tStaticGeomTemplate(cBase* owner) : eStaticGeomTemplate(owner) {}
    void AssignCopy(const cBase* source) override;
    const cType* GetInstanceType() const override { return tStaticGeom::Type(); }
};

class tDynamicGeomTemplate : public eDynamicGeomTemplate {
    cDECLARE_TYPE(tDynamicGeomTemplate)
    explicit tDynamicGeomTemplate(cBase* owner) : eDynamicGeomTemplate(owner) {}
    void AssignCopy(const cBase* source) override;
    const cType* GetInstanceType() const override { return tDynamicGeom::Type(); }
};

// A static test geom with one occluder, placed by the geom's draw-state transform;
// Register makes the occlusion code draw it.
class tOccluderGeom : public tStaticGeom {
    cDECLARE_TYPE(tOccluderGeom)
    explicit tOccluderGeom(cBase* owner) : tStaticGeom(owner) {}
    void GetOccluderVolume(int index, mBox* box) const override;
    static void Register();
    static void Unregister();

    eOcclusionMesh occluder;
};

// A mesh for the occluder records to name.
class tMesh : public eMesh {
    cDECLARE_TYPE(tMesh)
    explicit tMesh(cBase* owner) : eMesh(owner) {}
    void AssignCopy(const cBase*) override {}
};

namespace fixture {

// A square of half size s in the plane y = 0 facing -y (a camera at the origin
// looking along +y sees its front; `back` turns it away), as a strip and as an
// indexed list.
void MakeSquareOccluder(eOcclusionMesh* mesh, float s, bool back = false);

}  // namespace fixture
