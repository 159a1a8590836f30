// Drawing threads of the graphics-processor stand-in. With ENGINE_GX_THREADS = 1
// (the default), or when no core is idle, everything is drawn at once on the
// calling thread. With more, primitives are queued after set-up with the draw
// state they use, and the threads draw each batch in order, strips of the frame
// buffer taken by whichever thread is free (the caller too, while it waits), so
// each pixel sees the primitives in the order one thread would draw them, with
// the same values.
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

// Threads that find no idle core only wait for one and hold up the rest: the
// pool looks now and then at how many threads of other programs are runnable
// and draws with no more helpers than there are idle cores, on the caller alone
// when there is none. Tests that must see the threads draw switch this off.
void SetDrawThreadsFollowLoad(bool on);
// The helpers to draw with: at most `threads`, and no more than the cores left
// idle by `othersRunnable` threads of other programs and the caller itself.
int HelpersWithRoom(int threads, int cpus, int othersRunnable);
// True when primitives are drawn at once on the calling thread (one thread, or
// no idle core); false when they are queued.
bool DrawingAlone();
// Set once DrawingAlone has found a single drawing thread, until their number
// changes: it is true then without a look at the load, and a primitive's draw
// need not call it.
extern bool g_drawingOneThread;
inline bool DrawingAloneNow() { return g_drawingOneThread || DrawingAlone(); }
// Tests: counts the runnable threads with `probe` instead of the system's load
// file, at every look (null: the system's again).
void SetDrawThreadsLoadProbe(int (*probe)());

// Queues a primitive with its draw state (kept once for all the primitives of a draw).
void QueuePrim(const DrawSetup& s, const Prim& p);

// Set by the first primitive queued or job started, cleared once all of them are
// drawn: while clear, FinishDrawing costs a test, so that the processor's direct
// pixel access (a call per pixel) can call it every time.
extern bool g_drawingInHand;
void FinishDrawingInHand();

// Room for n (at most kQueueRoom) primitives at the end of the queue, drawn with s
// (their `state` is to be set to `state`), and for their frame-buffer rows: they
// are set up in place, by the caller or by a RunPieces job, each with the rows
// [y0, y1) it may touch (y0 >= y1: it draws nothing). KeepQueued then takes the n
// of them in groups of `group` (the last may be short), given the rows each group
// touches together: the caller reads no more of what the threads wrote than that.
// Nothing else reaches the queue in between.
constexpr u32 kQueueRoom = 8192;
struct QueuedRows {
    int y0, y1;
};
Prim* ReserveQueued(const DrawSetup& s, u32 n, u32& state, QueuedRows*& rows);
void KeepQueued(u32 n, u32 group, const QueuedRows* groupRows);

// Calls job(a, b) over pieces of `step` that together make [0, n), on the drawing
// threads when there are helpers, after the batch they draw (if any); returns when
// all are done. What is being queued stays queued: the job must not touch the
// frame buffer.
void RunPieces(int n, int step, const std::function<void(int, int)>& job);

// Draws everything queued and waits for it: called before anything else reads or
// writes the frame buffer.
inline void FinishDrawing() {
    if (g_drawingInHand) FinishDrawingInHand();
}

// Hands what is queued to the threads when they are idle, without waiting: called
// before a long stretch of work on the caller alone (decoding a long primitive).
void StartDrawing();

// Calls job(y0, y1) over rows of the frame buffer that together make [y0, y1),
// on the drawing threads when there are several; returns when all are done.
void RunRows(int y0, int y1, const std::function<void(int, int)>& job);

}  // namespace gxsw
