// File system: start-up, existence tests, the drive status as a file status and
// its hooks, and the path helpers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/cApp.h"
#include "core/cCommandLine.h"
#include "core/cFile.h"
#include "core/cFileHandle.h"
#include "core/cFileSystem.h"
#include "core/cMemPool.h"
#include "core/cStr.h"
#include "sdk/dvd.h"
#include "sdk/hostcontrol_dvd.h"
#include "tests/support/DiscFolder.h"

namespace {

// Checks cFileSystem and its path helpers against a simulated drive whose state the tests set by
// hand. GetFileStatus turns the drive state into a file status, and CheckFileStatus passes errors
// on to the s_errorNotify hook, which here appends them to this list. The status depends on
// earlier polls as well as on the drive, so the tests set a state, poll, and then compare the
// result and the list, and the fixture brings drive, app and file system back to a known state
// around each test.
std::vector<cFileSystem::cFileStatus> s_systemStatuses;
void RecordStatus(cFileSystem::cFileStatus status) { s_systemStatuses.push_back(status); }

// The file system remembers its last status, and a busy drive repeats it, so SetUp polls once with
// the drive reset to make ready the remembered one. TearDown puts the real hook back and clears
// what the test left behind.
class cFileSystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        host::ResetDVD();
        cAppResetStateForTest();
        s_systemStatuses.clear();
        savedNotify = cFileSystem::s_errorNotify;
        cFileSystem::s_errorNotify = RecordStatus;
        // Start from ready.
        cFileSystem::GetFileStatus();
    }
    void TearDown() override {
        cFileSystem::s_errorNotify = savedNotify;
        host::ResetDVD();
        cFileSystemResetForTest();
        cAppResetStateForTest();
    }
    cFileSystem::cErrorNotifyFunc savedNotify = nullptr;
};

TEST_F(cFileSystemTest, InitializeKeepsTheCommandLineAndStartsTheDrive) {
    const char* savedLine = cGetCommandLine();
    cFileStatusCheckFunc savedCheck = cGetFileStatusCheck();
    // Static because Initialize keeps the pointer and does not copy the text, as the comparison of
    // addresses below shows; the line has to outlive the call.
    static const char kLine[] = "/map=3 +nofps ";
    // Message screens and data directory are first set to the opposite of what Initialize should
    // leave, so the checks below see a change and not a default.
    DVDSetAutoFatalMessaging(TRUE);
    cFile::SetDataDirectory("Data");

    EXPECT_TRUE(cFileSystem::Initialize(kLine));
    EXPECT_STREQ(cFile::s_dataDir, "");  // names start at the disc root
    EXPECT_EQ(cGetCommandLine(), kLine);
    cStr value;
    EXPECT_TRUE(cGetCommandLineValue("map", &value));
    EXPECT_STREQ(value, "3");
    EXPECT_EQ(cGetFileStatusCheck(), &cFileSystem::CheckFileStatus);
    EXPECT_TRUE(host::DVDInitialized());
    EXPECT_FALSE(host::DVDAutoFatalMessaging());  // the program shows its own screen
    EXPECT_TRUE(g_fileBuffersPool.GetAllocator()->IsThreadSafe());
    cFileSystem::Uninitialize();

    // The saved line and check go back in, since both are global and would otherwise carry over
    // into later tests.
    cSetCommandLine(savedLine);
    cSetFileStatusCheck(savedCheck);
}

// Both separators work, letter case does not matter, and directories count as existing. The near
// miss ending in DEADBEEE shows that the whole name is compared.
TEST_F(cFileSystemTest, ExistsAnswersForFilesAndDirectories) {
    fixture::DiscFolder disc;
    disc.Write("Textures/00000000DEADBEEF.txr", "x", 1);
    disc.MakeDir("Sounds");
    struct Case {
        const char* path;
        bool exists;
    } cases[] = {
        {"Textures/00000000DEADBEEF.txr", true}, {"Textures\\00000000DEADBEEF.txr", true},
        {"textures/00000000deadbeef.TXR", true}, {"Textures", true},
        {"Sounds", true},                        {"Sounds/none.snd", false},
        {"Textures/00000000DEADBEEE.txr", false}, {"", true},  // the disc root
    };
    for (const Case& c : cases) EXPECT_EQ(cFileSystem::Exists(c.path), c.exists) << c.path;
    EXPECT_FALSE(cFileSystem::Exists(nullptr));
    // A path too long for a file name is not cut down to one that exists.
    std::string longPath = "Textures/00000000DEADBEEF.txr" + std::string(300, '/');
    EXPECT_FALSE(cFileSystem::Exists(longPath.c_str()));
}

// The flag identified says whether the drive knows the disc; in the cases below it is false for
// the busy state alone, where it turns the result into kWrongDisc.
struct StatusCase {
    const char* what;
    s32 drive;
    bool identified;
    cFileSystem::cFileStatus expected;
};

TEST_F(cFileSystemTest, DriveStatesMapToFileStatusesAndNotify) {
    const StatusCase cases[] = {
        {"fatal", DVD_STATE_FATAL_ERROR, true, cFileSystem::kFatalError},
        {"cover open", DVD_STATE_COVER_OPEN, true, cFileSystem::kCoverOpen},
        {"no disc", DVD_STATE_NO_DISK, true, cFileSystem::kNoDisc},
        {"wrong disc", DVD_STATE_WRONG_DISK, true, cFileSystem::kWrongDisc},
        {"retry", DVD_STATE_RETRY, true, cFileSystem::kCannotRead},
        {"idle", DVD_STATE_END, true, cFileSystem::kReady},
        {"waiting", DVD_STATE_WAITING, true, cFileSystem::kReady},
        {"cover closed", DVD_STATE_COVER_CLOSED, true, cFileSystem::kReady},
        {"motor stopped", DVD_STATE_MOTOR_STOPPED, true, cFileSystem::kReady},
        {"busy on an unknown disc", DVD_STATE_BUSY, false, cFileSystem::kWrongDisc},
    };
    for (const StatusCase& c : cases) {
        // Each case starts from ready with an empty list, so neither the status nor the reports of
        // the case before can carry over.
        host::SetDriveStatus(DVD_STATE_END);
        cFileSystem::GetFileStatus();
        s_systemStatuses.clear();
        host::SetDriveStatus(c.drive);
        host::SetDiskIdentified(c.identified);
        EXPECT_EQ(cFileSystem::GetFileStatus(), c.expected) << c.what;
        cFileSystem::CheckFileStatus();
        if (c.expected == cFileSystem::kReady) {
            EXPECT_TRUE(s_systemStatuses.empty()) << c.what;
        } else {
            // Exactly one entry: GetFileStatus followed by CheckFileStatus must report the error
            // once, not twice.
            EXPECT_EQ(s_systemStatuses, std::vector<cFileSystem::cFileStatus>{c.expected}) << c.what;
        }
        host::SetDiskIdentified(true);
    }
}

// Busy says nothing new about the disc, so the last status stands: cover open before it stays
// cover open, ready stays ready. Only the idle state in between clears the error.
TEST_F(cFileSystemTest, BusyOnAnIdentifiedDiscRepeatsThePreviousStatus) {
    host::SetDriveStatus(DVD_STATE_COVER_OPEN);
    EXPECT_EQ(cFileSystem::GetFileStatus(), cFileSystem::kCoverOpen);
    host::SetDriveStatus(DVD_STATE_BUSY);
    EXPECT_EQ(cFileSystem::GetFileStatus(), cFileSystem::kCoverOpen);
    host::SetDriveStatus(DVD_STATE_END);
    EXPECT_EQ(cFileSystem::GetFileStatus(), cFileSystem::kReady);
    host::SetDriveStatus(DVD_STATE_BUSY);
    EXPECT_EQ(cFileSystem::GetFileStatus(), cFileSystem::kReady);
    cFileSystem::CheckFileStatus();
    EXPECT_TRUE(s_systemStatuses.empty());
}

// A data file the game cannot read makes the disc read as one the drive cannot read,
// whatever the drive says, until the disc comes out; the disc that goes back in is
// read afresh.
TEST_F(cFileSystemTest, AnUnreadableFileLeavesTheDiscUnreadableUntilItComesOut) {
    // Both ways for the disc to come out are tried. The second pass also shows that the report can
    // be made again after it has been cleared.
    for (s32 out : {DVD_STATE_COVER_OPEN, DVD_STATE_NO_DISK}) {
        host::SetDriveStatus(DVD_STATE_END);
        cFileSystem::GetFileStatus();
        s_systemStatuses.clear();
        cFileSystem::ReportUnreadable();
        EXPECT_EQ(cFileSystem::GetFileStatus(), cFileSystem::kCannotRead);
        cFileSystem::CheckFileStatus();
        EXPECT_EQ(s_systemStatuses, std::vector<cFileSystem::cFileStatus>{cFileSystem::kCannotRead});
        // Neither busy nor idle clears the report, although idle would normally mean ready.
        host::SetDriveStatus(DVD_STATE_BUSY);
        EXPECT_EQ(cFileSystem::GetFileStatus(), cFileSystem::kCannotRead);
        host::SetDriveStatus(DVD_STATE_END);
        EXPECT_EQ(cFileSystem::GetFileStatus(), cFileSystem::kCannotRead);

        // The removal shows its own status instead of kCannotRead and drops the report, so the
        // next idle state is ready again.
        host::SetDriveStatus(out);
        EXPECT_EQ(cFileSystem::GetFileStatus(), out == DVD_STATE_NO_DISK ? cFileSystem::kNoDisc : cFileSystem::kCoverOpen);
        host::SetDriveStatus(DVD_STATE_END);
        EXPECT_EQ(cFileSystem::GetFileStatus(), cFileSystem::kReady) << out;
    }
}

int s_resets = 0;
void CountReset(int) { ++s_resets; }

// After a fatal error a forced restart has no effect: cCheckResetState() stays false and the reset
// hook is not called. It is the poll of the status that switches both off, so it has to come
// before the restart request.
TEST_F(cFileSystemTest, AFatalErrorTurnsDimmingAndTheResetButtonOff) {
    s_resets = 0;
    cSetResetNotify(CountReset);
    host::SetDriveStatus(DVD_STATE_FATAL_ERROR);
    EXPECT_EQ(cFileSystem::GetFileStatus(), cFileSystem::kFatalError);
    EXPECT_FALSE(host::DimmingEnabled());
    cForceRestart();
    EXPECT_FALSE(cCheckResetState());
    EXPECT_EQ(s_resets, 0);
}

// The counterpart to the fatal case: with the cover open the restart goes through and the hook
// runs once. The count of dimming calls must be 0, which also rules out switching it off and on
// again.
TEST_F(cFileSystemTest, OtherErrorsLeaveDimmingAndResetAlone) {
    s_resets = 0;
    cSetResetNotify(CountReset);
    host::SetDriveStatus(DVD_STATE_COVER_OPEN);
    EXPECT_EQ(cFileSystem::GetFileStatus(), cFileSystem::kCoverOpen);
    EXPECT_TRUE(host::DimmingEnabled());
    EXPECT_EQ(host::DimmingCalls(), 0);
    cForceRestart();
    EXPECT_TRUE(cCheckResetState());
    EXPECT_EQ(s_resets, 1);
}

// cUpdateOS calls the installed status check, which polls the drive and notifies. Two updates
// leave one entry, because the ready state of the second is not reported.
TEST_F(cFileSystemTest, TheFramePollReachesTheNotifyHook) {
    cFileStatusCheckFunc saved = cSetFileStatusCheck(&cFileSystem::CheckFileStatus);
    host::SetDriveStatus(DVD_STATE_NO_DISK);
    EXPECT_TRUE(cUpdateOS());
    host::SetDriveStatus(DVD_STATE_END);
    EXPECT_TRUE(cUpdateOS());
    EXPECT_EQ(s_systemStatuses, std::vector<cFileSystem::cFileStatus>{cFileSystem::kNoDisc});
    // Without a hook nothing is told, and nothing breaks.
    cFileSystem::s_errorNotify = nullptr;
    // A retry would be reported as kCannotRead; with the hook null the list keeps its one entry.
    host::SetDriveStatus(DVD_STATE_RETRY);
    EXPECT_TRUE(cUpdateOS());
    EXPECT_EQ(s_systemStatuses.size(), 1u);
    cSetFileStatusCheck(saved);
}

TEST(cGetFilename, IsTheNameBetweenTheLastSeparatorAndTheLastDot) {
    struct Case {
        const char* path;
        const char* name;
    } cases[] = {
        {"a\\b/c:d.e.f", "d.e"},
        {"Textures/a.b/c.txr", "c"},
        {"Games/0000000100000002.gam", "0000000100000002"},
        {"plain", "plain"},
        {"dir/", ""},
        {"dir/.hidden", ""},
        {"disc:", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        // Filled beforehand, so an empty result proves that the output was overwritten and not
        // just left alone.
        cStr out("%s", "junk");
        cGetFilename(c.path, &out);
        EXPECT_STREQ(out, c.name) << c.path;
    }
    cStr out("%s", "junk");
    cGetFilename(nullptr, &out);
    EXPECT_STREQ(out, "");
}

// Works like printf with a fixed limit: of 400 characters the first 255 are kept and the rest is
// dropped. The two %08X fields pad 1 and 0xABCD to eight digits each.
TEST(cFilename, FormatsUpTo255Characters) {
    EXPECT_STREQ(cFilename(), "");
    EXPECT_STREQ(cFilename(nullptr), "");
    EXPECT_STREQ(cFilename("%s/%08X%08X.%s", "Maps", 1u, 0xABCDu, "map"), "Maps/000000010000ABCD.map");
    std::string longName(400, 'x');
    cFilename cut("%s", longName.c_str());
    EXPECT_EQ(std::string(cut), longName.substr(0, 255));
    cFilename copy = cut;
    EXPECT_STREQ(copy, cut);
}

TEST(cFileSystemReplaceChar, ReplacesEveryOccurrenceInPlace) {
    // An array and not a pointer to a literal, because the text is changed in place. A null path
    // is accepted and ignored.
    char path[] = "a\\b\\c/d";
    cFileSystemReplaceChar(path, '\\', '/');
    EXPECT_STREQ(path, "a/b/c/d");
    cFileSystemReplaceChar(nullptr, 'a', 'b');
}

}  // namespace
