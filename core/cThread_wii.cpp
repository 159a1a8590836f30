// Worker threads over OS threads. A counting semaphore carries each Start to the
// worker, so a Start that lands while the worker is finishing its previous job is
// never lost; the running flag is an atomic hand-over signal that stays set while
// any started job has not completed.
#include "core/cThread.h"

#include <new>

#include "core/cMem.h"

cThreadBase* cThreadBase::s_pFirst = nullptr;
unsigned int cThread::s_nPrimaryThreadId = 0;

namespace {
unsigned int IdOf(const OSThread* t) { return t->id; }
}

cThreadBase::cThreadBase(unsigned int flags) : m_flags(flags) {
    if (!s_pFirst) {
        s_pFirst = this;
        m_pNext = m_pPrev = this;
    } else {
        m_pNext = s_pFirst;
        m_pPrev = s_pFirst->m_pPrev;
        m_pPrev->m_pNext = this;
        s_pFirst->m_pPrev = this;
    }
}

cThreadBase::~cThreadBase() {
    if (m_pNext == this) {
        s_pFirst = nullptr;
    } else {
        m_pPrev->m_pNext = m_pNext;
        m_pNext->m_pPrev = m_pPrev;
        if (s_pFirst == this) s_pFirst = m_pNext;
    }
}

cThreadBase* cThreadBase::FindThread(unsigned int id) {
    cThreadBase* t = s_pFirst;
    if (!t) return nullptr;
    do {
        if (t->GetThreadId() == id) return t;
        t = t->m_pNext;
    } while (t != s_pFirst);
    return nullptr;
}

void cThreadBase::SetRunning(bool running) {
    if (running)
        m_flags.fetch_or(kRunning, std::memory_order_acq_rel);
    else
        m_flags.fetch_and(~kRunning, std::memory_order_release);
}

bool cThreadBase::IsRunning() const { return (m_flags.load(std::memory_order_acquire) & kRunning) != 0; }

void cThreadBase::MarkEnded() {
    SetEnded();
    SetRunning(false);
}

bool cThreadBase::HasEnded() const { return (m_flags.load(std::memory_order_acquire) & kEnded) != 0; }

int cThread::MapPriority(int priority) {
    switch (priority) {
        case kLow: return 31;
        case kHigh: return 1;
        default: return 15;
    }
}

cThread::cThread(int, cThreadPriority priority, unsigned int stackBytes, void* stackMemory, unsigned int flags)
    : cThreadBase(flags) {
    if (stackBytes == 0) stackBytes = 0x10000;
    m_stackBytes = stackBytes;
    m_pStack = stackMemory ? stackMemory : cPlatformMalloc(stackBytes, 16, true, "Thread");
    OSInitSemaphore(&m_wake, 0);
    void* top = static_cast<char*>(m_pStack) + stackBytes;
    // Joinable, not detached: Close must outwait the worker's last touch of this
    // object, which comes after it clears the running flag.
    m_priority = priority;
    if (OSCreateThread(&m_thread, ThreadFunc, this, top, stackBytes, MapPriority(priority), 0))
        m_pThreadId = &m_thread;
}

bool cThread::Reopen() {
    if (!HasEnded()) return m_pThreadId != nullptr;
    // The old thread is gone once joined; only then may its stack serve the new one.
    if (m_pThreadId) OSJoinThread(&m_thread, nullptr);
    m_pThreadId = nullptr;
    m_bResumed = false;
    m_bExitRequested.store(false, std::memory_order_relaxed);
    m_bLeft = false;
    OSInitSemaphore(&m_wake, 0);
    {
        cLockRef guard(m_startLock, true);
        m_pending = 0;
        m_flags.fetch_and(~(kEnded | kRunning), std::memory_order_release);
    }
    void* top = static_cast<char*>(m_pStack) + m_stackBytes;
    // A fresh record: the old one lets go of its ended host thread.
    m_thread.~OSThread();
    new (&m_thread) OSThread;
    if (!OSCreateThread(&m_thread, ThreadFunc, this, top, m_stackBytes, MapPriority(m_priority), 0)) return false;
    m_pThreadId = &m_thread;
    return true;
}

void cThread::MarkEnded() {
    // Under the start lock: a Start that has not yet seen the end either lands
    // before it (and is cleared with it) or sees it and starts nothing. Otherwise a
    // Start could set the running flag after the thread had gone, and every waiter
    // would wait for ever.
    cLockRef guard(m_startLock, true);
    m_pending = 0;
    cThreadBase::MarkEnded();
}

cThread::~cThread() {
    Close();
    cPlatformFree(m_pStack, true, "Thread");
}

unsigned int cThread::GetThreadId() const { return m_pThreadId ? IdOf(m_pThreadId) : 0; }

void cThread::Start() {
    // A thread that ended through Exit would never clear its running flag again.
    if (!m_pThreadId || HasEnded()) return;
    {
        cLockRef guard(m_startLock, true);
        // A worker that has already left on the exit request never clears the flag.
        if (HasEnded() || m_bLeft) return;
        ++m_pending;
        SetRunning(true);
    }
    OSCheckActiveThreads();
    OSSignalSemaphore(&m_wake);
    if (!m_bResumed) {
        m_bResumed = true;
        OSResumeThread(&m_thread);
    }
}

void cThread::WaitForFinish() {
    while (IsRunning()) Yield();
}

void cThread::Close() {
    if (!m_pThreadId) return;
    if (!HasEnded()) {
        m_bExitRequested.store(true, std::memory_order_release);
        Start();
        WaitForFinish();
    }
    // The worker still releases its lock after the running flag drops (and a
    // thread leaving through Exit still writes its flags): only its end means it
    // is done with this object, which the owner may free as soon as we return.
    OSJoinThread(&m_thread, nullptr);
    m_pThreadId = nullptr;
}

void* cThread::ThreadFunc(void* arg) {
    cThread* self = static_cast<cThread*>(arg);
    for (;;) {
        OSWaitSemaphore(&self->m_wake);
        if (self->m_bExitRequested.load(std::memory_order_acquire)) break;
        self->Run();
        self->OnCompleted();
        cLockRef guard(self->m_startLock, true);
        if (--self->m_pending == 0) self->SetRunning(false);
    }
    // Under the start lock, as for MarkEnded: a wake left over from earlier jobs can
    // bring the worker here before Close's own start, which must then start nothing.
    cLockRef guard(self->m_startLock, true);
    self->m_bLeft = true;
    self->m_pending = 0;
    self->SetRunning(false);
    return nullptr;
}

void cThread::Exit() {
    cThreadBase* t = FindThread(GetCurrentThreadId());
    if (t) t->MarkEnded();
    OSExitThread(nullptr);
}

unsigned int cThread::GetCurrentThreadId() { return IdOf(OSGetCurrentThread()); }

bool cThread::InPrimary() { return GetCurrentThreadId() == s_nPrimaryThreadId; }

void cThread::Yield() {
    OSThread* self = OSGetCurrentThread();
    OSPriority previous = OSGetThreadPriority(self);
    OSSetThreadPriority(self, 31);
    OSYieldThread();
    OSSetThreadPriority(self, previous);
}
