// Pair routines of the multi-sphere shape: its spheres, one at a time, as sphere
// shapes against the other shape, each sphere's contacts stamped with its index.
#include "collision/eCapsuleShape.h"
#include "collision/eCollision.h"
#include "collision/eCollisionSpheres.h"
#include "collision/eConvexHullShape.h"
#include "collision/eMultiSphereShape.h"
#include "collision/eSphereShape.h"

using eCollisionSpheres::EachSphere;

// The box goes first into BoxSphere, matching this pair's order, so the normals already point from
// the box to the sphere and need no turning.
bool eCollision::BoxMultiSphere(const eBoxShape* a, const eMultiSphereShape* b, const mOCS& frameA,
                                const mOCS& frameB, eCollisionContactInfo* info) {
    return EachSphere(b, frameB, info,
                      [&](int i, const eSphereShape& sphere, const mOCS& sphereFrame, eCollisionContactInfo* found) {
                          if (!BoxSphere(a, &sphere, frameA, sphereFrame, found)) return false;
                          // The multi-sphere is the second shape here, so its sphere index goes in
                          // the second slot; the box side is stamped 0.
                          found->SetSubObjectFeature(0, i);
                          return true;
                      });
}

bool eCollision::SphereMultiSphere(const eSphereShape* a, const eMultiSphereShape* b, const mOCS& frameA,
                                   const mOCS& frameB, eCollisionContactInfo* info) {
    return EachSphere(b, frameB, info,
                      [&](int i, const eSphereShape& sphere, const mOCS& sphereFrame, eCollisionContactInfo* found) {
                          // The sphere's own overload: sphere i first, then turned.
                          if (!SphereSphere(&sphere, a, sphereFrame, frameA, found)) return false;
                          // SphereSphere made the normals point from sphere i towards a; callers
                          // expect them from a towards b. With a at x = 0 and sphere i at x = 3,
                          // the test yields -X, which this turns to +X.
                          found->NegateNormals();
                          found->SetSubObjectFeature(0, i);
                          return true;
                      });
}

// Takes a first shape of unspecified type: the sphere's own Collide picks the routine, which puts
// the sphere first.
bool eCollision::ShapeMultiSphere(const eShape* a, const eMultiSphereShape* b, const mOCS& frameA,
                                  const mOCS& frameB, eCollisionContactInfo* info) {
    return EachSphere(b, frameB, info,
                      [&](int i, const eSphereShape& sphere, const mOCS& sphereFrame, eCollisionContactInfo* found) {
                          if (!sphere.Collide(a, 0, 0, sphereFrame, frameA, found)) return false;
                          found->SetSubObjectFeature(0, i);
                          // Needed because sphere and a were passed in reverse order; without it
                          // the normals would point from the sphere to a.
                          found->NegateNormals();
                          return true;
                      });
}

// The multi-sphere is already the first shape, so the normals stand as SphereCapsule leaves them.
bool eCollision::MultiSphereCapsule(const eMultiSphereShape* a, const eCapsuleShape* b, const mOCS& frameA,
                                    const mOCS& frameB, eCollisionContactInfo* info) {
    return EachSphere(a, frameA, info,
                      [&](int i, const eSphereShape& sphere, const mOCS& sphereFrame, eCollisionContactInfo* found) {
                          if (!SphereCapsule(&sphere, b, sphereFrame, frameB, found)) return false;
                          // Only A's side is stamped, since the spheres belong to the first shape.
                          found->SetSubObjectFeatureA(i);
                          return true;
                      });
}

// Same order and stamping as the capsule pair, with the hull as second shape.
bool eCollision::MultiSphereConvexHull(const eMultiSphereShape* a, const eConvexHullShape* b, const mOCS& frameA,
                                       const mOCS& frameB, eCollisionContactInfo* info) {
    return EachSphere(a, frameA, info,
                      [&](int i, const eSphereShape& sphere, const mOCS& sphereFrame, eCollisionContactInfo* found) {
                          if (!SphereConvexHull(&sphere, b, sphereFrame, frameB, found)) return false;
                          found->SetSubObjectFeatureA(i);
                          return true;
                      });
}

// Tests every sphere of a against every sphere of b with no early exit: 3 against 2 makes 6 tests.
// If either has no spheres the result is false.
bool eCollision::MultiSphereMultiSphere(const eMultiSphereShape* a, const eMultiSphereShape* b, const mOCS& frameA,
                                        const mOCS& frameB, eCollisionContactInfo* info) {
    bool any = false;
    // Scratch shapes, refilled by GetSphereShape for each sphere.
    eSphereShape sphereA(nullptr), sphereB(nullptr);
    for (int i = 0; i < a->GetNumSpheres(); ++i) {
        mOCS frameI;
        a->GetSphereShape(i, frameA, &sphereA, &frameI);
        for (int j = 0; j < b->GetNumSpheres(); ++j) {
            mOCS frameJ;
            b->GetSphereShape(j, frameB, &sphereB, &frameJ);
            // Fresh for each pair, so turning and stamping touch only this pair's contacts, and
            // the separating axis of a pair that misses never reaches info: it parts two spheres,
            // not the whole shapes.
            eCollisionContactInfo found;
            // Sphere i's overload with sphere j: sphere j first, then turned.
            if (!SphereSphere(&sphereB, &sphereA, frameJ, frameI, &found)) continue;
            found.NegateNormals();
            found.SetSubObjectFeature(i, j);
            // Must come last: contacts are merged already turned and stamped.
            info->AddContacts(found);
            any = true;
        }
    }
    return any;
}
