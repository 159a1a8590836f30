// Map frame time sums. The draw may run on the render thread while the main thread
// updates, so the sums are kept under a lock.
#include "game/gcFrameTimes.h"

#include "core/cLock.h"

namespace {

struct FrameSums {
    cLock lock;
    gcFrameTimes::gcFrameStat update;
    gcFrameTimes::gcFrameStat draw;
};

FrameSums& Sums() {
    static FrameSums s;
    return s;
}

void AddFrame(gcFrameTimes::gcFrameStat& stat, double seconds) {
    // Never a negative frame, whatever the clock does.
    if (!(seconds > 0.0)) seconds = 0.0;
    ++stat.frames;
    stat.total += seconds;
    if (seconds > stat.peak) stat.peak = seconds;
}

}  // namespace

void gcFrameTimes::AddUpdate(double seconds) {
    FrameSums& s = Sums();
    cLockRef guard(s.lock, true);
    AddFrame(s.update, seconds);
}

void gcFrameTimes::AddDraw(double seconds) {
    FrameSums& s = Sums();
    cLockRef guard(s.lock, true);
    AddFrame(s.draw, seconds);
}

gcFrameTimes::gcFrameStat gcFrameTimes::GetUpdate() {
    FrameSums& s = Sums();
    cLockRef guard(s.lock, true);
    return s.update;
}

gcFrameTimes::gcFrameStat gcFrameTimes::GetDraw() {
    FrameSums& s = Sums();
    cLockRef guard(s.lock, true);
    return s.draw;
}

void gcFrameTimes::Reset() {
    FrameSums& s = Sums();
    cLockRef guard(s.lock, true);
    s.update = gcFrameStat();
    s.draw = gcFrameStat();
}
