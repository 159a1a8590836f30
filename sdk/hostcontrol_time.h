// Host-side control of the OS clock and alarm stand-ins: tests move OSGetTime
// forward at once instead of waiting, hold it still, and fire alarms themselves.
// Engine code never includes this header.
#pragma once
#include "sdk/os.h"

namespace host {

// Moves the OS clock forward by `ticks` (OS_TIMER_CLOCK a second) at once; it runs
// on in real time from there. A negative amount is refused: the clock never goes back.
void AdvanceClock(OSTime ticks);
// The total the clock has been moved forward since the program started.
OSTime ClockAdvance();
// While frozen the clock moves only by AdvanceClock; thawed, it runs on with the
// host clock again (jumping forward by the time it stood still).
void SetClockFrozen(bool frozen);

// On retraces (what ENGINE_UNTHROTTLED=1 chooses, through the retrace clock): the
// clock stands still between retraces and each retrace an unthrottled wait counts
// moves it on by one field period, so a program that does not wait for real time
// still sees the time a paced run would. Off, it runs on the host clock again from
// where it stood (never going back).
void SetClockOnRetraces(bool on);
bool ClockOnRetraces();
// One retrace passed, `halfTicks` halves of a timer tick long (a field period);
// nothing while the clock is not on retraces.
void PassRetrace(u64 halfTicks);
// With the clock on retraces: waits until every other OS thread has blocked (in a
// wait not yet over), ended or yielded again since the call (it has seen the time a
// retrace just set and waits on for something else) and the disc drive has nothing
// left to do; again while a round of that gave the drive new reads, threads back
// from a yield held until the next round. A thread that has not settled after two
// seconds of processor time in a round (or twenty of the clock's, waiting in a way
// the stand-in does not see) is passed over until it is seen again; the rounds go on
// however long they take, up to a fixed number.
void SettleThreads();

// While manual, the timer thread fires no alarm; RunDueAlarms does instead. Turning
// manual on returns after any alarm handler the thread was running has finished.
void SetAlarmManualStepping(bool manual);
// Runs, as interrupt handlers on the calling thread (which must not have interrupts
// disabled), every alarm whose time the clock has passed, a periodic alarm once
// for each of its periods passed; answers how many handlers ran.
int RunDueAlarms();
// Disarms every alarm and turns manual stepping off.
void ResetAlarms();

}  // namespace host
