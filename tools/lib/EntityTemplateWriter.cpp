// Entity template blocks.
#include "tools/lib/EntityTemplateWriter.h"

namespace fixture {

namespace {

// Writes the count as a signed 32-bit value, then every record in vector order, so an empty list
// still takes up its zero count.
void OwnedList(DataFileWriter& w, const Nodes& records) {
    w.S32(static_cast<int32_t>(records.size()));
    for (const Node& r : records) Record(w, r);
}

// Has the same count-first layout as OwnedList, but each element is only a reference; the object
// it names is not written here.
void RefList(DataFileWriter& w, const std::vector<ObjRef>& refs) {
    w.S32(static_cast<int32_t>(refs.size()));
    for (const ObjRef& r : refs) WriteObjRef(w, r);
}

}  // namespace

// The fields follow one fixed order, and the version alone decides which are present. Version 16
// has the two extra values around the network mode but no state machine, controller pair, colour
// or timer sets; version 20 and up has all four of those and neither extra.
void WriteEntityTemplate(DataFileWriter& w, const EntityTemplateBlock& b) {
    w.Begin(b.version);
    w.ObjectBlock(b.name);
    w.U8(b.flags);
    WriteObjRef(w, b.geometryTemplate);
    OwnedList(w, b.geomConfigs);
    OwnedList(w, b.controllerTemplates);
    // EntityTemplateBlock has no field for these, so the list is written as a bare zero count that
    // keeps the constant sets in their place.
    w.S32(0);  // partial controller templates
    OwnedList(w, b.constantSets);
    OwnedList(w, b.variableSets);
    RefList(w, b.timeSinceSets);
    if (b.version >= 20) RefList(w, b.timerSets);
    OwnedList(w, b.soundConfigs);
    w.S32(0);  // rumble configurations
    w.S32(0);         // relationship sets
    w.S32(0);         // categories
    w.U32(b.instanceBlockSize);
    w.Name(b.attachNode).Name(b.secondNode);
    // Only version 16 holds this byte before the network mode and the 32-bit value after it. The
    // equality test keeps both out of version 17 and later.
    if (b.version == 16) w.U8(0);
    w.S32(b.networkMode);
    if (b.version == 16) w.U32(0);
    w.S32(0);  // default relationships
    if (b.version >= 17) WriteObjRef(w, b.stateMachine);
    if (b.version >= 18) {
        WriteObjRef(w, b.defaultPrimaryController.enumeration);
        w.U32(b.defaultPrimaryController.sub);
    }
    if (b.version >= 19) w.U32(b.color);
    w.End();
}

namespace {

// The base block has its own version 3 and its own end, whatever version the configuration around
// it carries.
void GeomConfigBlock(DataFileWriter& w, const GeomConfigData& d) {
    w.Begin(3);
    WriteObjRef(w, d.geomTemplate);
    w.Name(d.attachNode);
    w.S32(d.attachDelayTicks);
    w.Vec3(d.offset).Vec3(d.rotation).Vec3(d.scale);
    w.U8(d.controllable);
    w.End();
}

}  // namespace

// The lambda copies its arguments, so the returned Node stays usable after the caller's
// GeomConfigData is gone.
Node ParticleSystemConfig(const GeomConfigData& base, float particleScale, float inheritPercent, int32_t inheritMode) {
    return [=](DataFileWriter& w) {
        w.Object(kParticleSystemConfigTypeId).Begin(2);
        GeomConfigBlock(w, base);
        w.F32(particleScale).F32(inheritPercent).S32(inheritMode);
        w.End();
    };
}

Node LightConfig(const GeomConfigData& base) {
    return [=](DataFileWriter& w) {
        w.Object(kLightConfigTypeId).Begin(6);
        GeomConfigBlock(w, base);
        w.End();
    };
}

Node BipedControllerTemplate(const EntryRef& name, uint32_t version) {
    return [=](DataFileWriter& w) {
        w.Object(kBipedControllerTemplateTypeId).Begin(version);
        // The blocks nest three deep and close from the inside out. The version 4 byte is written
        // after two of the ends, so it belongs to the outermost block.
        w.Begin(2);  // creature
        w.Begin(7);  // every controller template
        WriteObjRef(w, name.enumeration);
        w.U32(name.sub);
        w.End();
        w.End();
        if (version == 4) w.U8(0);
        w.End();
    };
}

Node EntitySoundConfig(ObjRef effect, const std::string& node, int32_t delayTicks, uint16_t flags) {
    return [=](DataFileWriter& w) {
        w.Object(kEntitySoundConfigTypeId).Begin(4);
        WriteObjRef(w, effect);
        w.Name(node);
        w.S32(delayTicks);
        w.U16(flags);
        w.End();
    };
}

std::vector<uint8_t> EntityTemplateFile(const EntityTemplateBlock& b) {
    DataFileWriter w;
    WriteEntityTemplate(w, b);
    return w.Finish();
}

}  // namespace fixture
