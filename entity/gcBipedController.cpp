// The creature base and the biped controller: root motion handed to the simulated
// biped body as desired velocity and rotation, the body's frame taken back after the
// physics step, script switches, replication and the two movement streams.
#include "entity/gcBipedController.h"

#include <cmath>

#include "core/cReadBlock.h"
#include "core/cStream.h"
#include "entity/gcEntity.h"
#include "entity/gcReplicationVisitor.h"
#include "math/mMath.h"
#include "physics/ePhysicsControllerTemplate.h"
#include "physics/eRigidBodyState.h"
#include "physics/eSimulatedBipedController.h"
#include "scene/eAnimation.h"
#include "scene/eModelAnimationState.h"

// Drives a simulated biped in two halves around the physics step. Move has UpdateLocalToWorld turn
// the animation's root delta into a world displacement and a rotation, then gives them to the body
// as targets; PostPhysicsMove fetches the resulting frame and applies it to the entity.
// m_bipedHPR, m_lastStepDelta and the flags in m_nBipedFlags carry the results between these
// calls. The body is looked up for each use and may be absent, in which case queries answer false
// or zero. Each stream reader must take fields in exactly the order its writer put them, and
// checks for underflow before applying them.
cDEFINE_TYPE_NO_FACTORY(gcCreatureController, gcEntityController, 185, "Creature Controller", nullptr, nullptr, 0, 0);
cDEFINE_TYPE(gcBipedController, gcCreatureController, 187, "Biped Controller", nullptr, nullptr, 16, 0);

namespace {

// A biped turn of more than this in any component wakes the body.
constexpr float kWakeTurn = 0.01f;
// The largest count that fits the 6-bit field in WriteMemCardMovement: 2^6 - 1 = 63.
constexpr int kMaxStreamedBodies = 63;

// The newest state of animation controller 0 alone decides the flags that steer a step; older
// states still blending out have no say. Null when there is no controller, state or animation.
const eAnimation* BipedAnimation(const gcEntity* e) {
    const eDynamicModel& m = e->GetModel();
    if (m.GetNumAnimationControllers() == 0) return nullptr;
    const eModelAnimationState* newest = m.GetAnimationController(0).pNewest;
    return newest ? newest->animation.Get() : nullptr;
}

bool Finite(const float* v, int n) { return gcEntityController::AreSoundNumbers(v, n); }

}  // namespace

// --- Creature --------------------------------------------------------------------------------

bool gcCreatureController::Read(cFile& file, cMemPool* pool) {
    // This level stores no fields of its own, just the nested base block, so a version and a
    // damage check are all it adds.
    cReadBlock block(file, 1);
    if (block.GetVersion() != 1 || !gcEntityController::Read(file, pool)) {
        block.Skip();
        return false;
    }
    return !block.IsDamaged();
}

// --- Biped: data and selection ---------------------------------------------------------------

gcBipedController::~gcBipedController() {
    // Deactivated while the physics controller is still set, then removed, in the same order as
    // OnDeselected.
    if (!IsPhysicsBased()) return;
    ActivatePhysicsController(false);
    SetPhysicsController(nullptr);
}

bool gcBipedController::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 1);
    if (block.GetVersion() != 1 || !gcCreatureController::Read(file, pool)) {
        block.Skip();
        return false;
    }
    return !block.IsDamaged();
}

void gcBipedController::AssignCopy(const cBase* source) {
    const gcBipedController* o = dcast<const gcBipedController*>(source);
    // The running movement state is copied, but not the simulated body: that is reached through
    // the entity's model, and the copied gravity angles do not reach it until
    // ApplyGravityDirection runs.
    if (!o) return;
    gcEntityController::AssignCopy(source);
    m_nBipedFlags = o->m_nBipedFlags;
    m_bipedHPR = o->m_bipedHPR;
    m_gravityDirection[0] = o->m_gravityDirection[0];
    m_gravityDirection[1] = o->m_gravityDirection[1];
    m_lastStepDelta = o->m_lastStepDelta;
    m_airborneTime = o->m_airborneTime;
    m_replicationGroup = o->m_replicationGroup;
}

// Null without an entity, and also while the model's current physics controller is of another
// type, so the result has to be tested before use.
eSimulatedBipedController* gcBipedController::GetSimulatedBiped() const {
    const gcEntity* e = GetEntity();
    return e ? dcast<eSimulatedBipedController*>(e->GetModel().GetCurrentPhysicsController()) : nullptr;
}

void gcBipedController::OnSelected() {
    // The type is set before activation, which needs a controller to act on. For an inactive
    // entity it is set but not activated here.
    SetPhysicsController(eSimulatedBipedController::Type());
    gcEntity* e = GetEntity();
    if (e && e->IsActive()) ActivatePhysicsController(true);
    gcEntityController::OnSelected();
    // Drops any local turn request left in the shared state and keeps only the heading of the
    // world rotation, since a biped does not pitch or roll.
    if (gcEntityControllerCommonState* s = e ? e->GetCommonControllerState() : nullptr) {
        s->EnableDesiredLocalHPR(false);
        s->desiredLocalHPR = mVec3(0.0f, 0.0f, 0.0f);
        s->desiredWorldHPR.y = s->desiredWorldHPR.z = 0.0f;
    }
}

void gcBipedController::OnDeselected() {
    gcEntityController::OnDeselected();
    gcEntity* e = GetEntity();
    if (e && e->IsActive()) ActivatePhysicsController(false);
    SetPhysicsController(nullptr);
}

// --- Queries and switches --------------------------------------------------------------------

bool gcBipedController::IsWallWalkEnabled() const {
    // True also proves that a body exists; SetGravityHeading, SetGravityPitch and ReadNetMovement
    // rely on that and use the body without a further test.
    const eSimulatedBipedController* b = GetSimulatedBiped();
    return b && b->IsWallWalkEnabled();
}
bool gcBipedController::IsFalling() const {
    // Without a body this is false, and so is IsOnGround: "not falling" does not imply standing.
    const eSimulatedBipedController* b = GetSimulatedBiped();
    return b && b->IsFalling();
}
bool gcBipedController::IsSliding() const {
    const eSimulatedBipedController* b = GetSimulatedBiped();
    return b && b->IsSliding();
}
bool gcBipedController::IsOnGround() const {
    const eSimulatedBipedController* b = GetSimulatedBiped();
    return b && b->IsOnGround();
}
bool gcBipedController::IsUpMotionEnabled() const {
    const eSimulatedBipedController* b = GetSimulatedBiped();
    return b && b->IsUpMotionEnabled();
}
bool gcBipedController::IsGravityEnabled() const {
    const eSimulatedBipedController* b = GetSimulatedBiped();
    return b && b->IsGravityEnabled();
}
int gcBipedController::GetShape() const {
    const eSimulatedBipedController* b = GetSimulatedBiped();
    return b ? b->GetCurrentShape() : 0;
}
bool gcBipedController::EnableGravity(bool enable) {
    eSimulatedBipedController* b = GetSimulatedBiped();
    // The result tells whether there was a body to switch, not what the switch was before.
    if (!b) return false;
    b->EnableGravity(enable);
    return true;
}
bool gcBipedController::EnableUpMotion(bool enable) {
    eSimulatedBipedController* b = GetSimulatedBiped();
    if (!b) return false;
    b->EnableUpMotion(enable);
    return true;
}
int gcBipedController::SetShape(int shape, const mVec3& size) {
    eSimulatedBipedController* b = GetSimulatedBiped();
    return b ? b->ChangeShape(shape, size, false) : 0;
}

void gcBipedController::ApplyGravityDirection() {
    eSimulatedBipedController* b = GetSimulatedBiped();
    if (!b) return;
    // Storing the two angles changes nothing in the body by itself; this turns them into a
    // direction vector and hands it over, so it must follow a change to either angle.
    mVec3 down;
    down.SetHP(m_gravityDirection[0], m_gravityDirection[1]);
    b->SetGravityDirection(down);
}

void gcBipedController::SetGravityHeading(float heading) {
    // Without wall walk the angle is not even stored, so it cannot take effect when wall walk is
    // enabled later.
    if (!IsWallWalkEnabled()) return;
    m_gravityDirection[0] = heading;
    ApplyGravityDirection();
    GetSimulatedBiped()->SetGravityResetTimer(0.0f);
}

void gcBipedController::SetGravityPitch(float pitch) {
    if (!IsWallWalkEnabled()) return;
    m_gravityDirection[1] = pitch;
    ApplyGravityDirection();
    GetSimulatedBiped()->SetGravityResetTimer(0.0f);
}

// --- Movement --------------------------------------------------------------------------------

void gcBipedController::UpdateLocalToWorld(cTimeValue dt, mOCS* out, mVec3* rotation, float* horizontalAccel,
                                           float* verticalAccel, mVec3* worldDelta) {
    gcEntity* e = GetEntity();
    // Leaves the outputs unwritten, which is why Move passes in zeroed accelerations and a zeroed
    // delta.
    if (!e) return;
    gcEntityControllerCommonState* s = e->GetCommonControllerState();
    *out = e->GetLocalToWorld();
    mVec3 d(0.0f, 0.0f, 0.0f);
    mQuat root = mQuat::Identity();
    e->GetModel().CalcMeshRootDelta(dt, &d, &root);
    const eAnimation* anim = BipedAnimation(e);
    // Worked out afresh each step, so that one exact step does not leave the next one exact too.
    m_nBipedFlags &= static_cast<uint16_t>(~kExactDisplacement);
    if (anim && anim->GetFlag(eAnimation::kFlag40)) m_nBipedFlags |= kExactDisplacement;

    // An animation with kFlag02 keeps its root delta as authored: no redirection, no scaling, and
    // a pending movementLimit stays pending for a later step.
    if (s && !(anim && anim->GetFlag(eAnimation::kFlag02))) {
        const float z = d.z;
        const float length = std::sqrt(d.x * d.x + d.y * d.y);
        float h;
        // On a wall the frame can be tilted, so a difference of world headings would mean nothing;
        // the desired direction is brought into the frame and its heading taken there.
        if (IsWallWalkEnabled()) {
            mVec3 dir, local;
            dir.SetHP(s->desiredMotionDir[0], s->desiredMotionDir[1]);
            local.XformInv(dir, out->basis);
            h = local.GetH();
        } else {
            // Heading 0 looks along +Y and the Y axis is (-sin h, cos h), hence the negated x: an
            // axis of (-1, 0) gives atan2(1, 0), or 90 degrees. The result is kept above -180 and
            // up to 180.
            float basisHeading = mRadToDeg(std::atan2(-out->basis.Y.x, out->basis.Y.y));
            if (basisHeading <= -180.0f) basisHeading += 360.0f;
            h = mAdjustHeading(s->desiredMotionDir[0] - basisHeading);
        }
        float sh = 0.0f, ch = 1.0f;
        mSinCos(h, &sh, &ch);
        float horizontal = length;
        // A limit of zero or more holds for one step and is then reset to -1, meaning none. Both
        // signs are clamped because the scale can be negative: length 0.5, scale 2 and limit 0.3
        // give 0.3, and scale -2 gives -0.3. Zero stops horizontal movement altogether.
        if (s->movementLimit >= 0.0f) {
            m_nBipedFlags |= kExactDisplacement;
            horizontal = mClamp(length * s->speedScale, -s->movementLimit, s->movementLimit);
            s->movementLimit = -1.0f;
        } else {
            horizontal = length * s->speedScale;
        }
        // Only the length of the animated horizontal motion survives; its direction comes from h.
        // A root delta of (3, 4) has length 5, and with a scale of 1 becomes (0, 5) for h = 0 and
        // (-5, 0) for h = 90.
        d = mVec3(-sh * horizontal, ch * horizontal, z * s->secondScale);
    }

    // The change in displacement between steps, divided by the time squared, is an acceleration:
    // 0.10 followed by 0.15 in steps of 0.1 s is 0.05 * 100 = 5. A step of no length would divide
    // by zero, so it leaves both outputs alone.
    if (static_cast<int>(dt) > 0) {
        const float sec = dt.GetSeconds();
        const float inv = 1.0f / (sec * sec);
        const mVec3 change = d - m_lastStepDelta;
        *verticalAccel = mAbs(change.z) * inv;
        *horizontalAccel = std::sqrt(change.x * change.x + change.y * change.y) * inv;
    }
    // Remembered before the change to world space, so that a turn of the entity alone does not
    // show up as acceleration.
    m_lastStepDelta = d;
    mVec3 world;
    world.Xform(d, out->basis);
    out->position += world;
    *worldDelta = world;

    m_nBipedFlags &= static_cast<uint16_t>(~kAnimationTurns);
    // The animation's own turn is used only where the entity is controlled locally. Its angles are
    // added to the current ones, and the sum also becomes the desired rotation, so that the entity
    // does not turn back once the animation ends.
    if (e->IsLocallyControlled() && anim && anim->GetFlag(eAnimation::kFlag10)) {
        m_nBipedFlags |= kAnimationTurns;
        mVec3 r, add;
        out->basis.GetHPR(&r);
        root.GetHPR(&add);
        r += add;
        r.x = mAdjustHeading(r.x);
        r.z = mAdjustHeading(r.z);
        out->basis.SetHPR(r);
        if (s) s->desiredWorldHPR = r;
        *rotation = r;
        return;
    }
    // Otherwise the turn starts from the current rotation, and HandleHPRChange adjusts it in
    // place.
    out->basis.GetHPR(rotation);
    HandleHPRChange(rotation, dt, -1);
    out->basis.SetHPR(*rotation);
}

void gcBipedController::Move(cTimeValue dt) {
    // The step's length is a divisor further down, so an empty or negative step must not get past
    // here.
    if (static_cast<int>(dt) <= 0) return;
    gcEntityController::Move(dt);
    gcEntity* e = GetEntity();
    gcEntityControllerCommonState* s = e ? e->GetCommonControllerState() : nullptr;
    if (!s) return;
    eSimulatedBipedController* b = GetSimulatedBiped();
    // An entity without a body counts as airborne too, and its time keeps growing.
    if (b && b->IsOnGround()) m_airborneTime = 0;
    else m_airborneTime += dt;

    // Bipeds stay upright.
    if (s->IsUsingDesiredLocalHPR()) {
        // Pitch and roll are cleared between the two updates, so that the world rotation is
        // updated from a heading alone.
        UpdateDesiredLocalHPR();
        s->desiredLocalHPR.y = s->desiredLocalHPR.z = 0.0f;
        UpdateDesiredWorldHPR();
    } else {
        s->desiredWorldHPR.y = s->desiredWorldHPR.z = 0.0f;
    }
    // The bookkeeping above runs without a body as well; everything from here on needs one.
    if (!e->GetModel().GetCurrentPhysicsController() || !b) return;

    const float sec = dt.GetSeconds();
    if (!e->IsLocallyControlled() && s->correctionSteps > 0) {
        // The body's extra velocity moves it once, in the next step.
        const mVec3 step = TakeCorrectionStep(e);
        // Dividing the correction by the step's time gives the velocity that covers it in one
        // step: 0.02 in 0.05 s is 0.4. It is added to what is already there rather than replacing
        // it, and the body is woken below because a sleeping one would not move.
        if (eSimulatedState* state = b->GetState(0); state && state->IsValid())
            state->body->SetErrorLinearVelocity(state->body->GetErrorLinearVelocity() + step * (1.0f / sec));
        b->SetSleepState(false, true);
    }

    // Just the rotation, accelerations and delta are used; the advanced frame is dropped, because
    // the entity's real frame comes from the body after physics.
    mOCS scratch;
    // Copied now because the call below overwrites m_bipedHPR, and the wake test needs the old
    // value.
    const mVec3 before = m_bipedHPR;
    float horizontal = 0.0f, vertical = 0.0f;
    mVec3 delta(0.0f, 0.0f, 0.0f);
    UpdateLocalToWorld(dt, &scratch, &m_bipedHPR, &horizontal, &vertical, &delta);
    const mVec3 velocity = delta * (1.0f / sec);
    const bool moving = velocity.x != 0.0f || velocity.y != 0.0f || velocity.z != 0.0f;

    bool turned = false;
    // The difference is not wrapped, so a step from 180 to -180 also counts as a turn and wakes
    // the body.
    for (int c = 0; c < 3; ++c) turned |= mAbs(m_bipedHPR[c] - before[c]) > kWakeTurn;
    const eRigidBodyState* ground = b->GetGroundContact().body;
    const bool onGround = b->IsOnGround();
    // Ground that is neither simulated nor asleep may be carried along by something else, and a
    // sleeping biped would be left behind on it.
    const bool movingGround =
        ground && !(ground->GetFlags() & (eRigidBodyState::kSimulated | eRigidBodyState::kSleeping));
    // Any one of these reasons wakes the body. Without them its sleep state is left as it is, so a
    // biped at rest on still ground can go on sleeping.
    if (moving || turned || !onGround || movingGround) b->SetSleepState(false, true);

    b->SetAnimationAcceleration(horizontal, vertical);
    b->SetDesiredVelocity(velocity);
    b->SetDesiredHPR(m_bipedHPR);
    // Tells the body that this step's rotation came from the animation rather than from a turn
    // towards the desired heading.
    b->SetPlainRotation((m_nBipedFlags & kAnimationTurns) != 0);
    // The power limit is off for steps that must cover their displacement exactly: those with a
    // movementLimit or an animation with kFlag40.
    b->SetPowerLimit((m_nBipedFlags & kExactDisplacement) == 0);
}

void gcBipedController::PostPhysicsMove(cTimeValue dt, bool* done) {
    *done = true;
    gcEntity* e = GetEntity();
    gcEntityControllerCommonState* s = e ? e->GetCommonControllerState() : nullptr;
    eSimulatedBipedController* b = GetSimulatedBiped();
    // *done stays true here, as there is no body left to wait for.
    if (!s || !b) return;
    mOCS t;
    // While lerping, the entity keeps its own position and takes just the rotation of the last
    // Move; otherwise the body supplies the whole frame.
    if (s->IsLerping()) {
        t = e->GetLocalToWorld();
        t.basis.SetHPR(m_bipedHPR);
    } else {
        b->PostUpdate(&t);
    }
    ApplyMovement(dt, &t);
    // A turn request lasts until the body has turned.
    if (!s->IsUsingDesiredLocalHPR()) t.basis.GetHP(&s->desiredWorldHPR.x, &s->desiredWorldHPR.y);
    *done = b->IsSleeping();
}

// --- Replication -----------------------------------------------------------------------------

namespace {

// The hit, ignore, wall-walk and contact-report masks, now and in the template.
void BipedMasks(const eSimulatedBipedController* b, unsigned int now[4], unsigned int authored[4]) {
    now[0] = b->GetHitMask();
    now[1] = b->GetIgnoreMask();
    now[2] = b->GetWallWalkMask();
    now[3] = b->GetContactReportMask();
    // A missing template counts as a mask of 0. The wall-walk mask comes from the biped's own
    // template, the other three from the general one.
    const ePhysicsControllerTemplate* t = b->GetTemplate();
    const eSimulatedBipedControllerTemplate* bt = b->GetBipedTemplate();
    authored[0] = t ? t->GetHitMask() : 0;
    authored[1] = t ? t->GetIgnoreMask() : 0;
    authored[2] = bt ? bt->GetWallWalkMask() : 0;
    authored[3] = t ? t->GetContactReportMask() : 0;
}

}  // namespace

void gcBipedController::Replicate(gcReplicationVisitor* visitor) {
    gcEntity* e = GetEntity();
    // Found by type instead of through GetSimulatedBiped, so that the masks are replicated even
    // while another physics controller is the current one.
    eSimulatedBipedController* b =
        e ? dcast<eSimulatedBipedController*>(e->GetModel().GetPhysicsControllerByType(eSimulatedBipedController::Type()))
          : nullptr;
    if (visitor->IsWriteOp()) {
        cOutStream* out = visitor->BeginWrite(&m_replicationGroup, 1);
        if (!out) return;
        out->Write(b != nullptr);
        if (b) {
            unsigned int now[4], authored[4];
            BipedMasks(b, now, authored);
            for (int i = 0; i < 4; ++i) {
                // A mask equal to the template's costs only its flag; a changed one is followed by
                // its 32-bit value. The reader fills in the equal ones from its own template.
                out->Write(now[i] == authored[i]);
                if (now[i] != authored[i]) out->Write(now[i], 32, true);
            }
            if (visitor->IsMemoryCardOp()) {
                out->Write(m_gravityDirection[0], true);
                out->Write(m_gravityDirection[1], true);
                out->Write(b->GetGravityResetTimer(), true);
            }
        }
        visitor->EndWrite();
        return;
    }
    cInStream* in = visitor->BeginRead(&m_replicationGroup);
    if (!in) return;
    bool has = false;
    in->Read(has);
    if (has) {
        // Without a body these stay zero, but the fields are still read, so that the stream ends
        // up in the right place.
        unsigned int now[4] = {}, authored[4] = {};
        if (b) BipedMasks(b, now, authored);
        unsigned int masks[4];
        for (int i = 0; i < 4; ++i) {
            bool same = false;
            in->Read(same);
            masks[i] = authored[i];
            if (!same) in->Read(masks[i], 32, true);
        }
        float gravity[2] = {m_gravityDirection[0], m_gravityDirection[1]}, timer = 0.0f;
        const bool memoryCard = visitor->IsMemoryCardOp();
        if (memoryCard) {
            in->Read(gravity[0], true);
            in->Read(gravity[1], true);
            in->Read(timer, true);
        }
        // Nothing is applied from a short stream, and EndRead is still reached. Bad gravity
        // numbers drop only the gravity part; the masks are already set by then.
        if (b && !in->IsUnderflow()) {
            b->SetHitMask(masks[0]);
            b->SetIgnoreMask(masks[1]);
            b->SetWallWalkMask(masks[2]);
            b->SetContactReportMask(masks[3]);
            if (memoryCard && Finite(gravity, 2) && Finite(&timer, 1)) {
                m_gravityDirection[0] = gravity[0];
                m_gravityDirection[1] = gravity[1];
                ApplyGravityDirection();
                b->SetGravityResetTimer(timer);
            }
        }
    }
    visitor->EndRead();
}

// --- Movement streams ------------------------------------------------------------------------

void gcBipedController::WriteMovement(cOutStream& stream, bool memoryCard, bool network, bool fullState) const {
    // Network wins when both switches are set, and with neither nothing is written. ReadMovement
    // chooses in the same order, so both sides need the same switches.
    if (network) WriteNetMovement(stream, fullState);
    else if (memoryCard) WriteMemCardMovement(stream);
}

void gcBipedController::ReadMovement(cInStream& stream, bool memoryCard, bool network, bool fullState) {
    if (network) ReadNetMovement(stream, fullState);
    else if (memoryCard) ReadMemCardMovement(stream);
}

void gcBipedController::WriteNetMovement(cOutStream& stream, bool fullState) const {
    const gcEntity* e = GetEntity();
    const gcEntityControllerCommonState* s = e ? e->GetCommonControllerState() : nullptr;
    if (!s) return;
    const eSimulatedBipedController* b = GetSimulatedBiped();
    stream.Write(b ? b->GetCurrentShape() : 0, 4, false);
    stream.Write(b && b->IsGravityEnabled());
    stream.Write(b && b->IsUpMotionEnabled());
    const mOCS& f = e->GetLocalToWorld();
    const float position[3] = {f.position.x, f.position.y, f.position.z};
    stream.Write(3, position, 14, 11, true);
    const bool local = s->IsUsingDesiredLocalHPR();
    stream.Write(local);
    // A full state carries the entity's actual rotation, which the reader snaps to. Otherwise only
    // the desired heading goes out, with the pitch added for a local turn request.
    if (fullState) {
        mVec3 r;
        f.basis.GetHPR(&r);
        const float hpr[3] = {r.x, r.y, r.z};
        stream.Write(3, hpr, 9, 2, true);
    } else {
        stream.Write(s->desiredWorldHPR.x, 9, 2, true);
        if (local) stream.Write(s->desiredWorldHPR.y, 9, 2, true);
    }
    stream.Write(s->desiredSpeedScale, 5, 8, true);
    stream.Write(s->desiredSecondScale, 5, 8, true);
    // Tested with the same 8 that the scale was written with, because the reader decides by the
    // value it receives. A scale too small to survive the rounding arrives as 0, and a direction
    // sent after it would shift every later field.
    if (!cOutStream::IsZero(s->desiredSpeedScale, 8)) stream.Write(2, s->desiredMotionDir, 9, 2, true);
    // No flag announces these fields: the reader goes by its own body's wall-walk state, so the
    // two sides must agree on it.
    if (b && b->IsWallWalkEnabled()) {
        stream.Write(2, m_gravityDirection, 9, 2, true);
        stream.Write(b->GetGravityResetTimer() == 0.0f);
    }
}

void gcBipedController::ReadNetMovement(cInStream& stream, bool fullState) {
    gcEntity* e = GetEntity();
    gcEntityControllerCommonState* s = e ? e->GetCommonControllerState() : nullptr;
    if (!s) return;
    eSimulatedBipedController* b = GetSimulatedBiped();
    int shape = 0;
    bool gravity = false, up = false, local = false, timerReset = false;
    // The motion direction, like the gravity angles below, starts from its current value, so that
    // leaving it out of the stream keeps it unchanged.
    float position[3] = {}, hpr[3] = {}, scales[2] = {}, motion[2] = {s->desiredMotionDir[0], s->desiredMotionDir[1]};
    float gravityDir[2] = {m_gravityDirection[0], m_gravityDirection[1]};
    stream.Read(shape, 4, false);
    stream.Read(gravity);
    stream.Read(up);
    stream.Read(3, position, 14, 11, true);
    stream.Read(local);
    if (fullState) {
        stream.Read(3, hpr, 9, 2, true);
    } else {
        stream.Read(hpr[0], 9, 2, true);
        if (local) stream.Read(hpr[1], 9, 2, true);
    }
    stream.Read(2, scales, 5, 8, true);
    if (scales[0] != 0.0f) stream.Read(2, motion, 9, 2, true);
    const bool wallWalk = b && b->IsWallWalkEnabled();
    if (wallWalk) {
        stream.Read(2, gravityDir, 9, 2, true);
        stream.Read(timerReset);
    }
    // A short or damaged stream applies nothing.
    if (stream.IsUnderflow() || !Finite(position, 3) || !Finite(hpr, 3) || !Finite(scales, 2) || !Finite(motion, 2) ||
        !Finite(gravityDir, 2))
        return;

    if (b) {
        b->ChangeShape(shape, mVec3(0.0f, 0.0f, 0.0f), false);
        b->EnableGravity(gravity);
        b->EnableUpMotion(up);
    }
    const mVec3 received(position[0], position[1], position[2]);
    s->EnableDesiredLocalHPR(local);
    mOCS frame;
    frame.position = received;
    if (fullState) {
        s->receivedPosition = received;
        frame.basis.SetHPR(hpr[0], hpr[1], hpr[2]);
        e->SnapTo(frame, true, false, false);
        // The snap took the whole error.
        s->remoteCorrection = mVec3(0.0f, 0.0f, 0.0f);
        s->correctionSteps = 0;
    } else {
        s->desiredWorldHPR = mVec3(hpr[0], hpr[1], 0.0f);
        // True means that the entity is to be moved to the received position at once; otherwise
        // the error is left for Move, which works it off through TakeCorrectionStep.
        if (SetRemoteCorrection(e, received, kSnapDistance, kCorrectionSteps)) {
            frame.basis.SetHP(hpr[0], hpr[1]);
            e->SnapTo(frame, false, true, false);
        }
    }
    s->desiredSpeedScale = scales[0];
    s->desiredSecondScale = scales[1];
    s->desiredMotionDir[0] = motion[0];
    s->desiredMotionDir[1] = motion[1];
    if (wallWalk) {
        m_gravityDirection[0] = gravityDir[0];
        m_gravityDirection[1] = gravityDir[1];
        ApplyGravityDirection();
        // The stream says only whether the sender's timer was exactly zero. When it was not, the
        // timer here runs on undisturbed.
        if (timerReset) b->SetGravityResetTimer(0.0f);
    }
}

void gcBipedController::WriteMemCardMovement(cOutStream& stream) const {
    const gcEntity* e = GetEntity();
    const gcEntityControllerCommonState* s = e ? e->GetCommonControllerState() : nullptr;
    if (!s) return;
    const eSimulatedBipedController* b = GetSimulatedBiped();
    // Unlike the network form, no field up to the body records depends on another or on there
    // being a body; missing values go out as false or 0, which lets the reader take them in one
    // fixed run.
    e->GetLocalToWorld().Write(stream, 0, 0, 0, 0, false);
    const float scales[2] = {s->desiredSpeedScale, s->desiredSecondScale};
    stream.Write(2, scales, true);
    stream.Write(2, s->desiredMotionDir, true);
    const float hpr[3] = {s->desiredWorldHPR.x, s->desiredWorldHPR.y, s->desiredWorldHPR.z};
    stream.Write(3, hpr, true);
    stream.Write(s->IsUsingDesiredLocalHPR());
    stream.Write(b && b->IsGravityEnabled());
    stream.Write(b && b->IsUpMotionEnabled());
    stream.Write(b ? b->GetCurrentShape() : 0, 4, false);
    // Capped to what the count field can hold; sub-objects past the 63rd are not recorded.
    const int n = b ? mMin(b->GetNumSubObjects(), kMaxStreamedBodies) : 0;
    stream.Write(static_cast<unsigned char>(n), 6, false);
    stream.Write(b && b->IsSleeping());
    WriteBodyRecords(stream, b, n);
}

void gcBipedController::ReadMemCardMovement(cInStream& stream) {
    gcEntity* e = GetEntity();
    gcEntityControllerCommonState* s = e ? e->GetCommonControllerState() : nullptr;
    if (!s) return;
    eSimulatedBipedController* b = GetSimulatedBiped();
    mOCS frame;
    float scales[2] = {}, motion[2] = {}, hpr[3] = {};
    bool local = false, gravity = false, up = false, sleeping = false;
    int shape = 0;
    unsigned char n = 0;
    frame.Read(stream, 0, 0, 0, 0, false);
    stream.Read(2, scales, true);
    stream.Read(2, motion, true);
    stream.Read(3, hpr, true);
    stream.Read(local);
    stream.Read(gravity);
    stream.Read(up);
    stream.Read(shape, 4, false);
    stream.Read(n, 6, false);
    stream.Read(sleeping);
    // A short or damaged record applies nothing: its numbers would go into physics, and
    // a flat or skewed frame would be inverted into NaNs there.
    if (stream.IsUnderflow() || !IsSoundFrame(frame) || !Finite(scales, 2) || !Finite(motion, 2) || !Finite(hpr, 3))
        return;
    // The frame goes in before the desired values, so that the stored ones stand whatever the snap
    // does to them.
    e->SnapTo(frame, true, false, false);
    s->desiredSpeedScale = scales[0];
    s->desiredSecondScale = scales[1];
    s->desiredMotionDir[0] = motion[0];
    s->desiredMotionDir[1] = motion[1];
    s->desiredWorldHPR = mVec3(hpr[0], hpr[1], hpr[2]);
    s->EnableDesiredLocalHPR(local);
    if (b) {
        b->EnableGravity(gravity);
        b->EnableUpMotion(up);
        // A shape the controller does not have leaves the current one.
        b->ChangeShape(shape, mVec3(0.0f, 0.0f, 0.0f), false);
        // Comes after the switches and the shape change, so that the stored sleep state holds even
        // if one of those wakes the body.
        b->SetSleepState(sleeping, true);
    }
    // Gets the count from the stream rather than the body's own, since that is how many records
    // were written.
    ReadBodyRecords(stream, b, n);
}
