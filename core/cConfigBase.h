// The core configuration: the region the game ships for, and per region the text
// languages it offers, its default language and the voice spoken with each.
#pragma once
#include "core/cBase.h"
#include "core/cBaseArray.h"
#include "core/cLanguage.h"
#include "core/cStrW.h"

// One region's languages and the title shown for it.
class cConfigRegion : public cBase {
    cDECLARE_TYPE(cConfigRegion)

    // English only, as default and voice; the title "Game Title".
    explicit cConfigRegion(cBase* owner);

    // A block of version 1; another version is skipped and fails, and so does a
    // language count the block cannot hold (the region then keeps what it held).
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;

    // Language values come from data unchecked: these answer false or English for
    // a value outside the table.
    cLanguage::cLanguages GetDefaultLanguage() const { return m_defaultLanguage; }
    void SetDefaultLanguage(cLanguage::cLanguages language) { m_defaultLanguage = language; }
    bool IsOffered(int language) const;
    void SetOffered(int language, bool offered);
    cLanguage::cLanguages GetVoiceLanguage(int language) const;
    void SetVoiceLanguage(int language, cLanguage::cLanguages voice);
    const cStrW& GetTitle() const { return m_title; }
    void SetTitle(const wchar_t* title);

private:
    cLanguage::cLanguages m_defaultLanguage = cLanguage::kEnglish;
    bool m_offered[cLanguage::kNumLanguages] = {};
    cLanguage::cLanguages m_voice[cLanguage::kNumLanguages] = {};
    cStrW m_title;
};

class cConfigBase : public cBase {
    cDECLARE_TYPE(cConfigBase)

    enum cRegion : int {
        kRegionWorldwide = 0,  // "ww"
        kRegionNorthAmerica,   // "na"
        kRegionEurope,         // "eu"
        kRegionJapan,          // "jp"
        kNumRegions
    };

    // Region 0 and no entries; becomes the instance.
    explicit cConfigBase(cBase* owner);
    ~cConfigBase() override;

    // A block of version 4, then Reset. Another version skips the block, reads
    // nothing and fails.
    bool Read(cFile& file, cMemPool* pool) override;
    // Exactly four entries, the missing ones made in the pool, each then reset.
    void Reset(cMemPool* pool, bool) override;
    void AssignCopy(const cBase* source) override;

    cRegion GetRegion() const { return m_region; }
    void SetRegion(cRegion region) { m_region = region; }
    int GetNumRegions() const { return m_regions.GetSize(); }
    // Null outside the array.
    cConfigRegion* GetRegionEntry(int region) const;

    // The command line's "region" when given, else the instance's configured
    // region, else worldwide.
    static cRegion GetCurrentRegion();
    // Ignoring case; worldwide when no short name matches.
    static cRegion GetRegionFromShortName(const char* name);
    // Null for a value outside the four.
    static const char* GetRegionShortName(int region);
    // Null without a configuration or for a region it holds no entry for.
    static cConfigRegion* GetCurrentRegionConfig();
    static cConfigRegion* GetRegionConfig(cRegion region);

    // The most recently constructed configuration while it lives.
    static cConfigBase* s_pInstance;

private:
    cRegion m_region = kRegionWorldwide;
    cBaseArrayT<cConfigRegion> m_regions;
};
