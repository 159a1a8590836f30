// Flash-memory (NAND) library of the console SDK, as the engine calls it. The
// flash memory is a host folder; every call answers one of the console's result codes.
#pragma once
#include "sdk/types.h"

// Results: 0 or a byte count on success, a negative code on failure.
enum {
    NAND_RESULT_OK = 0,
    NAND_RESULT_ACCESS = -1,
    NAND_RESULT_ALLOC_FAILED = -2,
    NAND_RESULT_BUSY = -3,
    NAND_RESULT_CORRUPT = -4,
    NAND_RESULT_ECC_CRIT = -5,
    NAND_RESULT_EXISTS = -6,
    NAND_RESULT_INVALID = -8,
    NAND_RESULT_MAXBLOCKS = -9,
    NAND_RESULT_MAXFD = -10,
    NAND_RESULT_MAXFILES = -11,
    NAND_RESULT_NOEXISTS = -12,
    NAND_RESULT_NOTEMPTY = -13,
    NAND_RESULT_OPENFD = -14,
    NAND_RESULT_AUTHENTICATION = -15,
    NAND_RESULT_UNKNOWN = -64,
    NAND_RESULT_FATAL_ERROR = -128,
};

// A path holds at most 63 characters; a name in it at most 12.
constexpr int NAND_MAX_PATH = 64;
constexpr int NAND_MAX_NAME = 12;
// The flash memory's allocation unit, in which file sizes are counted.
constexpr u32 NAND_FS_BLOCK_SIZE = 0x4000;
// Descriptors one program may hold open at once.
constexpr int NAND_MAX_OPEN = 15;

// Permission bits of a file.
enum {
    NAND_PERM_OTHER_READ = 0x01,
    NAND_PERM_OTHER_WRITE = 0x02,
    NAND_PERM_GROUP_READ = 0x04,
    NAND_PERM_GROUP_WRITE = 0x08,
    NAND_PERM_OWNER_READ = 0x10,
    NAND_PERM_OWNER_WRITE = 0x20,
};

// How a file is opened.
enum {
    NAND_ACCESS_READ = 1,
    NAND_ACCESS_WRITE = 2,
    NAND_ACCESS_RW = 3,
};

// What NANDGetType answers.
enum {
    NAND_TYPE_NONE = 0,
    NAND_TYPE_FILE = 1,
    NAND_TYPE_DIR = 2,
};

// Bits of NANDCheck's answer: which space would run short.
enum {
    NAND_CHECK_HOME_NO_SPACE = 0x1,
    NAND_CHECK_HOME_NO_ENTRIES = 0x2,
    NAND_CHECK_SYS_NO_SPACE = 0x4,
    NAND_CHECK_SYS_NO_ENTRIES = 0x8,
};

// An open file. `fd` is -1 while closed.
struct NANDFileInfo {
    s32 fd = -1;
    u8 access = 0;
    u32 position = 0;
};

struct NANDStatus {
    u32 ownerId;
    u16 groupId;
    u8 attribute;
    u8 permission;
};

s32 NANDInit();
// The title's save directory, at most NAND_MAX_PATH bytes with the zero.
s32 NANDGetHomeDir(char* path);

// Paths are absolute ("/...") or relative to the home directory.
s32 NANDCreate(const char* path, u8 permission, u8 attribute);
// Opening for writing keeps the file's bytes; writes replace them from the start.
// One descriptor at a time may write a file (another answers NAND_RESULT_BUSY).
s32 NANDOpen(const char* path, NANDFileInfo* info, u8 access);
// The file takes what was written only here, whole: until the close every other
// call sees it as it was, and a power cut leaves it so. After a write that failed
// (an error, or fewer bytes than asked) the close commits nothing and answers the
// failure (NAND_RESULT_FATAL_ERROR for a short write).
s32 NANDClose(NANDFileInfo* info);
// Answer the bytes moved (fewer at the end of the file), or a negative code.
s32 NANDRead(NANDFileInfo* info, void* buffer, u32 length);
s32 NANDWrite(NANDFileInfo* info, const void* buffer, u32 length);
// A directory must be empty.
s32 NANDDelete(const char* path);
// Moves a file into a directory under its own name, replacing a file of that name.
s32 NANDMove(const char* path, const char* directory);
s32 NANDGetStatus(const char* path, NANDStatus* status);
s32 NANDGetType(const char* path, u8* type);
// With a null list, *count gets the number of entries. Otherwise at most *count
// names, each zero-terminated one after another in name order, and *count gets
// the number written.
s32 NANDReadDir(const char* path, char* nameList, u32* count);
// Free bytes and free file entries of the title's space.
s32 NANDFreeBlocks(u32* bytes, u32* entries);
// Whether blocks (of NAND_FS_BLOCK_SIZE) and entries more would fit: *answer
// holds the NAND_CHECK_ bits of every space that would run short (0: they fit).
s32 NANDCheck(u32 blocks, u32 entries, u32* answer);

// --- The save banner ------------------------------------------------------------------
// The record the console's data-management screen shows for the title. Numbers
// are big-endian; the two texts are UTF-16, big-endian, zero-terminated.
constexpr u32 NAND_BANNER_SIGNATURE = 0x424E5230u;  // "BNR0"
constexpr int NAND_BANNER_TEXT_LENGTH = 32;  // units of a text, the zero included
constexpr u32 NAND_BANNER_TEXTURE_SIZE = 0x6000;  // 192 x 64 texels of 16 bits
constexpr u32 NAND_BANNER_ICON_SIZE = 0x1200;  // 48 x 48 texels of 16 bits

struct NANDBanner {
    u8 signature[4];
    u8 flag[4];
    u8 iconSpeed[2];  // two bits of speed per icon frame, frame 0 lowest; 0 ends
    u8 reserved[22];
    u8 comment[2][NAND_BANNER_TEXT_LENGTH * 2];  // title, subtitle
    u8 bannerTexture[NAND_BANNER_TEXTURE_SIZE];
    u8 iconTexture[NAND_BANNER_ICON_SIZE];
};
static_assert(sizeof(NANDBanner) == 0x72A0, "the banner record has a fixed size");
static_assert(__builtin_offsetof(NANDBanner, bannerTexture) == 0xA0, "banner image offset");
static_assert(__builtin_offsetof(NANDBanner, iconTexture) == 0x60A0, "icon image offset");

// Clears the record and fills the signature, the flag word and the two texts
// (host-order UTF-16 units, zero-terminated; null for none; cut at 31 units).
void NANDInitBanner(NANDBanner* banner, u32 flag, const u16* title, const u16* comment);
