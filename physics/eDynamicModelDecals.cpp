// How decals reach dynamic models: the model unit's answers to the decal system,
// installed before the program's entry point. A model takes its decals with it when
// it goes (its destructor invalidates them).
#include "effects/eDecalSystem.h"
#include "physics/eDynamicModel.h"
#include "physics/eDynamicModelTemplate.h"

namespace {

class eModelDecalSurfaces : public eDecalDynamicSurfaces {
public:
    bool IsDynamicModel(const eGeom* geom) const override {
        return geom && geom->IsExactlyA(eDynamicModel::Type());
    }
    void GetColliderToWorld(const eGeom* model, int collider, mOCS* out) const override {
        static_cast<const eDynamicModel*>(model)->GetColliderToWorld(collider, out);
    }
    bool RefusesDecals(const eGeom* model) const override {
        const eDynamicModelTemplate* t = static_cast<const eDynamicModel*>(model)->GetModelTemplate();
        return !t || t->GetReservedFlag();
    }
};

const eModelDecalSurfaces s_modelDecalSurfaces;

struct eModelDecalHookInstall {
    eModelDecalHookInstall() { eDecalSystem::s_pDynamicSurfaces = &s_modelDecalSurfaces; }
};
const eModelDecalHookInstall s_modelDecalHookInstall;

}  // namespace
