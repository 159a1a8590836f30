// The simulated biped's data and life: its config and template blocks, the contact
// list, activation of the biped shape, the queries the game side reads, and the
// contacts: collection, supportability, the choice of ground and their reports.
#include "physics/eSimulatedBipedController.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "collision/eCollisionMask.h"
#include "collision/eShape.h"
#include "collision/eSurfaceProperty.h"
#include "core/cNamed.h"
#include "core/cReadBlock.h"
#include "math/mMath.h"
#include "physics/eCastBox.h"
#include "physics/eConstraintSolver.h"
#include "physics/eControllerBlocks.h"
#include "physics/ePhysics.h"
#include "physics/eDynamicModel.h"

// Keeps the state of a simulated biped and decides what it stands on. Collision code and the
// biped's casts feed contacts into one pooled list, where repeated touches refresh an existing
// record. ComputeContactSupportability then sorts the records into wall-walk, supportable and
// slide contacts, and CheckGroundContacts picks one of them as ground, from which the ground
// queries answer. PrePhysicsStep ages the list, so contacts must be reported again in the
// following step to stay. Contact normals point from the biped into the other surface, so a flat
// floor's normal runs along gravity.
cDEFINE_TYPE(eSimulatedBipedController, eSimulatedController, 325318064u, "Simulated Biped Controller", nullptr,
             nullptr, 16, 16);
cDEFINE_TYPE(eSimulatedBipedControllerTemplate, eSimulatedControllerTemplate, 2708019363u,
             "Simulated Biped Controller Template", nullptr, nullptr, 4, 4);
cDEFINE_TYPE(eSimulatedBipedControllerConfig, eSimulatedControllerConfig, 2922983539u,
             "Simulated Biped Controller Config", nullptr, nullptr, 4, 4);

namespace {

using C = eSimBipedContact;

// An unset mask yields no bits, so it fails the overlap tests below: such a contact is neither
// wall-walkable nor reported.
unsigned int MaskBits(const cHandleT<eCollisionMask>& mask) {
    const eCollisionMask* m = mask.Get();
    return m ? m->GetCollisionBits() : 0u;
}

}  // namespace

// --- The contact record and list -------------------------------------------------------------------

void eSimBipedContact::GetSurfaceVelocity(mVec3* out) const {
    // Only the first sub-object of the other surface's property is asked; without one the surface
    // counts as still.
    const eSurfaceProperty* property = otherSurface.GetSubObject(0);
    if (!property) {
        out->Zero();
        return;
    }
    // Only a dynamic geom with a body lends its orientation, so a surface's own motion turns with
    // the body carrying it. Otherwise the identity basis is used. The normal is negated because
    // the stored one points into the surface.
    const bool moving = geom && (geom->GetGeomFlags() & eGeom::kDynamic) && body;
    property->GetSurfaceVelocity(-normal, moving ? body->GetLocalToWorld().basis : mBasis::Identity(), out);
}

// Copies the contact into the physics pool and puts it at the head of the list, which owns it from
// then on. If the pool has no room the contact is dropped and null returned, so callers must check
// the result.
eSimBipedContact* eSimBipedContactList::Push(const eSimBipedContact& contact) {
    void* p = cMemPool::AllocFrom(&ePhysics::s_physicsPool, sizeof(eSimBipedContact), alignof(eSimBipedContact),
                                  "eSimBipedContact", 0);
    if (!p) return nullptr;
    eSimBipedContact* c = ::new (p) eSimBipedContact(contact);
    c->next = m_pFirst;
    m_pFirst = c;
    ++m_nCount;
    return c;
}

// The nodes come from placement new in a pool, so each needs an explicit destructor call before
// its memory goes back. The next pointer is read first because it lies in the node being freed.
void eSimBipedContactList::Clear(bool) {
    while (m_pFirst) {
        eSimBipedContact* next = m_pFirst->next;
        m_pFirst->~eSimBipedContact();
        cMemPool::FreeToOwner(m_pFirst);
        m_pFirst = next;
    }
    m_nCount = 0;
}

// Walks by the address of the link instead of the node, so the first node and later ones are
// unhooked the same way. After a removal the link already leads to the next node and must not
// advance.
void eSimBipedContactList::Cleanup() {
    eSimBipedContact** link = &m_pFirst;
    while (eSimBipedContact* c = *link) {
        if (c->CheckFlags(C::kLive | C::kRefreshed)) {
            link = &c->next;
            continue;
        }
        *link = c->next;
        c->~eSimBipedContact();
        cMemPool::FreeToOwner(c);
        --m_nCount;
    }
}

// Forgets the solver rows without touching the contacts. Setting the count to zero is enough, as
// rows are appended from that count on.
void eSimBipedContactList::InvalidateSolverRows() {
    for (eSimBipedContact* c = m_pFirst; c; c = c->next) c->numRows = 0;
}

// --- Config and template ---------------------------------------------------------------------------

eSimulatedBipedControllerConfig::~eSimulatedBipedControllerConfig() {}
void eSimulatedBipedControllerConfig::AssignCopy(const cBase* source) { CopyFrom(this, source); }
cBase* eSimulatedBipedControllerConfig::Copy(cMemPool* pool, cBase* owner) const {
    return CopyOf(this, pool, owner);
}

// Each version adds fields to the end of the one before, so the reads must stay in this order.
// Fields too new for the data keep the values they had: a version 3 block, for example, leaves the
// accelerations and both later values alone. Versions outside 1 to 7, or a failed base read, skip
// the block and return false.
bool eSimulatedBipedControllerConfig::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 7);
    const unsigned int version = block.GetVersion();
    if (version < 1 || version > 7 || !eSimulatedControllerConfig::Read(file, pool)) {
        block.Skip();
        return false;
    }
    if (version >= 2) block.Read(m_fGroundFriction);
    if (version >= 3) {
        block.Read(m_fMaxSlope);
        block.Read(m_nBipedFlags);
        block.Read(m_fWallTurnRate);
        block.Read(m_fGravityResetTime);
        block.Read(m_fCastDistance);
        block.Read(m_fClampDistance);
        block.Read(m_fCastRadius);
    }
    if (version >= 4) {
        block.Read(m_fAcceleration);
        block.Read(m_fDeceleration);
        block.Read(m_fVerticalAcceleration);
    }
    if (version >= 5) block.Read(m_fUnembedRate);
    if (version >= 6) block.Read(m_fWallTurnFraction);
    // Older data had no power-limit flag: every biped without simple impulses limited it.
    if (version <= 6) {
        // Must come after the flags are read, since it derives one bit from another. Version 7
        // data keeps the power-limit bit as stored.
        if (m_nBipedFlags & kSimpleImpulses)
            m_nBipedFlags &= ~static_cast<unsigned int>(kLimitPower);
        else
            m_nBipedFlags |= kLimitPower;
    }
    return !block.IsDamaged();
}

eSimulatedBipedControllerTemplate::~eSimulatedBipedControllerTemplate() {}
void eSimulatedBipedControllerTemplate::AssignCopy(const cBase* source) { CopyFrom(this, source); }
cBase* eSimulatedBipedControllerTemplate::Copy(cMemPool* pool, cBase* owner) const {
    return CopyOf(this, pool, owner);
}
const cType* eSimulatedBipedControllerTemplate::GetInstanceType() const { return eSimulatedBipedController::Type(); }

// An index outside the config range, or a config of another type, gives null, so callers can pass
// the current shape index unchecked.
const eSimulatedBipedControllerConfig* eSimulatedBipedControllerTemplate::GetBipedConfig(int i) const {
    return i >= 0 && i < GetNumConfigs() ? dcast<const eSimulatedBipedControllerConfig*>(GetConfig(i)) : nullptr;
}

bool eSimulatedBipedControllerTemplate::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 2);
    const unsigned int version = block.GetVersion();
    if (version < 1 || version > 2 || !eSimulatedControllerTemplate::Read(file, pool)) {
        block.Skip();
        return false;
    }
    if (version >= 2) block.Read(m_nWallWalkMask);
    return !block.IsDamaged();
}

// --- The controller's data -------------------------------------------------------------------------

eSimulatedBipedController::eSimulatedBipedController(cBase* owner) : eSimulatedController(owner) {}

// The list holds raw pool nodes, so they have to be handed back here.
eSimulatedBipedController::~eSimulatedBipedController() {
    DeleteCastBox();
    m_contacts.Clear(true);
}

bool eSimulatedBipedController::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 1);
    if (block.GetVersion() != 1 || !eSimulatedController::Read(file, pool)) {
        block.Skip();
        return false;
    }
    return !block.IsDamaged();
}

// The base part is copied even when the source is not a biped controller; the biped inputs only
// when it is one and not this same object.
void eSimulatedBipedController::AssignCopy(const cBase* source) {
    const eSimulatedBipedController* other = dcast<const eSimulatedBipedController*>(source);
    eSimulatedController::AssignCopy(source);
    if (!other || other == this) return;
    // The game side's inputs; contacts, the cast box and the run's state are this
    // controller's own.
    m_desiredHPR = other->m_desiredHPR;
    m_desiredVelocity = other->m_desiredVelocity;
    m_fHorizontalAnimAccel = other->m_fHorizontalAnimAccel;
    m_fVerticalAnimAccel = other->m_fVerticalAnimAccel;
    m_nWallWalkMask = other->m_nWallWalkMask;
    // Only these bits come from the source, the rest stay. If this biped has kOnGround and the
    // source has kUpMotion and kSliding, the result is kOnGround with kUpMotion.
    const uint16_t inputs = kUpMotion | kPowerLimit | kPlainRotation;
    m_nBipedFlags = static_cast<uint16_t>((m_nBipedFlags & ~inputs) | (other->m_nBipedFlags & inputs));
}

// Writes "SBC " and then the owner's name, or its type name when it has none. The caller supplies
// the room: the type name is cut to 31 characters, so that path takes up to 36 bytes with the
// prefix and terminator.
void eSimulatedBipedController::GetName(char* out) const {
    if (!out) return;
    const eDynamicModel* model = GetModel();
    const cBase* owner = model ? model->GetOwner() : nullptr;
    if (!owner) {
        snprintf(out, 16, "SBC No Entity");
        return;
    }
    memcpy(out, "SBC ", 4);
    // Ending the string here lets the later test of out[4] tell whether the owner wrote a name at
    // all.
    out[4] = '\0';
    if (const cNamed* named = dcast<const cNamed*>(owner)) named->GetName(out + 4);
    if (out[4] == '\0' && owner->GetType() && owner->GetType()->GetName())
        snprintf(out + 4, 32, "%s", owner->GetType()->GetName());
}

const eSimulatedBipedControllerTemplate* eSimulatedBipedController::GetBipedTemplate() const {
    return dcast<const eSimulatedBipedControllerTemplate*>(GetTemplate());
}

const eSimulatedBipedControllerConfig* eSimulatedBipedController::GetBipedConfig() const {
    const eSimulatedBipedControllerTemplate* t = GetBipedTemplate();
    return t ? t->GetBipedConfig(GetCurrentShape()) : nullptr;
}

eSimulatedState* eSimulatedBipedController::BipedState() const { return IntegratedState(0); }

// --- Life ------------------------------------------------------------------------------------------

void eSimulatedBipedController::Reset(cMemPool* pool, bool full) {
    if (full) eSimulatedController::Reset(pool, full);
    const eSimulatedBipedControllerTemplate* t = GetBipedTemplate();
    m_nWallWalkMask = t ? t->GetWallWalkMask() : 0u;
    m_desiredHPR.Zero();
    m_desiredVelocity.Zero();
    m_planarDesiredVelocity.Zero();
    m_rotationDown.Set(0.0f, 0.0f, -1.0f);
    m_groundUp.Set(0.0f, 0.0f, 1.0f);
    m_fHorizontalAnimAccel = 0.0f;
    m_fVerticalAnimAccel = 0.0f;
    m_fVerticalSpeedTarget = 0.0f;
    m_fVerticalSpeed = 0.0f;
    m_fAirTime = 0.0f;
    m_fGravityResetTimer = 0.0f;
    m_fBackupRetryTimer = 0.0f;
    m_fFootDepth = 0.0f;
    m_nBipedFlags = 0;
    m_contacts.Clear(true);
    m_groundContact = eSimBipedContact();
}

void eSimulatedBipedController::Initialize() {
    eSimulatedController::Initialize();
    m_contacts.Clear(true);
}

bool eSimulatedBipedController::Activate() {
    if (!IsActivated() && eSimulatedController::Activate()) ActivateBipedShape();
    return true;
}

void eSimulatedBipedController::Deactivate() {
    // Must run before the base call, because it does nothing once the controller no longer counts
    // as active, and the body would then keep its biped marks.
    DeactivateBipedShape();
    eSimulatedController::Deactivate();
}

// Returns false for an index without a config and true, with nothing done, for the shape already
// in use. The old shape is taken down first because its marks sit on the body the current state
// points to; the new one is set up last because its config is looked up by the new shape index.
int eSimulatedBipedController::ChangeShape(int shape, const mVec3& offset, bool snap) {
    const ePhysicsControllerTemplate* t = GetTemplate();
    if (!t || shape < 0 || shape >= t->GetNumConfigs()) return false;
    if (shape == GetCurrentShape()) return true;
    DeactivateBipedShape();
    if (!eSimulatedController::ChangeShape(shape, offset, snap)) return false;
    ActivateBipedShape();
    return true;
}

// Marks the current body as a biped and derives what depends on its shape. Old contacts belong to
// the former shape, so they go first, even if there is no valid state to set up.
void eSimulatedBipedController::ActivateBipedShape() {
    m_contacts.Clear(true);
    eSimulatedState* state = GetState(0);
    if (!state || !state->IsValid()) return;
    eRigidBodyState* body = state->body;
    const eSimulatedBipedControllerConfig* config = GetBipedConfig();
    body->SetBiped(true);
    body->SetNotifyControllerOnContact(true);
    // Spin is cleared and the tensor made infinite, so that contacts do not tip the biped over.
    body->SetAngularVelocity(mVec3(0.0f, 0.0f, 0.0f));
    body->SetInfiniteTensor(true);
    body->SetBipedWalkable(config && config->IsWalkableByBipeds());
    // How far the shape reaches below the body's origin, down taken in the model's frame.
    m_fFootDepth = 0.0f;
    if (const eShape* shape = body->GetShape()) {
        mVec3 down;
        down.Xform(mVec3(0.0f, 0.0f, -1.0f), GetRootOffset().basis);
        mVec3 support;
        shape->GetSupport(down, mOCS::Identity(), &support);
        // The farthest shape point along down, measured along down. If the lowest point is at z =
        // -0.9 and down is (0, 0, -1), the depth is 0.9.
        m_fFootDepth = support.Dot(down);
    }
    // A shape that cannot walk on walls must not inherit gravity pointing into one, so it falls
    // back to world down. A wall walker keeps its present direction across the change.
    if (!config || !config->IsWallWalkBiped()) {
        SetGravityDirection(mVec3(0.0f, 0.0f, -1.0f));
        m_fGravityResetTimer = 0.0f;
        m_fBackupRetryTimer = 0.0f;
        SetBipedFlag(false, kSphereCastBackupActive);
    }
    // Clamping works through cast contacts, so a clamped biped needs the cast box as well.
    if (config && (config->IsCastBiped() || config->IsClamped())) CreateCastBox();
    if (eDynamicModel* model = GetModel()) model->DirtyUpdateFlag(eDynamicModel::kUpdateNodeControllers);
}

void eSimulatedBipedController::DeactivateBipedShape() {
    if (!IsActivated()) return;
    if (eSimulatedState* state = GetState(0); state && state->IsValid()) {
        state->body->SetBiped(false);
        state->body->SetNotifyControllerOnContact(false);
        state->body->SetInfiniteTensor(false);
        state->body->SetBipedWalkable(false);
    }
    DeleteCastBox();
}

// After a jump to a new place, the old ground and contacts say nothing about where the biped now
// is. The flags are dropped explicitly because RemoveContacts with null empties the list but
// leaves the ground flags alone.
void eSimulatedBipedController::OnSnappedTo() {
    if (!IsActivated()) return;
    SetBipedFlag(false, kOnGround | kTouchingGround | kWasOnGround | kSliding | kOnWall | kClamping |
                            kSphereCastBackupActive);
    SetSleepState(false, true);
    RemoveContacts(nullptr);
    PlaceCastBoxBody();
}

void eSimulatedBipedController::SetSleepState(bool sleep, bool resetSpheres) {
    // Tested before the base call, while IsSleeping still tells the old state. A sleeping biped
    // then holds no pointers to solver rows.
    if (sleep && !IsSleeping()) m_contacts.InvalidateSolverRows();
    if (m_pCastBox) m_castBoxBody.SetSleepState(sleep);
    eSimulatedController::SetSleepState(sleep, resetSpheres);
}

void eSimulatedBipedController::NotifyCollidableChange(bool enabled) {
    eSimulatedController::NotifyCollidableChange(enabled);
    if (m_pCastBox) m_castBoxBody.EnableCollision(enabled);
}

// When outside control ends, the vertical speeds are taken from the body so its motion carries on
// without a jump. With gravity (0, 0, -1) and velocity (1, 0, -3), the dot product is 3 and the
// upward speed -3, which means falling.
void eSimulatedBipedController::OnExternallyControlled(bool controlled) {
    eSimulatedController::OnExternallyControlled(controlled);
    if (controlled) return;
    const eSimulatedState* state = GetState(0);
    if (!state || !state->IsValid()) return;
    const float up = -GetGravityDirection().Dot(state->body->GetLinearVelocity());
    m_fVerticalSpeed = up;
    m_fVerticalSpeedTarget = up;
}

// Null or the biped's own model empties the list at once. For another geom the contacts only lose
// kLive, and Cleanup frees them later, so pointers into the list stay good until then.
void eSimulatedBipedController::RemoveContacts(eGeom* geom) {
    eSimulatedController::RemoveContacts(geom);
    if (!geom || geom == static_cast<eGeom*>(GetModel())) {
        m_contacts.Clear(true);
    } else {
        for (eSimBipedContact* c = m_contacts.GetFirst(); c; c = c->next)
            if (c->geom == geom) c->SetFlagsOnOff(0, C::kLive);
    }
    // The ground contact is a copy outside the list, so it has to be let go separately.
    if (geom && m_groundContact.geom == geom) {
        m_groundContact.geom = nullptr;
        SetBipedFlag(false, kOnGround | kTouchingGround | kContinuousGroundHit | kOnWall);
    }
}

// Clears the ground's geom but not kOnGround. From then on the velocity queries treat that ground
// as not moving, since they ask for a geom before using its body.
void eSimulatedBipedController::RemoveContinuousHits(eGeom* geom) {
    eSimulatedController::RemoveContinuousHits(geom);
    if (!geom || m_groundContact.geom == geom) {
        SetBipedFlag(false, kContinuousGroundHit);
        m_groundContact.geom = nullptr;
    }
}

// Outside pushes do not move a biped: it follows only what the game side asks of it.
void eSimulatedBipedController::ApplyImpulse(int, const mVec3&, const mVec3&) {}
void eSimulatedBipedController::ApplyPositionedImpulse(int, const mVec3&, const mVec3&) {}
void eSimulatedBipedController::ApplyPrecomputedImpulse(int, const mVec3&, const mVec3&) {}
void eSimulatedBipedController::ApplyPositionedForce(int, const mVec3&, const mVec3&) {}
void eSimulatedBipedController::ApplyForce(int, const mVec3&, const mVec3&) {}
void eSimulatedBipedController::ApplyTorque(int, const mVec3&) {}

// --- Queries ---------------------------------------------------------------------------------------

bool eSimulatedBipedController::IsOnGround() const {
    if (!(m_nBipedFlags & kOnGround)) return false;
    const eRigidBodyState* ground = m_groundContact.body;
    return !ground || !ground->IsBiped() || ground->IsBipedWalkable();
}

// Needs a negative vertical speed as well as no touch, so a biped at the top of a jump, with speed
// 0, is not yet falling.
bool eSimulatedBipedController::IsFalling() const {
    return !(m_nBipedFlags & (kOnGround | kTouchingGround | kSliding)) && m_fVerticalSpeed < 0.0f;
}

bool eSimulatedBipedController::IsSliding() const { return (m_nBipedFlags & kSliding) && m_fVerticalSpeed < 0.0f; }

bool eSimulatedBipedController::IsWallWalkEnabled() const {
    const eSimulatedBipedControllerConfig* config = GetBipedConfig();
    return config && config->IsWallWalkBiped();
}

// Reclassifies the whole list to answer, which also wipes the kGround mark. The ground flags and
// the stored ground contact stay as they were.
bool eSimulatedBipedController::WillHaveGroundContact() {
    if (!BipedState()) return false;
    ComputeContactSupportability(nullptr, 0);
    for (const eSimBipedContact* c = m_contacts.GetFirst(); c; c = c->next)
        if ((c->flags & (C::kSupportable | C::kWallWalk)) && !c->IsBelowFootOutsideClamp()) return true;
    return false;
}

// Adds the velocity of a dynamic ground body at the contact point to the surface's own motion, as
// on a conveyor carried by a moving platform. The kOnGround test comes first because the stored
// contact outlives the ground it describes.
void eSimulatedBipedController::GetGroundVelocity(mVec3* out) const {
    out->Zero();
    if (!(m_nBipedFlags & kOnGround)) return;
    const eRigidBodyState* ground = m_groundContact.body;
    const eGeom* geom = m_groundContact.geom;
    if (ground && geom && (geom->GetGeomFlags() & eGeom::kDynamic) && ground->GetController())
        ground->GetController()->GetVelocity(ground->GetSubObjectIndex(), m_groundContact.point, out);
    mVec3 surface;
    m_groundContact.GetSurfaceVelocity(&surface);
    *out = *out + surface;
}

void eSimulatedBipedController::GetThresholdVelocity(int, const mVec3&, mVec3* out) const {
    GetGroundVelocity(out);
    *out = *out + m_desiredVelocity;
}

// The inverse inertia is zero, so an impulse cannot turn the biped; without a valid shape the
// inverse mass is zero too and nothing moves it.
void eSimulatedBipedController::GetInvMass(int i, float* invMass, mVec3* invInertia, const mVec3&) const {
    const eSimulatedState* state = GetState(i);
    const eShape* shape = state && state->IsValid() ? state->body->GetShape() : nullptr;
    *invMass = shape ? shape->GetInverseMass() : 0.0f;
    invInertia->Zero();
}

// How far the model's origin must sit above a floor. With the origin at z = 10 and the collider's
// lowest point at 9, the height is 1; a cast biped with a cast distance of 0.5 gets 1.5, since its
// collider rides above the floor. Zero means there is no model, body or shape.
float eSimulatedBipedController::GetColliderSnapHeight() const {
    const eDynamicModel* model = GetModel();
    const eSimulatedBipedControllerConfig* config = GetBipedConfig();
    const eRigidBodyState* body = nullptr;
    if (IsActivated()) {
        const eSimulatedState* state = GetState(0);
        body = state && state->IsValid() ? state->body : nullptr;
    } else if (config) {
        // Before activation there is no current state to ask, so the body is looked up by the
        // config's name reference.
        body = FindBestState(config->GetNameRef());
    }
    if (!model || !body || !body->GetShape()) return 0.0f;
    float low = 0.0f, high = 0.0f;
    body->GetShape()->GetColliderSnapHeight(mVec3(0.0f, 0.0f, 1.0f), body->GetLocalToWorld(), &low, &high);
    float height = model->GetLocalToWorld().position.z - low;
    if (config && config->IsCastBiped()) height += config->GetCastDistance();
    return height;
}

// --- Contacts --------------------------------------------------------------------------------------

void eSimulatedBipedController::AddContact(const mVec3& position, const mVec3& normal, float, float depth, float,
                                           const eGeom* otherGeom, const eSurfacePropertyHandle& surface,
                                           const eSurfacePropertyHandle& otherSurface,
                                           const cHandleT<eCollisionMask>& mask,
                                           const cHandleT<eCollisionMask>& otherMask, eRigidBodyState* body,
                                           eRigidBodyState* otherBody, eSolverRow* firstRow, int rowCount, bool soft,
                                           uint8_t ignoreBits) {
    // Soft contacts are kept only for a body that asked for notices; hard ones are taken
    // regardless.
    if (soft && (!body || !body->DoesNotifyControllerOnContact())) return;
    eSimBipedContact c;
    c.point = position;
    c.normal = normal;
    c.depth = depth;
    c.surface = surface;
    c.otherSurface = otherSurface;
    c.mask = mask;
    c.otherMask = otherMask;
    c.geom = otherGeom;
    c.body = otherBody;
    c.ignoreBits = ignoreBits;
    c.flags = soft ? C::kSoft : 0;
    AddOrRefreshContact(c, firstRow, rowCount);
}

// Keeps just the ray and soft bits of the given flags, so no earlier classification slips in. Cast
// contacts carry no solver rows.
eSimBipedContact* eSimulatedBipedController::AddCastContact(const eSimBipedContact& contact) {
    eSimBipedContact c = contact;
    c.flags = static_cast<uint16_t>((contact.flags & (C::kRayHit | C::kSoft)) | C::kCast);
    return AddOrRefreshContact(c, nullptr, 0);
}

// Updates the record of a touch seen before, or adds one. A match needs the same geom, body,
// surfaces and kind, and nearly the same normal, so the two sides of an edge stay apart. Returns
// the record, or null if a new one could not be allocated.
eSimBipedContact* eSimulatedBipedController::AddOrRefreshContact(const eSimBipedContact& contact,
                                                                  eSolverRow* firstRow, int rowCount) {
    const uint16_t kind = contact.flags & (C::kCast | C::kRayHit | C::kSoft);
    const bool cast = (kind & C::kCast) != 0;
    const bool soft = (kind & C::kSoft) != 0;
    for (eSimBipedContact* c = m_contacts.GetFirst(); c; c = c->next) {
        if (c->geom != contact.geom || c->body != contact.body || !(c->surface == contact.surface) ||
            !(c->otherSurface == contact.otherSurface))
            continue;
        if ((c->flags & (C::kCast | C::kRayHit | C::kSoft)) != kind) continue;
        if (c->normal.Dot(contact.normal) <= kContactMatchDot) continue;
        // A cast record already refreshed in this step is not overwritten, so several similar cast
        // hits each get their own record.
        if (cast && c->CheckFlags(C::kRefreshed)) continue;
        c->point = contact.point;
        c->normal = contact.normal;
        c->depth = contact.depth;
        c->ignoreBits = contact.ignoreBits;
        c->mask = contact.mask;
        c->otherMask = contact.otherMask;
        // Rows are appended, as one touch can be reported more than once in a step; those past
        // kMaxRows are left out. Soft contacts take no rows.
        if (!soft)
            for (int i = 0; i < rowCount && c->numRows < C::kMaxRows; ++i) c->rows[c->numRows++] = firstRow + i;
        c->SetFlagsOnOff(C::kRefreshed, 0);
        return c;
    }
    eSimBipedContact fresh = contact;
    fresh.flags = static_cast<uint16_t>(C::kLive | C::kRefreshed | kind);
    fresh.numRows = 0;
    for (eSolverRow*& row : fresh.rows) row = nullptr;
    if (!soft)
        for (int i = 0; i < rowCount && fresh.numRows < C::kMaxRows; ++i) fresh.rows[fresh.numRows++] = firstRow + i;
    return m_contacts.Push(fresh);
}

// Cleanup has to run before the marks are cleared, or it would drop the contacts just found. A
// contact from one step thus survives the next call, and goes at the one after unless refreshed in
// between. Row counts restart at zero because new rows are appended to them.
void eSimulatedBipedController::PrePhysicsStep(float dt) {
    eSimulatedController::PrePhysicsStep(dt);
    m_contacts.Cleanup();
    for (eSimBipedContact* c = m_contacts.GetFirst(); c; c = c->next) {
        c->SetFlagsOnOff(0, C::kRefreshed);
        c->numRows = 0;
    }
}

// Classifies the given array, or the whole list when contacts is null, in which case count is
// ignored. Without a config the flags are left as they are.
void eSimulatedBipedController::ComputeContactSupportability(eSimBipedContact* contacts, int count) {
    const eSimulatedBipedControllerConfig* config = GetBipedConfig();
    if (!config) return;
    // A cast biped stands on what its casts find, and so does a clamping one: its
    // clamp holds it only through a cast contact chosen as ground.
    const bool castBiped = config->IsCastBiped() || IsClamping();
    const bool wallWalk = config->IsWallWalkBiped();
    const bool clamped = config->IsClamped();
    const mVec3& gravity = GetGravityDirection();
    // Slopes below are angles between the surface and the gravity line, so 90 degrees is a flat
    // floor and 0 a vertical wall. A maximum slope of 50 gives a minimum of 40: ground tilted 30
    // degrees measures 60 and supports, ground tilted 60 measures 30 and does not.
    const float minSlope = 90.0f - config->GetMaxSlope();
    // A requested move along gravity counts as a cause for sliding even while gravity is off.
    const bool upAlongGravity = IsUpMotionEnabled() && m_desiredVelocity.Dot(gravity) > 0.0f;

    auto classify = [&](eSimBipedContact* c) {
        c->SetFlagsOnOff(0, C::kGround | C::kSupportable | C::kWallWalk | C::kSlide | C::kInClamp | C::kBelowFoot);
        if (!c->CheckFlags(C::kLive | C::kRefreshed) || c->CheckFlags(C::kSoft)) return;
        if (c->body && c->body->IsSimulated() && (c->ignoreBits & 0x1)) return;
        const bool cast = c->CheckFlags(C::kCast);
        if (cast) {
            // A negative cast depth is a gap under the foot. With a clamp distance of 0.2, a depth
            // of -0.1 is below the foot but in the clamp, while -0.3 is below the foot only.
            if (c->depth < 0.0f) c->SetFlagsOnOff(C::kBelowFoot, 0);
            if (clamped && c->depth > -config->GetClampDistance()) c->SetFlagsOnOff(C::kInClamp, 0);
        }
        // Compared with the biped's own down, not gravity, and before the cast check, so cast and
        // body contacts both qualify. The contact can still become supportable or a slide as well.
        if (wallWalk && (MaskBits(c->otherMask) & m_nWallWalkMask) && c->normal.Dot(m_rotationDown) > kWallWalkDot)
            c->SetFlagsOnOff(C::kWallWalk, 0);
        // A biped that does not stand on casts ignores cast contacts from here on. One that does
        // still lets its body contacts reach the slide test, though they can never support it.
        if (cast != castBiped && !castBiped) return;
        // Rounding can push the dot product of two unit vectors just past 1, where the arcsine is
        // undefined.
        const float slope = mASin(mClamp(c->normal.Dot(gravity), -1.0f, 1.0f));
        if (cast == castBiped) {
            const bool bipedGround = c->body && c->body->IsBiped();
            if ((!bipedGround || c->body->IsBipedWalkable()) && slope >= minSlope) {
                c->SetFlagsOnOff(C::kSupportable, 0);
                return;
            }
        }
        // Too steep to stand on, or a biped that is not walkable. Below 0.5 degrees the surface is
        // practically a wall or a ceiling, and the biped does not slide on it.
        if (slope >= 0.5f && (IsGravityEnabled() || upAlongGravity)) c->SetFlagsOnOff(C::kSlide, 0);
    };

    if (contacts) {
        for (int i = 0; i < count; ++i) classify(&contacts[i]);
    } else {
        for (eSimBipedContact* c = m_contacts.GetFirst(); c; c = c->next) classify(c);
    }
}

// Classifies the contacts, chooses the ground and sets the ground flags anew. If nothing is
// chosen, m_groundContact keeps its old content, so readers have to test the flags first.
void eSimulatedBipedController::CheckGroundContacts() {
    SetBipedFlag(false, kOnGround | kTouchingGround | kSliding | kOnWall);
    if (BipedState()) ComputeContactSupportability(nullptr, 0);
    mVec3 d = m_desiredVelocity;
    d.Normalize();

    eSimBipedContact* bestWall = nullptr;
    eSimBipedContact* bestSupport = nullptr;
    float wallScore = 0.0f, supportScore = 0.0f;
    mVec3 wallSum(0.0f, 0.0f, 0.0f), supportSum(0.0f, 0.0f, 0.0f);
    bool slide = false;
    for (eSimBipedContact* c = m_contacts.GetFirst(); c; c = c->next) {
        if (c->CheckFlags(C::kSlide) && !c->CheckFlags(C::kBelowFoot)) slide = true;
        if (c->IsBelowFootOutsideClamp()) continue;
        // Favours the surface the biped is heading into. Moving along +x, a flat floor with normal
        // (0, 0, -1) scores 0 and a ramp ahead with (0.5, 0, -0.87) scores 0.5, so the ramp wins.
        // On a tie the first one found stays.
        const float score = d.Dot(c->normal);
        if (c->CheckFlags(C::kWallWalk)) {
            // The null test is needed because scores can be negative: a lone contact falling away
            // from the motion would lose to the starting score of 0.
            if (!bestWall || score > wallScore) {
                bestWall = c;
                wallScore = score;
            }
            wallSum = wallSum - c->normal;
        }
        if (c->CheckFlags(C::kSupportable)) {
            if (!bestSupport || score > supportScore) {
                bestSupport = c;
                supportScore = score;
            }
            supportSum = supportSum - c->normal;
        }
    }

    // A wall-walk contact beats a supportable one whatever their scores.
    eSimBipedContact* ground = bestWall ? bestWall : bestSupport;
    if (ground) {
        ground->SetFlagsOnOff(C::kGround, 0);
        // Stored by value so that it stays readable after the list frees its node; next is cleared
        // so the copy does not lead back into the list.
        m_groundContact = *ground;
        m_groundContact.next = nullptr;
    }
    if (bestWall) {
        SetBipedFlag(true, kOnGround | kTouchingGround | kOnWall);
        // Gravity turns into the chosen wall. It is set before m_groundUp because the fallback
        // there reads it.
        SetGravityDirection(bestWall->normal);
        m_groundUp = wallSum;
        // Opposite walls, such as normals (1, 0, 0) and (-1, 0, 0), sum to zero and give no
        // direction, so the chosen wall alone decides.
        if (m_groundUp.Normalize() == 0.0f) m_groundUp = -GetGravityDirection();
    } else if (bestSupport) {
        SetBipedFlag(true, kOnGround | kTouchingGround);
        m_groundUp = supportSum;
        m_groundUp.Normalize();
    } else if (slide) {
        // Sliding touches the ground without standing on it, so kOnGround stays off.
        SetBipedFlag(true, kTouchingGround | kSliding);
    }
}

// On ground the contact's normal is used, so that planar motion follows the slope. In the air, or
// when moving upward by request, the plane is square to gravity.
mVec3 eSimulatedBipedController::GetPlanarNormal(bool onGround, bool upMotion) const {
    if (onGround && !upMotion) return -m_groundContact.normal;
    return -GetGravityDirection();
}

// Reports live contacts whose other mask overlaps the report mask, with separate config switches
// for soft and hard ones. kRefreshed is not asked for, so a contact can be reported until Cleanup
// removes it.
void eSimulatedBipedController::AnalyzeReportedContacts(float) {
    ePhysics* physics = ePhysics::Get();
    const eSimulatedBipedControllerConfig* config = GetBipedConfig();
    if (!physics || !config || !config->ReportsContacts()) return;
    const unsigned int reportMask = GetContactReportMask();
    for (const eSimBipedContact* c = m_contacts.GetFirst(); c; c = c->next) {
        if (!c->CheckFlags(C::kLive) || c->IsBelowFootOutsideClamp()) continue;
        if (!(MaskBits(c->otherMask) & reportMask)) continue;
        const bool soft = c->CheckFlags(C::kSoft);
        if (soft ? config->ReportSoftContacts() : config->ReportImpactingContacts())
            physics->AddBipedContactEvent(GetModel(), *c);
    }
}

void eSimulatedBipedController::UpdateAuxiliaryColliders() {
    // The cast box has its own body, so the model's current hit and ignore masks must be passed on
    // for its casts to see the same things.
    if (m_pCastBox) eCastBox::UpdateMasks(&m_castBoxBody, GetModel(), GetHitMask(), GetIgnoreMask());
}
