// The simple controller: root motion, the rotation filters and the remote
// correction, with a short movement stream for the updates between full states.
#include "entity/gcSimpleController.h"

#include "core/cReadBlock.h"
#include "core/cStream.h"
#include "entity/gcEntity.h"

// Moves an entity by its animation's root motion and streams that movement in a short form. Move
// takes the new transform from UpdateLocalToWorld, adds a step of the pending remote correction
// when the entity is not locally controlled, and hands the result to ApplyMovement. ReadMovement
// sets that correction up. Full-state updates go to the base class in both directions, so writer
// and reader must agree on fullState.
cDEFINE_TYPE(gcSimpleController, gcEntityController, 244, "Simple Controller Template", nullptr, nullptr, 4, 0);

namespace {
// A computed position this close (squared) to the entity's keeps it exactly.
constexpr float kStandStillSq = 1e-8f;
}  // namespace

bool gcSimpleController::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 1);
    if (block.GetVersion() != 1 || !gcEntityController::Read(file, pool)) {
        block.Skip();
        return false;
    }
    return !block.IsDamaged();
}

void gcSimpleController::AssignCopy(const cBase* source) {
    if (dcast<const gcSimpleController*>(source)) gcEntityController::AssignCopy(source);
}

void gcSimpleController::Move(cTimeValue dt) {
    if (static_cast<int>(dt) <= 0) return;
    gcEntityController::Move(dt);
    gcEntity* e = GetEntity();
    if (!e || !e->GetCommonControllerState()) return;
    mOCS transform;
    UpdateLocalToWorld(dt, &transform, nullptr);
    if (!e->IsLocallyControlled()) transform.position += TakeCorrectionStep(e);
    const mVec3& at = e->GetLocalToWorld().position;
    // The limit is a distance of 0.0001. Within it the old position is put back exactly, so
    // rounding cannot make a resting entity creep; the rotation still goes through.
    if ((transform.position - at).LengthSquared() <= kStandStillSq) transform.position = at;
    ApplyMovement(dt, &transform);
}

void gcSimpleController::WriteMovement(cOutStream& stream, bool memoryCard, bool network, bool fullState) const {
    if (fullState) {
        gcEntityController::WriteMovement(stream, memoryCard, network, fullState);
        return;
    }
    const gcEntity* e = GetEntity();
    const gcEntityControllerCommonState* s = e ? e->GetCommonControllerState() : nullptr;
    if (!s) return;
    const mVec3& p = e->GetLocalToWorld().position;
    const gcMovementFields m = {s->desiredSpeedScale,
                                s->desiredSecondScale,
                                {s->desiredMotionDir[0], s->desiredMotionDir[1]},
                                {p.x, p.y, p.z},
                                {s->desiredWorldHPR.x, s->desiredWorldHPR.y, s->desiredWorldHPR.z},
                                {s->velocity.x, s->velocity.y, s->velocity.z}};
    m.Write(stream);
}

void gcSimpleController::ReadMovement(cInStream& stream, bool memoryCard, bool network, bool fullState) {
    if (fullState) {
        gcEntityController::ReadMovement(stream, memoryCard, network, fullState);
        return;
    }
    gcEntity* e = GetEntity();
    gcEntityControllerCommonState* s = e ? e->GetCommonControllerState() : nullptr;
    gcMovementFields m;
    // A failed read returns here, before any field of the state has been touched.
    if (!s || !m.Read(stream)) return;
    s->desiredSpeedScale = m.speedScale;
    s->desiredSecondScale = m.secondScale;
    s->desiredMotionDir[0] = m.motion[0];
    s->desiredMotionDir[1] = m.motion[1];
    s->desiredWorldHPR = mVec3(m.rotation[0], m.rotation[1], m.rotation[2]);
    s->velocity = mVec3(m.velocity[0], m.velocity[1], m.velocity[2]);
    const mVec3 received(m.position[0], m.position[1], m.position[2]);
    // Uses the velocity just received, so it must follow that assignment: at speed 80 the limit is
    // 8, while at 30 the tenth is only 3 and kSnapDistance holds it at 5.
    const float snap = mMax(kSnapDistance, 0.1f * s->velocity.Length());
    // True means the error is too large to work off in steps, so the entity jumps to the received
    // position and rotation.
    if (SetRemoteCorrection(e, received, snap, kCorrectionSteps)) {
        mOCS frame;
        frame.position = received;
        frame.basis.SetHPR(s->desiredWorldHPR);
        e->SnapTo(frame, false, true, false);
    }
}
