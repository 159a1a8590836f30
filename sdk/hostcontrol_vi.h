// Host-side controls of the video-interface stand-in: the television the console
// is plugged into, the retrace clock, and what the display was given.
// The television format starts from ENGINE_TV_FORMAT ("ntsc", "pal", "eurgb60",
// "mpal"; NTSC when unset), the component cable from ENGINE_COMPONENT_CABLE=1, and
// the retrace clock runs on frames (unthrottled) when ENGINE_UNTHROTTLED=1.
// Engine code never includes this header.
#pragma once
#include <vector>

#include "sdk/gx.h"
#include "sdk/vi.h"

namespace host {

// Real time: retraces come at the television's field rate on the host clock and a
// wait blocks until the next one. Unthrottled: a wait returns at once and counts
// one retrace. Stepped: retraces come only from StepRetraces; a wait blocks until
// a step passes the count it began at. Frames (ENGINE_UNTHROTTLED=1): unthrottled,
// and the OS clock runs on the retraces counted, a field period each
// (host::SetClockOnRetraces); at each, the audio output plays the periods that time
// has come to and the threads that wait for the clock see it move, so the run is
// a paced run played faster.
enum class RetraceClock { kRealTime, kUnthrottled, kStepped, kFrames };

void SetRetraceClock(RetraceClock clock);
RetraceClock GetRetraceClock();
// Stepped clock: n more retraces happen now.
void StepRetraces(u32 n);
// Threads blocked in VIWaitForRetrace right now.
int RetraceWaiters();
// VIWaitForRetrace calls since the last reset.
u32 RetraceWaits();
// Retraces a second at the current display mode: 50 for a 50 Hz PAL mode (or a
// PAL television before any mode), else 59.94.
double FieldsPerSecond();

// The television and cable; the display's present scan mode (interlaced at start).
void SetTvFormat(u32 format);
void SetComponentCable(bool plugged);
void SetScanMode(u32 scan);

// What the display has been given, as of the last VIFlush.
bool VIInitialized();
bool VIBlack();
const GXRenderModeObj* VIDisplayMode();  // null before the first configured mode
void* VIShownFrameBuffer();
u32 VIFlushes();
u32 VIConfigures();
// Flushes that handed a new frame buffer to the display, and those of them that
// left the display black.
u32 VIFramesShown();
u32 VIFramesShownBlack();

// The frame the display shows since the last VIFlush that handed it a frame buffer,
// as RGB bytes read from its frame buffer now (black while blacked out); false
// before the first. Frames are also
// written as PNG files with ENGINE_FRAME_DUMP=folder[,N] (every Nth, named
// frame-<number>.png, numbered from 1) and shown in a window (ENGINE_WINDOW: 1, or
// unset or auto with a display).
bool VIPresentedFrame(std::vector<u8>* rgb, u32* width, u32* height);
// Whether the window is open and fills the screen (F11 in the window toggles it).
bool VIWindowFullscreen();

// Back to power-on: settings from the environment, nothing configured, display
// black, counters zero, dimming on.
void ResetVI();

}  // namespace host
