// OS library of the console SDK, as the engine calls it: arenas, threads,
// mutexes, semaphores, time and debug output. Implemented on host threads.
#pragma once
#include "sdk/types.h"
#include <pthread.h>

// --- Start-up and arenas -------------------------------------------------------
void OSInit();
void* OSGetMEM1ArenaLo();
void* OSGetMEM1ArenaHi();
void* OSGetMEM2ArenaLo();
void* OSGetMEM2ArenaHi();
void OSSetMEM1ArenaLo(void* lo);
void OSSetMEM2ArenaLo(void* lo);

// --- Time ------------------------------------------------------------------------
typedef s64 OSTime;
typedef u32 OSTick;
// The console's timer runs at a quarter of the 243 MHz bus clock.
constexpr s64 OS_TIMER_CLOCK = 243000000 / 4;
OSTime OSGetTime();

// --- Debug output and fatal stop ---------------------------------------------------
void OSReport(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void OSPanic(const char* file, int line, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// --- Threads ---------------------------------------------------------------------
typedef s32 OSPriority;
constexpr OSPriority OS_PRIORITY_MIN = 31;  // lowest
constexpr OSPriority OS_PRIORITY_MAX = 0;   // highest
constexpr u16 OS_THREAD_ATTR_DETACH = 0x0001;

struct OSHostThread;  // host side of a thread record (sdk internal)

struct OSThread {
    OSPriority priority = 16;
    OSPriority basePriority = 16;
    u16 attr = 0;
    s32 suspend = 0;           // suspend count; the thread runs while it is 0
    void* stackBase = nullptr; // top end of the stack given at creation
    u32 stackSize = 0;
    u32 id = 1;                // host: unique per created thread; 1 is the main thread
    OSHostThread* host = nullptr;

    OSThread() = default;
    OSThread(const OSThread&) = delete;
    OSThread& operator=(const OSThread&) = delete;
    ~OSThread();
};

BOOL OSCreateThread(OSThread* thread, void* (*func)(void*), void* param, void* stack,
                    u32 stackSize, OSPriority priority, u16 attr);
s32 OSResumeThread(OSThread* thread);
s32 OSSuspendThread(OSThread* thread);
[[noreturn]] void OSExitThread(void* value);
// Waits until a thread created without the detach attribute has ended and gives
// what it returned; FALSE for a detached thread or one already joined.
BOOL OSJoinThread(OSThread* thread, void** value);
void OSYieldThread();
OSThread* OSGetCurrentThread();
OSPriority OSGetThreadPriority(OSThread* thread);
BOOL OSSetThreadPriority(OSThread* thread, OSPriority priority);
s32 OSCheckActiveThreads();

// --- Mutexes (recursive: the owner may lock again) ---------------------------------
struct OSMutex {
    pthread_mutex_t host;
    // How deep the owner holds it (0: free), so that the unthrottled clock can see
    // that a thread waiting for it is about to run.
    int depth = 0;
};
void OSInitMutex(OSMutex* mutex);
void OSLockMutex(OSMutex* mutex);
void OSUnlockMutex(OSMutex* mutex);
BOOL OSTryLockMutex(OSMutex* mutex);

// --- Counting semaphores -------------------------------------------------------------
struct OSHostSemaphore;
struct OSSemaphore {
    OSHostSemaphore* host = nullptr;
    OSSemaphore() = default;
    OSSemaphore(const OSSemaphore&) = delete;
    OSSemaphore& operator=(const OSSemaphore&) = delete;
    ~OSSemaphore();
};
void OSInitSemaphore(OSSemaphore* sem, s32 count);
s32 OSWaitSemaphore(OSSemaphore* sem);
s32 OSTryWaitSemaphore(OSSemaphore* sem);
s32 OSSignalSemaphore(OSSemaphore* sem);
s32 OSGetSemaphoreCount(OSSemaphore* sem);

// --- Addresses and the save region ------------------------------------------------
// Physical addresses, as the audio and graphics hardware take them: MEM1 from 0,
// MEM2 from 0x10000000. Host memory outside the two banks (the host heap of
// sanitizer builds, a test's own buffers) is given addresses from 0x20000000 up
// in 4 MB pieces, neighbouring pieces kept neighbours where they can be.
constexpr u32 OS_PHYSICAL_MEM2 = 0x10000000u;
constexpr u32 OS_PHYSICAL_HOST = 0x20000000u;
constexpr u32 OS_PHYSICAL_END = 0x80000000u;
// The cached (CPU) address of a physical address; null for one nothing maps.
void* OSPhysicalToCached(u32 physical);
// The physical address of a cached address; a null pointer gives 0.
u32 OSCachedToPhysical(const void* cached);
// Declares the range kept in memory across a restart.
void OSSetSaveRegion(void* start, void* end);
void OSGetSaveRegion(void** start, void** end);
