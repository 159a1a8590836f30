// The system dialog's setup, show and completion on the main thread.
#include "ui/gcSystemUI.h"

#include "script/gcEvent.h"

// Carries one system dialog from setup to answer across two threads. SetupUIOptions stores the
// request and must come before Show, which runs the shown event and starts the thread. Complete
// records the results and raises m_bCompleted, and a later Update on the main thread takes that
// flag and runs the hidden event.
gcSystemUI gcSystemUI::s_instance;

gcSystemUI::gcSystemUI() : cThread(0, kNormal, 2048, nullptr, 0) {}

gcSystemUI::~gcSystemUI() {
    // A box still up at the end is closed, so its thread is not left waiting.
    CloseDialog();
    WaitForFinish();
}

void gcSystemUI::SetupUIOptions(gcUIType type, int user, int optionCount, const gcEvent* shown, const gcEvent* hidden,
                                cHandle subject) {
    m_type = type;
    m_nUser = user;
    m_pShownEvent = shown;
    m_pHiddenEvent = hidden;
    m_subject = subject;
    int lo = 0, hi = 0;
    GetMinMaxOptions(&lo, &hi);
    if (optionCount < lo) optionCount = lo;
    if (optionCount > hi) optionCount = hi;
    m_nOptions = optionCount;
}

void gcSystemUI::Show() {
    // The previous run is over before its members are used again.
    WaitForFinish();
    if (const gcEvent* shown = m_pShownEvent) {
        m_pShownEvent = nullptr;
        shown->Apply(gcEventParams(m_subject.Get(), nullptr, nullptr), gcEventStackData());
    }
    m_bShown = true;
    Start();
}

void gcSystemUI::Update() {
    PlatformUpdate();
    if (!m_bCompleted.load(std::memory_order_acquire)) return;
    m_bCompleted.store(false, std::memory_order_relaxed);
    m_bFinished = true;
    if (const gcEvent* hidden = m_pHiddenEvent) {
        // Cleared before the event runs, so it fires once and an event that sets up the next
        // dialog keeps its new pointer.
        m_pHiddenEvent = nullptr;
        gcEventStackData stack(static_cast<float>(m_nFirstResult), static_cast<float>(m_nSecondResult),
                               static_cast<float>(m_nUser));
        hidden->Apply(gcEventParams(m_subject.Get(), nullptr, nullptr), stack);
    }
}

void gcSystemUI::Abandon() {
    CloseDialog();
    WaitForFinish();
    // The flag is dropped only after the thread has ended, since a completion raised while closing
    // would otherwise survive into the next Update.
    m_bCompleted.store(false, std::memory_order_relaxed);
    m_pShownEvent = nullptr;
    m_pHiddenEvent = nullptr;
    m_subject = cHandle();
    Release();
}

void gcSystemUI::Complete(int first) { Complete(first, m_nSecondResult); }

void gcSystemUI::Complete(int first, int second) {
    m_nFirstResult = first;
    m_nSecondResult = second;
    // The results are plain fields; the release store, paired with Update's acquire load, makes
    // them visible before the flag.
    m_bCompleted.store(true, std::memory_order_release);
}
