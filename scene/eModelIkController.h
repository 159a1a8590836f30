// The run-time side of an IK control of a dynamic mesh: whether it runs, its blend
// weight and rates, the probe timing, and its ring of target states.
#pragma once
#include <cstdint>

#include "core/cTimeValue.h"
#include "math/mOCS.h"
#include "scene/eModelIkState.h"

class eDynamicMesh;
class eDynamicModelIkTemplate;
class eGeom;
struct eAnimationClipKey;

// What the ground probe hit: where, facing where, and on what.
struct eModelIkProbeHit {
    mVec3 position{0.0f, 0.0f, 0.0f};
    mVec3 normal{0.0f, 0.0f, 1.0f};
    const eGeom* geom = nullptr;
    int collider = -1;
    eSurfacePropertyHandle surface;
};

// What the controller asks of the model it moves: the model (physics) implements it.
class eModelIkProbe {
public:
    // The nodes of the model's update state.
    virtual int GetIkNodeCount() const = 0;
    // The ground probe: the nearest hit under the hit mask from `from` to `to`.
    virtual bool CastIkProbe(const mVec3& from, const mVec3& to, unsigned int hitMask, eModelIkProbeHit* hit) const = 0;
    // The velocity of a surface that resolves, turned by the basis of what it is on.
    virtual bool GetIkProbeSurfaceVelocity(const eSurfacePropertyHandle& surface, const mVec3& point,
                                           const mBasis& basis, mVec3* out) const = 0;

protected:
    ~eModelIkProbe() = default;
};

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

    static constexpr int kMaxStates = 4;
    // The solver's chain length: nodes past it are left to their keys.
    static constexpr int kMaxChainNodes = 50;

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

    // Sets the current state's target, or adds a new state for it (at most four;
    // past that, or with the "Animation" pool full, the call is dropped). A target
    // on a dynamic model rides on it (on the collider, when one is given). Every
    // state then blends at `rate`. Answers the state that took the target, or null.
    eModelIkState* SetTarget(const mOCS& target, const eGeom* geom, int collider, const eSurfacePropertyHandle& surface,
                             int node, eModelIkState::eModelIkMode mode, float rate, bool newState, bool automatic);
    // The i-th state from the first becomes current; nothing when there is none.
    void SetCurrentState(int i);
    // Links a state at the end of the ring, and into the ring of the geom it rides
    // on.
    void AddTargetState(eModelIkState* state);
    // Unlinks the state from this controller and from the geom it rides on, and
    // frees it.
    void RemoveTargetState(eModelIkState* state);
    void RemoveAllStates();
    // States whose weight is exactly 0, but the current one while enabled.
    void RemoveCompletedStates();
    eModelIkState* GetFirstState() const { return m_pFirstState; }
    eModelIkState* GetCurrentState() const { return m_pCurrentState; }
    // The next state of the ring (the first again after the last).
    static eModelIkState* GetNextState(const eModelIkState* s) { return s->m_pNext; }
    int GetNumStates() const { return m_nStates; }

    // Makes the controller's own targets (interval-driven only: the followed node or
    // the ground probe) and advances every weight by dt.
    void UpdateIkTargets(mOCS* transforms, cTimeValue dt, const eDynamicModelIkTemplate* t, const eModelIkProbe* model);
    // The weighted states blended: the target frame (modes 1 to 3), the aim frame
    // (mode 4), and the position, orientation and aim weights.
    void ComputeIkBlendedTargets(mOCS* target, mOCS* aim, float* positionWeight, float* orientationWeight,
                                 float* aimWeight) const;

    // Solves the chain of the mesh's IK control `index` toward the blended targets
    // and writes the chain nodes' world transforms, blended with the keys by the
    // controller's weight. Without states, chain or weight the controller switches
    // itself off. Only the first 50 chain nodes take part; a chain naming a node or
    // joint the mesh does not have counts as no chain.
    void ComputeIkSolution(mOCS* transforms, const eAnimationClipKey* keys, const eDynamicModelIkTemplate* t, int index,
                           const eDynamicMesh* mesh);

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
    // The ground probe of an interval-driven controller from node frame N.
    void Probe(const mOCS& N, cTimeValue dt, const eDynamicModelIkTemplate* t, const eModelIkProbe* model,
               eModelIkState::eModelIkMode mode, float rate);

    eModelIkState* m_pFirstState = nullptr;
    eModelIkState* m_pCurrentState = nullptr;
    int32_t m_nStates = 0;
};
