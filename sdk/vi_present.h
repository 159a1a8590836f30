// What the display stand-in does with a frame it shows: keeps it in RGB for the
// host, writes every Nth one as a PNG (ENGINE_FRAME_DUMP=folder[,N]) and shows it
// in a window (ENGINE_WINDOW, by default when there is a display). Internal to the
// stand-in.
#pragma once
#include "sdk/types.h"

namespace vipresent {

// Called at the VIFlush that shows a new frame buffer (frame `number`, counted
// from 1): `xfb` holds `lines` lines of `stride` pixels, two bytes each, of which
// the first `width` are shown; a black display shows black. The buffer is read
// when the frame is looked at: dumped, shown in the window, or asked for by the host.
void Show(const void* xfb, u32 width, u32 lines, u32 stride, bool black, u32 number);

// Re-reads ENGINE_FRAME_DUMP and ENGINE_WINDOW; forgets the last frame.
void Reset();

}  // namespace vipresent
