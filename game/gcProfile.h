// A player's profile: the persistent record of one player slot: numbers, texts and
// copies of the game's data tables, each in two parts (the profile's own and the part
// that belongs to the saved game in progress), its file on the save device and the
// list of its saved games.
#pragma once
#include "core/cArray.h"
#include "core/cBaseArray.h"
#include "core/cEnumeration.h"
#include "core/cHandle.h"
#include "core/cNamed.h"
#include "core/cStrW.h"
#include "game/gcSaveHeaders.h"

class cInStream;
class cListSubscriber;
class cOutStream;
class gcBackgroundSave;
class gcGameSettings;
class gcStringValue;
class gcTableTemplate;

class gcProfile : public cNamed {
    cDECLARE_TYPE(gcProfile)

    using gcEnumEntry = cHandlePairT<cEnumeration, cSubHandleT<cEnumerationEntry>>;

    explicit gcProfile(cBase* owner);
    ~gcProfile() override;
    using cNamed::Read;
    using cNamed::Reset;
    // Every field, the table copies deeply.
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                         unsigned int options) override;

    // --- Numbers -------------------------------------------------------------------------
    // The value at the entry's position in the first profile float set whose
    // enumeration is the entry's, else the first such saved-game set; 0.0 when the
    // entry is not valid, no set matches or the position lies outside the set.
    float GetVariable(const gcEnumEntry& entry) const;
    // The same element; nothing where GetVariable answers 0.0 for want of one.
    void SetVariable(const gcEnumEntry& entry, float value);

    // Back to the data's defaults: rumble on for its controller, player 0's time
    // played 0, every set and table from the settings, an empty save-game list; then
    // "OnProfileReset" when asked; id -1 and check value 0 last.
    void Reset(bool notify);
    // Only the save-game numbers and texts, and player 0's time played.
    void ResetSaveGame();
    int GetControllerId() const;

    // --- The body --------------------------------------------------------------------------
    // Numbers, texts and tables, each as a count and its elements.
    void Write(cOutStream& out) const;
    // Applies what matches the current sets; counts stop at the first read the stream
    // refuses, and tables stop where the stored ones no longer match.
    void Read(cInStream& in);
    void WriteSaveGameVariables(cOutStream& out) const;
    void ReadSaveGameVariables(cInStream& in);
    // CRC-32 of the body written into a zeroed scratch of the profile size.
    uint32_t CalcCRC() const;
    bool IsDirty() const { return CalcCRC() != m_nCheck; }
    uint32_t GetCheck() const { return m_nCheck; }
    int GetProfileId() const { return m_nProfileId; }
    void SetProfileId(int id) { m_nProfileId = id; }

    // --- The save device ---------------------------------------------------------------------
    // Memory-card operations 1 and 2 on the profile file of the id.
    void Save(int slot, int id, bool overwrite, const gcStringValue* title, const gcStringValue* description);
    void Load(int slot, int id);

    // --- Saved games -------------------------------------------------------------------------
    void GetSaveGameHeader(gcSaveGameHeader& h, int id, bool capture) const;
    // Operations 5 to 7; a capture index of -1 is a saved game without a game state.
    void SaveGameSave(int slot, int id, int capture, bool overwrite, const gcStringValue* title,
                      const gcStringValue* description);
    void SaveGameLoad(int slot, int id, int capture);
    void SaveGameList(int slot);
    int SaveGameFind(int id) const;
    bool SaveGameExists(int id) const { return SaveGameFind(id) >= 0; }
    int SaveGameGetIndex(void* id) const;
    // Over all save-game slots, listed or not.
    int SaveGameGetId(int i) const;
    bool SaveGameIsCapture(int i) const;
    bool SaveGameIsCorrupt(int i) const;
    float SaveGameHeaderValue(int i, int k) const;
    int SaveGameHeaderTimePlayed(int i) const;
    int SaveGameMapIndex(int i) const;
    int SaveGameGetCount() const;
    const gcSaveGameHeader* GetSaveGameListHeader(int i) const;
    int GetNumListedSaveGames() const { return m_nListedSaveGames; }
    int GetNewestSaveGame() const { return m_nNewestSaveGame; }
    // Size of the save-game list (the settings' save games per profile).
    void SetNumSaveGames(int n);
    // Subscription 0: the save-game list.
    void Subscribe(int subscription, cListSubscriber* subscriber);
    void Unsubscribe(int subscription, cListSubscriber* subscriber);
    // Drops the listed entry with the id, telling the subscribers first.
    void RemoveSaveGame(int id);

    // Memory-card completions.
    static void OnSaveComplete(gcBackgroundSave& save);
    static void OnLoadComplete(gcBackgroundSave& save);
    static void OnSaveGameSaveComplete(gcBackgroundSave& save);
    static void OnSaveGameLoadComplete(gcBackgroundSave& save);
    static void OnSaveGameListComplete(gcBackgroundSave& save);

    // --- Tables ----------------------------------------------------------------------------
    // The copy of the table the handle names (same GUID), among the profile's tables,
    // then its saved-game tables; null for a handle that does not resolve.
    gcTableTemplate* FindTable(const cHandleT<gcTableTemplate>& table) const;
    // Both table lists follow the settings' lists (the owning settings, else the
    // current game's): a copy is kept when its GUID is the table's, made anew
    // otherwise, and assigned from the table; a table that does not resolve leaves
    // its position empty.
    void ResetTables();
    // The copy count (32 bits), then per copy a presence bit and its stream form.
    void WriteTables(cOutStream& out, bool saveGame = false) const;
    // Into the existing copies; false when the count, a presence bit or a copy's form
    // does not match (copies read before the mismatch keep what they read).
    bool ReadTables(cInStream& in, bool saveGame = false);
    int GetNumTables(bool saveGame = false) const { return Tables(saveGame).GetSize(); }
    gcTableTemplate* GetTable(int i, bool saveGame = false) const;

    // --- Texts -----------------------------------------------------------------------------
    // The text of the entry in the first string set of the settings (profile sets,
    // then saved-game sets) whose enumeration is the entry's: at most size - 1
    // characters; nothing is written when the entry is not valid or no set matches.
    void GetString(const gcEnumEntry& entry, wchar_t* out, int size) const;
    // Stores the text (cut to 255 characters) in the matching set at the entry's
    // numeric value, not its position; nothing outside the set.
    void SetString(const gcEnumEntry& entry, const wchar_t* text);
    // Every text from its set's default string (empty when it resolves to nothing).
    void ResetStrings();
    // Only the profile's own texts, or only the save-game part's.
    void ResetStrings(bool saveGame);

    // One value array per float set, one value per entry.
    cArray<cArray<float>> m_variables;
    cArray<cArray<float>> m_saveGameVariables;
    // One text array per string set, one 256-character text per entry.
    cArray<cArray<cStrW>> m_strings;
    cArray<cArray<cStrW>> m_saveGameStrings;

private:
    cBaseArrayT<gcTableTemplate>& Tables(bool saveGame) { return saveGame ? m_saveGameTables : m_tables; }
    const cBaseArrayT<gcTableTemplate>& Tables(bool saveGame) const { return saveGame ? m_saveGameTables : m_tables; }
    const gcGameSettings* GetSettings() const;
    gcGameSettings* GetSettings();
    const float* FindVariable(const gcEnumEntry& entry) const;
    void ResetVariables(bool saveGame);
    void WriteParts(cOutStream& out, bool saveGame) const;
    void ReadParts(cInStream& in, bool saveGame);
    // The slot of the list to replace or fill with a header just saved.
    void TakeSavedHeader(const gcSaveGameHeader& h);

    cBaseArrayT<gcTableTemplate> m_tables;
    cBaseArrayT<gcTableTemplate> m_saveGameTables;
    uint32_t m_nCheck = 0;
    int m_nProfileId = -1;
    cArray<gcSaveGameHeader> m_saveGameList;
    int m_nListedSaveGames = 0;
    int m_nNewestSaveGame = -1;
    cListSubscriber* m_pSaveGameSubscribers = nullptr;
};
