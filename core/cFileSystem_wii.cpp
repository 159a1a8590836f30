// Platform half of the file system: the drive's start-up, its status as a file
// status, and existence tests against the disc.
#include <atomic>
#include <cstring>

#include "core/cApp.h"
#include "core/cFileSystem.h"
#include "sdk/dvd.h"
#include "sdk/vi.h"

namespace {
// Read on the primary thread, but kept atomic so that a status screen drawn
// from elsewhere never reads half a value.
std::atomic<cFileSystem::cFileStatus> s_fileStatus{cFileSystem::kReady};
// Set by the loader thread as well as the main thread.
std::atomic<bool> s_bUnreadable{false};
}  // namespace

void cFileSystem::ReportUnreadable() { s_bUnreadable = true; }

#if ENGINE_DEV
void cFileSystemResetForTest() {
    s_bUnreadable = false;
    s_fileStatus = cFileSystem::kReady;
}
#endif

void cFileSystem::InitializePlatform() {
    DVDInit();
    // Disc errors are shown by the program's own screen.
    DVDSetAutoFatalMessaging(FALSE);
}

bool cFileSystem::Exists(const char* path) {
    if (!path) return false;
    size_t n = strlen(path);
    if (n >= static_cast<size_t>(cFilename::kSize)) return false;  // a cut path would name another file
    cFilename name;
    memcpy(name.GetBuffer(), path, n + 1);
    cFileSystemReplaceChar(name.GetBuffer(), '\\', '/');
    return DVDConvertPathToEntrynum(name) != -1;
}

cFileSystem::cFileStatus cFileSystem::GetFileStatus() {
    switch (DVDGetDriveStatus()) {
        case DVD_STATE_FATAL_ERROR:
            s_fileStatus = kFatalError;
            // The message stays until the console is switched off.
            VIEnableDimming(FALSE);
            cDisableReset();
            break;
        // The disc came out: the one that goes in is read afresh.
        case DVD_STATE_COVER_OPEN:
            s_bUnreadable = false;
            s_fileStatus = kCoverOpen;
            break;
        case DVD_STATE_NO_DISK:
            s_bUnreadable = false;
            s_fileStatus = kNoDisc;
            break;
        case DVD_STATE_WRONG_DISK: s_fileStatus = kWrongDisc; break;
        case DVD_STATE_RETRY: s_fileStatus = kCannotRead; break;
        case DVD_STATE_BUSY:
            // Busy on a disc not yet identified means someone swapped it.
            if (!DVDIsDiskIdentified()) s_fileStatus = kWrongDisc;
            break;
        default: s_fileStatus = kReady; break;
    }
    // A drive that reads the disc cannot mend a file on it that does not read.
    if (s_bUnreadable && s_fileStatus == kReady) s_fileStatus = kCannotRead;
    return s_fileStatus;
}
