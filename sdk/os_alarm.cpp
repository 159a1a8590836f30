// OS alarm stand-in: the armed alarms form a list guarded by the interrupt lock, so
// a handler never runs while a thread is changing them. A host timer thread wakes
// when the next alarm is due (at least every millisecond, so that a clock moved
// forward by a test is noticed) and runs the due handlers as one interrupt.
#include "sdk/os_alarm.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <thread>

#include "sdk/hostcontrol_ai.h"
#include "sdk/hostcontrol_time.h"
#include "sdk/os_interrupt.h"

namespace {

constexpr OSTime kNever = std::numeric_limits<OSTime>::max();
// A periodic alarm that fell further behind than this (a clock moved forward by an
// hour, a suspended process) goes off once for the latest period, not for each.
constexpr OSTime kMaxBacklogPeriods = 1000;
// A handler that keeps re-arming itself in the past must not hold the interrupt forever.
constexpr int kMaxFiresPerPass = 100000;

// Guarded by the interrupt lock.
OSAlarm* g_first = nullptr;
// Handlers run by the calling thread's last pass.
thread_local int t_fired = 0;

std::atomic<OSTime> g_nextDue{kNever};
std::atomic<bool> g_manual{false};

// Never destroyed: the timer thread may still wait on them while the program exits.
struct Wake {
    std::mutex lock;
    std::condition_variable changed;
    bool threadStarted = false;  // under lock
};
Wake& W() {
    static Wake* w = new Wake;
    return *w;
}

void Unlink(OSAlarm* alarm) {
    for (OSAlarm** p = &g_first; *p; p = &(*p)->next) {
        if (*p == alarm) {
            *p = alarm->next;
            break;
        }
    }
    alarm->next = nullptr;
    alarm->armed = FALSE;
}

OSTime EarliestFire() {
    OSTime t = kNever;
    for (OSAlarm* a = g_first; a; a = a->next)
        if (a->fire < t) t = a->fire;
    return t;
}

// With interrupts disabled: fires what is due, earliest first, and notes when the
// next alarm is due.
void FireDue() {
    OSContext context;
    context.threadId = OSGetCurrentThread()->id;
    int fired = 0;
    while (fired < kMaxFiresPerPass) {
        const OSTime now = OSGetTime();
        OSAlarm* due = nullptr;
        for (OSAlarm* a = g_first; a; a = a->next)
            if (a->fire <= now && (!due || a->fire < due->fire)) due = a;
        if (!due) break;
        OSAlarmHandler handler = due->handler;
        if (due->period > 0) {
            if ((now - due->fire) / due->period > kMaxBacklogPeriods) due->fire = now - (now - due->fire) % due->period;
            due->fire += due->period;
        } else {
            Unlink(due);
        }
        ++fired;
        if (handler) handler(due, &context);
    }
    t_fired = fired;
    g_nextDue.store(EarliestFire(), std::memory_order_release);
}

void FireDueFromTimer() {
    // Checked inside the interrupt: once SetAlarmManualStepping(true) has passed the
    // interrupt lock, the timer fires nothing more.
    if (!g_manual.load(std::memory_order_acquire)) FireDue();
}

void TimerLoop() {
    Wake& w = W();
    std::unique_lock<std::mutex> guard(w.lock);
    for (;;) {
        w.changed.wait(guard, [] {
            return !g_manual.load(std::memory_order_acquire) && g_nextDue.load(std::memory_order_acquire) != kNever;
        });
        guard.unlock();
        host::RunInterruptHandler(FireDueFromTimer);
        guard.lock();
        const OSTime next = g_nextDue.load(std::memory_order_acquire);
        if (next == kNever) continue;
        OSTime wait = next - OSGetTime();
        const OSTime cap = OS_TIMER_CLOCK / 1000;
        if (wait <= 0) continue;
        if (wait > cap) wait = cap;
        w.changed.wait_for(guard, std::chrono::nanoseconds(wait * 4000 / 243));
    }
}

// After the list changed: the timer thread recomputes its wait.
void Changed() {
    Wake& w = W();
    std::lock_guard<std::mutex> guard(w.lock);
    if (!w.threadStarted) {
        w.threadStarted = true;
        std::thread(TimerLoop).detach();
    }
    w.changed.notify_all();
}

void Arm(OSAlarm* alarm, OSTime fire, OSTime period, OSTime start, OSAlarmHandler handler) {
    BOOL level = OSDisableInterrupts();
    if (alarm->armed) Unlink(alarm);
    alarm->handler = handler;
    alarm->fire = fire;
    alarm->period = period > 0 ? period : 0;
    alarm->start = start;
    alarm->armed = TRUE;
    alarm->next = g_first;
    g_first = alarm;
    g_nextDue.store(EarliestFire(), std::memory_order_release);
    OSRestoreInterrupts(level);
    Changed();
}

}  // namespace

void OSCreateAlarm(OSAlarm* alarm) {
    OSCancelAlarm(alarm);
    alarm->handler = nullptr;
    alarm->tag = 0;
    alarm->fire = alarm->period = alarm->start = 0;
}

void OSSetAlarm(OSAlarm* alarm, OSTime ticks, OSAlarmHandler handler) {
    const OSTime now = OSGetTime();
    Arm(alarm, now + (ticks > 0 ? ticks : 0), 0, now, handler);
}

void OSSetPeriodicAlarm(OSAlarm* alarm, OSTime start, OSTime period, OSAlarmHandler handler) {
    if (period <= 0) OSPanic(__FILE__, __LINE__, "OSSetPeriodicAlarm: period %lld\n", static_cast<long long>(period));
    Arm(alarm, start, period, start, handler);
}

void OSCancelAlarm(OSAlarm* alarm) {
    BOOL level = OSDisableInterrupts();
    if (alarm->armed) Unlink(alarm);
    g_nextDue.store(EarliestFire(), std::memory_order_release);
    OSRestoreInterrupts(level);
}

namespace host {

void SetAlarmManualStepping(bool manual) {
    {
        Wake& w = W();
        std::lock_guard<std::mutex> guard(w.lock);
        g_manual.store(manual, std::memory_order_release);
        w.changed.notify_all();
    }
    // A pass the timer had already begun finishes before this returns.
    BOOL level = OSDisableInterrupts();
    OSRestoreInterrupts(level);
}

int RunDueAlarms() {
    RunInterruptHandler(FireDue);
    return t_fired;
}

void ResetAlarms() {
    BOOL level = OSDisableInterrupts();
    while (g_first) Unlink(g_first);
    g_nextDue.store(kNever, std::memory_order_release);
    OSRestoreInterrupts(level);
    SetAlarmManualStepping(false);
}

}  // namespace host
