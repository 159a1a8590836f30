// Flash-memory stand-in: the console's NAND file system as a host folder, with the
// title's room counted in flash blocks and entries, and failures a test can inject.
// As on a journalling flash file system, a file opened for writing is written beside
// itself and takes the written bytes only when it is closed, so a power cut at any
// moment leaves either the old file or the new one, whole.
#include "sdk/nand.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <map>
#include <string>
#include <vector>

#include "sdk/host_env.h"
#include "sdk/hostcontrol_nand.h"

namespace {

constexpr const char* kHomeDir = "/title/00010000/00000001/data";
constexpr unsigned long long kDefaultHomeBytes = 32ull * 1024 * 1024;
constexpr unsigned kDefaultHomeEntries = 1000;
constexpr unsigned long long kPlenty = 1ull << 40;

struct Injection {
    host::NANDCall call;
    s32 result;
    int skip;
};

// A descriptor. One opened for writing holds the pending file, which replaces the
// file itself at the close.
struct Open {
    bool title = false;    // counts against the title's room
    bool writing = false;
    std::string target;    // host path of the file
    std::string pending;   // host path of the bytes written so far (writing only)
    u64 tail = 0;          // bytes of the file at open that the pending file leaves to it
    bool wrote = false;
    s32 failed = NAND_RESULT_OK;  // the first write that failed: nothing is committed
};

struct Flash {
    std::mutex lock;
    std::string dir;  // empty: the default
    std::map<int, Open> open;  // host descriptor -> what it is
    std::deque<Injection> injections;
    unsigned long long homeBytes = kDefaultHomeBytes;
    unsigned homeEntries = kDefaultHomeEntries;
    unsigned long long systemBytes = kPlenty;
    unsigned systemEntries = 1u << 30;
};

Flash& F() {
    static Flash* f = new Flash;
    return *f;
}

std::string Root(const Flash& f) { return f.dir.empty() ? host::EnvFolder("ENGINE_NAND_DIR", "nand") : f.dir; }

// The injected answer for this call, when one is due.
bool Injected(Flash& f, host::NANDCall call, s32* result) {
    for (auto it = f.injections.begin(); it != f.injections.end(); ++it) {
        if (it->call != call) continue;
        if (it->skip > 0) {
            --it->skip;
            return false;
        }
        *result = it->result;
        f.injections.erase(it);
        return true;
    }
    return false;
}

bool ValidName(const std::string& name) {
    if (name.empty() || name.size() > static_cast<size_t>(NAND_MAX_NAME)) return false;
    if (name == "." || name == "..") return false;
    for (unsigned char c : name) {
        if (c < 0x20 || c >= 0x7F || c == '\\' || c == ':') return false;
    }
    return true;
}

// The flash path's names from the root; relative paths start at the home
// directory. False for a path the flash would refuse: none, too long, a name
// too long, "." or "..", or a character no name may hold.
bool Split(const char* path, std::vector<std::string>* names) {
    names->clear();
    if (!path || !*path) return false;
    if (strlen(path) >= static_cast<size_t>(NAND_MAX_PATH)) return false;
    std::string full = path[0] == '/' ? std::string(path) : std::string(kHomeDir) + "/" + path;
    size_t i = 0;
    while (i < full.size()) {
        while (i < full.size() && full[i] == '/') ++i;
        size_t end = full.find('/', i);
        if (end == std::string::npos) end = full.size();
        if (end > i) {
            std::string name = full.substr(i, end - i);
            if (!ValidName(name)) return false;
            names->push_back(name);
        }
        i = end;
    }
    return true;
}

std::string HostPath(const Flash& f, const std::vector<std::string>& names) {
    std::string host = Root(f);
    for (const std::string& name : names) host += "/" + name;
    return host;
}

bool UnderHome(const std::vector<std::string>& names) {
    std::vector<std::string> home;
    Split(kHomeDir, &home);
    if (names.size() <= home.size()) return false;
    return std::equal(home.begin(), home.end(), names.begin());
}

s32 FromErrno(int e) {
    switch (e) {
        case ENOENT:
        case ENOTDIR: return NAND_RESULT_NOEXISTS;
        case EEXIST: return NAND_RESULT_EXISTS;
        case ENOTEMPTY: return NAND_RESULT_NOTEMPTY;
        case EACCES:
        case EPERM: return NAND_RESULT_ACCESS;
        // Out of room on the host (a full disk, a quota, a file-size limit) is the
        // flash's own.
        case ENOSPC:
        case EDQUOT:
        case EFBIG: return NAND_RESULT_MAXBLOCKS;
        case EMFILE:
        case ENFILE: return NAND_RESULT_MAXFD;
        case ENOMEM: return NAND_RESULT_ALLOC_FAILED;
        case EINVAL:
        case EISDIR:
        case ENAMETOOLONG: return NAND_RESULT_INVALID;
        case EIO: return NAND_RESULT_FATAL_ERROR;
        default: return NAND_RESULT_UNKNOWN;
    }
}

u64 Blocks(u64 bytes) { return (bytes + NAND_FS_BLOCK_SIZE - 1) / NAND_FS_BLOCK_SIZE; }

// A pending file's name: the file's own with a character no flash name may hold, so
// no flash path can name it and no directory listing shows it.
constexpr const char* kPendingSuffix = ":new";

bool IsPending(const char* name) {
    size_t n = strlen(name), k = strlen(kPendingSuffix);
    return n > k && strcmp(name + n - k, kPendingSuffix) == 0;
}

// Bytes (whole flash blocks per file) and entries below a host directory.
void Usage(const std::string& dir, u64* bytes, u64* entries) {
    DIR* d = opendir(dir.c_str());
    if (!d) return;
    while (dirent* e = readdir(d)) {
        if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
        // A file being written is counted as the file it replaces (its growth is
        // weighed by the writes).
        if (IsPending(e->d_name)) continue;
        std::string path = dir + "/" + e->d_name;
        struct stat st;
        if (lstat(path.c_str(), &st) != 0) continue;
        ++*entries;
        if (S_ISDIR(st.st_mode))
            Usage(path, bytes, entries);
        else if (S_ISREG(st.st_mode))
            *bytes += Blocks(static_cast<u64>(st.st_size)) * NAND_FS_BLOCK_SIZE;
    }
    closedir(d);
}

void HomeFree(const Flash& f, u64* bytes, u64* entries) {
    std::vector<std::string> home;
    Split(kHomeDir, &home);
    u64 usedBytes = 0, usedEntries = 0;
    Usage(HostPath(f, home), &usedBytes, &usedEntries);
    *bytes = usedBytes >= f.homeBytes ? 0 : f.homeBytes - usedBytes;
    *entries = usedEntries >= f.homeEntries ? 0 : f.homeEntries - usedEntries;
}

mode_t ModeFromPermission(u8 permission) {
    mode_t mode = 0;
    if (permission & NAND_PERM_OWNER_READ) mode |= S_IRUSR;
    if (permission & NAND_PERM_OWNER_WRITE) mode |= S_IWUSR;
    if (permission & NAND_PERM_GROUP_READ) mode |= S_IRGRP;
    if (permission & NAND_PERM_GROUP_WRITE) mode |= S_IWGRP;
    if (permission & NAND_PERM_OTHER_READ) mode |= S_IROTH;
    if (permission & NAND_PERM_OTHER_WRITE) mode |= S_IWOTH;
    return mode;
}

u8 PermissionFromMode(mode_t mode) {
    u8 permission = 0;
    if (mode & S_IRUSR) permission |= NAND_PERM_OWNER_READ;
    if (mode & S_IWUSR) permission |= NAND_PERM_OWNER_WRITE;
    if (mode & S_IRGRP) permission |= NAND_PERM_GROUP_READ;
    if (mode & S_IWGRP) permission |= NAND_PERM_GROUP_WRITE;
    if (mode & S_IROTH) permission |= NAND_PERM_OTHER_READ;
    if (mode & S_IWOTH) permission |= NAND_PERM_OTHER_WRITE;
    return permission;
}

bool MakeDirs(const std::string& path) {
    std::string sofar;
    size_t i = 0;
    while (i <= path.size()) {
        size_t end = path.find('/', i);
        if (end == std::string::npos) end = path.size();
        sofar = path.substr(0, end);
        if (!sofar.empty() && mkdir(sofar.c_str(), 0755) != 0 && errno != EEXIST) return false;
        i = end + 1;
    }
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsOpen(const Flash& f, const NANDFileInfo* info) { return info && info->fd >= 0 && f.open.count(info->fd) != 0; }

// Copies bytes [from, to) of one host file into another at the same place.
bool CopyRange(int in, int out, u64 from, u64 to) {
    char buf[32768];
    while (from < to) {
        size_t want = static_cast<size_t>(std::min<u64>(sizeof buf, to - from));
        ssize_t n = pread(in, buf, want, static_cast<off_t>(from));
        if (n < 0) return false;
        if (n == 0) return true;  // the file got shorter meanwhile: nothing more to keep
        for (ssize_t put = 0; put < n;) {
            ssize_t w = pwrite(out, buf + put, static_cast<size_t>(n - put), static_cast<off_t>(from) + put);
            if (w <= 0) {
                if (w == 0) errno = ENOSPC;
                return false;
            }
            put += w;
        }
        from += static_cast<u64>(n);
    }
    return true;
}

// The directory entry of a renamed file reaches the disk with the directory's sync.
void SyncDirOf(const std::string& path) {
    size_t slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    int d = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (d < 0) return;
    fsync(d);
    close(d);
}

// The close of a descriptor that wrote: the bytes the pending file leaves to the old
// file are copied into it, it reaches the disk, and one rename puts it in the file's
// place. Closes `fd` in every case; the pending file is gone afterwards.
s32 Commit(int fd, const Open& o) {
    s32 result = NAND_RESULT_OK;
    struct stat st;
    if (fstat(fd, &st) != 0) {
        result = FromErrno(errno);
    } else if (o.tail > static_cast<u64>(st.st_size)) {
        int old = open(o.target.c_str(), O_RDONLY | O_CLOEXEC);
        if (old >= 0) {
            if (!CopyRange(old, fd, static_cast<u64>(st.st_size), o.tail)) result = FromErrno(errno);
            close(old);
        }
    }
    if (result == NAND_RESULT_OK && fsync(fd) != 0) result = FromErrno(errno);
    if (close(fd) != 0 && result == NAND_RESULT_OK) result = FromErrno(errno);
    if (result == NAND_RESULT_OK && rename(o.pending.c_str(), o.target.c_str()) != 0) result = FromErrno(errno);
    if (result != NAND_RESULT_OK) {
        unlink(o.pending.c_str());
        return result;
    }
    SyncDirOf(o.target);
    return NAND_RESULT_OK;
}

// Releases a descriptor without committing what it wrote.
void Drop(int fd, const Open& o) {
    close(fd);
    if (o.writing) unlink(o.pending.c_str());
}

// Pending files a killed program left below a host directory: the writes they hold
// never reached their file, as a journal replay drops an unfinished transaction.
void SweepPending(const Flash& f, const std::string& dir, int depth) {
    if (depth > 16) return;
    DIR* d = opendir(dir.c_str());
    if (!d) return;
    while (dirent* e = readdir(d)) {
        if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
        std::string path = dir + "/" + e->d_name;
        struct stat st;
        if (lstat(path.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            SweepPending(f, path, depth + 1);
        } else if (S_ISREG(st.st_mode) && IsPending(e->d_name)) {
            bool ours = false;
            for (const auto& entry : f.open) ours = ours || entry.second.pending == path;
            if (!ours) unlink(path.c_str());
        }
    }
    closedir(d);
}

// Valid entry names of a host directory, in name order.
std::vector<std::string> ListNames(const std::string& dir, bool* ok) {
    std::vector<std::string> names;
    DIR* d = opendir(dir.c_str());
    *ok = d != nullptr;
    if (!d) return names;
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (ValidName(name)) names.push_back(name);
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

s32 NANDInit() {
    Flash& f = F();
    std::lock_guard<std::mutex> hold(f.lock);
    s32 r;
    if (Injected(f, host::NANDCall::Init, &r)) return r;
    std::vector<std::string> home;
    Split(kHomeDir, &home);
    if (!MakeDirs(HostPath(f, home)) || !MakeDirs(Root(f) + "/tmp")) return NAND_RESULT_FATAL_ERROR;
    SweepPending(f, Root(f), 0);
    return NAND_RESULT_OK;
}

s32 NANDGetHomeDir(char* path) {
    Flash& f = F();
    std::lock_guard<std::mutex> hold(f.lock);
    s32 r;
    if (Injected(f, host::NANDCall::GetHomeDir, &r)) return r;
    if (!path) return NAND_RESULT_INVALID;
    strcpy(path, kHomeDir);
    return NAND_RESULT_OK;
}

s32 NANDCreate(const char* path, u8 permission, u8) {
    Flash& f = F();
    std::lock_guard<std::mutex> hold(f.lock);
    s32 r;
    if (Injected(f, host::NANDCall::Create, &r)) return r;
    std::vector<std::string> names;
    if (!Split(path, &names) || names.empty()) return NAND_RESULT_INVALID;
    std::string host = HostPath(f, names);
    struct stat st;
    if (lstat(host.c_str(), &st) == 0) return NAND_RESULT_EXISTS;
    if (UnderHome(names)) {
        u64 bytes, entries;
        HomeFree(f, &bytes, &entries);
        if (entries < 1) return NAND_RESULT_MAXFILES;
    }
    int fd = open(host.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) return FromErrno(errno);
    fchmod(fd, ModeFromPermission(permission));
    close(fd);
    return NAND_RESULT_OK;
}

s32 NANDOpen(const char* path, NANDFileInfo* info, u8 access) {
    Flash& f = F();
    std::lock_guard<std::mutex> hold(f.lock);
    s32 r;
    if (Injected(f, host::NANDCall::Open, &r)) return r;
    if (!info || access < NAND_ACCESS_READ || access > NAND_ACCESS_RW) return NAND_RESULT_INVALID;
    std::vector<std::string> names;
    if (!Split(path, &names) || names.empty()) return NAND_RESULT_INVALID;
    std::string host = HostPath(f, names);
    struct stat st;
    if (lstat(host.c_str(), &st) != 0) return NAND_RESULT_NOEXISTS;
    if (!S_ISREG(st.st_mode)) return NAND_RESULT_INVALID;
    // The flash's own permission bits decide, whoever runs the host program.
    if ((access & NAND_ACCESS_READ) && !(st.st_mode & S_IRUSR)) return NAND_RESULT_ACCESS;
    if ((access & NAND_ACCESS_WRITE) && !(st.st_mode & S_IWUSR)) return NAND_RESULT_ACCESS;
    if (f.open.size() >= static_cast<size_t>(NAND_MAX_OPEN)) return NAND_RESULT_MAXFD;
    Open o;
    o.title = UnderHome(names);
    o.target = host;
    int fd;
    if (access == NAND_ACCESS_READ) {
        fd = open(host.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return FromErrno(errno);
    } else {
        // One writer at a time: the file has one pending file.
        o.writing = true;
        o.pending = host + kPendingSuffix;
        for (const auto& entry : f.open)
            if (entry.second.writing && entry.second.target == host) return NAND_RESULT_BUSY;
        unlink(o.pending.c_str());
        fd = open(o.pending.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, st.st_mode & 07777);
        if (fd < 0) return FromErrno(errno);
        fchmod(fd, st.st_mode & 07777);
        if (access == NAND_ACCESS_WRITE) {
            // Writes replace the file's bytes from the start; the rest is kept at the close.
            o.tail = static_cast<u64>(st.st_size);
        } else {
            // Reads see the file as it is, with this descriptor's writes in it.
            int old = open(host.c_str(), O_RDONLY | O_CLOEXEC);
            bool copied = old >= 0 && CopyRange(old, fd, 0, static_cast<u64>(st.st_size));
            s32 why = copied ? NAND_RESULT_OK : FromErrno(errno);
            if (old >= 0) close(old);
            if (!copied) {
                Drop(fd, o);
                return why;
            }
        }
    }
    f.open[fd] = o;
    info->fd = fd;
    info->access = access;
    info->position = 0;
    return NAND_RESULT_OK;
}

s32 NANDClose(NANDFileInfo* info) {
    Flash& f = F();
    std::lock_guard<std::mutex> hold(f.lock);
    if (!IsOpen(f, info)) return NAND_RESULT_INVALID;
    s32 injected = NAND_RESULT_OK;
    bool fail = Injected(f, host::NANDCall::Close, &injected);
    const int fd = info->fd;
    const Open o = f.open[fd];
    f.open.erase(fd);
    info->fd = -1;
    // A failed close, or a write that failed before it, commits nothing.
    if (fail || o.failed != NAND_RESULT_OK || !o.wrote) {
        Drop(fd, o);
        if (fail) return injected;
        return o.failed;
    }
    return Commit(fd, o);
}

s32 NANDRead(NANDFileInfo* info, void* buffer, u32 length) {
    Flash& f = F();
    std::lock_guard<std::mutex> hold(f.lock);
    if (!IsOpen(f, info) || (!buffer && length)) return NAND_RESULT_INVALID;
    if (!(info->access & NAND_ACCESS_READ)) return NAND_RESULT_ACCESS;
    s32 injected;
    if (Injected(f, host::NANDCall::Read, &injected)) {
        if (injected < 0) return injected;
        length = std::min(length, static_cast<u32>(injected));
    }
    if (length > 0x7FFFFFFFu) return NAND_RESULT_INVALID;
    u32 got = 0;
    while (got < length) {
        ssize_t n = pread(info->fd, static_cast<char*>(buffer) + got, length - got,
                          static_cast<off_t>(info->position) + got);
        if (n < 0) return FromErrno(errno);
        if (n == 0) break;
        got += static_cast<u32>(n);
    }
    info->position += got;
    return static_cast<s32>(got);
}

s32 NANDWrite(NANDFileInfo* info, const void* buffer, u32 length) {
    Flash& f = F();
    std::lock_guard<std::mutex> hold(f.lock);
    if (!IsOpen(f, info) || (!buffer && length)) return NAND_RESULT_INVALID;
    if (!(info->access & NAND_ACCESS_WRITE)) return NAND_RESULT_ACCESS;
    Open& o = f.open[info->fd];
    if (o.failed != NAND_RESULT_OK) return o.failed;
    // A failed write leaves the file as it was at open: the close commits nothing.
    auto failed = [&](s32 result) {
        o.failed = result;
        return result;
    };
    const u32 asked = length;
    s32 injected;
    if (Injected(f, host::NANDCall::Write, &injected)) {
        if (injected < 0) return failed(injected);
        length = std::min(length, static_cast<u32>(injected));
    }
    if (length > 0x7FFFFFFFu) return NAND_RESULT_INVALID;
    // Only the title's own files count against its room; the file grows from the
    // larger of what is written and what it keeps of its old bytes.
    if (o.title) {
        struct stat st;
        if (fstat(info->fd, &st) != 0) return failed(FromErrno(errno));
        u64 oldSize = std::max<u64>(static_cast<u64>(st.st_size), o.tail);
        u64 newSize = std::max<u64>(oldSize, static_cast<u64>(info->position) + length);
        u64 extra = (Blocks(newSize) - Blocks(oldSize)) * NAND_FS_BLOCK_SIZE;
        u64 freeBytes, freeEntries;
        HomeFree(f, &freeBytes, &freeEntries);
        if (extra > freeBytes) return failed(NAND_RESULT_MAXBLOCKS);
    }
    u32 put = 0;
    while (put < length) {
        ssize_t w = pwrite(info->fd, static_cast<const char*>(buffer) + put, length - put,
                           static_cast<off_t>(info->position) + put);
        if (w < 0) return failed(FromErrno(errno));
        if (w == 0) break;
        put += static_cast<u32>(w);
    }
    o.wrote = true;
    info->position += put;
    if (put < asked) failed(NAND_RESULT_FATAL_ERROR);
    return static_cast<s32>(put);
}

s32 NANDDelete(const char* path) {
    Flash& f = F();
    std::lock_guard<std::mutex> hold(f.lock);
    s32 r;
    if (Injected(f, host::NANDCall::Delete, &r)) return r;
    std::vector<std::string> names;
    if (!Split(path, &names) || names.empty()) return NAND_RESULT_INVALID;
    std::string host = HostPath(f, names);
    struct stat st;
    if (lstat(host.c_str(), &st) != 0) return NAND_RESULT_NOEXISTS;
    int done = S_ISDIR(st.st_mode) ? rmdir(host.c_str()) : unlink(host.c_str());
    if (done != 0) return errno == EEXIST ? NAND_RESULT_NOTEMPTY : FromErrno(errno);  // either errno for a full directory
    return NAND_RESULT_OK;
}

s32 NANDMove(const char* path, const char* directory) {
    Flash& f = F();
    std::lock_guard<std::mutex> hold(f.lock);
    s32 r;
    if (Injected(f, host::NANDCall::Move, &r)) return r;
    std::vector<std::string> from, to;
    if (!Split(path, &from) || from.empty() || !Split(directory, &to)) return NAND_RESULT_INVALID;
    std::string src = HostPath(f, from);
    struct stat st;
    if (lstat(src.c_str(), &st) != 0) return NAND_RESULT_NOEXISTS;
    if (!S_ISREG(st.st_mode)) return NAND_RESULT_INVALID;
    std::string dirHost = HostPath(f, to);
    struct stat dst;
    if (stat(dirHost.c_str(), &dst) != 0 || !S_ISDIR(dst.st_mode)) return NAND_RESULT_NOEXISTS;
    to.push_back(from.back());
    if (to == from) return NAND_RESULT_OK;
    std::string target = HostPath(f, to);
    struct stat old;
    bool replacing = lstat(target.c_str(), &old) == 0;
    if (replacing && !S_ISREG(old.st_mode)) return NAND_RESULT_EXISTS;
    if (UnderHome(to) && !UnderHome(from)) {
        u64 freeBytes, freeEntries;
        HomeFree(f, &freeBytes, &freeEntries);
        u64 released = replacing ? Blocks(static_cast<u64>(old.st_size)) * NAND_FS_BLOCK_SIZE : 0;
        if (!replacing && freeEntries < 1) return NAND_RESULT_MAXFILES;
        if (Blocks(static_cast<u64>(st.st_size)) * NAND_FS_BLOCK_SIZE > freeBytes + released)
            return NAND_RESULT_MAXBLOCKS;
    }
    if (rename(src.c_str(), target.c_str()) != 0) return FromErrno(errno);
    return NAND_RESULT_OK;
}

s32 NANDGetStatus(const char* path, NANDStatus* status) {
    Flash& f = F();
    std::lock_guard<std::mutex> hold(f.lock);
    s32 r;
    if (Injected(f, host::NANDCall::GetStatus, &r)) return r;
    std::vector<std::string> names;
    if (!status || !Split(path, &names)) return NAND_RESULT_INVALID;
    struct stat st;
    if (lstat(HostPath(f, names).c_str(), &st) != 0) return NAND_RESULT_NOEXISTS;
    status->ownerId = 0;
    status->groupId = 0;
    status->attribute = 0;
    status->permission = PermissionFromMode(st.st_mode);
    return NAND_RESULT_OK;
}

s32 NANDGetType(const char* path, u8* type) {
    Flash& f = F();
    std::lock_guard<std::mutex> hold(f.lock);
    s32 r;
    if (Injected(f, host::NANDCall::GetType, &r)) return r;
    std::vector<std::string> names;
    if (!type || !Split(path, &names)) return NAND_RESULT_INVALID;
    struct stat st;
    if (lstat(HostPath(f, names).c_str(), &st) != 0) return NAND_RESULT_NOEXISTS;
    *type = S_ISDIR(st.st_mode) ? NAND_TYPE_DIR : S_ISREG(st.st_mode) ? NAND_TYPE_FILE : NAND_TYPE_NONE;
    return NAND_RESULT_OK;
}

s32 NANDReadDir(const char* path, char* nameList, u32* count) {
    Flash& f = F();
    std::lock_guard<std::mutex> hold(f.lock);
    s32 r;
    if (Injected(f, host::NANDCall::ReadDir, &r)) return r;
    std::vector<std::string> names;
    if (!count || !Split(path, &names)) return NAND_RESULT_INVALID;
    std::string host = HostPath(f, names);
    struct stat st;
    if (lstat(host.c_str(), &st) != 0) return NAND_RESULT_NOEXISTS;
    if (!S_ISDIR(st.st_mode)) return NAND_RESULT_INVALID;
    bool ok;
    std::vector<std::string> entries = ListNames(host, &ok);
    if (!ok) return FromErrno(errno);
    if (!nameList) {
        *count = static_cast<u32>(entries.size());
        return NAND_RESULT_OK;
    }
    u32 n = std::min<u32>(*count, static_cast<u32>(entries.size()));
    char* out = nameList;
    for (u32 i = 0; i < n; ++i) {
        memcpy(out, entries[i].c_str(), entries[i].size() + 1);
        out += entries[i].size() + 1;
    }
    *count = n;
    return NAND_RESULT_OK;
}

s32 NANDFreeBlocks(u32* bytes, u32* entries) {
    Flash& f = F();
    std::lock_guard<std::mutex> hold(f.lock);
    s32 r;
    if (Injected(f, host::NANDCall::FreeBlocks, &r)) return r;
    if (!bytes || !entries) return NAND_RESULT_INVALID;
    u64 freeBytes, freeEntries;
    HomeFree(f, &freeBytes, &freeEntries);
    *bytes = static_cast<u32>(std::min<u64>(freeBytes, 0xFFFFFFFFu));
    *entries = static_cast<u32>(std::min<u64>(freeEntries, 0xFFFFFFFFu));
    return NAND_RESULT_OK;
}

s32 NANDCheck(u32 blocks, u32 entries, u32* answer) {
    Flash& f = F();
    std::lock_guard<std::mutex> hold(f.lock);
    s32 r;
    if (Injected(f, host::NANDCall::Check, &r)) return r;
    if (!answer) return NAND_RESULT_INVALID;
    u64 freeBytes, freeEntries;
    HomeFree(f, &freeBytes, &freeEntries);
    u64 need = static_cast<u64>(blocks) * NAND_FS_BLOCK_SIZE;
    u32 a = 0;
    if (need > freeBytes) a |= NAND_CHECK_HOME_NO_SPACE;
    if (entries > freeEntries) a |= NAND_CHECK_HOME_NO_ENTRIES;
    if (need > f.systemBytes) a |= NAND_CHECK_SYS_NO_SPACE;
    if (entries > f.systemEntries) a |= NAND_CHECK_SYS_NO_ENTRIES;
    *answer = a;
    return NAND_RESULT_OK;
}

void NANDInitBanner(NANDBanner* banner, u32 flag, const u16* title, const u16* comment) {
    if (!banner) return;
    memset(banner, 0, sizeof *banner);
    auto put32 = [](u8* p, u32 v) {
        p[0] = static_cast<u8>(v >> 24);
        p[1] = static_cast<u8>(v >> 16);
        p[2] = static_cast<u8>(v >> 8);
        p[3] = static_cast<u8>(v);
    };
    put32(banner->signature, NAND_BANNER_SIGNATURE);
    put32(banner->flag, flag);
    const u16* texts[2] = {title, comment};
    for (int t = 0; t < 2; ++t) {
        if (!texts[t]) continue;
        u8* out = banner->comment[t];
        // The last unit stays zero.
        for (int i = 0; i < NAND_BANNER_TEXT_LENGTH - 1 && texts[t][i]; ++i) {
            out[2 * i] = static_cast<u8>(texts[t][i] >> 8);
            out[2 * i + 1] = static_cast<u8>(texts[t][i]);
        }
    }
}

// --- Host controls -----------------------------------------------------------------------

namespace host {

void SetNANDDir(const char* path) {
    Flash& f = F();
    std::lock_guard<std::mutex> hold(f.lock);
    f.dir = path ? path : "";
}

std::string NANDDir() {
    Flash& f = F();
    std::lock_guard<std::mutex> hold(f.lock);
    return Root(f);
}

std::string NANDHostPath(const char* nandPath) {
    Flash& f = F();
    std::lock_guard<std::mutex> hold(f.lock);
    std::vector<std::string> names;
    if (!Split(nandPath, &names)) return "";
    return HostPath(f, names);
}

const char* NANDHomeDir() { return kHomeDir; }

void SetNANDHomeSpace(unsigned long long bytes, unsigned entries) {
    Flash& f = F();
    std::lock_guard<std::mutex> hold(f.lock);
    f.homeBytes = bytes;
    f.homeEntries = entries;
}

void SetNANDSystemFree(unsigned long long bytes, unsigned entries) {
    Flash& f = F();
    std::lock_guard<std::mutex> hold(f.lock);
    f.systemBytes = bytes;
    f.systemEntries = entries;
}

void InjectNANDResult(NANDCall call, s32 result, int skip) {
    Flash& f = F();
    std::lock_guard<std::mutex> hold(f.lock);
    f.injections.push_back({call, result, skip < 0 ? 0 : skip});
}

int OpenNANDFileCount() {
    Flash& f = F();
    std::lock_guard<std::mutex> hold(f.lock);
    return static_cast<int>(f.open.size());
}

void ResetNAND() {
    Flash& f = F();
    std::lock_guard<std::mutex> hold(f.lock);
    for (const auto& entry : f.open) Drop(entry.first, entry.second);
    f.open.clear();
    f.injections.clear();
    f.homeBytes = kDefaultHomeBytes;
    f.homeEntries = kDefaultHomeEntries;
    f.systemBytes = kPlenty;
    f.systemEntries = 1u << 30;
}

}  // namespace host
