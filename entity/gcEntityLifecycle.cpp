// Entities through time: activation, the fixed active list, the update and final
// update driven by the request words, the movement pass around the physics step,
// fades, destruction and the deferred free, and spawning.
#include <cstdint>

#include "audio/eSound.h"
#include "core/cMemPool.h"
#include "entity/gcEntity.h"
#include "entity/gcEntityAttack.h"
#include "entity/gcEntityConfigs.h"
#include "entity/gcEntityController.h"
#include "entity/gcEntityHooks.h"
#include "entity/gcEntityPlanningState.h"
#include "physics/ePhysics.h"
#include "script/gcEvent.h"
#include "script/gcNetAuthority.h"

namespace {

// Runs entities from spawn to removal through one shared active list and two words of request
// bits. UpdateAll starts at the root entities; each takes its pending bits, does the steps they
// ask for, sets again the bits it still needs and passes its scaled time to its children. MoveAll
// moves the roots, steps physics once and runs the final updates around that step. Destroy marks
// and fades an entity without releasing its memory; RemoveAllInactive later takes it off the list
// and queues dynamic instances on a ring, which FreeAllDestroyed empties. That delay lets the
// walks over entities go on through a Destroy.
constexpr gcStateMessages::gcSystemMessage kMsgDestroyed = static_cast<gcStateMessages::gcSystemMessage>(7);
constexpr gcStateMessages::gcSystemMessage kMsgActivated = static_cast<gcStateMessages::gcSystemMessage>(10);
constexpr gcStateMessages::gcSystemMessage kMsgDeactivated = static_cast<gcStateMessages::gcSystemMessage>(11);
constexpr gcStateMessages::gcSystemMessage kMsgFirstUpdate = static_cast<gcStateMessages::gcSystemMessage>(12);
constexpr gcStateMessages::gcSystemMessage kMsgFirstNetUpdate = static_cast<gcStateMessages::gcSystemMessage>(56);

// A fade's position moved to a new duration, keeping the opacity. In 64 bits: the
// product of two tick counts passes 32 bits for fades past about 77 seconds.
cTimeValue RescaleFade(cTimeValue position, cTimeValue newDuration, cTimeValue oldDuration) {
    // A zero duration holds no fraction to carry over, and would divide by zero below.
    if (static_cast<int>(oldDuration) == 0) return 0;
    // Multiplying before dividing keeps the fraction: position 300 of 1000 moved to a duration of
    // 500 gives 150, still 30 percent. The division truncates.
    const int64_t p = static_cast<int64_t>(static_cast<int>(position)) * static_cast<int>(newDuration) /
                      static_cast<int>(oldDuration);
    return static_cast<int>(p);
}

}  // namespace

// Truncates toward zero, so 100 ticks at scale 0.5 give 50 and 1 tick gives 0. Children receive
// the parent's scaled time and scale it again, so time scales multiply down the hierarchy.
cTimeValue gcEntity::Scaled(cTimeValue dt) const {
    return static_cast<int>(static_cast<float>(static_cast<int>(dt)) * m_fTimeScale);
}

// Each message gets a fresh parameter record, because Send writes this entity into participant 0
// of whatever record it is handed.
void gcEntity::SendSystem(gcStateMessages::gcSystemMessage message) {
    gcEventParams params;
    Send(message, params, gcEventStackData());
}

// --- Activation ------------------------------------------------------------------------------

void gcEntity::Activate(bool activate, bool recursive) {
    // Turning on needs a template and an entity not marked for destruction; turning off is
    // accepted in either case. This keeps a destroyed entity from being revived before the sweep
    // reaches it.
    if (activate && (!m_template.Get() || IsMarkedForDestroy())) return;
    // Compares with the wish, not with the current state. An entity that wants to be active under
    // an inactive parent has the wish recorded already, so asking again does nothing, even with
    // recursive set.
    if (activate == WantsActivation()) return;
    if (activate)
        m_nFlags |= kWantsActivation;
    else
        m_nFlags &= ~kWantsActivation;
    // The wish is stored first because HandleActivation reads it back and combines it with the
    // parent's state.
    HandleActivation(recursive);
}

// Without recursive, a replicated child follows only when parent and child are both locally
// controlled. A child that is not replicated follows its parent in every case.
bool gcEntity::ChildFollows(const gcEntity* child, bool recursive) const {
    if (recursive) return true;
    return !(child->m_nFlags & kNetReplicated) || (IsLocallyControlled() && child->IsLocallyControlled());
}

void gcEntity::HandleActivation(bool recursive) {
    // An entity is active only if it wants to be and its parent, if any, is active. A child
    // activated under an inactive parent thus waits, and comes on when the parent's own walk
    // reaches it.
    const bool active = WantsActivation() && (!m_pParent || m_pParent->IsActive());
    // This entity changes before its children, since each child reads its parent's IsActive to
    // settle its own state.
    HandleSelfActivation(active);
    gcEntity* children[kMaxChildren];
    // The walk uses a snapshot because activation sends messages whose handlers may attach or
    // detach children. The parent test in the loop skips a child that has left in the meantime.
    const int n = SnapshotChildren(children);
    for (int i = 0; i < n; ++i)
        if (children[i]->m_pParent == this && ChildFollows(children[i], recursive))
            children[i]->HandleActivation(recursive);
}

void gcEntity::HandleSelfActivation(bool active) {
    if (active == IsActive()) return;
    if (!active) {
        // The entity stays on the active list here; RemoveAllInactive takes it off later. Flags
        // are cleared before the controller and the message, so handlers already see it as
        // inactive.
        m_nFlags &= ~(kActive | kActiveUpdate);
        // Drops an activation step that has not run yet, so an entity switched on and off between
        // updates does not turn its geometry back on at its next Update.
        m_nUpdateRequests &= static_cast<uint16_t>(~kUpdateActivation);
        m_model.SetGeomFlagsOnOff(0, eGeom::kActive);
        if (gcEntityController* c = GetPrimaryController()) c->OnDeactivated();
        SendSystem(kMsgDeactivated);
        return;
    }
    // Only kActive is set now. kActiveUpdate follows in the activation step of Update, so
    // UpdateFinal and MoveAll pass over the entity until it has had that update.
    m_nFlags |= kActive;
    m_nUpdateRequests |= kUpdateActivation;
    AddToActiveList();
    // A child is not updated from the list but through its parent, so the ancestors must carry the
    // children bits or the activation request would not be reached.
    DirtyParentChildUpdateFlag();
    if (gcEntityController* c = GetPrimaryController()) c->OnActivated();
    SetNeedsPostPhysicsMove();
    SendSystem(kMsgActivated);
    // The controller or a handler of the message may have switched the entity off again, in which
    // case no triggers are queried.
    if (IsActive()) QueryTriggers(1);
}

void gcEntity::AddToActiveList() {
    // The flag prevents duplicate entries, and an entity reactivated before the sweep keeps its
    // old slot. When the list is full the flag stays clear, so a later call can try again.
    if ((m_nFlags & kOnActiveList) || s_nActiveEntities >= kMaxActiveEntities) return;
    m_nFlags |= kOnActiveList;
    s_pActiveEntities[s_nActiveEntities++] = this;
}

// The index is a slot, not an identity: RemoveAllInactive moves the last entry into a freed slot.
// Out of range gives null.
gcEntity* gcEntity::GetActiveEntity(int index) {
    return index >= 0 && index < s_nActiveEntities ? s_pActiveEntities[index] : nullptr;
}

void gcEntity::DirtyParentChildUpdateFlag() {
    // The climb stops at the first ancestor that already has the bit, taking those above it as
    // marked too. The final word is climbed separately because its bits are set and cleared on
    // their own.
    for (gcEntity* p = m_pParent; p && !(p->m_nUpdateRequests & kUpdateChildren); p = p->m_pParent)
        p->m_nUpdateRequests |= kUpdateChildren;
    for (gcEntity* p = m_pParent; p && !(p->m_nFinalRequests & kFinalChildren); p = p->m_pParent)
        p->m_nFinalRequests |= kFinalChildren;
}

void gcEntity::SetNeedsPostPhysicsMove() {
    // Only entities whose primary controller is physics based get the flag. MoveAll drops it once
    // the controller reports it is done.
    if (m_nFlags & kNeedsPostPhysicsMove) return;
    const gcEntityController* c = GetPrimaryController();
    if (c && c->IsPhysicsBased()) m_nFlags |= kNeedsPostPhysicsMove;
}

void gcEntity::UpdateNeedsPostPhysicsMove() {
    const ePhysics* physics = ePhysics::Get();
    if (!physics) return;
    // Reads the sleep events without clearing them; ReportAllPhysicsEvents does that later. A body
    // that wakes gets back the flag it may have lost while at rest.
    for (int i = 0; i < physics->GetNumSleepEvents(); ++i) {
        const eSleepEvent& event = physics->GetSleepEvent(i);
        if (!event.IsWakeUpEvent() || !event.geom) continue;
        if (gcEntity* e = dcast<gcEntity*>(event.geom->GetOwner())) e->SetNeedsPostPhysicsMove();
    }
}

// --- The frame's passes ----------------------------------------------------------------------

void gcEntity::UpdateAll(cTimeValue dt) {
    // A zero step leaves everything pending, including the request bits and the clock.
    if (static_cast<int>(dt) == 0) return;
    s_updateTime += dt;
    // The count is read again at each turn, so an entity activated during the pass is appended and
    // can still get its update in the same pass. Only roots start here.
    for (int i = 0; i < s_nActiveEntities; ++i) {
        gcEntity* e = s_pActiveEntities[i];
        if (e->IsActive() && e->m_nUpdateRequests && !e->m_pParent) e->Update(dt);
    }
}

void gcEntity::Update(cTimeValue dt) {
    // 1. First update.
    if (m_nUpdateRequests & kUpdateFirst) {
        // Initial state goes out once, from the owning client, for network simulated entities in a
        // game that is not in lockstep. Those spawned in a cinematic are left out. The hook's
        // result is merged into m_nReplicatedTo, the record of who has it.
        if (gcNetAuthority::IsNetworkGame() && !gcNetAuthority::IsLockStep() && (m_nFlags & kNetSimulated) &&
            !(m_nFlags & kSpawnedInCinematic) && m_nOwningClient == gcNetAuthority::ClientId() &&
            gcEntityHooks::s_sendInitialState)
            m_nReplicatedTo |= gcEntityHooks::s_sendInitialState(this, m_nReplicatedTo,
                                                                 (m_nFlags & kNetReliableInitial) != 0);
        m_nUpdateRequests &= static_cast<uint16_t>(~kUpdateFirst);
        SendSystem(kMsgFirstUpdate);
        if (m_nFlags & kNetSimulated) SendSystem(kMsgFirstNetUpdate);
        // A handler of the first messages may have switched the entity off. Its remaining bits
        // then stay set, as they have not been taken yet.
        if (!IsActive()) return;
    }
    // 2.
    const uint16_t requests = m_nUpdateRequests;
    // The word is emptied before the steps run, so a bit set from here on, by a step or a handler,
    // belongs to the next update. Each step must therefore set its own bit again to continue.
    m_nUpdateRequests = 0;
    const cTimeValue st = Scaled(dt);
    const gcEntityTemplate* t = m_template.Get();

    // 3. Activation.
    if (requests & kUpdateActivation) {
        m_nFlags |= kActiveUpdate;
        // Geometry comes on here and not at activation, together with kActiveUpdate. The first
        // argument lists the flags to set, the second those to clear.
        m_model.SetGeomFlagsOnOff(eGeom::kActive, 0);
        bool playing = false;
        for (int i = 0; i < m_sounds.GetSize(); ++i) {
            if (!m_sounds[i]) continue;
            // Undoes the pause that RemoveAllInactive puts on the sounds of an entity leaving the
            // list. If one is still playing, the final update must be asked for, or it would no
            // longer follow the entity.
            m_sounds[i]->SetSoundFlagsOnOff(0, eSound::kPausedByOwner);
            playing = playing || m_sounds[i]->IsPlaying();
        }
        if (playing) m_nFinalRequests |= kFinalSounds;
    }

    // 4. Delayed items.
    if (requests & kUpdateDelayed) {
        const int oldAge = m_age;
        // Age advances in scaled time, and only in updates where one of the delayed bits was
        // taken.
        m_age += st;
        const int age = m_age;
        if ((requests & kUpdateSubGeomDelay) && t) {
            for (int i = 0; i < m_subGeoms.GetSize() && i < t->m_geomConfigs.GetSize(); ++i) {
                const gcEntityGeomConfig* c = t->m_geomConfigs[i];
                if (!m_subGeoms[i] || !c) continue;
                const int delay = c->m_attachDelay;
                // A delay fires in the one update where oldAge <= delay < age. With delay 100,
                // going from 90 to 106 attaches; going from 90 to 100 waits, and the next update,
                // starting at 100, attaches.
                if (delay >= age)
                    m_nUpdateRequests |= kUpdateSubGeomDelay;
                else if (oldAge <= delay)
                    AttachSubGeom(i);
            }
        }
        if ((requests & kUpdateSoundDelay) && t) {
            for (int i = 0; i < m_sounds.GetSize() && i < t->m_soundConfigs.GetSize(); ++i) {
                const gcEntitySoundConfig* c = t->m_soundConfigs[i];
                eSound* s = m_sounds[i];
                if (!s || !c || !c->m_soundEffect.Get() || s->IsPlaying()) continue;
                const int delay = c->m_playDelay;
                if (delay >= age) {
                    m_nUpdateRequests |= kUpdateSoundDelay;
                } else if (oldAge <= delay) {
                    // The sound is placed before it starts, so it does not begin at an old
                    // position.
                    UpdateSoundLocalToWorld(i);
                    s->Play(eSound::ePlayInfo(c->m_soundEffect, 0));
                    m_nFinalRequests |= kFinalSounds;
                }
            }
        }
        if ((requests & kUpdateRumble) && t) {
            // The rumble itself is worked out with the players; the window is kept here.
            for (int i = 0; i < t->m_rumbleConfigs.GetSize(); ++i) {
                const gcEntityRumbleConfig* c = t->m_rumbleConfigs[i];
                if (!c) continue;
                const int start = c->m_rumbleStart;
                const int end = start + static_cast<int>(c->m_rumbleDuration);
                // The request is kept before and during the window, the hook is called only inside
                // it. With start 100 and duration 50, ages 101 to 150 call the hook and 151 ends
                // the requests.
                if (end >= age) m_nUpdateRequests |= kUpdateRumble;
                if (age > start && age <= end && gcEntityHooks::s_rumble) gcEntityHooks::s_rumble(this, c);
            }
        }
    }

    // 5. Planning.
    if ((requests & kUpdatePlanning) && m_pPlanningState && m_pPlanningState->IsExecuting()) UpdatePlanning(st);

    // 6. Timers.
    if (requests & kUpdateTimers) {
        for (int s = 0; s < m_timers.GetSize(); ++s) {
            for (int i = 0; i < m_timers[s].GetSize(); ++i) {
                cTimeValue& timer = m_timers[s][i];
                // Zero or less means the timer is not running.
                if (static_cast<int>(timer) <= 0) continue;
                timer -= st;
                m_nUpdateRequests |= kUpdateTimers;
                if (static_cast<int>(timer) > 0) continue;
                // The timer is set to zero before its message goes out, so a handler can restart
                // it without being overwritten. Overshoot is dropped: 30 ticks left minus a step
                // of 50 gives 0, not -20.
                timer = 0;
                // Timer i of set s sends entry i of the template's enumeration s. Without such an
                // enumeration or entry the timer simply runs out in silence.
                const cEnumeration* e = t && s < t->m_timerSets.GetSize() ? t->m_timerSets[s].Get() : nullptr;
                if (!e) continue;
                const cEnumerationEntry* entry = e->GetEntry(i);
                if (!entry) continue;
                gcMessageRef message(e, entry->GetHandle());
                gcEventParams params(this, nullptr, nullptr);
                Send(message, params, gcEventStackData());
            }
        }
    }

    // 7. State machine.
    if ((requests & kUpdateStateMachine) && IsLocallyControlled()) {
        gcEventParams params(this, nullptr, nullptr);
        m_stateInfo.Update(st, params, gcEventStackData());
        if (m_stateInfo.NeedsUpdate()) m_nUpdateRequests |= kUpdateStateMachine;
    }

    // 8. Partial controllers.
    if ((requests & kUpdatePartials) && m_partialControllers.GetSize() > 0) {
        bool any = false;
        for (int i = 0; i < m_partialControllers.GetSize(); ++i) {
            gcPartialEntityController* p = m_partialControllers[i];
            if (!p || !p->IsActive()) continue;
            p->Update(st);
            any = true;
        }
        if (any) m_nUpdateRequests |= kUpdatePartials;
    }

    // 9. Children.
    if (requests & kUpdateChildren) {
        gcEntity* children[kMaxChildren];
        const int n = SnapshotChildren(children);
        bool any = false;
        for (int i = 0; i < n; ++i) {
            gcEntity* c = children[i];
            if (c->m_pParent != this || !c->IsActive()) continue;
            // Counts active children, not only those with work. The parent's bit thus stays set
            // while it has an active child, and a child that raises a request later is still
            // reached.
            any = true;
            if (c->m_nUpdateRequests) c->Update(st);
        }
        if (any) m_nUpdateRequests |= kUpdateChildren;
    }

    // 10. Fade.
    if (requests & kUpdateFade) {
        if (m_nFlags & kFadingOut) {
            m_fadePosition -= st;
            if (static_cast<int>(m_fadePosition) <= 0) {
                m_fadePosition = 0;
                m_nFlags &= ~kFadingOut;
                // Not recursive, so replicated children follow only by the rule in ChildFollows.
                // Destroy gives the children it takes along fades of their own.
                Activate(false, false);
            } else {
                m_nUpdateRequests |= kUpdateFade;
            }
        } else if (m_nFlags & kFadingIn) {
            m_fadePosition += st;
            if (static_cast<int>(m_fadePosition) >= static_cast<int>(m_fadeDuration)) {
                m_fadePosition = m_fadeDuration;
                m_nFlags &= ~kFadingIn;
            } else {
                m_nUpdateRequests |= kUpdateFade;
            }
        }
        // Opacity is position over duration, in both directions: 250 of 1000 gives 0.25. A zero
        // duration means fully opaque.
        m_model.SetOpacity(static_cast<int>(m_fadeDuration) != 0
                               ? m_fadePosition.GetSeconds() / m_fadeDuration.GetSeconds()
                               : 1.0f);
    }
}

void gcEntity::UpdateFinal(cTimeValue dt) {
    // Returns before taking the requests, so they wait until the activation step has run.
    if (!(m_nFlags & kActiveUpdate)) return;
    const uint16_t requests = m_nFinalRequests;
    m_nFinalRequests = 0;
    const cTimeValue st = Scaled(dt);

    // The model gets both the scaled time and the time as handed in.
    if ((requests & kFinalModel) && m_model.NeedsUpdate()) m_model.Update(st, dt);

    if (requests & kFinalSubGeoms) {
        for (int i = 0; i < m_subGeoms.GetSize(); ++i) {
            eDynamicGeom* g = m_subGeoms[i];
            if (!g || !g->IsActive()) continue;
            gcSubGeomController* c = i < m_subGeomControllers.GetSize() ? m_subGeomControllers[i] : nullptr;
            if (c) {
                c->Update(st);
                // A sub-geometry with a controller is asked for again at each pass; one without is
                // updated only on demand and does not renew the request here.
                m_nFinalRequests |= kFinalSubGeoms;
            } else if (g->NeedsUpdate()) {
                g->Update(st, st);
            }
        }
    }

    if (requests & kFinalSounds) {
        bool any = false;
        for (int i = 0; i < m_sounds.GetSize(); ++i) {
            eSound* s = m_sounds[i];
            if (!s || !s->IsPlaying()) continue;
            any = true;
            UpdateSoundLocalToWorld(i);
            // Sounds advance with the time as handed in, so this entity's own time scale does not
            // affect them.
            s->Update(dt);
            s->vVelocity = m_pCommonState ? m_pCommonState->velocity : mVec3{0.0f, 0.0f, 0.0f};
        }
        if (any) m_nFinalRequests |= kFinalSounds;
    }

    if ((requests & kFinalPath) && m_pCommonState && m_pCommonState->IsFollowingPath())
        if (gcEntityController* c = GetPrimaryController()) c->HandleFollowPath(st);

    if (requests & kFinalChildren) {
        gcEntity* children[kMaxChildren];
        const int n = SnapshotChildren(children);
        bool any = false;
        for (int i = 0; i < n; ++i) {
            gcEntity* c = children[i];
            if (c->m_pParent != this || !c->IsActive()) continue;
            any = true;
            if (c->m_nFinalRequests) c->UpdateFinal(st);
        }
        if (any) m_nFinalRequests |= kFinalChildren;
    }

    // Also looks at bits set during this call, so an attack begun by an earlier step, such as the
    // model update, gets its first update now and not a frame later.
    if (((requests | m_nFinalRequests) & kFinalAttack) && m_pAttackState && m_pAttackState->IsValid()) {
        m_pAttackState->Update(this, st);
        m_nFinalRequests |= kFinalAttack;
    }
}

void gcEntity::MoveAll(cTimeValue dt) {
    if (static_cast<int>(dt) == 0) return;
    // Static, so the array keeps old pointers between calls; only the first `moved` entries mean
    // anything. The pass cannot be entered again from inside itself.
    static gcEntity* s_moved[kMaxActiveEntities];
    int moved = 0;
    // Holds for the whole movement loop and must be switched off before the physics step. A return
    // added in between would leave it on.
    eDynamicModel::s_bDeferCollisionUpdates = true;
    for (int i = 0; i < s_nActiveEntities; ++i) {
        gcEntity* e = s_pActiveEntities[i];
        if (!(e->m_nFlags & kActiveUpdate) || e->m_pParent) continue;
        gcEntityController* c = e->GetPrimaryController();
        if (c && c->NeedsMove()) c->Move(e->Scaled(dt));
        // Physics-based entities wait for the step, as their final position is not known yet; the
        // others can finish their final update now.
        if (c && c->IsPhysicsBased()) {
            if (moved < kMaxActiveEntities) s_moved[moved++] = e;
        } else if (e->m_nFinalRequests) {
            e->UpdateFinal(dt);
        }
    }
    eDynamicModel::s_bDeferCollisionUpdates = false;
    // The step runs once, in unscaled time, while each Move above got its entity's scaled time.
    if (ePhysics* physics = ePhysics::Get()) physics->Update(dt);
    // Must come before ReportAllPhysicsEvents, which clears the sleep events read here.
    UpdateNeedsPostPhysicsMove();
    for (int i = 0; i < moved; ++i) {
        gcEntity* e = s_moved[i];
        // Tested again because moves and their handlers may have switched the entity off or
        // attached it to a parent since it was noted.
        if (!(e->m_nFlags & kNeedsPostPhysicsMove) || !e->IsActive() || e->m_pParent) continue;
        gcEntityController* c = e->GetPrimaryController();
        if (!c || !c->IsPhysicsBased()) continue;
        bool done = false;
        c->PostPhysicsMove(dt, &done);
        // While the controller is not done, or the state is still interpolating, the flag stays
        // and the next frame moves the entity again.
        if (done && !(e->m_pCommonState && e->m_pCommonState->IsLerping())) e->m_nFlags &= ~kNeedsPostPhysicsMove;
    }
    ReportAllPhysicsEvents();
    for (int i = 0; i < moved; ++i) {
        gcEntity* e = s_moved[i];
        // The final update comes after the event handlers, so requests they raise are served in
        // the same frame.
        if (e->IsActive() && !e->m_pParent && e->m_nFinalRequests) e->UpdateFinal(dt);
    }
}

// --- Fades -----------------------------------------------------------------------------------

void gcEntity::FadeIn(cTimeValue time, bool recursive) {
    if (IsMarkedForDestroy()) return;
    // A running fade keeps its opacity; otherwise the entity starts from fully transparent, even
    // if it was visible.
    m_fadePosition = (m_nFlags & (kFadingIn | kFadingOut)) ? RescaleFade(m_fadePosition, time, m_fadeDuration)
                                                          : cTimeValue(0);
    m_fadeDuration = time;
    m_nFlags &= ~(kFadingIn | kFadingOut);
    if (static_cast<int>(time) > 0) m_nFlags |= kFadingIn;
    // Asked for even when time is zero: no fade flag is set then, and the next update just applies
    // full opacity.
    m_nUpdateRequests |= kUpdateFade;
    if (!recursive) return;
    gcEntity* children[kMaxChildren];
    const int n = SnapshotChildren(children);
    for (int i = 0; i < n; ++i)
        if (children[i]->m_pParent == this) children[i]->FadeIn(time, true);
}

void gcEntity::FadeOut(cTimeValue time) {
    // Without a running fade, position starts at the full duration, which is full opacity, and
    // counts down. A zero time sets no fade flag, so the update will not deactivate the entity;
    // Destroy does that itself.
    m_fadePosition =
        (m_nFlags & (kFadingIn | kFadingOut)) ? RescaleFade(m_fadePosition, time, m_fadeDuration) : time;
    m_fadeDuration = time;
    m_nFlags &= ~(kFadingIn | kFadingOut);
    if (static_cast<int>(time) > 0) m_nFlags |= kFadingOut;
    m_nUpdateRequests |= kUpdateFade;
}

// --- Destruction -----------------------------------------------------------------------------

void gcEntity::Destroy(cTimeValue fadeTime, bool recursive) {
    // A repeated call is ignored only when the duration is zero. An entity destroyed with a timed
    // fade can be destroyed again, for instance with zero time to end it at once.
    if (IsMarkedForDestroy() && static_cast<int>(m_fadeDuration) == 0) return;
    m_nFlags |= kMarkedForDestroy;
    FadeOut(fadeTime);
    SendSystem(kMsgDestroyed);
    // An entity that was inactive has to be on the list too, since RemoveAllInactive finds what to
    // dispose of only there.
    AddToActiveList();
    gcEntity* children[kMaxChildren];
    const int n = SnapshotChildren(children);
    for (int i = 0; i < n; ++i)
        if (children[i]->m_pParent == this && ChildFollows(children[i], recursive))
            children[i]->Destroy(fadeTime, recursive);
    if (static_cast<int>(m_fadeDuration) == 0) Activate(false, recursive);
}

void gcEntity::AddToDestroyList(gcEntity* entity) {
    // The ring is circular and a lone entity points to itself, so a non-null next link means it is
    // already queued.
    if (!entity || entity->m_pNextDestroyed) return;
    if (!s_pFirstDeleteEntity) {
        s_pFirstDeleteEntity = entity;
        entity->m_pNextDestroyed = entity->m_pPrevDestroyed = entity;
        return;
    }
    // The head's previous link is the tail, which makes appending possible without a walk and
    // keeps the order of arrival.
    gcEntity* last = s_pFirstDeleteEntity->m_pPrevDestroyed;
    entity->m_pPrevDestroyed = last;
    entity->m_pNextDestroyed = s_pFirstDeleteEntity;
    last->m_pNextDestroyed = entity;
    s_pFirstDeleteEntity->m_pPrevDestroyed = entity;
}

void gcEntity::RemoveAllInactive() {
    for (int i = 0; i < s_nActiveEntities;) {
        gcEntity* e = s_pActiveEntities[i];
        if (e->IsActive()) {
            ++i;
            continue;
        }
        const bool destroyed = e->IsMarkedForDestroy();
        // Detached while its slot is still filled, before the list is rearranged.
        if (destroyed) e->Detach(true);
        // The last entry fills the hole and is looked at next.
        s_pActiveEntities[i] = s_pActiveEntities[--s_nActiveEntities];
        s_pActiveEntities[s_nActiveEntities] = nullptr;
        // Cleared before the trigger query, so a handler that activates the entity again can put
        // it back on the list.
        e->m_nFlags &= ~kOnActiveList;
        e->m_model.SetGeomFlagsOnOff(0, eGeom::kActive);
        for (int k = 0; k < e->m_sounds.GetSize(); ++k) {
            eSound* s = e->m_sounds[k];
            if (!s) continue;
            if (destroyed)
                s->Stop(true);
            else
                s->SetSoundFlagsOnOff(eSound::kPausedByOwner, 0);
        }
        e->QueryTriggers(2);
        if (!destroyed) continue;
        if (!gcNetAuthority::IsLockStep() && (e->m_nFlags & kNetReplicated) &&
            e->m_nOwningClient == gcNetAuthority::ClientId() && !(e->m_nFlags & kSpawnedInCinematic) &&
            gcEntityHooks::s_sendDestroy)
            gcEntityHooks::s_sendDestroy(e);
        // Only dynamic instances are queued for freeing; others just leave the list.
        if (e->IsDynamicInstance()) AddToDestroyList(e);
    }
}

void gcEntity::FreeAllDestroyed() {
    while (gcEntity* e = s_pFirstDeleteEntity) {
        // The links live in the entity, so it has to leave the ring before its memory goes.
        // Unlinking also moves the head on, which ends the loop.
        e->UnlinkFromDestroyRing();
        gcEntityTemplate::FreeDynamicInstance(e);
    }
}

void gcEntity::DestroyAll(const cMemPool* pool) {
    // A pool without a factory, or a factory without entities, has no group to walk.
    if (const cFactory* factory = pool ? pool->GetFactory() : nullptr) {
        if (const cGroup* group = factory->FindGroup(gcEntity::Type())) {
            for (cObject* o = group->GetFirst(); o; o = group->GetNext(o))
                if (gcEntity* e = dcast<gcEntity*>(o)) e->Destroy(0, true);
        }
    }
    // The second walk finds entities whose template lies in the pool, wherever they live
    // themselves. Those already destroyed above return early from Destroy.
    if (gcEntity* e = s_pFirstEntity) {
        do {
            const gcEntityTemplate* t = e->m_template.Get();
            if (t && pool && cMemPool::GetPoolFromPtr(t) == pool) e->Destroy(0, true);
            e = e->m_pNextEntity;
        } while (e && e != s_pFirstEntity);
    }
    RemoveAllInactive();
}

void gcEntity::DestroyAllDynamic() {
    if (gcEntity* e = s_pFirstEntity) {
        do {
            if (e->IsDynamicInstance()) e->Destroy(0, true);
            e = e->m_pNextEntity;
        } while (e && e != s_pFirstEntity);
    }
    RemoveAllInactive();
}

void gcEntity::CleanDynamic(unsigned int mask) {
    if (gcEntity* e = s_pFirstEntity) {
        do {
            if (e->IsDynamicInstance()) {
                const gcEntityTemplate* t = e->m_template.Get();
                // Goes through dynamic instances whose template is gone or about to be deleted
                // under this mask, before they are left with a dangling one.
                if (!t || cObject::WillBeDeleted(t, nullptr, mask)) {
                    e->SetOwner(nullptr);
                    e->Destroy(0, true);
                }
            }
            e = e->m_pNextEntity;
        } while (e && e != s_pFirstEntity);
    }
    RemoveAllInactive();
}

void gcEntity::OnSpawned(const cHandleT<gcEntityTemplate>& tmpl, cMemPool* pool, bool dynamic,
                         const gcInitialState& initialState, int clientId) {
    m_template = tmpl;
    m_initialState = initialState;
    // Reset comes after the template and initial state are stored and before flags, owner and name
    // are set.
    Reset(pool, true);
    const gcEntityTemplate* t = tmpl.Get();
    if (t) {
        char name[cName::kSize + 1] = {};
        t->GetName(name);
        GenerateName(name);
    }
    SetFlags(cObject::kLoaded);
    if (t) SetMemorySize(t->m_nInstanceBlockSize);
    // A negative clientId means the local client owns the entity. The value is kept in 8 signed
    // bits, so ids must stay at 127 or below.
    m_nOwningClient = static_cast<int8_t>(clientId >= 0 ? clientId : gcNetAuthority::ClientId());
    if (dynamic) {
        m_nFlags |= kDynamicInstance;
        // This mark keeps the entity's initial state and its destruction from being sent to other
        // peers.
        if (gcEntityHooks::FullscreenCinematic()) m_nFlags |= kSpawnedInCinematic;
    }
    AddToWorld(gcEntityHooks::CurrentWorld());
    OnCreated();
}
