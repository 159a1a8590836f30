// Writes the simple ground vehicle's data in its stored form: the base ground config
// block, the simple config (versions 1 to 10), wheel configs and the templates, each
// around the vehicle base blocks. Every field has the value the reader defaults it to
// unless a test changes it.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/lib/ModelTemplateWriter.h"

namespace fixture {

constexpr uint32_t kSimpleVehicleTemplateTypeId = 1387352014u;
constexpr uint32_t kSimpleVehicleConfigTypeId = 3914723544u;
constexpr uint32_t kSimpleVehicleWheelTypeId = 2870814458u;

struct SimpleWheelData {
    uint32_t version = 1;
    std::string node;
    float radius = 0.25f;
};

struct SimpleVehicleConfigData {
    uint32_t version = 10;
    uint32_t baseVersion = 3;
    SimulatedConfigData simulated;  // its name is the config's name
    std::string chassis = "chassis";
    float maxSpeed = 40.0f, accel = 40.0f, decel = 40.0f, brake = 40.0f;
    float minTurnRadius = 10.0f, fullSteerTurnRadius = 40.0f, unused5 = 5.0f, fullSteerTurnSpeed = 35.0f;
    float steerSettleTime = 0.4f, steerRate = 20.0f;
    GUIDPair surfaceTable = {0, 0};  // 0, 0: no surface
    uint32_t surfaceSub = 0;
    float unused005 = 0.05f, longitudinalGrip = 1.0f, lateralGrip = 1.0f, unused1 = 1.0f;
    std::array<float, 3> maxTurnRates = {120, 120, 120}, turnUpTimes = {0.5f, 0.5f, 0.5f},
                         turnDownTimes = {0.5f, 0.5f, 0.5f};
    float linearDrag = 0.0f, angularDrag = 0.0f;
    float rideHeight = 0.4f, width = 2.0f, length = 4.0f, clampReach = 1.0f;
    float tightestDriftRadius = 25.0f, widestDriftRadius = 150.0f, largestDriftAngle = 60.0f,
          smallestDriftAngle = 30.0f, driftAmountSettleTime = 0.8f, driftAmountRate = 0.6f, driftRampDelay = 0.0f;
    float driftAngleSettleTime = 0.2f, driftAngleRate = 120.0f;  // 2 on
    float driftRampTime = 0.5f;                                  // 3 on
    std::array<float, 4> damping = {0.25f, 0.4f, 0.25f, 10.0f};  // 4 on
    float neutralDriftAmount = 0.25f;                            // 5 on
    float airTurnRate = 20.0f, groundUpSettleTime = 0.25f, groundUpRate = 720.0f, airUpSettleTime = 1.0f,
          airUpRate = 180.0f;  // 6 on
    bool singleSupport = false;  // 7 on
    float airLongitudinalGrip = 0.0f, airLateralGrip = 0.0f;  // 8 on
    bool directionInput = false;  // 9 on
    std::vector<SimpleWheelData> wheels;  // 10
};

struct SimpleVehicleTemplateData {
    uint32_t version = 3;
    SimulatedTemplateData simulated;
    uint32_t clampMask = 0;  // 2 on
    uint32_t driveMask = 0;  // 3
};

void WriteSimpleWheel(DataFileWriter& w, const SimpleWheelData& d);
void WriteSimpleVehicleConfig(DataFileWriter& w, const SimpleVehicleConfigData& d);
void WriteSimpleVehicleTemplate(DataFileWriter& w, const SimpleVehicleTemplateData& d);
RecordWriter SimpleVehicleConfigRecord(const SimpleVehicleConfigData& d);
RecordWriter SimpleVehicleTemplateRecord(const SimpleVehicleTemplateData& d);

}  // namespace fixture
