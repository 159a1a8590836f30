// Dynamic models: node evaluation. Controllers and their states advance, each
// state's animation is sampled into one of three rotating key buffers and blended
// over the running result, events and IK intervals are handed on, node controllers
// override nodes, and the node transforms are composed along the update order.
#include "core/cTimeValue.h"
#include "math/mMath.h"
#include "physics/eSimulatedController.h"
#include "scene/eAnimation.h"
#include "scene/eAnimationClip.h"
#include "scene/eDynamicMesh.h"
#include "physics/eDynamicModel.h"
#include "scene/eDynamicModelIkTemplate.h"
#include "scene/eDynamicModelLookAtTemplate.h"
#include "physics/eDynamicModelTemplate.h"

namespace {


float Clamp01(float x) { return x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x); }

const mVec3 kUnitScale(1.0f, 1.0f, 1.0f);

// A node's bind pose: its frame in its parent's, unit scale.
void BindPose(const eDynamicMesh* mesh, int node, mVec3* position, mQuat* rotation) {
    const mOCS& frame = mesh->GetNode(node).nodeToParent;
    *position = frame.position;
    *rotation = mQuat(frame.basis);
}

// The buffers a controller writes its states' keys into, given the one holding the
// base (-1 for none): the two others, lowest first.
void FreeBuffers(int base, int out[2]) {
    // One controller alternates between two buffers while the third keeps the result of the
    // controllers before it readable. Base 1 leaves 0 and 2; base 0 and no base both leave 1 and
    // 2.
    if (base == 1) {
        out[0] = 0;
        out[1] = 2;
    } else if (base == 2) {
        out[0] = 0;
        out[1] = 1;
    } else {
        out[0] = 1;
        out[1] = 2;
    }
}

}  // namespace

// --- Keys -----------------------------------------------------------------------------------------

void eDynamicModel::ValidateAnimationKeys(const eDynamicMesh* mesh, int first, int end, float w,
                                          eAnimationClipKey* keys) const {
    // Completes the keys of the lowest layer. Each channel is blended from the bind pose by its
    // own weight times w, and position and rotation end at weight 1, so later layers can blend
    // over them without gaps.
    for (int i = first; i < end; ++i) {
        eAnimationClipKey& k = keys[i];
        mVec3 bindPosition;
        mQuat bindRotation;
        BindPose(mesh, i, &bindPosition, &bindRotation);
        // At weight 0 the keys are overwritten without being read. UpdateDynamic relies on this to
        // fill a buffer with the bind pose when no animation gave any keys.
        if (w == 0.0f) {
            k.position = bindPosition;
            k.rotation = bindRotation;
            k.scale = kUnitScale;
            k.positionWeight = 1.0f;
            k.rotationWeight = 1.0f;
            // Scale weight 0 means no scale: the node walk then skips the scaling step.
            k.scaleWeight = 0.0f;
            continue;
        }
        // A position weight of 0.5 with w 0.5 gives 0.25, so the result lies a quarter of the way
        // from the bind pose to the key. At 0 the bind pose is copied and the key's position is
        // not used.
        const float p = k.positionWeight * w;
        if (p < 1.0f) {
            if (p == 0.0f)
                k.position = bindPosition;
            else
                k.position.Lerp(bindPosition, k.position, p);
            k.positionWeight = 1.0f;
        }
        const float r = k.rotationWeight * w;
        if (r < 1.0f) {
            if (r == 0.0f) {
                k.rotation = bindRotation;
            } else {
                // The rotation is both an input and the result of the slerp, so the input is
                // copied first.
                const mQuat to = k.rotation;
                k.rotation.Slerp(bindRotation, to, r);
            }
            k.rotationWeight = 1.0f;
        }
        const float s = k.scaleWeight * w;
        // Scale is the one channel that may stay unset: at 0 it keeps weight 0, and a partial
        // weight blends from unit scale and then counts as full.
        if (s > 0.0f && s < 1.0f) {
            k.scale.Lerp(kUnitScale, k.scale, s);
            k.scaleWeight = 1.0f;
        }
    }
}

void eDynamicModel::BlendAnimationKeys(const eDynamicMesh* mesh, int first, int end, float t,
                                       const eAnimationClipKey* running, eAnimationClipKey* keys,
                                       const eAnimationClipKey* base) const {
    // Works in two steps for each node. Missing parts of the new key are filled from the base, or
    // from the bind pose if there is none; the completed key is then blended from the running
    // result by t. The result replaces the new key and the running buffer is only read, so the two
    // must be different buffers.
    for (int i = first; i < end; ++i) {
        const eAnimationClipKey& a = running[i];
        eAnimationClipKey& k = keys[i];
        // Channels the new key leaves (partly) unset come from the layer below.
        if (k.positionWeight < 1.0f && a.positionWeight > 0.0f) {
            mVec3 source;
            if (base) {
                source = base[i].position;
            } else {
                mQuat unused;
                BindPose(mesh, i, &source, &unused);
            }
            // With a position weight of 0.5 the key moves halfway towards the layer below before t
            // is applied; with 0 it takes that layer's position outright.
            if (k.positionWeight == 0.0f)
                k.position = source;
            else
                k.position.Lerp(source, k.position, k.positionWeight);
        }
        if (k.rotationWeight < 1.0f && a.rotationWeight > 0.0f) {
            mQuat source;
            if (base) {
                source = base[i].rotation;
            } else {
                mVec3 unused;
                BindPose(mesh, i, &unused, &source);
            }
            if (k.rotationWeight == 0.0f) {
                k.rotation = source;
            } else {
                const mQuat to = k.rotation;
                k.rotation.Slerp(source, to, k.rotationWeight);
            }
        }
        if (k.scaleWeight < 1.0f && a.scaleWeight > 0.0f) {
            // A base without a scale of its own counts as unit scale.
            const mVec3 source = base && base[i].scaleWeight > 0.0f ? base[i].scale : kUnitScale;
            if (k.scaleWeight == 0.0f)
                k.scale = source;
            else
                k.scale.Lerp(source, k.scale, k.scaleWeight);
        }

        // t is the share of the new key: 0 leaves the running pose, 1 gives the new one, and 0.25
        // moves a quarter of the way.
        k.position.Lerp(a.position, k.position, t);
        const mQuat to = k.rotation;
        k.rotation.Slerp(a.rotation, to, t);
        k.positionWeight = 1.0f;
        k.rotationWeight = 1.0f;
        // Without a running scale there is nothing to blend from, and the key's own scale stands.
        // The larger weight is kept, so the channel stays unset only when neither side set it.
        if (a.scaleWeight > 0.0f) k.scale.Lerp(a.scale, k.scale, t);
        k.scaleWeight = mMax(a.scaleWeight, k.scaleWeight);
    }
}

// --- Inputs ---------------------------------------------------------------------------------------

const eModelBlendNodeState* eDynamicModel::GetBlendNodeState(const eModelBlendNodeIndex& index) const {
    // Two bounds are checked, first the configuration and then the entry inside it. Callers read
    // the null of a failed lookup as an input of 0.
    if (!index.IsValid() || index.configIndex >= m_blendNodeStates.GetSize()) return nullptr;
    const cArray<eModelBlendNodeState>& states = m_blendNodeStates[index.configIndex];
    return index.entryIndex < states.GetSize() ? &states[index.entryIndex] : nullptr;
}

void eDynamicModel::GetUpdatedAnimationStateInputs(cTimeValue dt, const eModelAnimationState* state,
                                                   float* inputs) const {
    // Works out the inputs as they will be after dt without storing anything. CalcMeshRootDelta
    // needs this because it must not advance the model, whereas UpdateDynamic advances the stored
    // weights first and then reads them directly.
    const bool moving = (GetUpdateFlags() & kUpdateBlendNodes) != 0;
    // Inputs past the fixed limit are ignored, and entries past the count are left unwritten.
    const int count = mMin(state->blendNodeIndices.GetSize(), kMaxBlendNodeInputs);
    for (int i = 0; i < count; ++i) {
        const eModelBlendNodeState* s = GetBlendNodeState(state->blendNodeIndices[i]);
        inputs[i] = s ? s->currentWeight : 0.0f;
        if (!s || !moving) continue;
        const float d = s->targetWeight - s->currentWeight;
        const float reach = mAbs(d);
        if (reach <= kWeightEpsilon) continue;
        // The step points towards the target and is clamped to the distance left, so it cannot
        // overshoot: from 0.2 to 0.5 at rate 0.1 over 4 ticks, the step 0.4 is cut to 0.3 and the
        // input lands on 0.5.
        const float step = s->rate * (d > 0.0f ? 1.0f : -1.0f) * dt.GetTicks();
        inputs[i] += mClamp(step, -reach, reach);
    }
}

// --- Evaluation -----------------------------------------------------------------------------------

void eDynamicModel::UpdateStatic(const eDynamicMesh* mesh) {
    // Puts the nodes in their bind pose under the model's transform, with no keys or controllers.
    // The smaller of the two node counts bounds both arrays.
    const int n = mMin(m_update.nodes.GetSize(), mesh->GetNumNodes());
    if (n > 0) m_update.nodes[0] = GetLocalToWorld();
    for (int i = 1; i < n; ++i) {
        const int parent = mesh->GetNode(i).parent;
        // This walk goes by node index, so a parent must have a lower index than its children to
        // be placed already. A parent outside the range is replaced by the root.
        const mOCS& parentFrame = parent >= 0 && parent < n ? m_update.nodes[parent] : m_update.nodes[0];
        m_update.nodes[i].Xform(mesh->GetNode(i).nodeToParent, parentFrame);
    }
    AddToStateChangedList();
}

// Runs one animation step: blend weights and controller weights advance, states are sampled and
// layered into keys, events and IK intervals are handled, and the keys become node transforms.
// Controllers are layered in array order, each over the result of those before it.
void eDynamicModel::UpdateDynamic(const eDynamicMesh* mesh, cTimeValue dt, unsigned int flags) {
    bool changed = false;
    const int n = mMin(m_update.nodes.GetSize(), mesh->GetNumNodes());
    const float step = dt.GetTicks();

    // Blend weights move before any sampling, so the states below read this step's inputs.
    if ((flags & kUpdateBlendNodes) && UpdateBlendNodeState(dt)) changed = true;

    eAnimationClipKey buffers[3][kMaxKeys];
    int finalBuffer = -1;  // the last controller's result
    const eAnimationIkInterval* intervals[kMaxIkIntervals];
    int numIntervals = 0;

    for (int c = 0; c < m_animationControllers.GetSize(); ++c) {
        eModelAnimationController& ctrl = m_animationControllers[c];
        if (!ctrl.pNewest) continue;
        ctrl.weight = Clamp01(ctrl.weight + ctrl.rate * step);
        // A controller that has faded out and is switched off is reset and adds nothing. One still
        // enabled at weight 0 goes on, because its states and events must keep advancing.
        if (ctrl.weight == 0.0f && !ctrl.IsEnabled()) {
            ResetController(c);
            continue;
        }

        // Newest to oldest: weights advance; a state without animation goes with every
        // older one, and one at full weight makes every older one redundant.
        for (eModelAnimationState* s = ctrl.pNewest; s;) {
            s->weight = Clamp01(s->weight + s->rate * step);
            // The states form a ring: the oldest one's older link leads back to the newest, which
            // marks the end of the walk.
            eModelAnimationState* older = s->pOlder == ctrl.pNewest ? nullptr : s->pOlder;
            const bool gone = !s->animation.Get();
            if (gone || s->weight >= 1.0f) {
                // The older states are freed first, while this one is still there to measure from.
                // The loop must then end, since its next state has just been freed.
                FreeStatesOlderThan(ctrl, s);
                if (gone) FreeState(ctrl, s);
                break;
            }
            s = older;
        }
        // The newest state is read again because the loop may have freed it, and with it the whole
        // list.
        eModelAnimationState* newest = ctrl.pNewest;
        if (!newest) continue;

        int pair[2];
        FreeBuffers(finalBuffer, pair);
        int next = 0;
        // Starting from the previous controller's result makes this controller blend over it. If
        // no state yields valid keys, that result passes through unchanged.
        int running = finalBuffer;
        bool newestEnded = false;
        const eAnimationEvent* events[kMaxTimedEvents];
        int numEvents = 0;

        // Oldest to newest.
        eModelAnimationState* s = newest->pNewer;
        for (;;) {
            const eAnimation* animation = s->animation.Get();
            float inputs[kMaxBlendNodeInputs];
            const int numInputs = mMin(s->blendNodeIndices.GetSize(), kMaxBlendNodeInputs);
            for (int i = 0; i < numInputs; ++i) {
                const eModelBlendNodeState* b = GetBlendNodeState(s->blendNodeIndices[i]);
                inputs[i] = b ? b->currentWeight : 0.0f;
            }
            const bool isNewest = s == newest;
            // Only the newest state contributes intervals. They are looked up before GetKeys moves
            // the position, and the list is shared by all controllers, so each gets only the room
            // left.
            if (isNewest && animation->GetNumIkIntervals() > 0)
                numIntervals += animation->GetIkIntervals(kMaxIkIntervals - numIntervals, intervals + numIntervals,
                                                          s->position, this);

            const int target = pair[next];
            const float before = s->position;
            // Older states are fading out and report no events: they pass a count of 0 and no
            // array.
            int count = isNewest ? kMaxTimedEvents : 0;
            bool ended = !isNewest || (s->flags & eModelAnimationState::kStopped);
            bool valid = false;
            // Sampling starts at node 1. The root's key is left out here and is sampled by
            // CalcMeshRootDelta.
            if (animation->GetKeys(&s->position, dt, 1, n, inputs, buffers[target], &count,
                                   isNewest ? events : nullptr, s->stateTime, &ended, &valid)) {
                // A zero step cannot move the position, so it counts as a change in itself.
                if (s->position != before || static_cast<int>(dt) == 0) changed = true;
                if (valid) {
                    // The first valid keys of all are completed with the controller's weight
                    // alone, as there is no layer beneath for a state weight to blend with. Later
                    // ones use both weights: 0.5 for the state and 0.5 for the controller move the
                    // pose by 0.25.
                    if (finalBuffer < 0 && running < 0)
                        ValidateAnimationKeys(mesh, 1, n, ctrl.weight, buffers[target]);
                    else
                        BlendAnimationKeys(mesh, 1, n, s->weight * ctrl.weight, buffers[running], buffers[target],
                                           finalBuffer >= 0 ? buffers[finalBuffer] : nullptr);
                    // The buffers swap only after valid keys, so a failed sample's buffer is
                    // simply reused. With base 1, three valid states write 0, 2 and 0 again, each
                    // blending over the one before, and buffer 1 stays intact as the source for
                    // missing channels.
                    running = target;
                    next ^= 1;
                }
            }
            if (isNewest) {
                newestEnded = ended;
                numEvents = count;
                break;
            }
            s = s->pNewer;
        }
        finalBuffer = running;

        const eAnimation* animation = newest->animation.Get();
        // Update events are applied on each pass, ahead of the timed events that GetKeys found in
        // this step.
        ApplyAnimationEvents(animation->GetUpdateEvents().GetSize(), EventList(animation->GetUpdateEvents()), &ctrl,
                             newest);
        ApplyAnimationEvents(numEvents, events, &ctrl, newest);

        // Events can replace the animation, so the newest state is compared again before each
        // further use.
        if (ctrl.pNewest == newest && newestEnded && !(newest->flags & eModelAnimationState::kStopped)) {
            // The stopped flag is set before the end events run, so the end is handled once: later
            // updates fail the test above.
            newest->flags |= eModelAnimationState::kStopped | eModelAnimationState::kEndEventsApplied;
            ApplyAnimationEvents(animation->GetEndEvents().GetSize(), EventList(animation->GetEndEvents()), nullptr,
                                 nullptr);
            if (ctrl.pNewest == newest)
                ApplyAnimationEvents(animation->GetPrimaryEvents().GetSize(), EventList(animation->GetPrimaryEvents()),
                                     &ctrl, newest);
            if (ctrl.pNewest == newest && m_pAnimationCompleted) m_pAnimationCompleted(this, c);
        }
    }

    // Flags dirtied meanwhile count too.
    flags |= GetUpdateFlags();
    // The flag alone is enough to call this with an empty list, which switches off controllers
    // whose interval has ended.
    if (numIntervals > 0 || (flags & kUpdateIkIntervals)) EnableIkIntervalControllers(numIntervals, intervals);

    // No controller gave keys, so the bind pose stands in for all nodes, the root included.
    if (finalBuffer < 0) {
        finalBuffer = 0;
        ValidateAnimationKeys(mesh, 0, n, 0.0f, buffers[0]);
    }
    const eAnimationClipKey* keys = buffers[finalBuffer];

    // This must come before the walk, which steps through the active entries chosen here.
    if (flags & kUpdateNodeControllers) UpdateNodeControllerState();

    // The node walk, parents before children.
    mOCS* transforms = n > 0 ? &m_update.nodes[0] : nullptr;
    // The root takes the model's transform, not its key, and is the frame the other nodes hang
    // from.
    if (n > 0) transforms[0] = GetLocalToWorld();
    const cArray<eNodeControllerInfo>* entries = nullptr;
    if (const eDynamicModelTemplate* t = GetModelTemplate()) entries = &t->GetNodeControllers();
    // One cursor is enough for the walk, because UpdateNodeControllerState leaves active entries
    // only at rising node positions.
    int active = GetNextActiveNodeController(-1);
    const cArray<int>& order = mesh->GetNodeOrder();
    const int walked = mMin(n, order.GetSize());
    for (int k = 1; k < walked; ++k) {
        const int node = order[k];
        bool takenOver = false;
        // Entries are matched by place in the node order, not by node number. The cursor then
        // moves on whether or not the controller took the node.
        if (active != -1 && entries && (*entries)[active].nodePosition == k) {
            if (ApplyNodeController(active, transforms, keys, dt, mesh, (flags & kUpdateSnap) != 0, &takenOver))
                changed = true;
            active = GetNextActiveNodeController(active);
        }
        // The controller has written this node's transform itself, and composing the key would
        // overwrite it.
        if (takenOver) continue;
        const eAnimationClipKey& key = keys[node];
        mOCS local;
        local.position = key.position;
        local.basis.SetQuat(key.rotation);
        if (key.scaleWeight > 0.0f) local.basis.PreScale(key.scale);
        const int parent = mesh->GetNode(node).parent;
        // Animated keys are relative to the parent, whose transform this update has already
        // placed. A parent outside the range is replaced by the root.
        transforms[node].Xform(local, parent >= 0 && parent < n ? transforms[parent] : transforms[0]);
    }

    // The transforms are rebuilt in any case, but the model is marked as changed only if something
    // moved or a snap was asked for.
    if (changed || (flags & kUpdateSnap)) DirtyUpdateFlag(kUpdateNodes);
    for (eDynamicGeom* child = GetFirstChild(); child; child = child->GetNextSibling())
        child->SetGeomFlagsOnOff(kDirty, 0);
}

// --- Root motion ----------------------------------------------------------------------------------

void eDynamicModel::CalcMeshRootDelta(cTimeValue dt, mVec3* position, mQuat* rotation) const {
    // Samples the root's motion for a step of dt ahead without changing the model. Zero and
    // identity are set first, so each early return means no motion. Only controller 0 is
    // consulted.
    position->Zero();
    *rotation = mQuat::Identity();
    const eDynamicMesh* mesh = GetMesh();
    if (!mesh || mesh->GetNumNodes() < 1 || m_animationControllers.GetSize() == 0) return;
    const eModelAnimationController& ctrl = m_animationControllers[0];
    const eModelAnimationState* newest = ctrl.pNewest;
    if (!newest) return;
    const float step = dt.GetTicks();
    const float weight = Clamp01(ctrl.weight + ctrl.rate * step);
    if (weight == 0.0f && !ctrl.IsEnabled()) return;

    // The oldest state that still matters: the newest one reaching full weight,
    // else the oldest with an animation.
    const eModelAnimationState* from = nullptr;
    // The walk starts at the newest state and follows the ring until it comes back. States older
    // than one at full weight are hidden by it and are skipped: with weights 0.4, 1 and 1 from the
    // newest, sampling starts at the second.
    for (const eModelAnimationState* s = newest;;) {
        if (s->animation.Get()) {
            from = s;
            if (Clamp01(s->weight + s->rate * step) >= 1.0f) break;
        }
        s = s->pOlder;
        if (s == newest) break;
    }
    if (!from) return;

    // One key a buffer is enough, as only node 0 is sampled. Results alternate between entries 1
    // and 2, so the running one is never overwritten while it is being blended.
    eAnimationClipKey buffers[3];
    int running = -1;
    int next = 1;
    for (const eModelAnimationState* s = from;; s = s->pNewer) {
        if (const eAnimation* animation = s->animation.Get()) {
            float inputs[kMaxBlendNodeInputs];
            GetUpdatedAnimationStateInputs(dt, s, inputs);
            // GetKeys advances the phase it is given, so it gets a copy and the state's own
            // position stays where it was.
            float phase = s->position;
            int count = 0;
            bool ended = s != newest || (s->flags & eModelAnimationState::kStopped);
            bool valid = false;
            if (animation->GetKeys(&phase, dt, 0, 1, inputs, &buffers[next], &count, nullptr, s->stateTime, &ended,
                                   &valid) &&
                valid) {
                if (running < 0)
                    ValidateAnimationKeys(mesh, 0, 1, ctrl.weight, &buffers[next]);
                else
                    BlendAnimationKeys(mesh, 0, 1, s->weight * ctrl.weight, &buffers[running], &buffers[next],
                                       nullptr);
                running = next;
                next = next == 1 ? 2 : 1;
            }
        }
        if (s == newest) break;
    }
    // No state gave valid keys, and the zero and identity set at the start stand.
    if (running < 0) return;
    *position = buffers[running].position;
    *rotation = buffers[running].rotation;
}

// --- Node controllers -----------------------------------------------------------------------------

void eDynamicModel::UpdateNodeControllerState() {
    // Chooses which template entries may drive nodes. An entry must fit the mesh state, have a
    // running controller, and lie beyond the last entry chosen.
    const eDynamicModelTemplate* t = GetModelTemplate();
    if (!t) return;
    const cArray<eNodeControllerInfo>& entries = t->GetNodeControllers();
    const int count = mMin(entries.GetSize(), m_nodeControllerActive.GetSize());
    int lastPosition = 0;  // the root is never controlled
    for (int i = 0; i < count; ++i) {
        const eNodeControllerInfo& e = entries[i];
        bool active = false;
        // A mesh state of -1 fits all states. The position test gives each node one controller,
        // the first eligible entry: for positions 3, 3 and 5 the first and third become active.
        if ((e.meshState == -1 || e.meshState == m_update.meshState) && e.nodePosition > lastPosition) {
            const int c = e.controllerIndex;
            switch (e.kind) {
                case eNodeControllerInfo::kLookAt:
                    active = c >= 0 && c < m_lookAtControllers.GetSize() && m_lookAtControllers[c].IsActive();
                    break;
                case eNodeControllerInfo::kInverseKinematics:
                    active = c >= 0 && c < m_ikControllers.GetSize() && m_ikControllers[c].IsActive();
                    break;
                case eNodeControllerInfo::kPhysicsController: {
                    // Only the current, activated controller drives nodes, and only
                    // through bodies it integrates.
                    const ePhysicsController* current = GetCurrentPhysicsController();
                    // The cast gives null for a controller that is not simulated, which leaves the
                    // entry inactive.
                    const auto* simulated = dcast<const eSimulatedController*>(current);
                    active = simulated && c >= 0 && c < m_physicsControllers.GetSize() &&
                             m_physicsControllers.Get(c) == current && current->IsActivated() &&
                             simulated->IsNodeControlActive(e.firstSubIndex, e.secondSubIndex);
                    break;
                }
                default:
                    break;
            }
        }
        m_nodeControllerActive[i] = active;
        // Only a chosen entry moves the limit, so an inactive one leaves its node free for a later
        // entry.
        if (active) lastPosition = e.nodePosition;
    }
}

int eDynamicModel::GetNextActiveNodeController(int after) const {
    // The search starts behind the given entry, so -1 begins at the first, and a result of -1
    // means none is left.
    for (int i = after + 1; i < m_nodeControllerActive.GetSize(); ++i)
        if (m_nodeControllerActive[i]) return i;
    return -1;
}

// The result tells whether the pose may have changed; takenOver tells whether the node's key is to
// be skipped. They are separate because a sleeping body still holds its node without changing it.
// The template must exist, which UpdateDynamic ensures by calling this only when it has the
// entries.
bool eDynamicModel::ApplyNodeController(int entry, mOCS* transforms, const eAnimationClipKey* keys, cTimeValue dt,
                                        const eDynamicMesh* mesh, bool snap, bool* takenOver) {
    *takenOver = true;
    const eDynamicModelTemplate* t = GetModelTemplate();
    const eNodeControllerInfo& e = t->GetNodeControllers()[entry];
    const int c = e.controllerIndex;
    bool stillActive = true;
    switch (e.kind) {
        case eNodeControllerInfo::kLookAt: {
            const eDynamicModelLookAtTemplate* look = t->GetLookAtTemplates().Get(c);
            // Without the template's or the mesh's description the controller cannot run, so the
            // node goes back to its key.
            if (!look || c >= mesh->GetLookAts().GetSize()) {
                *takenOver = false;
                return false;
            }
            m_lookAtControllers[c].LookAt(transforms, keys, dt, look, c, mesh, snap);
            stillActive = m_lookAtControllers[c].IsActive();
            break;
        }
        case eNodeControllerInfo::kInverseKinematics: {
            const eDynamicModelIkTemplate* ik = t->GetIkTemplates().Get(c);
            if (!ik || c >= mesh->GetIkControls().GetSize()) {
                *takenOver = false;
                return false;
            }
            // The whole chain is solved at its first joint; the later joints are
            // already placed.
            eModelIkController& controller = m_ikControllers[c];
            // Targets are updated before the solve that uses them. For later joints nothing runs,
            // but takenOver stays true, which keeps the walk from replacing the solved transforms
            // with keys.
            if (e.firstSubIndex == 0) {
                controller.UpdateIkTargets(transforms, dt, ik, this);
                controller.ComputeIkSolution(transforms, keys, ik, c, mesh);
            }
            stillActive = controller.IsActive();
            break;
        }
        case eNodeControllerInfo::kPhysicsController: {
            const ePhysicsController* controller =
                c >= 0 && c < m_physicsControllers.GetSize() ? m_physicsControllers.Get(c) : nullptr;
            const auto* simulated = dcast<const eSimulatedController*>(controller);
            // A controller that is not simulated cannot place the node, so the key does.
            if (!simulated) {
                *takenOver = false;
                return false;
            }
            // A snap puts the node where its key says; the body follows it there.
            if (snap)
                *takenOver = false;
            else
                simulated->ApplyNodeControl(transforms, keys, mesh->GetNodeOrder()[e.nodePosition], e.firstSubIndex,
                                            e.secondSubIndex, mesh);
            // This returns ahead of the deactivation below: a sleeping controller keeps its entry
            // active and only reports that nothing changed.
            return !simulated->IsSleeping();
        }
        default:
            *takenOver = false;
            return false;
    }
    // A controller that finished during this call gives up its entry, so later walks use the key
    // until UpdateNodeControllerState selects it again.
    if (!stillActive) m_nodeControllerActive[entry] = false;
    return true;
}
