// The simple ground vehicle's blocks, field by field in file order.
#include "tools/lib/SimpleVehicleWriter.h"

namespace fixture {

// Writes the simple vehicle's wheels, config and template as nested versioned blocks, with the
// base class data innermost. Each block's version decides which later fields are present, so the
// same data can be stored in older layouts. The two record functions wrap a config or template in
// a callback that writes its type id before its block.
void WriteSimpleWheel(DataFileWriter& w, const SimpleWheelData& d) {
    w.Begin(d.version).F32(d.radius).Name(d.node).End();
}

void WriteSimpleVehicleConfig(DataFileWriter& w, const SimpleVehicleConfigData& d) {
    w.Begin(d.version);
    // The base ground config around the vehicle config around the rigid-body one.
    w.Begin(d.baseVersion);
    // The middle block has a fixed version and holds nothing but the rigid-body config; the fields
    // after its End belong to the base ground block.
    w.Begin(1);
    WriteSimulatedConfig(w, d.simulated);
    w.End();
    w.Name(d.chassis);
    w.F32(d.maxSpeed).F32(d.accel).F32(d.brake).F32(d.minTurnRadius).F32(d.fullSteerTurnRadius).F32(d.unused5);
    w.F32(d.fullSteerTurnSpeed).F32(d.steerSettleTime).F32(d.steerRate);
    // The type is written only if either half of the id is set; otherwise all three parts are 0.
    w.Reference(d.surfaceTable[0] || d.surfaceTable[1] ? 696u : 0u, d.surfaceTable[0], d.surfaceTable[1]);
    w.U32(d.surfaceSub);
    w.F32(d.unused005).F32(d.longitudinalGrip).F32(d.lateralGrip).F32(d.unused1);
    w.Vec3(d.maxTurnRates);
    w.Vec3(d.turnUpTimes);
    w.Vec3(d.turnDownTimes);
    w.F32(d.linearDrag).F32(d.angularDrag);
    // Stored at the end of the base block, apart from accel and brake, and governed by
    // baseVersion, not version.
    if (d.baseVersion >= 2) w.F32(d.decel);
    w.End();

    w.F32(d.rideHeight).F32(d.width).F32(d.length).F32(d.clampReach);
    w.F32(d.tightestDriftRadius).F32(d.widestDriftRadius).F32(d.largestDriftAngle).F32(d.smallestDriftAngle);
    w.F32(d.driftAmountSettleTime).F32(d.driftAmountRate).F32(d.driftRampDelay);
    // From here each version only appends, so an older config is a prefix of a newer one: version
    // 3 stops after driftRampTime.
    if (d.version >= 2) w.F32(d.driftAngleSettleTime).F32(d.driftAngleRate);
    if (d.version >= 3) w.F32(d.driftRampTime);
    if (d.version >= 4) w.F32(d.damping[0]).F32(d.damping[1]).F32(d.damping[2]).F32(d.damping[3]);
    if (d.version >= 5) w.F32(d.neutralDriftAmount);
    if (d.version >= 6)
        w.F32(d.airTurnRate).F32(d.groundUpSettleTime).F32(d.groundUpRate).F32(d.airUpSettleTime).F32(d.airUpRate);
    if (d.version >= 7) w.U8(d.singleSupport ? 1 : 0);
    if (d.version >= 8) w.F32(d.airLongitudinalGrip).F32(d.airLateralGrip);
    if (d.version >= 9) w.U8(d.directionInput ? 1 : 0);
    // Wheels are counted, and each is an object of its own with a type id and version.
    if (d.version >= 10) {
        w.S32(static_cast<int32_t>(d.wheels.size()));
        for (const SimpleWheelData& wheel : d.wheels) WriteSimpleWheel(w.Object(kSimpleVehicleWheelTypeId), wheel);
    }
    w.End();
}

void WriteSimpleVehicleTemplate(DataFileWriter& w, const SimpleVehicleTemplateData& d) {
    w.Begin(d.version);
    // The base ground template around the vehicle template around the rigid-body one.
    w.Begin(1);
    w.Begin(1);
    WriteSimulatedTemplate(w, d.simulated);
    w.End();
    w.End();
    // Both masks follow the closed base blocks; a version 1 template has neither.
    if (d.version >= 2) w.U32(d.clampMask);
    if (d.version >= 3) w.U32(d.driveMask);
    w.End();
}

RecordWriter SimpleVehicleConfigRecord(const SimpleVehicleConfigData& d) {
    // Captures d by value, so the callback can run after the caller's data is gone.
    return [d](DataFileWriter& w) { WriteSimpleVehicleConfig(w.Object(kSimpleVehicleConfigTypeId), d); };
}

RecordWriter SimpleVehicleTemplateRecord(const SimpleVehicleTemplateData& d) {
    return [d](DataFileWriter& w) { WriteSimpleVehicleTemplate(w.Object(kSimpleVehicleTemplateTypeId), d); };
}

}  // namespace fixture
