// Timers: the data block, copies, starting and stopping, and the running list the
// map's update steps.
#include "game/gcTimer.h"

#include "core/cMemAllocator.h"
#include "core/cMemPool.h"
#include "core/cReadBlock.h"
#include "core/cReferenceVisitor.h"
#include "game/gcNetGameHooks.h"
#include "script/gcNetAuthority.h"

// Counts game time for timers and runs their script events from one fixed list. Activate lists a
// timer and marks it running; UpdateAll steps the running ones and drops the stopped ones only
// afterwards. Running and listed are separate flags, so a stop leaves the list untouched during a
// walk. The list holds plain pointers, so a timer that is destroyed takes itself out.
cDEFINE_TYPE(gcTimer, cObject, 221, "Timer", "Timers", "tim", 4, 4);
cDEFINE_TYPE(gcTimerGroup, cGroup, 222, nullptr, nullptr, nullptr, 4, cGroup::GetGroupTypeFlags(gcTimer::Type()));

gcTimer* gcTimer::s_pActiveTimers[kMaxActiveTimers];
int gcTimer::s_nActiveTimers = 0;

gcTimer::gcTimer(cBase* owner)
    : cObject(owner),
      m_startEvent(this, "OnStarted"),
      m_updateEvent(this, "OnUpdated"),
      m_stopEvent(this, "OnStopped"),
      m_completionEvent(this, "OnCompleted") {}

gcTimer::~gcTimer() {
    if (!(m_nFlags & kListed)) return;
    for (int i = 0; i < s_nActiveTimers; ++i) {
        if (s_pActiveTimers[i] != this) continue;
        // The last entry fills the hole: deleting A from A, B, C leaves C, B and a null third
        // entry. If this is the last one, it is copied onto itself and then cleared.
        s_pActiveTimers[i] = s_pActiveTimers[--s_nActiveTimers];
        s_pActiveTimers[s_nActiveTimers] = nullptr;
        break;
    }
}

bool gcTimer::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 1);
    if (block.GetVersion() != 1 || !cObject::Read(file, pool)) {
        block.Skip();
        return false;
    }
    unsigned int flags = 0;
    block.Read(flags);
    // Running and listed are the list's own business: a stored one would keep the
    // timer from starting or from ever being listed.
    SetDataFlags(flags);
    int ticks = 0;
    block.Read(ticks);
    // Only the duration is stored, as a whole number of ticks; reading leaves the elapsed time
    // alone.
    m_duration = cTimeValue(ticks);
    block.Read(m_startEvent);
    block.Read(m_updateEvent);
    block.Read(m_stopEvent);
    block.Read(m_completionEvent);
    if (block.IsDamaged()) {
        block.Skip();
        return false;
    }
    return true;
}

void gcTimer::AssignCopy(const cBase* source) {
    const gcTimer* other = dcast<const gcTimer*>(source);
    if (!other || other == this) return;
    cObject::operator=(*other);
    m_startEvent = other->m_startEvent;
    m_updateEvent = other->m_updateEvent;
    m_stopEvent = other->m_stopEvent;
    m_completionEvent = other->m_completionEvent;
    // The copy is not in the list, whatever the source is.
    m_nFlags = other->m_nFlags & ~(kRunning | kListed);
    // The copy keeps the time already counted, so starting it without a reset goes on from there.
    m_elapsed = other->m_elapsed;
    m_duration = other->m_duration;
}

void gcTimer::VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                              unsigned int options) {
    cObject::VisitReferences(mask, from, callback, user, options);
    cVisitReference(&m_startEvent, mask, this, callback, user, options);
    cVisitReference(&m_updateEvent, mask, this, callback, user, options);
    cVisitReference(&m_stopEvent, mask, this, callback, user, options);
    cVisitReference(&m_completionEvent, mask, this, callback, user, options);
}

void gcTimer::Activate(bool start, bool reset) {
    // Stopping is handled before the server test, so it works on every machine.
    if (!start) {
        if (!IsActive()) return;
        // Runs before the flag is cleared, so scripts in this event still see the timer as active.
        m_stopEvent.Apply(gcEventParams(this, nullptr, nullptr), gcEventStackData());
        m_nFlags &= ~kRunning;
        return;
    }
    if (!gcNetAuthority::IsServer()) return;
    // This also applies to a timer already running: at 7 of 10 seconds it goes back to 0 without a
    // second "OnStarted".
    if (reset) m_elapsed = cTimeValue();
    // A timer stopped earlier in the same pass is still listed; the flag keeps it from being
    // entered twice.
    if (!(m_nFlags & kListed)) {
        if (s_nActiveTimers >= kMaxActiveTimers) return;
        s_pActiveTimers[s_nActiveTimers++] = this;
        m_nFlags |= kListed;
    }
    if (IsActive()) return;
    // Set before the event, so a script that stops the timer from "OnStarted" finds it active and
    // the stop holds.
    m_nFlags |= kRunning;
    m_startEvent.Apply(gcEventParams(this, nullptr, nullptr),
                       gcEventStackData(m_elapsed.GetSeconds(), m_duration.GetSeconds()));
}

void gcTimer::UpdateAll(cTimeValue dt) {
    // The count is read afresh at each turn, so a timer started by an event during the walk is
    // stepped in this same pass.
    for (int i = 0; i < s_nActiveTimers; ++i)
        if (s_pActiveTimers[i]->IsActive()) s_pActiveTimers[i]->Update(dt);
    RemoveAllInactive();
}

void gcTimer::Update(cTimeValue dt) {
    if (static_cast<int>(dt) == 0) return;
    m_elapsed += dt;
    const gcEventParams params(this, nullptr, nullptr);
    // With a duration of 100 ticks, an elapsed 100 still runs "OnUpdated" and 101 completes. A
    // repeating timer then counts from 0 again, without the excess tick.
    if (static_cast<int>(m_elapsed) > static_cast<int>(m_duration)) {
        if (m_nFlags & kRepeats)
            m_elapsed = cTimeValue();
        else
            Activate(false, false);
        // A timer that does not repeat has already stopped here, so "OnStopped" comes before
        // "OnCompleted", and a script may start it again from this event.
        m_completionEvent.Apply(params, gcEventStackData(0.0f, m_duration.GetSeconds()));
        return;
    }
    m_updateEvent.Apply(params, gcEventStackData(m_elapsed.GetSeconds(), m_duration.GetSeconds()));
}

void gcTimer::DeactivateAll(const cMemPool* pool) {
    const cMemAllocator* allocator = pool ? pool->GetAllocator() : nullptr;
    if (!allocator) return;
    for (int i = 0; i < s_nActiveTimers; ++i)
        if (allocator->Contains(s_pActiveTimers[i])) s_pActiveTimers[i]->Activate(false, false);
    RemoveAllInactive();
}

void gcTimer::RemoveAllInactive() {
    for (int i = 0; i < s_nActiveTimers;) {
        gcTimer* t = s_pActiveTimers[i];
        if (t->IsActive()) {
            ++i;
            continue;
        }
        t->m_nFlags &= ~kListed;
        // The index stays put, because the entry moved in here has not been tested yet.
        s_pActiveTimers[i] = s_pActiveTimers[--s_nActiveTimers];
        s_pActiveTimers[s_nActiveTimers] = nullptr;
    }
}
