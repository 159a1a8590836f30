// Buoyancy and drag of simulated bodies in fluid volumes: the forces of one body
// shape in one fluid, and the order in which a body's fluids are tried. The
// simulated controller applies them through its own impulse operations.
#pragma once
#include "math/mOCS.h"
#include "scene/eDynamicFluid.h"
#include "scene/eFluidVolume.h"
#include "scene/eRoom.h"

class ePhysicsController;
class eRigidBodyState;
class eShape;

class eFluidForces {
public:
    // Away from this, gravity is taken as tilted against the fluid's surface.
    static constexpr float kLevelTolerance = 0.00001f;

    // The body's shape at bodyPose against the fluid placed by fluidToWorld: true
    // when the shape is in the fluid (something of it under the surface), whether or
    // not it got impulses. An integrated body gets the buoyancy against gravity (a
    // sideways push under a tilted surface) and the drag, at most the impulse that
    // stops it, through the controller's positioned impulses on sub-object `index`.
    // gravityScale is the body's config's; gravity is already scaled by it.
    static bool Add(ePhysicsController* controller, int index, const eRigidBodyState& body,
                    const mOCS& fluidToWorld, const eFluidVolume* fluid, const mOCS& bodyPose,
                    const mVec3& gravity, const eShape* shape, float gravityScale, float dt);

    // The fluids a body of a model standing in the room may be in, each offered to
    // inFluid(fluidToWorld, fluid) until one answers true: first the room's volumes
    // (in the room's frame, the world's), then the world's dynamic fluids in their
    // own frames, so a body gets at most one of each. Fluids without a volume are
    // skipped. True when any answered.
    template <typename InFluid>
    static bool Search(const eRoom* room, InFluid&& inFluid);
};

template <typename InFluid>
bool eFluidForces::Search(const eRoom* room, InFluid&& inFluid) {
    if (!room) return false;
    bool in = false;
    const cBaseArrayT<eFluidVolume>& volumes = room->GetFluidVolumes();
    for (int i = 0; i < volumes.GetSize(); ++i) {
        const eFluidVolume* fluid = volumes.Get(i);
        if (fluid && fluid->GetVolume() && inFluid(mOCS::Identity(), fluid)) {
            in = true;
            break;
        }
    }
    if (eDynamicFluid* first = eDynamicFluid::s_pFirstDynamicFluid) {
        eDynamicFluid* f = first;
        do {
            const eFluidVolume* fluid = f->GetFluidVolume();
            if (fluid && fluid->GetVolume() && inFluid(f->GetLocalToWorld(), fluid)) return true;
            f = f->GetNextFluid();
        } while (f && f != first);
    }
    return in;
}
