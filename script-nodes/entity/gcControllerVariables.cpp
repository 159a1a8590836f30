// Controller variables: the common movement state, bipeds, rigid bodies, projectiles,
// look-at and partial body controllers, read and written by number.
#include "script-nodes/entity/gcControllerVariables.h"

#include "collision/eShape.h"
#include "core/cReferenceVisitor.h"
#include "entity/gcBipedController.h"
#include "entity/gcEntity.h"
#include "entity/gcEntityController.h"
#include "entity/gcLookAtController.h"
#include "entity/gcPartialBodyController.h"
#include "entity/gcProjectileController.h"
#include "math/mMath.h"
#include "physics/eRigidBodyState.h"
#include "physics/eSimulatedController.h"
#include "physics/eDynamicModel.h"
#include "script/gcScriptUtil.h"

// Lets scripts read and assign one numbered value of an entity's controllers. Read fills the
// entity selector and the variable number from a versioned block; Evaluate and Set then each
// resolve the entity afresh, look up the controller of the class they serve and switch on the
// number, so no controller pointer is kept between calls. When the entity or the needed controller
// is missing, or the number is unknown, a read gives 0.0 and a write does nothing. Writes to the
// common movement state, look-at and partial body controllers resolve the entity with
// GetLocalOnly, while the biped, rigid-body and projectile writes use the same Get as their reads.
cDEFINE_TYPE(gcValEntityControllerVariable, gcLValue, 203, "Entity Controller Variable", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcValBipedControllerVariable, gcLValue, 216, "Entity Biped Controller Variable", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcValRigidBodyControllerVariable, gcLValue, 417, "Entity Rigid Body Controller Variable", nullptr,
             nullptr, 4, 0);
cDEFINE_TYPE(gcValProjectileControllerVariable, gcLValue, 219, "Entity Projectile Controller Variable", nullptr,
             nullptr, 4, 0);
cDEFINE_TYPE(gcValLookAtControllerVariable, gcLValue, 271, "Entity LookAt Controller Variable", nullptr, nullptr, 4,
             0);
cDEFINE_TYPE(gcValEntityPartialControllerVariable, gcLValue, 519, "Entity Partial Body Controller Variable", nullptr,
             nullptr, 4, 0);

namespace controller_variables {

// Script values are floats, so a switch reads back as exactly 1.0 or 0.0. The setters take
// anything but zero as on: writing 0.5 to kPathAutoFollow sets the bit, and the next read gives
// 1.0.
float Flag(bool b) { return b ? 1.0f : 0.0f; }

// Turns the node's controller selector into the pair that GetPartialController takes as its lookup
// key.
gcEnumEntryPair Entry(const gcDesiredEnumerationEntry& selector) {
    gcEnumEntryPair pair;
    selector.GetSubObject(&pair);
    return pair;
}

// Limits a pitch in degrees: 95 becomes 89.9 and -120 becomes -89.9. Straight up or down, a
// direction has no defined heading, so the heading stored beside the pitch would lose its meaning.
float ClampPitch(float pitch) {
    using V = gcValEntityControllerVariable;
    return mClamp(pitch, -V::kPitchLimit, V::kPitchLimit);
}

// The block of exactly one version holding the entity and the variable.
template <typename Node>
bool ReadEntityAndVariable(Node& node, cFile& file, cMemPool* pool, unsigned int version) {
    // The same version is passed as lower and upper bound. The entity has to be read before the
    // number, since both come from one stream in that order; swapping them would misread both.
    return gcReadNode<gcLValue>(node, file, pool, version, version, [&](cReadBlock& block, unsigned int) {
        node.m_entity.Read(file, pool);
        block.Read(node.m_nVariable);
        return true;
    });
}

// The primary controller and the state it shares; both or neither.
gcEntityController* CommonOf(gcEntity* e, gcEntityControllerCommonState** state) {
    *state = nullptr;
    // A null entity is accepted, so callers can pass the result of a selector lookup straight in.
    // The state was cleared beforehand, so a failed lookup leaves no stale pointer with the
    // caller.
    gcEntityController* c = e ? e->GetPrimaryController() : nullptr;
    gcEntityControllerCommonState* s = c ? e->GetCommonControllerState() : nullptr;
    // A controller without a common state counts as no controller. Callers therefore need to test
    // just the returned pointer before using the state.
    if (!s) return nullptr;
    *state = s;
    return c;
}

// The world movement direction from the one in the entity's frame.
void UpdateWorldMotion(gcEntity* e, gcEntityControllerCommonState* s) {
    // Builds a direction from the local heading and pitch, turns it by the entity's basis and
    // splits it into angles again. Both world angles are rewritten even if one local angle
    // changed, because a tilted entity mixes them. For an upright entity heading 90, a local
    // heading of 0 gives a world heading of 90. The entity's orientation at the moment of the
    // write is what counts; a later turn does not redo this here.
    mVec3 local, world;
    local.SetHP(s->desiredLocalMotionDir[0], s->desiredLocalMotionDir[1]);
    world.Xform(local, e->GetLocalToWorld().basis);
    world.GetHP(&s->desiredMotionDir[0], &s->desiredMotionDir[1]);
}

}  // namespace controller_variables


// --- The shared fields ------------------------------------------------------------------------

void gcValControllerVariableBase::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback,
                                                  void* user, unsigned int options) {
    // The base gets the caller's `from`, whereas the selector is reported with this node as the
    // one that refers to it.
    gcLValue::VisitReferences(mask, from, callback, user, options);
    cVisitReference(&m_entity, mask, this, callback, user, options);
}

// Demands the exact class, not merely a common base. The AssignCopy overrides rely on this: once
// it returns true they may cast the source to their own class, and on false they must stop before
// touching their extra fields.
bool gcValControllerVariableBase::AssignBase(const cBase* source) {
    // Only a node of the same class is copied.
    if (!source || source->GetType() != GetType()) return false;
    const auto* other = static_cast<const gcValControllerVariableBase*>(source);
    m_entity = other->m_entity;
    m_nVariable = other->m_nVariable;
    return true;
}

// --- Common movement state --------------------------------------------------------------------

bool gcValEntityControllerVariable::Read(cFile& file, cMemPool* pool) {
    return controller_variables::ReadEntityAndVariable(*this, file, pool, 2);
}

// The local numbers 5, 6 and 16 to 18 have no case here and read 0.0, even right after a write. A
// local motion direction can be read back through 3 and 4, as its converted world angles.
float gcValEntityControllerVariable::Evaluate() const {
    gcEntity* e = m_entity.Get(true);
    if (!e) return 0.0f;
    // The time scale is the entity's own and needs no controller.
    if (m_nVariable == kTimeScale) return e->GetTimeScale();
    gcEntityControllerCommonState* s = nullptr;
    if (!controller_variables::CommonOf(e, &s)) return 0.0f;
    switch (m_nVariable) {
        case kDesiredHeading: return s->desiredWorldHPR.x;
        case kDesiredPitch: return s->desiredWorldHPR.y;
        case kDesiredRoll: return s->desiredWorldHPR.z;
        case kMotionHeading: return s->desiredMotionDir[0];
        case kMotionPitch: return s->desiredMotionDir[1];
        case kHeadingTurnRate: return s->turnSmoothing.x;
        case kPitchTurnRate: return s->turnSmoothing.y;
        case kSpeedScale: return s->desiredSpeedScale;
        case kMovementLimit: return s->movementLimit;
        case kScaleFilterRate: return s->scaleSmoothing;
        case kPathLeadTime: return s->pathSpeedFactor;
        case kVerticalSpeedScale: return s->desiredSecondScale;
        case kPathAutoFollow:
            return controller_variables::Flag((s->stateFlags & gcEntityControllerCommonState::kPathAutoFollow) != 0);
        case kPathOneWay:
            return controller_variables::Flag((s->stateFlags & gcEntityControllerCommonState::kPathOneWay) != 0);
        case kPathChannelBias: return s->pathFollower.bias;
        default: return 0.0f;  // write-only or no variable
    }
}

// Mirrors Evaluate but resolves the entity with GetLocalOnly, so a value that can be read is not
// necessarily one that can be written.
void gcValEntityControllerVariable::Set(float x) {
    gcEntity* e = m_entity.GetLocalOnly(true);
    if (!e) return;
    if (m_nVariable == kTimeScale) {
        // Out-of-range values are clamped, not refused: 5.0 is stored as 2.0 and -1.0 as 0.0.
        e->SetTimeScale(mClamp(x, 0.0f, kMaxTimeScale));
        return;
    }
    gcEntityControllerCommonState* s = nullptr;
    gcEntityController* c = controller_variables::CommonOf(e, &s);
    if (!c) return;
    switch (m_nVariable) {
        case kDesiredHeading:
        case kDesiredPitch:
        case kDesiredRoll: {
            // Relies on the three numbers being consecutive in heading, pitch, roll order.
            // Variable 1 gives axis 1, the pitch, which is clamped; axes 0 and 2 go through
            // mAdjustHeading instead. Renumbering the enum would write the wrong axis.
            const int axis = m_nVariable - kDesiredHeading;
            s->desiredWorldHPR[axis] = axis == 1 ? controller_variables::ClampPitch(x) : mAdjustHeading(x);
            // A world angle turns the local angles off, and cases 16 to 18 turn them on again, so
            // the space written last is the one in force.
            s->EnableDesiredLocalHPR(false);
            return;
        }
        // Writes the world angle directly and leaves desiredLocalMotionDir as it was. A later
        // write to variable 5 or 6 recomputes both world angles from the local pair and so
        // replaces what was set here.
        case kMotionHeading: s->desiredMotionDir[0] = mAdjustHeading(x); return;
        case kMotionPitch: s->desiredMotionDir[1] = controller_variables::ClampPitch(x); return;
        case kLocalMotionHeading:
            // The local angle must be stored before the conversion, which reads both local angles
            // from the state.
            s->desiredLocalMotionDir[0] = mAdjustHeading(x);
            controller_variables::UpdateWorldMotion(e, s);
            return;
        case kLocalMotionPitch:
            s->desiredLocalMotionDir[1] = controller_variables::ClampPitch(x);
            controller_variables::UpdateWorldMotion(e, s);
            return;
        // Kept within 0 to 1, unlike the scales and limits below, which are stored just as the
        // script gives them, negative values included.
        case kHeadingTurnRate: s->turnSmoothing.x = mClamp(x, 0.0f, 1.0f); return;
        case kPitchTurnRate: s->turnSmoothing.y = mClamp(x, 0.0f, 1.0f); return;
        case kSpeedScale: s->desiredSpeedScale = x; return;
        case kMovementLimit: s->movementLimit = x; return;
        case kScaleFilterRate: s->scaleSmoothing = x; return;
        case kPathLeadTime: s->pathSpeedFactor = x; return;
        case kVerticalSpeedScale: s->desiredSecondScale = x; return;
        case kDesiredLocalHeading:
        case kDesiredLocalPitch:
        case kDesiredLocalRoll: {
            // Same scheme as the world angles, counted from 16: variable 17 gives 17 - 16 = 1, the
            // pitch, and is clamped.
            const int axis = m_nVariable - kDesiredLocalHeading;
            s->desiredLocalHPR[axis] = axis == 1 ? controller_variables::ClampPitch(x) : mAdjustHeading(x);
            // The new angle and the flag both have to be in place before UpdateDesiredWorldHPR, so
            // that the controller works from the state as just written.
            s->EnableDesiredLocalHPR(true);
            c->UpdateDesiredWorldHPR();
            return;
        }
        case kPathAutoFollow:
            // Any value but zero, negative ones too, sets the bit. Only this bit changes, since
            // stateFlags holds the other switches as well.
            if (x != 0.0f)
                s->stateFlags |= gcEntityControllerCommonState::kPathAutoFollow;
            else
                s->stateFlags &= ~static_cast<unsigned int>(gcEntityControllerCommonState::kPathAutoFollow);
            return;
        case kPathOneWay:
            if (x != 0.0f)
                s->stateFlags |= gcEntityControllerCommonState::kPathOneWay;
            else
                s->stateFlags &= ~static_cast<unsigned int>(gcEntityControllerCommonState::kPathOneWay);
            return;
        case kPathChannelBias: s->pathFollower.bias = mClamp(x, 0.0f, 1.0f); return;
        default: return;
    }
}

// --- Biped ------------------------------------------------------------------------------------

bool gcValBipedControllerVariable::Read(cFile& file, cMemPool* pool) {
    return controller_variables::ReadEntityAndVariable(*this, file, pool, 1);
}

// The gravity heading and pitch, 19 and 20, can be assigned but have no case here, so they read
// 0.0.
float gcValBipedControllerVariable::Evaluate() const {
    gcEntity* e = m_entity.Get(true);
    const gcBipedController* b = e ? e->GetPrimaryController<gcBipedController>() : nullptr;
    if (!b) return 0.0f;
    switch (m_nVariable) {
        case kFalling: return controller_variables::Flag(b->IsFalling());
        // The shape is an enumeration given as its number, so scripts should compare it for
        // equality with whole values.
        case kShape: return static_cast<float>(b->GetShape());
        case kAirborneTime: return b->m_airborneTime.GetSeconds();
        case kSliding: return controller_variables::Flag(b->IsSliding());
        case kOnGround: return controller_variables::Flag(b->IsOnGround());
        case kWallWalking: return controller_variables::Flag(b->IsWallWalkEnabled());
        case kGravity: return controller_variables::Flag(b->IsGravityEnabled());
        case kUpMotion: return controller_variables::Flag(b->IsUpMotionEnabled());
        default: return 0.0f;
    }
}

// Just the gravity and up-motion switches and the two gravity angles can be written. The others
// report what the biped is doing, and a write to them falls through to the default.
void gcValBipedControllerVariable::Set(float x) {
    gcEntity* e = m_entity.Get(true);
    gcBipedController* b = e ? e->GetPrimaryController<gcBipedController>() : nullptr;
    if (!b) return;
    switch (m_nVariable) {
        case kGravity: b->EnableGravity(x != 0.0f); return;
        case kUpMotion: b->EnableUpMotion(x != 0.0f); return;
        // The biped itself ignores a gravity direction while it does not walk on walls.
        case kGravityHeading:
            if (b->IsWallWalkEnabled()) b->SetGravityHeading(x);
            return;
        case kGravityPitch:
            if (b->IsWallWalkEnabled()) b->SetGravityPitch(x);
            return;
        default: return;
    }
}

// --- Rigid body -------------------------------------------------------------------------------

namespace controller_variables {

// Gives null both for a null entity and for a model whose current physics controller is of another
// kind. A caller that gets a controller back therefore knows that the entity exists.
eSimulatedController* SimulatedOf(gcEntity* e) {
    return e ? dcast<eSimulatedController*>(e->GetModel().GetCurrentPhysicsController()) : nullptr;
}

// The controller's number of the body; -1 when it is not one of its own.
int BodyIndex(const eSimulatedController* c, const eRigidBodyState* body) {
    // Searches by pointer, not by name or content, and passes over slots without a state. The -1
    // lets FindBody tell a foreign body from the controller's body 0.
    if (!body) return -1;
    for (int i = 0; i < c->GetNumSubObjects(); ++i) {
        const eSimulatedState* s = c->GetState(i);
        if (s && s->body == body) return i;
    }
    return -1;
}

}  // namespace controller_variables

bool gcValRigidBodyControllerVariable::Read(cFile& file, cMemPool* pool) {
    return gcReadNode<gcLValue>(*this, file, pool, 1, 3, [&](cReadBlock& block, unsigned int version) {
        m_entity.Read(file, pool);
        block.Read(m_nVariable);
        if (version >= 2) {
            m_node.Read(block);
            // The name is stored in lower case, so the spelling in the file does not affect the
            // form in which FindBody hands it to GetSubObjectIndex.
            m_node.ToLower();
        }
        if (version >= 3) {
            // The index expression comes before the mode in the block, and this order has to be
            // kept.
            m_nodeIndex.Read(block);
            block.Read(m_nNodeMode);
        } else {
            // Blocks before version 3 hold no mode, so it is derived from the name. A version 2
            // block with an empty name gives kOnlyBody, as does a version 1 block read into a new
            // node, whose name is still empty.
            m_nNodeMode = m_node.IsEmpty() ? kOnlyBody : kNamedNode;
        }
        return true;
    });
}

void gcValRigidBodyControllerVariable::AssignCopy(const cBase* source) {
    // Stops before the cast below unless the source is exactly this class.
    if (!AssignBase(source)) return;
    const auto* other = static_cast<const gcValRigidBodyControllerVariable*>(source);
    m_node = other->m_node;
    m_nodeIndex = other->m_nodeIndex;
    m_nNodeMode = other->m_nNodeMode;
}

void gcValRigidBodyControllerVariable::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback,
                                                       void* user, unsigned int options) {
    gcValControllerVariableBase::VisitReferences(mask, from, callback, user, options);
    // The index is an expression of its own and may hold references, so it has to be visited
    // besides the entity that the base reports.
    m_nodeIndex.VisitReferences(mask, this, callback, user, options);
}

int gcValRigidBodyControllerVariable::FindBody(gcEntity* e, const eSimulatedController* c) const {
    switch (m_nNodeMode) {
        // Asks for a body without naming one, which is ambiguous when there are several: three
        // bodies give -1, one gives 0. An empty controller also gives 0, so callers must still
        // check the result against the number of bodies.
        case kOnlyBody: return c->GetNumSubObjects() > 1 ? -1 : 0;
        case kNamedNode: return c->GetSubObjectIndex(m_node);
        case kColliderIndex: {
            eDynamicModel& model = e->GetModel();
            // The expression yields a float, so 2.9 selects collider 2. An index outside the
            // model's collider states selects no body.
            const int i = gcTruncate(m_nodeIndex.Evaluate());
            if (i < 0 || i >= model.GetNumColliderStates()) return -1;
            // The index refers to the model's colliders, so it is first mapped to the sibling for
            // the current controller; without a sibling there is no body.
            const int sibling = model.GetCurrentControllerColliderSibling(i, true);
            if (sibling < 0) return -1;
            eRigidBodyState* body = nullptr;
            // From here on a failure falls back to body 0 instead of -1: a sibling without
            // collision info, and a body that is not among the controller's own, both end up
            // there.
            if (!model.GetCollisionInfoFromIndex(sibling, &body)) return 0;
            const int index = controller_variables::BodyIndex(c, body);
            return index < 0 ? 0 : index;
        }
        default: return 0;
    }
}

float gcValRigidBodyControllerVariable::Evaluate() const {
    gcEntity* e = m_entity.Get(true);
    const eSimulatedController* c = controller_variables::SimulatedOf(e);
    // Also covers a missing entity, so FindBody can use `e` further down without a test of its
    // own.
    if (!c) return 0.0f;
    // The first switch answers what concerns the whole controller and sorts out unknown numbers.
    // Just the per-body variables go on, so the node index expression is not evaluated for the
    // rest.
    switch (m_nVariable) {
        case kAwake: return controller_variables::Flag(!c->IsSleeping());
        case kInFluid: return controller_variables::Flag(c->IsInFluid());
        case kGravity: return controller_variables::Flag(c->IsGravityEnabled());
        case kMass:
        case kBodyInFluid:
        case kLinearSpeed:
        case kAngularSpeed:
        case kMinimumRadius: break;
        default: return 0.0f;
    }
    const int i = FindBody(e, c);
    // The range check catches both the -1 of FindBody and the index 0 it can give for a controller
    // without bodies.
    const eSimulatedState* state = i >= 0 && i < c->GetNumSubObjects() ? c->GetState(i) : nullptr;
    const eRigidBodyState* body = state ? state->body : nullptr;
    if (!body) return 0.0f;
    switch (m_nVariable) {
        case kMass: {
            float invMass = 0.0f;
            mVec3 invInertia;
            // The controller gives the inverse mass, so 0.25 becomes a mass of 4. The inertia is
            // fetched by the same call but not used.
            c->GetInvMass(i, &invMass, &invInertia, mVec3(1.0f, 1.0f, 1.0f));
            // A body of no inverse mass does not move: it has no finite mass to give.
            return invMass > 0.0f ? 1.0f / invMass : 0.0f;
        }
        case kBodyInFluid: return controller_variables::Flag(body->IsInFluid());
        case kLinearSpeed:
        case kAngularSpeed: {
            mVec3 linear, angular;
            c->GetVelocity(i, &linear, &angular);
            // Both speeds are vector lengths and so have no sign or direction.
            return m_nVariable == kLinearSpeed ? linear.Length() : angular.Length();
        }
        // A body may have no shape, in which case the radius reads 0.0.
        case kMinimumRadius: return body->GetShape() ? body->GetShape()->GetMinimumRadius() : 0.0f;
        default: return 0.0f;
    }
}

void gcValRigidBodyControllerVariable::Set(float x) {
    // Tested before the entity is looked up, so other numbers cost nothing. Gravity is switched
    // for the whole controller, and the node name, index and mode play no part.
    if (m_nVariable != kGravity) return;
    if (eSimulatedController* c = controller_variables::SimulatedOf(m_entity.Get(true))) c->EnableGravity(x != 0.0f);
}

// --- Projectile -------------------------------------------------------------------------------

bool gcValProjectileControllerVariable::Read(cFile& file, cMemPool* pool) {
    return controller_variables::ReadEntityAndVariable(*this, file, pool, 1);
}

float gcValProjectileControllerVariable::Evaluate() const {
    gcEntity* e = m_entity.Get(true);
    const gcProjectileController* p = e ? e->GetPrimaryController<gcProjectileController>() : nullptr;
    if (!p) return 0.0f;
    switch (m_nVariable) {
        case kBouncing: return controller_variables::Flag(p->IsBouncing());
        case kHitBackface: return controller_variables::Flag(p->IsHitBackface());
        case kForwardSpeed: {
            mVec3 v;
            e->GetVelocity(&v);
            // The share of the velocity along the entity's own Y axis, negative when it moves
            // backwards. A velocity of (3, 4, 0) with the axis at (0, 1, 0) gives 4, not the full
            // speed of 5.
            return v.Dot(e->GetLocalToWorld().basis.Y);
        }
        default: return 0.0f;
    }
}

void gcValProjectileControllerVariable::Set(float x) {
    gcEntity* e = m_entity.Get(true);
    gcProjectileController* p = e ? e->GetPrimaryController<gcProjectileController>() : nullptr;
    // The forward speed belongs to the entity, yet it too is written just when a projectile
    // controller is present, as in Evaluate.
    if (!p) return;
    switch (m_nVariable) {
        case kBouncing: p->SetBouncing(x != 0.0f); return;
        case kHitBackface: p->SetHitBackface(x != 0.0f); return;
        // Replaces the whole velocity, not just its forward part. With the axis at (0, 1, 0),
        // writing 10 turns (3, 4, 0) into (0, 10, 0), so sideways motion is lost.
        case kForwardSpeed: e->SetVelocity(e->GetLocalToWorld().basis.Y * x); return;
        default: return;
    }
}

// --- Look-at and partial body -----------------------------------------------------------------

void gcValPartialVariableBase::AssignCopy(const cBase* source) {
    // Serves both derived nodes. The class check in AssignBase keeps a look-at node from being
    // copied into a partial body node, although the two share this base.
    if (!AssignBase(source)) return;
    m_controller = static_cast<const gcValPartialVariableBase*>(source)->m_controller;
}

void gcValPartialVariableBase::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                               unsigned int options) {
    gcValControllerVariableBase::VisitReferences(mask, from, callback, user, options);
    cVisitReference(&m_controller, mask, this, callback, user, options);
}

namespace controller_variables {

// The static_cast relies on the type passed to the lookup; changing one without the other would
// break it. A null result passes through the cast unchanged.
gcLookAtController* LookAtOf(gcEntity* e, const gcDesiredEnumerationEntry& name) {
    if (!e) return nullptr;
    return static_cast<gcLookAtController*>(e->GetPartialController(Entry(name), nullptr, gcLookAtController::Type()));
}

}  // namespace controller_variables

float gcValLookAtControllerVariable::Evaluate() const {
    const gcLookAtController* c = controller_variables::LookAtOf(m_entity.Get(true), m_controller);
    if (!c) return 0.0f;
    // The validity check applies just when the asked space is the one the controller works in.
    // With world space enabled and an invalid controller, variable 0 reads 0.0, while variable 2
    // still goes on to GetHeading. The velocities, 6 to 8, skip the check.
    const bool world = c->IsWorldSpaceEnabled();
    switch (m_nVariable) {
        case kWorldHeading:
        case kWorldPitch:
        case kWorldRoll:
            if (world && !c->IsValid()) return 0.0f;
            break;
        case kLocalHeading:
        case kLocalPitch:
        case kLocalRoll:
            if (!world && !c->IsValid()) return 0.0f;
            break;
        default: break;
    }
    switch (m_nVariable) {
        case kWorldHeading:
        case kLocalHeading: return c->GetHeading();
        case kWorldPitch:
        case kLocalPitch: return c->GetPitch();
        case kWorldRoll:
        case kLocalRoll: return c->GetRoll();
        case kHeadingVelocity: return c->GetLocalHeadingVelocity();
        case kPitchVelocity: return c->GetLocalPitchVelocity();
        case kRollVelocity: return c->GetLocalRollVelocity();
        default: return 0.0f;
    }
}

void gcValLookAtControllerVariable::Set(float x) {
    gcLookAtController* c = controller_variables::LookAtOf(m_entity.GetLocalOnly(true), m_controller);
    // Stricter than Evaluate: an invalid controller takes no write in either space.
    if (!c || !c->IsValid()) return;
    switch (m_nVariable) {
        // The second argument tells the controller which space the angle is in, true for world and
        // false for local. The velocities have no case and cannot be assigned.
        case kWorldHeading: c->SetHeading(x, true); return;
        case kWorldPitch: c->SetPitch(x, true); return;
        case kWorldRoll: c->SetRoll(x, true); return;
        case kLocalHeading: c->SetHeading(x, false); return;
        case kLocalPitch: c->SetPitch(x, false); return;
        case kLocalRoll: c->SetRoll(x, false); return;
        default: return;
    }
}

float gcValEntityPartialControllerVariable::Evaluate() const {
    // Looked up as the data ask, though no variable of it is readable.
    if (gcEntity* e = m_entity.Get(true))
        e->GetPartialController(controller_variables::Entry(m_controller), nullptr, gcPartialBodyController::Type());
    return 0.0f;
}

// The value is unnamed because nothing stores it. The lookup is the same as in Evaluate, except
// that the entity is resolved with GetLocalOnly.
void gcValEntityPartialControllerVariable::Set(float) {
    if (gcEntity* e = m_entity.GetLocalOnly(true))
        e->GetPartialController(controller_variables::Entry(m_controller), nullptr, gcPartialBodyController::Type());
}
