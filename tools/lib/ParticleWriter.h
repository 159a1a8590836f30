// Writes particle system templates as the engine reads them: the template block
// around the dynamic-geom template's, the fields in stored order, and the owned
// initializer and modifier records (type id, then the kind's block around its
// base's around the root's).
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/lib/DataFileWriter.h"

namespace particle {

using Fields = std::function<void(fixture::DataFileWriter&)>;

constexpr uint32_t kParticleSystemTemplateId = 0xE5E4D06Cu;
constexpr uint32_t kParticleSystemId = 0xCE018AD9u;

// One owned initializer or modifier: its type id, the versions of the three
// nested blocks and the fields of the base and of the kind. An empty record
// (typeId 0xFFFFFFFF) writes the no-object word only.
struct Record {
    uint32_t typeId = fixture::kNoObject;
    Fields fields;
    uint32_t kindVersion = 1;
    uint32_t baseVersion = 1;
    Fields baseFields;
    uint32_t rootVersion = 1;
};

// Kinds with the usual block versions.
Record Kind(uint32_t typeId, Fields fields = {});
// A velocity initializer kind with its base's speed and tolerance (base version 2).
Record VelocityKind(uint32_t typeId, float speed, float tolerance, Fields fields = {});
// A roll-velocity initializer kind with its base's spin direction (base version 2).
Record RollVelocityKind(uint32_t typeId, int32_t spin, Fields fields = {});

void WriteRecord(fixture::DataFileWriter& w, const Record& r);

struct Template {
    uint32_t version = 1;
    std::string name = "Particles";
    uint8_t flags = 0;
    int32_t maxParticles = 10;
    int32_t durationTicks = 0;
    int32_t preWarmTicks = 0;
    float birthRate = 1.0f;
    float birthRateTolerance = 0.0f;
    uint32_t materialType = 0;  // 0: the null reference
    uint32_t materialGuid[2] = {0, 0};
    int32_t orientationMode = 0;
    float stretchFactor = 0.0f, minStretch = 0.0f, maxStretch = 0.0f;
    int32_t sheetColumns = 1, sheetRows = 1;
    int32_t framesPerSecond = 1;
    int32_t firstFrame = 0, lastFrame = 0;
    Record initializers[10];
    Record positionModifier;
    std::vector<Record> velocityModifiers;
    Record modifiers[6];
};

// The template's block (with the dynamic-geom template's inside, version 3).
void WriteTemplateBlock(fixture::DataFileWriter& w, const Template& t);
// A data file holding the block alone.
std::vector<uint8_t> TemplateFile(const Template& t);

}  // namespace particle
