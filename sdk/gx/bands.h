// Drawing threads of the graphics-processor stand-in: ENGINE_GX_THREADS threads
// (default 1) share the rows of the frame buffer in bands of even height, so that
// 2 x 2 quads never straddle two bands and every band draws exactly the pixels one
// thread would.
#pragma once
#include <functional>

#include "sdk/types.h"

namespace gxsw {

// Calls draw(y0, y1) over bands that together cover rows [y0, y1); on one thread
// when only one is configured or the work is small.
void RunBands(int y0, int y1, u32 work, const std::function<void(int, int)>& draw);

// The number of drawing threads; SetDrawThreads changes it (tests, benchmarks).
int DrawThreads();
void SetDrawThreads(int n);

}  // namespace gxsw
