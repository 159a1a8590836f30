// The console operation action (its codes through the stand-in's host controls and
// the core's request flags, its block with the older resolution codes) and the two
// log actions.
#include <filesystem>
#include <set>
#include <string>

#include "core/cApp.h"
#include "core/cConfigBase.h"
#include "core/cLanguage.h"
#include "game/gcCamera.h"
#include "platform/shell/eHomeButton.h"
#include "platform/eVideo.h"
#include "script-nodes/world/gcDoConsoleOp.h"
#include "script/gcDoLog.h"
#include "sdk/hostcontrol_dvd.h"
#include "sdk/hostcontrol_wpad.h"
#include "tests/script/StringFixture.h"
#include "tests/support/NandFolder.h"
#include "tools/lib/SystemNodeWriter.h"

namespace stringtest {
namespace {

using fixture::ConsoleOpData;

// Notified has no way to reach the fixture, so the codes it receives collect here in the order
// they arrive. SetUp empties the list, and a test that registers Notified more than once has to
// empty it between cases.
std::vector<int> s_notified;
void Notified(int code) { s_notified.push_back(code); }

// Console operations act on process-wide state: the app's request flags, the host's controller and
// dimming records, the home button counter, video mode, languages and pause mode. SetUp therefore
// brings the resettable parts to a known start and saves the others, and TearDown puts them back
// so that one test's operation can't show up in the next.
class gcDoConsoleOpTest : public StringTest {
protected:
    void SetUp() override {
        StringTest::SetUp();
        cAppResetStateForTest();
        host::ResetDimming();
        host::ResetWPAD();
        eHomeButton::ResetForTest();
        s_notified.clear();
        videoMode = eVideo::s_videoMode;
        voice = cLanguage::s_voiceLanguage;
        pauseMode = gcCamera::s_bPauseModeEnabled;
        // Held as a std::string, so the old directory name is the fixture's own copy and stays
        // valid after the next call sets another one.
        dataDir = cFile::s_dataDir.Get();
        // The log path tests spell out this directory in the paths they expect, so changing it
        // here changes "data/../logs/" there, and with it the length limits they count on.
        cFile::SetDataDirectory("data");
        // Texts for the parameters: slot 0 "1", slot 1 "log.txt".
        Table(1, {u"1", u"log.txt", u"7 dwarves"});
    }
    void TearDown() override {
        cAppResetStateForTest();
        host::ResetDimming();
        host::ResetWPAD();
        eHomeButton::ResetForTest();
        eVideo::s_videoMode = videoMode;
        cLanguage::s_voiceLanguage = voice;
        gcCamera::s_bPauseModeEnabled = pauseMode;
        cFile::SetDataDirectory(dataDir.c_str());
        // Null unless a test made a config, and deleting null does nothing. It goes before the
        // base TearDown because the config was created with the base fixture's objects.
        delete config;
        StringTest::TearDown();
    }

    // A format string without placeholders: the text of table 1's slot.
    fixture::Node TextOf(int slot) const { return FormatString(Ref(1, Sub(slot))); }

    // Runs the operation and checks what every code answers.
    void Op(int operation, float p1 = 0.0f) {
        // Only the code and the first parameter are set. The other fields keep the defaults of
        // ConsoleOpData.
        ConsoleOpData d;
        d.operation = operation;
        d.parameter1 = Num(p1);
        Op(d);
    }
    // The action answers 0 for every code the tests pass through here, listed or not, so this
    // check holds for each call and the message names the code that broke it.
    void Op(const ConsoleOpData& d) { EXPECT_EQ(Eval(ConsoleOp(d)), 0.0f) << "code " << d.operation; }

    // Reads the node without running it, so a test can look at its fields and call its Evaluate
    // helpers directly. Pass ok to learn whether the block was accepted; a refused one still gives
    // a node.
    gcDoConsoleOp* ReadOp(const ConsoleOpData& d, bool* ok = nullptr) {
        return ReadAs<gcDoConsoleOp>(ConsoleOp(d), ok);
    }

    eVideo::eVideoMode videoMode = eVideo::kVideoModeNTSC;
    cLanguage::cLanguages voice = cLanguage::kEnglish;
    bool pauseMode = false;
    std::string dataDir;
    cConfigBase* config = nullptr;
};

TEST_F(gcDoConsoleOpTest, QuitLetsTheRestOfTheEventRunAndEndsTheFrameLoop) {
    ConsoleOpData quit;
    quit.operation = gcDoConsoleOp::kQuit;
    // Checked before the quit as well, so the false at the end can only come from the request.
    EXPECT_TRUE(cUpdateOS());
    // Quitting only sets a request: both marks after it in the same event still run, and the frame
    // loop learns of it at the next cUpdateOS.
    Run({ConsoleOp(quit), Mark(1), Mark(2)});
    EXPECT_EQ(Ran(), (std::vector<int>{1, 2}));
    EXPECT_TRUE(cIsAppQuitting());
    EXPECT_FALSE(cIsAppRestarting());
    EXPECT_FALSE(cUpdateOS());
}

TEST_F(gcDoConsoleOpTest, SoftRestartIsRequestedAndEndsTheFrameLoop) {
    Op(gcDoConsoleOp::kSoftRestart);
    EXPECT_TRUE(cIsAppRestarting());
    // Restart and quit are separate flags, though either one makes cUpdateOS answer false.
    EXPECT_FALSE(cIsAppQuitting());
    EXPECT_FALSE(cUpdateOS());
}

TEST_F(gcDoConsoleOpTest, MenuCodesRequestTheirMenusAndNoQuit) {
    struct Case {
        int code;
        int notified;
    };
    // Each menu code has its own reset code, so code 0 must notify with the system menu's and code
    // 31 with the data menu's.
    for (const Case c : {Case{0, kResetCodeSysMenu}, Case{31, kResetCodeDataMenu}}) {
        SCOPED_TRACE(c.code);
        // Drops the request of the previous case; otherwise the second round could pass or fail on
        // what the first one left pending.
        cAppResetStateForTest();
        s_notified.clear();
        Op(c.code);
        EXPECT_FALSE(cIsAppQuitting());
        // The listener is set after the operation has run, so the request has to stay pending
        // until cCheckResetState delivers it.
        cSetResetNotify(Notified);
        EXPECT_TRUE(cCheckResetState());
        // Comparing the whole list also proves that the listener was called exactly once.
        EXPECT_EQ(s_notified, std::vector<int>{c.notified});
    }
}

TEST_F(gcDoConsoleOpTest, DimmingFollowsTheParameter) {
    Op(gcDoConsoleOp::kDimming, 0.0f);
    EXPECT_FALSE(host::DimmingEnabled());
    Op(gcDoConsoleOp::kDimming, 1.0f);
    EXPECT_TRUE(host::DimmingEnabled());
    // Switching off counts as a host call too: one for 0 and one for 1.
    EXPECT_EQ(host::DimmingCalls(), 2);
}

TEST_F(gcDoConsoleOpTest, DisconnectDropsTheNamedControllerOnly) {
    host::ConnectController(2);
    host::ConnectController(3);
    Op(gcDoConsoleOp::kDisconnectController, 2.9f);  // truncated to 2
    EXPECT_FALSE(host::GetWPADChannel(2).connected);
    EXPECT_EQ(host::GetWPADChannel(2).disconnects, 1);
    // 7 is beyond the four channels, so nothing may be dropped. Controller 3 is connected to show
    // that the number isn't wrapped onto a real channel, as 7 modulo 4 would be 3.
    Op(gcDoConsoleOp::kDisconnectController, 7.0f);
    EXPECT_TRUE(host::GetWPADChannel(3).connected);
    for (int chan = 0; chan < 4; ++chan)
        EXPECT_EQ(host::GetWPADChannel(chan).disconnects, chan == 2 ? 1 : 0) << chan;
}

// The counter works as nested disabling: two calls with 0 bring it to 2, and one call with 1 only
// takes it back to 1, so the button needs as many enabling calls as disabling ones.
TEST_F(gcDoConsoleOpTest, HomeButtonDisablingCountsUpAndEnablingDown) {
    Op(gcDoConsoleOp::kHomeButton, 0.0f);
    Op(gcDoConsoleOp::kHomeButton, 0.0f);
    EXPECT_EQ(eHomeButton::s_nHomeButtonDisableCounter, 2);
    Op(gcDoConsoleOp::kHomeButton, 1.0f);
    EXPECT_EQ(eHomeButton::s_nHomeButtonDisableCounter, 1);
}

TEST_F(gcDoConsoleOpTest, LanguageChangesToAnOfferedLanguageOnly) {
    config = static_cast<cConfigBase*>(cConfigBase::New(&objects, nullptr));
    config->Reset(&objects, false);
    config->SetRegion(cConfigBase::kRegionWorldwide);
    cConfigRegion* region = config->GetRegionEntry(0);
    for (int i = 0; i < cLanguage::kNumLanguages; ++i) {
        // Only languages 0 and 3 are offered, and each language is given itself as its voice, so a
        // change to 3 has to move text and voice together.
        region->SetOffered(i, i == 0 || i == 3);
        region->SetVoiceLanguage(i, static_cast<cLanguage::cLanguages>(i));
    }
    region->SetDefaultLanguage(cLanguage::kEnglish);
    cLanguage::s_textLanguage = cLanguage::kEnglish;
    Op(gcDoConsoleOp::kLanguage, 3.0f);
    EXPECT_EQ(cLanguage::s_textLanguage, cLanguage::kGerman);
    EXPECT_EQ(cLanguage::s_voiceLanguage, cLanguage::kGerman);
    // 15 isn't offered. The text language must stay German, the last accepted choice, and not fall
    // back to the region's default English.
    Op(gcDoConsoleOp::kLanguage, 15.0f);
    EXPECT_EQ(cLanguage::s_textLanguage, cLanguage::kGerman);
}

TEST_F(gcDoConsoleOpTest, PauseModeReadsItsParameterFromTheTextWhenAsked) {
    ConsoleOpData d;
    d.operation = gcDoConsoleOp::kPauseMode;
    d.parameter1 = Num(0.0f);  // not read once the text is asked for
    // Selects where parameter 1 comes from: with 1 the text is parsed, with 0 the number
    // expression is evaluated.
    d.textParameter = 1;
    d.text1 = TextOf(0);
    // Starts as the opposite of what the text "1" asks for, so the true below has to come from the
    // operation.
    gcCamera::s_bPauseModeEnabled = false;
    Op(d);
    EXPECT_TRUE(gcCamera::s_bPauseModeEnabled);
    d.text1 = {};
    // The number is now 1 and the text is missing. If the number served as a fallback, pause mode
    // would stay on.
    d.parameter1 = Num(1.0f);
    Op(d);
    EXPECT_FALSE(gcCamera::s_bPauseModeEnabled) << "no text reads as 0";
}

TEST_F(gcDoConsoleOpTest, ParameterOneFromTextStopsAtTheFirstNonDigit) {
    ConsoleOpData d;
    d.textParameter = 1;
    d.text1 = TextOf(2);  // "7 dwarves"
    EXPECT_EQ(ReadOp(d)->EvaluateParam1(), 7);
    d.textParameter = 0;
    d.parameter1 = Num(-2.7f);
    // The number form truncates toward zero, so -2.7 gives -2; rounding down would give -3.
    EXPECT_EQ(ReadOp(d)->EvaluateParam1(), -2);
}

TEST_F(gcDoConsoleOpTest, UserIndexOutsideTheSixteenUsersIsMinusOne) {
    // The index is truncated first and checked against 0 to 15 afterwards. That is why 15.9 is
    // still user 15 and -0.5 becomes user 0, while 16 and -1 give -1.
    const std::pair<float, int> cases[] = {{0.0f, 0}, {15.9f, 15}, {16.0f, -1}, {-1.0f, -1}, {-0.5f, 0}};
    for (const auto& [user, expected] : cases) {
        ConsoleOpData d;
        d.operation = gcDoConsoleOp::kAwardAchievement;
        d.userIndex = Num(user);
        EXPECT_EQ(ReadOp(d)->EvaluateUserIndex(), expected) << user;
        // Runs the award for the rejected users as well: an index of -1 must still end in the
        // usual answer of 0.
        Op(d);
    }
}

TEST_F(gcDoConsoleOpTest, VideoCodesSetTheirModesAndQuickStartIsMarked) {
    // Pairs of operation code and the video mode value it sets: code 5 gives mode 2, code 8 mode 0
    // and code 9 mode 1.
    const std::pair<int, int> modes[] = {{5, 2}, {8, 0}, {9, 1}};
    for (const auto& [code, mode] : modes) {
        // Set again for each code, so that a mode left by the previous code can't pass for this
        // one's result.
        eVideo::s_videoMode = eVideo::kVideoModeEURGB60;
        Op(code);
        EXPECT_EQ(eVideo::s_videoMode, mode) << code;
    }
    EXPECT_FALSE(cIsAppQuickStarted());
    Op(gcDoConsoleOp::kQuickStarted);
    EXPECT_TRUE(cIsAppQuickStarted());
}

TEST_F(gcDoConsoleOpTest, UnlistedCodesDoNothing) {
    // The starting state is chosen so that a code wrongly taken for a listed one shows. With
    // parameter 0, a disconnect would drop controller 0, the pause code would clear the flag and
    // the home button code would raise its counter.
    host::ConnectController(0);
    gcCamera::s_bPauseModeEnabled = true;
    eVideo::s_videoMode = eVideo::kVideoModeEURGB60;
    for (int code : {-1, 2, 3, 4, 6, 7, 10, 11, 13, 14, 16, 20, 26, 28, 30, 34, 40}) Op(code, 0.0f);
    cSetResetNotify(Notified);
    // False means that no menu request is pending, which the quit and restart flags alone wouldn't
    // reveal.
    EXPECT_FALSE(cCheckResetState());
    EXPECT_FALSE(cIsAppQuitting());
    EXPECT_FALSE(cIsAppRestarting());
    EXPECT_FALSE(cIsAppQuickStarted());
    EXPECT_EQ(host::DimmingCalls(), 0);
    EXPECT_TRUE(host::GetWPADChannel(0).connected);
    EXPECT_EQ(eHomeButton::s_nHomeButtonDisableCounter, 0);
    EXPECT_TRUE(gcCamera::s_bPauseModeEnabled);
    EXPECT_EQ(eVideo::s_videoMode, eVideo::kVideoModeEURGB60);
}

// --- Blocks ----------------------------------------------------------------------------------

TEST_F(gcDoConsoleOpTest, OlderBlocksTurnFixedResolutionCodesIntoCodeElevenWithItsSize) {
    struct Case {
        uint32_t version;
        int code;
        int operation;
        float width, height;
    };
    const Case cases[] = {
        {5, 11, 11, 640, 480},   {5, 12, 11, 800, 600},   {5, 13, 11, 1024, 1024},
        {1, 16, 11, 1280, 1024}, {4, 12, 11, 800, 600},   {6, 12, 12, 5, 9},
        {7, 13, 13, 5, 9},       {5, 14, 14, 5, 9},
    };
    // Blocks up to version 5 stored fixed resolutions as codes of their own. Reading turns them
    // into operation 11 with the size as its parameters: version 4 with code 12 becomes 11 with
    // 800 by 600. From version 6 code 12 keeps its number and parameters, and code 14 is left
    // alone even in version 5.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "version " << c.version << " code " << c.code);
        ConsoleOpData d;
        d.version = c.version;
        d.operation = c.code;
        // 5 and 9 match none of the sizes in the table, so they tell a stored parameter from a
        // rewritten one.
        d.parameter1 = Num(5);
        d.parameter2 = Num(9);
        bool ok = false;
        const gcDoConsoleOp* op = ReadOp(d, &ok);
        EXPECT_TRUE(ok);
        EXPECT_EQ(op->m_nOperation, c.operation);
        // Version 1 holds no parameter at all; the rewritten ones are constants.
        const bool rewritten = c.width != 5;
        // A width of 5 in the table is the stored parameter and so marks the rows that aren't
        // rewritten. Version 5 with code 14 expects 5 and 9, while version 1 with code 16 expects
        // 1280 and 1024 although its block holds no parameters.
        EXPECT_EQ(op->m_parameter1.Evaluate(), rewritten ? c.width : c.version >= 2 ? 5.0f : 0.0f);
        EXPECT_EQ(op->m_parameter2.Evaluate(), rewritten ? c.height : c.version >= 5 ? 9.0f : 0.0f);
    }
}

TEST_F(gcDoConsoleOpTest, VersionSixKeepsCodeTwelveAsQuickStart) {
    ConsoleOpData d;
    d.version = 6;
    // The same number in a version 5 block means 800 by 600, so the version has to decide before
    // the code is acted on.
    d.operation = 12;
    Op(d);
    EXPECT_TRUE(cIsAppQuickStarted());
}

TEST_F(gcDoConsoleOpTest, VersionThreeIgnoresWhatFollowsTheFirstParameter) {
    ConsoleOpData d;
    d.version = 3;
    d.operation = gcDoConsoleOp::kPauseMode;
    d.parameter1 = Num(1.0f);
    d.tail = 13;
    gcCamera::s_bPauseModeEnabled = false;
    // The mark proves that the reader finds the next action after the unread rest of the block. If
    // it went on from where it stopped reading, the tail would be taken for the start of the next
    // node.
    Run({ConsoleOp(d), Mark(1)});
    EXPECT_TRUE(gcCamera::s_bPauseModeEnabled);
    EXPECT_EQ(Ran(), std::vector<int>{1});
}

TEST_F(gcDoConsoleOpTest, UnknownVersionsAreRefusedAndKeepTheDefaults) {
    for (uint32_t version : {0u, 8u}) {
        ConsoleOpData d;
        d.version = version;
        d.operation = gcDoConsoleOp::kQuit;
        // Starts true, so the false below has to be set by the read.
        bool ok = true;
        const gcDoConsoleOp* op = ReadOp(d, &ok);
        EXPECT_FALSE(ok) << version;
        // The block holds kQuit. Finding 0 shows that the version is checked before any field is
        // taken over, which leaves a refused node with nothing of the block in it.
        EXPECT_EQ(op->m_nOperation, 0);
        EXPECT_TRUE(op->m_parameter1.IsEmpty());
    }
}

TEST_F(gcDoConsoleOpTest, CopiesOwnTheirPartsAndVisitEveryOne) {
    ConsoleOpData d;
    d.operation = gcDoConsoleOp::kLanguage;
    d.textParameter = 1;
    d.parameter1 = Num(1);
    d.parameter2 = Num(2);
    d.text1 = TextOf(0);
    d.text2 = TextOf(1);
    d.userIndex = Num(3);
    gcDoConsoleOp* op = ReadOp(d);
    gcDoConsoleOp* copy = static_cast<gcDoConsoleOp*>(op->Copy(&pool, nullptr));
    read.push_back(copy);
    EXPECT_EQ(copy->m_nOperation, gcDoConsoleOp::kLanguage);
    EXPECT_EQ(copy->EvaluateParam1(), 1);
    EXPECT_EQ(copy->m_parameter2.Evaluate(), 2.0f);
    EXPECT_EQ(copy->EvaluateUserIndex(), 3);
    // The copy must have its own text node, and that node must name the copy as its owner. A
    // shared one would tie the copy to the lifetime of the original.
    EXPECT_NE(copy->m_text1.Get(), op->m_text1.Get());
    EXPECT_EQ(copy->m_text1->GetOwner(), copy);
    int visited = 0;
    // The lambda captures nothing, so the counter travels through the user pointer. It counts only
    // the visits that name a referring object.
    copy->VisitReferences(1, nullptr, [](cBase* from, cBase*, void* n) { *static_cast<int*>(n) += from != nullptr; },
                          &visited, 0);
    EXPECT_GE(visited, 5) << "parameters, texts and user index";
}

// --- Log actions -----------------------------------------------------------------------------

// Every regular file below the folder, by its path.
std::set<std::string> FilesBelow(const std::string& folder) {
    std::set<std::string> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
        if (e.is_regular_file()) files.insert(e.path().string());
    return files;
}

TEST_F(gcDoConsoleOpTest, LogFileOperationsWriteNothingOnThisConsole) {
    fixture::NandFolder nand;
    gcEvent* event = Load(2, {Set(0, Local(0), LogFileOp(0, TextOf(1))),
                              Set(0, Local(1), LogFileOp(1, TextOf(1), TextOf(0))),
                              Set(0, Local(2), LogFileOp(2, TextOf(1), TextOf(0))),
                              Set(0, Local(3), LogFileOp(5, TextOf(1)))});
    // Listed after the event is loaded and just before it is applied, so only the actions
    // themselves can make a difference.
    const std::set<std::string> disc0 = FilesBelow(disc.Path());
    const std::set<std::string> nand0 = FilesBelow(nand.Path());
    gcEventStackData data;
    // 9 is no possible answer, so the zeros below prove that each action ran and its result was
    // stored. The fourth local is expected to be 1.
    data.m_fLocals[0] = data.m_fLocals[1] = data.m_fLocals[2] = 9.0f;
    event->Apply(gcEventParams(), data);
    EXPECT_EQ(data.m_fLocals[0], 0.0f);
    EXPECT_EQ(data.m_fLocals[1], 0.0f);
    EXPECT_EQ(data.m_fLocals[2], 0.0f);
    EXPECT_EQ(data.m_fLocals[3], 1.0f) << "an unknown operation has done what it was asked";
    EXPECT_EQ(FilesBelow(disc.Path()), disc0);
    EXPECT_EQ(FilesBelow(nand.Path()), nand0);
}

TEST_F(gcDoConsoleOpTest, LogPathIsFormedUnderTheDataDirectoryWhenItFits) {
    char path[gcDoLogFileOp::kPathSize];
    ASSERT_TRUE(ReadAs<gcDoLogFileOp>(LogFileOp(0, TextOf(1)))->GetFilename(path));
    // Built from the data directory set in SetUp, a step up into "logs", and the text of table 1's
    // slot 1.
    EXPECT_STREQ(path, "data/../logs/log.txt");
    // The first form names no file.
    bool ok = false;
    gcDoLogFileOp* v1 = ReadAs<gcDoLogFileOp>(LogFileOp(1, TextOf(1), TextOf(0), 1), &ok);
    EXPECT_TRUE(ok);
    // The block is accepted, yet there is no name to form a path from, so GetFilename has to
    // report failure by its result.
    EXPECT_FALSE(v1->GetFilename(path));
    // The node is evaluated directly rather than by an event, so the test supplies the frame
    // itself.
    Frame frame({});
    for (int operation : {0, 1, 2}) {
        v1->m_nOperation = operation;
        EXPECT_EQ(v1->Evaluate(), 0.0f) << operation;
    }
}

TEST_F(gcDoConsoleOpTest, ANameThatDoesNotFitThePathNamesNoFile) {
    // "data/../logs/" is 13 characters: a name of 1,010 fills the 1,023 a path holds.
    struct Case {
        size_t length;
        bool fits;
    };
    // One character more, 1,011, would make 1,024 and leave no room for the terminator. 2,000 is
    // well past the limit.
    for (const Case c : {Case{1010, true}, Case{1011, false}, Case{2000, false}}) {
        SCOPED_TRACE(c.length);
        const std::u16string name(c.length, u'n');
        // Each length gets a table number of its own, such as 1012 for the name of 1,010, so the
        // cases don't share a table.
        Table(2 + static_cast<unsigned int>(c.length), {name});
        const fixture::Node file = FormatString(Ref(2 + static_cast<unsigned int>(c.length), Sub(0)));
        char path[gcDoLogFileOp::kPathSize];
        // With the buffer full of x, an empty string after a failure proves that GetFilename wrote
        // the terminator itself and left no partial path.
        memset(path, 'x', sizeof path);
        EXPECT_EQ(ReadAs<gcDoLogFileOp>(LogFileOp(2, file))->GetFilename(path), c.fits);
        EXPECT_EQ(strlen(path), c.fits ? 1023u : 0u);
        EXPECT_EQ(Eval(LogFileOp(2, file)), 0.0f);
    }
}

TEST_F(gcDoConsoleOpTest, LogKeepsItsDataAndDoesNothing) {
    bool ok = false;
    gcDoLog* log = ReadAs<gcDoLog>(Log(3, "x={0}", {Num(1), Local(0), None(), None()}, TextOf(0), 2, false), &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(log->m_nKind, 3);
    // "x={0}" is five characters and the terminator makes six. This is an ASSERT because the next
    // line reads the array as a C string.
    ASSERT_EQ(log->m_format.GetSize(), 6) << "the stored text gets its terminator";
    EXPECT_STREQ(&log->m_format[0], "x={0}");
    EXPECT_EQ(log->m_arguments.GetSize(), 2) << "empty slots at the end are dropped";
    EXPECT_NE(log->m_text.Get(), nullptr);
    gcEventStackData data;
    // Starts at 5 so that the 0 found afterwards is known to be the log action's answer.
    data.m_fLocals[1] = 5.0f;
    EXPECT_EQ(Load(2, {Set(0, Local(1), Log(0, "a", {Num(1), Num(2)}))})->Apply(gcEventParams(), data), 0.0f);
    EXPECT_EQ(data.m_fLocals[1], 0.0f);
    // Version 1 holds no text.
    gcDoLog* v1 = ReadAs<gcDoLog>(Log(0, "b", {}, TextOf(0), 1), &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(v1->m_text.Get(), nullptr);
}

// --- Damaged blocks --------------------------------------------------------------------------

TEST_F(gcDoConsoleOpTest, TruncatedAndBitFlippedBlocksFailOrReadSafely) {
    ConsoleOpData d;
    d.operation = gcDoConsoleOp::kPauseMode;
    d.textParameter = 1;
    d.parameter1 = Num(1);
    d.text1 = TextOf(0);
    d.userIndex = Num(2);
    // An old block with code 13 takes the reader through the resolution rewrite, so damage to that
    // path is covered as well.
    ConsoleOpData old;
    old.version = 5;
    old.operation = 13;
    const std::vector<uint8_t> good = EventFile(
        2, {ConsoleOp(d), ConsoleOp(old), LogFileOp(2, TextOf(1), TextOf(0)), LogFileOp(1, {}, TextOf(0), 1),
            Log(1, "f", {Num(1), None()}, TextOf(1))});
    bool ok = false;
    // The undamaged file has to load first; otherwise the failures of the damaged copies would
    // prove nothing.
    Load(good, &ok);
    EXPECT_TRUE(ok);
    // Loads one damaged file, copies the event and runs the copy, so reading, copying, running and
    // deleting all meet the damage. A failed load goes through the same steps, since a partly read
    // event must still survive them.
    const auto check = [&](const std::vector<uint8_t>& bytes) {
        gcEvent* event = Load(bytes, &ok);
        gcEvent* copy = new (&pool, __FILE__, __LINE__) gcEvent(nullptr);
        copy->AssignCopy(event);
        {
            // A flipped bit can turn a stored constant into a NaN or a huge value. Traps are off
            // only while the event runs, so such a number doesn't stop the test.
            FloatTrapsOff off;
            gcEventStackData scratch;
            copy->Apply(gcEventParams(), scratch);
        }
        delete copy;
        delete event;
        // The event was just deleted here, so its entry must leave the fixture's list or it would
        // be left there dangling.
        events.pop_back();
        // A damaged operation code may have asked for a quit, a restart or a menu; the request
        // mustn't reach the next copy.
        cAppResetStateForTest();
        return ok;
    };
    ReadDamagedCopies(good, 3, check);
}

}  // namespace
}  // namespace stringtest
