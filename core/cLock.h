// Platform mutex and the scoped holder that locks only when asked, so that an
// allocator pays for locking only while it is marked thread-safe.
#pragma once
#include "sdk/os.h"

class cLock {
public:
    cLock() { OSInitMutex(&m_mutex); }
    ~cLock() {}
    cLock(const cLock&) = delete;
    cLock& operator=(const cLock&) = delete;

    void Lock() const { OSLockMutex(&m_mutex); }
    void Unlock() const { OSUnlockMutex(&m_mutex); }

private:
    mutable OSMutex m_mutex;
};

class cLockRef {
public:
    cLockRef(const cLock& lock, bool take) : m_lock(&lock), m_taken(take) {
        if (take) lock.Lock();
    }
    ~cLockRef() {
        if (m_taken) m_lock->Unlock();
    }
    cLockRef(const cLockRef&) = delete;
    cLockRef& operator=(const cLockRef&) = delete;

private:
    const cLock* m_lock;
    bool m_taken;
};
