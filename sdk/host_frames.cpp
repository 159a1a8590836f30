// The tests' frame observer: one function and its context, called under a lock so
// that removing it waits for a call in progress.
#include <mutex>

#include "sdk/hostcontrol_frames.h"

namespace {

struct FrameObserverSlot {
    // Recursive: the observer may remove or replace itself from inside its call.
    std::recursive_mutex lock;
    host::FrameObserver function = nullptr;
    void* user = nullptr;
};

FrameObserverSlot& Slot() {
    static FrameObserverSlot s;
    return s;
}

}  // namespace

namespace host {

void SetFrameObserver(FrameObserver observer, void* user) {
    FrameObserverSlot& o = Slot();
    std::lock_guard<std::recursive_mutex> guard(o.lock);
    o.function = observer;
    o.user = user;
}

void NotifyFrameObserver(u32 frame, bool black) {
    FrameObserverSlot& o = Slot();
    std::lock_guard<std::recursive_mutex> guard(o.lock);
    if (o.function) o.function(frame, black, o.user);
}

}  // namespace host
