// Buoyancy and drag of a body shape in a fluid volume.
#include "physics/eFluidForces.h"

#include "collision/eDragAreaUtil.h"
#include "collision/eShape.h"
#include "math/mPlane.h"
#include "physics/ePhysicsController.h"
#include "physics/eRigidBodyState.h"
#include "scene/eBspTree.h"

bool eFluidForces::Add(ePhysicsController* controller, int index, const eRigidBodyState& body,
                       const mOCS& fluidToWorld, const eFluidVolume* fluid, const mOCS& bodyPose,
                       const mVec3& gravity, const eShape* shape, float gravityScale, float dt) {
    const eBspTree* tree = fluid ? fluid->GetVolume() : nullptr;
    if (!tree || !shape) return false;
    mPlane surface;
    if (tree->Contains(fluidToWorld, shape, bodyPose, &surface) == eBspTree::kFront) return false;

    eDragAreaUtil drag;
    drag.SetFrame(bodyPose);
    float submerged = 0.0f;
    mVec3 centre = bodyPose.position;
    shape->GetVolumeUnderPlane(&drag, surface, bodyPose, &submerged, &centre);
    if (submerged <= 0.0f) return false;
    // In the fluid, but nothing of the simulation moves it.
    if (!body.GetsPhysicsIntegration()) return true;
    // A shape without a volume has no density to float by.
    if (shape->GetVolume() <= 0.0f) return true;

    const float density =
        shape->GetBuoyancyScale() * fluid->GetDensityScale() * shape->GetMass() / shape->GetVolume();
    mVec3 v;
    controller->GetVelocity(index, centre, &v);
    const float speed = v.Length();
    // At rest there is no direction of motion: no surface push and no drag.
    mVec3 dir(0.0f, 0.0f, 0.0f);
    float area = 0.0f;
    if (speed > 0.0f) {
        dir = v * (1.0f / speed);
        area = drag.ComputeDrag(dir);
    }

    const float b = -(submerged * density) * gravityScale;
    mVec3 impulse = gravity * (b * dt);
    mVec3 down = gravity;
    down.Normalize();
    const mVec3 n = surface.GetNormal();
    if (mAbs(-down.Dot(n) - 1.0f) > kLevelTolerance) {
        // Under a tilted surface the fluid pushes along the slope.
        mVec3 along;
        along.Cross(-down, n);
        along.Normalize();
        mVec3 slope;
        slope.Cross(along, -down);
        impulse = impulse + slope * (area * b * b * b * b * (1.0f + down.Dot(n)) * dt);
    }
    controller->ApplyPositionedImpulse(index, centre, impulse);

    // The drag never exceeds the impulse that stops the body.
    const float d = mMax(-density * (shape->GetFluidDrag() + fluid->GetDrag()) * speed * speed * area * dt,
                         -speed * shape->GetMass());
    controller->ApplyPositionedImpulse(index, centre, dir * d);
    return true;
}
