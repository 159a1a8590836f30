// The renderer configuration's own geoms, made, reset and deleted for it: the sun
// lights from their templates, the decal system and the occlusion geom. Installed
// in the render hooks before the program's entry point.
#include "effects/eDecalSystem.h"
#include "effects/eLight.h"
#include "effects/eSunLight.h"
#include "render/eRenderHooks.h"
#include "scene/eGeomTemplate.h"
#include "scene/eOcclusionGeom.h"

namespace {

template <typename T>
T* MakeGeom(cMemPool* pool, cBase* owner) {
    void* p = cMemPool::AllocFrom(pool, sizeof(T), 16, __FILE__, __LINE__);
    return p ? ::new (p) T(owner) : nullptr;
}

void ResetSunLight(cMemPool* pool, cBase* owner, const cHandleT<eGeomTemplate>& handle, bool last,
                   eSunLight** slot) {
    const eGeomTemplate* tmpl = handle.Get();
    eSunLight*& light = *slot;
    if (!tmpl || (light && light->eGeom::GetTemplate() != tmpl)) {
        delete light;
        light = nullptr;
    }
    if (!light && tmpl) {
        eGeom* made = nullptr;
        eGeomTemplate::CreateAndResetInstance(pool, owner, tmpl, &made);
        light = dcast<eSunLight*>(made);
        // A sun template whose instances are no sun lights gives none.
        if (!light) delete made;
    }
    if (light) {
        light->SetBlendMode(eSunLight::kSunBlendMode);
        if (last) light->SetCascadeBlend(true);
    }
}

void CreateDecalsAndOcclusion(cMemPool* pool, cBase* owner, eDecalSystem** decals, eOcclusionGeom** occlusion) {
    // A failed allocation leaves the slot empty; the next reset tries again.
    if (!*decals) *decals = MakeGeom<eDecalSystem>(pool, owner);
    if (!*occlusion) *occlusion = MakeGeom<eOcclusionGeom>(pool, owner);
    if (*decals) (*decals)->Reset(pool, true);
}

void DeleteSunLight(eSunLight* light) { delete light; }
void DeleteDecalSystem(eDecalSystem* decals) { delete decals; }
void DeleteOcclusionGeom(eOcclusionGeom* occlusion) { delete occlusion; }

const bool s_configGeomHooksInstalled = [] {
    eRenderHooks::s_resetSunLight = &ResetSunLight;
    eRenderHooks::s_createDecalsAndOcclusion = &CreateDecalsAndOcclusion;
    eRenderHooks::s_deleteSunLight = &DeleteSunLight;
    eRenderHooks::s_deleteDecalSystem = &DeleteDecalSystem;
    eRenderHooks::s_deleteOcclusionGeom = &DeleteOcclusionGeom;
    return true;
}();

}  // namespace
