// Writes entity templates (versions 16 to 22): the flags, the geometry template
// reference, the owned lists (geometry configurations, controllers, partial
// controllers, constant and variable sets), the time-since and timer enumerations,
// the node names, the network mode and the fields that later versions add.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/lib/ScriptWriter.h"

namespace fixture {

struct EntityTemplateBlock {
    uint32_t version = 22;
    std::string name = "kind";
    uint8_t flags = 0x30;
    ObjRef geometryTemplate{};
    // Owned sub-geometry configurations (e.g. ParticleSystemConfig, LightConfig).
    Nodes geomConfigs;
    // Owned records: controller templates (e.g. BipedControllerTemplate) and sound
    // configurations (EntitySoundConfig).
    Nodes controllerTemplates;
    Nodes soundConfigs;
    // Owned records (a set writer each, e.g. FloatSet).
    Nodes constantSets;
    Nodes variableSets;
    std::vector<ObjRef> timeSinceSets;
    std::vector<ObjRef> timerSets;  // from version 20
    uint32_t instanceBlockSize = 4096;
    std::string attachNode = "node";
    std::string secondNode = "other";
    int32_t networkMode = 4;
    uint32_t color = 0x11223344u;  // from version 19
    ObjRef stateMachine{};              // from version 17
    EntryRef defaultPrimaryController{};  // from version 18: a controller template's name
};

constexpr uint32_t kBipedControllerTemplateTypeId = 186;
constexpr uint32_t kEntitySoundConfigTypeId = 161;
constexpr uint32_t kParticleSystemConfigTypeId = 496755960u;
constexpr uint32_t kLightConfigTypeId = 670;

// A sub-geometry's placement and template, as every configuration holds it (base
// block version 3): at the node (empty: the model's own frame), offset and turned
// (heading, pitch, roll in degrees) from it, scaled, controllable or not.
struct GeomConfigData {
    ObjRef geomTemplate;
    std::string attachNode;
    int32_t attachDelayTicks = 0;
    std::array<float, 3> offset{0, 0, 0}, rotation{0, 0, 0}, scale{1, 1, 1};
    bool controllable = true;
};
// A particle system's configuration (version 2): the base, the particle scale and
// the inherited velocity (percent and mode).
Node ParticleSystemConfig(const GeomConfigData& base, float particleScale = 1.0f, float inheritPercent = 0.0f,
                          int32_t inheritMode = 0);
// A light's configuration (version 6): the base block alone.
Node LightConfig(const GeomConfigData& base);

// A biped controller template record: its block (3 to 5; 4 holds a dropped byte)
// around the creature block (2) around the base block (7) holding the name entry.
Node BipedControllerTemplate(const EntryRef& name, uint32_t version = 5);
// A sound configuration record of version 4: the effect, the node it sounds from,
// the delay in ticks and the flags.
Node EntitySoundConfig(ObjRef effect, const std::string& node, int32_t delayTicks = 0, uint16_t flags = 0);

void WriteEntityTemplate(DataFileWriter& w, const EntityTemplateBlock& b);
std::vector<uint8_t> EntityTemplateFile(const EntityTemplateBlock& b);

}  // namespace fixture
