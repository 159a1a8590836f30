// File-system start-up, the disc-status poll and its hooks, the container writer
// and the path helpers.
#include "core/cFileSystem.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/cApp.h"
#include "core/cCommandLine.h"
#include "core/cEndian.h"
#include "core/cFile.h"
#include "core/cFileHandle.h"
#include "core/cLZF.h"
#include "core/cMem.h"
#include "core/cMemPool.h"
#include "core/cStr.h"

// The hooks start out null and are called only once set. Start-up registers CheckFileStatus as the
// application's status check, and the check passes each status that is not ready to the notify
// hook.
cFileSystem::cErrorNotifyFunc cFileSystem::s_errorNotify = nullptr;
cFileSystem::cErrorFunc cFileSystem::s_errorDisplay = nullptr;
cFileSystem::cErrorFunc cFileSystem::s_errorBegin = nullptr;
cFileSystem::cErrorFunc cFileSystem::s_errorEnd = nullptr;

bool cFileSystem::Initialize(const char* commandLine) {
    cFile::SetDataDirectory("");  // names start at the disc root
    cSetCommandLine(commandLine);
    cSetFileStatusCheck(&cFileSystem::CheckFileStatus);
    // The main, loader and streamer threads open files at the same time.
    g_fileBuffersPool.GetAllocator()->SetThreadSafe(true);
    InitializePlatform();
    return true;
}

void cFileSystem::Uninitialize() {}

void cFileSystem::CheckFileStatus() {
    // The status is fetched even with no hook installed, because GetFileStatus also updates the
    // remembered status and, on a fatal drive error, turns off dimming and reset.
    cFileStatus status = GetFileStatus();
    if (status != kReady && s_errorNotify) s_errorNotify(status);
}

bool cFileSystem::Compress(const char* source, const char* destination, bool swap, bool) {
    cFileHandle in;
    if (!in.Open(source, 0)) return false;
    cFileHandle out;
    if (!out.Create(destination, 0)) return false;  // always, on this platform

    const unsigned int size = in.GetSize();
    // One entry for each 32 KB chunk, rounded up, plus a closing one: 32769 bytes give 2 chunks
    // and 3 entries, an empty file just 1. The sum is done in 64 bits because adding 0x7FFF to a
    // size near 4 GB would wrap.
    const unsigned int count = static_cast<unsigned int>((static_cast<unsigned long long>(size) + 0x7FFF) / 0x8000 + 1);
    const unsigned int headerSize = 16 + 4 * count;
    unsigned int* table = static_cast<unsigned int*>(cPlatformMalloc(4ul * count, 4, false, nullptr));
    memset(table, 0, 4ul * count);
    char* piece = cFileHandlePlatform::AllocBuffer(cFileHandle::kBufferSize);
    char* packed = cFileHandlePlatform::AllocBuffer(cFileHandle::kBufferSize);

    bool ok = true;
    // Chunk data starts behind the space kept for the header, which is written last because its
    // table is known only then. With 3 entries the first chunk lies at 16 + 12 = 28.
    unsigned int at = headerSize;
    out.SetCurrentPos(at);
    for (unsigned int i = 0; i + 1 < count; ++i) {
        unsigned int n = size - i * cFileHandle::kBufferSize;
        if (n > cFileHandle::kBufferSize) n = cFileHandle::kBufferSize;
        if (in.Read(piece, n) != n) {
            ok = false;
            break;
        }
        // A chunk that does not shrink below 32 KB is stored as it is.
        unsigned int len = cLZF::Compress(piece, n, packed, cFileHandle::kBufferSize - 1);
        // The top bit marks a chunk stored unpacked; the other bits hold its offset in the
        // container.
        table[i] = len ? at : at | 0x80000000u;
        const char* data = len ? packed : piece;
        if (!len) len = n;
        if (out.Write(data, len) != len) {
            ok = false;
            break;
        }
        at += len;
    }

    if (ok) {
        // The closing entry is the end of the data, so the last chunk's stored length is also the
        // difference between two neighbouring offsets, top bit left out.
        table[count - 1] = at;
        unsigned char* header = static_cast<unsigned char*>(cPlatformMalloc(headerSize, 4, false, nullptr));
        auto put = [swap](unsigned char* p, unsigned int v) { swap ? cPutU32LE(p, v) : cPutU32BE(p, v); };
        // The two magic words are big-endian whatever swap says; only the words from offset 8 on
        // follow it.
        cPutU32BE(header, cFileHandle::kContainerMagic0);
        cPutU32BE(header + 4, cFileHandle::kContainerMagic1);
        put(header + 8, size);
        put(header + 12, count);
        for (unsigned int i = 0; i < count; ++i) put(header + 16 + 4 * i, table[i]);
        out.SetCurrentPos(0);
        ok = out.Write(header, headerSize) == headerSize;
        cPlatformFree(header, false, nullptr);
    }

    // A failed read or write breaks out of the loop to here, so both outcomes free the buffers and
    // close the files.
    cFileHandlePlatform::FreeBuffer(packed);
    cFileHandlePlatform::FreeBuffer(piece);
    cPlatformFree(table, false, nullptr);
    in.Close();
    out.Close();
    return ok;
}

// --- Path helpers ----------------------------------------------------------------------

void cFileSystemReplaceChar(char* text, char from, char to) {
    if (!text) return;
    for (; *text; ++text)
        if (*text == from) *text = to;
}

void cBuildPath(const char*) {}

void cGetFilename(const char* path, cStr* out) {
    if (!out) return;
    if (!path || !*path) {
        out->Set("%s", "");
        return;
    }
    const char* name = path;
    for (const char* p = path; *p; ++p)
        if (*p == '\\' || *p == '/' || *p == ':') name = p + 1;
    // Searched from the name on, so a dot in a directory does not count: "a.b/town.v2.bin" gives
    // "town.v2", and "a.b/town" stays "town".
    const char* dot = strrchr(name, '.');
    int length = dot ? static_cast<int>(dot - name) : static_cast<int>(strlen(name));
    out->SetText(name, length);
}

cFilename::cFilename(const char* format, ...) {
    m_text[0] = 0;
    if (!format) return;
    va_list args;
    va_start(args, format);
    // The size includes the terminating zero, so a 300-character result keeps its first 255.
    vsnprintf(m_text, sizeof m_text, format, args);
    va_end(args);
}
