// The core configuration and its regions: reading, copying, and the region the
// command line or the data chooses.
#include "core/cConfigBase.h"

#include <cwchar>

#include "core/cCommandLine.h"
#include "core/cReadBlock.h"
#include "core/cStr.h"
#include "core/cString.h"

cDEFINE_TYPE(cConfigRegion, cBase, 3603813742u, "Core Config Region", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(cConfigBase, cBase, 650, "Core Config", nullptr, nullptr, 4, 0);

cConfigBase* cConfigBase::s_pInstance = nullptr;

namespace {

constexpr int kLanguages = cLanguage::kNumLanguages;
// One offered flag (1 byte) and one voice language (4 bytes) per stored language.
constexpr unsigned int kBytesPerLanguage = 5;

const char* const kRegionShortNames[cConfigBase::kNumRegions] = {"ww", "na", "eu", "jp"};

bool InTable(int language) { return language >= 0 && language < kLanguages; }

}  // namespace

// --- cConfigRegion -------------------------------------------------------------------------

cConfigRegion::cConfigRegion(cBase* owner) : cBase(owner) {
    m_offered[cLanguage::kEnglish] = true;
    SetTitle(L"Game Title");
}

bool cConfigRegion::Read(cFile& file, cMemPool*) {
    cReadBlock block(file, 1);
    if (block.GetVersion() != 1) {
        block.Skip();
        return false;
    }
    // Read into copies: a block that turns out unusable changes nothing.
    cLanguage::cLanguages defaultLanguage = m_defaultLanguage;
    bool offered[kLanguages];
    cLanguage::cLanguages voice[kLanguages];
    for (int i = 0; i < kLanguages; ++i) {
        offered[i] = m_offered[i];
        voice[i] = m_voice[i];
    }

    // The default language and the count are always there.
    if (block.GetBytesLeft() < 8) {
        block.MarkDamaged();
        return false;
    }
    block.ReadEnum(defaultLanguage);
    int count = 0;
    block.Read(count);
    if (count < 0) count = 0;
    // The count is data: it must fit what is left of the block, and only the
    // languages the table knows are kept; the rest is stepped over.
    if (!block.AcceptCount(count, kBytesPerLanguage)) return false;
    const int kept = count < kLanguages ? count : kLanguages;
    const unsigned int extra = static_cast<unsigned int>(count - kept);
    block.Read(kept, offered);
    block.SkipBytes(extra);
    for (int i = 0; i < kept; ++i) block.ReadEnum(voice[i]);
    block.SkipBytes(extra * 4);
    if (block.IsDamaged()) return false;

    m_defaultLanguage = defaultLanguage;
    for (int i = 0; i < kLanguages; ++i) {
        m_offered[i] = offered[i];
        m_voice[i] = voice[i];
    }
    return true;
}

void cConfigRegion::AssignCopy(const cBase* source) {
    const cConfigRegion* other = dcast<const cConfigRegion*>(source);
    if (!other || other == this) return;
    m_defaultLanguage = other->m_defaultLanguage;
    for (int i = 0; i < kLanguages; ++i) {
        m_offered[i] = other->m_offered[i];
        m_voice[i] = other->m_voice[i];
    }
    m_title = other->m_title;
}

bool cConfigRegion::IsOffered(int language) const { return InTable(language) && m_offered[language]; }

void cConfigRegion::SetOffered(int language, bool offered) {
    if (InTable(language)) m_offered[language] = offered;
}

cLanguage::cLanguages cConfigRegion::GetVoiceLanguage(int language) const {
    if (!InTable(language)) return cLanguage::kEnglish;
    const cLanguage::cLanguages voice = m_voice[language];
    return InTable(voice) ? voice : cLanguage::kEnglish;
}

void cConfigRegion::SetVoiceLanguage(int language, cLanguage::cLanguages voice) {
    if (InTable(language)) m_voice[language] = voice;
}

void cConfigRegion::SetTitle(const wchar_t* title) {
    m_title.SetText(title ? title : L"", title ? static_cast<int>(wcslen(title)) : 0);
}

// --- cConfigBase ---------------------------------------------------------------------------

cConfigBase::cConfigBase(cBase* owner) : cBase(owner), m_regions(this) { s_pInstance = this; }

cConfigBase::~cConfigBase() {
    if (s_pInstance == this) s_pInstance = nullptr;
}

bool cConfigBase::Read(cFile& file, cMemPool* pool) {
    bool sound;
    {
        cReadBlock block(file, 4);
        if (block.GetVersion() != 4) {
            block.Skip();
            return false;
        }
        block.ReadEnum(m_region);
        m_regions.Read(block);
        sound = !block.IsDamaged();
    }
    // Entries the data left out (or held as another class) are made here.
    Reset(pool, false);
    return sound;
}

void cConfigBase::Reset(cMemPool* pool, bool) {
    m_regions.SetSize(kNumRegions);
    for (int i = 0; i < m_regions.GetSize(); ++i) {
        if (!m_regions[i]) m_regions.Set(i, static_cast<cConfigRegion*>(cConfigRegion::New(pool, this)));
    }
    m_regions.Reset(pool);
}

void cConfigBase::AssignCopy(const cBase* source) {
    const cConfigBase* other = dcast<const cConfigBase*>(source);
    if (!other || other == this) return;
    m_region = other->m_region;
    m_regions = other->m_regions;
}

cConfigRegion* cConfigBase::GetRegionEntry(int region) const {
    if (region < 0 || region >= m_regions.GetSize()) return nullptr;
    return m_regions.Get(region);
}

cConfigBase::cRegion cConfigBase::GetCurrentRegion() {
    cStr value;
    if (cGetCommandLineValue("region", &value)) return GetRegionFromShortName(value);
    return s_pInstance ? s_pInstance->m_region : kRegionWorldwide;
}

cConfigBase::cRegion cConfigBase::GetRegionFromShortName(const char* name) {
    if (name) {
        for (int i = 0; i < kNumRegions; ++i)
            if (cStrCompare(name, kRegionShortNames[i], true) == 0) return static_cast<cRegion>(i);
    }
    return kRegionWorldwide;
}

const char* cConfigBase::GetRegionShortName(int region) {
    return region >= 0 && region < kNumRegions ? kRegionShortNames[region] : nullptr;
}

cConfigRegion* cConfigBase::GetCurrentRegionConfig() { return GetRegionConfig(GetCurrentRegion()); }

cConfigRegion* cConfigBase::GetRegionConfig(cRegion region) {
    // The configured region is data, so it may name an entry that does not exist.
    return s_pInstance ? s_pInstance->GetRegionEntry(region) : nullptr;
}
