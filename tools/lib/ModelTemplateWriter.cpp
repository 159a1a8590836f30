// Dynamic model template writers.
#include "tools/lib/ModelTemplateWriter.h"
#include "tools/lib/ScriptWriter.h"

namespace fixture {

namespace {

// Each writer opens a versioned block with Begin, appends its fields in stored order and closes it
// with End, so calls nest as the blocks do. Version tests around the appends decide which fields a
// given version holds. The functions that return a RecordWriter wrap a block writer in a closure
// that first writes the type id through Object. Templates hold such closures in lists or single
// members and run them while their own block is open. The DataFileWriter passed in is the one
// shared state, so moving a call moves a field.
void Ref(DataFileWriter& w, uint32_t type, const GUIDPair& guid) {
    // Both words must be zero for the null form, which drops the caller's type too; the pair {0,
    // 5} still writes a full reference.
    if (guid[0] == 0 && guid[1] == 0)
        w.Reference(0, 0, 0);
    else
        w.Reference(type, guid[0], guid[1]);
}

// The count covers null pairs as well, since Ref writes an entry for them; an empty list leaves
// just the count 0.
void Refs(DataFileWriter& w, uint32_t type, const std::vector<GUIDPair>& guids) {
    w.S32(static_cast<int32_t>(guids.size()));
    for (const GUIDPair& g : guids) Ref(w, type, g);
}

}  // namespace

void WriteLookAtTemplate(DataFileWriter& w, const LookAtTemplateData& t) {
    w.Begin(t.version).U8(t.headingLimited ? 1 : 0);
    if (t.version >= 3) w.U8(t.rollLimited ? 1 : 0);
    w.F32(t.heading[0]).F32(t.heading[1]).F32(t.pitch[0]).F32(t.pitch[1]);
    // The two layouts part here: version 3 stores roll limits and three speed and time triples,
    // earlier ones the single response.
    if (t.version >= 3) {
        w.F32(t.roll[0]).F32(t.roll[1]);
        // Goes array by array, not axis by axis: the defaults give 180, 90, 45, then 0.25, 0.5,
        // 0.75, then 1, 1.25, 1.5.
        for (const float* v : {t.maxSpeed, t.accelTime, t.decelTime}) w.F32(v[0]).F32(v[1]).F32(v[2]);
    } else {
        w.F32(t.response);
    }
    w.End();
}

void WriteIkTemplate(DataFileWriter& w, const IkTemplateData& t) {
    w.Begin(t.version);
    Ref(w, kDataGraphTypeId, t.positionGraph);
    Ref(w, kDataGraphTypeId, t.orientationGraph);
    w.S32(t.iterations);
    if (t.version >= 2) {
        Ref(w, kEnumerationTypeId, t.enumeration);
        w.U32(t.entry);
        w.Name(t.nodeName);
        w.F32(t.blendTimes[0]).F32(t.blendTimes[1]).F32(t.probeDistances[0]).F32(t.probeDistances[1]);
        w.U32(t.hitMask);
    }
    // Later fields are only appended, so these tests add up: version 4 ends after followNode,
    // version 6 holds all four.
    if (t.version >= 3) w.S32(t.targetMode);
    if (t.version >= 4) w.U8(t.followNode ? 1 : 0);
    if (t.version >= 5) w.F32(t.targetOffset);
    if (t.version >= 6) w.F32(t.leadTime);
    w.End();
}

void WritePhysicsTemplateBlock(DataFileWriter& w, const PhysicsTemplateData& t) {
    w.Begin(t.version);
    Records(w, t.configs);
    // The dropped words sit between the configs and the masks. With the defaults, version 5 writes
    // 77, 88, 0x11; version 6 only 0x11; version 8 writes 0x11, 0x22, 0x44.
    if (t.version <= 5) w.S32(t.dropped[0]);
    if (t.version >= 4 && t.version <= 5) w.S32(t.dropped[1]);
    if (t.version >= 5) w.U32(t.hitMask);
    if (t.version >= 7) w.U32(t.ignoreMask);
    if (t.version >= 8) w.U32(t.contactReportMask);
    w.End();
}

void WritePhysicsConfigBlock(DataFileWriter& w, const std::string& name, uint32_t version) {
    w.Begin(version).Name(name).End();
}

// The outer version is fixed at 1; t.version governs the inner base block only.
void WriteKeyframedTemplate(DataFileWriter& w, const PhysicsTemplateData& t) {
    w.Begin(1);
    WritePhysicsTemplateBlock(w, t);
    w.End();
}

void WriteKeyframedConfig(DataFileWriter& w, const std::string& name) {
    w.Begin(1);
    WritePhysicsConfigBlock(w, name);
    w.End();
}

void WriteSimulatedTemplate(DataFileWriter& w, const SimulatedTemplateData& t) {
    w.Begin(t.version);
    // Up to version 6 the gravity scale lies inside the inner block, so it must be written before
    // that block's End. innerVersion is used in this branch alone.
    if (t.version <= 6) {
        w.Begin(t.innerVersion);
        WritePhysicsTemplateBlock(w, t.base);
        w.F32(t.gravityScale);
        w.End();
    } else {
        WritePhysicsTemplateBlock(w, t.base);
        // The two tests overlap at 8: version 7 writes gravity, version 8 gravity and then the
        // threshold, version 9 the threshold alone.
        if (t.version <= 8) w.F32(t.gravityScale);
        if (t.version >= 8) w.F32(t.wakeUpThreshold);
    }
    w.End();
}

void WriteSimulatedConfig(DataFileWriter& w, const SimulatedConfigData& c) {
    w.Begin(c.version);
    WritePhysicsConfigBlock(w, c.name);
    w.U32(c.options);
    // Version 9 stops after options; 10 and 11 add reportOptions but leave out the gravity scale.
    if (c.version >= 10) w.U32(c.reportOptions);
    if (c.version >= 12) w.F32(c.gravityScale);
    w.End();
}

// The closure captures t by value, including its nested config records, so it can run after the
// caller's data has gone and later changes to that data do not reach it.
RecordWriter SimulatedTemplateRecord(const SimulatedTemplateData& t) {
    return [t](DataFileWriter& w) { WriteSimulatedTemplate(w.Object(kSimulatedTemplateTypeId), t); };
}

RecordWriter SimulatedConfigRecord(const SimulatedConfigData& c) {
    return [c](DataFileWriter& w) { WriteSimulatedConfig(w.Object(kSimulatedConfigTypeId), c); };
}

void WriteBipedConfig(DataFileWriter& w, const BipedConfigData& c) {
    w.Begin(c.version);
    // The base is a complete block with its own version, set apart from c.version: a version 1
    // biped config can hold a version 12 base and nothing else.
    WriteSimulatedConfig(w, c.base);
    if (c.version >= 2) w.F32(c.groundFriction);
    if (c.version >= 3) {
        w.F32(c.maxSlope);
        w.U32(c.flags);
        w.F32(c.wallTurnRate);
        w.F32(c.gravityResetTime);
        w.F32(c.castDistance);
        w.F32(c.clampDistance);
        w.F32(c.castRadius);
    }
    if (c.version >= 4) {
        w.F32(c.acceleration);
        w.F32(c.deceleration);
        w.F32(c.verticalAcceleration);
    }
    if (c.version >= 5) w.F32(c.unembedRate);
    if (c.version >= 6) w.F32(c.wallTurnFraction);
    w.End();
}

void WriteBipedTemplate(DataFileWriter& w, const BipedTemplateData& t) {
    w.Begin(t.version);
    WriteSimulatedTemplate(w, t.base);
    if (t.version >= 2) w.U32(t.wallWalkMask);
    w.End();
}

RecordWriter BipedTemplateRecord(const BipedTemplateData& t) {
    return [t](DataFileWriter& w) { WriteBipedTemplate(w.Object(kBipedTemplateTypeId), t); };
}

RecordWriter BipedConfigRecord(const BipedConfigData& c) {
    return [c](DataFileWriter& w) { WriteBipedConfig(w.Object(kBipedConfigTypeId), c); };
}

RecordWriter LookAtTemplateRecord(const LookAtTemplateData& t) {
    return [t](DataFileWriter& w) { WriteLookAtTemplate(w.Object(kLookAtTemplateTypeId), t); };
}

RecordWriter IkTemplateRecord(const IkTemplateData& t) {
    return [t](DataFileWriter& w) { WriteIkTemplate(w.Object(kIkTemplateTypeId), t); };
}

RecordWriter KeyframedTemplateRecord(const PhysicsTemplateData& t) {
    return [t](DataFileWriter& w) { WriteKeyframedTemplate(w.Object(kKeyframedTemplateTypeId), t); };
}

RecordWriter KeyframedConfigRecord(const std::string& name) {
    return [name](DataFileWriter& w) { WriteKeyframedConfig(w.Object(kKeyframedConfigTypeId), name); };
}

// The body is one fixed word for whatever type id is given; the version goes to Begin and does not
// change the body.
RecordWriter OpaqueRecord(uint32_t typeId, uint32_t version) {
    return [typeId, version](DataFileWriter& w) { w.Object(typeId).Begin(version).U32(0xDEADBEEFu).End(); };
}

void WriteDynamicModel(DataFileWriter& w, const DynamicModelData& m) {
    w.Begin(m.version);
    w.Begin(1).Begin(1).End().End();
    // Versions 1 and 4 match neither test, so they hold just the nested geom blocks.
    if (m.version == 2 || m.version == 3) w.Begin(1).U32(0xA1).F32(2.5f).U8(1).End();
    if (m.version == 5) w.S32(m.meshState);
    w.End();
}

void WriteDynamicModelTemplate(DataFileWriter& w, const DynamicModelTemplateData& t) {
    const uint32_t v = t.version;
    w.Begin(v);
    w.Begin(3).Begin(2).ObjectBlock(t.name).U32(0xFFFFFFFFu).End().End();
    Ref(w, t.meshType, t.mesh);
    Refs(w, kSkinTypeId, t.skins);
    // Literals fill the fields that only some versions hold. The floats differ from one another, 3
    // to 7, so a reader that takes one for another gets a visibly wrong value; version 26 writes
    // all five.
    if (v <= 34) w.U8(1);
    if (v <= 26) w.F32(3.0f);
    w.S32(t.secondaryControllers);
    Records(w, t.lookAts);
    // The names end at version 29, where the IK records begin, so version 29 holds both lists.
    if (v <= 29) {
        w.S32(static_cast<int32_t>(t.droppedNames.size()));
        for (const std::string& n : t.droppedNames) w.Name(n);
    }
    if (v <= 21) w.U8(1);
    if (v <= 37) w.F32(4.0f);
    Records(w, t.physics);
    if (v <= 26) w.F32(5.0f);
    // Calling an empty std::function throws, so a missing controller takes the NoObject branch,
    // which also keeps the slot filled.
    if (t.defaultController)
        t.defaultController(w);
    else
        w.NoObject();
    if (v >= 18 && v <= 36) w.U8(1);
    if (v >= 21 && v <= 34) w.U8(1);
    if (v >= 23) w.U8(t.reserved ? 1 : 0);
    if (v >= 24) w.U8(t.cullFlagOption ? 1 : 0);
    if (v >= 31 && v <= 34) w.U8(1);
    if (v >= 25 && v <= 38) w.F32(6.0f);
    if (v >= 26 && v <= 32) w.F32(7.0f);
    if (v >= 29) Records(w, t.ik);
    if (v >= 30 && v <= 31) w.S32(8);
    if (v >= 34) Refs(w, t.blendNodeConfigType, t.blendNodeConfigs);
    if (v >= 36 && v <= 40) w.U8(1);
    // Version 41 drops the byte of 36 to 40 and ends in this float, directly after the blend node
    // references.
    if (v >= 41) w.F32(t.ambientSaturation);
    w.End();
}

void WriteSkin(DataFileWriter& w, uint32_t version, const std::string& name, const std::vector<GUIDPair>& materialSets,
               const std::vector<GUIDPair>& maskSets, const std::vector<GUIDPair>& surfaceSets) {
    w.Begin(version).ObjectBlock(name);
    Refs(w, 35, materialSets);
    Refs(w, 59, maskSets);
    // For version 1 the surfaceSets argument is ignored, count included.
    if (version >= 2) Refs(w, 1380315105u, surfaceSets);
    w.End();
}

}  // namespace fixture
