// Writes the vehicle controller templates and configs in their stored form: the
// air and ground vehicle templates around the rigid-body template block, their
// configs with the fields each version holds (dropped ones with the values given
// here), and the ground vehicle's support configs as owned records.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/lib/DataFileWriter.h"
#include "tools/lib/ModelTemplateWriter.h"

namespace fixture {

constexpr uint32_t kAirVehicleTemplateTypeId = 3695486946u;
constexpr uint32_t kAirVehicleConfigTypeId = 152833156u;
constexpr uint32_t kGroundVehicleTemplateTypeId = 796018222u;
constexpr uint32_t kGroundVehicleConfigTypeId = 1512991592u;
constexpr uint32_t kGroundVehicleSupportConfigTypeId = 771680914u;
constexpr uint32_t kSurfacePropertyTableTypeId = 696;

// A vehicle template: version-1 blocks (the kind's, then the vehicle's) around the
// rigid-body template block.
struct VehicleTemplateData {
    uint32_t version = 1;         // the kind's own block
    uint32_t vehicleVersion = 1;  // the vehicle template's block
    SimulatedTemplateData simulated;
};
void WriteAirVehicleTemplate(DataFileWriter& w, const VehicleTemplateData& t);
void WriteGroundVehicleTemplate(DataFileWriter& w, const VehicleTemplateData& t);

// Versions 1 to 6. Versions 1 and 2 hold eight accelerations (rates) instead of
// the times; version 1 no maximum speed.
struct AirVehicleConfigData {
    uint32_t version = 6;
    uint32_t vehicleVersion = 1;
    SimulatedConfigData simulated;
    std::string chassisName = "chassis";
    std::array<float, 8> rates = {10.0f, 40.0f, 1.0f, 2.0f, 90.0f, 360.0f, 3.0f, 4.0f};
    float maxSpeed = 20.0f;
    float maxTurnRate = 180.0f;
    float speedUpTime = 1.0f;
    float slowDownTime = 0.5f;
    float turnUpTime = 1.0f;
    float turnDownTime = 0.5f;
    bool dropped = true;  // versions 4 and 5
    bool keepDirection = false;
};
void WriteAirVehicleConfig(DataFileWriter& w, const AirVehicleConfigData& c);

// Versions 2 to 6; versions 2 and 3 store one spring s instead of the two.
struct GroundVehicleSupportData {
    uint32_t version = 6;
    float upLength = 0.5f;
    float downLength = 0.5f;
    float spring = 300.0f;  // versions 2 and 3
    float damping = 0.7f;
    float minSteerAngle = -25.0f;
    float maxSteerAngle = 25.0f;
    uint32_t driveGroup = 0;
    uint32_t flags = 0;
    std::string supportNode;
    std::string suspensionNode;
    float radius = 0.25f;
    float brakeStrength = 1.0f;  // version 3 on
    float springExtension = 0.0f;      // version 4 on
    float springCompression = 600.0f;  // version 4 on
    std::string wheelNode;             // version 5 on
    float shownCompressionSmoothing = 0.7f;  // version 6
};
void WriteGroundVehicleSupport(DataFileWriter& w, const GroundVehicleSupportData& s);

// Versions 1 to 6.
struct GroundVehicleConfigData {
    uint32_t version = 6;
    uint32_t vehicleVersion = 1;
    SimulatedConfigData simulated;
    std::vector<GroundVehicleSupportData> supports;
    float maxSpeed = 40.0f;
    float sphereCastOffset = 0.1f;
    float droppedVectors[6] = {1, 2, 3, 4, 5, 6};  // versions 1 to 3
    float steerRate = 360.0f;
    float steerDamping = 0.1f;
    float falloffStartSpeed = 20.0f;
    float falloffEndSpeed = 50.0f;
    float falloffEndFactor = 0.5f;
    float forwardTractionScale = 1.0f;
    float lateralTractionScale = 1.0f;
    std::array<float, 3> forwardInertiaScale = {1.0f, 1.0f, 1.0f};
    std::array<float, 3> lateralInertiaScale = {1.0f, 1.0f, 1.0f};
    float linearDrag = 0.0f;
    float angularDrag = 0.0f;
    std::string chassisName = "chassis";
    float powerFactor = 1.0f;
    float dropped[2] = {7.0f, 8.0f};  // versions 1 to 3, and 2 and 3
    float antiRoll = 0.0f;            // version 2 on
    std::array<float, 3> maxTurnRates = {120.0f, 120.0f, 120.0f};  // version 3 on
    std::array<float, 3> turnUpTimes = {0.5f, 0.5f, 0.5f};
    std::array<float, 3> turnDownTimes = {0.5f, 0.5f, 0.5f};
    float brakeTractionScale = 1.0f;  // version 5 on
    GUIDPair surfaceTable = {0, 0};   // version 6: 0, 0 writes a null reference
    uint32_t surfaceEntry = 0;
};
void WriteGroundVehicleConfig(DataFileWriter& w, const GroundVehicleConfigData& c);

RecordWriter AirVehicleTemplateRecord(const VehicleTemplateData& t);
RecordWriter AirVehicleConfigRecord(const AirVehicleConfigData& c);
RecordWriter GroundVehicleTemplateRecord(const VehicleTemplateData& t);
RecordWriter GroundVehicleConfigRecord(const GroundVehicleConfigData& c);

}  // namespace fixture
