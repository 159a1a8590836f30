// Drawing threads of the graphics-processor stand-in. With ENGINE_GX_THREADS = 1
// (the default) everything is drawn at once on the calling thread. With more,
// primitives are queued after set-up with the draw state they use, and the
// threads draw each batch in order, strips of the frame buffer taken by whichever
// thread is free (the caller too, while it waits), so each pixel sees the
// primitives in the order one thread would draw them, with the same values.
#pragma once
#include <functional>

#include "sdk/types.h"

namespace gxsw {

struct DrawSetup;
struct Prim;

// The number of drawing threads; SetDrawThreads changes it (tests, benchmarks),
// after drawing what is queued.
int DrawThreads();
void SetDrawThreads(int n);

// Queues a primitive with its draw state (kept once for all the primitives of a draw).
void QueuePrim(const DrawSetup& s, const Prim& p);

// Set by the first primitive queued or job started, cleared once all of them are
// drawn: while clear, FinishDrawing costs a test, so that the processor's direct
// pixel access (a call per pixel) can call it every time.
extern bool g_drawingInHand;
void FinishDrawingInHand();

// Draws everything queued and waits for it: called before anything else reads or
// writes the frame buffer.
inline void FinishDrawing() {
    if (g_drawingInHand) FinishDrawingInHand();
}

// Calls job(y0, y1) over rows of the frame buffer that together make [y0, y1),
// on the drawing threads when there are several; returns when all are done.
void RunRows(int y0, int y1, const std::function<void(int, int)>& job);

}  // namespace gxsw
