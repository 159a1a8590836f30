// The language table, the choice of the current languages at start-up, the
// offered languages as list items, localised file lookup and the language
// subscriber. The region is asked again at every query, so the command line's
// "region" wins everywhere.
#include "core/cLanguage.h"

#include <cstdint>
#include <cstring>

#include "core/cCommandLine.h"
#include "core/cConfigBase.h"
#include "core/cFile.h"
#include "core/cFileSystem.h"
#include "core/cReadBlock.h"
#include "core/cStr.h"
#include "core/cString.h"
#include "sdk/sc.h"

namespace {

// One row of the table below. GetLanguage matches `name`, FindPlatformLanguageFile uses
// `shortName` as a directory in its path, and `localized` is wide text in the language itself.
struct cLanguageNames {
    const char* name;
    const char* shortName;
    const wchar_t* localized;
};

// Indexed directly by the language value, so the rows must stay in the order of the cLanguages
// values. A value added without its row would leave null names, which GetLanguage would pass to
// cStrCompare.
const cLanguageNames kNames[cLanguage::kNumLanguages] = {
    {"English", "eng", L"English"},        {"Spanish", "spa", L"Espa\u00F1ol"},
    {"French", "fre", L"Fran\u00E7ais"},   {"German", "ger", L"Deutsch"},
    {"Dutch", "dut", L"Nederlands"},       {"Italian", "ita", L"Italiano"},
    {"Danish", "dan", L"Dansk"},           {"Swedish", "swe", L"Svenska"},
    {"Japanese", "jap", L"\u65E5\u672C\u306E"}, {"Chinese", "chi", L"\u4E2D\u56FD\u7684"},
    {"Korean", "kor", L"\uD55C\uAD6D\uC758"}, {"Russian", "rus", L"\u0420\u0443\u0441\u0441\u043A\u0438\u0439"},
    {"Norwegian", "nor", L"Norsk"},        {"Finnish", "fin", L"Suomi"},
    {"Portuguese", "por", L"Portugu\u00EAs"},
};

bool Known(int language) { return language >= 0 && language < cLanguage::kNumLanguages; }

// List items carry the language's value as a float, its bits in the pointer.
void* ItemFromLanguage(int language) {
    // German, row 3, becomes 3.0f, whose bits are 0x40400000. Language 0 has all bits zero, so a
    // null pointer is a valid item that reads back as English.
    const float value = static_cast<float>(language);
    uint32_t bits;
    memcpy(&bits, &value, sizeof bits);
    return reinterpret_cast<void*>(static_cast<uintptr_t>(bits));
}

// The language an item names, truncated toward zero; -1 for anything that is not
// a finite float within the table (checked on the bits, so no float exception).
int LanguageFromItem(void* item) {
    const uint32_t bits = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(item));
    // An exponent of all ones marks infinities and NaNs.
    if ((bits & 0x7F800000u) == 0x7F800000u) return -1;
    float value;
    memcpy(&value, &bits, sizeof value);
    // Truncation comes after this test, so the lower bound is open at -1: -0.5 passes and becomes
    // 0, 3.7 becomes 3, and -1.0 is refused.
    if (!(value > -1.0f && value < static_cast<float>(cLanguage::kNumLanguages))) return -1;
    return static_cast<int>(value);
}

}  // namespace

// SetLanguage writes both current languages together; until it first runs, both are English.
cLanguage::cLanguages cLanguage::s_textLanguage = cLanguage::kEnglish;
cLanguage::cLanguages cLanguage::s_voiceLanguage = cLanguage::kEnglish;
cListSubscriber* cLanguage::s_pSubscribers = nullptr;

// --- Start-up and the current language --------------------------------------------------------

bool cLanguage::Initialize() {
    // The system's language is the fallback. GetLanguage writes its result only on a match, so an
    // unknown name on the command line leaves this value standing. SetLanguage then checks either
    // choice against the region.
    cLanguages language = GetSystemLanguage();
    cStr value;
    if (cGetCommandLineValue("language", &value)) GetLanguage(value, &language);
    SetLanguage(language);
    return true;
}

void cLanguage::Uninitialize() {}

void cLanguage::SetLanguage(cLanguages language) {
    // A value outside the table leaves both current languages as they were, while a known one that
    // the region does not offer is replaced by the default.
    if (!Known(language)) return;
    if (!IsTextLanguageSupported(language)) language = GetDefaultLanguage();
    s_textLanguage = language;
    // Derived from the language after any replacement, so the voice follows the text language
    // really in use and not the one asked for.
    s_voiceLanguage = GetSupportedVoiceLanguage(language);
}

// Matches the full English names, not the short ones. `out` is untouched when nothing matches and
// may be null for a mere test.
bool cLanguage::GetLanguage(const char* name, cLanguages* out) {
    if (!name) return false;
    for (int i = 0; i < kNumLanguages; ++i) {
        if (cStrCompare(name, kNames[i].name, true) == 0) {
            if (out) *out = static_cast<cLanguages>(i);
            return true;
        }
    }
    return false;
}

const char* cLanguage::GetLanguageName(int language) { return Known(language) ? kNames[language].name : "???"; }

const char* cLanguage::GetLanguageShortName(int language) {
    return Known(language) ? kNames[language].shortName : "???";
}

const wchar_t* cLanguage::GetLanguageNameLocalized(int language) {
    return Known(language) ? kNames[language].localized : L"???";
}

// --- The region's offer -----------------------------------------------------------------------

bool cLanguage::IsTextLanguageSupported(cLanguages language) {
    const cConfigRegion* region = cConfigBase::GetCurrentRegionConfig();
    // Without a region no language counts as supported, so SetLanguage ends up with English.
    return region && region->IsOffered(language);
}

cLanguage::cLanguages cLanguage::GetSupportedVoiceLanguage(cLanguages language) {
    const cConfigRegion* region = cConfigBase::GetCurrentRegionConfig();
    return region ? region->GetVoiceLanguage(language) : kEnglish;
}

cLanguage::cLanguages cLanguage::GetCurrentSupportedVoiceLanguage() {
    // Worked out anew from the text language, so it can differ from s_voiceLanguage if the region
    // has changed since SetLanguage.
    return GetSupportedVoiceLanguage(s_textLanguage);
}

cLanguage::cLanguages cLanguage::GetDefaultLanguage() {
    const cConfigRegion* region = cConfigBase::GetCurrentRegionConfig();
    if (!region) return kEnglish;
    // The region's own default counts only if it is also offered; otherwise the first offered
    // language in table order is taken. With Dutch as default but only Spanish and German offered,
    // the result is Spanish.
    if (region->IsOffered(region->GetDefaultLanguage())) return region->GetDefaultLanguage();
    for (int i = 0; i < kNumLanguages; ++i)
        if (region->IsOffered(i)) return static_cast<cLanguages>(i);
    return kEnglish;
}

cLanguage::cLanguages cLanguage::GetSystemLanguage() {
    // The cases return their language without asking the region; SetLanguage does that afterwards.
    // Both Chinese scripts share one language, and a system language with no case takes the
    // region's default.
    switch (SCGetLanguage()) {
        case SC_LANG_JAPANESE: return kJapanese;
        case SC_LANG_ENGLISH: return kEnglish;
        case SC_LANG_GERMAN: return kGerman;
        case SC_LANG_FRENCH: return kFrench;
        case SC_LANG_SPANISH: return kSpanish;
        case SC_LANG_ITALIAN: return kItalian;
        case SC_LANG_DUTCH: return kDutch;
        case SC_LANG_SIMP_CHINESE:
        case SC_LANG_TRAD_CHINESE: return kChinese;
        case SC_LANG_KOREAN: return kKorean;
        default: return GetDefaultLanguage();
    }
}

// --- Subscriptions and list items ---------------------------------------------------------------

void cLanguage::Subscribe(gcSubscription kind, cListSubscriber* subscriber) {
    if (kind != kTextLanguages) return;
    // A subscriber that Link refuses gets no items. One that is linked is told at once of each
    // offered language, in the same order as the rows of GetLanguageId.
    if (!cListSubscriber::Link(s_pSubscribers, subscriber)) return;
    for (int i = 0; i < kNumLanguages; ++i)
        if (IsTextLanguageSupported(static_cast<cLanguages>(i))) subscriber->OnAdded(ItemFromLanguage(i));
}

void cLanguage::Unsubscribe(gcSubscription kind, cListSubscriber* subscriber) {
    if (kind == kTextLanguages) cListSubscriber::Unlink(s_pSubscribers, subscriber);
}

void* cLanguage::GetLanguageId(int index) {
    if (index < 0) return nullptr;
    const cConfigRegion* region = cConfigBase::GetCurrentRegionConfig();
    if (!region) return nullptr;
    // Rows count offered languages only. If English, French and German (0, 2 and 3) are offered,
    // index 1 skips Spanish and gives French; an index of 3 runs out and gives null.
    for (int i = 0; i < kNumLanguages; ++i) {
        if (!region->IsOffered(i)) continue;
        if (index-- == 0) return ItemFromLanguage(i);
    }
    return nullptr;
}

int cLanguage::GetLanguageIndex(void* item) {
    const int language = LanguageFromItem(item);
    const cConfigRegion* region = cConfigBase::GetCurrentRegionConfig();
    if (language < 0 || !region || !region->IsOffered(language)) return -1;
    int index = 0;
    // The reverse of GetLanguageId: the row is the number of offered languages before this one. In
    // the same example German has two before it and gets row 2.
    for (int i = 0; i < language; ++i)
        if (region->IsOffered(i)) ++index;
    return index;
}

// --- Localised files ----------------------------------------------------------------------------

bool cLanguage::FindPlatformLanguageFile(const char* directory, const char* file, cStr* path, bool voice,
                                         int* language, int* platform, int* generation) {
    // The outputs are reset first, so they are defined on failure too. Only `language` can change
    // afterwards; platform and generation stay -1.
    if (language) *language = -1;
    if (platform) *platform = -1;
    if (generation) *generation = -1;
    cStr local;
    // Callers that only want to know whether the file exists may pass a null path.
    if (!path) path = &local;
    const cLanguages chosen = voice ? s_voiceLanguage : s_textLanguage;
    const char* dataDir = cFile::s_dataDir.Get();
    // The language's own folder is tried first: directory "text" and file "menu.dat" in German
    // give "text/ger/menu.dat" under the data directory.
    path->Set("%s/%s/%s/%s", dataDir, directory ? directory : "", GetLanguageShortName(chosen), file ? file : "");
    if (cFileSystem::Exists(*path)) {
        if (language) *language = chosen;
        return true;
    }
    // Next comes the file shared by all languages. `language` stays -1 here, which tells the
    // caller that no localised copy was found, and the path keeps this form even when the result
    // is false.
    path->Set("%s/%s/%s", dataDir, directory ? directory : "", file ? file : "");
    return cFileSystem::Exists(*path);
}

// --- cLanguageSubscriber ----------------------------------------------------------------------

cDEFINE_TYPE(cLanguageSubscriber, cListSubscriber, 239, "Language Subscriber", nullptr, nullptr, 4, 0);

// Takes the object off the subscriber list before its memory goes, so that the list keeps no
// pointer to it.
cLanguageSubscriber::~cLanguageSubscriber() { Detach(); }

bool cLanguageSubscriber::Read(cFile& file, cMemPool* pool) { return ReadWrapped(file, pool); }

void cLanguageSubscriber::AssignCopy(const cBase* source) {
    // A source for which the cast gives null is ignored and this object stays unchanged.
    if (const cLanguageSubscriber* other = dcast<const cLanguageSubscriber*>(source))
        cListSubscriber::operator=(*other);
}

void cLanguageSubscriber::Attach() {
    // The base is attached before subscribing because Subscribe calls OnAdded before it returns.
    // Detach undoes the two steps in reverse.
    cListSubscriber::Attach();
    cLanguage::Subscribe(cLanguage::kTextLanguages, this);
}

void cLanguageSubscriber::Detach() {
    cLanguage::Unsubscribe(cLanguage::kTextLanguages, this);
    cListSubscriber::Detach();
}

int cLanguageSubscriber::GetIndex(void* item) const { return cLanguage::GetLanguageIndex(item); }

void* cLanguageSubscriber::GetItem(int row) const { return cLanguage::GetLanguageId(row); }
