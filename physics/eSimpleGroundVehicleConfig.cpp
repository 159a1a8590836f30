// The simple ground vehicle's configs and templates: registrations, blocks, copies.
#include "physics/eSimpleGroundVehicleConfig.h"

#include <cstring>

#include "core/cBlockReaders.h"
#include "core/cReadBlock.h"
#include "core/cReferenceVisitor.h"
#include "math/mBlockForms.h"
#include "physics/eControllerBlocks.h"

// Loads and copies the simple ground vehicle's wheels, configs and templates, and registers their
// types. Each Read opens a versioned block, checks the version, lets its base class read a block
// of its own from the same file, and then takes its fields in stored order. Each level has its own
// version number, so one can grow without the others. A version out of range or a failed base read
// skips the block and returns false; otherwise the result says whether the block came through
// undamaged. Fields that an older version lacks keep the value they had before the read.
cDEFINE_TYPE_NO_FACTORY(eBaseGroundVehicleControllerTemplate, eVehicleControllerTemplate, 4271208524u,
                        "Base Ground Vehicle Controller Template", nullptr, nullptr, 0, 0);
cDEFINE_TYPE_NO_FACTORY(eBaseGroundVehicleControllerConfig, eVehicleControllerConfig, 570337127u,
                        "Base Ground Vehicle Controller Config", nullptr, nullptr, 0, 0);
cDEFINE_TYPE(eSimpleGroundVehicleControllerTemplate, eBaseGroundVehicleControllerTemplate, 1387352014u,
             "Simple Ground Vehicle Controller Template", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(eSimpleGroundVehicleControllerConfig, eBaseGroundVehicleControllerConfig, 3914723544u,
             "Simple Ground Vehicle Controller Config", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(eSimpleGroundVehicleWheelConfig, cBase, 2870814458u, "Simple Ground Vehicle Wheel Config", nullptr,
             nullptr, 4, 0);

// --- Wheel config ---------------------------------------------------------------------------------

eSimpleGroundVehicleWheelConfig::~eSimpleGroundVehicleWheelConfig() {}
void eSimpleGroundVehicleWheelConfig::AssignCopy(const cBase* source) { CopyFrom(this, source); }
cBase* eSimpleGroundVehicleWheelConfig::Copy(cMemPool* pool, cBase* owner) const { return CopyOf(this, pool, owner); }

// Copies the characters and the terminator after them, so a name of 5 characters writes 6 bytes.
// The length is not passed in, so the caller's buffer must have room for the whole name. A null
// buffer is ignored.
void eSimpleGroundVehicleWheelConfig::GetName(char* out) const {
    if (out) memcpy(out, nodeName.Get(), static_cast<size_t>(nodeName.GetLength()) + 1);
}

bool eSimpleGroundVehicleWheelConfig::Read(cFile& file, cMemPool*) {
    cReadBlock block(file, 1);
    if (block.GetVersion() != 1) {
        block.Skip();
        return false;
    }
    // The stored order is radius, then name, the reverse of the declarations in the class.
    block.Read(radius);
    nodeName.Read(block);
    return !block.IsDamaged();
}

// --- Base ground config ---------------------------------------------------------------------------

eBaseGroundVehicleControllerConfig::~eBaseGroundVehicleControllerConfig() {}
void eBaseGroundVehicleControllerConfig::AssignCopy(const cBase* source) { CopyFrom(this, source); }

// The base class reports its references first, under the referrer it was given. The surface is
// then reported with this config as the referrer, not the incoming one.
void eBaseGroundVehicleControllerConfig::VisitReferences(unsigned int mask, cBase* from,
                                                         void (*callback)(cBase*, cBase*, void*), void* user,
                                                         unsigned int options) {
    eVehicleControllerConfig::VisitReferences(mask, from, callback, user, options);
    cVisitReference(surface.GetHandle(), mask, this, callback, user, options);
}

bool eBaseGroundVehicleControllerConfig::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 3);
    const unsigned int version = block.GetVersion();
    // The version is tested first, so the base class reads nothing when the number is unknown. The
    // upper bound matches the number given to the block above; a new version has to raise both.
    if (version < 1 || version > 3 || !eVehicleControllerConfig::Read(file, pool)) {
        block.Skip();
        return false;
    }
    chassisName.Read(block);
    block.Read(maxSpeed);
    block.Read(accelPower);
    block.Read(brakePower);
    block.Read(minTurnRadius);
    block.Read(fullSteerTurnRadius);
    // Must be read even if its value goes unused: without it each later field would be taken from
    // the wrong place in the block.
    block.Read(unused5);
    block.Read(fullSteerTurnSpeed);
    block.Read(steerSettleTime);
    block.Read(steerRate);
    block.Read(surface);
    block.Read(unused005);
    block.Read(longitudinalGrip);
    block.Read(lateralGrip);
    block.Read(unused1);
    block.Read(maxTurnRates);
    block.Read(turnUpTimes);
    block.Read(turnDownTimes);
    block.Read(linearDrag);
    block.Read(angularDrag);
    // Has to come before the scaling below, since a version 2 block stores this power per unit of
    // speed too. Version 1 ends at the angular drag.
    if (version >= 2) block.Read(decelPower);
    // Older data gave the powers per unit of maximum speed; a decel power they did
    // not store is the default taken the same way.
    if (version <= 2) {
        // With a maximum speed of 30, a stored power of 1.5 becomes 45. A version 1 block read
        // into a new config takes the default decel power of 40 to 1200. Version 3 values are
        // already absolute and stay as read.
        accelPower *= maxSpeed;
        decelPower *= maxSpeed;
        brakePower *= maxSpeed;
    }
    return !block.IsDamaged();
}

// --- Simple config --------------------------------------------------------------------------------

eSimpleGroundVehicleControllerConfig::~eSimpleGroundVehicleControllerConfig() {}

// Copies field by field, so a member added to the class must be added here as well, or an
// assignment leaves the target's old value in place.
eSimpleGroundVehicleControllerConfig& eSimpleGroundVehicleControllerConfig::operator=(
    const eSimpleGroundVehicleControllerConfig& source) {
    // Self-assignment stops here, before the wheel array could be assigned from itself.
    if (this == &source) return *this;
    eBaseGroundVehicleControllerConfig::operator=(source);
    singleSupport = source.singleSupport;
    rideHeight = source.rideHeight;
    supportWidth = source.supportWidth;
    supportLength = source.supportLength;
    clampReach = source.clampReach;
    // Copied although Read never fills it, so a value set in code carries over to the target.
    supportDamping = source.supportDamping;
    supportDampingUpLimit = source.supportDampingUpLimit;
    supportDampingDownLimit = source.supportDampingDownLimit;
    supportDampingSettleTime = source.supportDampingSettleTime;
    supportDampingRate = source.supportDampingRate;
    groundUpSettleTime = source.groundUpSettleTime;
    groundUpRate = source.groundUpRate;
    airUpSettleTime = source.airUpSettleTime;
    airUpRate = source.airUpRate;
    tightestDriftRadius = source.tightestDriftRadius;
    widestDriftRadius = source.widestDriftRadius;
    largestDriftAngle = source.largestDriftAngle;
    smallestDriftAngle = source.smallestDriftAngle;
    neutralDriftAmount = source.neutralDriftAmount;
    driftAmountSettleTime = source.driftAmountSettleTime;
    driftAmountRate = source.driftAmountRate;
    driftAngleSettleTime = source.driftAngleSettleTime;
    driftAngleRate = source.driftAngleRate;
    driftRampTime = source.driftRampTime;
    driftRampDelay = source.driftRampDelay;
    airTurnRate = source.airTurnRate;
    airLongitudinalGrip = source.airLongitudinalGrip;
    airLateralGrip = source.airLateralGrip;
    directionInput = source.directionInput;
    m_wheels = source.m_wheels;
    return *this;
}

void eSimpleGroundVehicleControllerConfig::AssignCopy(const cBase* source) { CopyFrom(this, source); }
cBase* eSimpleGroundVehicleControllerConfig::Copy(cMemPool* pool, cBase* owner) const {
    return CopyOf(this, pool, owner);
}

bool eSimpleGroundVehicleControllerConfig::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 10);
    const unsigned int version = block.GetVersion();
    // Base fields are complete before any field of this class is read. If the base read fails,
    // none of the fields below are touched.
    if (version < 1 || version > 10 || !eBaseGroundVehicleControllerConfig::Read(file, pool)) {
        block.Skip();
        return false;
    }
    block.Read(rideHeight);
    block.Read(supportWidth);
    block.Read(supportLength);
    block.Read(clampReach);
    block.Read(tightestDriftRadius);
    block.Read(widestDriftRadius);
    block.Read(largestDriftAngle);
    block.Read(smallestDriftAngle);
    block.Read(driftAmountSettleTime);
    block.Read(driftAmountRate);
    // Part of the block from version 1, while the ramp time that goes with it only arrives in
    // version 3.
    block.Read(driftRampDelay);
    // The version tests add up: a version 5 block passes those for 2, 3, 4 and 5, and then stops
    // after the neutral drift amount. New fields therefore belong at the end under a higher
    // version, never between existing ones.
    if (version >= 2) {
        block.Read(driftAngleSettleTime);
        block.Read(driftAngleRate);
    }
    if (version >= 3) block.Read(driftRampTime);
    if (version >= 4) {
        // Limits, settle time and rate are stored, but the supportDamping switch is not, so
        // reading them does not turn it on.
        block.Read(supportDampingUpLimit);
        block.Read(supportDampingDownLimit);
        block.Read(supportDampingSettleTime);
        block.Read(supportDampingRate);
    }
    if (version >= 5) block.Read(neutralDriftAmount);
    if (version >= 6) {
        block.Read(airTurnRate);
        block.Read(groundUpSettleTime);
        block.Read(groundUpRate);
        block.Read(airUpSettleTime);
        block.Read(airUpRate);
    }
    if (version >= 7) block.Read(singleSupport);
    if (version >= 8) {
        block.Read(airLongitudinalGrip);
        block.Read(airLateralGrip);
    }
    if (version >= 9) block.Read(directionInput);
    // The wheels come last in the block. Data before version 10 leaves the array as it was, which
    // is empty of stored wheels for a new config.
    if (version >= 10) m_wheels.Read(block);
    return !block.IsDamaged();
}

// --- Templates ------------------------------------------------------------------------------------

eBaseGroundVehicleControllerTemplate::~eBaseGroundVehicleControllerTemplate() {}

// Adds no fields of its own, yet its block still wraps the vehicle template's in the file, so this
// level cannot be left out of the chain of reads.
bool eBaseGroundVehicleControllerTemplate::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 1);
    if (block.GetVersion() != 1 || !eVehicleControllerTemplate::Read(file, pool)) {
        block.Skip();
        return false;
    }
    return !block.IsDamaged();
}

eSimpleGroundVehicleControllerTemplate::~eSimpleGroundVehicleControllerTemplate() {}
void eSimpleGroundVehicleControllerTemplate::AssignCopy(const cBase* source) { CopyFrom(this, source); }
cBase* eSimpleGroundVehicleControllerTemplate::Copy(cMemPool* pool, cBase* owner) const {
    return CopyOf(this, pool, owner);
}
// Finds the type by its number at the time of the call, so this code needs no declaration of the
// instance class.
const cType* eSimpleGroundVehicleControllerTemplate::GetInstanceType() const {
    return cType::GetTypeFromId(kInstanceTypeId);
}

bool eSimpleGroundVehicleControllerTemplate::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 3);
    const unsigned int version = block.GetVersion();
    if (version < 1 || version > 3 || !eBaseGroundVehicleControllerTemplate::Read(file, pool)) {
        block.Skip();
        return false;
    }
    // A version 1 block leaves the clamp mask alone: zero, no bits set, in a new template.
    if (version >= 2) block.Read(m_nClampMask);
    // The fallback must come after the base read, so that it sees the hit mask of the loaded
    // template. It is a plain copy: changing the hit mask later does not change the drive mask.
    if (version >= 3)
        block.Read(m_nDriveMask);
    else
        m_nDriveMask = GetHitMask();
    return !block.IsDamaged();
}
