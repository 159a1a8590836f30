// DVD stand-in: files of a host folder, read by one drive thread that serves
// queued commands by priority and calls their completion callbacks.
#include "sdk/dvd.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "sdk/host_env.h"
#include "sdk/hostcontrol_dvd.h"
#include "sdk/os.h"

namespace {

// One read command. DVDReadAsyncPrio allocates it on the heap, and DriveLoop or DVDCancel deletes
// it after the callback. DVDReadPrio keeps it on its own stack, so once done is set and the lock
// is released the object may be gone.
struct Request {
    DVDFileInfo* file = nullptr;
    void* addr = nullptr;
    s32 length = 0;
    s32 offset = 0;
    s32 priority = 0;
    DVDCallback callback = nullptr;
    bool async = false;
    // Taken from Drive::nextSeq in Enqueue; it keeps commands of equal priority in the order they
    // were queued.
    unsigned long long seq = 0;
    bool done = false;  // synchronous requests: set when the waiter may go on
    s32 result = 0;
};

// The descriptor and length recorded at open time. Admit and Transfer work from this copy, not
// from the length field in the caller's DVDFileInfo.
struct OpenFile {
    int fd;
    u32 length;
};

// State shared by the callers and the drive thread; lock guards all of it. It is released while a
// transfer or a completion callback runs, so active tells the others that a command is still in
// progress.
struct Drive {
    std::mutex lock;
    std::condition_variable work;  // wakes the drive thread
    std::condition_variable done;  // wakes those waiting for a command or for idleness
    std::vector<Request*> queue;
    Request* active = nullptr;  // being read, or in its callback
    bool threadStarted = false;
    std::thread::id threadId;
    bool hold = false;
    s32 driveStatus = DVD_STATE_END;
    bool identified = true;
    bool initialized = false;
    bool autoFatal = true;
    unsigned long long nextSeq = 0;
    // Keyed by the address of the caller's DVDFileInfo, so that object has to stay where it is
    // from DVDOpen until DVDClose.
    std::unordered_map<const DVDFileInfo*, OpenFile> files;
    std::string discDir;  // empty: the default
    std::map<std::string, s32> entries;  // resolved path below the root -> entry number
    std::vector<host::DVDReadRecord> log;
};

// Never destroyed: the drive thread may still wait on it while the process exits.
Drive& D() {
    static Drive* d = new Drive;
    return *d;
}

// The block whose completion callback is running on this thread, null otherwise. InUse and
// DVDCancel use it to recognise a call made from inside that callback.
thread_local const DVDCommandBlock* t_callbackBlock = nullptr;

bool Stalled(s32 status) {
    switch (status) {
        case DVD_STATE_FATAL_ERROR:
        case DVD_STATE_NO_DISK:
        case DVD_STATE_COVER_OPEN:
        case DVD_STATE_WRONG_DISK:
        case DVD_STATE_RETRY: return true;
        default: return false;
    }
}

// True when the drive thread has something it may begin. A queue that is held or stalled counts as
// nothing to start, which is why DVDIdle can be true with commands still waiting.
bool CanStart(const Drive& d) { return !d.hold && !d.queue.empty() && !Stalled(d.driveStatus); }

std::string Root(const Drive& d) { return d.discDir.empty() ? host::EnvFolder("ENGINE_DISC_DIR", "disc") : d.discDir; }

// Finds `path` below the disc root, matching each name without regard to case.
// Fills the host path and the resolved path below the root; false when absent.
bool Resolve(const Drive& d, const char* path, std::string* hostPath, std::string* key) {
    if (!path) return false;
    std::string host = Root(d);
    std::string rel;
    const char* p = path;
    // Takes one name per round. Runs of slashes are skipped, so "/Data//a.bin" gives "Data" and
    // "a.bin"; a trailing slash yields an empty name, which is ignored.
    while (*p) {
        while (*p == '/') ++p;
        const char* end = p;
        while (*end && *end != '/') ++end;
        std::string name(p, end);
        p = end;
        if (name.empty() || name == ".") continue;
        if (name == "..") return false;  // nothing above the root
        std::string candidate = host + "/" + name;
        struct stat st;
        // The spelling as given is tried first; the folder is scanned only when that fails. If
        // several entries differ only in case, the first one readdir returns wins.
        if (stat(candidate.c_str(), &st) != 0) {
            DIR* dir = opendir(host.c_str());
            if (!dir) return false;
            bool found = false;
            while (dirent* e = readdir(dir)) {
                if (strcasecmp(e->d_name, name.c_str()) == 0) {
                    // Continue with the spelling found on the host, so that differently cased
                    // requests that reach this scan share one key, and with it one entry number.
                    name = e->d_name;
                    found = true;
                    break;
                }
            }
            closedir(dir);
            if (!found) return false;
            candidate = host + "/" + name;
        }
        host = candidate;
        rel += rel.empty() ? name : "/" + name;
    }
    // An empty path or "/" leaves the loop without having checked anything, so the root itself is
    // tested here.
    struct stat st;
    if (stat(host.c_str(), &st) != 0) return false;
    *hostPath = host;
    *key = rel;
    return true;
}

// Hands out numbers in the order paths are first asked for, starting at 1 because 0 is the root.
// Entries are only ever cleared together, so size + 1 cannot repeat a number in use.
s32 EntryNumber(Drive& d, const std::string& key) {
    if (key.empty()) return 0;  // the root
    auto it = d.entries.find(key);
    if (it != d.entries.end()) return it->second;
    s32 n = static_cast<s32>(d.entries.size()) + 1;
    d.entries.emplace(key, n);
    return n;
}

bool InUse(const DVDCommandBlock* block) {
    if (block->state != DVD_STATE_WAITING && block->state != DVD_STATE_BUSY) return false;
    // A callback may queue the next read of its own file.
    return t_callbackBlock != block;
}

// Checks a read against the file and the drive's transfer rules; logs it either way.
bool Admit(Drive& d, DVDFileInfo* file, void* addr, s32 length, s32 offset, s32 prio, bool async) {
    // The first failing test names the reason, and the order matters: the length is read from the
    // table only once the file is known to be open. The end of the file is rounded up to 32, so a
    // 100-byte file admits offset 96 with length 32 (128 in all) but not offset 100 with length
    // 32. The sums use 64 bits so that they cannot wrap. A synchronous read on the drive thread is
    // refused because that thread would wait for itself.
    const char* why = nullptr;
    auto it = file ? d.files.find(file) : d.files.end();
    if (it == d.files.end())
        why = "file not open";
    else if (reinterpret_cast<uintptr_t>(addr) % 32 != 0)
        why = "buffer not 32-byte aligned";
    else if (length <= 0 || length % 32 != 0)
        why = "length not a positive multiple of 32";
    else if (offset < 0 || offset % 4 != 0)
        why = "offset not a multiple of 4";
    else if (static_cast<u64>(offset) + static_cast<u64>(length) > (static_cast<u64>(it->second.length) + 31) / 32 * 32)
        why = "range past the end of the file";
    else if (prio < DVD_PRIO_HIGHEST || prio > DVD_PRIO_LOWEST)
        why = "bad priority";
    else if (InUse(&file->cb))
        why = "file already has a command";
    else if (!async && d.threadStarted && std::this_thread::get_id() == d.threadId)
        why = "synchronous read from a completion callback";
    // Refused reads are logged too, marked by the last field. The log grows until TakeDVDReadLog
    // or ResetDVD empties it.
    d.log.push_back({file, offset, length, prio, async, why != nullptr});
    if (why) OSReport("DVD: refused read of %d bytes at %d: %s\n", length, offset, why);
    return why == nullptr;
}

// Reads a request's range; bytes past the file's end read as zero.
bool Transfer(int fd, u32 fileLength, Request* r) {
    char* dst = static_cast<char*>(r->addr);
    u32 offset = static_cast<u32>(r->offset);
    u32 length = static_cast<u32>(r->length);
    // The test on offset keeps the unsigned subtraction from wrapping. With a 100-byte file,
    // offset 96 and length 32, 4 bytes come from the file and 28 are zeroed below.
    u32 inFile = offset >= fileLength ? 0 : std::min(length, fileLength - offset);
    u32 got = 0;
    // pread may deliver less than was asked, so it is repeated. If the file has become shorter
    // since it was opened, it returns 0, the loop ends early and the transfer counts as failed.
    while (got < inFile) {
        ssize_t n = pread(fd, dst + got, inFile - got, static_cast<off_t>(offset) + got);
        if (n <= 0) break;
        got += static_cast<u32>(n);
    }
    memset(dst + got, 0, length - got);
    return got == inFile;
}

// Body of the drive thread. It takes one command at a time and holds the lock except during the
// transfer and the callback.
void DriveLoop() {
    Drive& d = D();
    std::unique_lock<std::mutex> guard(d.lock);
    for (;;) {
        d.work.wait(guard, [&d] { return CanStart(d); });
        // The lowest priority number wins, then the oldest command. Of priority 2 with seq 5,
        // priority 0 with seq 7 and priority 0 with seq 6, the last is taken.
        auto best = std::min_element(d.queue.begin(), d.queue.end(), [](const Request* a, const Request* b) {
            return a->priority != b->priority ? a->priority < b->priority : a->seq < b->seq;
        });
        Request* r = *best;
        d.queue.erase(best);
        // Leaving the queue and becoming active happen under one hold of the lock, so HasCommand
        // finds the command in one place or the other.
        d.active = r;
        r->file->cb.state = DVD_STATE_BUSY;
        const OpenFile& f = d.files.at(r->file);
        // Copied out so that the file table is not read while unlocked. The descriptor stays open
        // during the transfer because DVDClose waits for HasCommand to turn false.
        int fd = f.fd;
        u32 fileLength = f.length;

        guard.unlock();
        bool ok = Transfer(fd, fileLength, r);
        guard.lock();

        // Success reports the requested length, zero padding included: reading 128 bytes of a
        // 100-byte file answers 128.
        s32 result = ok ? r->length : DVD_RESULT_FATAL_ERROR;
        r->file->cb.transferredSize = ok ? static_cast<u32>(r->length) : 0;
        if (r->async) {
            // The command counts as finished once its callback has returned, so a
            // waiter never sees the file idle while the callback still runs.
            if (r->callback) {
                // The callback may call back into this library, whose functions take this same
                // non-recursive mutex.
                guard.unlock();
                t_callbackBlock = &r->file->cb;
                r->callback(result, r->file);
                t_callbackBlock = nullptr;
                guard.lock();
            }
            // If the callback queued another read of the file, Enqueue has already set the state
            // to waiting, and it must not be overwritten.
            if (r->file->cb.state == DVD_STATE_BUSY) r->file->cb.state = DVD_STATE_END;
            delete r;
        } else {
            r->file->cb.state = DVD_STATE_END;
            r->result = result;
            // The waiter in DVDReadPrio owns this request and cannot return until the lock is
            // released, so r must not be touched after that.
            r->done = true;
        }
        d.active = nullptr;
        d.done.notify_all();
    }
}

// Needs the lock held and a request that Admit accepted. It copies the request into the file's
// command block, queues it and wakes the drive thread.
void Enqueue(Drive& d, Request* r) {
    r->seq = d.nextSeq++;
    DVDCommandBlock& cb = r->file->cb;
    cb.state = DVD_STATE_WAITING;
    cb.offset = static_cast<u32>(r->offset);
    cb.length = static_cast<u32>(r->length);
    cb.addr = r->addr;
    cb.priority = r->priority;
    cb.transferredSize = 0;
    d.queue.push_back(r);
    // The first command starts the thread. It blocks on the lock the caller holds, so threadId is
    // set before DriveLoop gets any further.
    if (!d.threadStarted) {
        d.threadStarted = true;
        std::thread t(DriveLoop);
        d.threadId = t.get_id();
        t.detach();
    }
    d.work.notify_one();
}

bool HasCommand(const Drive& d, const DVDFileInfo* file) {
    if (d.active && d.active->file == file) return true;
    for (const Request* r : d.queue)
        if (r->file == file) return true;
    return false;
}

}  // namespace

void DVDInit() {
    Drive& d = D();
    std::lock_guard<std::mutex> guard(d.lock);
    d.initialized = true;
}

BOOL DVDSetAutoFatalMessaging(BOOL enable) {
    Drive& d = D();
    std::lock_guard<std::mutex> guard(d.lock);
    BOOL previous = d.autoFatal ? TRUE : FALSE;
    d.autoFatal = enable != FALSE;
    return previous;
}

// Writes to fileInfo only after every check has passed, so a failed open leaves the caller's
// object as it was.
BOOL DVDOpen(const char* fileName, DVDFileInfo* fileInfo) {
    if (!fileInfo) return FALSE;
    Drive& d = D();
    std::lock_guard<std::mutex> guard(d.lock);
    if (d.files.count(fileInfo)) return FALSE;  // close it first
    std::string host, key;
    if (!Resolve(d, fileName, &host, &key)) return FALSE;
    int fd = open(host.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return FALSE;
    struct stat st;
    // Opening a directory for reading can succeed, so the type is checked here; lengths must also
    // fit the 32-bit field.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > 0xFFFFFFFFll) {
        close(fd);
        return FALSE;
    }
    memset(&fileInfo->cb, 0, sizeof fileInfo->cb);
    // The host has no disc layout: the entry number stands in for the start address.
    fileInfo->startAddr = static_cast<u32>(EntryNumber(d, key));
    fileInfo->length = static_cast<u32>(st.st_size);
    fileInfo->callback = nullptr;
    d.files[fileInfo] = {fd, fileInfo->length};
    return TRUE;
}

BOOL DVDClose(DVDFileInfo* fileInfo) {
    Drive& d = D();
    std::unique_lock<std::mutex> guard(d.lock);
    if (!d.files.count(fileInfo)) return FALSE;
    // Both a queued and an active command keep this waiting, so a held or stalled drive delays the
    // close. Call it from outside the file's own completion callback, during which the command
    // still counts as active.
    d.done.wait(guard, [&] { return !HasCommand(d, fileInfo); });
    close(d.files[fileInfo].fd);
    d.files.erase(fileInfo);
    return TRUE;
}

s32 DVDConvertPathToEntrynum(const char* path) {
    Drive& d = D();
    std::lock_guard<std::mutex> guard(d.lock);
    std::string host, key;
    if (!Resolve(d, path, &host, &key)) return -1;
    return EntryNumber(d, key);
}

s32 DVDReadPrio(DVDFileInfo* fileInfo, void* addr, s32 length, s32 offset, s32 prio) {
    Drive& d = D();
    std::unique_lock<std::mutex> guard(d.lock);
    if (!Admit(d, fileInfo, addr, length, offset, prio, false)) return -1;
    Request r;
    r.file = fileInfo;
    r.addr = addr;
    r.length = length;
    r.offset = offset;
    r.priority = prio;
    Enqueue(d, &r);
    // Keeps the stack request alive until DriveLoop or DVDCancel has marked it done.
    d.done.wait(guard, [&r] { return r.done; });
    return r.result;
}

BOOL DVDReadAsyncPrio(DVDFileInfo* fileInfo, void* addr, s32 length, s32 offset, DVDCallback callback,
                      s32 prio) {
    Drive& d = D();
    std::lock_guard<std::mutex> guard(d.lock);
    if (!Admit(d, fileInfo, addr, length, offset, prio, true)) return FALSE;
    Request* r = new Request;
    r->file = fileInfo;
    r->addr = addr;
    r->length = length;
    r->offset = offset;
    r->priority = prio;
    r->callback = callback;
    r->async = true;
    fileInfo->callback = callback;
    Enqueue(d, r);
    return TRUE;
}

s32 DVDGetCommandBlockStatus(const DVDCommandBlock* block) {
    Drive& d = D();
    std::lock_guard<std::mutex> guard(d.lock);
    return block ? block->state : DVD_STATE_END;
}

BOOL DVDCancel(DVDCommandBlock* block) {
    if (!block) return FALSE;
    Drive& d = D();
    std::unique_lock<std::mutex> guard(d.lock);
    auto it = std::find_if(d.queue.begin(), d.queue.end(), [block](const Request* r) { return &r->file->cb == block; });
    if (it != d.queue.end()) {
        Request* r = *it;
        d.queue.erase(it);
        block->state = DVD_STATE_CANCELED;
        if (r->async) {
            // A cancelled command's callback runs on the cancelling thread, with the lock released
            // so that it may call the library.
            guard.unlock();
            if (r->callback) r->callback(DVD_RESULT_CANCELED, r->file);
            delete r;
            guard.lock();
        } else {
            r->result = DVD_RESULT_CANCELED;
            r->done = true;
        }
        d.done.notify_all();
        return TRUE;
    }
    // Already being read: it cannot be stopped any more, so let it finish.
    if (t_callbackBlock == block) return FALSE;
    // A call from the block's own callback was turned away above, since it would be waiting for
    // itself to return.
    d.done.wait(guard, [&] { return !(d.active && &d.active->file->cb == block); });
    return TRUE;
}

s32 DVDGetDriveStatus() {
    Drive& d = D();
    std::lock_guard<std::mutex> guard(d.lock);
    return d.driveStatus;
}

BOOL DVDIsDiskIdentified() {
    Drive& d = D();
    std::lock_guard<std::mutex> guard(d.lock);
    return d.identified ? TRUE : FALSE;
}

// --- Host controls ---------------------------------------------------------------------

namespace host {

void SetDiscDir(const char* path) {
    Drive& d = D();
    std::lock_guard<std::mutex> guard(d.lock);
    d.discDir = path ? path : "";
    // The numbers belong to paths below the old root. Files already open keep their descriptors
    // and are not affected.
    d.entries.clear();
}

std::string DiscDir() {
    Drive& d = D();
    std::lock_guard<std::mutex> guard(d.lock);
    return Root(d);
}

void SetDriveStatus(s32 status) {
    Drive& d = D();
    std::lock_guard<std::mutex> guard(d.lock);
    d.driveStatus = status;
    d.work.notify_all();
    // Entering a stalled state can make the drive idle just as leaving one can start it, so both
    // groups of waiters are woken.
    d.done.notify_all();
}

void SetDiskIdentified(bool identified) {
    Drive& d = D();
    std::lock_guard<std::mutex> guard(d.lock);
    d.identified = identified;
}

void HoldDVDReads(bool hold) {
    Drive& d = D();
    std::lock_guard<std::mutex> guard(d.lock);
    d.hold = hold;
    d.work.notify_all();
    d.done.notify_all();
}

bool DVDIdle() {
    Drive& d = D();
    std::lock_guard<std::mutex> guard(d.lock);
    return !d.active && !CanStart(d);
}

unsigned long long DVDCommandsQueued() {
    Drive& d = D();
    std::lock_guard<std::mutex> guard(d.lock);
    return d.nextSeq;
}

// Returns how many commands are still queued; that is more than zero only when they are held or
// the drive is stalled.
int WaitForDVDIdle() {
    Drive& d = D();
    std::unique_lock<std::mutex> guard(d.lock);
    d.done.wait(guard, [&d] { return !d.active && !CanStart(d); });
    return static_cast<int>(d.queue.size());
}

std::vector<DVDReadRecord> TakeDVDReadLog() {
    Drive& d = D();
    std::lock_guard<std::mutex> guard(d.lock);
    std::vector<DVDReadRecord> out;
    out.swap(d.log);
    return out;
}

int OpenDVDFileCount() {
    Drive& d = D();
    std::lock_guard<std::mutex> guard(d.lock);
    return static_cast<int>(d.files.size());
}

bool DVDInitialized() {
    Drive& d = D();
    std::lock_guard<std::mutex> guard(d.lock);
    return d.initialized;
}

bool DVDAutoFatalMessaging() {
    Drive& d = D();
    std::lock_guard<std::mutex> guard(d.lock);
    return d.autoFatal;
}

// Restores the drive state and empties the log. Open files, queued commands, entry numbers and the
// disc folder are kept, and a queue that was held starts moving again.
void ResetDVD() {
    {
        Drive& d = D();
        std::lock_guard<std::mutex> guard(d.lock);
        d.driveStatus = DVD_STATE_END;
        d.identified = true;
        d.hold = false;
        d.log.clear();
        d.work.notify_all();
        d.done.notify_all();
    }
    ResetDimming();
}

}  // namespace host
