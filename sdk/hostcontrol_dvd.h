// Host-side controls of the disc stand-in (and the video dimming it is tied to
// on a disc error): where the disc folder is, the drive's state, and what was read.
// Engine code never includes this header.
#pragma once
#include <string>
#include <vector>

#include "sdk/dvd.h"

namespace host {

// The disc folder: ENGINE_DISC_DIR when set, else "disc" beside the running
// program. SetDiscDir overrides both; null or "" goes back to that default.
void SetDiscDir(const char* path);
std::string DiscDir();

// The drive state DVDGetDriveStatus answers (DVD_STATE_END at start). While it is
// one of the error states (fatal, no disc, cover open, wrong disc, retry) queued
// reads wait.
void SetDriveStatus(s32 status);
void SetDiskIdentified(bool identified);  // true at start

// While held, the drive starts no queued read.
void HoldDVDReads(bool hold);
// Blocks until the drive has nothing it may start now (queue empty, held or
// waiting for the drive) and no read or callback in progress; answers the
// number of reads still queued.
int WaitForDVDIdle();
// Whether the drive has nothing it could start or is working on now.
bool DVDIdle();
// Reads queued since the program started, synchronous and asynchronous.
unsigned long long DVDCommandsQueued();

// Every read asked of the stand-in since the last call, in the order asked
// (refused ones included).
struct DVDReadRecord {
    const DVDFileInfo* file;
    s32 offset;
    s32 length;
    s32 priority;
    bool async;
    bool refused;
};
std::vector<DVDReadRecord> TakeDVDReadLog();

// Files the stand-in holds open.
int OpenDVDFileCount();

bool DVDInitialized();
bool DVDAutoFatalMessaging();

// VIEnableDimming as last called (true at start) and how often.
bool DimmingEnabled();
int DimmingCalls();
void ResetDimming();

// Back to the state at start: drive ready, disc identified, reads not held, log
// empty, dimming on. The disc folder setting is kept.
void ResetDVD();

}  // namespace host
