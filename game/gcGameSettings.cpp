// The game settings: their data block, the reset that sizes the profiles' buffers,
// file names and sizes, and the profile array.
#include "game/gcGameSettings.h"

#include <cstdio>
#include <cstring>

#include "core/cConfigBase.h"
#include "core/cListSubscriber.h"
#include "core/cReadBlock.h"
#include "core/cReferenceVisitor.h"
#include "game/gcBackgroundSave.h"
#include "game/gcConfiguration.h"
#include "game/gcGame.h"
#include "game/gcProfile.h"
#include "platform/eMemCard.h"
#include "script/gcEvent.h"
#include "script/gcNamedSet.h"
#include "script/gcStringSet.h"
#include "script/gcStringTable.h"
#include "script/gcTableTemplate.h"

cDEFINE_TYPE(gcGameSettings, cBase, 435, "Game Settings", nullptr, nullptr, 4, 0);

// The sets and the profile array get this object as their owner. The completions go into a table
// shared by the whole program, so constructing a second settings object just writes the same
// handlers again.
gcGameSettings::gcGameSettings(cBase* owner)
    : cBase(owner),
      m_profileFloatSets(this),
      m_profileStringSets(this),
      m_saveGameFloatSets(this),
      m_saveGameStringSets(this),
      m_profiles(this) {
    InstallCompletions();
}

gcGameSettings::~gcGameSettings() {
    // Lists shown by the interface must not keep pointing here.
    cListSubscriber::UnlinkAll(m_pProfileSubscribers);
}

// The settings are part of the game object, so they exist exactly as long as it does, and callers
// must expect null without a game.
gcGameSettings* gcGameSettings::Get() { return gcGame::s_pGame ? &gcGame::s_pGame->GetSettings() : nullptr; }

// Null can mean an index out of range or an entry whose profile could not be created.
gcProfile* gcGameSettings::GetProfile(int i) const {
    return i >= 0 && i < m_profiles.GetSize() ? m_profiles.Get(i) : nullptr;
}

int gcGameSettings::GetProfileIndex(const gcProfile* profile) const {
    return profile ? m_profiles.Find(profile) : -1;
}

// The table is indexed by the kind of request. Profile saves and loads and most save-game results
// go to gcProfile, while both deletions and the profile list come back to the settings.
void gcGameSettings::InstallCompletions() {
    gcBackgroundSave::gcCompletion* c = gcBackgroundSave::s_completions;
    c[gcBackgroundSave::kProfileSave] = &gcProfile::OnSaveComplete;
    c[gcBackgroundSave::kProfileLoad] = &gcProfile::OnLoadComplete;
    c[gcBackgroundSave::kProfileDelete] = &gcGameSettings::OnProfileDeleteComplete;
    c[gcBackgroundSave::kProfileList] = &gcGameSettings::OnProfileListComplete;
    c[gcBackgroundSave::kSaveGameSave] = &gcProfile::OnSaveGameSaveComplete;
    c[gcBackgroundSave::kSaveGameLoad] = &gcProfile::OnSaveGameLoadComplete;
    c[gcBackgroundSave::kSaveGameList] = &gcProfile::OnSaveGameListComplete;
    c[gcBackgroundSave::kSaveGameDelete] = &gcGameSettings::OnSaveGameDeleteComplete;
}

// --- The data block ----------------------------------------------------------------------------

namespace {

// An s32 count whose negative values mean none and whose excess is not taken.
int SettingsCount(cReadBlock& block, int most) {
    int n = 0;
    block.Read(n);
    // A count of -3 becomes 0 and one above `most` becomes `most`. Cutting it does not upset the
    // reading position, because the counts read this way are not followed by that many records.
    if (n < 0) return 0;
    return n > most ? most : n;
}

// n pairs of which the first `keep` land in `out`; the rest are read and dropped.
template <typename Pair>
void ReadPairs(cReadBlock& block, int n, Pair* out, int keep) {
    for (int i = 0; i < n && !block.IsDamaged(); ++i) {
        Pair skipped;
        // Surplus pairs must still be read so that the next field starts at the right place. With
        // n = 2 and keep = 1, the first pair lands in out[0] and the second in `skipped`.
        block.Read(i < keep ? out[i] : skipped);
    }
}

}  // namespace

// Fields are read in the fixed order of the block, and those that came with later versions are
// guarded by the version number. Damage is checked once at the end, and only an undamaged block
// goes on to Reset, which sizes the buffers.
bool gcGameSettings::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, kVersion);
    const unsigned int version = block.GetVersion();
    // A version outside the range is skipped as a whole before any member has been changed.
    if (version < kMinVersion || version > kVersion) {
        block.Skip();
        return false;
    }
    const int profiles = SettingsCount(block, kMaxProfiles);
    const int oldProfiles = m_profiles.GetSize();
    m_profiles.SetSize(profiles);
    // Only entries beyond the old size are looked at, so a second read keeps the profiles that
    // already exist.
    for (int i = oldProfiles; i < m_profiles.GetSize(); ++i)
        if (!m_profiles.Get(i)) m_profiles.Set(i, static_cast<gcProfile*>(gcProfile::New(pool, this)));
    // The profiles must exist by now, because SetNumSaveGames passes the number on to each of
    // them.
    SetNumSaveGames(SettingsCount(block, kMaxSaveGames));
    // Blocks before version 8 do not hold this count and get a single capture buffer.
    SetNumCaptureBuffers(version >= 8 ? SettingsCount(block, kMaxCaptureBuffers) : 1);
    m_profileFloatSets.Read(block);
    m_profileStringSets.Read(block);
    if (version >= 7) block.Read(m_profileTables);
    if (version >= 5) {
        m_saveGameFloatSets.Read(block);
        m_saveGameStringSets.Read(block);
    }
    if (version >= 7) block.Read(m_saveGameTables);

    int n = 0;
    // A pair is a reference record and a sub-handle: 8 bytes at the least.
    if (block.ReadCount(n, 8)) ReadPairs(block, n, m_profileHeaderValues, kNumHeaderValues);
    // The version is tested first so that ReadCount does not consume bytes of an older block,
    // which has no such list.
    if (version >= 9 && block.ReadCount(n, 8)) ReadPairs(block, n, m_saveGameHeaderValues, kNumHeaderValues);
    // The titles come in three layouts: two pairs up to version 9, of which the first is kept; a
    // fixed kNumRegionTitles pairs in version 10; and a counted list after that.
    if (version <= 9) {
        ReadPairs(block, 2, m_regionTitles, 1);
    } else if (version == 10) {
        ReadPairs(block, kNumRegionTitles, m_regionTitles, kNumRegionTitles);
    } else if (block.ReadCount(n, 8)) {
        ReadPairs(block, n, m_regionTitles, kNumRegionTitles);
    }
    // The counts read above may already have created profiles and capture buffers, so these are
    // dropped again before the failure is reported.
    if (block.IsDamaged()) {
        block.Skip();
        Unload();
        return false;
    }
    Reset(pool, false);
    return true;
}

// The buffers and their availability flags go together, since both are addressed by the same
// index.
void gcGameSettings::Unload() {
    m_profiles.RemoveAll();
    m_captureBuffers.RemoveAll();
    m_captureAvailable.RemoveAll();
}

// The second argument is ignored. The sizes come from gcConfig at the time of the call, so a
// changed configuration takes effect with the next reset.
void gcGameSettings::Reset(cMemPool* pool, bool) {
    const int capture = GetCaptureSize();
    for (int i = 0; i < m_captureBuffers.GetSize(); ++i) m_captureBuffers[i].SetSize(capture, 0);
    m_captureAvailable.SetSize(m_captureBuffers.GetSize(), false);
    // SaveGameCheckFreeSpace and SaveGameGetSize use the size of this buffer, so their answers
    // depend on this step having been done.
    m_saveBuffer.SetSize(GetSaveBufferSize(), 0);
    m_profileList.SetSize(kListSize, gcProfileHeader());
    m_profileFloatSets.Reset(pool);
    m_profileStringSets.Reset(pool);
    m_saveGameFloatSets.Reset(pool);
    m_saveGameStringSets.Reset(pool);
    ResetProfiles(false);
    for (int region = 0; region < kNumRegionTitles; ++region) {
        const gcString* title = m_regionTitles[region].GetSubObject(0);
        cConfigRegion* config = cConfigBase::GetRegionConfig(static_cast<cConfigBase::cRegion>(region));
        // A region without a title object or without a configuration keeps the title it has.
        if (title && config) config->SetTitle(title->Get());
    }
}

// Also fills gaps in the array: a missing profile is made in the pool that holds the settings and
// told its number of save games before it is reset. If that fails, the entry stays null and the
// loop goes on.
void gcGameSettings::ResetProfiles(bool notify) {
    cMemPool* pool = cMemPool::GetPoolFromPtr(this);
    for (int i = 0; i < m_profiles.GetSize(); ++i) {
        gcProfile* profile = m_profiles.Get(i);
        if (!profile) {
            profile = static_cast<gcProfile*>(gcProfile::New(pool, this));
            if (!profile) continue;
            m_profiles.Set(i, profile);
            profile->SetNumSaveGames(m_nSaveGamesPerProfile);
        }
        profile->Reset(notify);
        char name[24];
        // Names count from 1, so entry 0 becomes "Profile1". The longest possible name is 7
        // letters, 10 digits and the terminator, 18 characters in all, which fits.
        snprintf(name, sizeof name, "Profile%i", i + 1);
        profile->SetName(name);
    }
}

void gcGameSettings::SetNumSaveGames(int n) {
    if (n < 0) n = 0;
    for (int i = 0; i < m_profiles.GetSize(); ++i)
        if (gcProfile* profile = m_profiles.Get(i)) profile->SetNumSaveGames(n);
    // Kept for profiles that ResetProfiles creates later, which the loop above could not reach.
    m_nSaveGamesPerProfile = n;
}

void gcGameSettings::SetNumCaptureBuffers(int n) {
    if (n < 0) n = 0;
    // New buffers start out empty; Reset gives them their size. Until then GetCaptureBuffer
    // answers null for them.
    m_captureBuffers.SetSize(n, cArray<unsigned char>());
    m_captureAvailable.SetSize(m_captureBuffers.GetSize(), false);
}

unsigned char* gcGameSettings::GetCaptureBuffer(int i) {
    // The size is tested as well because the address of element 0 is taken below, and an empty
    // buffer has no such element. Buffers stay empty when the configured capture size is 0.
    if (i < 0 || i >= m_captureBuffers.GetSize() || !m_captureBuffers[i].GetSize()) return nullptr;
    return &m_captureBuffers[i][0];
}

bool gcGameSettings::IsCaptureAvailable(int i) const {
    // An index out of range reads as not available, and SetCaptureAvailable ignores it in the same
    // way.
    return i >= 0 && i < m_captureAvailable.GetSize() && m_captureAvailable[i];
}

void gcGameSettings::SetCaptureAvailable(int i, bool available) {
    if (i >= 0 && i < m_captureAvailable.GetSize()) m_captureAvailable[i] = available;
}

// --- Names and sizes ---------------------------------------------------------------------------

bool gcGameSettings::GetFilename(char* out, int type, int profile, int save) {
    // `out` must have room for kFileNameSize characters. When false is returned nothing has been
    // written to it.
    if (!out || profile < 0 || profile > kMaxProfileId) return false;
    if (type == kFileProfile) {
        snprintf(out, kFileNameSize, "%i%02i00000", type, profile);
        return true;
    }
    if (type == kFileSaveGame && save >= 0 && save <= kMaxSaveId) {
        // Zero padding gives each part a fixed place: profile 3 with save 12 yields the type
        // followed by "0300012". The profile's own file has "00000" in the save part and differs
        // by its type.
        snprintf(out, kFileNameSize, "%i%02i%05i", type, profile, save);
        return true;
    }
    return false;
}

// Builds the leading part of the names GetFilename makes. The type alone matches the files of all
// profiles, while save games are narrowed to one profile; thanks to the padding, "01" for profile
// 1 does not match profile 10.
bool gcGameSettings::GetSearchPrefix(char* out, int type, int profile) {
    if (!out) return false;
    if (type == kFileProfile) {
        snprintf(out, kFileNameSize, "%i", type);
        return true;
    }
    if (type == kFileSaveGame && profile >= 0 && profile <= kMaxProfileId) {
        snprintf(out, kFileNameSize, "%i%02i", type, profile);
        return true;
    }
    return false;
}

int gcGameSettings::GetCaptureSize() {
    const gcConfig* config = gcConfig::s_pInstance;
    if (!config) return 0;
    // Added in 64 bits because two large ints can overflow: 2,000,000,000 and 500,000,000 make
    // 2,500,000,000, which is then cut to the largest array size. A negative part counts as 0, so
    // -5 and 300 make 300.
    const long long size = static_cast<long long>(config->nGameCaptureSize > 0 ? config->nGameCaptureSize : 0) +
                           (config->nMapCaptureSize > 0 ? config->nMapCaptureSize : 0);
    return size > cArray<unsigned char>::kMaxSize ? cArray<unsigned char>::kMaxSize : static_cast<int>(size);
}

int gcGameSettings::GetProfileSize() {
    const gcConfig* config = gcConfig::s_pInstance;
    // Without a configuration a profile takes 0x1000, that is 4096 bytes. Configured values are
    // held between 0 and kMaxProfileSize.
    const int size = config ? config->nProfileSize : 0x1000;
    if (size < 0) return 0;
    return size > kMaxProfileSize ? kMaxProfileSize : size;
}

// The buffer must hold the larger of a profile and a capture, and is not made smaller than
// kMinSaveBufferSize. A profile of 4096 and a capture of 100000 ask for 100000, unless the minimum
// is higher still.
int gcGameSettings::GetSaveBufferSize() {
    int size = GetProfileSize();
    const int capture = GetCaptureSize();
    if (capture > size) size = capture;
    return size < kMinSaveBufferSize ? static_cast<int>(kMinSaveBufferSize) : size;
}

uint32_t gcGameSettings::GetSaveId() {
    return gcConfig::s_pInstance ? gcConfig::s_pInstance->GetSaveId() : 0;
}

int gcGameSettings::ProfileCheckFreeSpace(int slot, int profile) const {
    char name[kFileNameSize];
    // The 0 returned for a profile number without a valid name looks the same as no space being
    // required.
    if (!GetFilename(name, kFileProfile, profile, 0)) return 0;
    return eMemCard::GetRequiredFreeSpace(eMemCard::eSaveParams(slot, name, static_cast<uint32_t>(GetProfileSize())));
}

int gcGameSettings::SaveGameCheckFreeSpace(int slot, int profile, int save) const {
    char name[kFileNameSize];
    if (!GetFilename(name, kFileSaveGame, profile, save)) return 0;
    return eMemCard::GetRequiredFreeSpace(
        eMemCard::eSaveParams(slot, name, static_cast<uint32_t>(m_saveBuffer.GetSize())));
}

int gcGameSettings::SaveGameGetSize() const {
    // Each part goes through GetSaveSize separately, since a save game and its profile are two
    // files.
    return eMemCard::GetSaveSize(m_saveBuffer.GetSize()) + eMemCard::GetSaveSize(GetProfileSize());
}

void gcGameSettings::DeleteList(int slot) { gcBackgroundSave::Get()->RequestDeleteList(slot); }

void gcGameSettings::Format() { gcBackgroundSave::Get()->RequestFormat(); }

// --- Events ------------------------------------------------------------------------------------

namespace {
void ApplyProfileEvent(gcGame::gcGameEvent event, gcProfile* profile) {
    gcGame* game = gcGame::s_pGame;
    if (!game) return;
    const gcGameSettings& settings = game->GetSettings();
    gcEventParams params;
    // The script receives the profile's index as a float; a null profile arrives as -1. Without a
    // game there is nobody to tell and nothing happens.
    gcEventStackData stack(static_cast<float>(settings.GetProfileIndex(profile)));
    game->GetEvent(event).Apply(params, stack);
}
}  // namespace

void gcGameSettings::OnProfileReset(gcProfile* profile) { ApplyProfileEvent(gcGame::kOnProfileReset, profile); }

void gcGameSettings::OnProfileLoaded(gcProfile* profile) { ApplyProfileEvent(gcGame::kOnProfileLoaded, profile); }

// --- Copies and references ---------------------------------------------------------------------

void gcGameSettings::AssignCopy(const cBase* source) {
    const gcGameSettings* other = dcast<const gcGameSettings*>(source);
    // A source of another type, or this object itself, leaves everything unchanged.
    if (!other || other == this) return;
    m_profileFloatSets = other->m_profileFloatSets;
    m_profileStringSets = other->m_profileStringSets;
    m_profileTables = other->m_profileTables;
    m_saveGameFloatSets = other->m_saveGameFloatSets;
    m_saveGameStringSets = other->m_saveGameStringSets;
    m_saveGameTables = other->m_saveGameTables;
    m_nCaptureFlags = other->m_nCaptureFlags;
    m_nListedProfiles = other->m_nListedProfiles;
    m_nNewestProfile = other->m_nNewestProfile;
    m_profileList = other->m_profileList;
    for (int k = 0; k < kNumHeaderValues; ++k) {
        m_profileHeaderValues[k] = other->m_profileHeaderValues[k];
        m_saveGameHeaderValues[k] = other->m_saveGameHeaderValues[k];
    }
    m_nSaveGamesPerProfile = other->m_nSaveGamesPerProfile;
    m_profiles = other->m_profiles;
    m_saveBuffer = other->m_saveBuffer;
    m_captureAvailable = other->m_captureAvailable;
    m_captureBuffers = other->m_captureBuffers;
    m_nCaptureIndex = other->m_nCaptureIndex;
    m_nCaptureRequestIndex = other->m_nCaptureRequestIndex;
    m_nRestoreRequestIndex = other->m_nRestoreRequestIndex;
    for (int r = 0; r < kNumRegionTitles; ++r) m_regionTitles[r] = other->m_regionTitles[r];
    // The subscribers stay with the list they joined: a ring shared by two owners
    // would be unlinked by whichever goes first while the other still tells it.
}

void gcGameSettings::VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*),
                                     void* user, unsigned int options) {
    // The base class reports its references first, then the sets, tables, titles and profiles
    // follow. A new member that holds references needs a visit here too, or callers of this walk
    // will not learn of it.
    cBase::VisitReferences(mask, from, callback, user, options);
    const cBaseArray* sets[] = {&m_profileFloatSets, &m_profileStringSets, &m_saveGameFloatSets,
                                &m_saveGameStringSets};
    for (const cBaseArray* array : sets)
        for (int i = 0; i < array->GetSize(); ++i) cVisitReference(array->Get(i), mask, this, callback, user, options);
    const cArray<cHandleT<gcTableTemplate>>* tables[] = {&m_profileTables, &m_saveGameTables};
    for (const auto* list : tables)
        for (int i = 0; i < list->GetSize(); ++i) cVisitReference((*list)[i], mask, this, callback, user, options);
    for (const gcTitle& title : m_regionTitles)
        cVisitReference(title.GetHandle(), mask, this, callback, user, options);
    for (int i = 0; i < m_profiles.GetSize(); ++i)
        cVisitReference(m_profiles.Get(i), mask, this, callback, user, options);
}
