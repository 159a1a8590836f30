// Save data through the real memory-card thread and the flash-folder stand-in, the
// OS clock moved by host control instead of waited for: file names, the settings
// block, profiles with their header, body and check value, the profile list with its
// subscribers, and saved games.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/cApp.h"
#include "core/cConfigBase.h"
#include "core/cEnumeration.h"
#include "core/cFile.h"
#include "core/cListSubscriber.h"
#include "core/cManager.h"
#include "core/cReadBlock.h"
#include "core/cStr.h"
#include "core/cStream.h"
#include "game/gcBackgroundSave.h"
#include "game/gcConfiguration.h"
#include "game/gcGameSettings.h"
#include "game/gcPlayer.h"
#include "game/gcProfile.h"
#include "game/gcSaveSubscribers.h"
#include "platform/eMemCard.h"
#include "script/gcEvent.h"
#include "script/gcNamedSet.h"
#include "script/gcStringSet.h"
#include "script/gcStringTable.h"
#include "script/gcTableTemplate.h"
#include "script/gcValNumber.h"
#include "sdk/hostcontrol_nand.h"
#include "sdk/hostcontrol_time.h"
#include "tests/game/ClockRunner.h"
#include "tests/game/MapFixture.h"
#include "tests/support/NandFolder.h"
#include "tests/support/WaitUntil.h"
#include "tools/lib/GameWriter.h"
#include "tools/lib/ScriptWriter.h"

namespace savedata_test {

using namespace maptest;
using Bytes = std::vector<uint8_t>;

// 243,000,000 / 4 = 60,750,000 ticks. The clock is frozen during the tests, so time is counted in
// these ticks and passed to host::AdvanceClock.
constexpr OSTime kSecond = 60750000;  // 243 MHz bus clock / 4
// SetUp puts this into the configuration, so a profile file's payload is 512 bytes: a 24-byte
// header, the body, then zeros.
constexpr int kProfileSize = 512;
constexpr int kCaptureHalf = 256;  // game and map capture sizes: a 512-byte capture

// The standard CRC-32, bit by bit, as a reference.
uint32_t RefCRC32(const uint8_t* p, size_t n) {
    // Starting from all ones and inverting at the end makes the sum of zero bytes 0, and makes
    // leading and trailing zero bytes count. The check value depends on that, because the body is
    // summed with its zero padding.
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        // 0u - (crc & 1u) is all ones when the low bit is set and 0 otherwise, so the polynomial
        // is mixed in only for a bit of 1 shifted out, without a branch.
        for (int b = 0; b < 8; ++b) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// The first float parameter of each marked event, in running order. The run hook installed in
// SetUp fills it. Being static it outlives a test, which is why SetUp clears it.
std::vector<float>& EventParams() {
    static std::vector<float> params;
    return params;
}

// Hears a list's changes, noting where the entry stood when a removal was told.
class tListLog : public cListSubscriber {
public:
    explicit tListLog(cBase* owner) : cListSubscriber(owner) {}
    void AssignCopy(const cBase*) override {}
    // The position comes from the list under test through find, so it reflects the list at the
    // moment of the call. Without a find function the answer is -1.
    int GetIndex(void* item) const override { return find ? find(gcSaveListId(item)) : -1; }
    void* GetItem(int) const override { return nullptr; }
    void SetItem(int, void*) override {}
    // The log line is written before the base class acts, so the log keeps the order in which the
    // list told its subscribers.
    void OnAdded(void* item) override {
        log.push_back("add " + std::to_string(gcSaveListId(item)));
        cListSubscriber::OnAdded(item);
    }
    void OnRemoved(void* item) override {
        // The lookup runs inside the notification. "remove 6 at 1" therefore shows that entry 6
        // was still in the list, at index 1, when the removal was told; a list that removed first
        // would not give its old index.
        log.push_back("remove " + std::to_string(gcSaveListId(item)) + " at " +
                      std::to_string(GetIndex(item)));
        cListSubscriber::OnRemoved(item);
    }
    void OnCleared() override {
        log.push_back("clear");
        cListSubscriber::OnCleared();
    }

    // Maps a list id to its present index. It is set before subscribing, since subscribing can
    // already report entries.
    std::function<int(int)> find;
    std::vector<std::string> log;
};

// Settings written into the game's file: the version and what it holds.
struct SettingsBlock {
    // The tests below expect versions 7, 9, 10 and 11 to load and 3 and 12 to be refused.
    uint32_t version = 11;
    int profiles = 2;
    int saveGames = 4;
    // Goes into the file from version 8 on. For an older version the value here is ignored and the
    // reader is expected to settle on one buffer.
    int captures = 2;
    std::vector<uint32_t> headerSubs;      // profile header values (null references)
    std::vector<uint32_t> saveHeaderSubs;  // save-game header values
    // Before version 11 no count precedes the titles, so a case must supply exactly as many as the
    // reader takes for that version: two for versions 7 and 9, four for version 10.
    std::vector<uint32_t> titleSubs;       // region titles (version 11: counted)
};

// The reference is null, but the sub-handle is a recognisable number. Reading it back through
// GetSubHandle().GetValue() shows which stored pair ended up in which field.
void WriteNullPair(fixture::DataFileWriter& w, uint32_t sub) {
    w.Reference(0, 0, 0);
    w.U32(sub);
}

// Writes the fields in the reader's order, with version checks for those that came later. A field
// added, moved or written for the wrong version shifts everything after it in the block.
void WriteSettings(fixture::DataFileWriter& w, const SettingsBlock& s) {
    w.Begin(s.version);
    w.S32(s.profiles).S32(s.saveGames);
    if (s.version >= 8) w.S32(s.captures);
    w.S32(0).S32(0);  // profile float and string sets
    if (s.version >= 7) w.S32(0);
    if (s.version >= 5) w.S32(0).S32(0);
    if (s.version >= 7) w.S32(0);
    // The header values carry a count in every version, unlike the titles further down.
    w.S32(static_cast<int32_t>(s.headerSubs.size()));
    for (uint32_t sub : s.headerSubs) WriteNullPair(w, sub);
    if (s.version >= 9) {
        w.S32(static_cast<int32_t>(s.saveHeaderSubs.size()));
        for (uint32_t sub : s.saveHeaderSubs) WriteNullPair(w, sub);
    }
    // Only the count depends on the version; the titles themselves are written regardless.
    if (s.version >= 11) w.S32(static_cast<int32_t>(s.titleSubs.size()));
    for (uint32_t sub : s.titleSubs) WriteNullPair(w, sub);
    w.End();
}

// Each test runs against the real save thread, a folder standing in for the console's flash and a
// frozen clock. The usual course is MakeSettings, a request such as Save or ProfileList that
// returns at once, then Finish, which lets the thread end and delivers its result. Files, lists
// and events are checked only after Finish; a refused request shows at once as a thread that is
// not busy.
class gcSaveDataTest : public MapTest {
protected:
    void SetUp() override {
        // The default configuration sizes the save buffers. It lives in the global
        // pool, which never frees and holds nothing else here: start it empty.
        gcConfiguration::Uninitialize();
        // The old configuration has to be gone before this line, since the reset takes back the
        // memory it lived in, and the new one may be created only afterwards.
        cMemPool::GetGlobalPool()->GetAllocator()->Reset();
        ASSERT_NE(gcConfiguration::Create(), nullptr);
        MapTest::SetUp();
        config = gcConfig::s_pInstance;
        ASSERT_NE(config, nullptr);
        // The three sizes belong to a configuration shared with other code, so the old values are
        // kept here and put back in TearDown.
        m_sizes[0] = config->nProfileSize;
        m_sizes[1] = config->nGameCaptureSize;
        m_sizes[2] = config->nMapCaptureSize;
        config->nProfileSize = kProfileSize;
        config->nGameCaptureSize = kCaptureHalf;
        config->nMapCaptureSize = kCaptureHalf;
        EventParams().clear();
        // Runs as a marked event runs and notes the first parameter on the current event stack.
        // -99 stands for no frame or no data, a value that cannot be taken for a profile index.
        tGameMark::s_onRun = [] {
            const gcEvent::gcStack* frame = gcEvent::gcStack::s_pCurStackItem;
            EventParams().push_back(frame && frame->m_pStackData ? frame->m_pStackData->m_fParams[0] : -99.0f);
        };
        // From here on time moves only through host::AdvanceClock, so waits in the save thread
        // cost no real time but also never end by themselves.
        host::SetClockFrozen(true);
        ASSERT_TRUE(eMemCard::Initialize());
        // Read after Initialize, as Path builds every save file name in these tests from it.
        home = eMemCardPlatform::s_sHomeDir;
        thread = gcBackgroundSave::Get();
        ASSERT_FALSE(thread->IsAsyncBusy());
    }
    void TearDown() override {
        // The clock is still frozen, so a thread waiting for time to pass would hold up OnExit.
        // Ten seconds are added first to let such a wait run out.
        host::AdvanceClock(10 * kSecond);
        thread->OnExit();
        host::SetClockFrozen(false);
        // Checked once the thread has ended, when no file operation can still be under way: every
        // file opened on the flash must be closed again.
        EXPECT_EQ(host::OpenNANDFileCount(), 0);
        // The enumerations lie in the pool of the settings, so they are deleted while the game is
        // still there, before MapTest::TearDown.
        for (cBase* b : m_live) delete b;
        config->nProfileSize = m_sizes[0];
        config->nGameCaptureSize = m_sizes[1];
        config->nMapCaptureSize = m_sizes[2];
        gcPlayer::ResetAll();
        MapTest::TearDown();
        gcConfiguration::Uninitialize();
    }

    // The game from a file whose profile events mark 1 (reset) and 2 (loaded).
    void LoadGame(const std::function<void(fixture::DataFileWriter&)>& settingsBlock = nullptr) {
        fixture::GameBlock g;
        // Every event index must write an event block, because the game file holds one for each.
        // Indexes other than the two profile events get a plain event that leaves nothing in the
        // log.
        g.event = [](fixture::DataFileWriter& w, int index) {
            if (index == gcGame::kOnProfileReset)
                MarkEvent(w, 1);
            else if (index == gcGame::kOnProfileLoaded)
                MarkEvent(w, 2);
            else
                fixture::Event(w, 2, {});
        };
        g.settings = settingsBlock;
        disc.Write("Games/0000000100000001.gam", fixture::GameFile(g));
        ASSERT_TRUE(game->Load());
        // Fetched again after each load, so the pointer always belongs to the game just loaded.
        // Test objects take their pool from it, so LoadGame has to come before MakeEnum, FloatSet
        // and StringSet.
        settings = gcGameSettings::Get();
        ASSERT_NE(settings, nullptr);
    }

    // Makes an enumeration with count entries, whose entries then serve as the names of profile
    // values. n is the low word of its GUID and must differ between calls in one test;
    // MakeSettings uses 1 to 4.
    cEnumeration* MakeEnum(uint32_t n, int count) {
        cEnumeration* e = static_cast<cEnumeration*>(cEnumeration::New(cMemPool::GetPoolFromPtr(settings), nullptr));
        // The GUID is set before the manager gets the object, so it is registered under its final
        // identity.
        e->SetGUID(cGUID(0x5A7E, n));
        cManager::Add(e);
        // EXPECT rather than ASSERT, because a gtest ASSERT returns without a value and so cannot
        // stand in a function that returns a pointer.
        for (int i = 0; i < count; ++i) EXPECT_NE(e->CreateSubObject(cEnumerationEntry::Type(), nullptr), nullptr);
        m_live.push_back(e);
        return e;
    }
    // The values given here are the defaults a profile returns to on a reset, matched by position
    // to the entries of names.
    gcFloatSet* FloatSet(const cEnumeration* names, std::vector<float> values) {
        auto* set = static_cast<gcFloatSet*>(gcFloatSet::New(cMemPool::GetPoolFromPtr(settings), settings));
        set->m_enumeration = cHandleT<cEnumeration>(names);
        set->m_values.SetSize(static_cast<int>(values.size()), 0.0f);
        for (size_t i = 0; i < values.size(); ++i) set->m_values[static_cast<int>(i)] = values[i];
        return set;
    }
    gcStringSet* StringSet(const cEnumeration* names) {
        auto* set = static_cast<gcStringSet*>(gcStringSet::New(cMemPool::GetPoolFromPtr(settings), settings));
        set->m_enumeration = cHandleT<cEnumeration>(names);
        // One text for each name. None is filled in, so the default text of every entry is empty.
        set->SetSize(names->GetSize());
        return set;
    }

    // Two profiles of three numbers and two texts, a save-game part of two numbers
    // and one text, four save-game slots and one capture buffer.
    void MakeSettings() {
        // The order matters. The game must be loaded to give the settings and their pool, the sets
        // must be in place before Reset hands them to the profiles, and the capture buffer count
        // must be set before Reset allocates the buffers.
        LoadGame();
        profileNames = MakeEnum(1, 3);
        saveNames = MakeEnum(2, 2);
        textNames = MakeEnum(3, 2);
        saveTextNames = MakeEnum(4, 1);
        settings->m_profileFloatSets.Add(FloatSet(profileNames, {10.0f, 20.0f, 30.0f}));
        settings->m_saveGameFloatSets.Add(FloatSet(saveNames, {7.0f, 8.0f}));
        settings->m_profileStringSets.Add(StringSet(textNames));
        settings->m_saveGameStringSets.Add(StringSet(saveTextNames));
        settings->m_profiles.SetSize(2);
        settings->SetNumCaptureBuffers(1);
        // The three numbers of the profile become its header values, so entry k of profileNames
        // shows up as m_values[k] in the file.
        for (int k = 0; k < 3; ++k) settings->SetProfileHeaderValue(k, profileNames->Get(k));
        // Header value 0 is tied to entry 1 on purpose: a saved game with entry 1 at 2.5 must show
        // 2.5 as header value 0, which a mix-up of the two indexes would not give.
        settings->SetSaveGameHeaderValue(0, saveNames->Get(1));
        settings->Reset(cMemPool::GetPoolFromPtr(settings), false);
        settings->SetNumSaveGames(4);
        ASSERT_EQ(settings->GetNumProfiles(), 2);
    }

    gcProfile* Profile(int i) { return settings->GetProfile(i); }
    std::string Path(const std::string& name) const { return home + "/" + name + ".SAV"; }
    bool Exists(const std::string& name) const { return nand.Exists(Path(name).c_str()); }
    // The payload of a save file (after its 32-byte header).
    Bytes Payload(const std::string& name) const {
        Bytes file = nand.Read(Path(name).c_str());
        // A missing file or one of 32 bytes or fewer gives an empty payload, so a later size check
        // fails instead of the iterators running past the end.
        return file.size() > 32 ? Bytes(file.begin() + 32, file.end()) : Bytes();
    }
    void WriteFile(const std::string& name, Bytes payload) {
        // Save wants a writable name, so it gets a local copy. The call goes straight to the card
        // layer without the save thread, which is why the status can be read on the next line.
        std::string n = name;
        eMemCard::Save(eMemCard::eSaveParams(0, n.data(), L"", L"", gcGameSettings::GetSaveId(), payload.data(),
                                             static_cast<uint32_t>(payload.size()), true, false));
        ASSERT_EQ(eMemCard::GetStatus(0), eMemCard::kStatusOk) << name;
    }
    // A profile file holding only a header.
    void WriteProfileFile(const std::string& name, int id, float value0 = 0.0f) {
        // The rest of the 512 bytes stays zero. That is enough for listings, which take id and
        // values from the first 24 bytes.
        Bytes payload(kProfileSize, 0);
        gcProfileHeader h;
        h.m_nId = id;
        h.m_values[0] = value0;
        h.Write(payload.data());
        WriteFile(name, payload);
    }
    // Changes one bit of a stored file behind the card layer's back, so the check stored in the
    // file no longer fits its contents. Byte 40 is byte 8 of the payload (40 - 32).
    void Spoil(const std::string& name) {
        Bytes file = nand.Read(Path(name).c_str());
        ASSERT_GT(file.size(), 40u);
        file[40] ^= 0x10;
        nand.Write(Path(name).c_str(), file);
    }

    // The clock moves on while the thread works, until it stops; then the main
    // thread takes the result.
    void Finish() {
        // Runs at every poll: a quarter of a second, 15,187,500 ticks, is added and the processor
        // offered to the save thread. The 20 seconds below are a limit in real time for a thread
        // that never stops.
        auto step = [] {
            host::AdvanceClock(kSecond / 4);
            std::this_thread::yield();
        };
        ASSERT_TRUE(fixture::WaitUntil([&] { return !thread->IsRunning(); }, std::chrono::seconds(20), step));
        // Completions run in this call, on the test's own thread. Before it the lists, profile
        // values and event log still show the old state, even when the file is already written.
        thread->Update();
        EXPECT_FALSE(thread->IsAsyncBusy());
    }
    void Subscribe(tListLog& log) {
        // Set before subscribing, because a new subscriber is told of the entries already listed
        // during the Subscribe call itself.
        log.find = [this](int id) { return settings->ProfileFind(id); };
        settings->Subscribe(0, &log);
    }
    void SubscribeSaves(tListLog& log, gcProfile* profile) {
        log.find = [profile](int id) { return profile->SaveGameFind(id); };
        profile->Subscribe(0, &log);
    }
    // The ids in list order. Tests that do not care about the order in which the files were found
    // sort the result.
    std::vector<int> ListedSaves(const gcProfile* p) const {
        std::vector<int> ids;
        for (int i = 0; i < p->GetNumListedSaveGames(); ++i) ids.push_back(p->SaveGameGetId(i));
        return ids;
    }

    fixture::NandFolder nand;
    std::string home;
    gcBackgroundSave* thread = nullptr;
    gcConfig* config = nullptr;
    gcGameSettings* settings = nullptr;
    cEnumeration* profileNames = nullptr;
    cEnumeration* saveNames = nullptr;
    cEnumeration* textNames = nullptr;
    cEnumeration* saveTextNames = nullptr;

private:
    // Configuration values from before the test: profile size, game capture size, map capture
    // size.
    int m_sizes[3] = {};
    // Enumerations made by MakeEnum, owned by the test and deleted in TearDown.
    std::vector<cBase*> m_live;
};

// --- Names -----------------------------------------------------------------------------------

TEST(gcSaveNames, FilesAreEightDigitsAndNumbersOutsideTheirDigitsAreRefused) {
    // A name is one digit of type, two of profile and five of saved game: type 1, profile 3, save
    // 42 gives 1, 03, 00042. Type 0 has no saved game, so 77 is ignored and the last five digits
    // are zeros.
    struct Case {
        int type, profile, save;
        const char* expected;  // null: refused
    } cases[] = {
        {0, 3, 0, "00300000"},  {0, 3, 77, "00300000"}, {1, 3, 42, "10300042"}, {1, 99, 99999, "19999999"},
        {0, 100, 0, nullptr},   {0, -1, 0, nullptr},    {1, 3, 100000, nullptr}, {1, 3, -1, nullptr},
        {1, 100, 1, nullptr},   {2, 3, 42, nullptr},
    };
    for (const Case& c : cases) {
        // Filled beforehand to show that a refused request leaves the caller's buffer as it was.
        char out[16] = "untouched";
        const bool made = gcGameSettings::GetFilename(out, c.type, c.profile, c.save);
        EXPECT_EQ(made, c.expected != nullptr) << c.type << " " << c.profile << " " << c.save;
        EXPECT_STREQ(out, c.expected ? c.expected : "untouched");
    }
    char prefix[16] = "untouched";
    // The profile number plays no part in the prefix of type 0, so 55 is accepted and one digit
    // finds every profile file.
    EXPECT_TRUE(gcGameSettings::GetSearchPrefix(prefix, 0, 55));
    EXPECT_STREQ(prefix, "0");
    EXPECT_TRUE(gcGameSettings::GetSearchPrefix(prefix, 1, 3));
    EXPECT_STREQ(prefix, "103");
    // 100 does not fit two digits. The prefix of the previous call must survive the refusal.
    EXPECT_FALSE(gcGameSettings::GetSearchPrefix(prefix, 1, 100));
    EXPECT_STREQ(prefix, "103");
}

TEST(gcSaveHeaders, ProfileAndSaveGameHeadersHaveTheirBigEndianFileForm) {
    gcProfileHeader p;
    p.m_nId = 3;
    p.m_values[0] = 1.5f;
    p.m_values[2] = -2.0f;
    p.m_nTimePlayed = 600;
    uint8_t bytes[24];
    p.Write(bytes);
    // The id takes bytes 4 to 7, the three values follow at 8, 12 and 16, and the time at 20. 1.5
    // is 3F C0 00 00, -2 is C0 00 00 00 and 600 is 0x0258, hence the final 2, 0x58.
    const uint8_t expected[24] = {0, 0, 0, 0, 0, 0, 0, 3, 0x3F, 0xC0, 0, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 2, 0x58};
    EXPECT_EQ(Bytes(bytes, bytes + 24), Bytes(expected, expected + 24));

    gcSaveGameHeader s;
    s.m_bCapture = 1;
    s.m_nId = 0x0102;
    s.m_map = cGUID(0xA1, 0xA2);
    s.m_nTimePlayed = 0x10;
    s.m_loadingScreen = cGUID(0xB1, 0xB2);
    s.m_loadedRegions[1] = cGUID(0xC1, 0xC2);
    s.m_targetRegions[0] = cGUID(0xD1, 0xD2);
    s.m_values[1] = 1.0f;
    uint8_t raw[72];
    s.Write(raw);
    // Starts as zeros, so the comparison also covers the bytes of every field left unset.
    Bytes want(72, 0);
    want[0] = 1;
    // The id 0x0102 lies high byte first in bytes 6 and 7. Each GUID below takes eight bytes as
    // two words, so 0xA1 and 0xA2 land on the last byte of each word, 11 and 15.
    want[6] = 1, want[7] = 2;
    want[11] = 0xA1, want[15] = 0xA2;
    want[19] = 0x10;
    want[23] = 0xB1, want[27] = 0xB2;
    want[39] = 0xC1, want[43] = 0xC2;
    want[47] = 0xD1, want[51] = 0xD2;
    // The values begin at byte 60, after the two pairs of region GUIDs. Value 1 is therefore at
    // 64, and 1.0 is 3F 80 00 00.
    want[64] = 0x3F, want[65] = 0x80;
    EXPECT_EQ(Bytes(raw, raw + 72), want);
    gcSaveGameHeader back;
    back.Read(raw);
    EXPECT_EQ(back.m_map, s.m_map);
    EXPECT_EQ(back.m_loadedRegions[1], s.m_loadedRegions[1]);
    EXPECT_EQ(back.m_values[1], 1.0f);
}

// --- Settings ----------------------------------------------------------------------------------

TEST_F(gcSaveDataTest, SettingsBlockVersionsGiveTheirFields) {
    struct Case {
        SettingsBlock block;
        bool loaded;
        int captures;
        uint32_t saveHeader0;  // sub-handle of save-game header value 0
        uint32_t title0, title1;
    } cases[] = {
        // Before version 8 one capture buffer; before 9 no save-game header values.
        {{7, 2, 4, 0, {0x10001}, {}, {0x10002, 0x10003}}, true, 1, 0, 0x10002, 0},
        // Versions 4 to 9 keep the first of two titles.
        {{9, 2, 4, 3, {}, {0x10004}, {0x10005, 0x10006}}, true, 3, 0x10004, 0x10005, 0},
        {{10, 1, 4, 1, {}, {}, {0x10007, 0x10008, 0x10009, 0x1000A}}, true, 1, 0, 0x10007, 0x10008},
        // Counted values past the fixed arrays are read and dropped.
        {{11, 1, 4, 1, {1, 2, 3, 4, 5}, {0x1000B, 6, 7, 8}, {0x1000C, 0x1000D, 0x1000E, 0x1000F, 0x10010}},
         true, 1, 0x1000B, 0x1000C, 0x1000D},
        // Negative counts are none.
        {{11, -3, -1, -7, {}, {}, {}}, true, 0, 0, 0, 0},
        {{3, 2, 4, 1, {}, {}, {}}, false, 0, 0, 0, 0},
        {{12, 2, 4, 1, {}, {}, {}}, false, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.block.version);
        // Every case starts from a new game; otherwise counts and handles read by the case before
        // could pass for results of this one.
        delete gcGame::s_pGame;
        game = gcGame::Create();
        ASSERT_NE(game, nullptr);
        const SettingsBlock block = c.block;
        LoadGame([block](fixture::DataFileWriter& w) { WriteSettings(w, block); });
        // A refused version leaves no profiles at all, and a negative count such as -3 becomes 0.
        EXPECT_EQ(settings->GetNumProfiles(), c.loaded ? std::max(block.profiles, 0) : 0);
        EXPECT_EQ(settings->GetNumCaptureBuffers(), c.captures);
        EXPECT_EQ(settings->GetNumSaveGames(), c.loaded ? std::max(block.saveGames, 0) : 0);
        EXPECT_EQ(settings->GetSaveGameHeaderValue(0).GetSubHandle().GetValue(), c.saveHeader0);
        // In the version 11 case with four save-game values, 0x1000B, 6, 7 and 8, value 2 is 7,
        // and the fourth has no place to go.
        EXPECT_EQ(settings->GetSaveGameHeaderValue(2).GetSubHandle().GetValue(),
                  block.version >= 9 && block.saveHeaderSubs.size() > 2 ? block.saveHeaderSubs[2] : 0u);
        EXPECT_EQ(settings->GetRegionTitle(0).GetSubHandle().GetValue(), c.title0);
        EXPECT_EQ(settings->GetRegionTitle(1).GetSubHandle().GetValue(), c.title1);
        if (c.loaded) {
            EXPECT_EQ(settings->GetProfileHeaderValue(2).GetSubHandle().GetValue(),
                      block.headerSubs.size() > 2 ? block.headerSubs[2] : 0u);
            // Game and map halves together make 256 + 256 = 512 bytes. With no buffers the size is
            // 0.
            EXPECT_EQ(settings->GetCaptureBufferSize(), c.captures ? 2 * kCaptureHalf : 0);
            // A listing needs 100 headers of 72 bytes, 7200 in all. That exceeds both the 512-byte
            // profile and the 512-byte capture, so it decides the buffer's size.
            EXPECT_EQ(settings->GetSaveBufferBytes(), 100 * 72) << "at least a save-game listing";
            EXPECT_EQ(settings->ProfileGetHeader(99) != nullptr, true);
            for (int i = 0; i < settings->GetNumProfiles(); ++i) {
                // A profile that was never saved or loaded has the id -1, which also keeps it from
                // saving games.
                EXPECT_EQ(Profile(i)->GetProfileId(), -1);
                char name[40];
                Profile(i)->GetName(name);
                EXPECT_EQ(std::string(name), "Profile" + std::to_string(i + 1));
            }
        }
    }
}

TEST_F(gcSaveDataTest, AResetKeepsCaptureBuffersOfTheSameSizeAndTheListAt100) {
    LoadGame([](fixture::DataFileWriter& w) { WriteSettings(w, SettingsBlock{}); });
    cMemPool* pool = cMemPool::GetPoolFromPtr(settings);
    ASSERT_EQ(settings->GetNumCaptureBuffers(), 2);
    // Marker bytes: they stay only if the reset leaves the contents of the buffers alone.
    settings->GetCaptureBuffer(0)[5] = 0x77;
    settings->GetCaptureBuffer(1)[5] = 0x66;
    settings->Reset(pool, false);
    EXPECT_EQ(settings->GetCaptureBuffer(0)[5], 0x77);
    EXPECT_EQ(settings->GetCaptureBuffer(1)[5], 0x66);
    EXPECT_NE(settings->ProfileGetHeader(99), nullptr);
    EXPECT_EQ(settings->ProfileGetHeader(100), nullptr);
    // A new size gives new buffers; more of them come empty until the next reset.
    config->nMapCaptureSize = kCaptureHalf * 3;
    // Raising the count only adds empty places. Memory comes with the next Reset, so code must
    // expect a null buffer in between.
    settings->SetNumCaptureBuffers(3);
    EXPECT_EQ(settings->GetCaptureBuffer(2), nullptr);
    EXPECT_FALSE(settings->IsCaptureAvailable(2));
    settings->Reset(pool, false);
    // 256 for the game and 768 for the map make 1024 bytes, four times kCaptureHalf.
    EXPECT_EQ(settings->GetCaptureBufferSize(), 4 * kCaptureHalf);
    EXPECT_NE(settings->GetCaptureBuffer(2), nullptr);
    EXPECT_EQ(settings->GetCaptureBuffer(0)[5], 0x77) << "the first bytes of a grown buffer stay";
}

TEST_F(gcSaveDataTest, AResetGivesRegionsWithAResolvingTitleTheirText) {
    LoadGame([](fixture::DataFileWriter& w) { WriteSettings(w, SettingsBlock{}); });
    cMemPool* pool = cMemPool::GetPoolFromPtr(settings);
    auto* table = static_cast<gcStringTable*>(gcStringTable::New(pool, nullptr));
    table->SetGUID(cGUID(0x5A7E, 0x77));
    cManager::Add(table);
    table->SetSize(2);
    table->Set(1, L"Moat Quest");
    // The test's own configuration gets its four region records.
    cConfigBase* core = cConfigBase::s_pInstance;
    ASSERT_NE(core, nullptr);
    // Builds the region records looked up just below; without it there would be nothing for the
    // settings to put a title into.
    core->Reset(cMemPool::GetPoolFromPtr(core), false);
    cConfigRegion* europe = cConfigBase::GetRegionConfig(cConfigBase::kRegionEurope);
    cConfigRegion* world = cConfigBase::GetRegionConfig(cConfigBase::kRegionWorldwide);
    ASSERT_NE(europe, nullptr);
    ASSERT_NE(world, nullptr);
    // A copy of the text taken before the reset, to compare with afterwards.
    const cStrW worldBefore = world->GetTitle();
    // Title 2 is the one that reaches the European record and title 0 the worldwide one. Slot 1 of
    // the table holds text, so this title resolves.
    settings->SetRegionTitle(2, table->GetStringHandle(1));
    settings->SetRegionTitle(0, table->GetStringHandle(0));  // an empty slot: no string
    settings->Reset(pool, false);
    EXPECT_STREQ(europe->GetTitle().Get(), L"Moat Quest");
    EXPECT_STREQ(world->GetTitle().Get(), worldBefore.Get());
    delete table;
}

// --- Profiles ----------------------------------------------------------------------------------

TEST_F(gcSaveDataTest, TheProfileFileStartsWithItsHeader) {
    MakeSettings();
    gcProfile* p = Profile(0);
    p->SetVariable(profileNames->Get(0), 1.5f);
    p->SetVariable(profileNames->Get(1), 0.0f);
    p->SetVariable(profileNames->Get(2), -2.0f);
    // The time played is kept by the player, not the profile, and joins the header when the file
    // is made.
    gcPlayer::Get(0)->SetTimePlayed(cTimeValue(600));
    p->Save(0, 3, false, nullptr, nullptr);
    // Save only starts the work. The file can be looked at after Finish.
    ASSERT_TRUE(thread->IsAsyncBusy());
    Finish();
    const Bytes payload = Payload("00300000");
    ASSERT_EQ(payload.size(), static_cast<size_t>(kProfileSize));
    const uint8_t expected[24] = {0, 0, 0, 0, 0, 0, 0, 3, 0x3F, 0xC0, 0, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 2, 0x58};
    EXPECT_EQ(Bytes(payload.begin(), payload.begin() + 24), Bytes(expected, expected + 24));
    EXPECT_EQ(p->GetProfileId(), 3);
}

TEST_F(gcSaveDataTest, TheCheckValueIsTheCRC32OfTheBodyInAZeroedProfileSizeScratch) {
    MakeSettings();
    gcProfile* p = Profile(0);
    p->SetVariable(profileNames->Get(2), 5.25f);
    p->SetString(textNames->Get(1), L"Name");
    // The whole 512 bytes are summed, zeros after the body included, so the size of the scratch is
    // part of the result and not only the written bytes.
    Bytes scratch(kProfileSize, 0);
    cOutStream out(scratch.data(), kProfileSize, false);
    p->Write(out);
    ASSERT_FALSE(out.IsOverflow());
    const uint32_t expected = RefCRC32(scratch.data(), scratch.size());
    EXPECT_EQ(p->CalcCRC(), expected);

    // A configured size past the 32 KB scratch sums the whole scratch and no further.
    config->nProfileSize = 0x10000;
    // 0x10000 is cut down to 0x8000, the 32 KB of the scratch.
    EXPECT_EQ(gcGameSettings::GetProfileSize(), 0x8000);
    Bytes large(0x8000, 0);
    std::copy(scratch.begin(), scratch.end(), large.begin());
    // The body is the same, but far more zeros follow it, so this sum is computed anew and not
    // compared with the 512-byte one.
    EXPECT_EQ(p->CalcCRC(), RefCRC32(large.data(), large.size()));
    config->nProfileSize = kProfileSize;
    EXPECT_TRUE(p->IsDirty()) << "a reset profile has check value 0";
    p->Save(0, 1, false, nullptr, nullptr);
    Finish();
    // The completion of the save stores the check value, and IsDirty then compares the current
    // body with it.
    EXPECT_EQ(p->GetCheck(), expected);
    EXPECT_FALSE(p->IsDirty());
    // Only the profile's own part counts.
    p->SetVariable(saveNames->Get(0), 99.0f);
    EXPECT_FALSE(p->IsDirty());
    p->SetVariable(profileNames->Get(0), 11.0f);
    EXPECT_TRUE(p->IsDirty());
}

TEST_F(gcSaveDataTest, LoadingResetsThenLoadsWithEventsCarryingTheProfileIndex) {
    MakeSettings();
    gcProfile* p = Profile(1);
    p->SetVariable(profileNames->Get(1), 4.5f);
    p->SetString(textNames->Get(0), L"Kept");
    p->SetVariable(saveNames->Get(0), 3.0f);  // not part of the profile's file
    gcPlayer::Get(0)->SetTimePlayed(cTimeValue(1234));
    gcPlayer::Get(1)->SetTimePlayed(cTimeValue(777));
    p->Save(0, 7, false, nullptr, nullptr);
    Finish();
    // The profile at index 1 saves the time of player 1. 777 is 0x0309, so the last byte of the
    // time is 0x09.
    EXPECT_EQ(Payload("00700000")[23], 777 & 0xFF) << "the profile's own slot's time";

    p->SetVariable(profileNames->Get(1), -1.0f);
    p->SetString(textNames->Get(0), L"Changed");
    MarkLog().clear();
    EventParams().clear();
    p->Load(0, 7);
    Finish();
    // The reset event has to come first: the load starts from defaults and then lays the stored
    // values over them.
    EXPECT_EQ(MarkLog(), (std::vector<int>{1, 2}));
    // Both events carry the profile's index, 1, and not the id 7 it was loaded from.
    EXPECT_EQ(EventParams(), (std::vector<float>{1.0f, 1.0f}));
    EXPECT_EQ(p->GetVariable(profileNames->Get(1)), 4.5f);
    EXPECT_EQ(p->GetVariable(saveNames->Get(0)), 7.0f) << "the save-game part is back at its default";
    wchar_t text[16] = L"";
    p->GetString(textNames->Get(0), text, 16);
    EXPECT_STREQ(text, L"Kept");
    EXPECT_EQ(p->GetProfileId(), 7);
    EXPECT_EQ(static_cast<int>(gcPlayer::Get(0)->GetTimePlayed()), 777);
    EXPECT_FALSE(p->IsDirty());
    EXPECT_EQ(Profile(0)->GetVariable(profileNames->Get(1)), 20.0f) << "the other profile is untouched";
}

TEST_F(gcSaveDataTest, AFailedLoadRunsNoCompletionAndASecondRequestIsDropped) {
    MakeSettings();
    gcProfile* p = Profile(0);
    p->SetVariable(profileNames->Get(0), 2.0f);
    p->Load(0, 12);  // no such file
    // The thread takes one job at a time. The load above has it until Finish, so this save is not
    // queued, and no file appears later.
    p->Save(0, 13, false, nullptr, nullptr);  // same frame: dropped
    Finish();
    EXPECT_EQ(eMemCard::GetStatus(0), eMemCard::kStatusNoFile);
    EXPECT_TRUE(MarkLog().empty());
    EXPECT_EQ(p->GetVariable(profileNames->Get(0)), 2.0f);
    EXPECT_FALSE(Exists("00130000"));
    // A file that fails its check reports 7 and changes nothing either.
    WriteProfileFile("01200000", 12, 9.0f);
    // The file is there and its header says 12, so only the failed check can make the load end
    // differently from the missing file above.
    Spoil("01200000");
    p->Load(0, 12);
    Finish();
    EXPECT_EQ(eMemCard::GetStatus(0), eMemCard::kStatusBadFile);
    EXPECT_EQ(p->GetVariable(profileNames->Get(0)), 2.0f);
    // Ids outside the file names' digits start nothing.
    p->Save(0, 100, false, nullptr, nullptr);
    p->Load(0, -1);
    // Both calls are turned down before the thread is involved, so there is nothing to finish.
    EXPECT_FALSE(thread->IsAsyncBusy());
}

TEST_F(gcSaveDataTest, ABodyLargerThanTheProfileSizeIsNotSaved) {
    // Set before MakeSettings. Eight bytes remain for the body, while the first float set alone
    // needs 8 bytes up to its values and 12 for the three of them.
    config->nProfileSize = 24 + 8;  // the header and hardly anything of the body
    MakeSettings();
    Profile(0)->Save(0, 4, true, nullptr, nullptr);
    // The body is built and measured during the call, so a body that does not fit stops the save
    // before any file is created.
    EXPECT_FALSE(thread->IsAsyncBusy());
    EXPECT_FALSE(Exists("00400000"));
}

TEST_F(gcSaveDataTest, ResetsAndLoadsTakeNoNewMemoryFromTheGamePool) {
    MakeSettings();
    gcProfile* p = Profile(0);
    p->Save(0, 2, true, nullptr, nullptr);
    Finish();
    // The game pool never frees: what a reset or a load allocated would stay taken.
    const cMemAllocator* game = cMemPool::GetPoolFromPtr(settings)->GetAllocator();
    // One round before measuring, so that memory taken once and kept for reuse is not counted as
    // growth.
    p->Reset(true);
    p->ResetSaveGame();
    const unsigned int used = game->GetUsedSize();
    // Even a small allocation per reset would add up over 50 rounds and show in the used size.
    for (int i = 0; i < 50; ++i) {
        p->Reset(true);
        p->ResetSaveGame();
        settings->ResetProfiles(true);
        settings->Reset(cMemPool::GetPoolFromPtr(settings), false);
    }
    EXPECT_EQ(game->GetUsedSize(), used);
    p->Load(0, 2);
    Finish();
    EXPECT_EQ(game->GetUsedSize(), used);
}

TEST_F(gcSaveDataTest, AStoredTableTheProfileNoLongerHasEndsTheReadButTheLoadSucceeds) {
    MakeSettings();
    cMemPool* pool = cMemPool::GetPoolFromPtr(settings);
    auto* table = static_cast<gcTableTemplate*>(gcTableTemplate::New(pool, nullptr));
    table->SetGUID(cGUID(0x5A7E, 0x88));
    cManager::Add(table);
    settings->m_profileTables.SetSize(1, cHandleT<gcTableTemplate>(table));
    gcProfile* p = Profile(0);
    // The profile takes its tables from the settings on a reset, so the new template reaches it
    // only now.
    p->Reset(false);
    ASSERT_NE(p->FindTable(cHandleT<gcTableTemplate>(table)), nullptr);
    p->SetVariable(profileNames->Get(2), 6.5f);
    p->Save(0, 8, true, nullptr, nullptr);
    Finish();
    // The data changed: the table is gone, and the stored one cannot be stepped over.
    settings->m_profileTables.RemoveAll();
    MarkLog().clear();
    p->Load(0, 8);
    Finish();
    // Both events run: a body that cannot be read to its end still counts as a completed load.
    EXPECT_EQ(MarkLog(), (std::vector<int>{1, 2}));
    EXPECT_EQ(p->GetVariable(profileNames->Get(2)), 6.5f);
    EXPECT_EQ(p->GetProfileId(), 8);
    // The file's body held a table that the profile now lacks, so the check value has to fit the
    // profile as it stands after the load.
    EXPECT_FALSE(p->IsDirty());
    delete table;
}

TEST_F(gcSaveDataTest, EntriesOutsideTheirSetReadZeroAndWriteNothing) {
    MakeSettings();
    gcProfile* p = Profile(0);
    // The enumerations grow after the profile took its values.
    ASSERT_NE(profileNames->CreateSubObject(cEnumerationEntry::Type(), nullptr), nullptr);
    ASSERT_NE(textNames->CreateSubObject(cEnumerationEntry::Type(), nullptr), nullptr);
    // The profile still holds three values, so index 3 has no place. The write must be dropped,
    // not stored past the end or in a neighbouring entry.
    p->SetVariable(profileNames->Get(3), 5.0f);
    EXPECT_EQ(p->GetVariable(profileNames->Get(3)), 0.0f);
    EXPECT_EQ(p->GetVariable(profileNames->Get(2)), 30.0f);
    p->SetString(textNames->Get(2), L"past");
    // A marker to tell two results apart: an unknown entry leaves the buffer as it is, while an
    // entry with an empty text would overwrite it with an empty string.
    wchar_t out[8] = L"#";
    p->GetString(textNames->Get(2), out, 8);
    EXPECT_STREQ(out, L"#");
    // An entry of no set, and none at all.
    cEnumeration* other = MakeEnum(9, 2);
    EXPECT_EQ(p->GetVariable(other->Get(0)), 0.0f);
    EXPECT_EQ(p->GetVariable(gcProfile::gcEnumEntry()), 0.0f);
    // Save-game sets are searched after the profile's.
    EXPECT_EQ(p->GetVariable(saveNames->Get(1)), 8.0f);
}

TEST_F(gcSaveDataTest, CutAndFlippedBodiesReadWithoutOverrunAndKeepDefaultsPastTheDamage) {
    MakeSettings();
    gcProfile* p = Profile(0);
    p->SetVariable(profileNames->Get(0), 1.0f);
    p->SetVariable(profileNames->Get(1), 2.0f);
    p->SetVariable(profileNames->Get(2), 3.0f);
    p->SetString(textNames->Get(1), L"abc");
    Bytes body(kProfileSize, 0);
    cOutStream out(body.data(), kProfileSize, false);
    p->Write(out);
    const int used = out.NumBytesWritten();
    // The first set's count lies in bytes 4 to 7, which the damage below overwrites.
    ASSERT_GT(used, 8);

    gcProfile* q = Profile(1);
    // A value count no buffer could hold: the values the set has room for arrive,
    // the rest of the stream is eaten as values until the first refused read, and
    // the texts keep their defaults.
    Bytes huge(body.begin(), body.begin() + used);
    huge[4] = huge[5] = huge[6] = 0xFF, huge[7] = 0x7F;
    q->Reset(false);
    cInStream hugeIn(huge.data(), static_cast<int>(huge.size()));
    q->Read(hugeIn);
    // The reader must stop because the stream refuses it, not because the count has been reached.
    EXPECT_TRUE(hugeIn.IsUnderflow());
    EXPECT_EQ(q->GetVariable(profileNames->Get(2)), 3.0f);
    wchar_t kept[8] = L"#";
    q->GetString(textNames->Get(1), kept, 8);
    // The default is empty, so the marker being gone shows that the entry exists and was read,
    // though its stored text "abc" never arrived.
    EXPECT_STREQ(kept, L"");

    // Cut after the first set's count and one value: the first value arrives, the
    // rest keep their defaults.
    q->Reset(false);
    // Eight bytes up to and including the count, then four for a single float. Value 0 arrives as
    // 1, and value 1 keeps its default of 20.
    cInStream cut(body.data(), 8 + 4);
    q->Read(cut);
    EXPECT_EQ(q->GetVariable(profileNames->Get(0)), 1.0f);
    EXPECT_EQ(q->GetVariable(profileNames->Get(1)), 20.0f);

    // Every possible cut, from an empty stream to the whole body. Each part is copied into a
    // buffer of exactly its length, so a read past the end leaves the allocation and a memory
    // checker can notice it.
    for (int length = 0; length <= used; ++length) {
        Bytes part(body.begin(), body.begin() + length);
        q->Reset(false);
        cInStream in(part.data(), length);
        q->Read(in);
    }
    // Flips each bit of the body once. That reaches counts and lengths as well as values; the loop
    // asks only that reading comes to an end without harm.
    for (int bit = 0; bit < used * 8; ++bit) {
        Bytes flipped(body.begin(), body.begin() + used);
        flipped[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
        q->Reset(false);
        cInStream in(flipped.data(), used);
        q->Read(in);
        // Goes on from wherever the first read stopped, so the save-game reader also meets a
        // stream in the middle of something else, or one already exhausted.
        q->ReadSaveGameVariables(in);
    }
    // After all the damaged input the same profile must still take a good body completely.
    q->Reset(false);
    cInStream whole(body.data(), used);
    q->Read(whole);
    wchar_t text[8] = L"";
    q->GetString(textNames->Get(1), text, 8);
    EXPECT_STREQ(text, L"abc");
    EXPECT_EQ(q->GetVariable(profileNames->Get(2)), 3.0f);
}

// --- The profile list --------------------------------------------------------------------------

TEST_F(gcSaveDataTest, AListingTakesTheFirst100AcceptableFilesInTheFindersOrder) {
    MakeSettings();
    // One file more than the list holds. The header ids start at 1000 while the names count from
    // 0: file 00000042 has id 1042, so the listed id must come from the header and not from the
    // name.
    for (int k = 0; k < 101; ++k) {
        char name[16];
        snprintf(name, sizeof name, "0%07d", k);
        WriteProfileFile(name, 1000 + k);
    }
    // The folder decides the order of the files, so it is recorded with the same kind of search
    // first and not assumed to be by name. Skipping the first character drops the type digit:
    // 00000042 gives 42.
    std::vector<int> order;
    {
        eMemCardFinder finder(0, "0");
        cStr found;
        eMemCard::eFileTime time;
        while (finder.Find(&found, &time)) order.push_back(atoi(found.Get() + 1));
    }
    ASSERT_EQ(order.size(), 101u);
    settings->ProfileList(0);
    Finish();
    ASSERT_EQ(settings->GetNumListedProfiles(), 100);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(settings->ProfileGetId(i), 1000 + order[i]) << i;
    // The file found last is the 101st and has to be left out.
    EXPECT_FALSE(settings->ProfileExists(1000 + order[100]));
    EXPECT_EQ(settings->GetNewestListedProfile(), -1) << "no time stamps on this console";
    EXPECT_EQ(eMemCard::GetStatus(0), eMemCard::kStatusOk);
}

TEST_F(gcSaveDataTest, ACorruptFileIsListedWithItsFlagAndTheIdFromItsName) {
    MakeSettings();
    WriteProfileFile("00100000", 1, 0.5f);
    WriteProfileFile("04200000", 42, 0.25f);
    WriteProfileFile("05x", 55);  // not eight digits
    Spoil("04200000");
    Spoil("05x");
    settings->ProfileList(0);
    Finish();
    // The status speaks of the bad files, yet the listing is complete: a corrupt file does not end
    // it.
    EXPECT_EQ(eMemCard::GetStatus(0), eMemCard::kStatusBadFile);
    ASSERT_EQ(settings->GetNumListedProfiles(), 3);
    // One bit for each file, 1, 2 and 4, since the order is not known. Three entries and a sum of
    // 7 mean that each was met exactly once.
    int seen = 0;
    for (int i = 0; i < 3; ++i) {
        if (settings->ProfileGetId(i) == 1) {
            EXPECT_FALSE(settings->ProfileIsCorrupt(i));
            EXPECT_EQ(settings->ProfileHeaderValue(i, 0), 0.5f);
            seen |= 1;
        } else if (settings->ProfileGetId(i) == 42) {
            EXPECT_TRUE(settings->ProfileIsCorrupt(i));
            // The file was written with 0.25, but after a failed check no value is taken from its
            // header.
            EXPECT_EQ(settings->ProfileHeaderValue(i, 0), 0.0f);
            seen |= 2;
        } else {
            EXPECT_EQ(settings->ProfileGetId(i), 0) << "a name of another form gives no id";
            EXPECT_TRUE(settings->ProfileIsCorrupt(i));
            seen |= 4;
        }
    }
    EXPECT_EQ(seen, 7);
    // A header has three values, so index 3 is past them and reads as 0, just as an entry past the
    // list gives id 0 or a null header.
    EXPECT_EQ(settings->ProfileHeaderValue(0, 3), 0.0f);
    EXPECT_EQ(settings->ProfileGetId(100), 0);
    EXPECT_EQ(settings->ProfileGetHeader(-1), nullptr);
}

TEST_F(gcSaveDataTest, ANewSubscriberAloneHearsTheListedProfiles) {
    MakeSettings();
    WriteProfileFile("00100000", 1);
    WriteProfileFile("00200000", 2);
    tListLog a(nullptr), b(nullptr);
    Subscribe(a);
    settings->ProfileList(0);
    Finish();
    // A new listing first tells of a clear and then of each file: 1 + 2 entries.
    ASSERT_EQ(a.log.size(), 3u);
    EXPECT_EQ(a.log[0], "clear");
    a.log.clear();
    Subscribe(b);
    // The entries are repeated to the newcomer alone; telling everyone would show them twice to
    // those already subscribed.
    EXPECT_TRUE(a.log.empty());
    EXPECT_EQ(b.log, (std::vector<std::string>{"add " + std::to_string(settings->ProfileGetId(0)),
                                               "add " + std::to_string(settings->ProfileGetId(1))}));
    settings->Unsubscribe(0, &a);
    settings->Unsubscribe(0, &b);
    EXPECT_FALSE(a.IsLinked());
    EXPECT_FALSE(b.IsLinked());
}

TEST_F(gcSaveDataTest, DeletingTheSecondOfThreeKeepsTheOthersInOrderAndTellsEverySubscriberFirst) {
    MakeSettings();
    // The ids become the two profile digits, so 5 is written to 00500000.
    for (int id : {5, 6, 7}) {
        char name[16];
        snprintf(name, sizeof name, "0%02d00000", id);
        WriteProfileFile(name, id);
    }
    settings->ProfileList(0);
    Finish();
    ASSERT_EQ(settings->GetNumListedProfiles(), 3);
    // Taken from the list rather than from the order of writing, since the folder decides which
    // file comes second.
    const int first = settings->ProfileGetId(0), second = settings->ProfileGetId(1), third = settings->ProfileGetId(2);
    tListLog a(nullptr), b(nullptr);
    Subscribe(a);
    Subscribe(b);
    a.log.clear();
    b.log.clear();
    settings->ProfileDelete(0, second, false);
    Finish();
    // The "at 1" matters most: both subscribers must be told while the entry still has its old
    // index.
    const std::vector<std::string> told{"remove " + std::to_string(second) + " at 1"};
    EXPECT_EQ(a.log, told);
    EXPECT_EQ(b.log, told);
    ASSERT_EQ(settings->GetNumListedProfiles(), 2);
    EXPECT_EQ(settings->ProfileGetId(0), first);
    EXPECT_EQ(settings->ProfileGetId(1), third);
    char name[16];
    gcGameSettings::GetFilename(name, 0, second, 0);
    EXPECT_FALSE(Exists(name));
    settings->Unsubscribe(0, &a);
    settings->Unsubscribe(0, &b);
}

// --- Saved games -------------------------------------------------------------------------------

TEST_F(gcSaveDataTest, SavingAppendsANewIdAndReplacesAListedOneWithoutAnAdd) {
    MakeSettings();
    gcProfile* p = Profile(0);
    // The profile's id goes into the name of the saved game, 1, 03, 00000, so saving needs one.
    p->SetProfileId(3);
    tListLog log(nullptr);
    SubscribeSaves(log, p);
    p->SetVariable(saveNames->Get(1), 2.5f);
    gcPlayer::Get(0)->SetTimePlayed(cTimeValue(60));
    p->SaveGameSave(0, 0, -1, false, nullptr, nullptr);
    Finish();
    EXPECT_TRUE(Exists("10300000"));
    // The whole save buffer goes into the file, however little of it the save-game part fills.
    EXPECT_EQ(Payload("10300000").size(), static_cast<size_t>(settings->GetSaveBufferBytes()));
    EXPECT_EQ(ListedSaves(p), std::vector<int>{0});
    EXPECT_EQ(log.log, std::vector<std::string>{"add 0"});
    EXPECT_EQ(p->SaveGameHeaderValue(0, 0), 2.5f);
    EXPECT_EQ(p->SaveGameHeaderTimePlayed(0), 60);

    gcPlayer::Get(0)->SetTimePlayed(cTimeValue(120));
    p->SaveGameSave(0, 0, -1, true, nullptr, nullptr);
    Finish();
    EXPECT_EQ(ListedSaves(p), std::vector<int>{0});
    EXPECT_EQ(p->SaveGameHeaderTimePlayed(0), 120);
    // The file is replaced and the entry's header updated in place, so subscribers hear neither a
    // removal nor another add.
    EXPECT_EQ(log.log, std::vector<std::string>{"add 0"}) << "a replacement adds nothing";

    // Overwrite off onto that file: status 10 and nothing completes.
    gcPlayer::Get(0)->SetTimePlayed(cTimeValue(180));
    p->SaveGameSave(0, 0, -1, false, nullptr, nullptr);
    Finish();
    EXPECT_EQ(eMemCard::GetStatus(0), eMemCard::kStatusExists);
    // The failed save has no completion, so the list keeps the header of what is really in the
    // file, 120 and not 180.
    EXPECT_EQ(p->SaveGameHeaderTimePlayed(0), 120);

    // Ids outside the save-game slots, and profiles without an id, start nothing.
    p->SaveGameSave(0, 4, -1, true, nullptr, nullptr);
    // MakeSettings gives four slots, ids 0 to 3, so 4 is the first one refused.
    EXPECT_FALSE(thread->IsAsyncBusy());
    // This profile was never saved or loaded. Its id is -1, for which no file name can be made.
    Profile(1)->SaveGameSave(0, 0, -1, true, nullptr, nullptr);
    EXPECT_FALSE(thread->IsAsyncBusy());
    p->Unsubscribe(0, &log);
}

TEST_F(gcSaveDataTest, ASaveGamePartLargerThanTheProfileSizeWritesNothing) {
    // Behind the 72-byte header 4 bytes are left, fewer than the two stored floats alone take.
    config->nProfileSize = 72 + 4;
    MakeSettings();
    gcProfile* p = Profile(0);
    p->SetProfileId(3);
    p->SaveGameSave(0, 1, -1, true, nullptr, nullptr);
    EXPECT_FALSE(thread->IsAsyncBusy());
    EXPECT_FALSE(Exists("10300001"));
}

TEST_F(gcSaveDataTest, ACaptureSaveCarriesTheCapturesPlaceButItsOwnIdAndTime) {
    MakeSettings();
    gcProfile* p = Profile(0);
    p->SetProfileId(3);
    unsigned char* capture = settings->GetCaptureBuffer(0);
    ASSERT_NE(capture, nullptr);
    EXPECT_EQ(settings->GetCaptureBufferSize(), 2 * kCaptureHalf);
    gcSaveGameHeader h;
    h.m_bCapture = 1;
    // Id 0 and the time 5 further down are deliberately different from the 2 and 900 of the save,
    // to see which of them end up in the file.
    h.m_nId = 0;
    h.m_map = cGUID(1, 0x61);
    h.m_loadingScreen = cGUID(2, 0x62);
    h.m_loadedRegions[0] = cGUID(3, 0x63);
    h.m_targetRegions[1] = cGUID(4, 0x64);
    h.m_nTimePlayed = 5;
    h.Write(capture);
    // A pattern in which neighbouring bytes differ, so a copy that is shifted or too short does
    // not compare equal. It starts at 72, behind the header.
    for (int i = 72; i < 2 * kCaptureHalf; ++i) capture[i] = static_cast<uint8_t>(i * 7);
    // Not yet marked as holding a game state: refused.
    p->SaveGameSave(0, 2, 0, true, nullptr, nullptr);
    // A buffer with plausible bytes is not enough; the mark that it holds a game state is what
    // allows the save.
    EXPECT_FALSE(thread->IsAsyncBusy());
    settings->SetCaptureAvailable(0, true);
    gcPlayer::Get(0)->SetTimePlayed(cTimeValue(900));
    p->SaveGameSave(0, 2, 0, true, nullptr, nullptr);
    Finish();
    ASSERT_EQ(ListedSaves(p), std::vector<int>{2});
    const gcSaveGameHeader* listed = p->GetSaveGameListHeader(0);
    EXPECT_TRUE(p->SaveGameIsCapture(0));
    EXPECT_EQ(listed->m_map, h.m_map);
    EXPECT_EQ(listed->m_loadingScreen, h.m_loadingScreen);
    EXPECT_EQ(listed->m_loadedRegions[0], h.m_loadedRegions[0]);
    EXPECT_EQ(listed->m_targetRegions[1], h.m_targetRegions[1]);
    // The time comes from the player at the moment of saving, while map, screen and regions above
    // come from the capture.
    EXPECT_EQ(listed->m_nTimePlayed, 900);
    const Bytes payload = Payload("10300002");
    ASSERT_GE(payload.size(), static_cast<size_t>(2 * kCaptureHalf));
    // Only the 72 header bytes are written anew. Everything behind them is the capture, byte for
    // byte.
    EXPECT_EQ(Bytes(payload.begin() + 72, payload.begin() + 2 * kCaptureHalf),
              Bytes(capture + 72, capture + 2 * kCaptureHalf));

    // Loaded with capture index -1: only player 0's time changes.
    memset(capture, 0, 2 * kCaptureHalf);
    // The buffer has just been zeroed and its mark is removed here, so either of them changing
    // during the next load would be seen.
    settings->SetCaptureAvailable(0, false);
    p->SetVariable(saveNames->Get(0), 42.0f);
    gcPlayer::Get(0)->SetTimePlayed(cTimeValue(1));
    p->SaveGameLoad(0, 2, -1);
    Finish();
    EXPECT_EQ(static_cast<int>(gcPlayer::Get(0)->GetTimePlayed()), 900);
    // A capture's file has game state behind its header and not the save-game values, so those
    // must stay as they are.
    EXPECT_EQ(p->GetVariable(saveNames->Get(0)), 42.0f);
    EXPECT_EQ(Bytes(capture, capture + 2 * kCaptureHalf), Bytes(2 * kCaptureHalf, 0));
    EXPECT_FALSE(settings->IsCaptureAvailable(0));
    // Into buffer 0 it fills the buffer and marks it.
    p->SaveGameLoad(0, 2, 0);
    Finish();
    EXPECT_TRUE(settings->IsCaptureAvailable(0));
    EXPECT_EQ(Bytes(capture + 72, capture + 2 * kCaptureHalf),
              Bytes(payload.begin() + 72, payload.begin() + 2 * kCaptureHalf));
    // A capture index past the buffers starts nothing.
    p->SaveGameLoad(0, 2, 1);
    EXPECT_FALSE(thread->IsAsyncBusy());
}

TEST_F(gcSaveDataTest, AGameStateFreeSaveLoadsItsSaveGamePart) {
    MakeSettings();
    gcProfile* p = Profile(0);
    p->SetProfileId(3);
    p->SetVariable(saveNames->Get(0), 13.0f);
    p->SetString(saveTextNames->Get(0), L"Level");
    p->SaveGameSave(0, 1, -1, true, nullptr, nullptr);
    Finish();
    p->ResetSaveGame();
    // Back at the default of 7, so the 13 further down can only have come from the file.
    EXPECT_EQ(p->GetVariable(saveNames->Get(0)), 7.0f);
    p->SaveGameLoad(0, 1, -1);
    Finish();
    EXPECT_EQ(p->GetVariable(saveNames->Get(0)), 13.0f);
    wchar_t text[8] = L"";
    p->GetString(saveTextNames->Get(0), text, 8);
    EXPECT_STREQ(text, L"Level");
}

TEST_F(gcSaveDataTest, ListingAndDeletingSavedGames) {
    MakeSettings();
    gcProfile* p = Profile(0);
    p->SetProfileId(3);
    for (int id : {0, 1, 2}) {
        p->SaveGameSave(0, id, -1, true, nullptr, nullptr);
        Finish();
    }
    // A payload of zeros also has id 0 in its header. Listing this file as 3 is therefore possible
    // only through its name.
    WriteFile("10300003", Bytes(settings->GetSaveBufferBytes(), 0));
    Spoil("10300003");
    // Its name starts with 104, and the search for profile 3 uses 103.
    WriteFile("10400001", Bytes(settings->GetSaveBufferBytes(), 0));  // another profile's
    tListLog log(nullptr);
    SubscribeSaves(log, p);
    log.log.clear();
    p->SaveGameList(0);
    Finish();
    EXPECT_EQ(eMemCard::GetStatus(0), eMemCard::kStatusBadFile);
    std::vector<int> ids = ListedSaves(p);
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_TRUE(p->SaveGameIsCorrupt(p->SaveGameFind(3)));
    EXPECT_EQ(p->GetNewestSaveGame(), -1);
    // One clear and four adds, the corrupt file included.
    EXPECT_EQ(log.log.size(), 5u);
    EXPECT_EQ(p->SaveGameGetCount(), 1) << "only the corrupt slot: the game knows no map of these";

    // Delete the first listed: the others stay in order.
    const std::vector<int> before = ListedSaves(p);
    log.log.clear();
    // The second argument is the profile's index, 0, and the third the id of the saved game. The
    // file name needs the profile's id, 3, which is checked at the end.
    settings->SaveGameDelete(0, 0, before[0], false);
    Finish();
    EXPECT_EQ(log.log, std::vector<std::string>{"remove " + std::to_string(before[0]) + " at 0"});
    EXPECT_EQ(ListedSaves(p), std::vector<int>(before.begin() + 1, before.end()));
    char name[16];
    gcGameSettings::GetFilename(name, 1, 3, before[0]);
    EXPECT_FALSE(Exists(name)) << "named by the profile's id, not its index";
    p->Unsubscribe(0, &log);
}

TEST_F(gcSaveDataTest, InterfaceSubscribersFollowTheProfileListAndAProfilesSavedGames) {
    MakeSettings();
    WriteProfileFile("00400000", 4);
    settings->ProfileList(0);
    Finish();
    // Index 1 and id 4 differ, so using one in place of the other would miss the list or the file.
    gcProfile* p = Profile(1);
    p->SetProfileId(4);
    p->SaveGameSave(0, 3, -1, true, nullptr, nullptr);
    Finish();

    cMemPool* pool = cMemPool::GetPoolFromPtr(settings);
    auto* profiles = static_cast<gcProfileSubscriber*>(gcProfileSubscriber::New(pool, nullptr));
    profiles->Attach();
    // Attaching is enough to see the entry listed earlier; no new listing is needed.
    EXPECT_EQ(profiles->GetNumItems(), 1);
    EXPECT_EQ(gcSaveListId(profiles->GetItem(0)), 4);
    EXPECT_EQ(profiles->GetIndex(gcSaveListItem(4)), 0);
    EXPECT_EQ(profiles->GetIndex(gcSaveListItem(5)), -1);

    auto* saves = static_cast<gcSaveGameSubscriber*>(gcSaveGameSubscriber::New(pool, nullptr));
    saves->m_profileIndex = new (pool, __FILE__, __LINE__) gcValNumber(nullptr, 1.75f);  // truncated to 1
    saves->Attach();
    EXPECT_EQ(saves->GetProfile(), p);
    EXPECT_EQ(saves->GetNumItems(), 1);
    EXPECT_EQ(gcSaveListId(saves->GetItem(0)), 3);
    EXPECT_EQ(saves->GetIndex(gcSaveListItem(3)), 0);
    // Takes profile index 1 and save id 3. The attached subscriber must see its list become empty
    // without being attached again.
    settings->SaveGameDelete(0, 1, 3, false);
    Finish();
    EXPECT_EQ(saves->GetNumItems(), 0);

    // A copy of the profile is nobody's source: deleting it leaves the ring alone.
    tListLog log(nullptr);
    SubscribeSaves(log, p);
    auto* copy = static_cast<gcProfile*>(gcProfile::New(pool, nullptr));
    // The copy takes over the list of saved games but not the subscribers, who stay with p.
    // Deleting it must therefore not unlink them.
    copy->AssignCopy(p);
    EXPECT_EQ(copy->GetNumListedSaveGames(), p->GetNumListedSaveGames());
    delete copy;
    EXPECT_TRUE(log.IsLinked());
    EXPECT_TRUE(saves->IsLinked());
    p->Unsubscribe(0, &log);

    saves->Detach();
    profiles->Detach();
    EXPECT_FALSE(saves->IsLinked());
    EXPECT_FALSE(profiles->IsLinked());
    // An index no profile has subscribes to nothing.
    saves->m_profileIndex = new (pool, __FILE__, __LINE__) gcValNumber(nullptr, 1e30f);
    // 1e30 is far beyond the range of an int, so turning it into an index must end in no profile
    // rather than in some arbitrary one.
    saves->Attach();
    EXPECT_EQ(saves->GetProfile(), nullptr);
    EXPECT_FALSE(saves->IsLinked());
    delete saves;
    delete profiles;
}

TEST_F(gcSaveDataTest, TheInitialProfileIsListedAndLoaded) {
    MakeSettings();
    Bytes payload(kProfileSize, 0);
    gcProfile* p = Profile(0);
    p->SetVariable(profileNames->Get(0), 64.0f);
    gcProfileHeader h;
    h.m_nId = 9;
    h.Write(payload.data());
    cOutStream out(payload.data(), kProfileSize, false);
    // Writes the 24 header bytes onto themselves, only to move the stream forward so that the body
    // follows the header.
    out.WriteRaw(24, payload.data());
    p->Write(out);
    WriteFile("00900000", payload);
    // Brings the value back to its default of 10, so that 64 has to come from the file.
    p->Reset(false);
    // The results are checked as soon as LoadInitialProfile returns, with no Finish in between.
    // The frozen clock therefore has to be moved on during the call itself.
    const gamefixture::ClockRunner clock;
    game->LoadInitialProfile();
    EXPECT_EQ(settings->GetNumListedProfiles(), 1);
    EXPECT_EQ(p->GetProfileId(), 9);
    EXPECT_EQ(p->GetVariable(profileNames->Get(0)), 64.0f);
}

TEST_F(gcSaveDataTest, InterfaceSubscribersReadTheirBlocksAroundTheListSubscribers) {
    MakeSettings();
    cMemPool* pool = cMemPool::GetPoolFromPtr(settings);
    using fixture::DataFileWriter;
    const struct {
        bool saveGames;
        // Versions of the subscriber's own block and of the list-subscriber block nested in it.
        // The outer one may be 1 for profiles and up to 2 for saved games, the inner one must be
        // 1.
        uint32_t outer, inner;
        bool index, expect;
    } cases[] = {
        {false, 1, 1, false, true}, {false, 2, 1, false, false}, {false, 1, 2, false, false},
        {true, 1, 1, false, true},  {true, 2, 1, true, true},    {true, 3, 1, true, false},
        {true, 2, 2, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.saveGames << " " << c.outer << "/" << c.inner);
        DataFileWriter w;
        w.Begin(c.outer).Begin(c.inner).End();
        if (c.index) fixture::Param(w, fixture::Num(2.0f));
        w.End();
        // A second block right behind the first, holding a known word.
        w.Begin(1).U32(0xCAFEF00Du).End();
        disc.Write("subscriber.dat", w.Finish());
        cFile file;
        ASSERT_TRUE(file.Open("subscriber.dat"));
        cListSubscriber* sub = c.saveGames
                                   ? static_cast<cListSubscriber*>(gcSaveGameSubscriber::New(pool, nullptr))
                                   : static_cast<cListSubscriber*>(gcProfileSubscriber::New(pool, nullptr));
        ASSERT_NE(sub, nullptr);
        EXPECT_EQ(sub->Read(file, pool), c.expect);
        uint32_t next = 0;
        // Reading the word succeeds only if the file stands exactly at the end of the outer block.
        // This is checked for refused versions too, so a subscriber that fails to load does not
        // upset what follows it.
        cReadBlock tail(file);
        tail.Read(next);
        EXPECT_EQ(next, 0xCAFEF00Du) << "the block is stepped over whole";
        if (c.saveGames && c.expect) {
            // With the index written as 2 the result must match Profile(2), which shows that the
            // stored number is used instead of the starting value 0.
            EXPECT_EQ(static_cast<gcSaveGameSubscriber*>(sub)->GetProfile(), c.index ? Profile(2) : Profile(0))
                << "the profile index from version 2 on; 0 before";
        }
        delete sub;
    }
}

}  // namespace savedata_test
