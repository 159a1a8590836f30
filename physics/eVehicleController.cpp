// The vehicle base: desired heading, pitch and roll, and the power switch.
#include "physics/eVehicleController.h"

#include <cstdio>
#include <cstring>

#include "core/cNamed.h"
#include "physics/eControllerBlocks.h"
#include "physics/eDynamicModel.h"

// Holds the state common to vehicles: a desired heading, pitch and roll and a power flag, which
// are stored here and acted on elsewhere. A reset runs the base class first and restores the
// vehicle's own fields only when it is full. The controller, its config and its template read
// themselves alike, each handing ReadWrapped its own base type.
cDEFINE_TYPE(eVehicleController, eSimulatedController, 2531164261u, "Vehicle Controller", nullptr, nullptr, 16, 16);

eVehicleController::~eVehicleController() {}

// The base copy is called by its qualified name, so it does not dispatch to the derived kind's
// AssignCopy.
eVehicleController& eVehicleController::operator=(const eVehicleController& source) {
    eSimulatedController::AssignCopy(&source);
    m_desiredHPR = source.m_desiredHPR;
    m_bPowerEnabled = source.m_bPowerEnabled;
    m_nReserved0 = source.m_nReserved0;
    m_nReserved1 = source.m_nReserved1;
    return *this;
}

bool eVehicleController::Read(cFile& file, cMemPool* pool) {
    return ReadWrapped<eSimulatedController>(this, file, pool);
}

void eVehicleController::ResetVehicle() {
    m_desiredHPR.Set(0.0f, 0.0f, 0.0f);
    m_bPowerEnabled = true;
}

void eVehicleController::Reset(cMemPool* pool, bool full) {
    eSimulatedController::Reset(pool, full);
    if (full) ResetVehicle();
}

void eVehicleController::GetVehicleName(char* out, const char* kind) const {
    if (!out) return;
    const eDynamicModel* model = GetModel();
    const cNamed* owner = model ? dcast<const cNamed*>(model->GetOwner()) : nullptr;
    if (!owner) {
        // The limit of 16 includes the terminator: kind "Car" gives "Car No Entity", 14 bytes.
        snprintf(out, 16, "%s No Entity", kind);
        return;
    }
    // The out buffer needs room for kind, the space and whatever GetName writes.
    const size_t length = strlen(kind);
    memcpy(out, kind, length);
    out[length] = ' ';
    owner->GetName(out + length + 1);
}

void eVehicleController::UpdatePreSolve(float) {}
void eVehicleController::UpdatePostSolve(float) {}

void eVehicleController::EnablePower(bool on) { m_bPowerEnabled = on; }
bool eVehicleController::IsPowerEnabled() const { return m_bPowerEnabled; }

// --- Config and template ------------------------------------------------------------------------------


bool eVehicleControllerConfig::Read(cFile& file, cMemPool* pool) {
    return ReadWrapped<eSimulatedControllerConfig>(this, file, pool);
}

bool eVehicleControllerTemplate::Read(cFile& file, cMemPool* pool) {
    return ReadWrapped<eSimulatedControllerTemplate>(this, file, pool);
}
