// Numbered variables of vehicle entities as assignable script values: one node each
// for simple ground, ground and air vehicles, and the older node that serves all
// three with the numbering of its time. Each needs both halves of the vehicle: the
// entity's primary controller and the model's current physics controller.
#pragma once
#include "script-nodes/entity/gcControllerVariables.h"

class gcAirVehicleController;
class gcGroundVehicleController;
class gcSimpleGroundVehicleController;

class gcValSimpleGroundVehicleControllerVariable : public gcValControllerVariableBase {
    cDECLARE_TYPE(gcValSimpleGroundVehicleControllerVariable)

    enum gcVariable : int {
        kPower = 0,
        kVelocityScale = 1,
        kSteer = 2,
        kTopSpeed = 3,
        kHeadingControl = 4,  // 4, 5, 6: heading, pitch, roll
        kGroundedFraction = 7,
        kBraking = 8,
        kChassisOffset = 9,
        kDrifting = 10,
        kDriftAngle = 11,
        kAccelPower = 12,
        kDecelPower = 13,
        kDriftDecision = 14,
        kForwardSpeed = 15,
    };

    explicit gcValSimpleGroundVehicleControllerVariable(cBase* owner) : gcValControllerVariableBase(owner) {}
    // Version 1 only.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override { AssignBase(source); }
    float Evaluate() const override;
    void Set(float value) override;

    // The variable on a vehicle of this kind, by this node's numbering; 0.0 and no
    // change without both halves. The older node shares it.
    static float Access(gcEntity* entity, int variable, bool set, float value);
};

class gcValGroundVehicleControllerVariable : public gcValControllerVariableBase {
    cDECLARE_TYPE(gcValGroundVehicleControllerVariable)

    enum gcVariable : int {
        kPower = 0,
        kVelocityScale = 1,
        kSteer = 2,
        kHeadingSteering = 3,
        kTopSpeed = 4,
        kHeadingControl = 5,  // 5, 6, 7: heading, pitch, roll
        kGroundedFraction = 8,
        kBraking = 9,
        kForwardSlip = 10,
        kLateralSlip = 11,
    };

    explicit gcValGroundVehicleControllerVariable(cBase* owner)
        : gcValControllerVariableBase(owner), m_support(this) {
        m_nVariable = 1;
    }
    // Version 1 only.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    float Evaluate() const override;
    void Set(float value) override;

    // The support index is evaluated only for the two slip variables.
    static float Access(gcEntity* entity, int variable, const gcDesiredValue& support, bool set, float value);

    gcDesiredValue m_support;
};

class gcValAirVehicleControllerVariable : public gcValControllerVariableBase {
    cDECLARE_TYPE(gcValAirVehicleControllerVariable)

    enum gcVariable : int { kPower = 0, kVelocityScale = 1, kTopSpeed = 2 };

    explicit gcValAirVehicleControllerVariable(cBase* owner) : gcValControllerVariableBase(owner) { m_nVariable = 1; }
    // Version 1 only.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override { AssignBase(source); }
    float Evaluate() const override;
    void Set(float value) override;

    static float Access(gcEntity* entity, int variable, bool set, float value);
};

class gcValVehicleControllerVariable : public gcValControllerVariableBase {
    cDECLARE_TYPE(gcValVehicleControllerVariable)

    explicit gcValVehicleControllerVariable(cBase* owner) : gcValControllerVariableBase(owner), m_support(this) {}
    // Versions 1 and 2; 2 adds the support index.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    float Evaluate() const override;
    void Set(float value) override;

    // The handlers of the three kinds, by the old numbering.
    float HandleSimpleGroundVehicleVariable(gcEntity* entity, bool set, float value) const;
    float HandleComplexGroundVehicleVariable(gcEntity* entity, bool set, float value) const;
    float HandleAirVehicleVariable(gcEntity* entity, bool set, float value) const;

    gcDesiredValue m_support;

private:
    float Handle(bool set, float value) const;
};
