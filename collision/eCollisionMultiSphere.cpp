// Pair routines of the multi-sphere shape: its spheres, one at a time, as sphere
// shapes against the other shape.
#include "collision/eCollision.h"
#include "collision/eMultiSphereShape.h"
#include "collision/eSphereShape.h"

bool eCollision::ShapeMultiSphere(const eShape* a, const eMultiSphereShape* b, const mOCS& frameA,
                                  const mOCS& frameB, eCollisionContactInfo* info) {
    bool any = false;
    eSphereShape sphere(nullptr);
    for (int i = 0; i < b->GetNumSpheres(); ++i) {
        const mSphere& s = b->GetSphere(i);
        sphere.SetRadius(s.radius);
        mOCS frame = frameB;
        frame.position.Xform(s.GetCenter(), frameB);
        eCollisionContactInfo found;
        if (!sphere.Collide(a, 0, 0, frame, frameA, &found)) continue;
        found.SetSubObjectFeature(0, i);
        found.NegateNormals();
        for (int k = 0; k < found.GetNumContacts(); ++k) info->AddContact(found.GetContact(k));
        any = true;
    }
    return any;
}
