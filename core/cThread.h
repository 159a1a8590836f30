// Worker threads that run one job per start, on stacks from the aux heap.
#pragma once
#include <atomic>

#include "core/cLock.h"
#include "sdk/os.h"

class cThreadBase {
public:
    enum cThreadPriority { kLow = 0, kNormal = 1, kHigh = 2 };
    static constexpr unsigned int kRunning = 0x1000;
    static constexpr unsigned int kEnded = 0x2000;  // the platform thread has ended (Exit)

    explicit cThreadBase(unsigned int flags);
    virtual unsigned int GetThreadId() const = 0;
    virtual void Start() = 0;
    virtual void WaitForFinish() = 0;
    virtual ~cThreadBase();
    virtual void Run() = 0;
    virtual void OnCompleted() {}

    static cThreadBase* FindThread(unsigned int id);
    void SetRunning(bool running);
    bool IsRunning() const;
    bool HasEnded() const;
    void SetEnded() { m_flags.fetch_or(kEnded, std::memory_order_release); }
    // Called on the thread itself as it leaves through Exit: marks it ended and no
    // longer running.
    virtual void MarkEnded();

    static cThreadBase* s_pFirst;

protected:
    // The running bit is the hand-over signal between starter, worker and waiter:
    // the worker clears it with release order, the waiter reads it with acquire.
    std::atomic<unsigned int> m_flags;
    cThreadBase* m_pPrev = nullptr;
    cThreadBase* m_pNext = nullptr;
};

class cThread : public cThreadBase {
public:
    cThread(int, cThreadPriority priority, unsigned int stackBytes, void* stackMemory, unsigned int flags);
    ~cThread() override;

    unsigned int GetThreadId() const override;
    void Start() override;
    void WaitForFinish() override;
    void Close();
    // A thread that left through Exit gets a fresh platform thread, so the owner can
    // start jobs on it again (a program run again in the same process); false when the
    // new thread cannot be made. Nothing happens to a thread that has not ended.
    bool Reopen();
    void MarkEnded() override;

    static void Exit();
    static unsigned int GetCurrentThreadId();
    static bool InPrimary();
    static void Yield();
    static int MapPriority(int priority);

    static unsigned int s_nPrimaryThreadId;

    const OSThread* GetPlatformThread() const { return &m_thread; }

private:
    static void* ThreadFunc(void* arg);

    OSThread* m_pThreadId = nullptr;  // null when creation failed
    OSThread m_thread;
    void* m_pStack = nullptr;
    unsigned int m_stackBytes = 0;
    std::atomic<bool> m_bExitRequested{false};
    bool m_bResumed = false;
    OSSemaphore m_wake;  // one count per Start: a start is never lost
    // Jobs started and not yet completed; the running flag is cleared only when
    // the last of them completes, so a waiter never returns while one is pending.
    cLock m_startLock;
    int m_pending = 0;
    bool m_bLeft = false;  // the worker left on the exit request (under the start lock)
    cThreadPriority m_priority = kNormal;
};
