// Collision handlers: a capsule split into spheres.
#include "collision/eCollisionHandler.h"

#include "math/mCapsule.h"
#include "math/mSphere.h"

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
