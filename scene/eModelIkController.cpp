// IK controllers: the ring of target states they own, the targets they make for
// themselves (a followed node or the ground probe), the blend of the weighted
// states, and the solve of the chain.
#include "scene/eModelIkController.h"

#include <new>

#include "core/cMemPool.h"
#include "core/cRing.h"
#include "math/mMath.h"
#include "scene/eAnimation.h"
#include "scene/eAnimationClip.h"
#include "scene/eDynamicMesh.h"
#include "scene/eDynamicModelIkTemplate.h"
#include "scene/eGeom.h"
#include "scene/eIkSolver.h"

namespace {

// A full blend in one tick, for a blend time that is not above 0.
constexpr float kInstantRate = 10000.0f;
// How far across its node's Z axis an automatic target may drift before the probe
// is pulled back toward the node.
constexpr float kMaxProbeReach = 2.0f;

// The result is weight per tick: 0.5 seconds gives 2 / kTicksPerSecond, so the ticks of half a
// second add up to 1.
float RateOf(float seconds) { return seconds > 0.0f ? (1.0f / cTimeValue::kTicksPerSecond) / seconds : kInstantRate; }

// These numbers are the template's own and differ from the enum's values: 0 becomes kPosition (1)
// and 2 becomes kAim (4). Any other number falls back to position and orientation.
eModelIkState::eModelIkMode ModeOf(int targetMode) {
    switch (targetMode) {
        case 0: return eModelIkState::kPosition;
        case 2: return eModelIkState::kAim;
        default: return eModelIkState::kPositionAndOrientation;
    }
}

// The frame a target rides on: the collider's, the geom's own, or the world's.
mOCS RideFrame(const eDynamicGeom* geom, int collider) {
    mOCS G = mOCS::Identity();
    if (!geom) return G;
    // A negative collider skips the query. A query that fails falls back to the geom's own frame,
    // which overwrites whatever is in G.
    if (collider < 0 || !geom->GetColliderToWorld(collider, &G)) G = geom->GetLocalToWorld();
    return G;
}

// Chain nodes from `first` on, placed by their keys in their parents in chain
// order; nodes the mesh does not have are passed over.
void PlaceFromKeys(mOCS* transforms, const eAnimationClipKey* keys, const eDynamicMeshIkControl& control, int first,
                   const eDynamicMesh* mesh) {
    for (int i = first; i < control.chainNodes.GetSize(); ++i) {
        const int node = control.chainNodes[i];
        // The test comes before node indexes the mesh, the keys and the transforms.
        if (node < 0 || node >= mesh->GetNumNodes()) continue;
        const int parent = mesh->GetNode(node).parent;
        mOCS local;
        local.position = keys[node].position;
        local.basis.SetQuat(keys[node].rotation);
        // The parent's world transform is read here, so a parent within the chain must come
        // earlier in chainNodes than its children. A node without a parent is placed under entry
        // 0.
        transforms[node].Xform(local, transforms[parent >= 0 ? parent : 0]);
    }
}

}  // namespace

// Gives the ring helpers the controller's pair of links. A state also carries a second pair for
// its geom's ring, which must not be mixed up with this one.
struct eModelIkStateRing {
    static cRingLinks<eModelIkState> Links(eModelIkState* s) { return {s->m_pPrev, s->m_pNext}; }
};

// This controller keeps its own ring, current state and count; only the frame and the plain fields
// are overwritten.
eModelIkController& eModelIkController::operator=(const eModelIkController& other) {
    if (&other == this) return *this;
    frame = other.frame;
    CopyFields(other);
    return *this;
}

// The negative probeTimer matters: Probe takes it as never having hit, so the next interval-driven
// probe casts at once.
void eModelIkController::ResetState() {
    flags = 0;
    frame.MakeIdentity();
    weight = 0.0f;
    blendInRate = 0.0f;
    blendOutRate = 0.0f;
    probeTimer = -1.0f;
    probeInterval = -1.0f;
    RemoveAllStates();
}

// --- States ---------------------------------------------------------------------------------------

void eModelIkController::AddTargetState(eModelIkState* state) {
    // Two set links mean the state is already in a ring, so adding it twice does nothing. This
    // relies on a lone state being linked to itself.
    if (!state || (state->m_pPrev && state->m_pNext)) return;
    cRingAdd(m_pFirstState, state, &eModelIkStateRing::Links);
    ++m_nStates;
    // Only a geom set before this call is told here. SetTarget adds its new state with no geom yet
    // and enrols it with the geom later.
    if (eDynamicGeom* geom = state->GetTargetGeom()) geom->AddIkTargetState(state);
}

void eModelIkController::RemoveTargetState(eModelIkState* state) {
    if (!state || !state->m_pPrev || !state->m_pNext) return;
    // The current pointer and both rings must let go of the state before its memory is returned,
    // or they would point at freed memory.
    if (m_pCurrentState == state) m_pCurrentState = nullptr;
    cRingRemove(m_pFirstState, state, &eModelIkStateRing::Links);
    --m_nStates;
    if (eDynamicGeom* geom = state->GetTargetGeom()) geom->RemoveIkTargetState(state);
    state->surface.Empty();
    // The state was built by placement new in pool memory, so it is destroyed by hand and its
    // block handed back. A state given to AddTargetState must therefore come from a cMemPool too.
    state->~eModelIkState();
    cMemPool::FreeToOwner(state);
}

void eModelIkController::RemoveAllStates() {
    while (m_pFirstState) RemoveTargetState(m_pFirstState);
    m_pCurrentState = nullptr;
    m_nStates = 0;
}

// Works in two passes, because removing a state frees the link the walk needs next and lowers the
// m_nStates that bounds it.
void eModelIkController::RemoveCompletedStates() {
    eModelIkState* done[kMaxStates + 1];
    int n = 0;
    eModelIkState* s = m_pFirstState;
    for (int i = 0; s && i < m_nStates && n < kMaxStates + 1; ++i, s = s->m_pNext) {
        // The exact comparison works because UpdateIkTargets clamps a falling weight to 0.0f.
        if (s->weight != 0.0f) continue;
        // A newly added current state may still be at 0 before its first step, so it is kept while
        // the controller is enabled.
        if (s == m_pCurrentState && IsEnabled()) continue;
        done[n++] = s;
    }
    for (int i = 0; i < n; ++i) RemoveTargetState(done[i]);
}

void eModelIkController::SetCurrentState(int i) {
    // An index out of range leaves the current state as it was. Without this test the walk would
    // wrap around the ring, or follow null when it is empty.
    if (i < 0 || i >= m_nStates) return;
    eModelIkState* s = m_pFirstState;
    while (i-- > 0) s = s->m_pNext;
    m_pCurrentState = s;
}

eModelIkState* eModelIkController::SetTarget(const mOCS& target, const eGeom* geom, int collider,
                                             const eSurfacePropertyHandle& surface, int node,
                                             eModelIkState::eModelIkMode mode, float rate, bool newState,
                                             bool automatic) {
    eModelIkState* s = nullptr;
    // An empty ring makes a new state even if the caller asked to reuse one.
    if (newState || !m_pFirstState) {
        if (m_nStates >= kMaxStates) return nullptr;
        void* memory =
            cMemPool::AllocFrom(&eAnimation::s_animationPool, sizeof(eModelIkState), 16, __FILE__, __LINE__);
        if (!memory) return nullptr;
        s = ::new (memory) eModelIkState;
        // The first state has nothing to blend from and starts at full weight. Later ones start at
        // 0 and rise as the current state while the others sink.
        s->weight = m_pFirstState ? 0.0f : 1.0f;
        AddTargetState(s);
        m_pCurrentState = s;
    } else {
        // This can be null while other states remain, once the current one has been removed. Then
        // no state takes the target and null is returned, but the rates below are still set.
        s = m_pCurrentState;
        // A target on another geom leaves the old one's ring.
        if (s && s->GetTargetGeom() && s->GetTargetGeom() != geom) {
            s->GetTargetGeom()->RemoveIkTargetState(s);
            s->SetTargetGeom(nullptr);
        }
    }

    if (s) {
        s->target = target;
        s->surface = surface;
        s->mode = mode;
        s->followedNode = node;
        s->automatic = automatic ? 1 : 0;
        s->blendRate = rate;
        // Targets ride on geoms with collider bodies (dynamic models).
        mOCS G;
        if (geom && geom->GetColliderToWorld(collider, &G)) {
            eDynamicGeom* rider = const_cast<eDynamicGeom*>(static_cast<const eDynamicGeom*>(geom));
            // Probe picks its frame with the same helper, so relativeTarget taken back through it
            // gives the world target again, moved by whatever the geom has moved since.
            G = RideFrame(rider, collider);
            // A state already riding on this geom is in its ring and must not be added a second
            // time.
            if (!s->GetTargetGeom()) {
                s->SetTargetGeom(rider);
                rider->AddIkTargetState(s);
            }
            s->relativeTarget.XformInv(target, G);
            s->collider = collider;
        } else {
            s->relativeTarget = target;
            s->collider = -1;
        }
    }

    eModelIkState* each = m_pFirstState;
    // One shared rate keeps a crossfade balanced: with a step of 0.25, weights 1 and 0 become 0.75
    // and 0.25, and their sum stays 1. The count ends the walk, since a ring has no null at its
    // end.
    for (int i = 0; each && i < m_nStates; ++i, each = each->m_pNext) each->blendRate = rate;
    return s;
}

// --- Targets --------------------------------------------------------------------------------------

void eModelIkController::UpdateIkTargets(mOCS* transforms, cTimeValue dt, const eDynamicModelIkTemplate* t,
                                         const eModelIkProbe* model) {
    const int ticks = static_cast<int>(dt);
    const float seconds = static_cast<float>(ticks) / cTimeValue::kTicksPerSecond;
    const int nodes = model->GetIkNodeCount();

    if (IsMarkedAsInterval()) {
        // A negative timer means no probe has hit yet, and it must stay negative until one does.
        if (probeTimer >= 0.0f) probeTimer += seconds;
        blendInRate = RateOf(t->blendTimes.x);
        blendOutRate = RateOf(t->blendTimes.y);
        // States crossfade over the mean of the two times: 0.2 and 0.4 seconds give 0.3.
        const float stateRate = RateOf((t->blendTimes.x + t->blendTimes.y) * 0.5f);
        const eModelIkState::eModelIkMode mode = ModeOf(t->targetMode);
        const int node = t->node < 0 ? 0 : t->node;
        if (node < nodes) {
            if (t->followNode) {
                const eModelIkState* cur = m_pCurrentState;
                // The same followed node updates its state in place. A change of node, or a
                // current state set by hand, asks for a new state so that the chain blends over
                // instead of jumping.
                const bool same = cur && cur->automatic && cur->followedNode == node;
                SetTarget(transforms[node], nullptr, -1, eSurfacePropertyHandle(), node, mode, stateRate, !same, true);
            } else {
                Probe(transforms[node], dt, t, model, mode, stateRate);
            }
        }
        // The requests are dropped only after Probe has had its chance to read them.
        flags = static_cast<uint16_t>(flags & ~(kRetarget | kProbeMakesState));
    }

    // The current state blends in, the others out.
    eModelIkState* s = m_pFirstState;
    for (int i = 0; s && i < m_nStates; ++i, s = s->m_pNext) {
        // States that are fading out keep following their nodes too, so the blend does not pull
        // toward a stale position.
        if (s->followedNode >= 0 && s->followedNode < nodes) s->target = transforms[s->followedNode];
        const float step = s->blendRate * static_cast<float>(ticks);
        s->weight = s == m_pCurrentState ? mMin(1.0f, s->weight + step) : mMax(0.0f, s->weight - step);
    }
    // Runs after the weights have moved, so a state that has just reached 0 goes in this same
    // update.
    RemoveCompletedStates();

    // Probe may have disabled the controller above, in which case the fade-out starts in this same
    // update.
    if (IsEnabled())
        weight = mMin(1.0f, weight + blendInRate * static_cast<float>(ticks));
    else
        weight = mMax(0.0f, weight - blendOutRate * static_cast<float>(ticks));
}

// First picks the centre of the cast, then decides whether a cast is due, and last turns the hit
// into a target. When nothing calls for a cast, the current target stays as it is.
void eModelIkController::Probe(const mOCS& N, cTimeValue dt, const eDynamicModelIkTemplate* t,
                               const eModelIkProbe* model, eModelIkState::eModelIkMode mode, float rate) {
    const float seconds = static_cast<float>(static_cast<int>(dt)) / cTimeValue::kTicksPerSecond;
    mVec3 c = N.position;
    eModelIkState* cur = m_pCurrentState;
    const bool automatic = cur && cur->automatic;
    if (automatic) {
        // The frame the target rode on is gone, so c stays at the node and the cast starts afresh
        // from there.
        if (cur->HasLostTarget()) {
            flags |= kRetarget;
            cur->SetLostTarget(false);
        } else if (IsEnabled() && (flags & kRetargetBelowOne) && weight < 1.0f) {
            flags |= kRetarget;
        } else {
            const mOCS G = RideFrame(cur->GetTargetGeom(), cur->collider);
            c.Xform(cur->relativeTarget.position, G);
            // The target's world position dates from the last SetTarget, so a difference means
            // that its geom has moved. A target on no geom rides the identity frame and does not
            // differ.
            if (!c.ApproxEqual(cur->target.position, 1e-5f)) flags |= kRetarget;
            mVec3 v;
            if (model->GetIkProbeSurfaceVelocity(cur->surface, N.basis.Z, G.basis, &v)) {
                // A moving surface carries the target along by its velocity over this update.
                c += v * seconds;
                if (!(v == mVec3(0.0f, 0.0f, 0.0f))) flags |= kRetarget;
            }
            // Across the node's Z axis the target stays within reach.
            mVec3 offset = c - N.position;
            const mVec3 along = N.basis.Z * offset.Dot(N.basis.Z);
            mVec3 across = offset - along;
            const float reach = across.Length();
            if (reach > kMaxProbeReach) {
                // Only the part across Z is shortened: a reach of 4 is scaled by 0.5 to 2, while
                // the part along Z is kept whole.
                across.Scale(kMaxProbeReach / reach);
                c = N.position + along + across;
            }
        }
    }

    // A cast is due on request, when none has hit yet, or when the interval has run out. An
    // interval of 0 or less turns the periodic cast off.
    const bool due = (flags & kRetarget) || probeTimer < 0.0f || (probeInterval > 0.0f && probeTimer > probeInterval);
    if (!due) return;

    // The cast runs against the node's Z axis: distances of 0.5 and 1 start it 0.5 before c and
    // end it 1 beyond.
    const mVec3 from = c + N.basis.Z * t->probeDistances.x;
    const mVec3 to = c - N.basis.Z * t->probeDistances.y;
    eModelIkProbeHit hit;
    // A miss leaves the states and the timer alone; the weight then fades out toward the last
    // target.
    if (!model->CastIkProbe(from, to, t->hitMask, &hit)) {
        Enable(false);
        return;
    }
    // The hit's frame: Z along the normal, Y as close to the node's Y as it can be.
    mOCS target;
    target.position = hit.position;
    const mVec3& H = hit.normal;
    target.basis.Z = H;
    // Within about 1.1 degrees of parallel, the cross product with the node's Y is too short to
    // give a direction, so the node's X is used. The last cross product in each branch needs no
    // normalizing as long as the normal has unit length.
    if (mAbs(H.Dot(N.basis.Y)) > 0.9998f) {
        target.basis.Y.Cross(H, N.basis.X);
        target.basis.Y.Normalize();
        target.basis.X.Cross(target.basis.Y, H);
    } else {
        target.basis.X.Cross(N.basis.Y, H);
        target.basis.X.Normalize();
        target.basis.Y.Cross(H, target.basis.X);
    }
    // A current state that the controller did not make is not overwritten; it fades out beside the
    // new one.
    const bool newState = (flags & kProbeMakesState) || !automatic;
    // The node is -1 because UpdateIkTargets would otherwise replace the hit with a node's
    // transform.
    SetTarget(target, hit.geom, hit.collider, hit.surface, -1, mode, rate, newState, true);
    probeTimer = 0.0f;
}

void eModelIkController::ComputeIkBlendedTargets(mOCS* target, mOCS* aim, float* positionWeight,
                                                 float* orientationWeight, float* aimWeight) const {
    float P = 0.0f, O = 0.0f, A = 0.0f;
    mVec3 p(0.0f, 0.0f, 0.0f), a(0.0f, 0.0f, 0.0f);
    mQuat q = mQuat::Identity(), r = mQuat::Identity();
    const eModelIkState* s = m_pFirstState;
    for (int i = 0; s && i < m_nStates; ++i, s = s->m_pNext) {
        const float w = s->weight;
        // Written this way round, the test also skips a weight that is not a number.
        if (!(w > 0.0f)) continue;
        if (s->mode == eModelIkState::kPosition || s->mode == eModelIkState::kPositionAndOrientation) {
            p += s->target.position * w;
            P += w;
        }
        if (s->mode == eModelIkState::kPositionAndOrientation || s->mode == eModelIkState::kOrientation) {
            O += w;
            // A running average: the first state gets w / O = 1 and replaces the identity. With
            // weights 1 and 3 the second is slerped in by 3/4, which leaves the first its 1/4.
            q.Slerp(q, mQuat(s->target.basis), w / O);
        }
        if (s->mode == eModelIkState::kAim) {
            a += s->target.position * w;
            A += w;
            r.Slerp(r, mQuat(s->target.basis), w / A);
        }
    }
    if (P > 0.0f) p = p * (1.0f / P);
    if (A > 0.0f) a = a * (1.0f / A);
    // Position and aim share the total between them. A position-and-orientation state at 0.75 and
    // an aim state at 0.25 give weights 0.75, 0.75 and 0.25.
    const float S = P + A;
    *positionWeight = S > 0.0f ? P / S : 0.0f;
    *orientationWeight = S > 0.0f ? O / S : 0.0f;
    *aimWeight = S > 0.0f ? A / S : 0.0f;
    target->basis.SetQuat(q);
    target->position = p;
    aim->basis.SetQuat(r);
    aim->position = a;
}

// --- Solution -------------------------------------------------------------------------------------

void eModelIkController::ComputeIkSolution(mOCS* transforms, const eAnimationClipKey* keys,
                                           const eDynamicModelIkTemplate* t, int index, const eDynamicMesh* mesh) {
    const eDynamicMeshIkControl& control = mesh->GetIkControls()[index];
    const int meshNodes = mesh->GetNumNodes();
    const int joints = mesh->GetIkJoints().GetSize();
    // The limit keeps n within the fixed weight arrays below.
    const int n = mMin(mMin(control.chainNodes.GetSize(), control.chainJoints.GetSize()), kMaxChainNodes);
    // Indices come from data: one outside the mesh leaves the chain empty.
    bool chain = n > 0;
    for (int i = 0; i < n && chain; ++i) {
        const int node = control.chainNodes[i];
        const int joint = control.chainJoints[i];
        // A joint of -1 is allowed and means that the node has none.
        chain = node >= 0 && node < meshNodes && joint >= -1 && joint < joints;
    }

    // 1. The chain starts from its animated pose.
    PlaceFromKeys(transforms, keys, control, 0, mesh);

    // 2. Nothing to solve: the controller switches itself off.
    if (!m_pFirstState || !chain || (!IsEnabled() && weight == 0.0f)) {
        // The transforms already hold the animated pose at this point, so returning leaves a
        // complete result. With kInterval cleared, UpdateIkTargets makes no more targets until the
        // flag is set again.
        RemoveAllStates();
        flags = static_cast<uint16_t>(flags & ~(kActive | kInterval | kRetarget | kProbeMakesState));
        probeTimer = -1.0f;
        probeInterval = -1.0f;
        return;
    }

    // 3. The targets, moved along their own Z axes by the offset.
    mOCS target, aim;
    float positionWeight = 0.0f, orientationWeight = 0.0f, aimWeight = 0.0f;
    ComputeIkBlendedTargets(&target, &aim, &positionWeight, &orientationWeight, &aimWeight);
    // For a probed target Z is the surface normal, so an offset of 0.1 puts the goal 0.1 off the
    // surface.
    target.position += target.basis.Z * t->targetOffset;
    aim.position += aim.basis.Z * t->targetOffset;

    // 4.-6. The solve.
    eIkSolver solver;
    solver.iterationLimit = t->iterations > 0 ? t->iterations : 10;
    solver.positionTolerance = t->positionTolerance;
    solver.orientationTolerance = t->orientationTolerance;
    solver.positionWeight = positionWeight;
    solver.orientationWeight = orientationWeight;
    solver.aimWeight = aimWeight;
    // The first entry may be read without a test because an empty or invalid chain has already
    // returned.
    const int rootParent = mesh->GetNode(control.chainNodes[0]).parent;
    solver.rootParentToWorld = transforms[rootParent >= 0 ? rootParent : 0];
    solver.effectorFrame = control.effector;
    solver.targetData.targetFrame = target;
    solver.targetData.aimPoint = aim.position;
    for (int i = 0; i < n; ++i) {
        solver.AddNode(transforms[control.chainNodes[i]], control.chainNodes[i]);
        const int j = control.chainJoints[i];
        if (j >= 0) {
            const eDynamicMeshIkJoint& joint = mesh->GetIkJoints()[j];
            // SetJoint names no node, so it has to come right after the AddNode it belongs to.
            solver.SetJoint(joint.jointFrame, joint.childFrame, joint.type, joint.lowLimits, joint.highLimits);
        }
    }
    float positionWeights[kMaxChainNodes];
    float orientationWeights[kMaxChainNodes];
    t->FillWeightArrays(positionWeights, orientationWeights, n);
    solver.SetWeights(positionWeights, orientationWeights, n);
    solver.Solve();
    // The controller's weight enters only here: the solve aims at the full target, and the fade
    // against the keys is applied to its result.
    solver.ApplyFinalLocalToWorlds(keys, weight, transforms);
    // Nodes past the 50th follow their keys from the solved chain.
    PlaceFromKeys(transforms, keys, control, n, mesh);
}
