// The memory-card thread through the flash-folder stand-in, the OS clock moved by
// host control instead of waited for: the start protocol and its busy rule, the
// minimum duration, completions only after success, draining at exit, and each
// operation's save-service work, listings included.
#include "game/gcBackgroundSave.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/cApp.h"
#include "platform/eMemCard.h"
#include "sdk/hostcontrol_nand.h"
#include "sdk/hostcontrol_time.h"
#include "sdk/hostcontrol_vi.h"
#include "sdk/os.h"
#include "tests/support/DiscFolder.h"
#include "tests/support/NandFolder.h"
#include "tests/support/PlatformFixture.h"
#include "tests/support/WaitUntil.h"

namespace bgsave_test {

using Bytes = std::vector<uint8_t>;
using S = eMemCard::eStatus;

constexpr OSTime kSecond = 60750000;  // 243 MHz bus clock / 4
constexpr uint32_t kSaveId = 0x5A5A0001;
constexpr uint32_t kProfileSize = 64;
// Room for 100 listing headers of the larger kind: 100 * 72 = 7200 for saved games. Profile
// headers take 100 * 24 = 2400, so there the bytes from 2400 on can show an overrun.
constexpr uint32_t kBufferSize = 7200;

std::vector<int> s_completed;

// A completion is a plain function that gets just the save object, so each operation needs an
// instance of its own to tell which one ran.
template <int kOp>
void Record(gcBackgroundSave&) {
    s_completed.push_back(kOp);
}

// A payload whose bytes differ from file to file, so a misplaced header shows.
Bytes Payload(uint32_t size, uint8_t seed) {
    Bytes b(size);
    // Seed 1 gives 32, 39, 46 and so on, while seed 2 starts at 63; values wrap at 256.
    for (uint32_t i = 0; i < size; ++i) b[i] = static_cast<uint8_t>(seed * 31 + i * 7 + 1);
    return b;
}

class gcBackgroundSaveTest : public ::testing::Test {
protected:
    void SetUp() override {
        cAppResetStateForTest();
        // With the clock frozen, an operation's minimum duration passes only when a test advances
        // the clock.
        host::SetClockFrozen(true);
        ASSERT_TRUE(eMemCard::Initialize());
        home = eMemCardPlatform::s_sHomeDir;
        save = gcBackgroundSave::Get();
        ASSERT_FALSE(save->IsAsyncBusy());
        // The completion table is static and indexed by operation number. The real entries are
        // kept for TearDown; operations 1 to 8 get recorders, and entries 0, 9 and 10 are null.
        memcpy(m_saved, gcBackgroundSave::s_completions, sizeof m_saved);
        gcBackgroundSave::gcCompletion records[] = {nullptr,    Record<1>, Record<2>, Record<3>, Record<4>, Record<5>,
                                                    Record<6>, Record<7>, Record<8>, nullptr,   nullptr};
        memcpy(gcBackgroundSave::s_completions, records, sizeof records);
        s_completed.clear();
        buffer.assign(kBufferSize, 0xEE);
    }
    void TearDown() override {
        // Never leave the thread in its minimum wait for the next test.
        host::AdvanceClock(10 * kSecond);
        // OnExit has to come before the table is restored: it runs a completion that is still due,
        // which must reach the recorder and not the real function.
        save->OnExit();
        memcpy(gcBackgroundSave::s_completions, m_saved, sizeof m_saved);
        host::SetClockFrozen(false);
        EXPECT_EQ(host::OpenNANDFileCount(), 0);
        cAppResetStateForTest();
    }

    std::string Path(const std::string& name) const { return home + "/" + name + ".SAV"; }
    bool Exists(const std::string& name) const { return nand.Exists(Path(name).c_str()); }

    // Straight through the save service, while the thread is idle.
    void WriteFile(const std::string& name, const Bytes& payload, uint32_t saveId = kSaveId) {
        std::string n = name;
        // Overwrite is on, so a file already there is replaced. The name is copied first because
        // the parameters take a pointer to writable characters.
        eMemCard::eSaveParams p(0, n.data(), L"", L"", saveId, const_cast<uint8_t*>(payload.data()),
                                static_cast<uint32_t>(payload.size()), true, false);
        eMemCard::Save(p);
        ASSERT_EQ(eMemCard::GetStatus(0), eMemCard::kStatusOk) << name;
    }
    // A file whose check value no longer matches.
    void Spoil(const std::string& name) {
        Bytes file = nand.Read(Path(name).c_str());
        ASSERT_GT(file.size(), 40u);
        // One flipped bit leaves the length as it was, so the file fails on its check value and
        // not on its size.
        file[40] ^= 0x10;
        nand.Write(Path(name).c_str(), file);
    }

    gcBackgroundSave::gcRequest FileRequest(const char* name, uint32_t size, bool overwrite = false) {
        gcBackgroundSave::gcRequest r;
        r.m_nSlot = 0;
        r.m_pFileName = name;
        r.m_nProfileIndex = 2;
        // The name is left null here: Request copies m_pFileName into its own record and points
        // the parameters at that. The size given here is that of one file, while m_nBufferSize is
        // the whole buffer.
        r.m_params = eMemCard::eSaveParams(0, nullptr, L"", L"", kSaveId, buffer.data(), size, overwrite, true);
        r.m_nBufferSize = static_cast<uint32_t>(buffer.size());
        return r;
    }
    // As a front function does: the shared buffer is touched only while the thread is idle.
    bool SaveProfile(const char* name, const Bytes& payload) {
        if (save->IsAsyncBusy()) return false;
        std::copy(payload.begin(), payload.end(), buffer.begin());
        return save->Request(gcBackgroundSave::kProfileSave, FileRequest(name, static_cast<uint32_t>(payload.size())));
    }

    // The clock moves on while the thread works (its body may begin after any one
    // step), until it stops; then the main thread takes the result.
    void Finish() {
        auto step = [] {
            host::AdvanceClock(kSecond / 4);
            std::this_thread::yield();
        };
        ASSERT_TRUE(fixture::WaitUntil([&] { return !save->IsRunning(); }, std::chrono::seconds(20), step));
        // A stopped thread is not enough: the object stays busy until Update takes the result and,
        // after a success, runs the completion.
        save->Update();
        EXPECT_FALSE(save->IsAsyncBusy());
    }

    fixture::NandFolder nand;
    fixture::DiscFolder disc;
    std::string home;
    gcBackgroundSave* save = nullptr;
    Bytes buffer;

private:
    gcBackgroundSave::gcCompletion m_saved[gcBackgroundSave::kNumOperations] = {};
};

// --- The thread --------------------------------------------------------------------------

TEST_F(gcBackgroundSaveTest, IsOneNormalPriorityThreadWithA128KStack) {
    EXPECT_EQ(gcBackgroundSave::Get(), save);
    const OSThread* os = save->GetPlatformThread();
    EXPECT_EQ(os->stackSize, 0x20000u);
    EXPECT_EQ(OSGetThreadPriority(const_cast<OSThread*>(os)), 15);
}

TEST_F(gcBackgroundSaveTest, NothingCompletesBeforeASecondOfClockSinceTheBodyBegan) {
    const Bytes payload = Payload(kProfileSize, 1);
    ASSERT_TRUE(SaveProfile("00300000", payload));
    EXPECT_TRUE(save->IsAsyncBusy());
    // The file is written: the body has begun, and the clock has not moved since.
    ASSERT_TRUE(fixture::WaitUntil([&] { return Exists("00300000"); }));
    // Half a second is 30375000 ticks. The next step of 30374999 stops one tick short of the full
    // second, and the last step of 1 reaches it, which pins the minimum to the exact tick.
    host::AdvanceClock(kSecond / 2);
    EXPECT_TRUE(save->IsRunning());
    save->Update();
    EXPECT_TRUE(save->IsAsyncBusy());
    host::AdvanceClock(kSecond / 2 - 1);
    EXPECT_TRUE(save->IsRunning());
    save->Update();
    EXPECT_TRUE(s_completed.empty());
    host::AdvanceClock(1);
    ASSERT_TRUE(fixture::WaitUntil([&] { return !save->IsRunning(); }));
    EXPECT_TRUE(save->IsAsyncBusy()) << "busy until the main thread has taken the result";
    save->Update();
    EXPECT_FALSE(save->IsAsyncBusy());
    EXPECT_EQ(s_completed, std::vector<int>{gcBackgroundSave::kProfileSave});
    EXPECT_TRUE(save->m_bSuccess);

    // What the service wrote reads back.
    Bytes back(kProfileSize);
    std::string n = "00300000";
    eMemCard::Load(eMemCard::eSaveParams(0, n.data(), kSaveId, back.data(), kProfileSize));
    EXPECT_EQ(eMemCard::GetStatus(0), eMemCard::kStatusOk);
    EXPECT_EQ(back, payload);
}

TEST_F(gcBackgroundSaveTest, RequestsWhileBusyAreDroppedUntilUpdateHasTakenTheResult) {
    ASSERT_TRUE(SaveProfile("00100000", Payload(kProfileSize, 1)));
    // A second request in the same frame.
    EXPECT_FALSE(SaveProfile("00200000", Payload(kProfileSize, 2)));
    EXPECT_STREQ(save->m_fileName, "00100000");
    // Still refused once the thread has stopped but before Update.
    ASSERT_TRUE(fixture::WaitUntil([&] { return Exists("00100000"); }));
    // The file's presence shows that the body has begun, so one full second from here is enough to
    // reach the minimum.
    host::AdvanceClock(kSecond);
    ASSERT_TRUE(fixture::WaitUntil([&] { return !save->IsRunning(); }));
    // The refusal covers the operations without a completion too, since they share the one object
    // whose last result has not been taken yet.
    EXPECT_FALSE(save->RequestDeleteList(0));
    EXPECT_FALSE(save->RequestFormat());
    save->Update();
    EXPECT_EQ(s_completed, std::vector<int>{gcBackgroundSave::kProfileSave});
    EXPECT_TRUE(Exists("00100000"));
    EXPECT_FALSE(Exists("00200000"));
    // Idle again: the next one goes.
    ASSERT_TRUE(SaveProfile("00200000", Payload(kProfileSize, 2)));
    Finish();
    EXPECT_TRUE(Exists("00200000"));
}

TEST_F(gcBackgroundSaveTest, RefusesUnknownOperationsSlotsOutsideTheServiceAndNamesThatWouldBeCut) {
    EXPECT_FALSE(save->Request(gcBackgroundSave::kIdle, FileRequest("00100000", kProfileSize)));
    EXPECT_FALSE(save->Request(11, FileRequest("00100000", kProfileSize)));
    EXPECT_FALSE(save->Request(-1, FileRequest("00100000", kProfileSize)));
    // Sixteen characters are refused and the fifteen further down are accepted: the record holds
    // 15 and a terminator. A cut name would address another file.
    EXPECT_FALSE(save->Request(gcBackgroundSave::kProfileLoad, FileRequest("0010000000000000", kProfileSize)));
    for (int slot : {-1, 16}) {
        gcBackgroundSave::gcRequest r = FileRequest("00100000", kProfileSize);
        r.m_nSlot = slot;
        EXPECT_FALSE(save->Request(gcBackgroundSave::kProfileLoad, r)) << slot;
    }
    EXPECT_FALSE(save->RequestDeleteList(16));
    EXPECT_FALSE(save->IsAsyncBusy());
    EXPECT_TRUE(save->Request(gcBackgroundSave::kProfileLoad, FileRequest("001000000000000", kProfileSize)));
    Finish();
}

TEST_F(gcBackgroundSaveTest, TheRecordKeepsItsOwnNameAndTextsForTheService) {
    std::string name = "00400000";
    // Longer than the record's text field, which keeps 63 characters and a terminator. Unlike a
    // name, a title is cut and not refused.
    std::wstring title(100, L't');
    gcBackgroundSave::gcRequest r = FileRequest(name.c_str(), kProfileSize);
    r.m_pTitle = title.c_str();
    r.m_pDescription = L"Second line";
    r.m_nSaveIndex = 42;
    r.m_nCaptureIndex = 3;
    ASSERT_TRUE(save->Request(gcBackgroundSave::kProfileSave, r));
    // The new text has the same length and may be written over the old in place, so a record that
    // had kept the caller's pointer would show it.
    name = "99999999";  // the caller's text goes away
    title.assign(100, L'x');
    // Compares addresses, not text: the service must be given the record's own array.
    EXPECT_EQ(save->m_saveParams.m_pName, save->m_fileName);
    EXPECT_STREQ(save->m_fileName, "00400000");
    EXPECT_EQ(std::wstring(save->m_saveParams.m_pTitle), std::wstring(63, L't'));
    EXPECT_EQ(std::wstring(save->m_saveParams.m_pDescription), L"Second line");
    EXPECT_EQ(save->m_nProfileIndex, 2);
    EXPECT_EQ(save->m_nSaveIndex, 42);
    EXPECT_EQ(save->m_nCaptureIndex, 3);
    Finish();
    EXPECT_TRUE(Exists("00400000"));
    EXPECT_FALSE(Exists("99999999"));
}

TEST_F(gcBackgroundSaveTest, OnExitReturnsOnlyAfterTheCompletionHasRun) {
    ASSERT_TRUE(SaveProfile("00500000", Payload(kProfileSize, 5)));
    std::atomic<bool> advanced{false};
    // OnExit blocks this thread and the clock is frozen, so another thread has to move it. It
    // waits for the file first, because a second added before the body began would not count
    // towards the minimum.
    std::thread clock([&] {
        if (fixture::WaitUntil([&] { return Exists("00500000"); })) host::AdvanceClock(kSecond);
        advanced = true;
    });
    save->OnExit();
    clock.join();
    EXPECT_TRUE(advanced);
    EXPECT_FALSE(save->IsAsyncBusy());
    EXPECT_EQ(s_completed, std::vector<int>{gcBackgroundSave::kProfileSave});
}

TEST_F(gcBackgroundSaveTest, WaitForAsyncOpPresentsFramesUntilTheCompletionHasRun) {
    eVideoPlatform::eFrontEnd frontEnd;
    ASSERT_TRUE(fixture::StartFrames(&frontEnd));
    const u32 shown = host::VIFramesShown();
    ASSERT_TRUE(SaveProfile("00600000", Payload(kProfileSize, 6)));
    std::thread clock([&] {
        if (fixture::WaitUntil([&] { return Exists("00600000"); })) host::AdvanceClock(kSecond);
    });
    // Like OnExit, this call blocks until the helper moves the clock, but it keeps presenting
    // frames, which is why the front end was started first.
    save->WaitForAsyncOp();
    clock.join();
    EXPECT_FALSE(save->IsAsyncBusy());
    EXPECT_EQ(s_completed, std::vector<int>{gcBackgroundSave::kProfileSave});
    EXPECT_GE(host::VIFramesShown(), shown + 2) << "cleared frames while it waited";
    fixture::StopFrames(frontEnd);
}

// --- Failures: back to idle at the next Update, no completion, the reason in the status --

TEST_F(gcBackgroundSaveTest, FailedOperationsRunNoCompletion) {
    // The case without overwrite runs into this saved game. Its bytes are kept to show afterwards
    // that the refused save left them alone.
    WriteFile("10300042", Payload(kProfileSize, 9));
    const Bytes before = nand.Read(Path("10300042").c_str());
    struct Case {
        const char* what;
        int operation;
        const char* name;
        bool overwrite;
        bool full;
        S status;
    };
    // The saved game without room asks for overwrite under a new name, so its failure can come
    // from space and not from an existing file.
    const Case cases[] = {
        {"load of a missing profile", gcBackgroundSave::kProfileLoad, "00700000", false, false, eMemCard::kStatusNoFile},
        {"load of a missing saved game", gcBackgroundSave::kSaveGameLoad, "10300001", false, false,
         eMemCard::kStatusNoFile},
        {"delete of a missing file", gcBackgroundSave::kProfileDelete, "00700000", false, false,
         eMemCard::kStatusNoFile},
        {"saved game onto an existing one without overwrite", gcBackgroundSave::kSaveGameSave, "10300042", false,
         false, eMemCard::kStatusExists},
        {"profile save without room", gcBackgroundSave::kProfileSave, "00700000", false, true,
         eMemCard::kStatusNoSpace},
        {"saved game without room", gcBackgroundSave::kSaveGameSave, "10300043", true, true,
         eMemCard::kStatusNoSpace},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Home space is set anew for each case, 0 bytes for a full device and otherwise 32 << 20 =
        // 33554432, so one case does not affect the next.
        host::SetNANDHomeSpace(c.full ? 0 : 32ull << 20, 1000);
        s_completed.clear();
        std::copy_n(Payload(kProfileSize, 3).begin(), kProfileSize, buffer.begin());
        // Request accepts these cases: a missing file or lack of room shows only once the thread
        // has done its work.
        ASSERT_TRUE(save->Request(c.operation, FileRequest(c.name, kProfileSize, c.overwrite)));
        Finish();
        EXPECT_FALSE(save->m_bSuccess);
        EXPECT_TRUE(s_completed.empty());
        EXPECT_EQ(eMemCard::GetStatus(0), c.status);
    }
    host::SetNANDHomeSpace(32ull << 20, 1000);
    EXPECT_EQ(nand.Read(Path("10300042").c_str()), before);
    EXPECT_FALSE(Exists("00700000"));
    EXPECT_FALSE(Exists("10300043"));
}

TEST_F(gcBackgroundSaveTest, LoadsAndDeletesHandTheirResultsToTheCompletion) {
    const Bytes profile = Payload(kProfileSize, 4), game = Payload(200, 6);
    WriteFile("00300000", profile);
    WriteFile("10300007", game);

    ASSERT_TRUE(save->Request(gcBackgroundSave::kProfileLoad, FileRequest("00300000", kProfileSize)));
    Finish();
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + kProfileSize), profile);

    ASSERT_TRUE(save->Request(gcBackgroundSave::kSaveGameLoad, FileRequest("10300007", 200)));
    Finish();
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 200), game);

    ASSERT_TRUE(save->Request(gcBackgroundSave::kSaveGameDelete, FileRequest("10300007", 0)));
    Finish();
    EXPECT_FALSE(Exists("10300007"));
    ASSERT_TRUE(save->Request(gcBackgroundSave::kProfileDelete, FileRequest("00300000", 0)));
    Finish();
    EXPECT_FALSE(Exists("00300000"));
    // Profile load is 2, saved game load 6, saved game delete 8 and profile delete 3, listed in
    // the order requested.
    EXPECT_EQ(s_completed, (std::vector<int>{2, 6, 8, 3}));
}

TEST_F(gcBackgroundSaveTest, SavedGameSaveOverwritesOnlyWhenAsked) {
    WriteFile("10300042", Payload(kProfileSize, 1));
    const Bytes fresh = Payload(kProfileSize, 2);
    std::copy(fresh.begin(), fresh.end(), buffer.begin());
    ASSERT_TRUE(save->Request(gcBackgroundSave::kSaveGameSave, FileRequest("10300042", kProfileSize, true)));
    Finish();
    EXPECT_TRUE(save->m_bSuccess);
    // A new one needs no overwrite.
    ASSERT_TRUE(save->Request(gcBackgroundSave::kSaveGameSave, FileRequest("10300043", kProfileSize, false)));
    Finish();
    EXPECT_EQ(s_completed, (std::vector<int>{5, 5}));
    for (const char* name : {"10300042", "10300043"}) {
        Bytes back(kProfileSize);
        std::string n = name;
        eMemCard::Load(eMemCard::eSaveParams(0, n.data(), kSaveId, back.data(), kProfileSize));
        EXPECT_EQ(back, fresh) << name;
    }
}

TEST_F(gcBackgroundSaveTest, DeleteListAndFormatHaveNoMinimumAndNoCompletion) {
    // A status other than ok is set beforehand, so the ok found later must come from the
    // operation.
    eMemCard::SetStatus(0, eMemCard::kStatusNoFile);
    ASSERT_TRUE(save->RequestDeleteList(0));
    // The clock stands still: only an operation without a minimum can end.
    ASSERT_TRUE(fixture::WaitUntil([&] { return !save->IsRunning(); }));
    save->Update();
    EXPECT_FALSE(save->IsAsyncBusy());
    EXPECT_TRUE(save->m_bSuccess);
    EXPECT_EQ(eMemCard::GetStatus(0), eMemCard::kStatusOk);

    ASSERT_TRUE(save->RequestFormat());
    ASSERT_TRUE(fixture::WaitUntil([&] { return !save->IsRunning(); }));
    save->Update();
    EXPECT_TRUE(save->m_bSuccess);
    EXPECT_TRUE(s_completed.empty());
}

// --- Listings ------------------------------------------------------------------------------

class gcBackgroundSaveListTest : public gcBackgroundSaveTest {
protected:
    // For a listing the file name field carries a prefix, the size is the length a listed file
    // must have, and the limit caps how many saved games are counted.
    gcBackgroundSave::gcRequest ListRequest(const char* prefix, uint32_t size, int limit = 100) {
        gcBackgroundSave::gcRequest r = FileRequest(prefix, size);
        r.m_nListLimit = limit;
        return r;
    }
    // Headers lie one after another without gaps: header 2 of 24 bytes is bytes 48 to 71.
    Bytes Header(int i, int size) const {
        return Bytes(buffer.begin() + i * size, buffer.begin() + (i + 1) * size);
    }
};

// The header a listing makes up for a profile file it cannot load: byte 0 is the corrupt mark and
// bytes 4 to 7 are the id, highest byte first. Id 5 gives 0, 0, 0, 5.
Bytes ProfileListHeader(uint8_t corrupt, uint32_t id) {
    Bytes h(24, 0);
    h[0] = corrupt;
    h[4] = static_cast<uint8_t>(id >> 24);
    h[5] = static_cast<uint8_t>(id >> 16);
    h[6] = static_cast<uint8_t>(id >> 8);
    h[7] = static_cast<uint8_t>(id);
    return h;
}

TEST_F(gcBackgroundSaveListTest, ProfileListingCollectsHeadersAndMarksCorruptFilesWithTheIdOfTheirName) {
    const Bytes one = Payload(kProfileSize, 1), two = Payload(kProfileSize, 2);
    WriteFile("00100000", one);
    WriteFile("00200000", two);
    WriteFile("00500000", Payload(kProfileSize, 5));
    Spoil("00500000");
    WriteFile("00600000", Payload(kProfileSize, 6), kSaveId + 1);  // another game's save id
    WriteFile("10100001", Payload(kProfileSize, 7));                // a saved game: not listed
    WriteFile("0abc", Payload(kProfileSize, 8));
    Spoil("0abc");

    ASSERT_TRUE(save->Request(gcBackgroundSave::kProfileList, ListRequest("0", kProfileSize)));
    Finish();
    EXPECT_TRUE(save->m_bSuccess);
    EXPECT_EQ(s_completed, std::vector<int>{gcBackgroundSave::kProfileList});
    // Two good files and three that fail: the spoiled 00500000 and 0abc, and 00600000 with its
    // foreign save id. The file 10100001 does not begin with the prefix 0.
    ASSERT_EQ(save->m_nFoundCount, 5);
    // The finder's order is the names' order.
    EXPECT_EQ(Header(0, 24), Bytes(one.begin(), one.begin() + 24));
    EXPECT_EQ(Header(1, 24), Bytes(two.begin(), two.begin() + 24));
    EXPECT_EQ(Header(2, 24), ProfileListHeader(1, 5));
    EXPECT_EQ(Header(3, 24), ProfileListHeader(1, 6));
    EXPECT_EQ(Header(4, 24), ProfileListHeader(1, 0)) << "no number is read from a name of another form";
    // All 100 headers are written, new ones empty.
    EXPECT_EQ(Header(5, 24), Bytes(24, 0));
    EXPECT_EQ(Header(99, 24), Bytes(24, 0));
    EXPECT_EQ(buffer[2400], 0xEE);
    // The listing itself succeeds and its completion runs; corrupt files show in the status and in
    // their headers.
    EXPECT_EQ(eMemCard::GetStatus(0), eMemCard::kStatusBadFile);
    EXPECT_EQ(save->m_nNewest, -1) << "this console's finder gives no time stamps";
}

TEST_F(gcBackgroundSaveListTest, ProfileListingStopsCountingAtAHundredButStillReportsALaterCorruptFile) {
    char name[16];
    // Files 0 to 100 are good and 101 is spoiled. The zero-padded number keeps the names in
    // numeric order, so headers 0 to 99 belong to files 0 to 99, file 100 is left out, and file
    // 101 shows in the status alone.
    for (int i = 0; i < 101; ++i) {
        snprintf(name, sizeof name, "0%07d", i);
        WriteFile(name, Payload(kProfileSize, static_cast<uint8_t>(i)));
    }
    snprintf(name, sizeof name, "0%07d", 101);
    WriteFile(name, Payload(kProfileSize, 101));
    Spoil(name);

    ASSERT_TRUE(save->Request(gcBackgroundSave::kProfileList, ListRequest("0", kProfileSize)));
    Finish();
    EXPECT_EQ(save->m_nFoundCount, 100);
    const Bytes last = Payload(kProfileSize, 99);
    EXPECT_EQ(Header(99, 24), Bytes(last.begin(), last.begin() + 24));
    EXPECT_EQ(eMemCard::GetStatus(0), eMemCard::kStatusBadFile);
    // A file has 64 bytes but a header has 24. Header 99 covers bytes 2376 to 2399, and the rest
    // of its file would put 0xA6 at byte 2400, so the fill value shows that no tail was left
    // there.
    EXPECT_EQ(buffer[2400], 0xEE);
}

TEST_F(gcBackgroundSaveListTest, ProfileListingOfAGoodDeviceEndsOk) {
    WriteFile("00100000", Payload(kProfileSize, 1));
    eMemCard::SetStatus(0, eMemCard::kStatusNoFile);
    ASSERT_TRUE(save->Request(gcBackgroundSave::kProfileList, ListRequest("0", kProfileSize)));
    Finish();
    EXPECT_EQ(save->m_nFoundCount, 1);
    EXPECT_EQ(eMemCard::GetStatus(0), eMemCard::kStatusOk);
}

TEST_F(gcBackgroundSaveListTest, SaveGameListingCountsUpToTheProfilesSlotsAndReadsIdsFromNames) {
    const Bytes a = Payload(100, 1), b = Payload(100, 2);
    WriteFile("10300001", a);
    WriteFile("10300002", b);
    WriteFile("10300042", Payload(100, 3));
    Spoil("10300042");
    WriteFile("10400001", Payload(100, 4));  // another profile's
    WriteFile("1030009", Payload(100, 5));   // seven digits
    Spoil("1030009");

    // Prefix 103 leaves out 10400001. Sorted by name, 1030009 comes after 10300042, since 9
    // follows 4 in the seventh place, which makes it header 3.
    ASSERT_TRUE(save->Request(gcBackgroundSave::kSaveGameList, ListRequest("103", 100, 10)));
    Finish();
    EXPECT_EQ(s_completed, std::vector<int>{gcBackgroundSave::kSaveGameList});
    ASSERT_EQ(save->m_nFoundCount, 4);
    // A saved game header has 72 bytes with its corrupt mark in byte 1. The number is read from an
    // eight-digit name, here 42 in byte 7; the seven-digit name gives 0.
    Bytes corrupt42(72, 0), corrupt0(72, 0);
    corrupt42[1] = 1;
    corrupt42[7] = 42;
    corrupt0[1] = 1;
    EXPECT_EQ(Header(0, 72), Bytes(a.begin(), a.begin() + 72));
    EXPECT_EQ(Header(1, 72), Bytes(b.begin(), b.begin() + 72));
    EXPECT_EQ(Header(2, 72), corrupt42);
    EXPECT_EQ(Header(3, 72), corrupt0);
    EXPECT_EQ(Header(99, 72), Bytes(72, 0));
    EXPECT_EQ(eMemCard::GetStatus(0), eMemCard::kStatusBadFile);

    // With two slots a profile lists only the first two files.
    ASSERT_TRUE(save->Request(gcBackgroundSave::kSaveGameList, ListRequest("103", 100, 2)));
    Finish();
    EXPECT_EQ(save->m_nFoundCount, 2);
    // The first run left a corrupt mark here, so zeros show that this run cleared the unused
    // headers.
    EXPECT_EQ(Header(2, 72), Bytes(72, 0));
    EXPECT_EQ(eMemCard::GetStatus(0), eMemCard::kStatusOk);
}

TEST_F(gcBackgroundSaveListTest, SaveGameListingKeepsAnEmptyHeaderForAFileOfTheWrongSize) {
    // The file has 50 bytes where the request expects 100. Its header is made up instead: the
    // corrupt mark in byte 1 and the number 1, from the name, in byte 7.
    WriteFile("10300001", Payload(50, 1));
    ASSERT_TRUE(save->Request(gcBackgroundSave::kSaveGameList, ListRequest("103", 100)));
    Finish();
    // A size mismatch is a corrupt file to the service.
    ASSERT_EQ(save->m_nFoundCount, 1);
    Bytes expected(72, 0);
    expected[1] = 1;
    expected[7] = 1;
    EXPECT_EQ(Header(0, 72), expected);
}

TEST_F(gcBackgroundSaveListTest, ListingsNeverWritePastTheBufferTheyAreGiven) {
    WriteFile("10300001", Payload(100, 1));
    gcBackgroundSave::gcRequest r = ListRequest("103", 100);
    // The real buffer stays at 7200 bytes, so a write past the stated 150 would land in the fill
    // and be seen.
    r.m_nBufferSize = 150;
    ASSERT_TRUE(save->Request(gcBackgroundSave::kSaveGameList, r));
    Finish();
    EXPECT_EQ(save->m_nFoundCount, 1);
    const Bytes payload = Payload(100, 1);
    EXPECT_EQ(Header(0, 72), Bytes(payload.begin(), payload.begin() + 72));
    // Empty headers 1 and the start of 2 cover the rest of the loaded payload, and no more.
    EXPECT_EQ(Bytes(buffer.begin() + 72, buffer.begin() + 150), Bytes(78, 0));
    // Header 1 covers bytes 72 to 143 and header 2 starts at 144, so just 6 of its bytes fit: 72 +
    // 6 = 78 zeros, ending before byte 150.
    EXPECT_EQ(buffer[150], 0xEE);
}

}  // namespace bgsave_test
