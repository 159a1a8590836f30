// Interrupt masking as one process-wide lock that a thread holds while it has
// interrupts disabled; handlers run holding it.
#include "sdk/os_interrupt.h"

#include <mutex>

#include "sdk/hostcontrol_ai.h"
#include "sdk/os.h"

namespace {

std::mutex& Lock() {
    static std::mutex* m = new std::mutex;  // never destroyed: handlers may run during exit
    return *m;
}

thread_local bool t_disabled = false;
// Inside a handler the lock stays held whatever the handler enables: on the
// console no thread runs until the handler returns.
thread_local bool t_inHandler = false;

}  // namespace

BOOL OSDisableInterrupts() {
    if (t_disabled) return FALSE;
    if (!t_inHandler) Lock().lock();
    t_disabled = true;
    return TRUE;
}

BOOL OSEnableInterrupts() {
    if (!t_disabled) return TRUE;
    t_disabled = false;
    if (!t_inHandler) Lock().unlock();
    return FALSE;
}

BOOL OSRestoreInterrupts(BOOL level) {
    return level ? OSEnableInterrupts() : OSDisableInterrupts();
}

namespace host {

void RunInterruptHandler(void (*handler)()) {
    if (t_inHandler) {  // a nested interrupt on the same context
        handler();
        return;
    }
    if (t_disabled) OSPanic(__FILE__, __LINE__, "interrupt handler run from a thread with interrupts disabled\n");
    std::lock_guard<std::mutex> guard(Lock());
    bool wasDisabled = t_disabled;
    t_inHandler = true;
    t_disabled = true;
    handler();
    t_inHandler = false;
    t_disabled = wasDisabled;
}

}  // namespace host
