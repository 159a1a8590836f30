// Disc file handles: sequential reads through two 32 KB windows filled ahead
// asynchronously, with the chunked LZF container unpacked underneath.
#pragma once
#include <atomic>

#include "core/cLock.h"
#include "core/cStr.h"
#include "sdk/dvd.h"

class cDynamicMemPool;

// Every handle's buffers and chunk tables come from here (core/cCoreInit.cpp).
extern cDynamicMemPool g_fileBuffersPool;

// The thin layer over the drive: open, close, prioritised reads, the ring of open
// handles the completion callback searches, and buffer memory.
class cFileHandlePlatform {
public:
    static constexpr int kReadPriority = 2;

    cFileHandlePlatform();
    ~cFileHandlePlatform();
    cFileHandlePlatform(const cFileHandlePlatform&) = delete;
    cFileHandlePlatform& operator=(const cFileHandlePlatform&) = delete;

    // '\' is taken as '/'; a path longer than 255 characters is not opened.
    bool Open(const char* path, bool);
    // Waits for the outstanding read first. Closing a closed handle does nothing.
    void Close();
    // Reads `length` bytes rounded up to 32 at `position` into `dst`, which must be
    // 32-byte aligned with room for the rounded length. Waits for this handle's
    // outstanding read first: a file carries one command at a time.
    unsigned int Read(void* dst, unsigned int position, unsigned int length, bool async);
    static void ReadCallback(s32 result, DVDFileInfo* fileInfo);
    // Polls until this handle's read has finished; on the primary thread the disc
    // status is checked meanwhile, so a disc error is shown during the wait.
    void WaitAsync();

    static char* AllocBuffer(unsigned int size);
    static unsigned int* AllocSeekTable(unsigned int count);
    static void FreeBuffer(char* buffer);
    static void FreeSeekTable(unsigned int* table);

    bool IsPlatformOpen() const { return m_bOpen; }
    bool IsBusy() const { return m_bBusy.load(std::memory_order_acquire); }
    unsigned int GetPlatformLength() const { return m_fileInfo.length; }

    // First handle of the ring of open handles, null when none is open. Read and
    // changed only under GetOpenFileListLock().
    static cFileHandlePlatform* s_pOpenFileList;
    static cLock& GetOpenFileListLock();
    // The next handle in the ring; other threads' Open and Close change it.
    cFileHandlePlatform* GetNextOpen() const { return m_pNext; }

protected:
    DVDFileInfo m_fileInfo;
    std::atomic<bool> m_bBusy{false};  // cleared by the completion callback
    bool m_bOpen = false;  // the owning thread's own view: the links belong to the ring
    cFileHandlePlatform* m_pPrev = nullptr;
    cFileHandlePlatform* m_pNext = nullptr;
};

class cFileHandle : public cFileHandlePlatform {
public:
    static constexpr unsigned int kBufferSize = 0x8000;
    static constexpr unsigned int kEmpty = 0xFFFFFFFFu;

    enum eFlags : unsigned int {
        kCompressOnClose = 0x1,
        kSwapOnCompress = 0x2,
        kDoubleBuffered = 0x400,
        kCompressed = 0x10000,
        kReading = 0x40000,
        kWriting = 0x80000,
    };

    static constexpr unsigned int kContainerMagic0 = 0x2FA9C056u;
    static constexpr unsigned int kContainerMagic1 = 0xCD332E57u;
    // The chunk table of the largest container opened (512 MB unpacked) is 64 KB:
    // a larger claim is taken as damage rather than drain the buffer pool.
    static constexpr unsigned int kMaxContainerSize = 0x20000000u;

    cFileHandle();
    ~cFileHandle();

    // kDoubleBuffered asks for the read-ahead windows. False when the file is not
    // on the disc or is a container whose header or chunk table is damaged.
    bool Open(const char* path, unsigned int flags);
    // Files cannot be created or appended on this platform: the names are kept
    // and the answer is false.
    bool Create(const char* path, unsigned int flags);
    bool Append(const char* path);
    void Close();

    // Up to `count` bytes from the current position, cut at the end; answers the
    // bytes delivered, fewer than asked only when a container chunk is damaged.
    unsigned int Read(void* dst, unsigned int count);
    // Advances the position and stores nothing.
    unsigned int Write(const void* src, unsigned int count);

    unsigned int GetCurrentPos() const;
    void SetCurrentPos(unsigned int position);
    unsigned int GetSize() const { return m_nSize; }
    unsigned int GetRawSize() const { return m_nRawSize; }
    unsigned int GetFlags() const { return m_nFlags; }
    unsigned int GetChunkCount() const { return m_nChunkCount; }
    // File position of buffer 0 or 1's window, or the unpacked position of the
    // chunk in buffer 2; kEmpty when the buffer holds nothing.
    unsigned int GetBufferPos(int index) const { return m_bufferPos[index]; }
    int GetCurrentBuffer() const { return m_nCurrentBuffer; }
    const char* GetName() const { return m_name; }

    bool IsOpen() const { return (m_nFlags & (kReading | kWriting)) != 0; }
    bool IsWriting() const { return (m_nFlags & kWriting) != 0; }
    bool IsCompressed() const { return (m_nFlags & kCompressed) != 0; }
    bool IsDoubleBuffered() const { return (m_nFlags & kDoubleBuffered) != 0; }

private:
    bool CheckCompressed();
    unsigned int ReadUncompressed(void* dst, unsigned int count);
    unsigned int ReadCompressed(void* dst, unsigned int count);
    bool DecompressBuffer(unsigned int position);
    unsigned int ReadSync(void* dst, unsigned int count);
    unsigned int ReadDoubleBuffered(void* dst, unsigned int count);
    void Reset(unsigned int position, bool wait);
    void FillBuffer(int index);
    void NextBuffer();
    void SetCurrentPosUncompressed(unsigned int position);
    bool InWindow(int index, unsigned int position) const;

    unsigned int m_nSize = 0;
    unsigned int m_nRawSize = 0;
    unsigned int m_nFlags = 0;
    unsigned int m_nChunkCount = 0;
    unsigned int* m_pChunkTable = nullptr;  // host order, bit 31 marks a raw chunk
    char* m_buffers[3] = {nullptr, nullptr, nullptr};
    unsigned int m_bufferPos[3] = {kEmpty, kEmpty, kEmpty};
    unsigned int m_nPosition = 0;
    int m_nCurrentBuffer = 0;
    unsigned int m_nChunkOffset = 0;
    // Unpacked start of the chunk the position lies in; the chunk is loaded when
    // buffer 2's position equals it (a position past the end, or on a damaged
    // chunk, has none).
    unsigned int m_nChunkStart = 0;
    cStr m_name;
    cStr m_destName;
};
