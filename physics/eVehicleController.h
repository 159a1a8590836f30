// The base of every vehicle: a simulated controller whose chassis is one rigid body
// of the model. The game side sets the desired heading, pitch and roll each frame
// and switches the power; the kinds below decide what they do with them.
#pragma once
#include <cstdint>

#include "math/mVec.h"
#include "physics/eSimulatedController.h"
#include "physics/eSimulatedControllerTemplate.h"

class eVehicleController : public eSimulatedController {
    cDECLARE_TYPE(eVehicleController)

    explicit eVehicleController(cBase* owner) : eSimulatedController(owner) {}
    ~eVehicleController() override;
    // The simulated controller's fields, then the vehicle's.
    eVehicleController& operator=(const eVehicleController& source);

    // Version 1 exactly: the simulated controller's block.
    bool Read(cFile& file, cMemPool* pool) override;
    // The simulated reset; when full also heading, pitch and roll 0 and power on.
    void Reset(cMemPool* pool, bool full) override;
    // Every vehicle kind copies itself.
    void AssignCopy(const cBase* source) override = 0;
    // Vehicles let their wheel nodes animate.
    bool IsAnimationEnabled() const override { return true; }
    void UpdatePreSolve(float dt) override;
    void UpdatePostSolve(float dt) override;

    // Degrees: heading, pitch, roll.
    void SetDesiredHPR(const mVec3& hpr) { m_desiredHPR = hpr; }
    const mVec3& GetDesiredHPR() const { return m_desiredHPR; }

    // --- Added by the vehicle, in table order ---
    virtual void EnablePower(bool on);
    virtual bool IsPowerEnabled() const;

protected:
    // The vehicle's own fields back to their constructed values.
    void ResetVehicle();
    // "<kind> <owner's name>", or "<kind> No Entity" when the model's owner has no name.
    void GetVehicleName(char* out, const char* kind) const;
    // Every vehicle kind activates alike: nothing when active already; else the
    // simulated activation and, when it took, the kind's own part.
    template <typename Vehicle>
    bool ActivateVehicleKind(Vehicle* self, void (Vehicle::*build)()) {
        if (IsActivated()) return true;
        if (!eSimulatedController::Activate()) return false;
        (self->*build)();
        return true;
    }
    // And deactivates alike: when active, the simulated deactivation, then the kind's part.
    template <typename Vehicle>
    void DeactivateVehicleKind(Vehicle* self, void (Vehicle::*clear)()) {
        if (!IsActivated()) return;
        eSimulatedController::Deactivate();
        (self->*clear)();
    }

    mVec3 m_desiredHPR{0.0f, 0.0f, 0.0f};
    bool m_bPowerEnabled = true;
    // Carried by copies; no vehicle reads them.
    uint32_t m_nReserved0 = 0;
    uint32_t m_nReserved1 = 0;
};
