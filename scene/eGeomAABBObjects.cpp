// Boxes of the scene's tree records.
#include "scene/eGeomAABBObjects.h"

// Bounds a geom for the tree, falling back to a tiny box about its position while its placement is
// empty.
void eVisibleGeomAABBObject::GetAABB(mBox* box) const {
    const eGeom::eGeomDrawState& d = geom->GetDrawState();
    if (!d.placement.IsEmpty()) {
        box->Surround(d.placement);
        return;
    }
    const mVec3& p = d.localToWorld.position;
    box->Set(p, p);
    box->Grow(mVec3(0.01f, 0.01f, 0.01f));
}
