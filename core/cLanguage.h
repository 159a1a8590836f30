// Languages: the fifteen the game knows, their names and the short names that
// name localised folders, the current text and voice languages chosen from the
// command line, the console setting and the region's offer, and the list of
// offered languages for interface lists.
#pragma once
#include "core/cListSubscriber.h"

class cStr;

class cLanguage {
public:
    // Stored as 32 bits; data may hold values outside the table.
    enum cLanguages : int {
        kEnglish = 0,
        kSpanish,
        kFrench,
        kGerman,
        kDutch,
        kItalian,
        kDanish,
        kSwedish,
        kJapanese,
        kChinese,
        kKorean,
        kRussian,
        kNorwegian,
        kFinnish,
        kPortuguese,
        kNumLanguages
    };

    // The kinds of list a subscriber can follow.
    enum gcSubscription {
        kTextLanguages = 0,  // the languages the current region offers for text
    };

    // Picks the text language: the console's setting, or the command line's
    // "language" when it names one; then SetLanguage. Always true.
    static bool Initialize();
    static void Uninitialize();

    // Values above 14 are ignored; a language the region does not offer becomes
    // the region's default. The voice language follows. Subscribers are not told.
    static void SetLanguage(cLanguages language);
    // Matches the English names, ignoring case.
    static bool GetLanguage(const char* name, cLanguages* out);

    // "???" for a value outside the table.
    static const char* GetLanguageName(int language);
    static const char* GetLanguageShortName(int language);
    static const wchar_t* GetLanguageNameLocalized(int language);

    // The current region's offer; false without a configuration.
    static bool IsTextLanguageSupported(cLanguages language);
    // The voice spoken with a text language in the current region; English without
    // a configuration or for a stored value outside the table.
    static cLanguages GetSupportedVoiceLanguage(cLanguages language);
    static cLanguages GetCurrentSupportedVoiceLanguage();
    // The region's default when offered, else its first offered language, else English.
    static cLanguages GetDefaultLanguage();
    // The console's language setting as one of ours (not checked against the region).
    static cLanguages GetSystemLanguage();

    // Kind 0 appends the subscriber and reports each offered language to it in
    // value order; a subscriber already in a ring is refused and told nothing.
    static void Subscribe(gcSubscription kind, cListSubscriber* subscriber);
    static void Unsubscribe(gcSubscription kind, cListSubscriber* subscriber);

    // Offered languages as list items: the language's value as a float, its bits
    // in the pointer. Null for an index outside the offer.
    static void* GetLanguageId(int index);
    // The item's position among the offered languages, -1 when not offered.
    static int GetLanguageIndex(void* item);

    // The language's folder under the data directory when the file is there
    // ("%s/%s/%s/%s"), else the plain one ("%s/%s/%s"); true when either exists.
    // `language` gets the language whose folder held the file; it and the platform
    // and generation outputs are -1 otherwise (always, for the last two, here).
    static bool FindPlatformLanguageFile(const char* directory, const char* file, cStr* path, bool voice,
                                         int* language, int* platform, int* generation);

    static cLanguages s_textLanguage;
    static cLanguages s_voiceLanguage;
    // The ring of subscribers to the offered text languages.
    static cListSubscriber* s_pSubscribers;
};

// Follows the offered text languages for an interface list; read-only.
class cLanguageSubscriber : public cListSubscriber {
    cDECLARE_TYPE(cLanguageSubscriber)

    explicit cLanguageSubscriber(cBase* owner) : cListSubscriber(owner) {}
    ~cLanguageSubscriber() override;

    // A version-1 block holding the list subscriber's block.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void Attach() override;
    void Detach() override;
    int GetIndex(void* item) const override;
    void* GetItem(int row) const override;
    void SetItem(int, void*) override {}
};
