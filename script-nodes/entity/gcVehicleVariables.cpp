// Vehicle variables: power, throttle, steering, braking, drifting and what the
// physics half measures, for the three vehicle kinds and the older combined node.
#include "script-nodes/entity/gcVehicleVariables.h"

#include "core/cReferenceVisitor.h"
#include "entity/gcEntity.h"
#include "entity/gcGroundVehicleController.h"
#include "entity/gcSimpleGroundVehicleController.h"
#include "entity/gcVehicleController.h"
#include "physics/eAirVehicleController.h"
#include "physics/eGroundVehicleController.h"
#include "physics/eSimpleGroundVehicleConfig.h"
#include "physics/eSimpleGroundVehicleController.h"
#include "physics/eDynamicModel.h"
#include "script/gcScriptUtil.h"

// Gives scripts numbered variables of a vehicle, split between a game controller on the entity and
// a physics controller on its model. Each vehicle kind has one Access function for both
// directions: with set true it first stores x if the variable can be written, and Evaluate and Set
// are thin calls into it. Unless both controllers are present and of the matching kind, Access
// answers 0 and changes nothing. The combined node picks the kind from the entity's controller and
// forwards to the same Access functions, translating its numbers where they differ.
cDEFINE_TYPE(gcValSimpleGroundVehicleControllerVariable, gcLValue, 1023044394,
             "Entity Simple Ground Vehicle Controller Variable", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcValGroundVehicleControllerVariable, gcLValue, 3252778189u, "Entity Ground Vehicle Controller Variable",
             nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcValAirVehicleControllerVariable, gcLValue, 2013354169, "Entity Air Vehicle Controller Variable",
             nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcValVehicleControllerVariable, gcLValue, 425991807, "Entity Vehicle Controller Variable (OLD)", nullptr,
             nullptr, 4, 0);

namespace vehicle_variables {

// Reading gives exactly 1 or 0, although a write takes any nonzero number as true: a switch set
// with 0.25 reads back as 1 once it is on.
float Flag(bool b) { return b ? 1.0f : 0.0f; }

// Both halves of a vehicle, or false.
template <typename Game, typename Physics>
bool Halves(gcEntity* e, Game** game, Physics** physics) {
    *game = e ? e->GetPrimaryController<Game>() : nullptr;
    *physics = e ? dcast<Physics*>(e->GetModel().GetCurrentPhysicsController()) : nullptr;
    // Both pointers have been written by now, with null for a missing entity or a controller of
    // another kind. Callers may use them only after a true answer, since one of them can be valid
    // while the other is null.
    return *game && *physics;
}

// Grounded supports over supports; 0.0 without supports.
template <typename Physics>
float GroundedFraction(const Physics* v) {
    // Leaving early on no supports also keeps the division below from dividing by zero.
    const int n = v->GetNumSupports();
    if (n <= 0) return 0.0f;
    int grounded = 0;
    // A null support counts as not grounded but stays in the total: of four supports with two
    // grounded, one in the air and one null, the answer is 0.5.
    for (int i = 0; i < n; ++i)
        if (v->GetSupport(i) && v->GetSupport(i)->IsGrounded()) ++grounded;
    // Without the casts, three grounded out of four would give 0 instead of 0.75.
    return static_cast<float>(grounded) / static_cast<float>(n);
}

// Reads the nodes whose block holds just an entity and a variable number. It is a template because
// gcReadNode needs the concrete class to build the fresh node it resets from.
template <typename Node>
bool ReadVersionOne(Node& node, cFile& file, cMemPool* pool) {
    return gcReadNode<gcLValue>(node, file, pool, 1, 1, [&](cReadBlock& block, unsigned int) {
        node.m_entity.Read(file, pool);
        // The number is taken as stored. One that a node does not know ends in the default case of
        // its Access and reads as 0.
        block.Read(node.m_nVariable);
        return true;
    });
}

}  // namespace vehicle_variables


// --- Simple ground vehicles -------------------------------------------------------------------

bool gcValSimpleGroundVehicleControllerVariable::Read(cFile& file, cMemPool* pool) {
    return vehicle_variables::ReadVersionOne(*this, file, pool);
}

// Belongs to no particular node, so the combined node can call it with a translated number. When
// set is false, x has no effect.
float gcValSimpleGroundVehicleControllerVariable::Access(gcEntity* e, int variable, bool set, float x) {
    gcSimpleGroundVehicleController* g = nullptr;
    eSimpleGroundVehicleController* v = nullptr;
    if (!vehicle_variables::Halves(e, &g, &v)) return 0.0f;
    // Any nonzero number switches on, negative ones included: -1 and 0.5 both mean true.
    const bool on = x != 0.0f;
    switch (variable) {
        case kPower:
            // The answer is fetched from the controller after the write, so it is what the
            // controller now holds and not simply x. The writable cases below work the same way.
            if (set) g->EnablePower(on);
            return vehicle_variables::Flag(g->IsPowerEnabled());
        case kVelocityScale:
            if (set) g->SetThrottle(x);
            return g->GetThrottle();
        case kSteer:
            if (set) g->SetDesiredSteerAmount(x);
            return g->GetDesiredSteerAmount();
        case kTopSpeed: {
            // The physics half may have no configuration, in which case the top speed reads as 0.
            // A write to it is ignored.
            const eSimpleGroundVehicleControllerConfig* config = v->GetSimpleConfig();
            return config ? config->maxSpeed : 0.0f;
        }
        // Three consecutive numbers stand for the three angles, and the subtraction gives the
        // index: kHeadingControl + 2 becomes 2. The two numbers after kHeadingControl must
        // therefore stay free of other variables.
        case kHeadingControl:
        case kHeadingControl + 1:
        case kHeadingControl + 2:
            if (set) g->EnableArtificialHPRControl(variable - kHeadingControl, on);
            return vehicle_variables::Flag(g->IsArtificialHPRControlEnabled(variable - kHeadingControl));
        case kGroundedFraction: return vehicle_variables::GroundedFraction(v);
        case kBraking:
            if (set) g->ApplyBrakes(on);
            return vehicle_variables::Flag(g->IsBraking());
        case kChassisOffset: return v->GetChassisDepth();
        case kDrifting:
            if (set) v->EnableDrifting(on);
            // Reads as 1 also while a drift is wanted but not yet under way, so a script need not
            // wait for the physics to start it.
            return vehicle_variables::Flag(v->IsDrifting() || v->WantsToDrift());
        case kDriftAngle: return v->GetDriftChassisAngle();
        case kAccelPower:
            if (set) v->SetAccelPower(x);
            return v->GetAccelPower();
        case kDecelPower:
            if (set) v->SetDecelPower(x);
            return v->GetDecelPower();
        case kDriftDecision: return g->CheckDriftStartStop();
        case kForwardSpeed: return v->GetForwardSpeed();
        default: return 0.0f;
    }
}

float gcValSimpleGroundVehicleControllerVariable::Evaluate() const {
    return Access(m_entity.Get(true), m_nVariable, false, 0.0f);
}

void gcValSimpleGroundVehicleControllerVariable::Set(float x) {
    // Read-only variables ignore the write: Access changes only what it may.
    Access(m_entity.Get(true), m_nVariable, true, x);
}

// --- Ground vehicles --------------------------------------------------------------------------

bool gcValGroundVehicleControllerVariable::Read(cFile& file, cMemPool* pool) {
    // The support expression follows the two common fields, so ReadVersionOne does not fit this
    // block.
    return gcReadNode<gcLValue>(*this, file, pool, 1, 1, [&](cReadBlock& block, unsigned int) {
        m_entity.Read(file, pool);
        block.Read(m_nVariable);
        m_support.Read(block);
        return true;
    });
}

void gcValGroundVehicleControllerVariable::AssignCopy(const cBase* source) {
    // The cast below relies on AssignBase having accepted the source as this class; after a
    // refusal the support must be left alone.
    if (!AssignBase(source)) return;
    m_support = static_cast<const gcValGroundVehicleControllerVariable*>(source)->m_support;
}

void gcValGroundVehicleControllerVariable::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback,
                                                           void* user, unsigned int options) {
    // The base knows nothing of the support expression, so it is visited separately, with this
    // node as the one it is reached from.
    gcValControllerVariableBase::VisitReferences(mask, from, callback, user, options);
    m_support.VisitReferences(mask, this, callback, user, options);
}

// The support is handed over as an expression and not as a number, so it is evaluated just for the
// two slip variables that need it.
float gcValGroundVehicleControllerVariable::Access(gcEntity* e, int variable, const gcDesiredValue& support, bool set,
                                                   float x) {
    gcGroundVehicleController* g = nullptr;
    eGroundVehicleController* v = nullptr;
    if (!vehicle_variables::Halves(e, &g, &v)) return 0.0f;
    const bool on = x != 0.0f;
    switch (variable) {
        case kPower:
            if (set) g->EnablePower(on);
            return vehicle_variables::Flag(g->IsPowerEnabled());
        case kVelocityScale:
            if (set) g->SetThrottle(x);
            return g->GetThrottle();
        case kSteer:
            if (set) g->SetSteerAmount(x);
            return g->GetSteerAmount();
        case kHeadingSteering:
            if (set) g->EnableHeadingSteering(on);
            return vehicle_variables::Flag(g->IsHeadingSteeringEnabled());
        case kTopSpeed: {
            const eGroundVehicleControllerConfig* config = v->GetGroundConfig();
            return config ? config->maxSpeed : 0.0f;
        }
        case kHeadingControl:
        case kHeadingControl + 1:
        case kHeadingControl + 2:
            if (set) g->EnableArtificialHPRControl(variable - kHeadingControl, on);
            return vehicle_variables::Flag(g->IsArtificialHPRControlEnabled(variable - kHeadingControl));
        case kGroundedFraction: return vehicle_variables::GroundedFraction(v);
        case kBraking:
            if (set) g->ApplyBrakes(on);
            return vehicle_variables::Flag(g->IsBraking());
        case kForwardSlip:
        case kLateralSlip: {
            // Slip is measured and cannot be set. A write leaves before the support expression is
            // run.
            if (set) return 0.0f;
            // The script number becomes a whole index, so 2.0 asks for support 2. An index that
            // yields no support reads as 0.
            const eGroundVehicleSupport* s = v->GetSupport(gcTruncate(support.Evaluate()));
            if (!s) return 0.0f;
            return vehicle_variables::Flag(variable == kForwardSlip ? s->IsForwardSlipping() : s->IsLateralSlipping());
        }
        default: return 0.0f;
    }
}

float gcValGroundVehicleControllerVariable::Evaluate() const {
    return Access(m_entity.Get(true), m_nVariable, m_support, false, 0.0f);
}

void gcValGroundVehicleControllerVariable::Set(float x) { Access(m_entity.Get(true), m_nVariable, m_support, true, x); }

// --- Air vehicles -----------------------------------------------------------------------------

bool gcValAirVehicleControllerVariable::Read(cFile& file, cMemPool* pool) {
    return vehicle_variables::ReadVersionOne(*this, file, pool);
}

float gcValAirVehicleControllerVariable::Access(gcEntity* e, int variable, bool set, float x) {
    gcAirVehicleController* g = nullptr;
    eAirVehicleController* v = nullptr;
    // Air vehicles go through the same pairing test, with their own two controller classes.
    if (!vehicle_variables::Halves(e, &g, &v)) return 0.0f;
    switch (variable) {
        case kPower:
            if (set) g->EnablePower(x != 0.0f);
            return vehicle_variables::Flag(g->IsPowerEnabled());
        case kVelocityScale:
            if (set) g->SetThrottle(x);
            return g->GetThrottle();
        case kTopSpeed: {
            const eAirVehicleControllerConfig* config = v->GetAirConfig();
            return config ? config->maxSpeed : 0.0f;
        }
        // Steering, braking and the other ground variables have no case here, so they read as 0
        // and ignore writes.
        default: return 0.0f;
    }
}

float gcValAirVehicleControllerVariable::Evaluate() const {
    return Access(m_entity.Get(true), m_nVariable, false, 0.0f);
}

void gcValAirVehicleControllerVariable::Set(float x) { Access(m_entity.Get(true), m_nVariable, true, x); }

// --- The older combined node ------------------------------------------------------------------

bool gcValVehicleControllerVariable::Read(cFile& file, cMemPool* pool) {
    return gcReadNode<gcLValue>(*this, file, pool, 1, 2, [&](cReadBlock& block, unsigned int version) {
        m_entity.Read(file, pool);
        block.Read(m_nVariable);
        // Version 1 blocks end before the support, so a freshly made node keeps the one from its
        // constructor.
        if (version >= 2) m_support.Read(block);
        return true;
    });
}

void gcValVehicleControllerVariable::AssignCopy(const cBase* source) {
    // Resetting after a refused block also comes through here, which is why the support is copied
    // as well as the base fields.
    if (!AssignBase(source)) return;
    m_support = static_cast<const gcValVehicleControllerVariable*>(source)->m_support;
}

void gcValVehicleControllerVariable::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback,
                                                     void* user, unsigned int options) {
    gcValControllerVariableBase::VisitReferences(mask, from, callback, user, options);
    m_support.VisitReferences(mask, this, callback, user, options);
}

float gcValVehicleControllerVariable::HandleSimpleGroundVehicleVariable(gcEntity* e, bool set, float x) const {
    // The old numbers of the simple ground vehicle, as the typed node numbers them;
    // -1 where the old numbering has nothing (3, 10 and 11 among them).
    static constexpr int kToTyped[] = {0, 1, 2, -1, 3, 4, 5, 6, 7, 8, -1, -1, 9, 10, 11, 12, 13, 14, 15};
    // Taken from the table itself, so adding an entry widens the accepted range with it. There are
    // 19 entries now, for old numbers 0 to 18.
    constexpr int kCount = static_cast<int>(sizeof(kToTyped) / sizeof(kToTyped[0]));
    // The range is tested before the table is indexed. Old number 4 becomes 3 and 12 becomes 9,
    // while 3 maps to -1 and 19 is out of range, so both of those answer 0.
    if (m_nVariable < 0 || m_nVariable >= kCount || kToTyped[m_nVariable] < 0) return 0.0f;
    return gcValSimpleGroundVehicleControllerVariable::Access(e, kToTyped[m_nVariable], set, x);
}

float gcValVehicleControllerVariable::HandleComplexGroundVehicleVariable(gcEntity* e, bool set, float x) const {
    // The number goes through unchanged, so the typed ground node has to keep the old numbering.
    // Renumbering its variables would change what stored combined nodes mean.
    return gcValGroundVehicleControllerVariable::Access(e, m_nVariable, m_support, set, x);
}

float gcValVehicleControllerVariable::HandleAirVehicleVariable(gcEntity* e, bool set, float x) const {
    using Air = gcValAirVehicleControllerVariable;
    // Three old numbers have an air counterpart. They are matched by value but forwarded by name,
    // so the air node's own numbering may differ from the old one.
    switch (m_nVariable) {
        case 0: return Air::Access(e, Air::kPower, set, x);
        case 1: return Air::Access(e, Air::kVelocityScale, set, x);
        case 4: return Air::Access(e, Air::kTopSpeed, set, x);
        default: return 0.0f;
    }
}

float gcValVehicleControllerVariable::Handle(bool set, float x) const {
    gcEntity* e = m_entity.Get(true);
    // The controller is fetched by its base class just to learn the vehicle kind. The chosen
    // Access looks it up again by its exact kind, together with the physics half.
    const gcVehicleController* c = e ? e->GetPrimaryController<gcVehicleController>() : nullptr;
    if (!c) return 0.0f;
    // The tests run in order and the first match decides. A vehicle controller of none of the
    // three kinds falls through to 0.
    if (c->IsA(gcSimpleGroundVehicleController::Type())) return HandleSimpleGroundVehicleVariable(e, set, x);
    if (c->IsA(gcGroundVehicleController::Type())) return HandleComplexGroundVehicleVariable(e, set, x);
    if (c->IsA(gcAirVehicleController::Type())) return HandleAirVehicleVariable(e, set, x);
    return 0.0f;
}

// The 0 passed as x is a filler, since no handler stores anything when set is false.
float gcValVehicleControllerVariable::Evaluate() const { return Handle(false, 0.0f); }

// The value read back after the write is dropped.
void gcValVehicleControllerVariable::Set(float x) { Handle(true, x); }
