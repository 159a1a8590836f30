// The box that bounds a controller's own downward casts: a "Helper" box shape of
// mass 0 in a body the controller holds beside its collider. The body sits in the
// broadphase so that casts made from it walk its pairs; it never collides, so the
// simulation never pushes it and it adds no rows. Bipeds and simple ground vehicles
// build one each.
#pragma once
#include <cstdint>

#include "math/mOCS.h"
#include "math/mVec.h"

class eBoxShape;
class eDynamicModel;
class ePhysicsController;
class eRigidBodyState;

namespace eCastBox {

// Sub-object index byte (and the byte after it) that marks a cast box body.
constexpr uint8_t kSubObjectIndex = 98;

// What the box is made of: its half extents, its frame in the frame of the shape it
// goes with (mass 0, zero inertia, that shape's surface, no mesh state), and how its
// body is placed relative to the body it follows.
struct eDesc {
    mVec3 halfExtents{0.0f, 0.0f, 0.0f};
    mOCS shapeOffset = mOCS::Identity();  // the box shape's own local frame
    mOCS bodyOffset = mOCS::Identity();   // the box body in the followed body's frame
    int surfaceIndex = 0;
};

// The shape in the physics pool owned by the model, finished at density 1; null
// when it cannot be had.
eBoxShape* CreateShape(eDynamicModel* model, const eDesc& desc);

// Binds the cast body to the shape and the model: the followed body's velocities,
// the index bytes, the controller's masks, simulated and culler, the sleep state,
// hit-soft as asked, placed by the offset; into the broadphase when the model is
// active.
void InitBody(eRigidBodyState* castBody, eBoxShape* shape, eDynamicModel* model, ePhysicsController* controller,
              const eRigidBodyState& followed, const mOCS& bodyOffset, bool sleeping, bool hitSoft);

// The followed body's velocities, and the offset placed in its pose; the broadphase
// box follows when asked.
void Follow(eRigidBodyState* castBody, const eRigidBodyState& followed, const mOCS& bodyOffset, bool update);

// The controller's masks again, the cached mask and hard surface, re-filed while
// the model is active, and its pairs updated.
void UpdateMasks(eRigidBodyState* castBody, const eDynamicModel* model, unsigned int hitMask,
                 unsigned int ignoreMask);

// Out of the broadphase, unbound, and the shape deleted (*shape becomes null).
void Destroy(eRigidBodyState* castBody, eBoxShape** shape);

}  // namespace eCastBox
