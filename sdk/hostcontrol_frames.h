// Host-side frame observer for tests: a function called with each frame the video
// stand-in presents, so a test can act in step with the frames (feed a controller
// from a script, look at a picture) without polling.
// Engine code never includes this header.
#pragma once
#include "sdk/types.h"

namespace host {

// `frame` is the display's count of presented frames (1 for the first since the
// video stand-in was reset); `black` whether the display was blacked out.
typedef void (*FrameObserver)(u32 frame, bool black, void* user);

// Installs the observer (one at a time; null removes it). Called on the thread that
// presents, after the frame is shown and before the power-after-frames count. Once
// this returns, the previous observer is not running and is never called again
// (an observer may also remove or replace itself from inside its call).
void SetFrameObserver(FrameObserver observer, void* user);

// Called by the video stand-in for each presented frame.
void NotifyFrameObserver(u32 frame, bool black);

}  // namespace host
