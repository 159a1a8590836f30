// Writes the data of dynamic model templates in their stored form: the template
// block with the fields each version holds (dropped ones with the values given
// here), its look-at, IK and keyframed controller templates as owned records, and
// the skins it names. Each record lists its fields in file order.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/lib/AnimationWriter.h"
#include "tools/lib/DataFileWriter.h"

namespace fixture {

// One owned record: the type id, then the object's blocks.
using RecordWriter = std::function<void(DataFileWriter&)>;
using GUIDPair = std::array<uint32_t, 2>;

constexpr uint32_t kLookAtTemplateTypeId = 72;
constexpr uint32_t kIkTemplateTypeId = 0x82A6432Du;
constexpr uint32_t kKeyframedTemplateTypeId = 569;
constexpr uint32_t kKeyframedConfigTypeId = 613;
constexpr uint32_t kDynamicModelTemplateTypeId = 44;
constexpr uint32_t kSkinTypeId = 69;
constexpr uint32_t kDataGraphTypeId = 13;

struct LookAtTemplateData {
    uint32_t version = 3;
    bool headingLimited = true;
    bool rollLimited = true;  // version 3
    float heading[2] = {-90.0f, 90.0f};  // minimum, maximum
    float pitch[2] = {-45.0f, 45.0f};
    float roll[2] = {-10.0f, 10.0f};             // version 3
    float maxSpeed[3] = {180.0f, 90.0f, 45.0f};  // version 3, heading, pitch, roll
    float accelTime[3] = {0.25f, 0.5f, 0.75f};
    float decelTime[3] = {1.0f, 1.25f, 1.5f};
    float response = 0.5f;  // version 2
};
void WriteLookAtTemplate(DataFileWriter& w, const LookAtTemplateData& t);

struct IkTemplateData {
    uint32_t version = 6;
    GUIDPair positionGraph = {0, 0};  // 0, 0 writes a null reference
    GUIDPair orientationGraph = {0, 0};
    int32_t iterations = 12;
    GUIDPair enumeration = {0, 0};  // version 2 on: the controller entry
    uint32_t entry = 0;
    std::string nodeName = "foot";
    float blendTimes[2] = {0.25f, 0.75f};
    float probeDistances[2] = {1.5f, 2.5f};
    uint32_t hitMask = 0x30;
    int32_t targetMode = 2;    // version 3 on
    bool followNode = true;    // version 4 on
    float targetOffset = 0.1f;  // version 5 on
    float leadTime = 0.4f;      // version 6
};
void WriteIkTemplate(DataFileWriter& w, const IkTemplateData& t);

// The base template block: owned config records and the masks the version holds.
struct PhysicsTemplateData {
    uint32_t version = 8;
    std::vector<RecordWriter> configs;
    int32_t dropped[2] = {77, 88};  // versions 3 to 5, and 4 and 5
    uint32_t hitMask = 0x11;
    uint32_t ignoreMask = 0x22;
    uint32_t contactReportMask = 0x44;
};
void WritePhysicsTemplateBlock(DataFileWriter& w, const PhysicsTemplateData& t);
// The base config block: the name.
void WritePhysicsConfigBlock(DataFileWriter& w, const std::string& name, uint32_t version = 1);
// The keyframed kinds: a version-1 block around the base block.
void WriteKeyframedTemplate(DataFileWriter& w, const PhysicsTemplateData& t);
void WriteKeyframedConfig(DataFileWriter& w, const std::string& name);

// The rigid-body kinds. A template of version 2 to 6 holds one inner block of
// innerVersion around the base block and the gravity scale; from 7 the base block,
// in 7 and 8 the gravity scale, from 8 the wake-up threshold.
struct SimulatedTemplateData {
    uint32_t version = 9;
    uint32_t innerVersion = 6;
    PhysicsTemplateData base;
    float gravityScale = 1.0f;
    float wakeUpThreshold = 0.0f;
};
void WriteSimulatedTemplate(DataFileWriter& w, const SimulatedTemplateData& t);
// Versions 9 to 12: the base block, options, from 10 the report options, from 12
// the gravity scale.
struct SimulatedConfigData {
    uint32_t version = 12;
    std::string name;
    uint32_t options = 0;
    uint32_t reportOptions = 0;
    float gravityScale = 1.0f;
};
void WriteSimulatedConfig(DataFileWriter& w, const SimulatedConfigData& c);
constexpr uint32_t kSimulatedTemplateTypeId = 561;
constexpr uint32_t kSimulatedConfigTypeId = 575;
RecordWriter SimulatedTemplateRecord(const SimulatedTemplateData& t);
RecordWriter SimulatedConfigRecord(const SimulatedConfigData& c);

// The biped kinds: each block holds the rigid-body block first. A config of
// version 1 to 7: from 2 the ground friction; from 3 the maximum slope, flags, wall
// turn rate, gravity reset time, cast distance, clamp distance and cast radius; from
// 4 the three accelerations; from 5 the unembed rate; from 6 the wall turn fraction.
struct BipedConfigData {
    uint32_t version = 7;
    SimulatedConfigData base;
    float groundFriction = 0.1f;
    float maxSlope = 45.0f;
    uint32_t flags = 0;
    float wallTurnRate = 360.0f;
    float gravityResetTime = 0.25f;
    float castDistance = 0.0f;
    float clampDistance = 0.0f;
    float castRadius = 0.0f;
    float acceleration = 20.0f;
    float deceleration = 20.0f;
    float verticalAcceleration = 20.0f;
    float unembedRate = 0.2f;
    float wallTurnFraction = 0.2f;
};
void WriteBipedConfig(DataFileWriter& w, const BipedConfigData& c);
// A template of version 1 or 2; from 2 the wall-walk mask.
struct BipedTemplateData {
    uint32_t version = 2;
    SimulatedTemplateData base;
    uint32_t wallWalkMask = 0;
};
void WriteBipedTemplate(DataFileWriter& w, const BipedTemplateData& t);
constexpr uint32_t kBipedTemplateTypeId = 2708019363u;
constexpr uint32_t kBipedConfigTypeId = 2922983539u;
RecordWriter BipedTemplateRecord(const BipedTemplateData& t);
RecordWriter BipedConfigRecord(const BipedConfigData& c);

RecordWriter LookAtTemplateRecord(const LookAtTemplateData& t);
RecordWriter IkTemplateRecord(const IkTemplateData& t);
RecordWriter KeyframedTemplateRecord(const PhysicsTemplateData& t);
RecordWriter KeyframedConfigRecord(const std::string& name);
// A record of a type whose block holds one word.
RecordWriter OpaqueRecord(uint32_t typeId, uint32_t version = 1);

struct DynamicModelTemplateData {
    uint32_t version = 41;
    std::string name = "Model";
    uint32_t meshType = 28;
    GUIDPair mesh = {0, 0};
    std::vector<GUIDPair> skins;
    int32_t secondaryControllers = 2;
    std::vector<RecordWriter> lookAts;
    std::vector<std::string> droppedNames = {"old"};  // versions up to 29
    std::vector<RecordWriter> physics;
    RecordWriter defaultController;  // none: no object
    bool reserved = true;            // version 23 on
    bool cullFlagOption = true;      // version 24 on
    std::vector<RecordWriter> ik;    // version 29 on
    uint32_t blendNodeConfigType = 0xDF9DCBA6u;
    std::vector<GUIDPair> blendNodeConfigs;  // version 34 on
    float ambientSaturation = 0.25f;         // version 41
};
// The template block, its dynamic geom template block (version 3) first.
void WriteDynamicModelTemplate(DataFileWriter& w, const DynamicModelTemplateData& t);

// A dynamic model block: the dynamic geom block, for versions 2 and 3 an old nested
// block (version 1, a few words), for version 5 the mesh state.
struct DynamicModelData {
    uint32_t version = 5;
    int32_t meshState = 0;
};
void WriteDynamicModel(DataFileWriter& w, const DynamicModelData& m);

// A skin block: the object block, material sets, collision-mask sets and, from
// version 2, surface-property sets, each as references of its set type.
void WriteSkin(DataFileWriter& w, uint32_t version, const std::string& name, const std::vector<GUIDPair>& materialSets,
               const std::vector<GUIDPair>& maskSets, const std::vector<GUIDPair>& surfaceSets);

}  // namespace fixture
