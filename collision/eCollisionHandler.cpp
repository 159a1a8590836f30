// Collision handlers: a capsule split into spheres, and the walk over the cull bins.
#include "collision/eCollisionHandler.h"

#include "collision/eCollisionInfo.h"
#include "math/mCapsule.h"
#include "math/mSphere.h"
#include "scene/eGeom.h"

namespace {

// Where a dynamic piece's collider lies: a model's collider body's frame; for other
// geoms the frame the cull recorded with the piece.
mOCS ColliderToWorld(const eCollisionInfo& info) {
    mOCS frame = info.shapeToWorld;
    if (info.geom) info.geom->GetColliderToWorld(info.colliderIndex, &frame);
    return frame;
}

}  // namespace

void eCollisionHandler::ConfigureMultiSpheres(const mCapsule& capsule, int* count, mSphere* spheres, int max) {
    mVec3 axis = capsule.B - capsule.A;
    const float length = axis.Normalize();
    const float diameter = 2.0f * capsule.radius;
    int n;
    if (diameter == 0.0f) {
        // No size to space spheres by: a capsule that is a bare segment takes all it may.
        n = length > 0.0f ? max : 2;
    } else {
        // Compared before dividing and converting, so a long capsule of a tiny radius
        // can overflow neither.
        const float span = 0.6f * diameter;
        const float whole = length + diameter;
        if (whole >= static_cast<float>(max) * span)
            n = max;
        else if (whole >= 3.0f * span)
            n = static_cast<int>(whole / span);
        else
            n = 2;
    }
    if (n <= 2)
        n = 2;
    else if (n >= max)
        n = max;
    // Never more than the caller has room for.
    if (n > max) n = max > 0 ? max : 0;
    const float step = n > 1 ? length / static_cast<float>(n - 1) : 0.0f;
    for (int i = 0; i < n; ++i) {
        mVec3 centre;
        centre.AddScaled(capsule.A, axis, step * static_cast<float>(i));
        spheres[i].Set(centre, capsule.radius);
    }
    *count = n;
}

void eCollisionHandler::ProcessAllCollisions() {
    const eCollisionCullBins* bins = m_pCullBins;
    if (!bins) return;
    if (!(m_nFlags & kSkipStatic)) {
        const eGeom* previous = nullptr;
        for (int i = 0; i < bins->GetNumStatic(); ++i) {
            const eCollisionInfo& info = bins->GetStatic(i);
            if (i == 0 || info.geom != previous) {
                SetLocalToWorld(info.geom->GetLocalToWorld());
                previous = info.geom;
            }
            ProcessCollision(info);
        }
    }
    if (!(m_nFlags & kSkipDynamic)) {
        const eGeom* previous = nullptr;
        int previousCollider = -1;
        for (int i = 0; i < bins->GetNumDynamic(); ++i) {
            const eCollisionInfo& info = bins->GetDynamic(i);
            if (IsDynamicGeomIgnored(dcast<const eDynamicGeom*>(info.geom))) continue;
            if (info.geom != previous || info.colliderIndex != previousCollider) {
                SetLocalToWorld(ColliderToWorld(info));
                previous = info.geom;
                previousCollider = info.colliderIndex;
            }
            ProcessCollision(info);
        }
    }
}
