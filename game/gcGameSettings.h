// The game settings: what a player profile and a saved game hold, read from the
// game's data, and the run-time profiles, one per player slot. The game embeds one.
#pragma once
#include "core/cArray.h"
#include "core/cBase.h"
#include "core/cBaseArray.h"
#include "core/cHandle.h"

class gcProfile;
class gcStringSet;
class gcTableTemplate;

class gcGameSettings : public cBase {
    cDECLARE_TYPE(gcGameSettings)

    explicit gcGameSettings(cBase* owner);
    ~gcGameSettings() override;
    void AssignCopy(const cBase* source) override;
    // The settings' own block inside the game's; stepped over by its end for now.
    bool Read(cFile& file, cMemPool* pool) override;
    void VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                         unsigned int options) override;

    // The current game's settings; null without a game.
    static gcGameSettings* Get();
    // Null outside the profile array.
    gcProfile* GetProfile(int i) const;
    int GetNumProfiles() const { return m_profiles.GetSize(); }
    // A pending capture (0x1) or restore (0x2) request dies with the map; 0x4 and 0x8
    // survive.
    void OnMapEnded() { m_nCaptureFlags &= ~0x3u; }
    unsigned int GetCaptureFlags() const { return m_nCaptureFlags; }
    void SetCaptureFlags(unsigned int flags) { m_nCaptureFlags = flags; }

    // Sets of profile texts: an enumeration names the texts, each with a default.
    cBaseArrayT<gcStringSet> m_profileStringSets;
    // The tables whose copies live in every profile.
    cArray<cHandleT<gcTableTemplate>> m_profileTables;
    cBaseArrayT<gcStringSet> m_saveGameStringSets;
    cArray<cHandleT<gcTableTemplate>> m_saveGameTables;
    // Profile i belongs to player slot i; owned.
    cBaseArrayT<gcProfile> m_profiles;

private:
    unsigned int m_nCaptureFlags = 0;
};
