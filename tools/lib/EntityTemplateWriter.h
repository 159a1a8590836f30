// Writes entity templates (versions 16 to 22): the flags, the geometry template
// reference, the owned lists (geometry configurations, controllers, partial
// controllers, constant and variable sets), the time-since and timer enumerations,
// the node names, the network mode and the fields that later versions add.
#pragma once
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

// A biped controller template record: its block (3 to 5; 4 holds a dropped byte)
// around the creature block (2) around the base block (7) holding the name entry.
Node BipedControllerTemplate(const EntryRef& name, uint32_t version = 5);
// A sound configuration record of version 4: the effect, the node it sounds from,
// the delay in ticks and the flags.
Node EntitySoundConfig(ObjRef effect, const std::string& node, int32_t delayTicks = 0, uint16_t flags = 0);

void WriteEntityTemplate(DataFileWriter& w, const EntityTemplateBlock& b);
std::vector<uint8_t> EntityTemplateFile(const EntityTemplateBlock& b);

}  // namespace fixture
