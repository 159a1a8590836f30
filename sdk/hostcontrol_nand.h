// Host-side controls of the flash-memory stand-in: where its folder is, how much
// room the title has, and failures a test can make the next calls report.
// Engine code never includes this header.
#pragma once
#include <string>

#include "sdk/nand.h"

namespace host {

// The flash folder: ENGINE_NAND_DIR when set, else "nand" beside the running
// program. SetNANDDir overrides both; null or "" goes back to that default.
void SetNANDDir(const char* path);
std::string NANDDir();
// The host path a flash path stands for ("" when the path is not a valid one);
// relative paths are taken from the home directory.
std::string NANDHostPath(const char* nandPath);
// The home directory NANDGetHomeDir answers.
const char* NANDHomeDir();

// Room of the title's space (the home directory and what is below it): bytes,
// counted in whole NAND_FS_BLOCK_SIZE blocks per file, and file and directory
// entries. Defaults: 32 MB and 1000 entries.
void SetNANDHomeSpace(unsigned long long bytes, unsigned entries);
// Free room of the system as a whole, which NANDCheck also weighs. Default: plenty.
void SetNANDSystemFree(unsigned long long bytes, unsigned entries);

enum class NANDCall {
    Init,
    GetHomeDir,
    Create,
    Open,
    Close,
    Read,
    Write,
    Delete,
    Move,
    GetStatus,
    GetType,
    ReadDir,
    FreeBlocks,
    Check,
};

// The call of that kind after `skip` more of them answers `result` instead of
// doing its work. A Read or Write given a result >= 0 moves that many bytes (at
// most the length asked) and answers it, as a short transfer; a Close given an
// error still releases the descriptor but commits nothing. Injections of one kind
// wait in turn, each counting its skip from the time the one before it was used.
void InjectNANDResult(NANDCall call, s32 result, int skip = 0);

// Descriptors open now.
int OpenNANDFileCount();

// Back to the state at start: no injections, default room, descriptors closed.
// The folder setting and the files are kept.
void ResetNAND();

}  // namespace host
