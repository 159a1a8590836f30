// Host-side controls of the SDK stand-in, for tests and the host shell.
// Engine code never includes this header.
#pragma once
#include "sdk/os.h"
#include <string>

namespace host {

// Sizes of the two memory banks of the console.
constexpr u32 kMem1Size = 24u * 1024 * 1024;
constexpr u32 kMem2Size = 64u * 1024 * 1024;

// Bounds of the fixed host blocks that stand for MEM1 and MEM2.
void* Mem1Begin();
void* Mem1End();
void* Mem2Begin();
void* Mem2End();

// Whether a thread created with OSCreateThread has returned from its entry
// function or called OSExitThread.
bool ThreadFinished(const OSThread* thread);
// With the clock on retraces: OS threads of lower priority than the main thread that
// it woke and that wait for it to wait, yield or pass a retrace before they go on.
int ThreadsWaitingForMain();

// Text written by OSReport since the last call (tests capture it here rather than
// from standard output). Capture starts on the first call.
std::string TakeReportLog();

}  // namespace host
