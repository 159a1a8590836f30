// Copies out of the embedded frame buffer: the display copy into an external frame
// buffer (two bytes a pixel, luminance and shared colour differences) and texture
// copies in the tiled formats; both read through the vertical filter and the copy
// clamp, and may clear the source afterwards.
#pragma once
#include "sdk/types.h"

namespace gxsw {

// The display copy steps through the source in yStep / 256 lines per line written.
void CopyDisplay(void* dest, bool clear, u32 yStep);
void CopyTexture(void* dest, bool clear);

// Fills the rectangle with the copy-clear colour and depth, each only where its
// update is switched on.
void ClearRect(u32 left, u32 top, u32 width, u32 height);

}  // namespace gxsw
