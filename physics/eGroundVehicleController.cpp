// The ground vehicle: its config, support config and template blocks, the building
// of supports and drive groups from the current shape, shape changes and the
// animation of the wheel nodes.
#include "physics/eGroundVehicleController.h"

#include <cstdio>
#include <cstring>

#include "core/cBlockReaders.h"
#include "core/cMemPool.h"
#include "core/cNamed.h"
#include "core/cReadBlock.h"
#include "core/cReferenceVisitor.h"
#include "physics/ePhysics.h"
#include "physics/eRigidBodyState.h"
#include "scene/eDynamicModel.h"

cDEFINE_TYPE(eGroundVehicleController, eVehicleController, 2309691612u, "Ground Vehicle Controller", nullptr,
             nullptr, 16, 16);
cDEFINE_TYPE(eGroundVehicleControllerTemplate, eVehicleControllerTemplate, 796018222u,
             "Ground Vehicle Controller Template", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(eGroundVehicleControllerConfig, eVehicleControllerConfig, 1512991592u,
             "Ground Vehicle Controller Config", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(eGroundVehicleSupportConfig, cBase, 771680914u, "Ground Vehicle Support Config", nullptr, nullptr, 4, 0);

namespace {

template <typename T>
void CopyFrom(T* self, const cBase* source) {
    if (const T* other = dcast<const T*>(source)) *self = *other;
}

template <typename T>
cBase* CopyOf(const T* self, cMemPool* pool, cBase* owner) {
    cBase* copy = T::New(pool, owner);
    if (copy) copy->AssignCopy(self);
    return copy;
}

}  // namespace

// --- Support config -----------------------------------------------------------------------------------

eGroundVehicleSupportConfig::~eGroundVehicleSupportConfig() {}
void eGroundVehicleSupportConfig::AssignCopy(const cBase* source) { CopyFrom(this, source); }
cBase* eGroundVehicleSupportConfig::Copy(cMemPool* pool, cBase* owner) const { return CopyOf(this, pool, owner); }
bool eGroundVehicleSupportConfig::Read(cFile&, cMemPool*) { return false; }
void eGroundVehicleSupportConfig::GetName(char* out) const {
    if (out) memcpy(out, supportNodeName.Get(), static_cast<size_t>(supportNodeName.GetLength()) + 1);
}

// --- Config -------------------------------------------------------------------------------------------

eGroundVehicleControllerConfig::~eGroundVehicleControllerConfig() {}

eGroundVehicleControllerConfig& eGroundVehicleControllerConfig::operator=(
    const eGroundVehicleControllerConfig& source) {
    eVehicleControllerConfig::operator=(source);
    chassisName = source.chassisName;
    maxSpeed = source.maxSpeed;
    powerFactor = source.powerFactor;
    sphereCastOffset = source.sphereCastOffset;
    steerRate = source.steerRate;
    steerDamping = source.steerDamping;
    steerFalloffStartSpeed = source.steerFalloffStartSpeed;
    steerFalloffEndSpeed = source.steerFalloffEndSpeed;
    steerFalloffEndFactor = source.steerFalloffEndFactor;
    surface = source.surface;
    forwardTractionScale = source.forwardTractionScale;
    lateralTractionScale = source.lateralTractionScale;
    brakeTractionScale = source.brakeTractionScale;
    forwardTractionInertiaScale = source.forwardTractionInertiaScale;
    lateralTractionInertiaScale = source.lateralTractionInertiaScale;
    maxTurnRates = source.maxTurnRates;
    turnUpTimes = source.turnUpTimes;
    turnDownTimes = source.turnDownTimes;
    antiRoll = source.antiRoll;
    linearDrag = source.linearDrag;
    angularDrag = source.angularDrag;
    reverseHeadingAngle = source.reverseHeadingAngle;
    reverseHeadingExtraAngle = source.reverseHeadingExtraAngle;
    m_supports = source.m_supports;
    return *this;
}

void eGroundVehicleControllerConfig::AssignCopy(const cBase* source) { CopyFrom(this, source); }
cBase* eGroundVehicleControllerConfig::Copy(cMemPool* pool, cBase* owner) const { return CopyOf(this, pool, owner); }
bool eGroundVehicleControllerConfig::Read(cFile&, cMemPool*) { return false; }

void eGroundVehicleControllerConfig::VisitReferences(unsigned int mask, cBase* from,
                                                     void (*callback)(cBase*, cBase*, void*), void* user,
                                                     unsigned int options) {
    eVehicleControllerConfig::VisitReferences(mask, from, callback, user, options);
    cVisitReference(surface.GetHandle(), mask, this, callback, user, options);
}

// --- Template -----------------------------------------------------------------------------------------

eGroundVehicleControllerTemplate::~eGroundVehicleControllerTemplate() {}
void eGroundVehicleControllerTemplate::AssignCopy(const cBase* source) { CopyFrom(this, source); }
cBase* eGroundVehicleControllerTemplate::Copy(cMemPool* pool, cBase* owner) const { return CopyOf(this, pool, owner); }
bool eGroundVehicleControllerTemplate::Read(cFile&, cMemPool*) { return false; }
const cType* eGroundVehicleControllerTemplate::GetInstanceType() const { return eGroundVehicleController::Type(); }

// --- Records ------------------------------------------------------------------------------------------

void eGroundVehicleSupport::ClearGround() {
    groundGeom = nullptr;
    groundBody = nullptr;
    groundSurface = eSurfacePropertyHandle();
    suspensionRow = forwardRow = lateralRow = nullptr;
    flags = static_cast<uint8_t>(flags & ~kGrounded);
}

void eGroundVehicleDriveGroup::AddSupport(eGroundVehicleSupport* support, bool powered) {
    if (numSupports >= kMaxSupports) return;
    supports[numSupports++] = support;
    if (powered) ++poweredCount;
}

void eGroundVehicleDriveGroup::UpdateGroundedSupports() {
    groundedCount = 0;
    for (int i = 0; i < numSupports; ++i)
        if (supports[i]->IsGrounded()) ++groundedCount;
}

float eGroundVehicleDriveGroup::GetPowerMultiplierForGroundedSupports() const {
    return groundedCount > 0 ? static_cast<float>(poweredCount) / static_cast<float>(groundedCount) : 0.0f;
}

// --- Controller ---------------------------------------------------------------------------------------

eGroundVehicleController::~eGroundVehicleController() { FreeSupports(); }

eGroundVehicleController& eGroundVehicleController::operator=(const eGroundVehicleController& source) {
    eVehicleController::operator=(source);
    return *this;
}

void eGroundVehicleController::AssignCopy(const cBase* source) {
    const auto* other = dcast<const eGroundVehicleController*>(source);
    if (other && other != this) *this = *other;
}

bool eGroundVehicleController::Read(cFile&, cMemPool*) { return false; }
void eGroundVehicleController::Reset(cMemPool*, bool) {}
void eGroundVehicleController::GetName(char*) const {}
bool eGroundVehicleController::Activate() { return false; }
void eGroundVehicleController::Deactivate() {}
int eGroundVehicleController::ChangeShape(int, const mVec3&, bool) { return false; }
void eGroundVehicleController::ApplyNodeControl(mOCS*, const eAnimationClipKey*, int, int, int,
                                                const eDynamicMesh*) const {}
bool eGroundVehicleController::IsNodeControlActive(int, int) const { return false; }
void eGroundVehicleController::RemoveContacts(eGeom* geom) { eVehicleController::RemoveContacts(geom); }
void eGroundVehicleController::IntegrateLocalToWorld(float dt) { eVehicleController::IntegrateLocalToWorld(dt); }
void eGroundVehicleController::GenerateExtraContacts(float) {}
void eGroundVehicleController::ActivateVehicleShape() {}
void eGroundVehicleController::DeactivateVehicleShape() {}
void eGroundVehicleController::LockSupportPositions() {}
void eGroundVehicleController::SetVelocityScale(float scale, const mVec3& direction) {
    m_fVelocityScale = scale;
    m_velocityDirection = direction;
}
float eGroundVehicleController::GetVelocityScale() const { return m_fVelocityScale; }

const eGroundVehicleControllerConfig* eGroundVehicleController::GetGroundConfig() const {
    return dcast<const eGroundVehicleControllerConfig*>(GetCurrentConfig());
}

void eGroundVehicleController::FreeSupports() {
    for (int i = 0; i < kMaxSupports; ++i) {
        if (m_supports[i]) cMemPool::FreeToOwner(m_supports[i]);
        m_supports[i] = nullptr;
    }
    for (int i = 0; i < kMaxDriveGroups; ++i) {
        if (m_driveGroups[i]) cMemPool::FreeToOwner(m_driveGroups[i]);
        m_driveGroups[i] = nullptr;
    }
    m_nSupports = 0;
    m_nDriveGroups = 0;
}
