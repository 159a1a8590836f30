// Vehicle template and config writers.
#include "tools/lib/VehicleWriter.h"

namespace fixture {

namespace {

// The vehicle config block (version 1) around the rigid-body config block.
void VehicleConfigBlock(DataFileWriter& w, uint32_t version, const SimulatedConfigData& simulated) {
    // This version is passed apart from the enclosing config's, so a caller can change c.version
    // without touching this inner block.
    w.Begin(version);
    WriteSimulatedConfig(w, simulated);
    w.End();
}

// Both vehicle kinds share this body and differ only in the type id that the record makers give.
// The two blocks nest, so the first End closes the vehicle block and the second the kind's own.
void VehicleTemplate(DataFileWriter& w, const VehicleTemplateData& t) {
    w.Begin(t.version);
    w.Begin(t.vehicleVersion);
    WriteSimulatedTemplate(w, t.simulated);
    w.End();
    w.End();
}

}  // namespace

void WriteAirVehicleTemplate(DataFileWriter& w, const VehicleTemplateData& t) { VehicleTemplate(w, t); }
void WriteGroundVehicleTemplate(DataFileWriter& w, const VehicleTemplateData& t) { VehicleTemplate(w, t); }

void WriteAirVehicleConfig(DataFileWriter& w, const AirVehicleConfigData& c) {
    w.Begin(c.version);
    VehicleConfigBlock(w, c.vehicleVersion, c.simulated);
    w.Name(c.chassisName);
    // The float count after the name depends on the version: version 1 writes the 8 rates, version
    // 2 the 8 rates and then maxSpeed (9), and version 3 on maxSpeed and then the five turn and
    // speed times (6).
    if (c.version <= 2)
        for (float r : c.rates) w.F32(r);
    if (c.version >= 2) w.F32(c.maxSpeed);
    if (c.version >= 3) {
        w.F32(c.maxTurnRate).F32(c.speedUpTime).F32(c.slowDownTime).F32(c.turnUpTime).F32(c.turnDownTime);
    }
    // Version 4 ends with the dropped byte alone, version 5 has it followed by keepDirection, and
    // version 6 has keepDirection alone.
    if (c.version == 4 || c.version == 5) w.U8(c.dropped ? 1 : 0);
    if (c.version >= 5) w.U8(c.keepDirection ? 1 : 0);
    w.End();
}

void WriteGroundVehicleSupport(DataFileWriter& w, const GroundVehicleSupportData& s) {
    w.Begin(s.version);
    w.F32(s.upLength).F32(s.downLength);
    // The spring value sits before the damping up to version 3, while the pair that replaces it
    // from version 4 goes after the brake strength, so the two forms are not interchangeable in
    // place.
    if (s.version <= 3) w.F32(s.spring);
    w.F32(s.damping).F32(s.minSteerAngle).F32(s.maxSteerAngle);
    w.U32(s.driveGroup).U32(s.flags);
    w.Name(s.supportNode).Name(s.suspensionNode);
    w.F32(s.radius);
    if (s.version >= 3) w.F32(s.brakeStrength);
    if (s.version >= 4) w.F32(s.springExtension).F32(s.springCompression);
    if (s.version >= 5) w.Name(s.wheelNode);
    if (s.version >= 6) w.F32(s.shownCompressionSmoothing);
    w.End();
}

void WriteGroundVehicleConfig(DataFileWriter& w, const GroundVehicleConfigData& c) {
    w.Begin(c.version);
    VehicleConfigBlock(w, c.vehicleVersion, c.simulated);
    // The count comes before the records; an empty list writes 0 and no record.
    w.S32(static_cast<int32_t>(c.supports.size()));
    for (const GroundVehicleSupportData& s : c.supports)
        WriteGroundVehicleSupport(w.Object(kGroundVehicleSupportConfigTypeId), s);
    w.F32(c.maxSpeed).F32(c.sphereCastOffset);
    if (c.version <= 3)
        for (float f : c.droppedVectors) w.F32(f);
    w.F32(c.steerRate).F32(c.steerDamping).F32(c.falloffStartSpeed).F32(c.falloffEndSpeed).F32(c.falloffEndFactor);
    w.F32(c.forwardTractionScale).F32(c.lateralTractionScale);
    w.Vec3(c.forwardInertiaScale);
    w.Vec3(c.lateralInertiaScale);
    w.F32(c.linearDrag).F32(c.angularDrag);
    w.Name(c.chassisName);
    w.F32(c.powerFactor);
    // Version 1 writes one dropped value, versions 2 and 3 both, later ones none. With the
    // defaults, version 2 gives 7, 8 and then antiRoll.
    if (c.version <= 3) w.F32(c.dropped[0]);
    if (c.version == 2 || c.version == 3) w.F32(c.dropped[1]);
    if (c.version >= 2) w.F32(c.antiRoll);
    if (c.version >= 3) {
        w.Vec3(c.maxTurnRates);
        w.Vec3(c.turnUpTimes);
        w.Vec3(c.turnDownTimes);
    }
    if (c.version >= 5) w.F32(c.brakeTractionScale);
    if (c.version >= 6) {
        // Only a pair with both words zero counts as null; {0, 5} still goes out with the table's
        // type id. The entry below is written either way.
        if (c.surfaceTable[0] == 0 && c.surfaceTable[1] == 0)
            w.Reference(0, 0, 0);
        else
            w.Reference(kSurfacePropertyTableTypeId, c.surfaceTable[0], c.surfaceTable[1]);
        w.U32(c.surfaceEntry);
    }
    w.End();
}

RecordWriter AirVehicleTemplateRecord(const VehicleTemplateData& t) {
    // The lambda holds its own copy of the data, so the record can be written after the caller's
    // struct is gone.
    return [t](DataFileWriter& w) { WriteAirVehicleTemplate(w.Object(kAirVehicleTemplateTypeId), t); };
}

RecordWriter AirVehicleConfigRecord(const AirVehicleConfigData& c) {
    return [c](DataFileWriter& w) { WriteAirVehicleConfig(w.Object(kAirVehicleConfigTypeId), c); };
}

RecordWriter GroundVehicleTemplateRecord(const VehicleTemplateData& t) {
    return [t](DataFileWriter& w) { WriteGroundVehicleTemplate(w.Object(kGroundVehicleTemplateTypeId), t); };
}

RecordWriter GroundVehicleConfigRecord(const GroundVehicleConfigData& c) {
    return [c](DataFileWriter& w) { WriteGroundVehicleConfig(w.Object(kGroundVehicleConfigTypeId), c); };
}

}  // namespace fixture
