// OS alarms of the console SDK: one-shot and periodic timers on the OS clock whose
// handlers run in interrupt context. The stand-in fires them from a host timer
// thread as OSGetTime passes their times; tests may fire them themselves.
#pragma once
#include "sdk/os.h"

// What the interrupted code was doing; the stand-in records only the thread.
struct OSContext {
    u32 threadId = 0;
};

struct OSAlarm;
typedef void (*OSAlarmHandler)(OSAlarm* alarm, OSContext* context);

struct OSAlarm {
    OSAlarmHandler handler = nullptr;
    u32 tag = 0;
    OSTime fire = 0;    // the next time it goes off
    OSTime period = 0;  // 0 for a one-shot alarm
    OSTime start = 0;
    BOOL armed = FALSE;
    OSAlarm* next = nullptr;  // the stand-in's list of armed alarms
};

// Readies a record; an alarm that is armed is cancelled first.
void OSCreateAlarm(OSAlarm* alarm);
// Goes off once, `ticks` from now.
void OSSetAlarm(OSAlarm* alarm, OSTime ticks, OSAlarmHandler handler);
// Goes off at `start` and every `period` ticks after it (a start in the past goes
// off at once). Setting an armed alarm again replaces its times and handler.
void OSSetPeriodicAlarm(OSAlarm* alarm, OSTime start, OSTime period, OSAlarmHandler handler);
// Nothing happens for an alarm that is not armed.
void OSCancelAlarm(OSAlarm* alarm);
