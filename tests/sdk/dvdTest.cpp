// Disc stand-in: files of a host folder, the transfer rules, asynchronous reads
// on the drive thread, priorities, cancelling, drive states and dimming.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sdk/dvd.h"
#include "sdk/hostcontrol_dvd.h"
#include "sdk/vi.h"
#include "tests/support/DiscFolder.h"

namespace {

// Runs the disc calls against a temporary host folder holding a 100-byte file, a 5-byte file and
// an empty directory. Reads go either straight through or into a queue served by a drive thread;
// holding that queue lets a test look at waiting commands before letting them go. Completion
// callbacks report through file-scope variables, which a test must set before it queues a read.
// The drive state is global, so the fixture resets it before and after each test. Buffers are
// aligned to 32 bytes because transfers to other addresses are refused.
struct alignas(32) Buffer {
    unsigned char bytes[256];
};

class DVDTest : public ::testing::Test {
protected:
    // The reset comes first so that DVDInit starts from a known state, whatever ran before.
    void SetUp() override {
        host::ResetDVD();
        DVDInit();
        disc.Write("Data/File.bin", data);
        disc.Write("small.txt", "hello", 5);
        disc.MakeDir("Empty");
        memset(&file, 0, sizeof file);
    }
    // The file is closed before the reset, and only if the test still holds it open.
    void TearDown() override {
        if (open) DVDClose(&file);
        host::ResetDVD();
    }
    // Stores the result in the flag as well as checking it, so TearDown closes exactly what was
    // opened.
    void OpenData() { ASSERT_TRUE(open = DVDOpen("Data/File.bin", &file)); }

    // 100 is deliberately no multiple of 32: reads may run to 128, which brings the padding into
    // play.
    std::vector<uint8_t> data = fixture::BinaryBytes(100);
    fixture::DiscFolder disc;
    DVDFileInfo file;
    bool open = false;
};

TEST_F(DVDTest, OpensFilesByNameWithoutRegardToCaseAndGivesTheirLength) {
    // A leading slash, other letter case, doubled slashes and a "." segment must all lead to the
    // same file.
    const char* names[] = {"Data/File.bin", "/Data/File.bin", "data/file.BIN", "Data//./File.bin"};
    for (const char* name : names) {
        DVDFileInfo f;
        ASSERT_TRUE(DVDOpen(name, &f)) << name;
        EXPECT_EQ(f.length, 100u) << name;
        EXPECT_EQ(DVDGetCommandBlockStatus(&f.cb), DVD_STATE_END);
        EXPECT_TRUE(DVDClose(&f));
    }
    // Every open was paired with a close, so no file may remain counted.
    EXPECT_EQ(host::OpenDVDFileCount(), 0);
}

TEST_F(DVDTest, RefusesWhatIsNotAFileOnTheDisc) {
    // Directories are refused as well as missing names. "Data/../small.txt" would lead to a file
    // that exists, so its refusal shows that ".." is not followed.
    const char* names[] = {"Data/Missing.bin", "Empty", "Data", "../" , "Data/../small.txt", ""};
    for (const char* name : names) {
        DVDFileInfo f;
        EXPECT_FALSE(DVDOpen(name, &f)) << name;
    }
    EXPECT_FALSE(DVDOpen(nullptr, &file));
    EXPECT_EQ(host::OpenDVDFileCount(), 0);
}

// The root is entry 0, other entries count from 1 and -1 means not found, so a caller must test
// for a negative number and not for zero.
TEST_F(DVDTest, EntryNumbersNameFilesAndDirectories) {
    s32 file1 = DVDConvertPathToEntrynum("Data/File.bin");
    s32 dir = DVDConvertPathToEntrynum("Empty");
    EXPECT_GE(file1, 1);
    EXPECT_GE(dir, 1);
    EXPECT_NE(file1, dir);
    EXPECT_EQ(DVDConvertPathToEntrynum("DATA/file.bin"), file1);  // same entry, any case
    EXPECT_EQ(DVDConvertPathToEntrynum("/"), 0);                  // the root
    EXPECT_EQ(DVDConvertPathToEntrynum("Data/Nope"), -1);
    EXPECT_EQ(DVDConvertPathToEntrynum("Data\\File.bin"), -1);  // '\' is no separator here
}

TEST_F(DVDTest, SynchronousReadDeliversTheFileAndZerosUpToTheNext32Bytes) {
    OpenData();
    Buffer b;
    // The fill value tells bytes the read left alone from bytes it set to zero.
    memset(b.bytes, 0xCC, sizeof b.bytes);
    // 100 bytes: the file may be read to 128, the bytes past 100 read as zero.
    ASSERT_EQ(DVDReadPrio(&file, b.bytes, 128, 0, 2), 128);
    EXPECT_EQ(memcmp(b.bytes, data.data(), 100), 0);
    for (int i = 100; i < 128; ++i) EXPECT_EQ(b.bytes[i], 0) << i;
    EXPECT_EQ(b.bytes[128], 0xCC);  // nothing past the asked length

    // Offset 68 needs to be a multiple of 4, not of 32. 68 + 32 is 100, so this read ends on the
    // last byte and needs no padding.
    ASSERT_EQ(DVDReadPrio(&file, b.bytes, 32, 68, 0), 32);
    EXPECT_EQ(memcmp(b.bytes, data.data() + 68, 32), 0);
    EXPECT_EQ(DVDGetCommandBlockStatus(&file.cb), DVD_STATE_END);
}

TEST_F(DVDTest, RefusesTransfersThatBreakTheDrivesRules) {
    OpenData();
    Buffer b;
    struct Case {
        const char* what;
        // Bytes added to the aligned buffer's address; 4 is enough to break the 32-byte rule.
        int misalign;
        s32 length;
        s32 offset;
        s32 prio;
    } cases[] = {
        {"buffer off by 4", 4, 32, 0, 2},  {"length not a multiple of 32", 0, 33, 0, 2},
        {"zero length", 0, 0, 0, 2},       {"negative length", 0, -32, 0, 2},
        {"offset not a multiple of 4", 0, 32, 2, 2},
        {"past the rounded end", 0, 160, 0, 2}, {"starts past the end", 0, 32, 128, 2},
        {"priority too low", 0, 32, 0, 4}, {"negative priority", 0, 32, 0, -1},
    };
    // Empties the log, so the count below covers the attempts of this test alone.
    host::TakeDVDReadLog();
    for (const Case& c : cases) {
        // Both the waiting and the queued call must refuse each case, the first with a negative
        // result and the second with false.
        EXPECT_LT(DVDReadPrio(&file, b.bytes + c.misalign, c.length, c.offset, c.prio), 0) << c.what;
        EXPECT_FALSE(DVDReadAsyncPrio(&file, b.bytes + c.misalign, c.length, c.offset, nullptr, c.prio)) << c.what;
    }
    std::vector<host::DVDReadRecord> log = host::TakeDVDReadLog();
    // Nine cases tried two ways make 18 records: refused reads are logged too.
    ASSERT_EQ(log.size(), 2 * (sizeof cases / sizeof cases[0]));
    for (const host::DVDReadRecord& r : log) EXPECT_TRUE(r.refused);
    // A refused request leaves the file's state as it was after opening.
    EXPECT_EQ(DVDGetCommandBlockStatus(&file.cb), DVD_STATE_END);

    // A zeroed record that was never opened must be refused even though the transfer itself
    // follows the rules.
    DVDFileInfo closed;
    memset(&closed, 0, sizeof closed);
    EXPECT_LT(DVDReadPrio(&closed, b.bytes, 32, 0, 2), 0);
}

// Collects callbacks, which may come from the drive thread, hence the lock. The tests look at the
// calls after the queue has drained or the cancel has returned. The thread kept is that of the
// latest call.
struct Completion {
    std::mutex lock;
    std::vector<std::pair<DVDFileInfo*, s32>> calls;
    std::thread::id thread;
};
// The callback gets no argument of the caller's own, so it finds its record here. It must point to
// a living Completion for as long as a read using Record can finish.
Completion* s_completion = nullptr;

void Record(s32 result, DVDFileInfo* f) {
    std::lock_guard<std::mutex> guard(s_completion->lock);
    s_completion->calls.push_back({f, result});
    s_completion->thread = std::this_thread::get_id();
}

TEST_F(DVDTest, AsynchronousReadCompletesOnTheDriveThread) {
    OpenData();
    Completion done;
    s_completion = &done;
    Buffer b;
    // Holding the queue before the request makes the waiting state certain to be seen; otherwise
    // the drive thread could finish first.
    host::HoldDVDReads(true);
    ASSERT_TRUE(DVDReadAsyncPrio(&file, b.bytes, 64, 32, Record, 2));
    EXPECT_EQ(DVDGetCommandBlockStatus(&file.cb), DVD_STATE_WAITING);
    // One command per file at a time.
    EXPECT_FALSE(DVDReadAsyncPrio(&file, b.bytes, 32, 0, Record, 2));
    // Returns 1 while commands remain that cannot proceed and 0 once all are done, so waiting on a
    // held queue does not hang.
    EXPECT_EQ(host::WaitForDVDIdle(), 1);
    host::HoldDVDReads(false);
    EXPECT_EQ(host::WaitForDVDIdle(), 0);

    EXPECT_EQ(DVDGetCommandBlockStatus(&file.cb), DVD_STATE_END);
    ASSERT_EQ(done.calls.size(), 1u);
    EXPECT_EQ(done.calls[0].first, &file);
    // On success the callback's result is the number of bytes transferred.
    EXPECT_EQ(done.calls[0].second, 64);
    EXPECT_NE(done.thread, std::this_thread::get_id());
    EXPECT_EQ(memcmp(b.bytes, data.data() + 32, 64), 0);
    s_completion = nullptr;
}

// The lowest number is served first: file 2 with priority 0, then files 1 and 3, which share
// priority 2 and keep their queueing order, then file 0 with priority 3.
TEST_F(DVDTest, QueuedReadsAreServedByPriorityThenInOrder) {
    Completion done;
    s_completion = &done;
    // Each read needs its own file record, since a file takes one command at a time.
    DVDFileInfo files[4];
    Buffer buffers[4];
    const s32 prios[4] = {3, 2, 0, 2};
    // All four must be queued before the first is served, or file 0 could be read ahead of the
    // more urgent ones.
    host::HoldDVDReads(true);
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(DVDOpen("small.txt", &files[i]));
        ASSERT_TRUE(DVDReadAsyncPrio(&files[i], buffers[i].bytes, 32, 0, Record, prios[i]));
    }
    host::HoldDVDReads(false);
    EXPECT_EQ(host::WaitForDVDIdle(), 0);
    ASSERT_EQ(done.calls.size(), 4u);
    EXPECT_EQ(done.calls[0].first, &files[2]);
    EXPECT_EQ(done.calls[1].first, &files[1]);
    EXPECT_EQ(done.calls[2].first, &files[3]);
    EXPECT_EQ(done.calls[3].first, &files[0]);
    for (DVDFileInfo& f : files) EXPECT_TRUE(DVDClose(&f));
    s_completion = nullptr;
}

TEST_F(DVDTest, CancelTakesAQueuedReadBack) {
    OpenData();
    Completion done;
    s_completion = &done;
    Buffer b;
    memset(b.bytes, 0xCC, sizeof b.bytes);
    host::HoldDVDReads(true);
    ASSERT_TRUE(DVDReadAsyncPrio(&file, b.bytes, 32, 0, Record, 2));
    EXPECT_TRUE(DVDCancel(&file.cb));
    EXPECT_EQ(DVDGetCommandBlockStatus(&file.cb), DVD_STATE_CANCELED);
    // The callback has already run when DVDCancel returns, so no waiting is needed here.
    ASSERT_EQ(done.calls.size(), 1u);
    EXPECT_EQ(done.calls[0].second, DVD_RESULT_CANCELED);
    host::HoldDVDReads(false);
    EXPECT_EQ(host::WaitForDVDIdle(), 0);
    EXPECT_EQ(b.bytes[0], 0xCC);  // never read
    EXPECT_TRUE(DVDCancel(&file.cb));  // nothing left to cancel
    s_completion = nullptr;
}

TEST_F(DVDTest, ReadsWaitWhileTheDriveReportsAnError) {
    OpenData();
    Completion done;
    s_completion = &done;
    Buffer b;
    // Each of these states must stall the queue without failing the read: the request is accepted,
    // stays waiting and completes once the drive is ready again.
    const s32 errors[] = {DVD_STATE_COVER_OPEN, DVD_STATE_NO_DISK, DVD_STATE_WRONG_DISK, DVD_STATE_RETRY,
                          DVD_STATE_FATAL_ERROR};
    for (s32 error : errors) {
        // Cleared for each round, so one call per error is expected and not a growing total.
        done.calls.clear();
        host::SetDriveStatus(error);
        EXPECT_EQ(DVDGetDriveStatus(), error);
        ASSERT_TRUE(DVDReadAsyncPrio(&file, b.bytes, 32, 0, Record, 2));
        EXPECT_EQ(host::WaitForDVDIdle(), 1) << error;  // stays queued
        EXPECT_TRUE(done.calls.empty()) << error;
        host::SetDriveStatus(DVD_STATE_END);
        EXPECT_EQ(host::WaitForDVDIdle(), 0) << error;
        EXPECT_EQ(done.calls.size(), 1u) << error;
    }
    s_completion = nullptr;
}

// At file scope because Chain has no other way to reach the buffer for its second read.
Buffer s_chainBuffer;
std::atomic<int> s_chainCalls{0};
void Chain(s32, DVDFileInfo* f) {
    // The completion callback may start the file's next read.
    if (s_chainCalls.fetch_add(1) == 0) DVDReadAsyncPrio(f, s_chainBuffer.bytes, 32, 32, Chain, 2);
}

TEST_F(DVDTest, ACallbackMayQueueItsFilesNextRead) {
    OpenData();
    s_chainCalls = 0;
    ASSERT_TRUE(DVDReadAsyncPrio(&file, s_chainBuffer.bytes, 32, 0, Chain, 2));
    // Waiting must cover the read queued from inside the callback too, or the checks below could
    // run too early.
    EXPECT_EQ(host::WaitForDVDIdle(), 0);
    EXPECT_EQ(s_chainCalls.load(), 2);
    // Both reads use the same buffer, so bytes 32 to 63 of the file show that the second came
    // last.
    EXPECT_EQ(memcmp(s_chainBuffer.bytes, data.data() + 32, 32), 0);
    EXPECT_EQ(DVDGetCommandBlockStatus(&file.cb), DVD_STATE_END);
}

TEST_F(DVDTest, CloseWaitsForTheOutstandingRead) {
    OpenData();
    Buffer b;
    host::HoldDVDReads(true);
    ASSERT_TRUE(DVDReadAsyncPrio(&file, b.bytes, 32, 0, nullptr, 2));
    std::atomic<bool> closed{false};
    // Closing blocks until the read is done, so it needs a thread of its own; this one has to
    // release the queue.
    std::thread closer([&] {
        DVDClose(&file);
        closed = true;
    });
    EXPECT_EQ(host::WaitForDVDIdle(), 1);
    EXPECT_EQ(host::OpenDVDFileCount(), 1);  // still open: the read is queued
    host::HoldDVDReads(false);
    // Joining first makes the buffer and the closed flag final before they are checked.
    closer.join();
    // The closer thread has closed the file already; clearing the flag keeps TearDown from closing
    // it again.
    open = false;
    EXPECT_TRUE(closed);
    EXPECT_EQ(memcmp(b.bytes, data.data(), 32), 0);
    EXPECT_EQ(host::OpenDVDFileCount(), 0);
}

TEST_F(DVDTest, DriveStateAndDiscIdentityComeFromTheHost) {
    EXPECT_EQ(DVDGetDriveStatus(), DVD_STATE_END);
    EXPECT_TRUE(DVDIsDiskIdentified());
    host::SetDriveStatus(DVD_STATE_BUSY);
    host::SetDiskIdentified(false);
    EXPECT_EQ(DVDGetDriveStatus(), DVD_STATE_BUSY);
    EXPECT_FALSE(DVDIsDiskIdentified());
    // A reset puts back both the ready state and the identified disc.
    host::ResetDVD();
    EXPECT_EQ(DVDGetDriveStatus(), DVD_STATE_END);
    EXPECT_TRUE(DVDIsDiskIdentified());
}

TEST_F(DVDTest, StartUpAndFatalMessagingAreRecorded) {
    EXPECT_TRUE(host::DVDInitialized());
    // The call returns the setting it replaces, which is kept so that the last line can restore it
    // and get FALSE back.
    BOOL before = DVDSetAutoFatalMessaging(FALSE);
    EXPECT_FALSE(host::DVDAutoFatalMessaging());
    EXPECT_EQ(DVDSetAutoFatalMessaging(before), FALSE);
}

TEST_F(DVDTest, DimmingSwitchIsRecorded) {
    EXPECT_TRUE(host::DimmingEnabled());
    // Returns the previous setting, TRUE by default, and not the new one.
    EXPECT_EQ(VIEnableDimming(FALSE), TRUE);
    EXPECT_FALSE(host::DimmingEnabled());
    EXPECT_EQ(host::DimmingCalls(), 1);
    host::ResetDimming();
    EXPECT_TRUE(host::DimmingEnabled());
}

TEST(DVDDiscDir, ComesFromTheEnvironmentElseBesideTheProgram) {
    // Clears any folder set by the host, so the environment is what decides next.
    host::SetDiscDir(nullptr);
    const char* saved = getenv("ENGINE_DISC_DIR");
    // Copied at once, because the pointer from getenv may not survive the setenv and unsetenv
    // calls below.
    std::string keep = saved ? saved : "";
    setenv("ENGINE_DISC_DIR", "/somewhere/disc", 1);
    EXPECT_EQ(host::DiscDir(), "/somewhere/disc");
    unsetenv("ENGINE_DISC_DIR");
    std::string dir = host::DiscDir();
    // Checked before the substring: with a shorter string the unsigned subtraction would wrap and
    // substr would throw.
    ASSERT_GE(dir.size(), 5u);
    EXPECT_EQ(dir.substr(dir.size() - 5), "/disc");
    EXPECT_EQ(dir[0], '/');
    host::SetDiscDir("/elsewhere");
    EXPECT_EQ(host::DiscDir(), "/elsewhere");
    host::SetDiscDir(nullptr);
    // Nothing to do if the variable was not set before, since it has been removed above.
    if (saved) setenv("ENGINE_DISC_DIR", keep.c_str(), 1);
}

}  // namespace
