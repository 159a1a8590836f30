// OS stand-in: arenas over two fixed host blocks, the console timer from the
// monotonic clock, and debug output to the host's standard streams.
#include "sdk/hostcontrol.h"
#include "sdk/os.h"
#include "sdk/host_env.h"

#include <signal.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace {

alignas(64) unsigned char g_mem1[host::kMem1Size];
alignas(64) unsigned char g_mem2[host::kMem2Size];

struct Arena {
    unsigned char* lo;
    unsigned char* hi;
};
// The console keeps a little of each bank for itself below the arena; so do we,
// so that an arena's low end is not simply the block's first byte.
Arena g_arena1 = {g_mem1 + 0x3100, g_mem1 + host::kMem1Size - 0x1000};
Arena g_arena2 = {g_mem2 + 0x2000, g_mem2 + host::kMem2Size - 0x3000};

// OSReport output is kept in a short tail so that a fatal stop can repeat it on
// standard error, where death tests read it.
// The tail is a fixed buffer: OSReport must not allocate, since the engine's
// global new reports through it.
std::mutex g_reportLock;
constexpr size_t kTailSize = 2048;
char g_reportTail[kTailSize];
size_t g_reportTailLen = 0;
bool g_captureReports = false;
// Never destroyed: reports made by static destructors at exit may still arrive.
std::string& ReportCapture() {
    static std::string* capture = new std::string;
    return *capture;
}

void AppendTail(const char* text, size_t len) {
    if (len >= kTailSize) {
        text += len - kTailSize;
        len = kTailSize;
    }
    if (g_reportTailLen + len > kTailSize) {
        size_t drop = g_reportTailLen + len - kTailSize;
        memmove(g_reportTail, g_reportTail + drop, g_reportTailLen - drop);
        g_reportTailLen -= drop;
    }
    memcpy(g_reportTail + g_reportTailLen, text, len);
    g_reportTailLen += len;
}

}  // namespace

// The first call of a run: the host's part of starting up.
void OSInit() {
    // A file-size limit (ulimit -f) makes a write fail with EFBIG, as a full disk
    // does, instead of ending the program part-way through a save.
    signal(SIGXFSZ, SIG_IGN);
    // Settings the program cannot use are named before anything reads them.
    host::ReportSettings();
}

void* OSGetMEM1ArenaLo() { return g_arena1.lo; }
void* OSGetMEM1ArenaHi() { return g_arena1.hi; }
void* OSGetMEM2ArenaLo() { return g_arena2.lo; }
void* OSGetMEM2ArenaHi() { return g_arena2.hi; }
void OSSetMEM1ArenaLo(void* lo) { g_arena1.lo = static_cast<unsigned char*>(lo); }
void OSSetMEM2ArenaLo(void* lo) { g_arena2.lo = static_cast<unsigned char*>(lo); }

void OSReport(const char* format, ...) {
    char buf[4096];
    va_list args;
    va_start(args, format);
    int n = vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    if (n < 0) return;
    size_t len = static_cast<size_t>(n) < sizeof buf ? static_cast<size_t>(n) : sizeof buf - 1;
    std::lock_guard<std::mutex> guard(g_reportLock);
    fwrite(buf, 1, len, stdout);
    AppendTail(buf, len);
    if (g_captureReports) ReportCapture().append(buf, len);
}

void OSPanic(const char* file, int line, const char* format, ...) {
    char buf[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    {
        std::lock_guard<std::mutex> guard(g_reportLock);
        fflush(stdout);
        // Repeat what was reported just before the stop: the fatal text lives there.
        fwrite(g_reportTail, 1, g_reportTailLen, stderr);
        fprintf(stderr, "\nOSPanic: %s(%d): %s\n", file, line, buf);
        fflush(stderr);
    }
    abort();
}

namespace host {

void* Mem1Begin() { return g_mem1; }
void* Mem1End() { return g_mem1 + kMem1Size; }
void* Mem2Begin() { return g_mem2; }
void* Mem2End() { return g_mem2 + kMem2Size; }

std::string TakeReportLog() {
    std::lock_guard<std::mutex> guard(g_reportLock);
    g_captureReports = true;
    std::string out;
    out.swap(ReportCapture());
    return out;
}

}  // namespace host

namespace {
void* g_saveRegion[2] = {nullptr, nullptr};
}

void OSSetSaveRegion(void* start, void* end) {
    g_saveRegion[0] = start;
    g_saveRegion[1] = end;
}

void OSGetSaveRegion(void** start, void** end) {
    *start = g_saveRegion[0];
    *end = g_saveRegion[1];
}
