// Numbered variables of an entity's controllers as assignable script values: the
// movement state every primary controller shares, and the particular state of biped,
// rigid-body, projectile, look-at and partial body controllers.
#pragma once
#include "core/cName.h"
#include "script-nodes/entity/gcScriptNode.h"
#include "entity/gcDesiredEntity.h"
#include "script/gcDesiredEnumerationEntry.h"
#include "script/gcExpression.h"

class gcEntity;

// An entity selector and a variable number: what every controller-variable node holds
// first. The concrete classes add their fields and read the block.
class gcValControllerVariableBase : public gcLValue {
public:
    explicit gcValControllerVariableBase(cBase* owner) : gcLValue(owner), m_entity(this) {}
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;

    gcDesiredEntity m_entity;
    int m_nVariable = 0;

protected:
    // Copies the two common fields from a node of the same class; false otherwise.
    bool AssignBase(const cBase* source);
};

class gcValEntityControllerVariable : public gcValControllerVariableBase {
    cDECLARE_TYPE(gcValEntityControllerVariable)

    enum gcVariable : int {
        kDesiredHeading = 0,
        kDesiredPitch = 1,
        kDesiredRoll = 2,
        kMotionHeading = 3,
        kMotionPitch = 4,
        kLocalMotionHeading = 5,
        kLocalMotionPitch = 6,
        kHeadingTurnRate = 7,
        kPitchTurnRate = 8,
        // The controller steers toward the followed path's lead point.
        kPathAutoFollow = 9,
        kSpeedScale = 10,
        kMovementLimit = 11,
        kScaleFilterRate = 12,
        kTimeScale = 13,
        kPathLeadTime = 14,
        kVerticalSpeedScale = 15,
        kDesiredLocalHeading = 16,
        kDesiredLocalPitch = 17,
        kDesiredLocalRoll = 18,
        kPathOneWay = 19,
        kPathChannelBias = 20,
    };
    // Pitches scripts set stop short of straight up and down.
    static constexpr float kPitchLimit = 89.9f;
    // The entity's time scale lies in [0, kMaxTimeScale].
    static constexpr float kMaxTimeScale = 2.0f;

    explicit gcValEntityControllerVariable(cBase* owner) : gcValControllerVariableBase(owner) {}
    // Version 2 only.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override { AssignBase(source); }
    float Evaluate() const override;
    // Only on an entity controlled here.
    void Set(float value) override;
};

class gcValBipedControllerVariable : public gcValControllerVariableBase {
    cDECLARE_TYPE(gcValBipedControllerVariable)

    enum gcVariable : int {
        kFalling = 6,
        kShape = 7,
        kAirborneTime = 8,
        kSliding = 10,
        kOnGround = 11,
        kWallWalking = 12,
        kGravity = 17,
        kUpMotion = 18,
        kGravityHeading = 19,
        kGravityPitch = 20,
    };

    explicit gcValBipedControllerVariable(cBase* owner) : gcValControllerVariableBase(owner) { m_nVariable = 6; }
    // Version 1 only.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override { AssignBase(source); }
    float Evaluate() const override;
    void Set(float value) override;
};

class eRigidBodyState;
class eSimulatedController;

class gcValRigidBodyControllerVariable : public gcValControllerVariableBase {
    cDECLARE_TYPE(gcValRigidBodyControllerVariable)

    enum gcVariable : int {
        kMass = 1,
        kBodyInFluid = 2,
        kAwake = 3,
        kInFluid = 4,
        kGravity = 5,
        kLinearSpeed = 7,
        kAngularSpeed = 8,
        kMinimumRadius = 9,
    };
    // How the body of the per-body variables is chosen.
    enum gcNodeMode : int { kOnlyBody = 0, kNamedNode = 1, kColliderIndex = 2 };

    explicit gcValRigidBodyControllerVariable(cBase* owner)
        : gcValControllerVariableBase(owner), m_nodeIndex(this) {
        m_nVariable = 3;
    }
    // Versions 1 to 3: 2 adds the node name, 3 the node index and the mode. Older
    // blocks take mode 1 when they name a node, else mode 0.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    float Evaluate() const override;
    // Only variable 5 (gravity) is assignable.
    void Set(float value) override;

    // The controller's number of the body the node mode chooses; -1 when there is none.
    int FindBody(gcEntity* entity, const eSimulatedController* controller) const;

    cName m_node;
    gcDesiredValue m_nodeIndex;
    int m_nNodeMode = kOnlyBody;
};

class gcValProjectileControllerVariable : public gcValControllerVariableBase {
    cDECLARE_TYPE(gcValProjectileControllerVariable)

    enum gcVariable : int { kBouncing = 0, kHitBackface = 1, kForwardSpeed = 2 };

    explicit gcValProjectileControllerVariable(cBase* owner) : gcValControllerVariableBase(owner) {}
    // Version 1 only.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override { AssignBase(source); }
    float Evaluate() const override;
    void Set(float value) override;
};

// The look-at and partial body nodes name their partial controller between the
// entity and the variable.
class gcValPartialVariableBase : public gcValControllerVariableBase {
public:
    explicit gcValPartialVariableBase(cBase* owner) : gcValControllerVariableBase(owner), m_controller(this) {}
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;

    gcDesiredEnumerationEntry m_controller;

protected:
    // The block of exactly that version: entity, controller name, variable.
    template <typename Node>
    static bool ReadPartial(Node& node, cFile& file, cMemPool* pool, unsigned int version) {
        return gcReadNode<gcLValue>(node, file, pool, version, version, [&](cReadBlock& block, unsigned int) {
            node.m_entity.Read(file, pool);
            node.m_controller.Read(file, pool);
            block.Read(node.m_nVariable);
            return true;
        });
    }
};

class gcValLookAtControllerVariable : public gcValPartialVariableBase {
    cDECLARE_TYPE(gcValLookAtControllerVariable)

    enum gcVariable : int {
        kWorldHeading = 0,
        kWorldPitch = 1,
        kLocalHeading = 2,
        kLocalPitch = 3,
        kWorldRoll = 4,
        kLocalRoll = 5,
        kHeadingVelocity = 6,
        kPitchVelocity = 7,
        kRollVelocity = 8,
    };

    explicit gcValLookAtControllerVariable(cBase* owner) : gcValPartialVariableBase(owner) {}
    // Version 2 only.
    bool Read(cFile& file, cMemPool* pool) override { return ReadPartial(*this, file, pool, 2); }
    float Evaluate() const override;
    // Only on an entity controlled here; drops any look-at target.
    void Set(float value) override;
};

// Partial body controllers have no variables: the node finds the controller and
// answers 0.0 either way.
class gcValEntityPartialControllerVariable : public gcValPartialVariableBase {
    cDECLARE_TYPE(gcValEntityPartialControllerVariable)

    explicit gcValEntityPartialControllerVariable(cBase* owner) : gcValPartialVariableBase(owner) {}
    // Version 1 only.
    bool Read(cFile& file, cMemPool* pool) override { return ReadPartial(*this, file, pool, 1); }
    float Evaluate() const override;
    void Set(float value) override;
};
