// The controller stand-in (WPAD and KPAD): probing, the sample ring read newest
// first, callbacks held until the host delivers them, what the engine's commands
// leave behind, MotionPlus and calibration, shut-down and the input script.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "sdk/hostcontrol_wpad.h"
#include "sdk/os_interrupt.h"
#include "sdk/os_reset.h"
#include "sdk/kpad.h"
#include "sdk/wpad.h"

namespace {

// Drives the controller library through its public calls while the host side plays the hardware:
// it connects controllers, pushes samples, sets errors and delivers callbacks. The fixture gives
// each of its tests a freshly reset, started library whose callbacks append to one shared log, and
// the tests compare that log with the expected sequence. Events reach the log when the host
// delivers them or when a read advances a loaded input script. The log and the counters are
// globals, so a test that cares only about later events delivers the pending ones and clears the
// log first.
int g_allocs = 0;
int g_frees = 0;
// aligned_alloc wants a size that is a multiple of the alignment, so the size is rounded up to the
// next 32: 33 becomes (33 + 31) & ~31 = 64, and 32 stays 32.
void* CountingAlloc(u32 size) {
    ++g_allocs;
    return std::aligned_alloc(32, (size + 31u) & ~31u);
}
s32 CountingFree(void* block) {
    ++g_frees;
    std::free(block);
    return 1;
}

// What the callbacks heard, in order.
struct Heard {
    char kind;  // 'c' connect, 'e' extension, 's' speaker
    long chan, value;
    // Lets whole logs be compared as vectors, so a wrong order, a missing event and an extra one
    // fail alike.
    bool operator==(const Heard&) const = default;
};
// Global because the callbacks are plain functions that receive a channel and a value but no
// pointer of the test's own.
std::vector<Heard> g_heard;
void OnConnect(long chan, long result) { g_heard.push_back({'c', chan, result}); }
void OnExtension(long chan, long type) { g_heard.push_back({'e', chan, type}); }
void OnSpeaker(long chan, long result) { g_heard.push_back({'s', chan, result}); }
// Switching the speaker on from inside a callback, as the engine does.
void OnConnectStartSpeaker(long chan, long result) {
    // Logged before the speaker command is given, so the connect entry stands ahead of any speaker
    // entry it leads to.
    g_heard.push_back({'c', chan, result});
    if (result == WPAD_ERR_NONE) WPADControlSpeaker(static_cast<s32>(chan), WPAD_SPEAKER_ON, OnSpeaker);
}

// Leaves each test with the library started, no controller connected and the default callbacks on
// all channels. A test that needs another callback replaces it before it connects a controller.
class WPADTest : public ::testing::Test {
protected:
    void SetUp() override {
        host::ResetWPAD();
        g_heard.clear();
        g_allocs = g_frees = 0;
        // Has to come before KPADInit, which ends the program when no allocator is registered.
        WPADRegisterAllocator(CountingAlloc, CountingFree);
        KPADInit();
        for (s32 chan = 0; chan < WPAD_MAX_CONTROLLERS; ++chan) {
            KPADSetConnectCallback(chan, OnConnect);
            WPADSetExtensionCallback(chan, OnExtension);
        }
    }
    void TearDown() override { host::ResetWPAD(); }

    // A resting report with only the buttons changed. Tests of the ring use `hold` as a serial
    // number to tell samples apart.
    static KPADStatus Sample(u32 hold) {
        KPADStatus r = host::RestingReport();
        r.hold = hold;
        return r;
    }
};

TEST_F(WPADTest, ProbeAnswersWhatIsOnTheChannel) {
    u32 type = 99;
    // Channels run from 0 to 3, so 4 and -1 are the nearest values outside on either side.
    EXPECT_EQ(WPADProbe(4, &type), WPAD_ERR_INVALID);
    EXPECT_EQ(WPADProbe(-1, &type), WPAD_ERR_INVALID);
    EXPECT_EQ(WPADProbe(0, &type), WPAD_ERR_NO_CONTROLLER);
    EXPECT_EQ(type, WPAD_DEV_NONE);
    host::ConnectController(0, WPAD_DEV_MPLS_NUNCHUK);
    EXPECT_EQ(WPADProbe(0, &type), WPAD_ERR_NONE);
    EXPECT_EQ(type, WPAD_DEV_MPLS_NUNCHUK);
    EXPECT_EQ(WPADProbe(0, nullptr), WPAD_ERR_NONE);
    host::SetProbeError(0, WPAD_ERR_BUSY);
    // Puts a value back that no probe would answer, so that a write during the busy probe would
    // show.
    type = 99;
    EXPECT_EQ(WPADProbe(0, &type), WPAD_ERR_BUSY);
    EXPECT_EQ(type, 99u);  // untouched while busy
}

TEST_F(WPADTest, ReadsNewestFirstAndDropsWhatItDoesNotTake) {
    host::ConnectController(1);
    // Twenty samples for a read of sixteen: out[0] holds 20 and out[15] holds 5. Samples 1 to 4
    // are not kept for the next read, which finds nothing.
    for (u32 k = 1; k <= 20; ++k) ASSERT_TRUE(host::PushReport(1, Sample(k)));
    KPADStatus out[16];
    ASSERT_EQ(KPADRead(1, out, 16), 16);
    for (int k = 0; k < 16; ++k) EXPECT_EQ(out[k].hold, 20u - k);
    EXPECT_EQ(host::QueuedReports(1), 0);
    EXPECT_EQ(KPADRead(1, out, 16), 0);

    // The ring keeps the newest 32.
    for (u32 k = 1; k <= 40; ++k) host::PushReport(1, Sample(k));
    EXPECT_EQ(host::QueuedReports(1), 32);
    KPADStatus all[40];
    // Of samples 1 to 40 the oldest eight are overwritten, so the 32 left run from 40 down to 9.
    // The count returned is what was there, not the 40 asked for.
    ASSERT_EQ(KPADRead(1, all, 40), 32);
    EXPECT_EQ(all[0].hold, 40u);
    EXPECT_EQ(all[31].hold, 9u);

    EXPECT_EQ(KPADRead(4, out, 16), 0);
    EXPECT_EQ(KPADRead(1, nullptr, 16), 0);
}

TEST_F(WPADTest, EmptyChannelTakesNoSamples) {
    EXPECT_FALSE(host::PushReport(2, Sample(0)));
    host::ConnectController(2);
    EXPECT_TRUE(host::PushReport(2, Sample(0)));
    host::DisconnectController(2);
    EXPECT_EQ(host::QueuedReports(2), 0);
    KPADStatus out[4];
    EXPECT_EQ(KPADRead(2, out, 4), 0);
}

TEST_F(WPADTest, SamplesNeedTheLibraryStarted) {
    // Undoes the KPADInit of SetUp. A controller can still be connected afterwards, but its
    // samples are refused.
    host::ResetWPAD();
    host::ConnectController(0);
    EXPECT_FALSE(host::PushReport(0, Sample(0)));
    EXPECT_FALSE(host::KPADInitialized());
}

TEST_F(WPADTest, CallbacksWaitUntilDelivered) {
    host::ConnectController(0, WPAD_DEV_CORE);
    host::ChangeExtension(0, WPAD_DEV_NUNCHUK);
    host::ConnectController(3, WPAD_DEV_CLASSIC);
    EXPECT_TRUE(g_heard.empty());
    EXPECT_EQ(host::DeliverWPADCallbacks(), 3);
    // Events come in the order they happened, across channels and kinds: channel 0's extension
    // change lies between the two connects and is not grouped by type.
    EXPECT_EQ(g_heard, std::vector<Heard>({{'c', 0, WPAD_ERR_NONE},
                                           {'e', 0, static_cast<long>(WPAD_DEV_NUNCHUK)},
                                           {'c', 3, WPAD_ERR_NONE}}));
    EXPECT_EQ(host::DeliverWPADCallbacks(), 0);

    // A controller that is not there changes no extension.
    host::ChangeExtension(2, WPAD_DEV_NUNCHUK);
    EXPECT_EQ(host::DeliverWPADCallbacks(), 0);
}

TEST_F(WPADTest, CallbacksQueuedByCallbacksRunInTheSameDelivery) {
    KPADSetConnectCallback(0, OnConnectStartSpeaker);
    host::ConnectController(0);
    // The count takes in the speaker callback that the connect callback queued during this very
    // delivery.
    EXPECT_EQ(host::DeliverWPADCallbacks(), 2);
    EXPECT_EQ(g_heard, std::vector<Heard>({{'c', 0, WPAD_ERR_NONE}, {'s', 0, WPAD_ERR_NONE}}));
    EXPECT_EQ(host::GetWPADChannel(0).speakerCommands, std::vector<u32>({WPAD_SPEAKER_ON}));
}

// Whether interrupts were on when each callback ran.
std::vector<bool> g_interruptsOn;
// Disabling interrupts returns the state before, which is the only way used here to read it.
// Restoring that state at once leaves the caller's setting as it was.
void OnConnectNoteInterrupts(long chan, long result) {
    const BOOL on = OSDisableInterrupts();
    OSRestoreInterrupts(on);
    g_interruptsOn.push_back(on != FALSE);
    OnConnectStartSpeaker(chan, result);
}
void OnSpeakerNoteInterrupts(long chan, long result) {
    const BOOL on = OSDisableInterrupts();
    OSRestoreInterrupts(on);
    g_interruptsOn.push_back(on != FALSE);
    OnSpeaker(chan, result);
}

TEST_F(WPADTest, CallbacksRunWithInterruptsDisabledAndLeaveThemOn) {
    // As from the console's interrupt handler: an alarm handler sharing the
    // callbacks' data (the speaker feed) cannot run in the middle of one.
    g_interruptsOn.clear();
    KPADSetConnectCallback(0, OnConnectNoteInterrupts);
    WPADSetExtensionCallback(0, [](long chan, long type) {
        const BOOL on = OSDisableInterrupts();
        OSRestoreInterrupts(on);
        g_interruptsOn.push_back(on != FALSE);
        OnExtension(chan, type);
    });
    host::ConnectController(0);
    // Two callbacks run, the connect and the speaker one it starts, but the latter is the plain
    // OnSpeaker and notes no interrupt state.
    EXPECT_EQ(host::DeliverWPADCallbacks(), 2);
    host::ChangeExtension(0, WPAD_DEV_NUNCHUK);
    WPADControlSpeaker(0, WPAD_SPEAKER_PLAY, OnSpeakerNoteInterrupts);
    EXPECT_EQ(host::DeliverWPADCallbacks(), 2);
    EXPECT_EQ(g_heard.size(), 4u);
    // Three entries for four callbacks: connect, extension and the second speaker command. The
    // first speaker callback does not record its state.
    EXPECT_EQ(g_interruptsOn, std::vector<bool>({false, false, false}));
    // Delivery gives them back as it found them.
    const BOOL after = OSDisableInterrupts();
    OSRestoreInterrupts(after);
    EXPECT_NE(after, FALSE);
}

TEST_F(WPADTest, DisconnectDropsTheControllerAndTellsTheConnectCallback) {
    host::ConnectController(1);
    // Hands out the connect event now, so that after the log is cleared only the disconnect can
    // appear in it.
    host::DeliverWPADCallbacks();
    host::PushReport(1, Sample(0));
    // Starts the motor so that the disconnect has something to switch off.
    WPADControlMotor(1, WPAD_MOTOR_RUMBLE);
    g_heard.clear();
    WPADDisconnect(1);
    EXPECT_EQ(WPADProbe(1, nullptr), WPAD_ERR_NO_CONTROLLER);
    EXPECT_EQ(host::QueuedReports(1), 0);
    const host::WPADChannelRecord r = host::GetWPADChannel(1);
    EXPECT_EQ(r.disconnects, 1);
    EXPECT_FALSE(r.motorOn);
    host::DeliverWPADCallbacks();
    EXPECT_EQ(g_heard, std::vector<Heard>({{'c', 1, WPAD_ERR_NO_CONTROLLER}}));
    WPADDisconnect(1);  // nothing left to drop
    EXPECT_EQ(host::GetWPADChannel(1).disconnects, 1);
}

TEST_F(WPADTest, SpeakerCommandsAndTheirResults) {
    // With no controller the error comes straight from the call, and the callback is not queued at
    // all.
    EXPECT_EQ(WPADControlSpeaker(0, WPAD_SPEAKER_ON, OnSpeaker), WPAD_ERR_NO_CONTROLLER);
    EXPECT_EQ(host::DeliverWPADCallbacks(), 0);
    host::ConnectController(0);
    host::DeliverWPADCallbacks();
    g_heard.clear();
    host::SetSpeakerResult(0, WPAD_ERR_TRANSFER);
    // The call reports only that the command was accepted. The transfer error set above arrives
    // later as the value given to the callback.
    EXPECT_EQ(WPADControlSpeaker(0, WPAD_SPEAKER_ON, OnSpeaker), WPAD_ERR_NONE);
    EXPECT_EQ(WPADControlSpeaker(0, WPAD_SPEAKER_MUTE, nullptr), WPAD_ERR_NONE);
    host::DeliverWPADCallbacks();
    // One entry for two commands, because the mute was given no callback. Both still stand in the
    // command log.
    EXPECT_EQ(g_heard, std::vector<Heard>({{'s', 0, WPAD_ERR_TRANSFER}}));
    EXPECT_EQ(host::GetWPADChannel(0).speakerCommands, std::vector<u32>({WPAD_SPEAKER_ON, WPAD_SPEAKER_MUTE}));
    WPADInfo info;
    ASSERT_EQ(WPADGetInfo(0, &info), WPAD_ERR_NONE);
    EXPECT_FALSE(info.speakerOn);
}

TEST_F(WPADTest, MotorAndDataFormatAreRecorded) {
    WPADControlMotor(2, WPAD_MOTOR_RUMBLE);  // no controller: logged, nothing runs
    host::ConnectController(2);
    WPADControlMotor(2, WPAD_MOTOR_RUMBLE);
    host::WPADChannelRecord r = host::GetWPADChannel(2);
    EXPECT_TRUE(r.motorOn);
    // The first entry is the command sent while the channel was empty: it was logged without
    // turning a motor on.
    EXPECT_EQ(r.motorCommands, std::vector<u32>({WPAD_MOTOR_RUMBLE, WPAD_MOTOR_RUMBLE}));
    WPADControlMotor(2, WPAD_MOTOR_STOP);
    // Fetched anew because `r` is a copy taken before the stop command and would still say the
    // motor is on.
    EXPECT_FALSE(host::GetWPADChannel(2).motorOn);
    host::ClearWPADCommandLogs();
    EXPECT_TRUE(host::GetWPADChannel(2).motorCommands.empty());

    EXPECT_FALSE(host::GetWPADChannel(2).dataFormatSet);
    EXPECT_EQ(WPADSetDataFormat(2, WPAD_FMT_CLASSIC_ACC_DPD), WPAD_ERR_NONE);
    EXPECT_EQ(WPADGetDataFormat(2), WPAD_FMT_CLASSIC_ACC_DPD);
    EXPECT_EQ(host::GetWPADChannel(2).dataFormatCalls, 1);
    EXPECT_EQ(WPADSetDataFormat(5, WPAD_FMT_CORE_ACC), WPAD_ERR_INVALID);
}

TEST_F(WPADTest, InfoCarriesTheBatteryFlag) {
    WPADInfo info;
    EXPECT_EQ(WPADGetInfo(0, &info), WPAD_ERR_NO_CONTROLLER);
    host::ConnectController(0, WPAD_DEV_NUNCHUK);
    host::SetBatteryLow(0, true);
    ASSERT_EQ(WPADGetInfo(0, &info), WPAD_ERR_NONE);
    EXPECT_TRUE(info.lowBattery);
    EXPECT_TRUE(info.attached);
    host::SetInfoError(0, WPAD_ERR_TRANSFER);
    EXPECT_EQ(WPADGetInfo(0, &info), WPAD_ERR_TRANSFER);
    EXPECT_EQ(WPADGetInfo(0, nullptr), WPAD_ERR_INVALID);
}

TEST_F(WPADTest, MotionPlusNeedsItsWorkArea) {
    host::ConnectController(0);
    KPADEnableMpls(0, KPAD_MPLS_MODE_MPLS_ONLY);
    // Without a work area the enable call is ignored and the mode stays 0, rather than being
    // remembered for later.
    EXPECT_EQ(host::GetWPADChannel(0).mplsMode, 0);

    // The work area must be 32-byte aligned, or setting it ends the program. It stays the test's
    // own memory and is freed at the end.
    void* work = std::aligned_alloc(32, KPADGetMplsWorkSize());
    KPADSetMplsWorkarea(work);
    KPADEnableMpls(0, KPAD_MPLS_MODE_MPLS_ONLY);
    EXPECT_EQ(host::GetWPADChannel(0).mplsMode, KPAD_MPLS_MODE_MPLS_ONLY);

    // With two steps each work call returns the share still to do: 1/2 after the first, 0 after
    // the second. The second call also ends the calibration, and further calls keep returning 0.
    host::SetCalibrationSteps(2);
    KPADStartMplsCalibration(0);
    EXPECT_TRUE(host::GetWPADChannel(0).calibrating);
    EXPECT_EQ(KPADWorkMplsCalibration(0), 0.5f);
    EXPECT_EQ(KPADWorkMplsCalibration(0), 0.0f);
    EXPECT_FALSE(host::GetWPADChannel(0).calibrating);
    EXPECT_EQ(KPADWorkMplsCalibration(0), 0.0f);

    // Taking the work area away stops MotionPlus.
    KPADStartMplsCalibration(0);
    KPADSetMplsWorkarea(nullptr);
    EXPECT_EQ(host::GetWPADChannel(0).mplsMode, 0);
    EXPECT_FALSE(host::GetWPADChannel(0).calibrating);
    KPADStartMplsCalibration(0);
    // Counts the two starts made with a work area in place. The one just above came after it was
    // taken away and does not count.
    EXPECT_EQ(host::GetWPADChannel(0).calibrationStarts, 2);
    std::free(work);
}

TEST_F(WPADTest, MotionPlusSettingsAreRecorded) {
    // Each axis has its one non-zero value in a different place or with a different sign, so
    // swapped axes or components would show. The fractions used below are exact in binary, which
    // is why plain equality is enough.
    const KPADMPDir dir = {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}};
    KPADSetMplsDirection(3, &dir);
    KPADSetMplsAngle(3, 0.5f, 0.25f, 0.125f);
    KPADSetMplsDirReviseBase(3, &dir);
    KPADSetMplsZeroPlayParam(3, 0.25f);
    KPADEnableMplsZeroPlay(3);
    // No controller was ever connected on channel 3, so the settings are kept whether or not one
    // is there.
    const host::WPADChannelRecord r = host::GetWPADChannel(3);
    EXPECT_EQ(r.mplsDirection.X.y, 1.0f);
    EXPECT_EQ(r.mplsAngle.z, 0.125f);
    EXPECT_EQ(r.dirReviseBase.Y.x, -1.0f);
    EXPECT_TRUE(r.zeroPlay);
    EXPECT_EQ(r.zeroPlayParam, 0.25f);
}

TEST_F(WPADTest, ShutdownDropsEverythingAndReturnsTheMemory) {
    // The single allocation was made by KPADInit in SetUp, and shut-down has to give back exactly
    // that one.
    EXPECT_EQ(g_allocs, 1);
    host::ConnectController(0);
    host::PushReport(0, Sample(0));
    WPADShutdown();
    EXPECT_EQ(g_frees, 1);
    EXPECT_FALSE(host::KPADInitialized());
    EXPECT_EQ(WPADProbe(0, nullptr), WPAD_ERR_NO_CONTROLLER);
    EXPECT_EQ(host::DeliverWPADCallbacks(), 0);  // no callbacks for the drop
    EXPECT_FALSE(host::PushReport(0, Sample(0)));
    KPADInit();  // starts again with the allocator still registered
    EXPECT_EQ(g_allocs, 2);
}

TEST_F(WPADTest, KPADResetForgetsSamples) {
    host::ConnectController(0);
    host::PushReport(0, Sample(0));
    KPADReset();
    EXPECT_EQ(host::QueuedReports(0), 0);
    EXPECT_EQ(host::KPADResets(), 1);
}

// Outside the fixture, whose SetUp would register an allocator. The reset drops any that an
// earlier test left behind, and the death itself happens in a child process, so this one goes on.
TEST(WPADDeathTest, KPADInitNeedsAnAllocator) {
    host::ResetWPAD();
    EXPECT_DEATH(KPADInit(), "no allocator registered");
}

TEST(WPADDeathTest, WorkAreaMustBeAligned) {
    // The block is itself aligned to 32 bytes, so an offset of 4 is certain to be misaligned.
    alignas(32) static unsigned char block[0x2000 + 32];
    EXPECT_DEATH(KPADSetMplsWorkarea(block + 4), "not 32-byte aligned");
}

// --- Input script ------------------------------------------------------------------

TEST_F(WPADTest, ScriptRejectsBadLines) {
    const struct {
        const char* text;
        int line;
    } cases[] = {
        {"0 0 jump\n", 1},
        {"0 4 connect\n", 1},
        {"0 0 connect\n5 0 hold a\n3 0 hold b\n", 3},  // frames go forward only
        {"0 0 stick 0.5\n", 1},
        {"0 0 stick 0.5 x\n", 1},
        {"0 0 hold a q\n", 1},
        {"# fine\n\n0 0 battery empty\n", 3},
        {"-1 0 connect\n", 1},
        {"0 0 connect teapot\n", 1},
        {"0 0\n", 1},
        {"0 0 mpls 0.5 0\n", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        EXPECT_FALSE(host::LoadInputScript(c.text, &error));
        // rfind with position 0 can match only at the start, so this checks that the message
        // begins with the line number. The text after it is free here.
        EXPECT_EQ(error.rfind("line " + std::to_string(c.line) + ":", 0), 0u) << error;
    }
    std::string error;
    EXPECT_FALSE(host::LoadInputScriptFile("/nonexistent/input.txt", &error));
    EXPECT_NE(error.find("cannot open"), std::string::npos);
}

TEST_F(WPADTest, ScriptLeavesOutEachBadLineAndPlaysTheOthers) {
    // Lines 2 and 4 are bad (an unknown command; a frame before the last good one).
    const char* script =
        "0 0 connect\n"
        "1 0 jump\n"
        "2 0 hold a\n"
        "1 0 hold b\n"
        "3 0 hold\n";
    std::string error;
    EXPECT_FALSE(host::LoadInputScript(script, &error));
    EXPECT_EQ(error, "line 2: cannot read \"1 0 jump\", left out\nline 4: cannot read \"1 0 hold b\", left out");
    KPADStatus out[16];
    // Each further read of the same channel moves the script on one frame and gives one sample, so
    // the four reads are passes 0 to 3.
    ASSERT_EQ(KPADRead(0, out, 16), 1);  // pass 0: connected
    ASSERT_EQ(KPADRead(0, out, 16), 1);
    EXPECT_EQ(out[0].hold, 0u);
    ASSERT_EQ(KPADRead(0, out, 16), 1);  // pass 2: A, not B
    EXPECT_EQ(out[0].hold, WPAD_BUTTON_A);
    ASSERT_EQ(KPADRead(0, out, 16), 1);
    EXPECT_EQ(out[0].hold, 0u);
}

TEST_F(WPADTest, AScriptFileThatIsNotTextIsNamedAndPlaysNothing) {
    const std::string dir = testing::TempDir();
    // The byte string is built with an explicit length of 15, since a constructor given only the
    // literal would stop at the zero byte. The line "0 0 connect" and its newline take offsets 0
    // to 11, which puts the zero at 12.
    const struct {
        std::string path;
        std::string bytes;  // written when not empty
        std::string error;
    } cases[] = {
        {dir, "", "\"" + dir + "\" is a folder, not a file; playing with no input"},
        {dir + "/wpad-zero.bin", std::string("0 0 connect\n\0\x01\x02", 15),
         "\"" + dir + "/wpad-zero.bin\" is not a text file (a zero byte at offset 12); playing with no input"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        if (!c.bytes.empty()) {
            FILE* f = fopen(c.path.c_str(), "wb");
            ASSERT_NE(f, nullptr);
            fwrite(c.bytes.data(), 1, c.bytes.size(), f);
            fclose(f);
        }
        std::string error;
        EXPECT_FALSE(host::LoadInputScriptFile(c.path.c_str(), &error));
        EXPECT_EQ(error, c.error);
        KPADStatus out[4];
        // The second file begins with a valid connect line, yet nothing is connected: the file is
        // refused as a whole, not from the bad byte onwards.
        EXPECT_EQ(KPADRead(0, out, 4), 0) << "nothing connected";
    }
    std::remove((dir + "/wpad-zero.bin").c_str());
}

TEST_F(WPADTest, ABadLineIsShownEscapedAndPastTwentyOnlyCounted) {
    std::string error;
    EXPECT_FALSE(host::LoadInputScript("0 0 connect\n1 0 \x1b[31mhold\xff\r\n", &error));
    // Bytes that cannot be printed appear as \x and two capital hex digits, so a script cannot
    // send control sequences to the terminal. The carriage return before the newline counts as
    // part of the line end and is not shown.
    EXPECT_EQ(error, "line 2: cannot read \"1 0 \\x1B[31mhold\\xFF\", left out");
    std::string many = "0 0 connect\n";
    for (int i = 0; i < 25; ++i) many += "x\n";
    EXPECT_FALSE(host::LoadInputScript(many, &error));
    std::string expected;
    for (int line = 2; line <= 21; ++line) expected += "line " + std::to_string(line) + ": cannot read \"x\", left out\n";
    expected += "and 5 more bad lines, left out";
    EXPECT_EQ(error, expected);
}

TEST_F(WPADTest, ScriptPressesPowerOnItsFrame) {
    // Static so that the lambda can use it without a capture, as only a lambda without captures
    // converts to a plain callback pointer. It is set to zero separately because the test may run
    // more than once in a process.
    static int s_presses = 0;
    s_presses = 0;
    const OSPowerCallback previous = OSSetPowerCallback([] { ++s_presses; });
    std::string error;
    // Power is given on channel 3, where no controller is connected, and still takes effect.
    ASSERT_TRUE(host::LoadInputScript("0 0 connect\n2 3 power\n", &error)) << error;
    KPADStatus out[16];
    KPADRead(0, out, 16);
    KPADRead(0, out, 16);
    EXPECT_EQ(s_presses, 0);
    KPADRead(0, out, 16);  // pass 2
    EXPECT_EQ(s_presses, 1);
    KPADRead(0, out, 16);
    EXPECT_EQ(s_presses, 1);
    // The power callback belongs to the whole process, so the earlier one goes back before other
    // tests run.
    OSSetPowerCallback(previous);
    EXPECT_FALSE(host::LoadInputScript("0 0 power now\n", &error));
}

TEST_F(WPADTest, ScriptDrivesControllersPassByPass) {
    const char* script =
        "# frame channel command\n"
        "0 0 connect nunchuk\n"
        "1 0 hold A c   # case does not matter\n"
        "1 0 stick 0.5 -1\n"
        "2 0 pointer 0.25 -0.5 2\n"
        "3 0 hold\n"
        "3 1 connect classic\n"
        "3 1 hold cl-a cl-home\n"
        "4 0 battery low\n"
        "5 0 disconnect\n";
    std::string error;
    ASSERT_TRUE(host::LoadInputScript(script, &error)) << error;

    KPADStatus out[16];
    // Pass 0: channel 0 connects; the connect callback runs inside the read.
    ASSERT_EQ(KPADRead(0, out, 16), 1);
    EXPECT_EQ(g_heard, std::vector<Heard>({{'c', 0, WPAD_ERR_NONE}}));
    EXPECT_EQ(out[0].devType, WPAD_DEV_NUNCHUK);
    EXPECT_EQ(out[0].hold, 0u);
    EXPECT_EQ(KPADRead(1, out, 16), 0);

    // Pass 1.
    ASSERT_EQ(KPADRead(0, out, 16), 1);
    EXPECT_EQ(out[0].hold, WPAD_BUTTON_A | WPAD_BUTTON_C);
    // `trigger` holds only the buttons newly down since the pass before. In pass 2 they are still
    // held, so it falls to 0, and `release` names them in pass 3 when they are let go.
    EXPECT_EQ(out[0].trigger, WPAD_BUTTON_A | WPAD_BUTTON_C);
    EXPECT_EQ(out[0].nunchuk.stick.x, 0.5f);
    EXPECT_EQ(out[0].nunchuk.stick.y, -1.0f);
    EXPECT_EQ(out[0].dpdValid, 0);

    // Pass 2: pointer on; a read of the same channel twice starts a new pass too.
    ASSERT_EQ(KPADRead(0, out, 16), 1);
    EXPECT_EQ(out[0].trigger, 0u);
    EXPECT_EQ(out[0].dpdValid, 1);
    EXPECT_EQ(out[0].pos.x, 0.25f);
    EXPECT_EQ(out[0].pos.y, -0.5f);
    EXPECT_EQ(out[0].dist, 2.0f);

    // Pass 3: released; channel 1 joins.
    g_heard.clear();
    ASSERT_EQ(KPADRead(0, out, 16), 1);
    EXPECT_EQ(out[0].hold, 0u);
    EXPECT_EQ(out[0].release, WPAD_BUTTON_A | WPAD_BUTTON_C);
    // Channel 1 connects during a read of channel 0, because starting a pass runs the script's
    // lines for all channels.
    EXPECT_EQ(g_heard, std::vector<Heard>({{'c', 1, WPAD_ERR_NONE}}));
    // The first read of channel 1 in this pass, so the script stays at pass 3. Were it to move on,
    // the next read of channel 0 would already be pass 5 and find the controller gone.
    ASSERT_EQ(KPADRead(1, out, 16), 1);
    EXPECT_EQ(out[0].classic.hold, WPAD_CL_BUTTON_A | WPAD_CL_BUTTON_HOME);
    EXPECT_EQ(out[0].devType, WPAD_DEV_CLASSIC);

    // Pass 4: battery.
    KPADRead(0, out, 16);
    WPADInfo info;
    ASSERT_EQ(WPADGetInfo(0, &info), WPAD_ERR_NONE);
    EXPECT_TRUE(info.lowBattery);

    // Pass 5: gone.
    g_heard.clear();
    EXPECT_EQ(KPADRead(0, out, 16), 0);
    EXPECT_EQ(g_heard, std::vector<Heard>({{'c', 0, WPAD_ERR_NO_CONTROLLER}}));
    EXPECT_EQ(WPADProbe(1, nullptr), WPAD_ERR_NONE);
}

TEST_F(WPADTest, ScriptedMotionPlusRatesAreReportedWhileMotionPlusIsOn) {
    std::string error;
    ASSERT_TRUE(host::LoadInputScript("0 0 connect motionplus\n0 0 mpls 0.5 -0.25 1\n3 0 mpls 0 0 0\n", &error))
        << error;
    KPADStatus out[4];
    // Pass 0: MotionPlus reading is off, so no rates.
    ASSERT_EQ(KPADRead(0, out, 4), 1);
    EXPECT_EQ(out[0].mpls.angularVelocity.x, 0.0f);
    EXPECT_EQ(out[0].mpls.angularVelocity.z, 0.0f);

    void* work = std::aligned_alloc(32, KPADGetMplsWorkSize());
    KPADSetMplsWorkarea(work);
    KPADEnableMpls(0, KPAD_MPLS_MODE_MPLS_ONLY);
    // The rates set on frame 0 hold until the script changes them, so both passes report the same
    // turn although no line names frame 1 or 2.
    for (int pass = 1; pass <= 2; ++pass) {
        ASSERT_EQ(KPADRead(0, out, 4), 1) << pass;
        EXPECT_EQ(out[0].mpls.angularVelocity.x, 0.5f) << pass;
        EXPECT_EQ(out[0].mpls.angularVelocity.y, -0.25f) << pass;
        EXPECT_EQ(out[0].mpls.angularVelocity.z, 1.0f) << pass;
    }
    // Pass 3: the script stops the turn.
    ASSERT_EQ(KPADRead(0, out, 4), 1);
    EXPECT_EQ(out[0].mpls.angularVelocity.x, 0.0f);
    EXPECT_EQ(out[0].mpls.angularVelocity.z, 0.0f);
    // The library must let go of the work area before the memory is freed.
    KPADSetMplsWorkarea(nullptr);
    std::free(work);
}

TEST_F(WPADTest, KPADInitLoadsTheScriptNamedInTheEnvironment) {
    // A writable array and not a pointer to a literal, since mkstemp replaces the X's in place
    // with the name it chose.
    char path[] = "/tmp/wpadScriptXXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    FILE* f = fdopen(fd, "w");
    fputs("0 2 connect motionplus\n", f);
    fclose(f);

    // SetUp has already started the library without a script, so it is reset and started again.
    // The reset also forgets the allocator, which therefore has to be registered a second time.
    host::ResetWPAD();
    WPADRegisterAllocator(CountingAlloc, CountingFree);
    setenv("ENGINE_INPUT_SCRIPT", path, 1);
    KPADInit();
    // The script is in memory once KPADInit returns, so the variable and the file can go. A
    // variable left set would load the script into every later test that starts the library.
    unsetenv("ENGINE_INPUT_SCRIPT");
    std::remove(path);

    KPADStatus out[4];
    // Channel 0 has no samples, but reading it starts pass 0, and that is what connects the
    // controller on channel 2.
    EXPECT_EQ(KPADRead(0, out, 4), 0);
    u32 type = 0;
    EXPECT_EQ(WPADProbe(2, &type), WPAD_ERR_NONE);
    EXPECT_EQ(type, WPAD_DEV_MOTION_PLUS);
}

}  // namespace
