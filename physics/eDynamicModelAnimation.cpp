// Dynamic models: the per-frame update, the ambient colour, playback of animations
// on the layered controllers with transitions, blend-node weights and events.
#include "core/cTimeValue.h"
#include "math/mMath.h"
#include "scene/eAnimation.h"
#include "scene/eAnimationTransitionTable.h"
#include "scene/eDynamicMesh.h"
#include "physics/eDynamicModel.h"
#include "scene/eDynamicModelIkTemplate.h"
#include "physics/eDynamicModelTemplate.h"
#include "render/eLightEnvironment.h"
#include "scene/eWorld.h"

namespace {


// Ambient fades close at most this much a byte per update.
constexpr int kAmbientStep = 6;

}  // namespace

// --- Update ---------------------------------------------------------------------------------------

void eDynamicModel::Update(cTimeValue dt, cTimeValue frameStep) {
    // The flags are read once, before the base update, so the steps below all work from the same
    // snapshot; only the later GetUpdateFlags() call looks at what has been raised since.
    const unsigned int flags = GetUpdateFlags();
    eDynamicGeom::Update(dt, frameStep);
    const eDynamicMesh* mesh = GetMesh();
    if (!mesh) return;
    if (flags & (kUpdatePlacement | kUpdateSnap | kUpdateAmbient)) UpdateAmbient((flags & kUpdateSnap) != 0);
    const unsigned int evaluate = kUpdatePlacement | kUpdateNodes | kUpdateSnap | kUpdateBlendNodes | kUpdateIkIntervals;
    const bool evaluated = (flags & evaluate) != 0;
    if (evaluated) UpdateDynamic(mesh, dt, flags);
    // Colliders follow the pose, so they come after UpdateDynamic. When only kUpdateColliders
    // brought us here, the third argument tells them that nothing was evaluated this time.
    if (evaluated || (flags & kUpdateColliders)) {
        UpdateColliders(mesh, frameStep, !evaluated, (flags & kUpdateSnap) != 0);
        // Once the animation stops the colliders get one more update.
        if (evaluated && !(GetUpdateFlags() & evaluate)) DirtyUpdateFlag(kUpdateColliders);
    }
    // Every fade step raises kUpdateAmbient again, so the update after the last step still arrives
    // here once, with the colour already at its target.
    if (flags & kUpdateAmbient) AddToStateChangedList();
}

// Picks a target colour and either takes it at once or moves one step toward it. A model attached
// to another model nearer than the probe distance copies the parent's colour instead of sampling
// the light environment, which keeps the two alike.
void eDynamicModel::UpdateAmbient(bool immediate) {
    eColor colour;
    const eDynamicGeom* parent = GetParent();
    const eWorld* world = GetWorld();
    const mVec3& position = GetLocalToWorld().position;
    const eDynamicModel* parentModel = parent ? dcast<const eDynamicModel*>(static_cast<const cBase*>(parent)) : nullptr;
    bool fromParent = false;
    if (parentModel && world) {
        const float reach = world->GetProbeDistance();
        fromParent = parentModel->GetLocalToWorld().position.DistanceSquared(position) < reach * reach;
    }
    if (fromParent) {
        // The parent's colour has already been through the parent's own saturation, and this
        // model's is applied on top: 0.5 on both leaves about a quarter of the original colour.
        colour = parentModel->m_update.ambient;
    } else {
        mVec4 c;
        eLightEnvironment::GetAmbientColor(world, position, &c);
        // eColor::Set takes alpha first, hence w before x, y and z.
        colour.Set(mRound(c.w * 255.0f), mRound(c.x * 255.0f), mRound(c.y * 255.0f), mRound(c.z * 255.0f));
    }

    const eDynamicModelTemplate* t = GetModelTemplate();
    colour = DesaturateAmbientColor(colour, t ? t->GetAmbientSaturation() : 1.0f);
    // The comparison uses the desaturated colour, the same form that is stored. Returning without
    // raising the flag is what ends a fade.
    if (colour == m_update.ambient) return;
    if (immediate) {
        m_update.ambient = colour;
        return;
    }
    StepAmbientColor(&m_update.ambient, colour);
    DirtyUpdateFlag(kUpdateAmbient);
}

// Scales each channel's distance from the integer mean and leaves alpha alone. For (200, 100, 60)
// the grey is 120, so a saturation of 0.5 gives (160, 110, 90); 1 keeps the colour and 0 makes it
// grey.
eColor eDynamicModel::DesaturateAmbientColor(const eColor& c, float saturation) {
    const int grey = (c.r + c.g + c.b) / 3;
    auto toward = [&](unsigned char v) {
        return static_cast<int>(static_cast<float>(grey) + saturation * static_cast<float>(v - grey));
    };
    eColor out;
    out.Set(static_cast<int>(c.a), toward(c.r), toward(c.g), toward(c.b));
    return out;
}

void eDynamicModel::StepAmbientColor(eColor* colour, const eColor& target) {
    auto approach = [](unsigned char& from, unsigned char to) {
        const int d = static_cast<int>(to) - static_cast<int>(from);
        if (d == 0) return;
        // The step shrinks with the distance: 64 or more apart moves 6, 32 apart moves 3, and 10
        // apart would round to 0, so the minimum of 1 keeps the fade going. The step is never
        // larger than the distance, so the byte can't overshoot or wrap.
        const int step = mMin(kAmbientStep, mMax(1, mAbs(d) * kAmbientStep / 64));
        from = static_cast<unsigned char>(from + (d > 0 ? step : -step));
    };
    approach(colour->a, target.a);
    approach(colour->r, target.r);
    approach(colour->g, target.g);
    approach(colour->b, target.b);
}

// --- Controllers and states -----------------------------------------------------------------------

void eDynamicModel::FreeState(eModelAnimationController& ctrl, eModelAnimationState* state) {
    // States form a ring: pOlder and pNewer of a lone state point to itself, and the newest's
    // pNewer closes the ring at the oldest. Freeing the last one must therefore clear pNewest
    // rather than relink. No end events run from here.
    if (state->pOlder == state) {
        ctrl.pNewest = nullptr;
    } else {
        state->pOlder->pNewer = state->pNewer;
        state->pNewer->pOlder = state->pOlder;
        if (ctrl.pNewest == state) ctrl.pNewest = state->pOlder;
    }
    delete state;
}

// Frees from the oldest end until the given state is the oldest. With A, B, C, D from oldest to
// newest and C given, A and B go. The newest is never freed, even if the given state isn't in the
// ring.
void eDynamicModel::FreeStatesOlderThan(eModelAnimationController& ctrl, eModelAnimationState* state) {
    // The oldest is the newest's newer neighbour.
    while (ctrl.pNewest && ctrl.pNewest->pNewer != state && ctrl.pNewest->pNewer != ctrl.pNewest)
        FreeState(ctrl, ctrl.pNewest->pNewer);
}

void eDynamicModel::FreeControllerStates(eModelAnimationController& ctrl) {
    while (ctrl.pNewest) FreeState(ctrl, ctrl.pNewest);
}

void eDynamicModel::StopState(eModelAnimationState* state) {
    if (state->flags & eModelAnimationState::kEndEventsApplied) return;
    // Both flags are set before the events run, so an event that leads back to this state can't
    // run its end events a second time.
    state->flags |= eModelAnimationState::kStopped | eModelAnimationState::kEndEventsApplied;
    if (const eAnimation* a = state->animation.Get())
        ApplyAnimationEvents(a->GetEndEvents().GetSize(), EventList(a->GetEndEvents()), nullptr, nullptr);
}

// Drops all states without running end events; a caller that wants those must call StopState
// first, as ClearPrimaryAnimation does. An index out of range is ignored.
void eDynamicModel::ResetController(int c) {
    if (c < 0 || c >= m_animationControllers.GetSize()) return;
    eModelAnimationController& ctrl = m_animationControllers[c];
    FreeControllerStates(ctrl);
    ctrl.weight = 0.0f;
    ctrl.rate = 0.0f;
    ctrl.playCounter = 0;
    DirtyUpdateFlag(kUpdateNodes);
}

void eDynamicModel::ResetControllers() {
    for (int c = 0; c < m_animationControllers.GetSize(); ++c) ResetController(c);
}

// Starts a fade of the whole controller. A negative time means the default fade and zero switches
// at once. Asking for the state it is already in changes nothing, so a fade under way keeps its
// rate.
void eDynamicModel::EnableAnimationController(int c, bool enable, cTimeValue fade) {
    if (c < 0 || c >= m_animationControllers.GetSize()) return;
    eModelAnimationController& ctrl = m_animationControllers[c];
    if (ctrl.IsEnabled() == enable) return;
    int ticks = static_cast<int>(fade);
    if (ticks < 0) ticks = kDefaultControllerFadeTicks;
    if (ticks == 0) {
        ctrl.weight = ctrl.rate = enable ? 1.0f : 0.0f;
    } else {
        // Only the rate changes, as weight per tick: 200 ticks give 0.005. The weight stays where
        // it is, so reversing a half-done fade doesn't jump.
        ctrl.rate = (enable ? 1.0f : -1.0f) / static_cast<float>(ticks);
    }
    // End events run when the fade-out begins, not when it finishes.
    if (!enable && ctrl.pNewest && !(ctrl.pNewest->flags & eModelAnimationState::kEndEventsApplied))
        StopState(ctrl.pNewest);
}

void eDynamicModel::ClearPrimaryAnimation() {
    // A model without a mesh has no controllers.
    if (m_animationControllers.GetSize() == 0) return;
    eModelAnimationState* newest = m_animationControllers[0].pNewest;
    // The stop comes before the reset because the reset frees the state. Whatever an end event
    // plays on controller 0 is freed by the reset too.
    if (newest && (newest->flags & eModelAnimationState::kStarted)) StopState(newest);
    ResetController(0);
}

// Works out how a new animation enters: blend-in time, state time and start position. The
// animation must not be null; newest may be, and then a category without a matching transition
// yields a blend of -1, which PlayAnimation hands to the controller as its default fade.
void eDynamicModel::GetAnimationTransitionValues(const eModelAnimationState* newest, const eAnimation* animation,
                                                 float primaryPosition, float* position, cTimeValue* blendIn,
                                                 cTimeValue* stateTime) const {
    const eAnimationTransitionCategory* category = animation->GetTransitionCategory().GetSubObject(0);
    *stateTime = category ? category->GetStateTime() : cTimeValue(kDefaultBlendTicks);
    int blend = kDefaultBlendTicks;
    const eAnimationTransition* t = nullptr;
    if (category && newest) {
        // Oldest to newest, each state pulling the blend toward its own by its weight.
        bool first = true;
        for (const eModelAnimationState* s = newest->pNewer;; s = s->pNewer) {
            const eAnimation* playing = s->animation.Get();
            t = playing ? category->FindTransition(playing->GetTransitionCategory()) : nullptr;
            const int b = t ? static_cast<int>(t->GetBlendTime()) : kDefaultBlendTicks;
            // The oldest state's blend time is the base and its weight is ignored. With 100 from
            // the oldest, then 200 at weight 0.5, then 50 at weight 0.25, the result goes 100,
            // 150, 125.
            blend = first ? b : mRound(static_cast<float>(blend) + s->weight * static_cast<float>(b - blend));
            first = false;
            // Tested at the end of the pass, since in a ring of one the first state is already the
            // newest. The loop leaves t as the newest state's transition, and that one decides the
            // position below.
            if (s == newest) break;
        }
    } else if (category) {
        t = category->FindTransition(eAnimationTransitionCategoryHandle());
        blend = t ? static_cast<int>(t->GetBlendTime()) : -1;
    }
    *blendIn = cTimeValue(blend);

    const eAnimation* old = newest ? newest->animation.Get() : nullptr;
    // Order matters: following controller 0 wins over keeping the loop position, which wins over
    // the transition's own start. With no transition, loop to loop still keeps the position, and
    // anything else starts at 0.
    if (t && t->GetFlag(eAnimationTransition::kPrimaryPosition))
        *position = primaryPosition;
    else if ((!t || t->GetFlag(eAnimationTransition::kKeepLoopPosition)) && old && old->IsLooping() &&
             animation->IsLooping())
        *position = newest->position;
    else if (t)
        *position = t->GetStartPosition();
    else
        *position = 0.0f;
}

// Adds a new newest state to controller c and runs the events around the change. A negative p
// takes the position chosen by the transition. Events can call back into this method, so the
// newest state is checked again after each batch.
bool eDynamicModel::PlayAnimation(int c, cHandleT<eAnimation> handle, float p) {
    const eAnimation* animation = handle.Get();
    if (!animation || c < 0 || c >= m_animationControllers.GetSize()) return false;
    eModelAnimationController& ctrl = m_animationControllers[c];
    eModelAnimationState* old = ctrl.pNewest;
    // A loop that is already the newest just carries on and p is ignored; an animation that
    // doesn't loop is started again as a new state.
    if (old && old->animation.Get() == animation && animation->IsLooping()) return true;

    // Both allocations are made before the model is touched, so a failure leaves the controller as
    // it was.
    eModelAnimationState* state = new (&eAnimation::s_animationPool, __FILE__, __LINE__) eModelAnimationState;
    if (!state) return false;
    const int nodes = animation->GetNumBlendNodes();
    if (nodes > 0 && !state->blendNodeIndices.SetSize(nodes, eModelBlendNodeIndex())) {
        delete state;
        return false;
    }
    // Through CopyUpdateToDrawState this makes Cull test occlusion with the world sphere instead
    // of the mesh's box.
    m_update.animated = true;

    const eModelAnimationState* primary = m_animationControllers[0].pNewest;
    float position = 0.0f;
    cTimeValue blendIn, stateTime;
    // Asked before the new state joins the ring, so the blend time is drawn from the outgoing
    // states only.
    GetAnimationTransitionValues(old, animation, primary ? primary->position : 0.0f, &position, &blendIn,
                                 &stateTime);
    if (p < 0.0f) p = position;
    // Controller 0 comes in at full weight at once; the others fade in over the blend time.
    if (!ctrl.IsEnabled()) EnableAnimationController(c, true, c == 0 ? cTimeValue(0) : blendIn);

    ++ctrl.playCounter;
    DirtyUpdateFlag(kUpdateNodes);
    state->animation = handle;
    state->position = mClamp(p, 0.0f, 1.0f);
    // A negative blend-in (the default fade of a first play) is the controller's
    // fade to do: the state itself starts whole.
    const int blend = static_cast<int>(blendIn);
    if (blend <= 0) {
        state->weight = 1.0f;
        state->rate = 0.0f;
    } else {
        state->weight = 0.0f;
        state->rate = 1.0f / static_cast<float>(blend);
    }
    state->stateTime = stateTime;
    // Blend nodes are resolved to indices once here; a pair the template doesn't know gets 0xFF in
    // both bytes.
    for (int i = 0; i < state->blendNodeIndices.GetSize(); ++i) {
        const eAnimationBlendNode* node = animation->GetBlendNodes().Get(i);
        if (node) GetBlendNodeEntryIndex(node->GetEntry(), &state->blendNodeIndices[i]);
    }

    // The new state is spliced in between the newest and the oldest, which keeps the ring closed.
    if (old) {
        state->pOlder = old;
        state->pNewer = old->pNewer;
        old->pNewer->pOlder = state;
        old->pNewer = state;
    } else {
        state->pOlder = state->pNewer = state;
    }
    ctrl.pNewest = state;

    // The old state stops only after the new one is linked, so an animation played by its end
    // events goes on top of the new state. A state that never started gets no end events.
    if (old && (old->flags & eModelAnimationState::kStarted) &&
        !(old->flags & eModelAnimationState::kEndEventsApplied))
        StopState(old);
    if (ctrl.pNewest == state) {
        // Marked before its events run, so that a start event playing something else finds this
        // state started and runs its end events.
        state->flags |= eModelAnimationState::kStarted;
        ApplyAnimationEvents(animation->GetStartEvents().GetSize(), EventList(animation->GetStartEvents()), &ctrl,
                             state);
    }
    if (ctrl.pNewest != state) {
        // Another play from a start event replaced it: it goes, unless something
        // freed it already.
        for (eModelAnimationState* s = ctrl.pNewest; s;) {
            // Compares addresses only and doesn't read through state until it is found in the
            // ring, because an event may have freed it.
            if (s == state) {
                FreeState(ctrl, state);
                break;
            }
            s = s->pOlder == ctrl.pNewest ? nullptr : s->pOlder;
        }
    }
    return true;
}

// --- Blend-node weights ---------------------------------------------------------------------------

bool eDynamicModel::GetBlendNodeEntryIndex(const eAnimationBlendNodeHandle& pair, eModelBlendNodeIndex* out) const {
    // 0xFF in both bytes means no match. The loops stop short of 0xFF, so a real index is at most
    // 254 and can't be mistaken for it.
    out->configIndex = 0xFF;
    out->entryIndex = 0xFF;
    const eDynamicModelTemplate* t = GetModelTemplate();
    const eAnimationBlendNodeConfig* config = pair.Get();
    if (!t || !config) return false;
    const cArray<eBlendNodeConfigHandle>& configs = t->GetBlendNodeConfigs();
    for (int c = 0; c < configs.GetSize() && c < 0xFF; ++c) {
        if (configs[c].Get() != config) continue;
        const eAnimationBlendNodeEntry* entry = config->GetSubObject(pair.GetSubHandle(), 0);
        for (int e = 0; entry && e < config->GetNumEntries() && e < 0xFF; ++e) {
            if (config->GetEntry(e) != entry) continue;
            out->configIndex = static_cast<uint8_t>(c);
            out->entryIndex = static_cast<uint8_t>(e);
            return true;
        }
        // The first matching config settles it: if the entry isn't there, later configs are not
        // tried.
        return false;
    }
    return false;
}

void eDynamicModel::SetAnimationBlendNodeWeight(const eAnimationBlendNodeHandle& pair, float w, cTimeValue time) {
    eModelBlendNodeIndex index;
    if (!GetBlendNodeEntryIndex(pair, &index)) return;
    const eAnimationBlendNodeEntry* entry = pair.Get()->GetEntry(index.entryIndex);
    if (!entry || index.entryIndex >= m_blendNodeStates[index.configIndex].GetSize()) return;
    eModelBlendNodeState& s = m_blendNodeStates[index.configIndex][index.entryIndex];
    const float lo = entry->GetRange().x;
    const float hi = entry->GetRange().y;
    const bool wrapping = entry->GetFlag(eAnimationBlendNodeEntry::kWrapping);
    if (wrapping) w = mWrap(w, lo, hi);
    const int ticks = static_cast<int>(time);
    // The time is for crossing the whole range, not for this move. With a range of 0 to 360 and
    // 100 ticks the rate is 3.6, so a move of 90 takes 25 ticks.
    const float rate = ticks != 0 ? (hi - lo) / static_cast<float>(ticks) : 0.0f;
    // With no time, or a weight already close enough, the target is taken directly and the nodes
    // are dirtied only if the target or the rate changed.
    if (ticks == 0 || mAbs(w - s.currentWeight) <= kWeightEpsilon) {
        const bool moved = s.targetWeight != w || s.rate != rate;
        s.currentWeight = s.targetWeight = w;
        s.rate = rate;
        if (moved) DirtyUpdateFlag(kUpdateNodes);
        return;
    }
    s.rate = rate;
    s.targetWeight = wrapping ? w : mClamp(w, lo, hi);
    DirtyUpdateFlag(kUpdateBlendNodes);
}

// Moves each weight toward its target and raises kUpdateBlendNodes again while any is still short
// of it, so the blend keeps itself going across updates.
bool eDynamicModel::UpdateBlendNodeState(cTimeValue dt) {
    const eDynamicModelTemplate* t = GetModelTemplate();
    if (!t) return false;
    const cArray<eBlendNodeConfigHandle>& configs = t->GetBlendNodeConfigs();
    const float step = dt.GetTicks();
    bool moving = false;
    for (int c = 0; c < m_blendNodeStates.GetSize() && c < configs.GetSize(); ++c) {
        const eAnimationBlendNodeConfig* config = static_cast<const eAnimationBlendNodeConfig*>(configs[c].Get());
        cArray<eModelBlendNodeState>& states = m_blendNodeStates[c];
        for (int e = 0; config && e < states.GetSize(); ++e) {
            eModelBlendNodeState& s = states[e];
            if (s.currentWeight == s.targetWeight) continue;
            const eAnimationBlendNodeEntry* entry = config->GetEntry(e);
            const bool wrapping = entry && entry->GetFlag(eAnimationBlendNodeEntry::kWrapping);
            const float lo = entry ? entry->GetRange().x : 0.0f;
            const float hi = entry ? entry->GetRange().y : 1.0f;
            const float d = wrapping ? mWrapDelta(s.currentWeight, s.targetWeight, lo, hi)
                                     : s.targetWeight - s.currentWeight;
            const float reach = mAbs(d);
            // Limited to the remaining distance so that it can't overshoot. From 0.2 to 1.0 at
            // rate 0.01 and 50 ticks, the first move is 0.5 and the second is cut to 0.3.
            const float move = mClamp(s.rate * (d > 0.0f ? 1.0f : -1.0f) * step, -reach, reach);
            s.currentWeight += move;
            if (wrapping) s.currentWeight = mWrap(s.currentWeight, lo, hi);
            // What is left is measured along the path travelled, as the plain difference of two
            // weights may be large across a wrap. Setting the target exactly lets the equality
            // test above skip this entry next time.
            if (reach - mAbs(move) <= kWeightEpsilon)
                s.currentWeight = s.targetWeight;
            else
                moving = true;
        }
    }
    if (moving) DirtyUpdateFlag(kUpdateBlendNodes);
    return moving;
}

// --- Events and IK --------------------------------------------------------------------------------

void eDynamicModel::ApplyAnimationEvents(int count, const eAnimationEvent* const* events,
                                         const eModelAnimationController* controller,
                                         const eModelAnimationState* state) {
    // Start events pass a controller and state, and the rest of the list is dropped once another
    // state becomes the newest. End events pass neither and run through to the end.
    const bool check = controller && state;
    for (int i = 0; i < count; ++i) {
        if (check && controller->pNewest != state) return;
        const eAnimationEvent* event = events[i];
        if (!event) continue;
        // An installed handler takes the event in place of Apply, not in addition to it.
        if (s_animationEventHandler)
            s_animationEventHandler(s_pAnimationEventHandlerData, event);
        else
            event->Apply(this);
    }
}

// Returns the index of the first IK template with this controller entry. Null entries are skipped
// but still count toward the index; -1 means no template or no match.
int eDynamicModel::GetIkControllerFromEnum(const cEnumeration::Pair& entry) const {
    const eDynamicModelTemplate* t = GetModelTemplate();
    if (!t) return -1;
    const cBaseArrayT<eDynamicModelIkTemplate>& list = t->GetIkTemplates();
    for (int i = 0; i < list.GetSize(); ++i)
        if (const eDynamicModelIkTemplate* ik = list.Get(i))
            if (ik->controllerEntry == entry) return i;
    return -1;
}
