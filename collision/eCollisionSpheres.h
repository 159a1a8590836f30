// The loop every multi-sphere pair routine runs: its spheres one at a time as sphere
// shapes, each into its own answer, stamped and handed on. Internal to the
// narrowphase sources.
#pragma once
#include "collision/eCollisionContactInfo.h"
#include "collision/eMultiSphereShape.h"
#include "collision/eSphereShape.h"

namespace eCollisionSpheres {

// test(i, sphere, sphere's frame, fresh info) collides sphere i and stamps what it
// found; true when it touched, and then its contacts go to the caller's info. True
// when any sphere touched.
template <typename F>
bool EachSphere(const eMultiSphereShape* multi, const mOCS& frame, eCollisionContactInfo* info, F test) {
    bool any = false;
    eSphereShape sphere(nullptr);
    for (int i = 0; i < multi->GetNumSpheres(); ++i) {
        mOCS sphereFrame;
        multi->GetSphereShape(i, frame, &sphere, &sphereFrame);
        eCollisionContactInfo found;
        if (!test(i, sphere, sphereFrame, &found)) continue;
        info->AddContacts(found);
        any = true;
    }
    return any;
}

}  // namespace eCollisionSpheres
