// The game settings: what a player profile and a saved game hold, read from the
// game's data, the run-time profiles (one per player slot), the list of profile
// files on the save device, and the buffers saves and captures are staged in. The
// game embeds one.
#pragma once
#include "core/cArray.h"
#include "core/cBase.h"
#include "core/cBaseArray.h"
#include "core/cEnumeration.h"
#include "core/cHandle.h"
#include "core/cSubHandle.h"
#include "game/gcSaveHeaders.h"

class cListSubscriber;
class gcBackgroundSave;
class gcFloatSet;
class gcProfile;
class gcString;
class gcStringSet;
class gcStringTable;
class gcTableTemplate;

class gcGameSettings : public cBase {
    cDECLARE_TYPE(gcGameSettings)

    using gcEnumEntry = cHandlePairT<cEnumeration, cSubHandleT<cEnumerationEntry>>;
    using gcTitle = cHandlePairT<gcStringTable, cSubHandleT<gcString>>;

    enum eFileType : int { kFileProfile = 0, kFileSaveGame = 1 };
    enum gcSubscription : int { kSubscriptionList = 0 };
    enum {
        kVersion = 11,
        kMinVersion = 4,
        kListSize = 100,          // headers of the profile list
        kNumHeaderValues = 3,
        kNumRegionTitles = 4,
        kMaxProfileId = 99,       // two digits in a file name
        kMaxSaveId = 99999,       // five digits
        kFileNameSize = 16,
        kMaxProfileSize = 0x8000, // the check-value scratch
        kMinSaveBufferSize = 100 * gcSaveGameHeader::kSize,  // a save-game listing's headers
        // Counts read from data are held to these: a profile per list entry at most,
        // no more save-game slots than a listing can show, and a few capture buffers.
        kMaxProfiles = kListSize,
        kMaxSaveGames = 100,
        kMaxCaptureBuffers = 16,
    };

    explicit gcGameSettings(cBase* owner);
    ~gcGameSettings() override;
    // Every field, owning arrays deeply; the copy has no subscribers.
    void AssignCopy(const cBase* source) override;
    // The settings' own block, versions 4 to 11; another version is skipped and the
    // settings stay unloaded (no profiles, no capture buffers). Then Reset.
    bool Read(cFile& file, cMemPool* pool) override;
    // Sizes the buffers and the list, resets the sets and the profiles, and gives the
    // regions their titles.
    void Reset(cMemPool* pool, bool) override;
    void VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                         unsigned int options) override;

    // The current game's settings; null without a game.
    static gcGameSettings* Get();
    // Null outside the profile array.
    gcProfile* GetProfile(int i) const;
    int GetProfileIndex(const gcProfile* profile) const;
    int GetNumProfiles() const { return m_profiles.GetSize(); }

    // --- Names and sizes -------------------------------------------------------------------
    // Eight digits: the kind, the profile number in two and the save id in five (zeros
    // for a profile). False, and the output untouched, for another kind or a number
    // that would not fit its digits.
    static bool GetFilename(char* out, int type, int profile, int save);
    // The kind ("0" for profiles), or the kind and the profile number (that profile's
    // saved games).
    static bool GetSearchPrefix(char* out, int type, int profile);
    // From the game configuration: game plus map capture size; the profile size held
    // to the check-value scratch.
    static int GetCaptureSize();
    static int GetProfileSize();
    // The larger of the two, and never less than a save-game listing needs.
    static int GetSaveBufferSize();
    // The id every save file carries (the configuration's).
    static uint32_t GetSaveId();
    unsigned char* GetSaveBuffer() { return m_saveBuffer.GetSize() ? &m_saveBuffer[0] : nullptr; }
    int GetSaveBufferBytes() const { return m_saveBuffer.GetSize(); }

    void SetNumSaveGames(int n);
    int GetNumSaveGames() const { return m_nSaveGamesPerProfile; }
    void SetNumCaptureBuffers(int n);
    int GetNumCaptureBuffers() const { return m_captureBuffers.GetSize(); }
    // The buffer's bytes (capture size of them), null outside the buffers.
    unsigned char* GetCaptureBuffer(int i);
    bool IsCaptureAvailable(int i) const;
    void SetCaptureAvailable(int i, bool available);
    int GetCaptureBufferSize() const { return m_captureBuffers.GetSize() ? m_captureBuffers[0].GetSize() : 0; }

    // Creates missing profiles, resets each and names it "Profile%i" (index + 1).
    void ResetProfiles(bool notify);
    int ProfileCheckFreeSpace(int slot, int profile) const;
    int SaveGameCheckFreeSpace(int slot, int profile, int save) const;
    int SaveGameGetSize() const;
    // Memory-card operations 9 and 10.
    void DeleteList(int slot);
    void Format();

    // The game events "OnProfileReset" and "OnProfileLoaded" with the profile's index.
    static void OnProfileReset(gcProfile* profile);
    static void OnProfileLoaded(gcProfile* profile);

    // --- The profile list --------------------------------------------------------------------
    // Memory-card operation 4: every profile file's header into the list.
    void ProfileList(int slot);
    // Memory-card operation 3 on the profile file of the id.
    void ProfileDelete(int slot, int id, bool flag);
    // Zeroes the listed headers and the count; subscribers are not told.
    void ProfileListClear();
    int ProfileFind(int id) const;
    bool ProfileExists(int id) const { return ProfileFind(id) >= 0; }
    // Over all 100 positions, listed or not.
    int ProfileGetId(int i) const;
    const gcProfileHeader* ProfileGetHeader(int i) const;
    bool ProfileIsCorrupt(int i) const;
    float ProfileHeaderValue(int i, int k) const;
    int ProfileHeaderTimePlayed(int i) const;
    int GetNumListedProfiles() const { return m_nListedProfiles; }
    int GetNewestListedProfile() const { return m_nNewestProfile; }
    // The subscriber joins the ring and alone hears an add per listed profile.
    void Subscribe(int subscription, cListSubscriber* subscriber);
    void Unsubscribe(int subscription, cListSubscriber* subscriber);

    // Memory-card operation 8. The file is named by the id of the profile at that
    // index when it has one, else by the argument.
    void SaveGameDelete(int slot, int profile, int id, bool flag);

    // The profile values copied into every profile and save-game header.
    const gcEnumEntry& GetProfileHeaderValue(int k) const { return m_profileHeaderValues[k]; }
    const gcEnumEntry& GetSaveGameHeaderValue(int k) const { return m_saveGameHeaderValues[k]; }
    void SetProfileHeaderValue(int k, const gcEnumEntry& e) { m_profileHeaderValues[k] = e; }
    void SetSaveGameHeaderValue(int k, const gcEnumEntry& e) { m_saveGameHeaderValues[k] = e; }
    const gcTitle& GetRegionTitle(int region) const { return m_regionTitles[region]; }
    void SetRegionTitle(int region, const gcTitle& title) { m_regionTitles[region] = title; }

    // --- Capture and restore of the running game ---------------------------------------------
    // Requests, carried out by HandleSaveGame: a capture needs a game, a map and a
    // buffer of that index; a restore a buffer that holds a capture.
    void Capture(int index);
    void Restore(int index);
    // Once a frame from the map's pre-update: false while a restore is pending or was
    // just done (that frame is not drawn).
    bool HandleSaveGame();
    bool IsCaptureRestoring() const;
    // Region states of the current map: all for a negative group, else one set's (or
    // the group's for a negative set).
    void CaptureClear(int group, int set);

    // A pending capture (0x1) or restore (0x2) request dies with the map; 0x4 and 0x8
    // survive.
    void OnMapEnded() { m_nCaptureFlags &= ~0x3u; }
    unsigned int GetCaptureFlags() const { return m_nCaptureFlags; }
    void SetCaptureFlags(unsigned int flags) { m_nCaptureFlags = flags; }
    int GetCaptureIndex() const { return m_nCaptureIndex; }

    // Puts the memory-card completions of profiles, lists and saved games in place.
    static void InstallCompletions();

    // What profiles hold: sets of numbers and texts named by enumerations, and tables.
    cBaseArrayT<gcFloatSet> m_profileFloatSets;
    cBaseArrayT<gcStringSet> m_profileStringSets;
    cArray<cHandleT<gcTableTemplate>> m_profileTables;
    cBaseArrayT<gcFloatSet> m_saveGameFloatSets;
    cBaseArrayT<gcStringSet> m_saveGameStringSets;
    cArray<cHandleT<gcTableTemplate>> m_saveGameTables;
    // Profile i belongs to player slot i; owned.
    cBaseArrayT<gcProfile> m_profiles;

private:
    // The bodies of the two requests.
    void Capture();
    void Restore();
    static void OnProfileListComplete(gcBackgroundSave& save);
    static void OnProfileDeleteComplete(gcBackgroundSave& save);
    static void OnSaveGameDeleteComplete(gcBackgroundSave& save);
    // Profiles and capture buffers go: what an unreadable block leaves.
    void Unload();

    unsigned int m_nCaptureFlags = 0;
    int m_nListedProfiles = 0;
    int m_nNewestProfile = -1;
    cArray<gcProfileHeader> m_profileList;
    gcEnumEntry m_profileHeaderValues[kNumHeaderValues];
    gcEnumEntry m_saveGameHeaderValues[kNumHeaderValues];
    int m_nSaveGamesPerProfile = 0;
    cArray<unsigned char> m_saveBuffer;
    cArray<bool> m_captureAvailable;
    cArray<cArray<unsigned char>> m_captureBuffers;
    int m_nCaptureIndex = -1;
    // Each request keeps its own buffer, so that a capture and a restore asked for in
    // one frame do not take each other's.
    int m_nCaptureRequestIndex = -1;
    int m_nRestoreRequestIndex = -1;
    gcTitle m_regionTitles[kNumRegionTitles];
    cListSubscriber* m_pProfileSubscribers = nullptr;
};
