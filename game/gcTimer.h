// Timers: placed objects that count game time and run script events.
// Registered here with their groups so that data sets hold them and selectors find
// them; scripts start and stop them. The block, the running list and the ticking
// with its update and completion events come with the timer's data.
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
    };

    explicit gcTimer(cBase* owner)
        : cObject(owner), m_startEvent(this, "OnStarted"), m_stopEvent(this, "OnStopped") {}
    // The object part, the events, the flags and both times.
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                         unsigned int options) override;

    // Start (only where this machine serves the game): the elapsed time first goes
    // back to 0 when reset is set; a timer that is not running yet starts and runs
    // "OnStarted" for itself with the elapsed and the whole time in seconds as
    // parameters 0 and 1. Stop: a running timer runs "OnStopped" and stops.
    void Activate(bool start, bool reset);
    bool IsActive() const { return (m_nFlags & kRunning) != 0; }
    bool GetFlag(unsigned int bits) const { return (m_nFlags & bits) != 0; }

    gcEvent& GetStartEvent() { return m_startEvent; }
    gcEvent& GetStopEvent() { return m_stopEvent; }
    cTimeValue GetElapsed() const { return m_elapsed; }
    void SetElapsed(cTimeValue elapsed) { m_elapsed = elapsed; }
    cTimeValue GetDuration() const { return m_duration; }
    void SetDuration(cTimeValue duration) { m_duration = duration; }

private:
    gcEvent m_startEvent;
    gcEvent m_stopEvent;
    unsigned int m_nFlags = 0;
    cTimeValue m_elapsed;
    cTimeValue m_duration;
};

class gcTimerGroup : public cGroupT<gcTimer> {
    cDECLARE_TYPE(gcTimerGroup)
    explicit gcTimerGroup(cBase* owner) : cGroupT<gcTimer>(owner) {}
};
