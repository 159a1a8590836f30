// Languages and regions: the name tables, the choice of the text and voice
// languages from the command line, the console and the region's offer, the
// offered languages as list items and subscribers, localised file lookup, and the
// core configuration's data (with language counts the data cannot be trusted with).
#include "core/cLanguage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include "core/cCommandLine.h"
#include "core/cConfigBase.h"
#include "core/cFile.h"
#include "core/cMemPool.h"
#include "core/cStr.h"
#include "sdk/hostcontrol_sc.h"
#include "tools/lib/DataFileWriter.h"
#include "tests/support/DiscFolder.h"

namespace {

using fixture::DataFileWriter;
using L = cLanguage::cLanguages;

// Type id of a region entry. RegionRecord writes it in front of the block rather than inside it,
// and the registration test looks up the same value in decimal.
constexpr uint32_t kRegionId = 0xD6CDD56Eu;  // 3603813742
// Type id of the configuration class itself. It serves to plant a record of the wrong class where
// a region belongs.
constexpr uint32_t kConfigId = 650;

// The pattern of an item: a float's bits in the low 32 bits of the pointer.
void* ItemOf(uint32_t bits) { return reinterpret_cast<void*>(static_cast<uintptr_t>(bits)); }
// The inverse of ItemOf. It drops whatever lies above the low 32 bits, so a comparison through it
// says nothing about the upper half of a 64-bit pointer.
uint32_t BitsOf(void* item) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(item)); }

// The language choice, the configuration instance, the subscriber ring, the command line and the
// data directory are process-wide. The fixture saves what it can restore and checks that the rest
// is empty before and after each test, so that no test depends on the one that ran before it.
class cLanguageTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_savedLine = cGetCommandLine();
        m_savedText = cLanguage::s_textLanguage;
        m_savedVoice = cLanguage::s_voiceLanguage;
        m_savedDataDir = cFile::s_dataDir;
        // The test runner's own arguments must not reach the region and language lookups, which
        // read the command line each time they are asked.
        cSetCommandLine(nullptr);
        host::SetSCLanguage(SC_LANG_ENGLISH);
        // A configuration or subscriber left over here would belong to an earlier test, and
        // results such as "no configuration" would mean nothing, so the test stops at once.
        ASSERT_EQ(cConfigBase::s_pInstance, nullptr);
        ASSERT_EQ(cLanguage::s_pSubscribers, nullptr);
    }
    void TearDown() override {
        // This has to come before the checks below: the configuration and its regions live in the
        // pool and the instance pointer refers to it. Tests that never called Config delete a null
        // pointer, which does nothing.
        delete config;
        EXPECT_EQ(cConfigBase::s_pInstance, nullptr);
        EXPECT_EQ(cLanguage::s_pSubscribers, nullptr) << "a subscriber was left in the ring";
        // Zero bytes in use shows that the regions went with their configuration, and that objects
        // a test made from the pool by hand were deleted too.
        EXPECT_EQ(pool.GetAllocator()->GetUsedSize(), 0u);
        cSetCommandLine(m_savedLine);
        cLanguage::s_textLanguage = m_savedText;
        cLanguage::s_voiceLanguage = m_savedVoice;
        cFile::SetDataDirectory(m_savedDataDir);
        host::ResetSC();
    }

    // A configuration with its four regions, configured for `region`.
    cConfigBase* Config(cConfigBase::cRegion region = cConfigBase::kRegionWorldwide) {
        // New alone gives a configuration without region entries; Reset makes the four. The
        // pointer is kept in the fixture so that TearDown frees it, and a second call without
        // deleting the first would leak that one.
        config = static_cast<cConfigBase*>(cConfigBase::New(&pool, nullptr));
        config->Reset(&pool, false);
        config->SetRegion(region);
        return config;
    }
    // The region offers exactly these languages, each voiced by itself.
    cConfigRegion* Offer(int region, std::initializer_list<int> languages, L defaultLanguage) {
        // The entry exists only after Config, so a test calls that first. The entry is returned so
        // that a test can chain one differing voice language onto the offer.
        cConfigRegion* r = config->GetRegionEntry(region);
        // Everything is cleared first, so a second Offer for the same region replaces the earlier
        // one instead of adding to it.
        for (int i = 0; i < cLanguage::kNumLanguages; ++i) {
            r->SetOffered(i, false);
            r->SetVoiceLanguage(i, static_cast<L>(i));
        }
        // The default language is not required to be among the offered ones; several tests rely on
        // setting one that is missing or outside the table.
        for (int l : languages) r->SetOffered(l, true);
        r->SetDefaultLanguage(defaultLanguage);
        return r;
    }

    // The tests' objects are allocated here. TearDown deletes the configuration while this member
    // still exists, because members are destroyed after TearDown has run.
    cDynamicMemPool pool{"cLanguageTest", 1u << 16, 0, 1.0f};
    cConfigBase* config = nullptr;

private:
    const char* m_savedLine = nullptr;
    L m_savedText = cLanguage::kEnglish;
    L m_savedVoice = cLanguage::kEnglish;
    cStr m_savedDataDir;
};

// --- Tables -------------------------------------------------------------------------------------

TEST(cLanguageTables, NamesShortNamesAndNativeNames) {
    struct Row {
        const char* name;
        const char* shortName;
        const wchar_t* native;
    };
    // The position of a row is the language's number, so German must stay at 3 and Portuguese at
    // 14. Many later tests use these numbers directly.
    const Row rows[15] = {
        {"English", "eng", L"English"},      {"Spanish", "spa", L"Español"},      {"French", "fre", L"Français"},
        {"German", "ger", L"Deutsch"},       {"Dutch", "dut", L"Nederlands"},     {"Italian", "ita", L"Italiano"},
        {"Danish", "dan", L"Dansk"},         {"Swedish", "swe", L"Svenska"},      {"Japanese", "jap", L"日本の"},
        {"Chinese", "chi", L"中国的"},       {"Korean", "kor", L"한국의"},        {"Russian", "rus", L"Русский"},
        {"Norwegian", "nor", L"Norsk"},      {"Finnish", "fin", L"Suomi"},        {"Portuguese", "por", L"Português"},
    };
    for (int i = 0; i < 15; ++i) {
        SCOPED_TRACE(i);
        EXPECT_STREQ(cLanguage::GetLanguageName(i), rows[i].name);
        EXPECT_STREQ(cLanguage::GetLanguageShortName(i), rows[i].shortName);
        EXPECT_STREQ(cLanguage::GetLanguageNameLocalized(i), rows[i].native);
    }
    // 15 is the first value past the table and -1 the last before it. All three lookups return a
    // printable placeholder rather than null, so callers can print the result unchecked.
    for (int bad : {15, -1, 1000}) {
        EXPECT_STREQ(cLanguage::GetLanguageName(bad), "???");
        EXPECT_STREQ(cLanguage::GetLanguageShortName(bad), "???");
        EXPECT_STREQ(cLanguage::GetLanguageNameLocalized(bad), L"???");
    }
}

// A lookup compares whole English names, so "ger" (the short name), "germans" (one letter more)
// and "Deutsch" (the native name) all fail. On failure the output keeps what the caller put there.
TEST(cLanguageTables, GetLanguageMatchesEnglishNamesIgnoringCase) {
    struct Case {
        const char* name;
        bool found;
        int language;
    };
    const Case cases[] = {{"german", true, 3},    {"GERMAN", true, 3},   {"Portuguese", true, 14},
                          {"english", true, 0},   {"Deutsch", false, 0}, {"ger", false, 0},
                          {"germans", false, 0},  {"", false, 0}};
    for (const Case& c : cases) {
        // 99 is no language, so finding it afterwards proves that a failed lookup wrote nothing.
        L out = static_cast<L>(99);
        EXPECT_EQ(cLanguage::GetLanguage(c.name, &out), c.found) << c.name;
        EXPECT_EQ(out, c.found ? static_cast<L>(c.language) : static_cast<L>(99)) << c.name;
    }
    EXPECT_FALSE(cLanguage::GetLanguage(nullptr, nullptr));
}

// The two directions fail differently: a number outside 0 to 3 gives a null name, while an unknown
// or null name gives 0. A result of 0 therefore does not tell "ww" from a name that was not
// understood.
TEST(cLanguageTables, RegionShortNames) {
    const char* const names[4] = {"ww", "na", "eu", "jp"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_STREQ(cConfigBase::GetRegionShortName(i), names[i]);
        EXPECT_EQ(cConfigBase::GetRegionFromShortName(names[i]), i);
    }
    EXPECT_EQ(cConfigBase::GetRegionShortName(4), nullptr);
    EXPECT_EQ(cConfigBase::GetRegionShortName(-1), nullptr);
    EXPECT_EQ(cConfigBase::GetRegionFromShortName("EU"), 2);
    EXPECT_EQ(cConfigBase::GetRegionFromShortName("Jp"), 3);
    EXPECT_EQ(cConfigBase::GetRegionFromShortName("xx"), 0);
    // Starting with a known name is not enough; the third letter makes it unknown.
    EXPECT_EQ(cConfigBase::GetRegionFromShortName("eur"), 0);
    EXPECT_EQ(cConfigBase::GetRegionFromShortName(nullptr), 0);
}

TEST(cLanguageTables, TypesAreRegisteredWithTheirIdsAndNames) {
    struct Case {
        unsigned int id;
        const cType* type;
        const char* name;
        const cType* parent;
        bool abstract;
    };
    const Case cases[] = {
        {239, cLanguageSubscriber::Type(), "Language Subscriber", cListSubscriber::Type(), false},
        {391, cListSubscriber::Type(), "List Subscriber", cBase::Type(), true},
        {650, cConfigBase::Type(), "Core Config", cBase::Type(), false},
        {3603813742u, cConfigRegion::Type(), "Core Config Region", cBase::Type(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The pointers are compared, so the id must lead to the very type object that the class
        // returns, not merely to one of the same name.
        EXPECT_EQ(cType::GetTypeFromId(c.id), c.type);
        ASSERT_NE(c.type, nullptr);
        EXPECT_STREQ(c.type->GetFriendlyName(), c.name);
        EXPECT_EQ(c.type->GetParent(), c.parent);
        EXPECT_EQ(c.type->IsAbstract(), c.abstract);
    }
}

// --- Regions ------------------------------------------------------------------------------------

TEST_F(cLanguageTest, TheCommandLinesRegionWinsOverTheConfiguredOne) {
    // These two checks must run before Config, as they cover the answer while no instance exists:
    // region 0 but no entry for it.
    EXPECT_EQ(cConfigBase::GetCurrentRegion(), 0) << "no configuration";
    EXPECT_EQ(cConfigBase::GetCurrentRegionConfig(), nullptr);
    Config(cConfigBase::kRegionJapan);
    EXPECT_EQ(cConfigBase::GetCurrentRegion(), 3);
    EXPECT_EQ(cConfigBase::GetCurrentRegionConfig(), config->GetRegionEntry(3));
    struct Case {
        const char* line;
        int region;
    };
    // The configured region is 3, so each case shows which source won. "=" and a space both
    // separate the value, and "/" and "+" both start an option. An unknown or absent value still
    // overrides the configuration and gives 0, whereas "/regions" is a different option and leaves
    // 3 standing.
    const Case cases[] = {{"/region=EU ", 2}, {"/mute +region na ", 1}, {"/region=xx ", 0},
                          {"/region ", 0},    {"/regions=eu ", 3}};
    for (const Case& c : cases) {
        cSetCommandLine(c.line);
        EXPECT_EQ(cConfigBase::GetCurrentRegion(), c.region) << c.line;
        EXPECT_EQ(cConfigBase::GetCurrentRegionConfig(), config->GetRegionEntry(c.region)) << c.line;
    }
}

TEST_F(cLanguageTest, AConfiguredRegionOutsideTheFourNamesNoEntry) {
    // The setter accepts 7 as it is; the range is checked when the entry is looked up. Callers
    // must therefore expect a null entry even while a configuration exists, and with it no
    // language is supported and no row has an item.
    Config(static_cast<cConfigBase::cRegion>(7));
    EXPECT_EQ(cConfigBase::GetCurrentRegionConfig(), nullptr);
    EXPECT_EQ(cConfigBase::GetRegionConfig(static_cast<cConfigBase::cRegion>(-1)), nullptr);
    EXPECT_FALSE(cLanguage::IsTextLanguageSupported(cLanguage::kEnglish));
    EXPECT_EQ(cLanguage::GetLanguageId(0), nullptr);
}

TEST_F(cLanguageTest, TheInstanceIsTheLatestConfigurationWhileItLives) {
    // Made directly rather than through Config, so the entries are still missing and the fixture's
    // pointer stays null. The test has to delete both objects itself.
    cConfigBase* a = static_cast<cConfigBase*>(cConfigBase::New(&pool, nullptr));
    EXPECT_EQ(cConfigBase::s_pInstance, a);
    cConfigBase* b = static_cast<cConfigBase*>(cConfigBase::New(&pool, nullptr));
    EXPECT_EQ(cConfigBase::s_pInstance, b);
    EXPECT_EQ(b->GetRegion(), 0);
    EXPECT_EQ(b->GetNumRegions(), 0);
    EXPECT_EQ(cConfigBase::GetRegionConfig(cConfigBase::kRegionWorldwide), nullptr) << "no entries yet";
    // Deleting the older configuration must not clear the pointer, which belongs to the newer one
    // by now. Only the death of the current instance resets it.
    delete a;
    EXPECT_EQ(cConfigBase::s_pInstance, b);
    delete b;
    EXPECT_EQ(cConfigBase::s_pInstance, nullptr);
}

// --- Choosing the language ----------------------------------------------------------------------

TEST_F(cLanguageTest, TheCommandLineLanguageIsTakenWhenTheRegionOffersIt) {
    Config();
    // Region 0 has English as its default, so a German result can only come from the request. The
    // voice differs from the text here to show that the two are chosen separately.
    Offer(0, {0, 2, 3}, cLanguage::kEnglish)->SetVoiceLanguage(3, cLanguage::kEnglish);
    Offer(2, {0, 2}, cLanguage::kFrench);
    cSetCommandLine("/language=german ");
    ASSERT_TRUE(cLanguage::Initialize());
    EXPECT_EQ(cLanguage::s_textLanguage, 3);
    EXPECT_EQ(cLanguage::s_voiceLanguage, 0) << "German text is spoken in English here";

    // In Europe (chosen on the command line too) German is not offered: the default.
    cSetCommandLine("/language=german /region=eu ");
    cLanguage::Initialize();
    EXPECT_EQ(cLanguage::s_textLanguage, 2);
    EXPECT_EQ(cLanguage::s_voiceLanguage, 2);

    // A name it does not know is ignored: the console's language (German) stands.
    host::SetSCLanguage(SC_LANG_GERMAN);
    // This line names no region, so the configured region 0 applies again. Its default is English,
    // so the result 3 must have come from the console.
    cSetCommandLine("/language=klingon ");
    cLanguage::Initialize();
    EXPECT_EQ(cLanguage::s_textLanguage, 3);
}

TEST_F(cLanguageTest, TheConsoleLanguageMapsOntoOurs) {
    Config();
    // With all languages on offer, no mapping is turned away for lack of an offer. The Italian
    // default then marks the console values that have no mapping: 10 and 255 both give 5.
    Offer(0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}, cLanguage::kItalian);
    // Console 0 Japanese, 1 English, 2 German, 3 French, 4 Spanish, 5 Italian,
    // 6 Dutch, 7 and 8 Chinese, 9 Korean; anything else the region's default.
    const int expect[12] = {8, 0, 3, 2, 1, 5, 4, 9, 9, 10, 5, 5};
    const u8 console[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 255};
    for (int i = 0; i < 12; ++i) {
        host::SetSCLanguage(console[i]);
        EXPECT_EQ(cLanguage::GetSystemLanguage(), expect[i]) << "console " << int(console[i]);
    }
}

TEST_F(cLanguageTest, ATraditionalChineseConsoleGetsChineseWhenOffered) {
    Config();
    host::SetSCLanguage(SC_LANG_TRAD_CHINESE);
    // The default is Korean on purpose: a result of 9 can then come only from the console's
    // setting.
    Offer(0, {0, 9, 10}, cLanguage::kKorean);
    cLanguage::Initialize();
    EXPECT_EQ(cLanguage::s_textLanguage, 9);
    // This offer replaces the one above, so Chinese is gone. The console still asks for 9, which
    // is refused, and the region's default 10 is used.
    Offer(0, {0, 10}, cLanguage::kKorean);
    cLanguage::Initialize();
    EXPECT_EQ(cLanguage::s_textLanguage, 10);
}

TEST_F(cLanguageTest, SetLanguageIgnoresValuesOutsideTheTable) {
    Config();
    Offer(0, {0, 1, 5}, cLanguage::kEnglish)->SetVoiceLanguage(5, cLanguage::kSpanish);
    cLanguage::SetLanguage(cLanguage::kItalian);
    ASSERT_EQ(cLanguage::s_textLanguage, 5);
    ASSERT_EQ(cLanguage::s_voiceLanguage, 1);
    // Values outside the table leave both the text and the voice language as they were. That
    // differs from a valid language the region lacks, such as Russian below, which does change the
    // choice: it falls back to the default.
    cLanguage::SetLanguage(static_cast<L>(15));
    cLanguage::SetLanguage(static_cast<L>(-1));
    EXPECT_EQ(cLanguage::s_textLanguage, 5);
    EXPECT_EQ(cLanguage::s_voiceLanguage, 1);
    EXPECT_EQ(cLanguage::GetCurrentSupportedVoiceLanguage(), 1);
    cLanguage::SetLanguage(cLanguage::kRussian);  // not offered
    EXPECT_EQ(cLanguage::s_textLanguage, 0);
}

TEST_F(cLanguageTest, TheDefaultIsTheRegionsWhenOfferedElseTheFirstOffered) {
    EXPECT_EQ(cLanguage::GetDefaultLanguage(), 0) << "no configuration";
    Config();
    struct Case {
        std::vector<int> offered;
        int defaultLanguage;
        int expect;
    };
    // The default counts only if it is offered: 3 is found in {0, 3, 7}, but with {4, 7} the
    // lowest offered number, 4, is taken. Defaults of 40 and -3 are handled like ones that are not
    // offered, and an empty offer ends at 0, English.
    const Case cases[] = {
        {{0, 3, 7}, 3, 3}, {{4, 7}, 3, 4}, {{11}, 0, 11}, {{}, 5, 0}, {{2, 6}, 40, 2}, {{2, 6}, -3, 2},
    };
    for (const Case& c : cases) {
        cConfigRegion* r = Offer(0, {}, static_cast<L>(c.defaultLanguage));
        for (int l : c.offered) r->SetOffered(l, true);
        EXPECT_EQ(cLanguage::GetDefaultLanguage(), c.expect) << "default " << c.defaultLanguage;
    }
}

TEST_F(cLanguageTest, WithoutAConfigurationEverythingIsEnglish) {
    host::SetSCLanguage(SC_LANG_FRENCH);
    // Starting from Dutch shows that Initialize really sets English, rather than leaving a value
    // that was English already.
    cLanguage::s_textLanguage = cLanguage::kDutch;
    cLanguage::Initialize();
    EXPECT_EQ(cLanguage::s_textLanguage, 0);
    EXPECT_EQ(cLanguage::s_voiceLanguage, 0);
    // English is what gets chosen, yet it does not count as supported, since support is a matter
    // of a region's offer and there is none. For the same reason the bits of 0.0f, English, have
    // no row.
    EXPECT_FALSE(cLanguage::IsTextLanguageSupported(cLanguage::kEnglish));
    EXPECT_EQ(cLanguage::GetSupportedVoiceLanguage(cLanguage::kGerman), 0);
    EXPECT_EQ(cLanguage::GetLanguageIndex(ItemOf(0)), -1);
}

TEST_F(cLanguageTest, AVoiceLanguageOutsideTheTableIsSpokenAsEnglish) {
    Config();
    // The bad voice value is stored as given and corrected only when the language is chosen. The
    // text language is unaffected and stays German.
    Offer(0, {0, 3}, cLanguage::kGerman)->SetVoiceLanguage(3, static_cast<L>(77));
    cLanguage::SetLanguage(cLanguage::kGerman);
    EXPECT_EQ(cLanguage::s_textLanguage, 3);
    EXPECT_EQ(cLanguage::s_voiceLanguage, 0);
}

// --- Offered languages as list items ------------------------------------------------------------

TEST_F(cLanguageTest, ItemsAreTheLanguagesAsFloatsInOfferOrder) {
    Config();
    Offer(0, {0, 3, 5, 9}, cLanguage::kEnglish);
    // 0.0f, 3.0f = 0x40400000, 5.0f = 0x40A00000, 9.0f = 0x41100000.
    const uint32_t bits[4] = {0x00000000u, 0x40400000u, 0x40A00000u, 0x41100000u};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(BitsOf(cLanguage::GetLanguageId(i)), bits[i]) << i;
        EXPECT_EQ(cLanguage::GetLanguageIndex(cLanguage::GetLanguageId(i)), i);
    }
    // English as 0.0f has all bits zero, so its item is itself a null pointer, the same as the
    // answer for a row that does not exist. A caller has to compare the row with the number of
    // items and cannot test the item for null.
    EXPECT_EQ(cLanguage::GetLanguageId(4), nullptr);
    EXPECT_EQ(cLanguage::GetLanguageId(-1), nullptr);

    struct Case {
        uint32_t bits;
        int index;
    };
    // An item is turned back into a number by dropping the fraction, then looked up among the
    // offered rows: 3.7 becomes 3, which is row 1. Values that name no offered language give -1,
    // including those a conversion to int could not represent.
    const Case cases[] = {
        {0x406CCCCDu, 1},   // 3.7f truncates to German
        {0x40800000u, -1},  // 4.0f: Dutch is not offered
        {0x41700000u, -1},  // 15.0f: outside the table
        {0xC0000000u, -1},  // -2.0f
        {0x7FC00000u, -1},  // NaN
        {0x7F800000u, -1},  // infinity
    };
    for (const Case& c : cases) EXPECT_EQ(cLanguage::GetLanguageIndex(ItemOf(c.bits)), c.index) << std::hex << c.bits;
}

TEST_F(cLanguageTest, IndexAndIdRoundTripForEveryOffer) {
    Config();
    // Every subset of a few languages, including all fifteen.
    const std::vector<std::vector<int>> offers = {
        {0}, {14}, {1, 2, 13}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}, {6, 8, 10, 12}};
    for (const std::vector<int>& offer : offers) {
        cConfigRegion* r = Offer(0, {}, cLanguage::kEnglish);
        for (int l : offer) r->SetOffered(l, true);
        // Rows run from 0 to n - 1, so n is the first row without an item. The offer {14} has just
        // row 0, although its language number is the highest.
        const int n = static_cast<int>(offer.size());
        for (int i = 0; i < n; ++i) EXPECT_EQ(cLanguage::GetLanguageIndex(cLanguage::GetLanguageId(i)), i);
        EXPECT_EQ(cLanguage::GetLanguageId(n), nullptr);
    }
}

TEST_F(cLanguageTest, ASubscriberListsTheOfferedLanguages) {
    Config(cConfigBase::kRegionEurope);
    // The rows become 0 Spanish, 1 French, 2 German and 3 Italian. Europe is the configured
    // region, so its offer is the one listed.
    Offer(2, {1, 2, 3, 5}, cLanguage::kFrench);
    cLanguageSubscriber sub(nullptr);
    sub.SetNumVisible(3);
    // Attaching puts the subscriber in the ring and reports the offer to it at once: four items,
    // with the first row selected.
    sub.Attach();
    EXPECT_TRUE(sub.IsAttached());
    EXPECT_EQ(cLanguage::s_pSubscribers, &sub);
    EXPECT_EQ(sub.GetNumItems(), 4);
    EXPECT_EQ(sub.GetSelected(), 0);
    EXPECT_EQ(BitsOf(sub.GetItem(2)), 0x40400000u) << "row 2 is German";
    EXPECT_EQ(sub.GetIndex(ItemOf(0x40A00000u)), 3) << "Italian is row 3";
    // The item is 9.0f, which is not what row 0 holds. Row 0 still reads 1.0f afterwards, so the
    // write was ignored.
    sub.SetItem(0, ItemOf(0x41100000u));  // read-only
    EXPECT_EQ(BitsOf(sub.GetItem(0)), 0x3F800000u) << "row 0 is Spanish";

    sub.Attach();  // once subscribed is enough: nothing is counted twice
    EXPECT_EQ(sub.GetNumItems(), 4);

    cLanguageSubscriber copy(nullptr);
    // The copy takes over the counts and the attached state but is not put in the ring. Copying
    // the links too would leave the neighbours pointing at one object and the copy pointing at
    // them.
    copy.AssignCopy(&sub);
    EXPECT_EQ(copy.GetNumItems(), 4);
    EXPECT_EQ(copy.GetNumVisible(), 3);
    EXPECT_FALSE(copy.IsLinked());

    sub.Detach();
    EXPECT_FALSE(sub.IsAttached());
    EXPECT_EQ(cLanguage::s_pSubscribers, nullptr);
    // Leaving the ring also empties the list and drops the selection to -1, so a detached
    // subscriber does not go on showing rows.
    EXPECT_EQ(sub.GetNumItems(), 0);
    EXPECT_EQ(sub.GetSelected(), -1);
    copy.Detach();  // attached, never linked: nothing to unlink
}

TEST_F(cLanguageTest, SubscribersDeletedWhileAttachedLeaveTheRing) {
    Config();
    Offer(0, {0, 4}, cLanguage::kEnglish);
    cLanguageSubscriber* a = static_cast<cLanguageSubscriber*>(cLanguageSubscriber::New(&pool, nullptr));
    cLanguageSubscriber* b = static_cast<cLanguageSubscriber*>(cLanguageSubscriber::New(&pool, nullptr));
    cLanguageSubscriber* c = static_cast<cLanguageSubscriber*>(cLanguageSubscriber::New(&pool, nullptr));
    // The first to attach becomes the head and later ones go in behind it, which gives a, b, c and
    // back to a.
    a->Attach();
    b->Attach();
    c->Attach();
    // The destructor has to unlink a subscriber that is still attached. When the head goes, the
    // next one takes its place, and the two that remain point at each other.
    delete a;  // the head
    ASSERT_EQ(cLanguage::s_pSubscribers, b);
    EXPECT_EQ(b->GetNext(), c);
    EXPECT_EQ(c->GetNext(), b);
    // The ring is entered at its head, and the notice reaches both remaining subscribers.
    cListSubscriber::NotifyClear(cLanguage::s_pSubscribers);
    EXPECT_EQ(b->GetNumItems(), 0);
    EXPECT_EQ(c->GetNumItems(), 0);
    delete c;
    // A ring of one points at itself rather than at null, so a walk has to stop on returning to
    // its start.
    EXPECT_EQ(b->GetNext(), b);
    // Subscribing again after the deletions reports the offer afresh.
    cLanguage::Unsubscribe(cLanguage::kTextLanguages, b);
    cLanguage::Subscribe(cLanguage::kTextLanguages, b);
    EXPECT_EQ(b->GetNumItems(), 2);
    delete b;
    EXPECT_EQ(cLanguage::s_pSubscribers, nullptr);
    cLanguage::Unsubscribe(cLanguage::kTextLanguages, nullptr);  // ignored
}

TEST_F(cLanguageTest, ASubscriberReadsItsBlockAroundTheListSubscribers) {
    fixture::DiscFolder disc;
    struct Case {
        // The versions of the subscriber's own block and of the list subscriber's block nested in
        // it. Both must be 1; a wrong one at either level fails the read.
        uint32_t outer, inner;
        bool expect;
    };
    for (const Case& c : {Case{1, 1, true}, Case{2, 1, false}, Case{1, 2, false}}) {
        SCOPED_TRACE(testing::Message() << c.outer << "/" << c.inner);
        DataFileWriter w;
        // The word after the blocks shows where the read stopped. Even a refused block must be
        // stepped over to its end, or whatever follows in a file would be read out of step.
        w.Begin(c.outer).Begin(c.inner).End().End().U32(0xCAFEF00Du);
        disc.Write("ls.dat", w.Finish());
        cFile file;
        ASSERT_TRUE(file.Open("ls.dat"));
        cLanguageSubscriber sub(nullptr);
        EXPECT_EQ(sub.Read(file, &pool), c.expect);
        unsigned char next[4] = {};
        ASSERT_EQ(file.Read(next, 4), 4u);
        EXPECT_EQ(next[0], 0xCA);
        EXPECT_EQ(next[3], 0x0D);
    }
}

// --- Localised files -----------------------------------------------------------------------------

TEST_F(cLanguageTest, FindsTheLanguagesFolderFirstThenThePlainFile) {
    fixture::DiscFolder disc;
    const char byte = 'x';
    for (const char* name : {"data/Text/ger/menu.txt", "data/Text/menu.txt", "data/Text/plain.txt",
                             "data/Voice/eng/line.wav", "data/Voice/ger/line.wav"})
        disc.Write(name, &byte, 1);
    // TearDown puts the previous directory back.
    cFile::SetDataDirectory("data");
    // Text and voice differ so that the same directory and file name lead to different folders:
    // "line.wav" is found under "eng" with the voice flag and under "ger" without it.
    cLanguage::s_textLanguage = cLanguage::kGerman;
    cLanguage::s_voiceLanguage = cLanguage::kEnglish;

    struct Case {
        const char* directory;
        const char* file;
        bool voice;
        bool found;
        int language;
        const char* path;
    };
    // The language reported is that of the folder where the file was found, and -1 for the plain
    // file. When neither exists the call fails but still fills in the plain path, as "none.txt"
    // shows.
    const Case cases[] = {
        {"Text", "menu.txt", false, true, 3, "data/Text/ger/menu.txt"},
        {"Text", "plain.txt", false, true, -1, "data/Text/plain.txt"},
        {"Text", "none.txt", false, false, -1, "data/Text/none.txt"},
        {"Voice", "line.wav", true, true, 0, "data/Voice/eng/line.wav"},
        {"Voice", "line.wav", false, true, 3, "data/Voice/ger/line.wav"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        cStr path;
        // 7 is not an expected answer for any of the three, so an output left unwritten would
        // show, including on a failed search.
        int language = 7, platform = 7, generation = 7;
        EXPECT_EQ(cLanguage::FindPlatformLanguageFile(c.directory, c.file, &path, c.voice, &language, &platform,
                                                      &generation),
                  c.found);
        EXPECT_STREQ(path.Get(), c.path);
        EXPECT_EQ(language, c.language);
        EXPECT_EQ(platform, -1);
        EXPECT_EQ(generation, -1);
    }
    // Each output is optional; a caller that just wants to know whether the file exists may pass
    // null for all of them.
    EXPECT_TRUE(cLanguage::FindPlatformLanguageFile("Text", "menu.txt", nullptr, false, nullptr, nullptr, nullptr));
}

// --- Configuration data --------------------------------------------------------------------------

// A region record: default language, count, the flags and the voice languages.
DataFileWriter& RegionRecord(DataFileWriter& w, int32_t defaultLanguage, int32_t count,
                             const std::vector<uint8_t>& flags, const std::vector<int32_t>& voices,
                             uint32_t version = 1) {
    // The count is written as given and not taken from the two vectors, so a test can make it
    // disagree with the data that follows.
    w.Object(kRegionId).Begin(version).S32(defaultLanguage).S32(count);
    for (uint8_t f : flags) w.U8(f);
    for (int32_t v : voices) w.S32(v);
    return w.End();
}

// A configuration file of the region and the records `add` writes after their count.
template <typename F>
std::vector<uint8_t> ConfigFile(int32_t region, int32_t records, F add, uint32_t version = 4) {
    DataFileWriter w;
    // The record count is likewise independent of what `add` writes. The default version 4 is the
    // one the configuration accepts.
    w.Begin(version).S32(region).S32(records);
    add(w);
    // This lies outside the block, so ReadConfig can tell from it whether the read ended exactly
    // at the block's end.
    w.End().U32(0x5EA1C0DEu);
    return w.Finish();
}

// Adds a round trip through a real file. ReadConfig builds a new configuration from the given
// bytes and keeps the word behind the block in `after`, and the helpers below turn a region's
// tables into plain lists for comparison.
class cConfigDataTest : public cLanguageTest {
protected:
    bool ReadConfig(const std::vector<uint8_t>& bytes) {
        disc.Write("cfg.dat", bytes);
        cFile file;
        delete config;
        // Cleared before the early return below. If the file cannot be opened, callers see a null
        // pointer, and TearDown does not delete the old configuration a second time.
        config = nullptr;
        if (!file.Open("cfg.dat")) return false;
        // The configuration already has its four regions before the read, so the data replaces
        // existing entries rather than filling an empty object.
        Config();
        const bool read = config->Read(file, &pool);
        unsigned char next[4] = {};
        file.Read(next, 4);
        // Words are stored with the highest byte first. The buffer starts as zeros, so bytes
        // missing at the end of a short file come out as 0.
        after = static_cast<uint32_t>(next[0] << 24 | next[1] << 16 | next[2] << 8 | next[3]);
        return read;
    }
    std::vector<int> Offered(int region) const {
        std::vector<int> out;
        for (int i = 0; i < 15; ++i)
            if (config->GetRegionEntry(region)->IsOffered(i)) out.push_back(i);
        return out;
    }
    std::vector<int> Voices(int region) const {
        std::vector<int> out;
        for (int i = 0; i < 15; ++i) out.push_back(config->GetRegionEntry(region)->GetVoiceLanguage(i));
        return out;
    }

    fixture::DiscFolder disc;
    uint32_t after = 0;  // the word after the configuration's block
};

using V = std::vector<int>;

TEST_F(cConfigDataTest, ReadsTheRegionAndItsEntriesAndMakesTheMissingOnes) {
    // Two records for four regions: they fill entries 0 and 1 in order, and the read itself has to
    // supply 2 and 3.
    const auto bytes = ConfigFile(2, 2, [](DataFileWriter& w) {
        RegionRecord(w, 0, 2, {1, 1}, {0, 0});
        RegionRecord(w, 2, 3, {1, 0, 1}, {0, 0, 3});
    });
    ASSERT_TRUE(ReadConfig(bytes));
    EXPECT_EQ(after, 0x5EA1C0DEu);
    EXPECT_EQ(config->GetRegion(), 2);
    ASSERT_EQ(config->GetNumRegions(), 4);
    EXPECT_EQ(Offered(0), (V{0, 1}));
    EXPECT_EQ(Offered(1), (V{0, 2}));
    EXPECT_EQ(config->GetRegionEntry(1)->GetDefaultLanguage(), 2);
    EXPECT_EQ(config->GetRegionEntry(1)->GetVoiceLanguage(2), 3);
    for (int i = 2; i < 4; ++i) {
        EXPECT_EQ(Offered(i), (V{0})) << "made fresh: English only";
        EXPECT_STREQ(config->GetRegionEntry(i)->GetTitle().Get(), L"Game Title");
    }
    // The entries read from data and those made fresh must both belong to this configuration.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(config->GetRegionEntry(i)->GetOwner(), config);
}

TEST_F(cConfigDataTest, AnotherBlockVersionReadsNothingAndFails) {
    // The data names region 3, yet the region stays 0 below: the version is checked before a field
    // is applied.
    const auto bytes = ConfigFile(3, 1, [](DataFileWriter& w) { RegionRecord(w, 0, 1, {1}, {0}); }, 3);
    EXPECT_FALSE(ReadConfig(bytes));
    EXPECT_EQ(after, 0x5EA1C0DEu) << "the block is stepped over";
    EXPECT_EQ(config->GetRegion(), 0);
}

TEST_F(cConfigDataTest, ARecordOfAnotherClassIsReplacedByAFreshRegion) {
    const auto bytes = ConfigFile(0, 2, [](DataFileWriter& w) {
        // Building this object would move the instance pointer to it, as the newest configuration.
        // It has to be recognised by its id and skipped whole, which also keeps the next record in
        // step.
        w.Object(kConfigId).Begin(4).S32(1).S32(0).End();  // a configuration where a region belongs
        RegionRecord(w, 5, 6, {0, 0, 0, 0, 0, 1}, {0, 0, 0, 0, 0, 5});
    });
    ASSERT_TRUE(ReadConfig(bytes));
    EXPECT_EQ(cConfigBase::s_pInstance, config) << "no configuration was made from the stray record";
    ASSERT_EQ(config->GetNumRegions(), 4);
    EXPECT_EQ(Offered(0), (V{0}));
    EXPECT_EQ(Offered(1), (V{5})) << "the data's flags replace English";
}

// Language counts in region blocks: more than the table keeps the first fifteen and
// steps over the rest (the next record must still read), negative means none, and
// a count the block cannot hold fails that region, leaving it as constructed.
TEST_F(cConfigDataTest, LanguageCountsFromDataAreBounded) {
    std::vector<uint8_t> flags17(17, 1);
    // One cleared flag in the middle shows that flags are matched to languages by position:
    // language 1 is missing from the result and its neighbours are not.
    flags17[1] = 0;
    std::vector<int32_t> voices17;
    // The voices run backwards, 14 for language 0 down to 0 for language 14, so a shift by one
    // would show. The two surplus entries are 99, which would stand out if they were stored.
    for (int i = 0; i < 17; ++i) voices17.push_back(i < 15 ? 14 - i : 99);
    const auto bytes = ConfigFile(0, 4, [&](DataFileWriter& w) {
        // To step over the rest, the reader must pass all 17 flags before the voices begin.
        // Stopping after 15 would take the last two flags as part of the first voice.
        RegionRecord(w, 3, 17, flags17, voices17);
        // The default language comes before the count and is still applied, so this region ends
        // with default 6 while its offer remains the English it was made with.
        RegionRecord(w, 6, -2, {}, {});
        // The block holds three flags and three voices, far short of 1000. Here even the default
        // 5, already read by then, must not be kept: the region's default stays 0. The
        // configuration's read succeeds all the same.
        RegionRecord(w, 5, 1000, {1, 1, 1}, {0, 0, 0});
        RegionRecord(w, 7, 1, {1}, {11});
    });
    ASSERT_TRUE(ReadConfig(bytes));
    EXPECT_EQ(after, 0x5EA1C0DEu);

    EXPECT_EQ(Offered(0), (V{0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}));
    EXPECT_EQ(Voices(0), (V{14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0}));
    EXPECT_EQ(config->GetRegionEntry(0)->GetDefaultLanguage(), 3);

    EXPECT_EQ(Offered(1), (V{0})) << "a negative count reads no language";
    EXPECT_EQ(config->GetRegionEntry(1)->GetDefaultLanguage(), 6);

    EXPECT_EQ(Offered(2), (V{0})) << "a count the block cannot hold changes nothing";
    EXPECT_EQ(config->GetRegionEntry(2)->GetDefaultLanguage(), 0);

    EXPECT_EQ(config->GetRegionEntry(3)->GetDefaultLanguage(), 7) << "the record after them reads in step";
    EXPECT_EQ(config->GetRegionEntry(3)->GetVoiceLanguage(0), 11);
}

// Whatever the bytes, a read ends with four regions whose languages stay inside the
// table, so choosing a language from them is safe.
TEST_F(cConfigDataTest, TruncatedOrFlippedDataLeavesFourUsableRegions) {
    const auto good = ConfigFile(1, 2, [](DataFileWriter& w) {
        RegionRecord(w, 2, 3, {1, 0, 1}, {0, 0, 2});
        RegionRecord(w, 3, 4, {1, 0, 0, 1}, {0, 0, 0, 3});
    });
    auto check = [&](const std::vector<uint8_t>& bytes) {
        // The result is ignored on purpose, since damaged data may be accepted or refused. What
        // counts is the state left behind.
        ReadConfig(bytes);
        if (!config) return;  // not even a file
        // A failed assertion in here leaves just this lambda, so the loops carry on with the next
        // damaged copy.
        ASSERT_EQ(config->GetNumRegions(), 4);
        for (int r = 0; r < 4; ++r) {
            ASSERT_NE(config->GetRegionEntry(r), nullptr);
            for (int l = 0; l < 15; ++l) {
                const int voice = config->GetRegionEntry(r)->GetVoiceLanguage(l);
                ASSERT_TRUE(voice >= 0 && voice < 15) << voice;
            }
        }
        // German may have been lost from the offer through the damage. The choice then falls back,
        // and whatever it ends on must still lie within the table.
        cLanguage::SetLanguage(cLanguage::kGerman);
        ASSERT_TRUE(cLanguage::s_textLanguage >= 0 && cLanguage::s_textLanguage < 15);
        ASSERT_TRUE(cLanguage::s_voiceLanguage >= 0 && cLanguage::s_voiceLanguage < 15);
    };
    // Fields are words but for the flags (the first record's lie at 52 to 54).
    for (size_t n = 0; n < good.size(); n += n >= 52 && n < 56 ? 1 : 4) {
        SCOPED_TRACE(testing::Message() << "cut to " << n);
        check(std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(n)));
    }
    // In every word the top bit (counts turn negative, ends and versions huge) and
    // a bit of the bottom byte (small changes), a different one from word to word.
    for (size_t i = 8; i + 4 <= good.size(); i += 4) {
        // With the highest byte first, byte i holds the top bit and byte i + 3 the lowest bits.
        // For i = 8 the second flip is bit 8 / 4 % 8 = 2, a change of 4; for i = 12 it is bit 3, a
        // change of 8.
        const std::pair<size_t, unsigned int> flips[2] = {{i, 7u}, {i + 3, static_cast<unsigned int>(i / 4 % 8)}};
        for (const auto& [at, bit] : flips) {
            SCOPED_TRACE(testing::Message() << "byte " << at << " bit " << bit);
            // Each flip starts from the good bytes again, so exactly one bit is wrong at a time.
            std::vector<uint8_t> bytes = good;
            bytes[at] = static_cast<uint8_t>(bytes[at] ^ (1u << bit));
            check(bytes);
        }
    }
}

TEST_F(cConfigDataTest, ARegionBlockOfAnotherVersionOrTooShortFails) {
    disc.Write("r.dat", [] {
        DataFileWriter w;
        RegionRecord(w, 3, 1, {1}, {0}, 2);
        // The block ends straight after the default language. That 3 could be read, but the region
        // keeps its 0 because the record fails as a whole.
        w.Object(kRegionId).Begin(1).S32(3).End();  // no room for the count
        w.U32(0xABCD0123u);
        return w.Finish();
    }());
    cFile file;
    ASSERT_TRUE(file.Open("r.dat"));
    uint32_t id = 0;
    for (int i = 0; i < 2; ++i) {
        // A region's Read starts at its block, so the id in front has to be taken off first.
        // Finding the second id here also proves that the first, refused block was stepped over to
        // its end.
        unsigned char b[4];
        ASSERT_EQ(file.Read(b, 4), 4u);
        id = static_cast<uint32_t>(b[0] << 24 | b[1] << 16 | b[2] << 8 | b[3]);
        ASSERT_EQ(id, kRegionId);
        cConfigRegion region(nullptr);
        EXPECT_FALSE(region.Read(file, &pool)) << i;
        EXPECT_EQ(region.GetDefaultLanguage(), 0) << i;
    }
    unsigned char b[4];
    ASSERT_EQ(file.Read(b, 4), 4u);
    EXPECT_EQ(b[0], 0xAB);
    EXPECT_EQ(b[3], 0x23);
}

TEST_F(cConfigDataTest, CopiesAreDeepAndCarryTheTitles) {
    Config(cConfigBase::kRegionNorthAmerica);
    Offer(1, {0, 7}, cLanguage::kSwedish)->SetVoiceLanguage(7, cLanguage::kDanish);
    config->GetRegionEntry(1)->SetTitle(L"Title NA");
    // A pool of its own for the copy, so that the byte count at the end covers the copy alone.
    cDynamicMemPool other{"cLanguageTestCopy", 1u << 14, 0, 1.0f};
    cBase* copied = config->Copy(&other, nullptr);
    ASSERT_NE(copied, nullptr);
    cConfigBase* copy = dcast<cConfigBase*>(copied);
    ASSERT_NE(copy, nullptr);
    // Copying has a side effect: the new object becomes the current configuration, although the
    // original is still alive.
    EXPECT_EQ(cConfigBase::s_pInstance, copy) << "the newest configuration";
    EXPECT_EQ(copy->GetRegion(), 1);
    ASSERT_EQ(copy->GetNumRegions(), 4);
    cConfigRegion* r = copy->GetRegionEntry(1);
    EXPECT_NE(r, config->GetRegionEntry(1));
    // The copied entry must point to the copy; still naming the original would leave it with a
    // dangling owner once that is deleted.
    EXPECT_EQ(r->GetOwner(), copy);
    EXPECT_EQ(r->GetDefaultLanguage(), 7);
    EXPECT_TRUE(r->IsOffered(7));
    EXPECT_FALSE(r->IsOffered(1));
    EXPECT_EQ(r->GetVoiceLanguage(7), 6);
    EXPECT_STREQ(r->GetTitle().Get(), L"Title NA");
    // Changing the original after the copy was made shows whether the two share a table.
    config->GetRegionEntry(1)->SetOffered(1, true);
    EXPECT_FALSE(r->IsOffered(1)) << "not shared";
    // The copy must go before its pool does, and before TearDown, which expects no instance to
    // remain.
    delete copy;
    EXPECT_EQ(other.GetAllocator()->GetUsedSize(), 0u);
}

}  // namespace
