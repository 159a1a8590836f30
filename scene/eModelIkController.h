// The run-time side of an IK control of a dynamic mesh: whether it runs, its blend
// weight and rates, the probe timing, and its ring of target states.
#pragma once
#include <cstdint>

#include "math/mOCS.h"

class eModelIkState;

class eModelIkController {
public:
    enum eFlags : uint16_t {
        kEnabled = 0x01,
        kActive = 0x02,
        kInterval = 0x04,          // makes its own targets from its template
        kRetargetBelowOne = 0x08,  // retarget while the weight is below 1
        kRetarget = 0x10,          // cleared at the end of each target update
        kProbeMakesState = 0x20,   // cleared at the end of each target update
    };

    eModelIkController() : frame(mOCS::Identity()) {}
    // A copy takes the fields, not the states: those belong to one controller.
    eModelIkController(const eModelIkController& other) : frame(other.frame) { CopyFields(other); }
    eModelIkController& operator=(const eModelIkController& other);
    // Every state goes back to its pool.
    ~eModelIkController() { RemoveAllStates(); }

    bool IsEnabled() const { return (flags & kEnabled) != 0; }
    void Enable(bool on) { Set(kEnabled, on); }
    bool IsActive() const { return (flags & kActive) != 0; }
    void Activate(bool on) { Set(kActive, on); }
    bool IsMarkedAsInterval() const { return (flags & kInterval) != 0; }

    // The model's reset: no flags, identity frame, no weight, rates 0, no probe, no
    // states.
    void ResetState();

    // Links a state at the end of the ring, and into the ring of the geom it rides
    // on.
    void AddTargetState(eModelIkState* state);
    // Unlinks the state from this controller and from the geom it rides on, and
    // frees it.
    void RemoveTargetState(eModelIkState* state);
    void RemoveAllStates();
    eModelIkState* GetFirstState() const { return m_pFirstState; }
    eModelIkState* GetCurrentState() const { return m_pCurrentState; }
    int GetNumStates() const { return m_nStates; }

    uint16_t flags = 0;
    mOCS frame;
    float weight = 0.0f;
    float blendInRate = 0.0f;   // per tick while enabled
    float blendOutRate = 0.0f;  // per tick while disabled
    float probeTimer = -1.0f;   // seconds; negative: not running
    float probeInterval = -1.0f;

private:
    void Set(uint16_t bit, bool on) { flags = static_cast<uint16_t>(on ? flags | bit : flags & ~bit); }
    void CopyFields(const eModelIkController& other) {
        flags = other.flags;
        weight = other.weight;
        blendInRate = other.blendInRate;
        blendOutRate = other.blendOutRate;
        probeTimer = other.probeTimer;
        probeInterval = other.probeInterval;
    }

    eModelIkState* m_pFirstState = nullptr;
    eModelIkState* m_pCurrentState = nullptr;
    int32_t m_nStates = 0;
};
