// The simple ground vehicle's data: the base ground config (speeds, powers, turning,
// grips, heading control), the simple config (supports, drifting, alignment), its
// wheel configs, and the templates with the drive and clamp masks.
#pragma once
#include "collision/eSurfaceProperty.h"
#include "core/cBaseArray.h"
#include "core/cName.h"
#include "math/mVec.h"
#include "physics/eVehicleController.h"

// A mesh wheel that spins with the vehicle's speed.
class eSimpleGroundVehicleWheelConfig : public cBase {
    cDECLARE_TYPE(eSimpleGroundVehicleWheelConfig)

    explicit eSimpleGroundVehicleWheelConfig(cBase* owner) : cBase(owner) {}
    ~eSimpleGroundVehicleWheelConfig() override;
    void AssignCopy(const cBase* source) override;
    cBase* Copy(cMemPool* pool, cBase* owner) const override;
    // Version 1 exactly: the radius, the node name.
    bool Read(cFile& file, cMemPool* pool) override;
    // The node name.
    void GetName(char* out) const override;

    // Stored after the radius in the wheel's block; GetName hands out this same text.
    cName nodeName;
    // Stands until a version 1 block is read; a block of another version is refused before this is
    // touched.
    float radius = 0.25f;
};

// The settings a ground vehicle has whatever its supports are like. It is registered without a
// factory; the simple config below derives from it and supplies the Copy.
class eBaseGroundVehicleControllerConfig : public eVehicleControllerConfig {
    cDECLARE_TYPE(eBaseGroundVehicleControllerConfig)

    explicit eBaseGroundVehicleControllerConfig(cBase* owner) : eVehicleControllerConfig(owner) {}
    ~eBaseGroundVehicleControllerConfig() override;
    // Versions 1 to 3; in 1 and 2 the three powers are per unit of maximum speed.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    // The surface pair handle.
    void VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                         unsigned int options) override;

    cName chassisName;
    // Also the factor that turns the powers of version 1 and 2 data into absolute ones, so it has
    // to be read before they are scaled.
    float maxSpeed = 40.0f;
    float accelPower = 40.0f;
    // Stored from version 2 on. For version 1 data this default is itself multiplied by the
    // maximum speed, so changing it changes how such data loads.
    float decelPower = 40.0f;
    float brakePower = 40.0f;
    float minTurnRadius = 10.0f;
    float fullSteerTurnRadius = 40.0f;
    // Holds a place in the block between the full steer turn radius and turn speed; removing it
    // means still reading past one float there.
    float unused5 = 5.0f;
    float fullSteerTurnSpeed = 35.0f;
    float steerSettleTime = 0.4f;
    float steerRate = 20.0f;
    // The one handle this class reports in VisitReferences. Another handle added here would need
    // its own visit there.
    eSurfacePropertyHandle surface;
    float unused005 = 0.05f;
    float longitudinalGrip = 1.0f;
    float lateralGrip = 1.0f;
    float unused1 = 1.0f;
    mVec3 maxTurnRates{120.0f, 120.0f, 120.0f};
    mVec3 turnUpTimes{0.5f, 0.5f, 0.5f};
    mVec3 turnDownTimes{0.5f, 0.5f, 0.5f};
    float linearDrag = 0.0f;
    float angularDrag = 0.0f;
};

// The defaults below do double duty: they set up a new config, and they stand in for fields an
// older block does not store. Changing one therefore also changes vehicles loaded from older data.
class eSimpleGroundVehicleControllerConfig : public eBaseGroundVehicleControllerConfig {
    cDECLARE_TYPE(eSimpleGroundVehicleControllerConfig)

    explicit eSimpleGroundVehicleControllerConfig(cBase* owner)
        : eBaseGroundVehicleControllerConfig(owner), m_wheels(this) {}
    ~eSimpleGroundVehicleControllerConfig() override;
    // Written out by hand in the source file, so it has to be kept in step with the members below.
    eSimpleGroundVehicleControllerConfig& operator=(const eSimpleGroundVehicleControllerConfig& source);
    void AssignCopy(const cBase* source) override;
    cBase* Copy(cMemPool* pool, cBase* owner) const override;
    // Versions 1 to 10.
    bool Read(cFile& file, cMemPool* pool) override;

    // Refers to the config's own array, so the reference must not outlive the config.
    cBaseArrayT<eSimpleGroundVehicleWheelConfig>& GetWheels() { return m_wheels; }
    const cBaseArrayT<eSimpleGroundVehicleWheelConfig>& GetWheels() const { return m_wheels; }

    // Stored from version 7; older data keeps several supports by leaving this false.
    bool singleSupport = false;
    float rideHeight = 0.4f;
    float supportWidth = 2.0f;
    float supportLength = 4.0f;
    float clampReach = 1.0f;
    bool supportDamping = false;  // not stored
    float supportDampingUpLimit = 0.25f;
    float supportDampingDownLimit = 0.4f;
    float supportDampingSettleTime = 0.25f;
    float supportDampingRate = 10.0f;
    // This and the next three fields, along with the air turn rate, come in together with version
    // 6.
    float groundUpSettleTime = 0.25f;
    float groundUpRate = 720.0f;
    float airUpSettleTime = 1.0f;
    float airUpRate = 180.0f;
    float tightestDriftRadius = 25.0f;
    float widestDriftRadius = 150.0f;
    float largestDriftAngle = 60.0f;
    float smallestDriftAngle = 30.0f;
    // Stored from version 5, well after its neighbours here: the order of declaration is not the
    // order in the block, which Read alone decides.
    float neutralDriftAmount = 0.25f;
    float driftAmountSettleTime = 0.8f;
    float driftAmountRate = 0.6f;
    float driftAngleSettleTime = 0.2f;
    float driftAngleRate = 120.0f;
    float driftRampTime = 0.5f;
    float driftRampDelay = 0.0f;
    float airTurnRate = 20.0f;
    // Both air grips are stored from version 8; older data loaded into a new config leaves them at
    // zero.
    float airLongitudinalGrip = 0.0f;
    float airLateralGrip = 0.0f;
    bool directionInput = false;

private:
    // Constructed with this config as its owner, which is why the constructor passes it along.
    cBaseArrayT<eSimpleGroundVehicleWheelConfig> m_wheels;
};

// A level with no data of its own; the drive and clamp masks are added by the simple template
// below.
class eBaseGroundVehicleControllerTemplate : public eVehicleControllerTemplate {
    cDECLARE_TYPE(eBaseGroundVehicleControllerTemplate)

    explicit eBaseGroundVehicleControllerTemplate(cBase* owner) : eVehicleControllerTemplate(owner) {}
    ~eBaseGroundVehicleControllerTemplate() override;
    // Version 1 exactly: the vehicle template's block.
    bool Read(cFile& file, cMemPool* pool) override;
};

class eSimpleGroundVehicleControllerTemplate : public eBaseGroundVehicleControllerTemplate {
    cDECLARE_TYPE(eSimpleGroundVehicleControllerTemplate)

    static constexpr unsigned int kInstanceTypeId = 3321321900u;

    explicit eSimpleGroundVehicleControllerTemplate(cBase* owner) : eBaseGroundVehicleControllerTemplate(owner) {}
    ~eSimpleGroundVehicleControllerTemplate() override;
    void AssignCopy(const cBase* source) override;
    cBase* Copy(cMemPool* pool, cBase* owner) const override;
    // Versions 1 to 3: from 2 the clamp mask, in 3 the drive mask; before 3 the
    // drive mask is the hit mask.
    bool Read(cFile& file, cMemPool* pool) override;
    const cType* GetInstanceType() const override;

    // After a read of data older than version 3 this equals the hit mask as it was at that moment.
    unsigned int GetDriveMask() const { return m_nDriveMask; }
    unsigned int GetClampMask() const { return m_nClampMask; }
    // Replaces the whole mask, including one that Read took from the hit mask.
    void SetDriveMask(unsigned int mask) { m_nDriveMask = mask; }
    void SetClampMask(unsigned int mask) { m_nClampMask = mask; }

private:
    // Zero only until a read succeeds in its base part: from then on it holds either the stored
    // mask or the hit mask.
    unsigned int m_nDriveMask = 0;
    unsigned int m_nClampMask = 0;
};
