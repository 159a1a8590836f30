// Disc file handles: the read-ahead windows, the position rules, and the
// compressed container read chunk by chunk.
#include "core/cFileHandle.h"

#include <cstring>

#include "core/cApp.h"
#include "core/cEndian.h"
#include "core/cFileSystem.h"
#include "core/cLZF.h"
#include "core/cThread.h"

namespace {

// Bit 31 of a chunk table entry says the chunk is stored unpacked; the other 31 bits are its
// offset in the file.
constexpr unsigned int kRawChunk = 0x80000000u;
constexpr unsigned int kHeaderSize = 16;

inline unsigned int Min(unsigned int a, unsigned int b) { return a < b ? a : b; }

}  // namespace

cFileHandle::cFileHandle() {}

cFileHandle::~cFileHandle() {
    // The two halves can differ: a background read during the quit closes the platform half while
    // the flags still say open. Either one calls for the full Close, which also frees the buffers.
    if (IsOpen() || IsPlatformOpen()) Close();
}

bool cFileHandle::Open(const char* path, unsigned int flags) {
    if (IsOpen() || IsPlatformOpen()) Close();
    if (!cFileHandlePlatform::Open(path, (flags & kDoubleBuffered) != 0)) return false;
    // Sizes and flags come before Reset, since FillBuffer cuts its reads by the raw size. A
    // container replaces m_nSize later, in CheckCompressed.
    m_nSize = m_nRawSize = GetPlatformLength();
    m_nFlags = (flags & ~(kCompressed | kWriting)) | kReading;  // those two are the handle's to set
    if (flags & kDoubleBuffered) {
        m_buffers[0] = AllocBuffer(kBufferSize);
        m_buffers[1] = AllocBuffer(kBufferSize);
        // Both windows are empty at this point, so Reset loads the ones at 0 and 0x8000. A newly
        // opened file has no read to wait for.
        Reset(0, false);
    }
    m_name.Set("%s", path);
    m_destName.Set("%s", path);
    if (!CheckCompressed()) {
        Close();
        return false;
    }
    return true;
}

bool cFileHandle::Create(const char* path, unsigned int) {
    if (IsOpen() || IsPlatformOpen()) Close();
    m_name.Set("%s", path ? path : "");
    m_destName.Set("%s", path ? path : "");
    cBuildPath(path);
    return false;
}

bool cFileHandle::Append(const char* path) {
    if (IsOpen() || IsPlatformOpen()) Close();
    m_name.Set("%s", path ? path : "");
    m_destName.Set("%s", path ? path : "");
    return false;
}

void cFileHandle::Close() {
    // This comes first because it waits for the outstanding read, which may still be filling one
    // of the buffers freed below.
    cFileHandlePlatform::Close();
    if ((m_nFlags & kWriting) && (m_nFlags & kCompressOnClose))
        cFileSystem::Compress(m_name, m_destName, (m_nFlags & kSwapOnCompress) != 0, false);
    FreeSeekTable(m_pChunkTable);
    m_pChunkTable = nullptr;
    for (int i = 0; i < 3; ++i) {
        FreeBuffer(m_buffers[i]);
        m_buffers[i] = nullptr;
        // An empty mark keeps InWindow from matching the old file's data when the handle is opened
        // again.
        m_bufferPos[i] = kEmpty;
    }
    m_nFlags = 0;
    m_nChunkCount = 0;
    m_nPosition = 0;
    m_nCurrentBuffer = 0;
    m_nChunkOffset = 0;
    m_nChunkStart = 0;
    m_name.Set("%s", "");
    m_destName.Set("%s", "");
}

// --- Container -------------------------------------------------------------------------

bool cFileHandle::CheckCompressed() {
    // True means the file can be used, not that it is a container: anything without both magic
    // words is read as a plain file.
    if (m_nRawSize < 8) return true;
    unsigned char header[kHeaderSize];
    ReadUncompressed(header, 8);
    if (cGetU32BE(header) != kContainerMagic0 || cGetU32BE(header + 4) != kContainerMagic1) {
        // The eight bytes tested belong to a plain file's data, so the position goes back to the
        // start.
        SetCurrentPosUncompressed(0);
        return true;
    }

    // From here on every word is outside data: a table that does not fit the
    // size, runs backwards, leaves the file or holds a chunk too long for the
    // 32 KB buffers refuses the open.
    if (m_nRawSize < kHeaderSize) return false;
    ReadUncompressed(header + 8, 8);
    unsigned int size = cGetU32BE(header + 8);
    unsigned int count = cGetU32BE(header + 12);
    if (size > kMaxContainerSize) return false;
    // One entry per chunk, rounded up, plus a closing entry that gives the end of the last chunk.
    // For 100000 bytes that is 4 + 1 = 5. The size limit above keeps the sum from overflowing.
    unsigned int expected = (size + kBufferSize - 1) / kBufferSize + 1;
    if (count != expected) return false;
    unsigned long long tableEnd = kHeaderSize + 4ull * count;
    if (tableEnd > m_nRawSize) return false;

    // The table is stored in the member at once, so that when a check below fails, the Close in
    // Open frees it.
    m_pChunkTable = AllocSeekTable(count);
    m_nChunkCount = count;
    ReadUncompressed(m_pChunkTable, count * 4);
    // Starting from the table's end keeps the first chunk from overlapping the header or the
    // table.
    unsigned int previous = static_cast<unsigned int>(tableEnd);
    for (unsigned int i = 0; i < count; ++i) {
        unsigned int entry = cGetU32BE(&m_pChunkTable[i]);
        m_pChunkTable[i] = entry;
        unsigned int at = entry & ~kRawChunk;
        if (at < previous || at > m_nRawSize) return false;
        // The difference is the stored length of chunk i - 1. Before entry 0 there is only a
        // possible gap, which may have any length.
        if (i > 0 && at - previous > kBufferSize) return false;
        previous = at;
    }

    // From here m_nSize counts unpacked bytes and bounds Read, while m_nRawSize stays the size on
    // disc and bounds the windows.
    m_nSize = size;
    m_buffers[2] = AllocBuffer(kBufferSize);
    m_bufferPos[2] = kEmpty;
    m_nFlags |= kCompressed;
    m_nChunkStart = 0;
    m_nChunkOffset = 0;
    // A damaged first chunk does not refuse the open; ReadCompressed tries it again and then
    // delivers fewer bytes.
    DecompressBuffer(0);
    return true;
}

// Moves the unpacked position and loads the chunk it lies in, unless buffer 2 holds it already.
// The position moves even when the load fails.
bool cFileHandle::DecompressBuffer(unsigned int position) {
    unsigned int loaded = m_bufferPos[2];
    if (loaded != kEmpty && position >= loaded && position - loaded < kBufferSize) {
        m_nChunkStart = loaded;
        m_nChunkOffset = position - loaded;
        return true;
    }
    // The buffer size is a power of two, so the mask rounds down: position 0x12345 gives start
    // 0x10000, offset 0x2345 and table index 2.
    unsigned int start = position & ~(kBufferSize - 1);
    m_nChunkStart = start;
    m_nChunkOffset = position - start;
    // There is no chunk at or after the end: the position is kept, nothing loads.
    if (position >= m_nSize) return true;

    unsigned int index = position / kBufferSize;  // below N - 1: the table was checked
    unsigned int entry = m_pChunkTable[index];
    unsigned int from = entry & ~kRawChunk;
    unsigned int stored = (m_pChunkTable[index + 1] & ~kRawChunk) - from;
    // Every chunk unpacks to 32 KB except perhaps the last: with 100000 bytes the one at 98304
    // must give exactly 1696.
    unsigned int expected = Min(kBufferSize, m_nSize - start);

    m_bufferPos[2] = kEmpty;  // until the chunk is known to be whole
    SetCurrentPosUncompressed(from);
    bool whole;
    if (entry & kRawChunk) {
        whole = stored == expected && ReadUncompressed(m_buffers[2], stored) == stored;
    } else {
        alignas(32) char scratch[kBufferSize];
        // The stored length fits the scratch buffer because CheckCompressed refused any longer
        // chunk.
        whole = ReadUncompressed(scratch, stored) == stored &&
                cLZF::Decompress(scratch, stored, m_buffers[2], kBufferSize) == expected;
    }
    if (whole) m_bufferPos[2] = start;
    return whole;
}

unsigned int cFileHandle::ReadCompressed(void* dst, unsigned int count) {
    char* out = static_cast<char*>(dst);
    unsigned int done = 0;
    while (done < count) {
        // A used-up chunk is replaced only when more bytes are wanted, so a read ending exactly on
        // the boundary unpacks nothing further. Start plus offset already names the next chunk's
        // first byte.
        if (m_nChunkOffset == kBufferSize) {
            if (!DecompressBuffer(m_nChunkStart + kBufferSize)) break;
        } else if (m_bufferPos[2] != m_nChunkStart) {
            // Positioned without a chunk, or the chunk was damaged: try it now.
            if (!DecompressBuffer(m_nChunkStart + m_nChunkOffset)) break;
        }
        unsigned int take = Min(count - done, kBufferSize - m_nChunkOffset);
        memcpy(out + done, m_buffers[2] + m_nChunkOffset, take);
        done += take;
        m_nChunkOffset += take;
    }
    return done;
}

// --- Uncompressed reading ----------------------------------------------------------------

unsigned int cFileHandle::ReadUncompressed(void* dst, unsigned int count) {
    return IsDoubleBuffered() ? ReadDoubleBuffered(dst, count) : ReadSync(dst, count);
}

unsigned int cFileHandle::ReadSync(void* dst, unsigned int count) {
    if (!count) return 0;
    // The drive transfers whole 32-byte units into aligned memory, which the
    // caller's buffer need not be: go through one of our own.
    char* bounce = AllocBuffer(kBufferSize);
    char* out = static_cast<char*>(dst);
    unsigned int done = 0;
    while (done < count) {
        // Without windows m_nPosition is the absolute file position. Reading 50 bytes at 100
        // starts the transfer at 96, skips 4 and spans 54. Later passes start aligned, so their
        // skip is 0.
        unsigned int at = m_nPosition & ~31u;
        unsigned int skip = m_nPosition - at;
        unsigned int span = Min(kBufferSize, skip + (count - done));
        cFileHandlePlatform::Read(bounce, at, span, false);
        unsigned int take = span - skip;
        memcpy(out + done, bounce + skip, take);
        done += take;
        m_nPosition += take;
    }
    FreeBuffer(bounce);
    return count;
}

unsigned int cFileHandle::ReadDoubleBuffered(void* dst, unsigned int count) {
    if (cIsAppQuitting() && !cThread::InPrimary()) {
        // A background reader must not hold up the quit: its file goes, it ends here.
        cFileHandlePlatform::Close();
        cThread::Exit();
    }
    char* out = static_cast<char*>(dst);
    unsigned int done = 0;
    while (done < count) {
        // Here m_nPosition is an offset within the current window. It stays below the window size,
        // because NextBuffer resets it as soon as the window is used up, so each pass copies at
        // least one byte.
        unsigned int take = Min(count - done, kBufferSize - m_nPosition);
        memcpy(out + done, m_buffers[m_nCurrentBuffer] + m_nPosition, take);
        done += take;
        m_nPosition += take;
        // Switching at once, even when the request is complete, starts the next read-ahead early.
        if (m_nPosition == kBufferSize) NextBuffer();
    }
    return count;
}

bool cFileHandle::InWindow(int index, unsigned int position) const {
    unsigned int start = m_bufferPos[index];
    // A window counts as a full 32 KB even where the file ends inside it, so positions past the
    // end can still be represented.
    return start != kEmpty && position >= start && position - start < kBufferSize;
}

// Three cases: the position is in the current window and only the offset changes; it is in the
// window ahead, which NextBuffer makes current; or it is in neither and both are loaded again. A
// step back before the current window is of the last kind.
void cFileHandle::Reset(unsigned int position, bool wait) {
    if (InWindow(m_nCurrentBuffer, position)) {
        m_nPosition = position - m_bufferPos[m_nCurrentBuffer];
        return;
    }
    if (InWindow(m_nCurrentBuffer ^ 1, position)) {
        NextBuffer();
        m_nPosition = position - m_bufferPos[m_nCurrentBuffer];
        return;
    }
    if (wait) WaitAsync();
    unsigned int start = position & ~(kBufferSize - 1);
    m_bufferPos[0] = start;
    m_bufferPos[1] = start + kBufferSize;
    m_nCurrentBuffer = 0;
    m_nPosition = position - start;
    FillBuffer(0);
    // Window 0 must be complete before the caller copies from it. Window 1 goes on loading
    // meanwhile, and NextBuffer waits for it.
    WaitAsync();
    FillBuffer(1);
}

void cFileHandle::FillBuffer(int index) {
    unsigned int start = m_bufferPos[index];
    // A window past the end gets no data but keeps its position, which GetCurrentPos relies on;
    // Read cuts its count before reaching it.
    if (start >= m_nRawSize) return;
    cFileHandlePlatform::Read(m_buffers[index], start, Min(kBufferSize, m_nRawSize - start), true);
}

void cFileHandle::NextBuffer() {
    // The window about to become current may still be filling.
    WaitAsync();
    m_nPosition = 0;
    int left = m_nCurrentBuffer;
    m_nCurrentBuffer ^= 1;
    // The window just left is aimed behind the new current one: leaving 0 for 0x8000 turns it into
    // 0x10000. The other window therefore lies 32 KB ahead of the current one.
    m_bufferPos[left] = m_bufferPos[m_nCurrentBuffer] + kBufferSize;
    FillBuffer(left);
}

void cFileHandle::SetCurrentPosUncompressed(unsigned int position) {
    if (IsDoubleBuffered())
        Reset(position, true);
    else
        m_nPosition = position;
}

// --- Public reading ----------------------------------------------------------------------

unsigned int cFileHandle::Read(void* dst, unsigned int count) {
    if (!(m_nFlags & kReading)) return 0;
    unsigned int position = GetCurrentPos();
    if (position >= m_nSize) return 0;
    // The position is below the size here, so the subtraction cannot wrap. The inner readers have
    // no end test of their own and depend on this cut.
    if (count > m_nSize - position) count = m_nSize - position;
    if (!count) return 0;
    return IsCompressed() ? ReadCompressed(dst, count) : ReadUncompressed(dst, count);
}

unsigned int cFileHandle::Write(const void*, unsigned int count) {
    // A reading handle moves by its own rules, so its windows stay consistent.
    if (m_nFlags & kReading)
        SetCurrentPos(GetCurrentPos() + count);
    else
        m_nPosition += count;
    return 0;
}

unsigned int cFileHandle::GetCurrentPos() const {
    // The container test must come first: such a handle may also be double-buffered, and its
    // windows then give the position on disc, not the unpacked one.
    if (IsCompressed()) return m_nChunkStart + m_nChunkOffset;
    if (IsDoubleBuffered()) return m_bufferPos[m_nCurrentBuffer] + m_nPosition;
    return m_nPosition;
}

// A position past the end is accepted and kept; Read then answers 0.
void cFileHandle::SetCurrentPos(unsigned int position) {
    if (!IsOpen()) return;
    if (IsCompressed())
        DecompressBuffer(position);
    else
        SetCurrentPosUncompressed(position);
}
