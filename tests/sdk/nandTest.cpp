// Flash-memory stand-in: paths kept inside the folder, file calls and their result
// codes, the title's room, injected failures and the banner record.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "sdk/hostcontrol_nand.h"
#include "sdk/nand.h"
#include "tests/support/NandFolder.h"

namespace {

using Bytes = std::vector<uint8_t>;

class NANDStandIn : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(NANDInit(), NAND_RESULT_OK);
        ASSERT_EQ(NANDGetHomeDir(home), NAND_RESULT_OK);
    }
    void TearDown() override { EXPECT_EQ(host::OpenNANDFileCount(), 0) << "a descriptor was left open"; }

    // Creates and fills a file through the library.
    void Put(const char* path, const Bytes& bytes) {
        ASSERT_EQ(NANDCreate(path, NAND_PERM_OWNER_READ | NAND_PERM_OWNER_WRITE, 0), NAND_RESULT_OK) << path;
        NANDFileInfo file;
        ASSERT_EQ(NANDOpen(path, &file, NAND_ACCESS_WRITE), NAND_RESULT_OK);
        EXPECT_EQ(NANDWrite(&file, bytes.data(), static_cast<u32>(bytes.size())), static_cast<s32>(bytes.size()));
        EXPECT_EQ(NANDClose(&file), NAND_RESULT_OK);
    }
    std::string Home(const char* name) const { return std::string(home) + "/" + name; }

    fixture::NandFolder nand;
    char home[NAND_MAX_PATH] = {};
};

TEST_F(NANDStandIn, InitMakesTheHomeAndTemporaryDirectoriesInsideTheFolder) {
    EXPECT_EQ(home[0], '/');
    EXPECT_LT(strlen(home), static_cast<size_t>(NAND_MAX_PATH));
    u8 type = 0;
    ASSERT_EQ(NANDGetType(home, &type), NAND_RESULT_OK);
    EXPECT_EQ(type, NAND_TYPE_DIR);
    ASSERT_EQ(NANDGetType("/tmp", &type), NAND_RESULT_OK);
    EXPECT_EQ(type, NAND_TYPE_DIR);
    struct stat st;
    EXPECT_EQ(stat((nand.Path() + home).c_str(), &st), 0);
    EXPECT_EQ(stat((nand.Path() + "/tmp").c_str(), &st), 0);
}

TEST_F(NANDStandIn, TheFolderComesFromTheEnvironmentUnlessSetByTheHost) {
    setenv("ENGINE_NAND_DIR", "/some/flash", 1);
    host::SetNANDDir(nullptr);
    EXPECT_EQ(host::NANDDir(), "/some/flash");
    unsetenv("ENGINE_NAND_DIR");
    std::string beside = host::NANDDir();
    ASSERT_GE(beside.size(), 5u);
    EXPECT_EQ(beside.substr(beside.size() - 5), "/nand");
    host::SetNANDDir(nand.Path().c_str());
    EXPECT_EQ(host::NANDDir(), nand.Path());
}

TEST_F(NANDStandIn, WrittenBytesReadBackAndRelativePathsStartAtHome) {
    const Bytes data = {1, 2, 3, 4, 5, 6, 7};
    Put("save.dat", data);
    EXPECT_EQ(nand.Read(Home("save.dat").c_str()), data);

    NANDFileInfo file;
    ASSERT_EQ(NANDOpen(Home("save.dat").c_str(), &file, NAND_ACCESS_READ), NAND_RESULT_OK);
    uint8_t got[16] = {};
    EXPECT_EQ(NANDRead(&file, got, 4), 4);
    EXPECT_EQ(NANDRead(&file, got + 4, 16), 3);  // cut at the end
    EXPECT_EQ(NANDRead(&file, got, 16), 0);
    EXPECT_EQ(Bytes(got, got + 7), data);
    EXPECT_EQ(NANDWrite(&file, got, 1), NAND_RESULT_ACCESS);
    EXPECT_EQ(NANDClose(&file), NAND_RESULT_OK);
    EXPECT_EQ(NANDClose(&file), NAND_RESULT_INVALID);
}

TEST_F(NANDStandIn, OpeningForWritingKeepsTheBytesAndWritesReplaceFromTheStart) {
    Put("keep.dat", {9, 9, 9, 9, 9});
    NANDFileInfo file;
    ASSERT_EQ(NANDOpen("keep.dat", &file, NAND_ACCESS_WRITE), NAND_RESULT_OK);
    const uint8_t two[2] = {1, 2};
    EXPECT_EQ(NANDWrite(&file, two, 2), 2);
    EXPECT_EQ(NANDClose(&file), NAND_RESULT_OK);
    EXPECT_EQ(nand.Read(Home("keep.dat").c_str()), (Bytes{1, 2, 9, 9, 9}));
}

// Until its close a file being written is the old file to every other call: readers,
// listings, the room. The close puts the new bytes in its place at once.
TEST_F(NANDStandIn, AFileTakesItsWrittenBytesOnlyAtTheClose) {
    Put("w.dat", {7, 7, 7});
    NANDFileInfo writer, reader;
    ASSERT_EQ(NANDOpen("w.dat", &writer, NAND_ACCESS_WRITE), NAND_RESULT_OK);
    const Bytes big(NAND_FS_BLOCK_SIZE + 10, 5);
    EXPECT_EQ(NANDWrite(&writer, big.data(), static_cast<u32>(big.size())), static_cast<s32>(big.size()));
    EXPECT_EQ(nand.Read(Home("w.dat").c_str()), (Bytes{7, 7, 7}));
    ASSERT_EQ(NANDOpen("w.dat", &reader, NAND_ACCESS_READ), NAND_RESULT_OK);
    uint8_t got[8] = {};
    EXPECT_EQ(NANDRead(&reader, got, sizeof got), 3);
    EXPECT_EQ(NANDClose(&reader), NAND_RESULT_OK);
    u32 count = 0, bytes = 0, entries = 0;
    ASSERT_EQ(NANDReadDir(home, nullptr, &count), NAND_RESULT_OK);
    EXPECT_EQ(count, 1u);
    // The default room, 32 MB and 1000 entries, less the old file's one block and entry.
    ASSERT_EQ(NANDFreeBlocks(&bytes, &entries), NAND_RESULT_OK);
    EXPECT_EQ(bytes, 32u * 1024 * 1024 - NAND_FS_BLOCK_SIZE);
    EXPECT_EQ(entries, 999u);
    // One writer at a time.
    NANDFileInfo second;
    EXPECT_EQ(NANDOpen("w.dat", &second, NAND_ACCESS_WRITE), NAND_RESULT_BUSY);

    EXPECT_EQ(NANDClose(&writer), NAND_RESULT_OK);
    EXPECT_EQ(nand.Read(Home("w.dat").c_str()), big);
    ASSERT_EQ(NANDFreeBlocks(&bytes, &entries), NAND_RESULT_OK);
    EXPECT_EQ(bytes, 32u * 1024 * 1024 - 2 * NAND_FS_BLOCK_SIZE);
    // Nothing is left beside it on the host.
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(nand.Path() + home)) names.push_back(e.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"w.dat"});
}

// A program killed while it writes (a power cut) leaves the old file whole; what it
// wrote is dropped when the flash is next started.
TEST_F(NANDStandIn, AProgramKilledWhileWritingLeavesTheOldFile) {
    Put("k.dat", {1, 2, 3});
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        NANDFileInfo file;
        const Bytes other(100, 4);
        if (NANDOpen("k.dat", &file, NAND_ACCESS_WRITE) == NAND_RESULT_OK)
            NANDWrite(&file, other.data(), static_cast<u32>(other.size()));
        raise(SIGKILL);
        _exit(1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    EXPECT_EQ(nand.Read(Home("k.dat").c_str()), (Bytes{1, 2, 3}));
    auto hostNames = [&] {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(nand.Path() + home))
            names.push_back(e.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    };
    EXPECT_EQ(hostNames().size(), 2u) << "the killed writer's bytes lie beside the file";
    ASSERT_EQ(NANDInit(), NAND_RESULT_OK);
    EXPECT_EQ(hostNames(), std::vector<std::string>{"k.dat"});
    EXPECT_EQ(nand.Read(Home("k.dat").c_str()), (Bytes{1, 2, 3}));
}

// The host running out of room (here a file-size limit, as a full disk) is the
// flash's "no room": the write and the close say so and the file stays as it was.
TEST_F(NANDStandIn, AHostOutOfRoomIsNoRoomAndKeepsTheOldFile) {
    Put("f.dat", {6, 6});
    struct rlimit was;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &was), 0);
    struct sigaction ignore = {}, old = {};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(sigaction(SIGXFSZ, &ignore, &old), 0);
    struct rlimit small = was;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    NANDFileInfo file;
    s32 opened = NANDOpen("f.dat", &file, NAND_ACCESS_WRITE);
    const Bytes big(10000, 8);
    s32 wrote = opened == NAND_RESULT_OK ? NANDWrite(&file, big.data(), static_cast<u32>(big.size())) : 0;
    s32 closed = opened == NAND_RESULT_OK ? NANDClose(&file) : 0;
    setrlimit(RLIMIT_FSIZE, &was);
    sigaction(SIGXFSZ, &old, nullptr);
    ASSERT_EQ(opened, NAND_RESULT_OK);
    EXPECT_EQ(wrote, NAND_RESULT_MAXBLOCKS);
    EXPECT_EQ(closed, NAND_RESULT_MAXBLOCKS);
    EXPECT_EQ(nand.Read(Home("f.dat").c_str()), (Bytes{6, 6}));
}

TEST_F(NANDStandIn, FileCallsAnswerTheConsolesCodes) {
    Put("a.dat", {1});
    NANDFileInfo file;
    NANDStatus status;
    EXPECT_EQ(NANDCreate("a.dat", 0x30, 0), NAND_RESULT_EXISTS);
    EXPECT_EQ(NANDCreate("/nodir/a.dat", 0x30, 0), NAND_RESULT_NOEXISTS);
    EXPECT_EQ(NANDOpen("b.dat", &file, NAND_ACCESS_READ), NAND_RESULT_NOEXISTS);
    EXPECT_EQ(NANDOpen(home, &file, NAND_ACCESS_READ), NAND_RESULT_INVALID);  // a directory
    EXPECT_EQ(NANDOpen("a.dat", &file, 0), NAND_RESULT_INVALID);
    EXPECT_EQ(NANDGetStatus("b.dat", &status), NAND_RESULT_NOEXISTS);
    EXPECT_EQ(NANDDelete("b.dat"), NAND_RESULT_NOEXISTS);
    EXPECT_EQ(NANDDelete("/tmp"), NAND_RESULT_OK);  // empty directories may go
    ASSERT_EQ(NANDInit(), NAND_RESULT_OK);
    EXPECT_EQ(NANDDelete(home), NAND_RESULT_NOTEMPTY);
    EXPECT_EQ(NANDDelete("a.dat"), NAND_RESULT_OK);
    EXPECT_FALSE(nand.Exists(Home("a.dat").c_str()));
    u8 type = 9;
    EXPECT_EQ(NANDGetType("a.dat", &type), NAND_RESULT_NOEXISTS);
}

TEST_F(NANDStandIn, PermissionsAreKeptAndDecideAccess) {
    ASSERT_EQ(NANDCreate("perm.dat", 0x34, 0), NAND_RESULT_OK);
    NANDStatus status;
    ASSERT_EQ(NANDGetStatus("perm.dat", &status), NAND_RESULT_OK);
    EXPECT_EQ(status.permission, 0x34);
    EXPECT_EQ(status.attribute, 0);

    ASSERT_EQ(NANDCreate("ro.dat", NAND_PERM_OWNER_READ, 0), NAND_RESULT_OK);
    NANDFileInfo file;
    EXPECT_EQ(NANDOpen("ro.dat", &file, NAND_ACCESS_WRITE), NAND_RESULT_ACCESS);
    ASSERT_EQ(NANDOpen("ro.dat", &file, NAND_ACCESS_READ), NAND_RESULT_OK);
    EXPECT_EQ(NANDClose(&file), NAND_RESULT_OK);
}

// Paths the flash would refuse, and none that leads out of the folder.
TEST_F(NANDStandIn, PathsStayInsideTheFolder) {
    const std::string name12(12, 'a');
    const std::string deep = "/tmp/" + name12 + "/" + name12 + "/" + name12 + "/" + name12 + "/";
    const std::string refused[] = {
        "",
        "../escape.dat",
        "/tmp/../../escape",
        "/tmp/./x",
        "thirteenchars",  // 13 characters: one too many for a name
        "/tmp/bad\\name",
        deep + "bbbbbbb",  // 64 characters
    };
    for (const std::string& path : refused) {
        SCOPED_TRACE(path);
        EXPECT_EQ(NANDCreate(path.c_str(), 0x30, 0), NAND_RESULT_INVALID);
        NANDStatus status;
        EXPECT_EQ(NANDGetStatus(path.c_str(), &status), NAND_RESULT_INVALID);
        EXPECT_EQ(host::NANDHostPath(path.c_str()), "");
    }
    // One character less is a valid path (whose directories do not exist).
    EXPECT_EQ(NANDCreate((deep + "bbbbbb").c_str(), 0x30, 0), NAND_RESULT_NOEXISTS);
    EXPECT_EQ(NANDCreate(nullptr, 0x30, 0), NAND_RESULT_INVALID);
    EXPECT_EQ(NANDCreate("twelve_chars", 0x30, 0), NAND_RESULT_OK);
    // A host's absolute path is a flash path like any other: it names a place inside.
    EXPECT_EQ(host::NANDHostPath("/etc/passwd"), nand.Path() + "/etc/passwd");
    NANDFileInfo file;
    EXPECT_EQ(NANDOpen("/etc/passwd", &file, NAND_ACCESS_READ), NAND_RESULT_NOEXISTS);
}

TEST_F(NANDStandIn, MoveReplacesAFileOfTheSameNameInTheDirectory) {
    Put("/tmp/m.bin", {1, 1});
    Put("m.bin", {2, 2, 2});
    ASSERT_EQ(NANDMove("/tmp/m.bin", home), NAND_RESULT_OK);
    EXPECT_FALSE(nand.Exists("/tmp/m.bin"));
    EXPECT_EQ(nand.Read(Home("m.bin").c_str()), (Bytes{1, 1}));
    EXPECT_EQ(NANDMove("/tmp/m.bin", home), NAND_RESULT_NOEXISTS);
    Put("/tmp/n.bin", {3});
    EXPECT_EQ(NANDMove("/tmp/n.bin", "/nodir"), NAND_RESULT_NOEXISTS);
    EXPECT_TRUE(nand.Exists("/tmp/n.bin"));
}

TEST_F(NANDStandIn, ReadDirCountsAndListsNamesInOrderWithinTheRoomGiven) {
    Put("c.dat", {});
    Put("a.dat", {});
    Put("b.dat", {});
    // A host file whose name the flash could not hold is not an entry.
    std::string longName = nand.Path() + home + "/much_too_long_name.dat";
    FILE* f = fopen(longName.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fclose(f);

    u32 count = 0;
    ASSERT_EQ(NANDReadDir(home, nullptr, &count), NAND_RESULT_OK);
    EXPECT_EQ(count, 3u);
    char list[64];
    memset(list, 'X', sizeof list);
    count = 2;
    ASSERT_EQ(NANDReadDir(home, list, &count), NAND_RESULT_OK);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(std::string(list, 12), std::string("a.dat\0b.dat\0", 12));
    EXPECT_EQ(list[12], 'X');  // nothing past the names asked for
    EXPECT_EQ(NANDReadDir("/nodir", nullptr, &count), NAND_RESULT_NOEXISTS);
    EXPECT_EQ(NANDReadDir("a.dat", nullptr, &count), NAND_RESULT_INVALID);
}

TEST_F(NANDStandIn, TheTitlesRoomIsCountedInFlashBlocksAndEntries) {
    host::SetNANDHomeSpace(5 * NAND_FS_BLOCK_SIZE, 3);
    Put("big.dat", Bytes(NAND_FS_BLOCK_SIZE + 1, 7));  // two blocks, one entry
    u32 bytes = 0, entries = 0;
    ASSERT_EQ(NANDFreeBlocks(&bytes, &entries), NAND_RESULT_OK);
    EXPECT_EQ(bytes, 3 * NAND_FS_BLOCK_SIZE);
    EXPECT_EQ(entries, 2u);

    struct Case {
        u32 blocks, entries, answer;
    } cases[] = {
        {3, 2, 0},
        {4, 2, NAND_CHECK_HOME_NO_SPACE},
        {3, 3, NAND_CHECK_HOME_NO_ENTRIES},
        {4, 3, NAND_CHECK_HOME_NO_SPACE | NAND_CHECK_HOME_NO_ENTRIES},
    };
    for (const Case& c : cases) {
        u32 answer = 0xFF;
        ASSERT_EQ(NANDCheck(c.blocks, c.entries, &answer), NAND_RESULT_OK);
        EXPECT_EQ(answer, c.answer) << c.blocks << " blocks, " << c.entries << " entries";
    }
    host::SetNANDSystemFree(NAND_FS_BLOCK_SIZE, 1);
    u32 answer = 0;
    ASSERT_EQ(NANDCheck(2, 2, &answer), NAND_RESULT_OK);
    EXPECT_EQ(answer, static_cast<u32>(NAND_CHECK_SYS_NO_SPACE | NAND_CHECK_SYS_NO_ENTRIES));

    // Growing a file past the room is refused whole, and the file stays as it was;
    // so is an entry too many.
    NANDFileInfo file;
    ASSERT_EQ(NANDOpen("big.dat", &file, NAND_ACCESS_WRITE), NAND_RESULT_OK);
    // From two blocks to six needs four, three are free; to five needs exactly three.
    Bytes more(6 * NAND_FS_BLOCK_SIZE, 1);
    EXPECT_EQ(NANDWrite(&file, more.data(), static_cast<u32>(more.size())), NAND_RESULT_MAXBLOCKS);
    EXPECT_EQ(NANDClose(&file), NAND_RESULT_MAXBLOCKS);
    EXPECT_EQ(nand.Read(Home("big.dat").c_str()), Bytes(NAND_FS_BLOCK_SIZE + 1, 7));
    ASSERT_EQ(NANDOpen("big.dat", &file, NAND_ACCESS_WRITE), NAND_RESULT_OK);
    EXPECT_EQ(NANDWrite(&file, more.data(), 5 * NAND_FS_BLOCK_SIZE), static_cast<s32>(5 * NAND_FS_BLOCK_SIZE));
    EXPECT_EQ(NANDClose(&file), NAND_RESULT_OK);
    ASSERT_EQ(NANDCreate("e2.dat", 0x30, 0), NAND_RESULT_OK);
    ASSERT_EQ(NANDCreate("e3.dat", 0x30, 0), NAND_RESULT_OK);
    EXPECT_EQ(NANDCreate("e4.dat", 0x30, 0), NAND_RESULT_MAXFILES);
    // The temporary directory is not the title's.
    EXPECT_EQ(NANDCreate("/tmp/e4.dat", 0x30, 0), NAND_RESULT_OK);
}

TEST_F(NANDStandIn, OnlyFifteenDescriptorsMayBeOpen) {
    Put("f.dat", {1});
    NANDFileInfo files[NAND_MAX_OPEN + 1];
    for (int i = 0; i < NAND_MAX_OPEN; ++i) ASSERT_EQ(NANDOpen("f.dat", &files[i], NAND_ACCESS_READ), NAND_RESULT_OK);
    EXPECT_EQ(NANDOpen("f.dat", &files[NAND_MAX_OPEN], NAND_ACCESS_READ), NAND_RESULT_MAXFD);
    EXPECT_EQ(host::OpenNANDFileCount(), NAND_MAX_OPEN);
    for (int i = 0; i < NAND_MAX_OPEN; ++i) EXPECT_EQ(NANDClose(&files[i]), NAND_RESULT_OK);
    // A record that was never opened is not taken for someone else's descriptor.
    NANDFileInfo forged;
    forged.fd = 0;
    EXPECT_EQ(NANDRead(&forged, files, 1), NAND_RESULT_INVALID);
}

TEST_F(NANDStandIn, InjectedResultsReplaceTheCallsWork) {
    Put("i.dat", {9});
    const uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // A failed write, a short one and a failed close each leave the file as it was:
    // the close answers the failure and commits nothing.
    struct Case {
        const char* what;
        host::NANDCall call;
        s32 result;
        s32 closed;
    } cases[] = {
        {"failed write", host::NANDCall::Write, NAND_RESULT_MAXBLOCKS, NAND_RESULT_MAXBLOCKS},
        {"short write", host::NANDCall::Write, 3, NAND_RESULT_FATAL_ERROR},
        {"failed close", host::NANDCall::Close, NAND_RESULT_ECC_CRIT, NAND_RESULT_ECC_CRIT},
    };
    NANDFileInfo file;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(NANDOpen("i.dat", &file, NAND_ACCESS_RW), NAND_RESULT_OK);
        EXPECT_EQ(NANDWrite(&file, data, 2), 2);
        host::InjectNANDResult(c.call, c.result);
        EXPECT_EQ(NANDWrite(&file, data + 2, 6), c.call == host::NANDCall::Write ? c.result : 6);
        EXPECT_EQ(NANDClose(&file), c.closed);
        EXPECT_EQ(host::OpenNANDFileCount(), 0);  // released all the same
        EXPECT_EQ(nand.Read(Home("i.dat").c_str()), Bytes{9});
    }
    ASSERT_EQ(NANDOpen("i.dat", &file, NAND_ACCESS_RW), NAND_RESULT_OK);
    EXPECT_EQ(NANDWrite(&file, data, 8), 8);
    EXPECT_EQ(NANDClose(&file), NAND_RESULT_OK);
    EXPECT_EQ(nand.Read(Home("i.dat").c_str()), (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));

    host::InjectNANDResult(host::NANDCall::Move, NAND_RESULT_BUSY);
    Put("/tmp/j.dat", {1});
    EXPECT_EQ(NANDMove("/tmp/j.dat", home), NAND_RESULT_BUSY);
    EXPECT_TRUE(nand.Exists("/tmp/j.dat"));
    EXPECT_EQ(NANDMove("/tmp/j.dat", home), NAND_RESULT_OK);

    host::InjectNANDResult(host::NANDCall::Read, NAND_RESULT_ECC_CRIT);
    host::ResetNAND();  // forgets it
    ASSERT_EQ(NANDOpen("i.dat", &file, NAND_ACCESS_READ), NAND_RESULT_OK);
    uint8_t got[8];
    EXPECT_EQ(NANDRead(&file, got, 8), 8);
    EXPECT_EQ(NANDClose(&file), NAND_RESULT_OK);
}

TEST(NANDBannerRecord, InitFillsSignatureFlagAndBigEndianTexts) {
    NANDBanner banner;
    memset(&banner, 0xEE, sizeof banner);
    const u16 title[] = {'A', 0x2122, 0};
    u16 longText[40];
    for (int i = 0; i < 39; ++i) longText[i] = static_cast<u16>('a' + i % 26);
    longText[39] = 0;
    NANDInitBanner(&banner, 0x12345678u, title, longText);

    const uint8_t* b = reinterpret_cast<const uint8_t*>(&banner);
    EXPECT_EQ(Bytes(b, b + 4), (Bytes{'B', 'N', 'R', '0'}));
    EXPECT_EQ(Bytes(b + 4, b + 8), (Bytes{0x12, 0x34, 0x56, 0x78}));
    EXPECT_EQ(Bytes(b + 8, b + 10), (Bytes{0, 0}));
    EXPECT_EQ(Bytes(b + 0x20, b + 0x26), (Bytes{0x00, 'A', 0x21, 0x22, 0, 0}));
    // The subtitle at 0x60 keeps 31 units and its terminating zero.
    EXPECT_EQ(b[0x60], 0);
    EXPECT_EQ(b[0x61], 'a');
    EXPECT_EQ(b[0x60 + 2 * 30 + 1], 'a' + 30 % 26);
    EXPECT_EQ(b[0x60 + 2 * 31], 0);
    EXPECT_EQ(b[0x60 + 2 * 31 + 1], 0);
    // Everything else, the pictures included, is cleared.
    for (size_t i = 0xA0; i < sizeof banner; ++i) ASSERT_EQ(b[i], 0) << "offset " << i;
    NANDInitBanner(&banner, 0, nullptr, nullptr);
    EXPECT_EQ(b[0x21], 0);
    EXPECT_EQ(b[0x61], 0);
}

}  // namespace
