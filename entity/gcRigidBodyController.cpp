// The rigid-body controller: selection of the simulated controller, root motion as an
// impulse on the first body, the entity following the bodies after the step, and the
// network and saved-game movement streams.
#include "entity/gcRigidBodyController.h"

#include <cmath>

#include "core/cReadBlock.h"
#include "core/cStream.h"
#include "entity/gcControllerTemplates.h"
#include "entity/gcEntity.h"
#include "entity/gcReplicationVisitor.h"
#include "physics/ePhysicsControllerTemplate.h"
#include "physics/eRigidBodyState.h"
#include "physics/eSimulatedController.h"
#include "scene/eAnimation.h"

// Keeps an entity and its simulated bodies in step in both directions. Move turns animation motion
// into an impulse, and PostPhysicsMove carries the simulated result back to the entity. Pose,
// shape and velocity are read from the model's simulated controller, which GetSimulated looks up
// afresh and which may be null. The replicated group carries the masks and gravity, while the
// movement streams carry pose and motion. These streams hold no field markers, so a writer and its
// reader must agree on order, widths and flags.
cDEFINE_TYPE(gcRigidBodyController, gcEntityController, 323, "Rigid Body Controller", nullptr, nullptr, 16, 0);

namespace {

const mVec3 kZero(0.0f, 0.0f, 0.0f);


// Null for a null controller, one without sub-objects, or a first state that is missing or not
// valid, so callers need a single test before they touch the body.
eRigidBodyState* FirstBody(eSimulatedController* c) {
    eSimulatedState* s = c && c->GetNumSubObjects() > 0 ? c->GetState(0) : nullptr;
    return s && s->IsValid() ? s->body : nullptr;
}

}  // namespace

// --- Shared body streams -----------------------------------------------------------------------

void gcSimulatedBodyStreams::WriteMasks(cOutStream& out, const eSimulatedController* c) {
    // The leading bit lets a null controller be written as a single 0, which ReadMasks answers
    // with false.
    out.Write(c != nullptr);
    if (!c) return;
    const ePhysicsControllerTemplate* t = c->GetTemplate();
    const unsigned int now[3] = {c->GetHitMask(), c->GetIgnoreMask(), c->GetContactReportMask()};
    const unsigned int authored[3] = {t ? t->GetHitMask() : 0u, t ? t->GetIgnoreMask() : 0u,
                                      t ? t->GetContactReportMask() : 0u};
    // A mask equal to the template's costs one bit, a changed one 33. With all three unchanged the
    // whole record is 5 bits: presence, three matches and gravity. A matching mask is not sent, so
    // the reader needs a template with the same masks to arrive at the same values.
    for (int i = 0; i < 3; ++i) {
        out.Write(now[i] == authored[i]);
        if (now[i] != authored[i]) out.Write(now[i], 32, true);
    }
    out.Write(c->IsGravityEnabled());
}

// Returns whether the stream held a record, not whether it was applied: true also comes back for a
// null controller or a short read.
bool gcSimulatedBodyStreams::ReadMasks(cInStream& in, eSimulatedController* c) {
    bool has = false;
    in.Read(has);
    if (!has) return false;
    const ePhysicsControllerTemplate* t = c ? c->GetTemplate() : nullptr;
    const unsigned int authored[3] = {t ? t->GetHitMask() : 0u, t ? t->GetIgnoreMask() : 0u,
                                      t ? t->GetContactReportMask() : 0u};
    unsigned int masks[3];
    // The fields are read even when there is no controller to take them, so that the stream stands
    // at the end of the record for whatever follows, such as the checksum EndRead takes.
    for (int i = 0; i < 3; ++i) {
        bool same = false;
        in.Read(same);
        masks[i] = authored[i];
        if (!same) in.Read(masks[i], 32, true);
    }
    bool gravity = false;
    in.Read(gravity);
    // Applied together or not at all, so a record cut short cannot leave some masks new and others
    // old.
    if (c && !in.IsUnderflow()) {
        c->SetHitMask(masks[0]);
        c->SetIgnoreMask(masks[1]);
        c->SetContactReportMask(masks[2]);
        c->EnableGravity(gravity);
    }
    return true;
}

// Null counts as zero bodies, and sub-objects beyond kMaxBodies are left out of the count.
int gcSimulatedBodyStreams::CountBodies(const eSimulatedController* c) {
    return c ? mMin(c->GetNumSubObjects(), kMaxBodies) : 0;
}

// A null controller is written as shape 0, which keeps the layout the same. The reader must pass
// the same flag: true in ReadNetMovement, false in ReadMemCardMovement.
void gcSimulatedBodyStreams::WriteShape(cOutStream& out, const ePhysicsController* c, bool shortForm) {
    out.Write(c ? c->GetCurrentShape() : 0, 4, shortForm);
}

// --- Data and selection ------------------------------------------------------------------------

gcRigidBodyController::~gcRigidBodyController() {
    // Deactivation comes before the controller is let go, the same order as in OnDeselected.
    if (!IsPhysicsBased()) return;
    ActivatePhysicsController(false);
    SetPhysicsController(nullptr);
}

bool gcRigidBodyController::Read(cFile& file, cMemPool* pool) {
    // Any version but 1, or a failed base read, skips the block and fails; a damaged block fails
    // too, even if its fields were read.
    cReadBlock block(file, 1);
    if (block.GetVersion() != 1 || !gcEntityController::Read(file, pool)) {
        block.Skip();
        return false;
    }
    return !block.IsDamaged();
}

void gcRigidBodyController::AssignCopy(const cBase* source) {
    const gcRigidBodyController* o = dcast<const gcRigidBodyController*>(source);
    if (!o) return;
    gcEntityController::AssignCopy(source);
    // The whole record is copied, with the checksums, stamps and countdowns of all eight
    // connections, so the copy starts out as due or not due as its source.
    m_replicationGroup = o->m_replicationGroup;
}

eSimulatedController* gcRigidBodyController::GetSimulated() const {
    const gcEntity* e = GetEntity();
    return e ? dcast<eSimulatedController*>(e->GetModel().GetCurrentPhysicsController()) : nullptr;
}

// The physics controller is chosen before it is activated, and an inactive entity gets it without
// activation.
void gcRigidBodyController::OnSelected() {
    SetPhysicsController(eSimulatedController::Type());
    gcEntity* e = GetEntity();
    if (e && e->IsActive()) ActivatePhysicsController(true);
    // The bodies take over: a lerp in progress is dropped.
    if (gcEntityControllerCommonState* s = e ? e->GetCommonControllerState() : nullptr)
        s->stateFlags &= ~(gcEntityControllerCommonState::kLerpToEntity | gcEntityControllerCommonState::kLerpToTransform);
    gcEntityController::OnSelected();
    // Without the kMoves flag, or with no template of this type, kSelected is cleared again. This
    // comes after the base call so that the cleared flag is what remains.
    const gcRigidBodyControllerTemplate* t = dcast<const gcRigidBodyControllerTemplate*>(GetTemplate());
    if (!t || !(t->m_nFlags & gcRigidBodyControllerTemplate::kMoves))
        SetControllerFlags(static_cast<uint8_t>(GetControllerFlags() & ~kSelected));
}

void gcRigidBodyController::OnDeselected() {
    gcEntityController::OnDeselected();
    gcEntity* e = GetEntity();
    if (e && e->IsActive()) ActivatePhysicsController(false);
    SetPhysicsController(nullptr);
}

void gcRigidBodyController::HandleSetVelocity() {
    gcEntity* e = GetEntity();
    eSimulatedController* c = GetSimulated();
    // The entity needs no test of its own here: GetSimulated gives null without one, so a non-null
    // controller implies an entity.
    if (c && e->GetCommonControllerState()) c->SetVelocity(e->GetCommonControllerState()->velocity);
}

// Works on whichever physics controller is current, not just a simulated one; 0 is returned when
// there is none.
int gcRigidBodyController::SetShape(int shape, const mVec3& size, bool flag) {
    const gcEntity* e = GetEntity();
    ePhysicsController* c = e ? e->GetModel().GetCurrentPhysicsController() : nullptr;
    return c ? c->ChangeShape(shape, size, flag) : 0;
}

// --- Movement ----------------------------------------------------------------------------------

void gcRigidBodyController::Move(cTimeValue dt) {
    // A time step of zero or less must stop here because the displacement is divided by the step
    // below.
    if (!NeedsMove() || static_cast<int>(dt) <= 0) return;
    gcEntityController::Move(dt);
    gcEntity* e = GetEntity();
    eSimulatedController* c = GetSimulated();
    const eAnimation* anim = e ? e->GetAnimation() : nullptr;
    if (!c || !anim || !(anim->GetFlag(eAnimation::kFlag02) || anim->GetFlag(eAnimation::kFlag10))) return;
    // The impulse goes to sub-object 0 alone, so controllers with joints are left to the
    // simulation.
    if (c->GetFlags() & eSimulatedController::kHasJoints) return;

    mOCS target;
    mVec3 rotation;
    UpdateLocalToWorld(dt, &target, &rotation);
    const mOCS& now = e->GetLocalToWorld();
    // The velocity that covers the animated displacement in this step: 0.1 units in 0.05 seconds
    // asks for 2 units per second.
    const mVec3 wantedLinear = (target.position - now.position) * (1.0f / dt.GetSeconds());
    mVec3 axis(0.0f, 0.0f, 0.0f);
    float angle = 0.0f;
    now.basis.GetAxisAngleTo(target.basis, &axis, &angle);
    const mVec3 wantedAngular = axis * (0.5f * angle);
    mVec3 linear, angular;
    c->GetVelocity(0, &linear, &angular);
    // Only the difference from the present velocity is passed on, so motion does not build up from
    // frame to frame: with 2 wanted and 1.5 already there, 0.5 is applied.
    c->ApplyPrecomputedImpulse(0, wantedLinear - linear, wantedAngular - angular);
}

// Reports done at once when there is nothing to simulate; otherwise done follows the sleep state,
// so an awake controller stays unfinished.
void gcRigidBodyController::PostPhysicsMove(cTimeValue dt, bool* done) {
    *done = true;
    eSimulatedController* c = GetSimulated();
    if (!c || !GetEntity()) return;
    mOCS t;
    c->PostUpdate(&t);
    ApplyMovement(dt, &t);
    *done = c->IsSleeping();
}

// --- Replication -------------------------------------------------------------------------------

void gcRigidBodyController::Replicate(gcReplicationVisitor* visitor) {
    gcEntity* e = GetEntity();
    // Looked up by type and not as the current controller, so the masks can be replicated while
    // another controller is in use.
    eSimulatedController* c =
        e ? dcast<eSimulatedController*>(e->GetModel().GetPhysicsControllerByType(eSimulatedController::Type()))
          : nullptr;
    if (visitor->IsWriteOp()) {
        // The interval of 1 holds back a second send to the same connection within one update: the
        // age is then 0, and 1 in the next. A null stream means the group is already complete, so
        // EndWrite must not follow.
        cOutStream* out = visitor->BeginWrite(&m_replicationGroup, 1);
        if (!out) return;
        gcSimulatedBodyStreams::WriteMasks(*out, c);
        visitor->EndWrite();
        return;
    }
    cInStream* in = visitor->BeginRead(&m_replicationGroup);
    if (!in) return;
    gcSimulatedBodyStreams::ReadMasks(*in, c);
    visitor->EndRead();
}

// Network wins when both switches are set, and with neither set nothing is written. ReadMovement
// chooses in the same way, so both sides must be given the same switches.
void gcRigidBodyController::WriteMovement(cOutStream& stream, bool memoryCard, bool network, bool fullState) const {
    if (network) WriteNetMovement(stream, fullState);
    else if (memoryCard) WriteMemCardMovement(stream);
}

void gcRigidBodyController::ReadMovement(cInStream& stream, bool memoryCard, bool network, bool fullState) {
    if (network) ReadNetMovement(stream, fullState);
    else if (memoryCard) ReadMemCardMovement(stream);
}

void gcRigidBodyController::WriteNetMovement(cOutStream& stream, bool) const {
    const gcEntity* e = GetEntity();
    if (!e) return;
    eSimulatedController* c = GetSimulated();
    eRigidBodyState* body = c && c->IsActivated() ? FirstBody(c) : nullptr;
    // This bit selects the layout: 0 is followed by the entity's own frame, 1 by the shape and the
    // first body's frame and motion.
    stream.Write(body != nullptr);
    if (!body) {
        const mOCS& f = e->GetLocalToWorld();
        mVec3 hpr;
        f.basis.GetHPR(&hpr);
        const float position[3] = {f.position.x, f.position.y, f.position.z}, rotation[3] = {hpr.x, hpr.y, hpr.z};
        stream.Write(3, position, 14, 11, false);
        stream.Write(3, rotation, 9, 2, false);
        return;
    }
    gcSimulatedBodyStreams::WriteShape(stream, c, true);
    const mOCS& f = body->GetLocalToWorld();
    mVec3 hpr;
    f.basis.GetHPR(&hpr);
    const float position[3] = {f.position.x, f.position.y, f.position.z}, rotation[3] = {hpr.x, hpr.y, hpr.z};
    stream.Write(3, position, 14, 11, false);
    stream.Write(3, rotation, 9, 2, false);
    const bool sleeping = c->IsSleeping();
    const bool pending = (c->GetFlags() & eSimulatedController::kPendingWakeUp) != 0;
    stream.Write(sleeping);
    stream.Write(pending);
    // A sleeping body with no wake-up pending sends no velocities; the reader's zeros stand in for
    // them.
    if (!sleeping || pending) {
        const mVec3& v = body->GetLinearVelocity();
        const mVec3& w = body->GetAngularVelocity();
        const float linear[3] = {v.x, v.y, v.z}, angular[3] = {w.x, w.y, w.z};
        stream.Write(3, linear, 12, 10, false);
        stream.Write(3, angular, 12, 10, false);
    }
}

void gcRigidBodyController::ReadNetMovement(cInStream& stream, bool fullState) {
    gcEntity* e = GetEntity();
    if (!e) return;
    bool activated = false;
    stream.Read(activated);
    float position[3] = {}, rotation[3] = {};
    if (!activated) {
        stream.Read(3, position, 14, 11, false);
        stream.Read(3, rotation, 9, 2, false);
        // Everything is read before anything is applied, so a bad packet leaves the entity where
        // it was.
        if (stream.IsUnderflow() || !AreSoundNumbers(position, 3) || !AreSoundNumbers(rotation, 3)) return;
        mOCS frame;
        frame.position = mVec3(position[0], position[1], position[2]);
        frame.basis.SetHPR(rotation[0], rotation[1], rotation[2]);
        e->SnapTo(frame, true, true, false);
        return;
    }
    int shape = 0;
    bool sleeping = false, pending = false;
    float linear[3] = {}, angular[3] = {};
    stream.Read(shape, 4, true);
    stream.Read(3, position, 14, 11, false);
    stream.Read(3, rotation, 9, 2, false);
    stream.Read(sleeping);
    stream.Read(pending);
    if (!sleeping || pending) {
        stream.Read(3, linear, 12, 10, false);
        stream.Read(3, angular, 12, 10, false);
    }
    // A short or damaged stream (full precision carries raw floats) applies nothing.
    if (stream.IsUnderflow() || !AreSoundNumbers(position, 3) || !AreSoundNumbers(rotation, 3) ||
        !AreSoundNumbers(linear, 3) || !AreSoundNumbers(angular, 3))
        return;

    eSimulatedController* c = GetSimulated();
    const mVec3 received(position[0], position[1], position[2]);
    // Stored before the controller test, so the received place is known even when there is no body
    // to correct.
    if (gcEntityControllerCommonState* s = e->GetCommonControllerState()) s->receivedPosition = received;
    if (!c) return;
    // A shape this controller lacks (a negative one among them) is refused.
    c->ChangeShape(shape, kZero, false);
    if (pending) c->SetPendingWakeUp(true);
    // Fetched after the shape change, so that the corrections below work on the body of the shape
    // now in force.
    eRigidBodyState* body = FirstBody(c);
    if (!c->IsActivated() || !body) return;

    const mVec3 dv = mVec3(linear[0], linear[1], linear[2]) - body->GetLinearVelocity();
    const mVec3 dp = received - body->GetLocalToWorld().position;
    const float error = dp.Length();
    mVec3 impulse;
    bool corrected = false;
    // The distance to the received position picks one of three corrections: beyond kSnapDistance
    // the entity is snapped, beyond kShiftDistance the bodies are moved, and otherwise an impulse
    // closes the gap. An error exactly at a limit falls to the gentler one.
    if (error > kSnapDistance) {
        // The model frame that puts the first body at the received place, turned as it is.
        mOCS bodyToModel, placed = body->GetLocalToWorld(), frame;
        // Keeps the offset between model and body. Unturned, with the model at height 0, the body
        // at height 1 and a received height of 5, the model goes to 4.
        bodyToModel.XformInv(e->GetLocalToWorld(), body->GetLocalToWorld());
        placed.position = received;
        frame.Xform(bodyToModel, placed);
        e->SnapTo(frame, fullState, !fullState, false);
        impulse = dv;
        corrected = true;
    } else if (error > kShiftDistance) {
        int cursor = -1;
        // Each body moves by the first body's error, so the distances between them do not change
        // and joints are not pulled apart.
        while (const eRigidBodyState* b = c->GetNextRigidBodyNode(&cursor)) {
            eRigidBodyState* shifted = const_cast<eRigidBodyState*>(b);
            mOCS f = shifted->GetLocalToWorld();
            f.position += dp;
            shifted->SetLocalToWorld(f, true);
        }
        impulse = dv;
        corrected = true;
    } else {
        // The position error is added to the velocity difference, so a body that lags is sped up
        // towards the received place without a visible jump. With equal velocities the impulse is
        // the error times kErrorGain.
        impulse = dp * kErrorGain + dv;
    }
    const float size = impulse.Length();
    // Tiny impulses are dropped so that a body nearly in place is not disturbed, but after a snap
    // or shift the velocity difference is applied whatever its size.
    if (size > kMinImpulse || corrected) {
        if (size > kWakeImpulse) c->SetSleepState(false, true);
        for (int i = 0; i < c->GetNumSubObjects(); ++i) c->ApplyPrecomputedImpulse(i, impulse, kZero);
    }
    // Small errors leave rotation and spin to the simulation. The frame is fetched again here so
    // that a position just corrected is kept and only the turn is replaced.
    if (corrected || fullState) {
        mOCS f = body->GetLocalToWorld();
        f.basis.SetHPR(rotation[0], rotation[1], rotation[2]);
        body->SetLocalToWorld(f, true);
        body->SetAngularVelocity(mVec3(angular[0], angular[1], angular[2]));
    }
}

void gcRigidBodyController::WriteMemCardMovement(cOutStream& stream) const {
    const gcEntity* e = GetEntity();
    if (!e) return;
    const eSimulatedController* c = GetSimulated();
    e->GetLocalToWorld().Write(stream, 0, 0, 0, 0, false);
    gcSimulatedBodyStreams::WriteShape(stream, c, false);
    const int n = gcSimulatedBodyStreams::CountBodies(c);
    // Six bits hold counts from 0 to 63. The same n goes to WriteBodyRecords, so the count in the
    // stream matches the number handed on; without a controller it is 0.
    stream.Write(static_cast<unsigned char>(n), 6, false);
    stream.Write(c && c->AreJointsLocked());
    stream.Write(c && c->IsSleeping());
    WriteBodyRecords(stream, c, n);
}

void gcRigidBodyController::ReadMemCardMovement(cInStream& stream) {
    gcEntity* e = GetEntity();
    if (!e) return;
    eSimulatedController* c = GetSimulated();
    mOCS frame;
    int shape = 0;
    unsigned char n = 0;
    bool locked = false, sleeping = false;
    frame.Read(stream, 0, 0, 0, 0, false);
    stream.Read(shape, 4, false);
    stream.Read(n, 6, false);
    stream.Read(locked);
    stream.Read(sleeping);
    // The header is checked as a whole before the snap, so a damaged capture changes nothing up to
    // this point.
    if (stream.IsUnderflow() || !IsSoundFrame(frame)) return;
    e->SnapTo(frame, true, false, false);
    if (c) {
        c->ChangeShape(shape, kZero, false);
        c->LockJoints(locked, true);
        c->SetSleepState(sleeping, false);
    }
    // Takes the count from the stream, not from the present controller, whose number of bodies may
    // differ. It runs last so that the snap and the shape change cannot overwrite what the records
    // restore.
    ReadBodyRecords(stream, c, n);
}
