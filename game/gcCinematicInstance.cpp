// Playing cinematics: the active and destroy rings, the timed events, voice-overs,
// subtitles, the game's cinematic events, chaining, and the saved form.
#include "game/gcCinematicInstance.h"

#include <climits>
#include <cmath>

#include "audio/eSoundEffect.h"
#include "core/cFloatBits.h"
#include "core/cStream.h"
#include "entity/gcEntity.h"
#include "entity/gcReplicationVisitor.h"
#include "game/gcCinematic.h"
#include "game/gcCinematicUIHooks.h"
#include "game/gcGame.h"
#include "game/gcMap.h"
#include "game/gcPlayer.h"
#include "game/gcStreamedCinematic.h"
#include "game/gcNetGameHooks.h"
#include "platform/eInput.h"
#include "script/gcEvent.h"
#include "script/gcStringTable.h"

// Moves playing cinematics along their own clocks: an update covers one time step, runs the events
// that fall due in it and starts their voice-overs and subtitles. A finished play goes to Stop,
// which either points the same object at a chained cinematic and plays again, or moves it to a
// second ring to wait for FreeAllDestroyed. Event actions may stop, chain or free the very
// instance that runs them, so Update looks for that after an event's actions. Sounds report back
// through OnSoundEvent, which shows the subtitle when the sound starts. Saved state is a bare
// field sequence shared by Write and Read.
cDEFINE_TYPE(gcCinematicInstance, cBase, 361, "Cinematic Instance", nullptr, nullptr, 4, 0);

gcCinematicInstance* gcCinematicInstance::s_pFirstActive = nullptr;
gcCinematicInstance* gcCinematicInstance::s_pFirstDestroy = nullptr;
// Counts the active ring alone; LinkDestroyed and UnlinkDestroyed leave it as it is.
int gcCinematicInstance::s_nPlaying = 0;
gcCinematicInstance* gcCinematicInstance::s_pUpdating = nullptr;

// The hooks start out null, so code here that calls one directly tests the pointer first.
gcUI* (*gcCinematicUIHooks::s_defaultUI)() = nullptr;
bool (*gcCinematicUIHooks::s_widgetResolves)(const WidgetPair&) = nullptr;
cBase* (*gcCinematicUIHooks::s_findDialog)(gcUI*, const WidgetPair&) = nullptr;
cBase* (*gcCinematicUIHooks::s_openDialog)(gcUI*, const WidgetPair&, cBase*) = nullptr;
void (*gcCinematicUIHooks::s_setText)(cBase*, const WidgetPair&, const StringPair&) = nullptr;
void (*gcCinematicUIHooks::s_closeDialog)(cBase*) = nullptr;
gcUI* (*gcCinematicUIHooks::s_setCurrent)(gcUI*) = nullptr;
gcUI* (*gcCinematicUIHooks::s_createLocalUI)() = nullptr;
void (*gcCinematicUIHooks::s_destroyLocalUI)(gcUI*) = nullptr;
void (*gcCinematicUIHooks::s_takeDefaultViewport)(gcUI*) = nullptr;
void (*gcCinematicUIHooks::s_updateUI)(gcUI*, cTimeValue) = nullptr;
void (*gcCinematicUIHooks::s_drawUI)(const gcUI*, eDrawContext&) = nullptr;
int (*gcCinematicUIHooks::s_pausingDialogCount)() = nullptr;
gcUIStackDialog* (*gcCinematicUIHooks::s_openStackDialog)(const cHandle&) = nullptr;
void (*gcCinematicUIHooks::s_drawStackDialog)(gcUIStackDialog*) = nullptr;
void (*gcCinematicUIHooks::s_closeStackDialog)(gcUIStackDialog*) = nullptr;

namespace {

// A captured game being put back: voice-overs stay silent, texts still show.
constexpr unsigned int kCaptureRestoring = 0x8;

bool CinematicRestoringCapture() {
    return gcGame::s_pGame && (gcGame::s_pGame->GetSettings().GetCaptureFlags() & kCaptureRestoring) != 0;
}

// Times come back from saved and replicated streams: sums saturate instead of
// wrapping.
int AddTicks(int64_t a, int64_t b) {
    // Two int values cannot overflow a 64-bit sum, so the range test sees the true result:
    // 2147483647 + 100 comes back as 2147483647, not as a negative time.
    const int64_t sum = a + b;
    if (sum > INT_MAX) return INT_MAX;
    if (sum < INT_MIN) return INT_MIN;
    return static_cast<int>(sum);
}

// Serves the voice-over events, whose participant is the speaker. The cinematic's own events go
// through the lambda in OnCinematicEvent, with the initiator and the play's parameter.
void ApplyGameEvent(gcGame::gcGameEvent which, cBase* participant, float parameter) {
    if (!gcGame::s_pGame) return;
    const gcEventParams params(participant, nullptr, nullptr);
    gcGame::s_pGame->GetEvent(which).Apply(params, gcEventStackData(parameter));
}

}  // namespace

// --- Construction and rings -----------------------------------------------------------------

gcCinematicInstance::gcCinematicInstance(cBase* owner) : cBase(owner), m_pUI(gcCinematicUIHooks::DefaultUI()) {
    // The owner must already be the cinematic here. An instance without one, such as the scratch
    // instance in MemCardReplicate, registers with no streamed cinematic.
    if (gcCinematic* cinematic = GetCinematic())
        if (gcStreamedCinematic* streamed = dcast<gcStreamedCinematic*>(cinematic->GetOwner()))
            streamed->SetInstance(this);
}

gcCinematicInstance::~gcCinematicInstance() {
    // Tells an Update further up the stack that its object is gone. It compares s_pUpdating with
    // its own address before it reads a member.
    if (s_pUpdating == this) s_pUpdating = nullptr;
    StopVoiceOver();
    CloseDialogs();
    UnlinkCinematic();
    // Both rings use the same m_pPrev and m_pNext, so the flag decides which ring's head has to be
    // corrected.
    if (m_bDestroyed)
        UnlinkDestroyed();
    else
        UnlinkActive();
    HandleStreamedCinematicDelete();
}

// The owner is the only record of what is played; Stop changes it to move on to a chained
// cinematic.
gcCinematic* gcCinematicInstance::GetCinematic() const { return dcast<gcCinematic*>(GetOwner()); }

// Copies what is being played, not where the object hangs: ring links, link flags and the play
// count remain the target's own, since copied links would point into rings that do not hold it.
void gcCinematicInstance::AssignCopy(const cBase* source) {
    const gcCinematicInstance* s = dcast<const gcCinematicInstance*>(source);
    if (!s || s == this) return;
    m_initiator = s->m_initiator;
    m_fParameter = s->m_fParameter;
    m_time = s->m_time;
    m_voEnd = s->m_voEnd;
    m_nNextEvent = s->m_nNextEvent;
    m_currentText = s->m_currentText;
    m_speaker = s->m_speaker;
    m_nSpeakerSoundSlot = s->m_nSpeakerSoundSlot;
    m_vo2D = s->m_vo2D;
    m_textBox = s->m_textBox;
    m_speakerBox = s->m_speakerBox;
    m_pUI = s->m_pUI;
    m_bStopping = s->m_bStopping;
    m_bDestroyed = s->m_bDestroyed;
    m_bFullscreen = s->m_bFullscreen;
    m_bChainedStart = s->m_bChainedStart;
    m_chainedCinematic = s->m_chainedCinematic;
    m_chainedInitiator = s->m_chainedInitiator;
    m_fChainedParameter = s->m_fChainedParameter;
}

// Adds at the tail of a circular ring, so updates run in the order the plays were linked. With A
// and B in the ring, C gets next A and previous B, then B's next and A's previous become C.
// Linking twice does nothing.
void gcCinematicInstance::LinkActive() {
    if (m_bLinked) return;
    if (!s_pFirstActive) {
        m_pPrev = m_pNext = this;
        s_pFirstActive = this;
    } else {
        m_pNext = s_pFirstActive;
        // The old tail has to be read from the head before the head's m_pPrev is overwritten
        // below.
        m_pPrev = s_pFirstActive->m_pPrev;
        m_pPrev->m_pNext = this;
        s_pFirstActive->m_pPrev = this;
    }
    m_bLinked = true;
    ++s_nPlaying;
}

void gcCinematicInstance::UnlinkActive() {
    // Once m_bDestroyed is set the links belong to the destroy ring, and unlinking here would
    // damage that ring and lower the count wrongly. Stop therefore calls this before it sets the
    // flag.
    if (!m_bLinked || m_bDestroyed) return;
    if (m_pNext == this) {
        s_pFirstActive = nullptr;
    } else {
        m_pPrev->m_pNext = m_pNext;
        m_pNext->m_pPrev = m_pPrev;
        if (s_pFirstActive == this) s_pFirstActive = m_pNext;
    }
    m_pPrev = m_pNext = nullptr;
    m_bLinked = false;
    --s_nPlaying;
}

// Same tail insertion as LinkActive. The instance must have left the active ring first, or
// m_bLinked makes this a no-op.
void gcCinematicInstance::LinkDestroyed() {
    if (m_bLinked) return;
    if (!s_pFirstDestroy) {
        m_pPrev = m_pNext = this;
        s_pFirstDestroy = this;
    } else {
        m_pNext = s_pFirstDestroy;
        m_pPrev = s_pFirstDestroy->m_pPrev;
        m_pPrev->m_pNext = this;
        s_pFirstDestroy->m_pPrev = this;
    }
    m_bLinked = true;
}

void gcCinematicInstance::UnlinkDestroyed() {
    if (!m_bLinked || !m_bDestroyed) return;
    if (m_pNext == this) {
        s_pFirstDestroy = nullptr;
    } else {
        m_pPrev->m_pNext = m_pNext;
        m_pNext->m_pPrev = m_pPrev;
        if (s_pFirstDestroy == this) s_pFirstDestroy = m_pNext;
    }
    m_pPrev = m_pNext = nullptr;
    m_bLinked = false;
}

void gcCinematicInstance::LinkCinematic() {
    gcCinematic* cinematic = GetCinematic();
    if (m_bCinLinked || !cinematic) return;
    // A reference to the cinematic's own head pointer, so that assigning it below changes the
    // cinematic.
    gcCinematicInstance*& first = cinematic->m_pFirstInstance;
    if (!first) {
        m_pCinPrev = m_pCinNext = this;
        first = this;
    } else {
        m_pCinNext = first;
        m_pCinPrev = first->m_pCinPrev;
        m_pCinPrev->m_pCinNext = this;
        first->m_pCinPrev = this;
    }
    m_bCinLinked = true;
}

// Finds the ring through the current owner, so it must run before SetOwner names another
// cinematic; afterwards it would edit the wrong head.
void gcCinematicInstance::UnlinkCinematic() {
    if (!m_bCinLinked) return;
    gcCinematic* cinematic = GetCinematic();
    if (!cinematic) return;
    gcCinematicInstance*& first = cinematic->m_pFirstInstance;
    if (m_pCinNext == this) {
        first = nullptr;
    } else {
        m_pCinPrev->m_pCinNext = m_pCinNext;
        m_pCinNext->m_pCinPrev = m_pCinPrev;
        if (first == this) first = m_pCinNext;
    }
    m_pCinPrev = m_pCinNext = nullptr;
    m_bCinLinked = false;
}

// Callers walk this copy because stopping or updating an instance takes it out of the ring, or
// puts it back at the tail, while they loop.
int gcCinematicInstance::Snapshot(gcCinematicInstance** out) {
    int n = 0;
    for (gcCinematicInstance* i = s_pFirstActive; i && n < kMaxPlaying; i = i->GetNextActive()) out[n++] = i;
    return n;
}

// --- Playing --------------------------------------------------------------------------------

void gcCinematicInstance::Play(const cHandle& initiator, float parameter, bool fullscreen) {
    // Linking comes before the start event, so its actions can already find this play. Events at
    // time 0 are not run here; they wait for the first Update with a nonzero step.
    LinkCinematic();
    LinkActive();
    m_initiator = initiator;
    m_fParameter = parameter;
    m_bFullscreen = fullscreen;
    m_time = 0;
    m_voEnd = 0;
    m_nNextEvent = 0;
    // Raised before the start event. An Update still on the stack compares it with the value it
    // saved and drops the rest of the old play.
    ++m_nPlayCount;
    if (gcEvent::IsEventEnabled()) OnCinematicEvent(kStarted);
}

// Only records the request; Stop acts on it. A second call before then replaces the first, and if
// the handle no longer resolves at that point the play simply ends.
void gcCinematicInstance::Chain(const cHandleT<gcCinematic>& cinematic, const cHandle& initiator, float parameter) {
    m_chainedCinematic = cinematic;
    m_chainedInitiator = initiator;
    m_fChainedParameter = parameter;
}

bool gcCinematicInstance::Update(cTimeValue dt) {
    // A zero step does nothing at all: even a finished play is not stopped by it.
    if (dt == 0) return true;
    gcCinematicUIHooks::gcSetCurrent current(m_pUI);
    gcCinematic* cinematic = GetCinematic();
    const int count = cinematic ? cinematic->GetNumEvents() : 0;
    // The play lasts while an event is left or the voice-over has time to run. With a single event
    // at 1000 whose voice-over ends at 3500, it stops at the first update that begins at 3500 or
    // later.
    if (!(m_nNextEvent < count || m_time < m_voEnd)) return Stop(false);

    const int t0 = m_time;
    const int tEnd = AddTicks(t0, dt);
    // The step is open at its start and closed at its end, so one end time is met once: 3500
    // matches the step from 3450 to 3500 but not the one from 3500 to 3550. Done before the event
    // loop, so that a new subtitle is not wiped.
    if (t0 < m_voEnd && m_voEnd <= tEnd) UpdateText(nullptr);
    // A sound that ran out by itself still needs its handles cleared and its ended event raised,
    // which StopVoiceOver does.
    if (eSound* vo = GetCurVOSound(); vo && !vo->IsPlaying()) StopVoiceOver();
    const unsigned int play = m_nPlayCount;
    // Kept so that an update started from inside an event action can hand the marker back when it
    // returns.
    gcCinematicInstance* const outer = s_pUpdating;
    s_pUpdating = this;
    // Event actions may stop this play (even freeing it) or chain it into another.
    auto interrupted = [&]() {
        // Must be the first test, since the members read on the next line are gone if the instance
        // was freed. The play count catches a stop that chained: by then m_bStopping and
        // m_bDestroyed are both false again, but Play has raised the count.
        if (s_pUpdating != this) return true;
        return m_bStopping || m_bDestroyed || play != m_nPlayCount;
    };
    while (m_nNextEvent >= 0 && m_nNextEvent < count) {
        const gcCinematicEvent* e = cinematic->GetEvent(m_nNextEvent);
        // The loop ends at the first event that is not due, so events must be stored in time
        // order. For a step from 1000 to 1050, an event at 1049 runs and one at 1050 waits for the
        // next update. A null entry is stepped over.
        if (e && e->m_time >= tEnd) break;
        // Comes before the event's actions, so that they run with the voice-over already
        // requested.
        PlayVoiceOver(m_nNextEvent);
        if (e) {
            const gcEventParams params(m_initiator.Get(), nullptr, nullptr);
            e->m_event.Apply(params, gcEventStackData(m_fParameter));
        }
        if (interrupted()) {
            // Taken before the marker is restored, which would wipe out the evidence. Neither
            // m_nNextEvent nor m_time is written on this path: after a chain they already belong
            // to the new play, which must begin at event 0 and time 0. A chained instance returns
            // true.
            const bool freed = s_pUpdating != this;
            s_pUpdating = outer;
            return !freed && !m_bDestroyed;
        }
        ++m_nNextEvent;
    }
    if (count > 0) {
        const gcCinematicEvent* last = cinematic->GetEvent(count - 1);
        const int lastTime = last ? static_cast<int>(last->m_time) : 0;
        // The mark lies kEndingTicks before the later of the last event and the voice-over's end:
        // with 1000 and 3500 it is 3200. It is worked out afresh at each update because a
        // voice-over can move its end. If the later time is 300 or less, the mark is not above 0
        // and a play begun at 0 does not reach it.
        const int ending = AddTicks(lastTime > m_voEnd ? lastTime : static_cast<int>(m_voEnd), -kEndingTicks);
        if (t0 < ending && ending <= tEnd) OnCinematicEvent(kEnding);
        if (interrupted()) {
            const bool freed = s_pUpdating != this;
            s_pUpdating = outer;
            return !freed && !m_bDestroyed;
        }
    }
    s_pUpdating = outer;
    // The clock moves last, so during the events above m_time is still the start of the step, and
    // voice-over ends are counted from there.
    m_time = tEnd;
    return true;
}

// Leaves both rings, silences the voice-over and closes the dialogs before the end event, then
// chains, frees or parks the instance. A call made while a stop is under way returns false at
// once. A chain that resolves takes precedence over destroyNow.
bool gcCinematicInstance::Stop(bool destroyNow) {
    if (m_bStopping) return false;
    m_bStopping = true;
    UnlinkCinematic();
    UnlinkActive();
    StopVoiceOver();
    CloseDialogs();
    m_voEnd = 0;
    if (gcEvent::IsEventEnabled()) OnCinematicEvent(kEnded);
    // Read after the end event, so a chain that its actions set on this instance still counts.
    if (gcCinematic* next = m_chainedCinematic.Get()) {
        SetOwner(next);
        // Copied because the start event run by Play clears m_chainedInitiator, while Play takes
        // its handle by reference.
        const cHandle initiator = m_chainedInitiator;
        const float parameter = m_fChainedParameter;
        // Play runs the start events, which see the chain set and take it over.
        m_bStopping = false;
        Play(initiator, parameter, m_bFullscreen);
        return true;
    }
    if (destroyNow) {
        // The object may no longer exist after this call, so nothing but the return may follow.
        gcCinematic::FreeDynamicInstance(this);
        return false;
    }
    // Set after UnlinkActive and before LinkDestroyed, so that the flag and the ring agree. The
    // object stays in memory until FreeAllDestroyed, which lets an Update on the stack go on
    // reading it.
    m_bDestroyed = true;
    LinkDestroyed();
    HandleStreamedCinematicDelete();
    return false;
}

void gcCinematicInstance::StopAll(bool destroyNow) {
    gcCinematicInstance* list[kMaxPlaying];
    const int n = Snapshot(list);
    for (int i = 0; i < n; ++i) list[i]->Stop(destroyNow);
}

void gcCinematicInstance::StopAllNonStreamed() {
    gcCinematicInstance* list[kMaxPlaying];
    const int n = Snapshot(list);
    for (int i = 0; i < n; ++i) {
        const gcCinematic* c = list[i]->GetCinematic();
        if (!c || !c->IsStreamed()) list[i]->Stop(false);
    }
}

// An instance started by an event during this pass is not in the copy and gets its first step on
// the next call.
void gcCinematicInstance::UpdateAll(cTimeValue dt) {
    gcCinematicInstance* list[kMaxPlaying];
    const int n = Snapshot(list);
    for (int i = 0; i < n; ++i) list[i]->Update(dt);
}

void gcCinematicInstance::FreeAllDestroyed() {
    while (s_pFirstDestroy) {
        gcCinematicInstance* first = s_pFirstDestroy;
        gcCinematic::FreeDynamicInstance(first);
        // Freeing is expected to unlink the head through the destructor. If the head has not
        // changed, looping on would never end.
        if (s_pFirstDestroy == first) break;
    }
}

// The first match in ring order wins; an instance whose cinematic does not resolve is passed over.
gcCinematicInstance* gcCinematicInstance::FindPlayingCinematic(const cHandle& initiator, bool streamed) {
    for (gcCinematicInstance* i = s_pFirstActive; i; i = i->GetNextActive()) {
        const gcCinematic* c = i->GetCinematic();
        if (i->m_initiator == initiator && c && c->IsStreamed() == streamed) return i;
    }
    return nullptr;
}

gcCinematicInstance* gcCinematicInstance::FindPlayingCinematic(const gcCinematic* cinematic,
                                                                const cHandle& initiator) {
    // An initiator that resolves to nothing acts as a wildcard, whether the handle is empty or its
    // object is gone.
    const bool any = !initiator.Resolves();
    for (gcCinematicInstance* i = s_pFirstActive; i; i = i->GetNextActive())
        if (i->GetCinematic() == cinematic && (any || i->m_initiator == initiator)) return i;
    return nullptr;
}

// --- Voice-overs and text -------------------------------------------------------------------

eSound* gcCinematicInstance::GetCurVOSound() const {
    if (eSound* sound = m_vo2D.Get()) return sound;
    if (m_nSpeakerSoundSlot < 0) return nullptr;
    const gcEntity* speaker = dcast<gcEntity*>(m_speaker.Get());
    return speaker ? speaker->GetSound(m_nSpeakerSoundSlot) : nullptr;
}

// With the manager flag set but no map, the event's own speaker is used. A relationship that leads
// nowhere gives null instead of the entity it started from, and PlayVoiceOver then plays in 2D.
gcEntity* gcCinematicInstance::FindSpeaker(const gcCinematicEvent& e) {
    gcMap* map = gcMap::s_pMap;
    gcEntity* speaker = e.m_bSpeakerIsManager && map ? map->GetManagerEntity().Get() : e.m_speaker.Get();
    if (speaker && e.m_speakerRelationship.IsValid(0))
        speaker = dcast<gcEntity*>(speaker->GetRelationship(e.m_speakerRelationship));
    return speaker;
}

int gcCinematicInstance::EvaluateSoundSlot(const gcCinematicEvent& e, gcEntity* speaker) const {
    const gcEventParams params(speaker, nullptr, nullptr);
    gcEventStackData record(m_fParameter);
    gcEvent::gcStack frame(params, record, gcEvent::gcStack::GetCurEvent());
    // The range test is negated so that NaN, which fails both comparisons, is refused too; casting
    // such a value to int is undefined. For example 2.9 gives slot 2 and -0.5 gives slot 0, while
    // 3e9 gives INT_MIN.
    const float slot = e.m_soundSlot.Evaluate();
    // Truncated toward zero; what no integer holds names no slot.
    if (!(slot >= -2147483648.0f && slot < 2147483648.0f)) return INT_MIN;
    return static_cast<int>(slot);
}

void gcCinematicInstance::PlayVoiceOver(int index) {
    gcCinematic* cinematic = GetCinematic();
    const gcCinematicEvent* e = cinematic ? cinematic->GetEvent(index) : nullptr;
    if (!e) return;
    eSoundEffect* effect = e->m_soundEffect.Get();
    // Text alone stays until the next event's time: shown at 1000 with the next event at 4000, it
    // is cleared by the step that reaches 4000. After the last event the end is set to the present
    // time, so no extra time is added. Without a text, m_voEnd is left alone.
    if (!effect || CinematicRestoringCapture()) {
        if (UpdateText(e)) {
            const gcCinematicEvent* following = cinematic->GetEvent(index + 1);
            m_voEnd = following ? following->m_time : m_time;
        }
        return;
    }
    // A first guess that keeps the play alive until the sound starts; OnSoundEvent moves it later
    // if need be.
    m_voEnd = AddTicks(m_time, effect->GetLengthEstimate());

    if (gcStreamedCinematic::IsFullscreenPlaying()) effect->QueryStreamedStatus();
    // The callback is shared by all sounds, so the request itself carries this instance and the
    // event index, which OnSoundEvent receives as its data and event arguments. It must be set
    // before the sound is played.
    eSound::s_pNotify1 = &gcCinematicInstance::OnSoundEvent;
    eSound::ePlayInfo request(cHandleT<eSoundEffect>(effect), 0);
    request.pNotifyData = this;
    request.nNotifyData = index;

    gcEntity* speaker = FindSpeaker(*e);
    m_speaker = cHandle(speaker);
    if (speaker && !e->m_bPlay2D) {
        m_nSpeakerSoundSlot = EvaluateSoundSlot(*e, speaker);
        if (e->m_bAttachToSpeaker) request.hNotify = cHandle(speaker);
        speaker->PlaySound(m_nSpeakerSoundSlot, request);
        m_vo2D = eSound2DHandle();
    } else {
        // Slot and speaker are reset here, just as the 2D handle is in the other branch, so that
        // GetCurVOSound does not pick up an earlier voice-over.
        m_vo2D = eSound::Play2D(request);
        m_nSpeakerSoundSlot = -1;
        m_speaker = cHandle();
    }
    ApplyGameEvent(gcGame::kOnCinematicVOStarted, m_speaker.Get(), 0.0f);
}

void gcCinematicInstance::StopVoiceOver() {
    eSound* sound = GetCurVOSound();
    if (!sound) return;
    sound->Stop(true);
    // Raised before the reset below, because m_speaker is the event's participant. With no current
    // sound the method has already returned, so a silent play raises no ended event.
    ApplyGameEvent(gcGame::kOnCinematicVOEnded, m_speaker.Get(), 0.0f);
    m_vo2D = eSound2DHandle();
    m_nSpeakerSoundSlot = -1;
    m_speaker = cHandle();
}

void gcCinematicInstance::OnSoundEvent(eSound::eEventType type, eSound* sound, const eSoundTrackData*, void* data,
                                       int event, int) {
    if (type != eSound::kEventStarted || !data) return;
    gcCinematicInstance* self = static_cast<gcCinematicInstance*>(data);
    const eSoundEffect* effect = sound ? sound->GetSoundEffect() : nullptr;
    if (effect) {
        const int end = AddTicks(self->m_time, effect->GetLengthEstimate());
        // The end is only ever moved later. An effect of length 2000 requested at 1000 gives 3000;
        // if the sound starts at 1200, the end becomes 3200.
        if (end > self->m_voEnd) self->m_voEnd = end;
    }
    gcCinematic* cinematic = self->GetCinematic();
    self->UpdateText(cinematic ? cinematic->GetEvent(event) : nullptr);
}

// Null clears the boxes that are open without opening any. True means the event has a subtitle
// string, even when no box could show it; PlayVoiceOver relies on that to time a text that has no
// sound.
bool gcCinematicInstance::UpdateText(const gcCinematicEvent* e) {
    gcCinematic* cinematic = GetCinematic();
    if (!e) {
        const StringPair none;
        if (cBase* d = gcCinematicUIHooks::FindDialog(m_pUI, m_textBox)) gcCinematicUIHooks::SetText(d, m_textBox, none);
        if (cBase* d = gcCinematicUIHooks::FindDialog(m_pUI, m_speakerBox))
            gcCinematicUIHooks::SetText(d, m_speakerBox, none);
        m_currentText.Empty();
        return false;
    }
    const StringPair text = e->GetDisplayText(nullptr);
    const gcString* string = text.GetSubObject(0);
    // An event without a text leaves the subtitle of the one before it on screen.
    if (!string) return false;
    m_currentText = text;
    // The box is chosen at the first subtitle and kept until CloseDialogs empties it, so a chained
    // cinematic chooses again.
    if (m_textBox.IsEmpty() && cinematic) m_textBox = cinematic->GetVOTextBox();
    cBase* dialog = nullptr;
    if (gcCinematicUIHooks::Template(m_textBox)) {
        dialog = gcCinematicUIHooks::FindDialog(m_pUI, m_textBox);
        if (!dialog) dialog = gcCinematicUIHooks::OpenDialog(m_pUI, m_textBox, m_initiator.Get());
        gcCinematicUIHooks::SetText(dialog, m_textBox, text);
    }
    if (m_speakerBox.IsEmpty() && cinematic) m_speakerBox = cinematic->GetVOSpeakerTextBox();
    // The speaker's name is the string linked first to the subtitle.
    const StringPair& speakerName = string->GetFirstLink();
    if (!gcCinematicUIHooks::Template(m_speakerBox) || !speakerName.GetSubObject(0)) return true;
    cBase* speakerDialog = dialog;
    // When both boxes belong to one template, the dialog found above holds the speaker's name as
    // well; otherwise it needs a dialog of its own.
    if (!dialog || m_speakerBox.GetHandle() != m_textBox.GetHandle()) {
        speakerDialog = gcCinematicUIHooks::FindDialog(m_pUI, m_speakerBox);
        if (!speakerDialog) speakerDialog = gcCinematicUIHooks::OpenDialog(m_pUI, m_speakerBox, m_initiator.Get());
    }
    gcCinematicUIHooks::SetText(speakerDialog, m_speakerBox, speakerName);
    return true;
}

void gcCinematicInstance::CloseDialogs() {
    if (!m_textBox.IsEmpty()) gcCinematicUIHooks::CloseDialog(gcCinematicUIHooks::FindDialog(m_pUI, m_textBox));
    // Two boxes of one template share a dialog, which must be closed once. The comparison needs
    // m_textBox, so both are emptied afterwards.
    if (!m_speakerBox.IsEmpty() && m_speakerBox.GetHandle() != m_textBox.GetHandle())
        gcCinematicUIHooks::CloseDialog(gcCinematicUIHooks::FindDialog(m_pUI, m_speakerBox));
    m_textBox.Empty();
    m_speakerBox.Empty();
}

// --- Game events ----------------------------------------------------------------------------

void gcCinematicInstance::OnCinematicEvent(gcCinematicEventType kind) {
    gcGame* game = gcGame::s_pGame;
    gcMap* map = gcMap::s_pMap;
    gcCinematic* cinematic = GetCinematic();
    const gcEventParams params(m_initiator.Get(), nullptr, nullptr);
    const gcEventStackData stack(m_fParameter);
    auto apply = [&](gcGame::gcGameEvent which) {
        if (game) game->GetEvent(which).Apply(params, stack);
    };
    // Streamed cinematics take their chain state from the map, the others from m_chainedCinematic.
    if (cinematic && cinematic->IsStreamed()) {
        const bool chained = map && map->IsStreamedCinematicChained();
        switch (kind) {
        case kStarted:
            apply(chained ? gcGame::kOnStreamedCinematicChained : gcGame::kOnStreamedCinematicStarted);
            if (chained) {
                m_bChainedStart = true;
            } else if (map && map->GetFlag(gcMap::kFlagCinematicFullscreen)) {
                map->SetFlag(gcMap::kFlagFullscreenCinematicPlaying, true);
                // The other players' characters hold still while it covers the screen.
                for (int p = 1; p < gcPlayer::kMaxPlayers; ++p)
                    if (const gcPlayer* player = gcPlayer::Get(p))
                        if (gcEntity* e = player->GetEntity().Get()) e->Activate(false, true);
            }
            break;
        case kEnding:
            if (!chained) apply(gcGame::kOnStreamedCinematicEnding);
            break;
        case kEnded: {
            // Read ahead of the end events, since their actions may change the map's flags.
            const bool fullscreen = map && map->GetFlag(gcMap::kFlagCinematicFullscreen);
            // Lowered before the end events, so their actions already see no streamed cinematic in
            // progress. When chained, the flags stay up for the one that follows.
            if (!chained && map)
                map->SetFlag(gcMap::kFlagCinematicLoadStarted | gcMap::kFlagCinematicInProgress |
                                 gcMap::kFlagFullscreenCinematicPlaying,
                             false);
            if (!chained) {
                apply(gcGame::kOnStreamedCinematicEnded);
                cinematic->GetEndedEvent().Apply(params, stack);
            }
            if (!chained && fullscreen) {
                gcNetGameHooks::SendCinematicEnded();
                gcNetGameHooks::SendLoadedStateToAll(true);
                gcEntity::OnFullscreenCinematicEnded();
            }
            eInput::ResetIdleTime();
            break;
        }
        }
        return;
    }
    // At the start this is true just for a play that Stop began from a chain, because the handle
    // is still set then.
    const bool chained = m_chainedCinematic.Get() != nullptr;
    switch (kind) {
    case kStarted:
        apply(chained ? gcGame::kOnCinematicChained : gcGame::kOnCinematicStarted);
        if (chained) {
            // Used up now; if it stayed set, the next Stop would play the same cinematic again.
            m_chainedCinematic = cHandleT<gcCinematic>();
            m_chainedInitiator = cHandle();
            m_bChainedStart = true;
        }
        break;
    case kEnding:
        if (!chained) apply(gcGame::kOnCinematicEnding);
        break;
    case kEnded:
        // A chain goes on: neither end event is the play's end yet.
        if (!chained) {
            apply(gcGame::kOnCinematicEnded);
            if (cinematic) cinematic->GetEndedEvent().Apply(params, stack);
        }
        eInput::ResetIdleTime();
        break;
    }
}

// --- Movie overlay --------------------------------------------------------------------------

void gcCinematicInstance::SetUI(gcUI* ui) {
    m_pUI = ui;
    if (ui && ui != gcCinematicUIHooks::DefaultUI() && gcCinematicUIHooks::s_takeDefaultViewport)
        gcCinematicUIHooks::s_takeDefaultViewport(ui);
}

void gcCinematicInstance::UpdateUI(cTimeValue dt) {
    if (m_pUI && gcCinematicUIHooks::s_updateUI) gcCinematicUIHooks::s_updateUI(m_pUI, dt);
}

void gcCinematicInstance::DrawUI(eDrawContext& dc) const {
    if (m_pUI && gcCinematicUIHooks::s_drawUI) gcCinematicUIHooks::s_drawUI(m_pUI, dc);
}

void gcCinematicInstance::HandleStreamedCinematicDelete() {
    // Searches by address instead of through the owner, because a chain may have given the
    // instance another owner. After Stop has done this, the destructor's call finds no slot left.
    for (int slot = 0; slot < gcStreamedCinematic::kNumSlots; ++slot) {
        gcStreamedCinematic* streamed = gcStreamedCinematic::Get(slot);
        if (streamed && streamed->GetInstance() == this) {
            streamed->SetInstance(nullptr);
            streamed->NeedsDelete();
        }
    }
}

// --- Stream form ----------------------------------------------------------------------------

void gcCinematicInstance::Write(cOutStream& out) const {
    // Fields carry no tags, so any change of order or width here must be made in Read too. Ring
    // links, the interface and the stopping and destroyed flags are not saved.
    out.Write(m_initiator);
    out.Write(m_fParameter, false);
    out.Write(m_time);
    out.Write(m_voEnd);
    out.Write(m_nNextEvent, 32, false);
    m_currentText.Write(out);
    out.Write(m_speaker);
    out.Write(m_nSpeakerSoundSlot, 32, false);
    m_vo2D.Write(out);
    m_textBox.Write(out);
    m_speakerBox.Write(out);
    out.Write(m_chainedCinematic);
    out.Write(m_chainedInitiator);
    out.Write(m_fChainedParameter, false);
    out.Write(m_bFullscreen);
}

namespace {
const cType* InstanceUITemplateType() { return cType::GetTypeFromId(gcGame::kUITemplateTypeId); }
}  // namespace

void gcCinematicInstance::Read(cInStream& in) {
    in.Read(m_initiator);
    in.Read(m_fParameter, false);
    in.Read(m_time);
    in.Read(m_voEnd);
    int next = 0;
    in.Read(next, 32, false);
    const gcCinematic* cinematic = GetCinematic();
    // With 3 events, a stored 3 is valid and means all have run, while 7 or -1 also become 3. The
    // scratch instance has no cinematic, so its count is 0.
    const int count = cinematic ? cinematic->GetNumEvents() : 0;
    // Outside bytes: an index past the events ends the play with its voice-over.
    m_nNextEvent = next >= 0 && next <= count ? next : count;
    m_currentText.Read(in);
    in.Read(m_speaker);
    in.Read(m_nSpeakerSoundSlot, 32, false);
    m_vo2D.Read(in);
    m_textBox.ReadAs(in, InstanceUITemplateType());
    m_speakerBox.ReadAs(in, InstanceUITemplateType());
    m_chainedCinematic.Read(in);
    in.Read(m_chainedInitiator);
    in.Read(m_fChainedParameter, false);
    in.Read(m_bFullscreen);
    if (!cIsFinite(m_fParameter)) m_fParameter = 0.0f;
    if (!cIsFinite(m_fChainedParameter)) m_fChainedParameter = 0.0f;
}

void gcCinematicInstance::MemCardReplicate(gcReplicationVisitor& visitor) {
    if (visitor.IsWriteOp()) {
        cOutStream* out = visitor.GetOutStream();
        if (!out) return;
        // Each entry is a true marker, the external flag, a handle and the instance's fields; a
        // lone false closes the list.
        for (gcCinematicInstance* i = s_pFirstActive; i; i = i->GetNextActive()) {
            gcCinematic* c = i->GetCinematic();
            if (!c || c->IsStreamed()) continue;
            out->Write(true);
            // The embedded cinematic is saved through its wrapper's handle, and the reader reaches
            // it again with GetCinematic.
            if (gcExternalCinematic* ext = dcast<gcExternalCinematic*>(c->GetOwner())) {
                out->Write(true);
                out->Write(cHandle(ext));
            } else {
                out->Write(false);
                out->Write(cHandle(c));
            }
            i->Write(*out);
        }
        out->Write(false);
        return;
    }
    cInStream* in = visitor.GetInStream();
    if (!in) return;
    // Must come before StopAll: Stop and Play test IsEventEnabled, and loading a game should not
    // raise their start and end events.
    gcEventDisable quiet;
    StopAll(true);
    // A scratch instance takes the saved form of a cinematic that is gone, so that
    // the rest of the stream still reads in step.
    gcCinematicInstance scratch(nullptr);
    for (;;) {
        bool more = false;
        in->Read(more);
        // A stream that runs out ends the loop like the closing false does.
        if (!more || in->IsUnderflow()) break;
        bool external = false;
        in->Read(external);
        cHandle handle;
        in->Read(handle);
        gcCinematic* cinematic = nullptr;
        if (external) {
            if (gcExternalCinematic* ext = dcast<gcExternalCinematic*>(handle.Get())) cinematic = &ext->GetCinematic();
        } else {
            cinematic = dcast<gcCinematic*>(handle.Get());
        }
        gcCinematicInstance* instance = cinematic ? cinematic->CreateDynamicInstance() : nullptr;
        if (!instance) {
            scratch.Read(*in);
            continue;
        }
        // Play comes first because it links the instance and zeroes its clock and event index;
        // Read then puts the saved values over them. The other way round, the saved position would
        // be lost.
        instance->Play(cHandle(), 0.0f, false);
        instance->Read(*in);
    }
}
