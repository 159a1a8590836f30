// The cast box: made, bound to its body, kept beside the followed body, taken down.
#include "physics/eCastBox.h"

#include "collision/eBoxShape.h"
#include "core/cName.h"
#include "physics/eBroadphase.h"
#include "physics/ePhysics.h"
#include "physics/ePhysicsController.h"
#include "physics/eRigidBodyState.h"
#include "physics/eDynamicModel.h"

namespace eCastBox {

eBoxShape* CreateShape(eDynamicModel* model, const eDesc& desc) {
    eBoxShape* box = static_cast<eBoxShape*>(eBoxShape::New(&ePhysics::s_physicsPool, model));
    if (!box) return nullptr;
    box->SetHalfExtents(desc.halfExtents);
    box->SetBasicShapeProperties(desc.shapeOffset, cName("Helper"), 0.0f, mVec3(0.0f, 0.0f, 0.0f),
                                 desc.surfaceIndex, 0);
    box->SetMeshStateProperties(-1, -1);
    box->FinishShape(true, 1.0f);
    return box;
}

void InitBody(eRigidBodyState* castBody, eBoxShape* shape, eDynamicModel* model, ePhysicsController* controller,
              const eRigidBodyState& followed, const mOCS& bodyOffset, bool sleeping, bool hitSoft) {
    castBody->SetShape(shape);
    castBody->SetGeom(model);
    castBody->SetController(controller);
    // Marked as no collider of the model; no sibling collider pairs with it.
    castBody->SetSubObjectIndex(kSubObjectIndex);
    // For bodies of one geom the filter wants a bit from both sides, so a word of 0 refuses them;
    // index 98 taken modulo 64 is 34, which has no bit either.
    castBody->SetSameControllerCollisionBits(0);
    // Without a controller both masks are 0, and the filter then refuses the body's pairs, as a
    // simulated body must hit the other side.
    castBody->SetHitMask(controller ? controller->GetHitMask() : 0);
    castBody->SetIgnoreMask(controller ? controller->GetIgnoreMask() : 0);
    castBody->SetSimulated(true);
    castBody->SetCuller(true);
    castBody->SetFlag(sleeping, eRigidBodyState::kSleeping);
    castBody->SetHitSoft(hitSoft);
    // The cached mask is read when the broadphase decides whether the body belongs, so it is
    // refreshed before CheckRigidBody below.
    castBody->CacheCollisionMask();
    castBody->CacheHardSurface();
    Follow(castBody, followed, bodyOffset, false);
    if (model && model->IsActive() && ePhysics::Get() && ePhysics::Get()->GetBroadphase())
        ePhysics::Get()->GetBroadphase()->CheckRigidBody(castBody);
}

void Follow(eRigidBodyState* castBody, const eRigidBodyState& followed, const mOCS& bodyOffset, bool update) {
    castBody->SetLinearVelocity(followed.GetLinearVelocity());
    castBody->SetAngularVelocity(followed.GetAngularVelocity());
    mOCS frame;
    frame.Xform(bodyOffset, followed.GetLocalToWorld());
    castBody->SetLocalToWorld(frame, update);
    // Both poses get the same frame, so the integrated one does not keep a place from before the
    // move.
    castBody->SetIntegratedLocalToWorld(frame);
}

void UpdateMasks(eRigidBodyState* castBody, const eDynamicModel* model, unsigned int hitMask,
                 unsigned int ignoreMask) {
    if (!castBody->GetShape()) return;
    castBody->SetHitMask(hitMask);
    castBody->SetIgnoreMask(ignoreMask);
    castBody->CacheCollisionMask();
    castBody->CacheHardSurface();
    ePhysics* physics = ePhysics::Get();
    if (model && model->IsActive() && physics && physics->GetBroadphase())
        physics->GetBroadphase()->CheckRigidBody(castBody);
    // CheckRigidBody leaves a body that is already filed as it is, so pairs judged by the old
    // masks are scanned again here.
    castBody->UpdatePairs();
}

void Destroy(eRigidBodyState* castBody, eBoxShape** shape) {
    // Out of the broadphase while the shape and geom are still bound; the body's pointers are then
    // cleared before the shape is deleted, so the body is not left pointing to a dead shape.
    if (castBody->IsInBroadphase()) castBody->EnableCollision(false);
    castBody->SetShape(nullptr);
    castBody->SetGeom(nullptr);
    castBody->SetController(nullptr);
    if (shape && *shape) {
        delete *shape;
        *shape = nullptr;
    }
}

}  // namespace eCastBox
