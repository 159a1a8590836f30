// Timers: placed objects that count game time and run script events when they start,
// each frame they run, when they stop and when their time has passed. Running timers
// sit in one fixed list that the map's update walks once a frame.
#pragma once
#include "core/cGroup.h"
#include "core/cObject.h"
#include "core/cTimeValue.h"
#include "script/gcEvent.h"

class gcTimer : public cObject {
    cDECLARE_TYPE(gcTimer)

    enum gcFlags : unsigned int {
        kRunning = 0x1,
        kRepeats = 0x2,
        kStartsWithWorld = 0x4,
        kListed = 0x8,
        kDataFlags = kRepeats | kStartsWithWorld,
    };
    static constexpr int kMaxActiveTimers = 200;

    explicit gcTimer(cBase* owner);
    // A timer deleted while listed (its pool cleaned, its batch dropped) leaves the list.
    ~gcTimer() override;

    // Version 1 only; of the stored flags only the data bits are kept.
    bool Read(cFile& file, cMemPool* pool) override;
    // The object part, the events, the flags and both times.
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                         unsigned int options) override;

    // Start (only where this machine serves the game): the elapsed time first goes
    // back to 0 when reset is set; the timer is listed (not when the list is full,
    // and then it does not start); a timer not running yet starts and runs
    // "OnStarted" for itself with the elapsed and the whole time in seconds as
    // parameters 0 and 1. Stop: a running timer runs "OnStopped" and stops; it stays
    // listed until the next removal pass.
    void Activate(bool start, bool reset);
    bool IsActive() const { return (m_nFlags & kRunning) != 0; }
    bool GetFlag(unsigned int bits) const { return (m_nFlags & bits) != 0; }
    unsigned int GetFlags() const { return m_nFlags; }
    void SetDataFlags(unsigned int bits) { m_nFlags = (m_nFlags & ~kDataFlags) | (bits & kDataFlags); }

    // Every listed running timer steps, in list order; then stopped ones leave.
    static void UpdateAll(cTimeValue dt);
    // One step: completion only once the elapsed time is strictly past the duration.
    void Update(cTimeValue dt);
    // Stops every listed timer held in the pool's memory, then removes stopped ones.
    static void DeactivateAll(const cMemPool* pool);
    // Stopped timers leave the list; the last one fills each hole.
    static void RemoveAllInactive();

    gcEvent& GetStartEvent() { return m_startEvent; }
    gcEvent& GetUpdateEvent() { return m_updateEvent; }
    gcEvent& GetStopEvent() { return m_stopEvent; }
    gcEvent& GetCompletionEvent() { return m_completionEvent; }
    cTimeValue GetElapsed() const { return m_elapsed; }
    void SetElapsed(cTimeValue elapsed) { m_elapsed = elapsed; }
    cTimeValue GetDuration() const { return m_duration; }
    void SetDuration(cTimeValue duration) { m_duration = duration; }

    static gcTimer* s_pActiveTimers[kMaxActiveTimers];
    static int s_nActiveTimers;

private:
    gcEvent m_startEvent;
    gcEvent m_updateEvent;
    gcEvent m_stopEvent;
    gcEvent m_completionEvent;
    unsigned int m_nFlags = 0;
    cTimeValue m_elapsed;
    cTimeValue m_duration;
};

class gcTimerGroup : public cGroupT<gcTimer> {
    cDECLARE_TYPE(gcTimerGroup)
    explicit gcTimerGroup(cBase* owner) : cGroupT<gcTimer>(owner) {}
};
