// Platform half of the disc file handles: the DVD library calls, the ring of open
// handles that the completion callback searches, and buffer memory.
#include <cstring>

#include "core/cFileHandle.h"
#include "core/cAlign.h"
#include "core/cFileSystem.h"
#include "core/cMemPool.h"
#include "core/cThread.h"
#include "sdk/dvd.h"

cFileHandlePlatform* cFileHandlePlatform::s_pOpenFileList = nullptr;

cLock& cFileHandlePlatform::GetOpenFileListLock() {
    // Open and Close run on the main, loader and streamer threads while the
    // completion callback walks the ring on the drive's side.
    static cLock s_lock;
    return s_lock;
}

cFileHandlePlatform::cFileHandlePlatform() { memset(&m_fileInfo, 0, sizeof m_fileInfo); }

cFileHandlePlatform::~cFileHandlePlatform() { Close(); }

bool cFileHandlePlatform::Open(const char* path, bool) {
    if (IsPlatformOpen()) Close();
    if (!path) return false;
    size_t n = strlen(path);
    if (n > cStr::kMaxLength) return false;  // a cut path would name another file
    char name[cStr::kSize];
    memcpy(name, path, n + 1);
    cFileSystemReplaceChar(name, '\\', '/');
    if (!DVDOpen(name, &m_fileInfo)) return false;
    m_bBusy.store(false, std::memory_order_release);
    m_bOpen = true;

    cLockRef lock(GetOpenFileListLock(), true);
    if (!s_pOpenFileList) {
        s_pOpenFileList = this;
        m_pNext = m_pPrev = this;
    } else {
        // At the end of the ring, just before its first handle.
        m_pNext = s_pOpenFileList;
        m_pPrev = s_pOpenFileList->m_pPrev;
        m_pPrev->m_pNext = this;
        s_pOpenFileList->m_pPrev = this;
    }
    return true;
}

void cFileHandlePlatform::Close() {
    if (!IsPlatformOpen()) return;
    // Whatever the busy flag says: the drive must be done with our buffers.
    WaitAsync();
    DVDClose(&m_fileInfo);

    cLockRef lock(GetOpenFileListLock(), true);
    if (m_pNext == this) {
        s_pOpenFileList = nullptr;
    } else {
        m_pPrev->m_pNext = m_pNext;
        m_pNext->m_pPrev = m_pPrev;
        if (s_pOpenFileList == this) s_pOpenFileList = m_pNext;
    }
    m_pNext = m_pPrev = nullptr;
    m_bOpen = false;
    m_bBusy.store(false, std::memory_order_release);
}

unsigned int cFileHandlePlatform::Read(void* dst, unsigned int position, unsigned int length, bool async) {
    unsigned int rounded = cAlign32(length);
    if (!rounded || !IsPlatformOpen()) return 0;
    WaitAsync();
    if (async) {
        m_bBusy.store(true, std::memory_order_release);
        if (!DVDReadAsyncPrio(&m_fileInfo, dst, static_cast<s32>(rounded), static_cast<s32>(position), ReadCallback,
                              kReadPriority))
            m_bBusy.store(false, std::memory_order_release);
    } else {
        DVDReadPrio(&m_fileInfo, dst, static_cast<s32>(rounded), static_cast<s32>(position), kReadPriority);
    }
    return 0;
}

void cFileHandlePlatform::ReadCallback(s32, DVDFileInfo* fileInfo) {
    cLockRef lock(GetOpenFileListLock(), true);
    cFileHandlePlatform* h = s_pOpenFileList;
    if (!h) return;
    do {
        if (&h->m_fileInfo == fileInfo) {
            h->m_bBusy.store(false, std::memory_order_release);
            return;
        }
        h = h->m_pNext;
    } while (h != s_pOpenFileList);
}

void cFileHandlePlatform::WaitAsync() {
    for (;;) {
        s32 state = DVDGetCommandBlockStatus(&m_fileInfo.cb);
        if (state == DVD_STATE_END || state == DVD_STATE_CANCELED) return;
        if (cThread::InPrimary()) cFileSystem::CheckFileStatus();
        cThread::Yield();
    }
}

char* cFileHandlePlatform::AllocBuffer(unsigned int size) {
    return static_cast<char*>(g_fileBuffersPool.GetAllocator()->Malloc(size, 32, __FILE__, __LINE__));
}

unsigned int* cFileHandlePlatform::AllocSeekTable(unsigned int count) {
    // Rounded to whole transfer units, like every buffer the drive may fill.
    unsigned int bytes = cAlign32(count * 4);
    return static_cast<unsigned int*>(g_fileBuffersPool.GetAllocator()->Malloc(bytes, 32, __FILE__, __LINE__));
}

void cFileHandlePlatform::FreeBuffer(char* buffer) {
    if (buffer) cMemPool::FreeToOwner(buffer);
}

void cFileHandlePlatform::FreeSeekTable(unsigned int* table) {
    if (table) cMemPool::FreeToOwner(table);
}
