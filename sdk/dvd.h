// DVD library of the console SDK, as the engine calls it. The disc is a host
// folder; asynchronous reads complete later on the stand-in's drive thread.
#pragma once
#include "sdk/types.h"

// Drive and command-block states.
constexpr s32 DVD_STATE_FATAL_ERROR = -1;
constexpr s32 DVD_STATE_END = 0;  // idle, or the last command has finished
constexpr s32 DVD_STATE_BUSY = 1;
constexpr s32 DVD_STATE_WAITING = 2;
constexpr s32 DVD_STATE_COVER_CLOSED = 3;
constexpr s32 DVD_STATE_NO_DISK = 4;
constexpr s32 DVD_STATE_COVER_OPEN = 5;
constexpr s32 DVD_STATE_WRONG_DISK = 6;
constexpr s32 DVD_STATE_MOTOR_STOPPED = 7;
constexpr s32 DVD_STATE_PAUSING = 8;
constexpr s32 DVD_STATE_CANCELED = 10;
constexpr s32 DVD_STATE_RETRY = 11;

// Results handed to a completion callback in place of the byte count.
constexpr s32 DVD_RESULT_FATAL_ERROR = -1;
constexpr s32 DVD_RESULT_CANCELED = -3;

// Read priorities: 0 is served first.
constexpr s32 DVD_PRIO_HIGHEST = 0;
constexpr s32 DVD_PRIO_LOWEST = 3;

struct DVDFileInfo;
typedef void (*DVDCallback)(s32 result, DVDFileInfo* fileInfo);

// One command in flight. The stand-in changes these fields under its own lock;
// callers read the state through DVDGetCommandBlockStatus only.
struct DVDCommandBlock {
    s32 state;
    u32 offset;
    u32 length;
    void* addr;
    s32 priority;
    u32 transferredSize;
};

// An open file: its command block, where it starts on the disc and its length.
struct DVDFileInfo {
    DVDCommandBlock cb;
    u32 startAddr;
    u32 length;
    DVDCallback callback;
};

void DVDInit();
// Whether the library shows its own fatal-error message; answers the previous setting.
BOOL DVDSetAutoFatalMessaging(BOOL enable);

// Paths are relative to the disc root ('/' separated; a leading '/' is allowed);
// names match without regard to case, as on the disc.
BOOL DVDOpen(const char* fileName, DVDFileInfo* fileInfo);
// Waits for the file's outstanding command first.
BOOL DVDClose(DVDFileInfo* fileInfo);
// -1 when nothing on the disc has the name (files and directories have numbers).
s32 DVDConvertPathToEntrynum(const char* path);

// Reads need a 32-byte aligned buffer, a length that is a positive multiple of 32
// and an offset that is a multiple of 4; the read may run past the file's end up
// to its length rounded up to 32 (those bytes read as zero). Anything else is
// refused. One command per file at a time.
// The synchronous read answers the bytes read, or a negative value on refusal.
s32 DVDReadPrio(DVDFileInfo* fileInfo, void* addr, s32 length, s32 offset, s32 prio);
// Queues the read; `callback` runs on the drive thread with the byte count (or a
// negative result) when it is done. FALSE when refused.
BOOL DVDReadAsyncPrio(DVDFileInfo* fileInfo, void* addr, s32 length, s32 offset, DVDCallback callback,
                      s32 prio);

// DVD_STATE_END once the block's command has finished (or it never had one),
// DVD_STATE_WAITING while queued, DVD_STATE_BUSY while being read,
// DVD_STATE_CANCELED after a cancel.
s32 DVDGetCommandBlockStatus(const DVDCommandBlock* block);
// Removes a queued command (its callback gets DVD_RESULT_CANCELED) or waits for
// one already being read. TRUE when the block holds no command afterwards.
BOOL DVDCancel(DVDCommandBlock* block);

// The drive's state: DVD_STATE_END when ready, an error state while the drive
// cannot read (reads wait meanwhile).
s32 DVDGetDriveStatus();
BOOL DVDIsDiskIdentified();
