// Pair routines of the compound shape: the pair's one sub-shape of the compound
// through the ordinary dispatch, its contacts stamped with the sub-shape's index;
// on a miss the compound's bounding box stands for it to find a separating axis.
#include "collision/eBoxShape.h"
#include "collision/eCapsuleShape.h"
#include "collision/eCollision.h"
#include "collision/eCollisionSpheres.h"
#include "collision/eCompoundShape.h"
#include "collision/eConvexHullShape.h"
#include "collision/eMeshShape.h"
#include "collision/eMultiSphereShape.h"
#include "collision/eSphereShape.h"

namespace {

// The pairs name only sub-shapes the compound has; any other index touches nothing.
bool HasSubShape(const eCompoundShape* compound, int i) { return i >= 0 && i < compound->GetNumSubShapes(); }

// The axis, if GJK finds one, that parts the shape from the compound's bounding box.
void StoreBoxAxis(const eShape* a, const eCompoundShape* b, const mOCS& frameA, const mOCS& frameB,
                  eCollisionContactInfo* info) {
    eBoxShape box(nullptr);
    mOCS boxFrame;
    // The box gets a frame of its own, so the query below must use boxFrame, not frameB.
    b->GetBoxShape(frameB, &box, &boxFrame);
    mVec3 axis;
    // When the shape overlaps the box, as it can in a gap between sub-shapes, no axis is set and
    // the caller gets a plain miss.
    if (eCollision::GetSeperationAxis(a, &box, frameA, boxFrame, &axis)) info->SetSeperationAxis(axis);
}

}  // namespace

// Contacts reach info only on a hit. On a miss, any axis the sub-shape test left in found is
// discarded, because it parts the shape from that one sub-shape and not from the whole compound.
bool eCollision::ShapeCompound(const eShape* a, const eCompoundShape* b, int subShape, const mOCS& frameA,
                               const mOCS& frameB, eCollisionContactInfo* info) {
    if (!HasSubShape(b, subShape)) return false;
    mOCS subFrame;
    b->GetSubShapeFrame(subShape, frameB, &subFrame);
    // A separate info is needed because the stamping below rewrites every contact it holds; done
    // on info itself, it would also relabel contacts already there.
    eCollisionContactInfo found;
    if (a->Collide(b->GetSubShape(subShape), 0, 0, frameA, subFrame, &found)) {
        // A is no compound, so its high byte is 0: sub-shape 5 gives the word 0x0005. Only the low
        // byte is kept, so sub-shape 256 would be stamped like sub-shape 0.
        found.SetSubObjectFeature(0, subShape);
        // Contacts that no longer fit are dropped, yet the result is still true: with 30 in info
        // and 4 found, the first two are copied.
        info->AddContacts(found);
        return true;
    }
    StoreBoxAxis(a, b, frameA, frameB, info);
    return false;
}

// Nothing here depends on the box, as a->Collide picks the routine; a change in ShapeCompound
// therefore reaches the box, sphere, capsule and hull pairs alike.
bool eCollision::BoxCompound(const eBoxShape* a, const eCompoundShape* b, int subShape, const mOCS& frameA,
                             const mOCS& frameB, eCollisionContactInfo* info) {
    return ShapeCompound(a, b, subShape, frameA, frameB, info);
}

bool eCollision::SphereCompound(const eSphereShape* a, const eCompoundShape* b, int subShape, const mOCS& frameA,
                                const mOCS& frameB, eCollisionContactInfo* info) {
    return ShapeCompound(a, b, subShape, frameA, frameB, info);
}

bool eCollision::CapsuleCompound(const eCapsuleShape* a, const eCompoundShape* b, int subShape, const mOCS& frameA,
                                 const mOCS& frameB, eCollisionContactInfo* info) {
    return ShapeCompound(a, b, subShape, frameA, frameB, info);
}

bool eCollision::ConvexHullCompound(const eConvexHullShape* a, const eCompoundShape* b, int subShape,
                                    const mOCS& frameA, const mOCS& frameB, eCollisionContactInfo* info) {
    return ShapeCompound(a, b, subShape, frameA, frameB, info);
}

bool eCollision::MultiSphereCompound(const eMultiSphereShape* a, const eCompoundShape* b, int subShape,
                                     const mOCS& frameA, const mOCS& frameB, eCollisionContactInfo* info) {
    if (!HasSubShape(b, subShape)) return false;
    mOCS subFrame;
    // Placed once, since the sub-shape's frame is the same for each sphere.
    b->GetSubShapeFrame(subShape, frameB, &subFrame);
    const eShape* sub = b->GetSubShape(subShape);
    const bool any = eCollisionSpheres::EachSphere(
        a, frameA, info,
        [&](int i, const eSphereShape& sphere, const mOCS& sphereFrame, eCollisionContactInfo* found) {
            if (!sphere.Collide(sub, 0, 0, sphereFrame, subFrame, found)) return false;
            // Sphere 2 against sub-shape 5 is stamped 0x0205, which keeps contacts of different
            // spheres apart.
            found->SetSubObjectFeature(i, subShape);
            return true;
        });
    if (any) return true;
    // The whole multi-sphere, as its capsule, against the whole compound.
    eCapsuleShape capsule(nullptr);
    capsule.SetRadius(a->GetRadius());
    capsule.SetHalfLength(a->GetHalfLength());
    // The capsule is placed with the multi-sphere's own frame, so both must share the same centre
    // and long axis.
    StoreBoxAxis(&capsule, b, frameA, frameB, info);
    return false;
}

bool eCollision::CompoundCompound(const eCompoundShape* a, const eCompoundShape* b, int subShapeA, int subShapeB,
                                  const mOCS& frameA, const mOCS& frameB, eCollisionContactInfo* info) {
    // Both indices are checked before either is used to fetch a frame or a shape.
    if (!HasSubShape(a, subShapeA) || !HasSubShape(b, subShapeB)) return false;
    mOCS subFrameA, subFrameB;
    a->GetSubShapeFrame(subShapeA, frameA, &subFrameA);
    b->GetSubShapeFrame(subShapeB, frameB, &subFrameB);
    eCollisionContactInfo found;
    if (a->GetSubShape(subShapeA)->Collide(b->GetSubShape(subShapeB), 0, 0, subFrameA, subFrameB, &found)) {
        // Sub-shapes 3 and 7 give 0x0307; swapping the arguments would name the wrong compound's
        // parts.
        found.SetSubObjectFeature(subShapeA, subShapeB);
        info->AddContacts(found);
        return true;
    }
    eBoxShape boxA(nullptr);
    mOCS boxFrameA;
    a->GetBoxShape(frameA, &boxA, &boxFrameA);
    // StoreBoxAxis boxes B itself, so this is box against box, with A's box in boxFrameA.
    StoreBoxAxis(&boxA, b, boxFrameA, frameB, info);
    return false;
}

// Unlike the other pairs, a miss here stores no axis.
bool eCollision::CompoundMesh(const eCompoundShape* a, const eMeshShape* b, int subShape, int triList,
                              const mOCS& frameA, const mOCS& frameB, eCollisionContactInfo* info) {
    if (!HasSubShape(a, subShape)) return false;
    mOCS subFrame;
    a->GetSubShapeFrame(subShape, frameA, &subFrame);
    eCollisionContactInfo found;
    // The tri list goes in the second shape's index place, as the mesh is second here.
    if (!a->GetSubShape(subShape)->Collide(b, 0, triList, subFrame, frameB, &found)) return false;
    // Sets the high byte alone, so whatever the mesh routine put in B's low byte survives: 0x0004
    // with sub-shape 2 becomes 0x0204.
    found.SetSubObjectFeatureA(subShape);
    info->AddContacts(found);
    return true;
}
