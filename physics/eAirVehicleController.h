// The air vehicle: a chassis body flown toward a desired velocity and turned toward
// the desired heading, pitch and roll with time-optimal rate control. It has no
// wheels and adds no solver rows of its own.
#pragma once
#include "core/cName.h"
#include "math/mOCS.h"
#include "math/mVec.h"
#include "physics/eVehicleController.h"

class eAirVehicleControllerConfig : public eVehicleControllerConfig {
    cDECLARE_TYPE(eAirVehicleControllerConfig)

    explicit eAirVehicleControllerConfig(cBase* owner) : eVehicleControllerConfig(owner) {}
    ~eAirVehicleControllerConfig() override;
    void AssignCopy(const cBase* source) override;
    cBase* Copy(cMemPool* pool, cBase* owner) const override;
    // Versions 1 to 6. Versions 1 and 2 stored accelerations, from which the times
    // are derived; a stored acceleration of 0 or less gives the time 0 (a jump).
    bool Read(cFile& file, cMemPool* pool) override;

    cName chassisName;
    bool keepDirection = false;
    float maxSpeed = 20.0f;        // units per second
    float speedUpTime = 1.0f;      // seconds from rest to the maximum speed
    float slowDownTime = 0.5f;     // seconds from the maximum speed to rest
    float maxTurnRate = 180.0f;    // degrees per second
    float turnUpTime = 1.0f;       // seconds from rest to the maximum turn rate
    float turnDownTime = 0.5f;     // seconds from the maximum turn rate to rest
};

class eAirVehicleControllerTemplate : public eVehicleControllerTemplate {
    cDECLARE_TYPE(eAirVehicleControllerTemplate)

    explicit eAirVehicleControllerTemplate(cBase* owner) : eVehicleControllerTemplate(owner) {}
    ~eAirVehicleControllerTemplate() override;
    void AssignCopy(const cBase* source) override;
    cBase* Copy(cMemPool* pool, cBase* owner) const override;
    // Version 1 exactly: the vehicle template's block.
    bool Read(cFile& file, cMemPool* pool) override;
    // The air vehicle.
    const cType* GetInstanceType() const override;
};

class eAirVehicleController : public eVehicleController {
    cDECLARE_TYPE(eAirVehicleController)

    explicit eAirVehicleController(cBase* owner) : eVehicleController(owner) {}
    ~eAirVehicleController() override;
    eAirVehicleController& operator=(const eAirVehicleController& source);

    // Version 1 exactly: the vehicle's block.
    bool Read(cFile& file, cMemPool* pool) override;
    // When full the vehicle reset; no chassis.
    void Reset(cMemPool* pool, bool full) override;
    void AssignCopy(const cBase* source) override;
    // "AVC <owner's name>", or "AVC No Entity".
    void GetName(char* out) const override;

    bool Activate() override;
    void Deactivate() override;
    int ChangeShape(int shape, const mVec3& offset, bool wake) override;

    bool NeedsPreSolvePostSolve() const override { return true; }
    bool NeedsExtraContacts() const override { return false; }
    // Drives the chassis velocity and turn rate toward the inputs.
    void UpdatePreSolve(float dt) override;
    void UpdatePostSolve(float dt) override;
    // With the orientation override the chassis takes the desired orientation first.
    void IntegrateLocalToWorld(float dt) override;

    // Inputs, world units per second.
    void SetDesiredVelocity(const mVec3& v) { m_desiredVelocity = v; }
    const mVec3& GetDesiredVelocity() const { return m_desiredVelocity; }
    void SetVelocityOverride(bool on) { m_bVelocityOverride = on; }
    bool GetVelocityOverride() const { return m_bVelocityOverride; }
    void SetOrientationOverride(bool on) { m_bOrientationOverride = on; }
    bool GetOrientationOverride() const { return m_bOrientationOverride; }
    eRigidBodyState* GetChassis() const { return m_pChassis; }
    const mOCS& GetChassisToModel() const { return m_chassisToModel; }
    const eAirVehicleControllerConfig* GetAirConfig() const;

    // --- Added by the air vehicle, in table order ---
    // Finds the chassis of the current config and its frame relative to the model.
    virtual void ActivateVehicle();
    virtual void DeactivateVehicle();

private:
    mVec3 m_desiredVelocity{0.0f, 0.0f, 0.0f};
    bool m_bVelocityOverride = false;
    bool m_bOrientationOverride = false;
    eRigidBodyState* m_pChassis = nullptr;
    mOCS m_chassisToModel = mOCS::Identity();
};
