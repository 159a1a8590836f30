// A player's profile: the persistent record of one player slot. This unit holds its
// copies of the game's data tables and its profile texts, each in two parts: the
// profile's own and the part that belongs to the saved game in progress.
#pragma once
#include "core/cArray.h"
#include "core/cBaseArray.h"
#include "core/cEnumeration.h"
#include "core/cHandle.h"
#include "core/cNamed.h"
#include "core/cStrW.h"

class cInStream;
class cOutStream;
class gcGameSettings;
class gcTableTemplate;

class gcProfile : public cNamed {
    cDECLARE_TYPE(gcProfile)

    using gcEnumEntry = cHandlePairT<cEnumeration, cSubHandleT<cEnumerationEntry>>;

    explicit gcProfile(cBase* owner);
    ~gcProfile() override;
    // Every field, the table copies deeply.
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                         unsigned int options) override;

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
    // Stores the text (cut to 255 characters) for the entry in the matching set.
    void SetString(const gcEnumEntry& entry, const wchar_t* text);
    // Every text from its set's default string (empty when it resolves to nothing).
    void ResetStrings();

    // One text array per string set, one 256-character text per entry.
    cArray<cArray<cStrW>> m_strings;
    cArray<cArray<cStrW>> m_saveGameStrings;

private:
    cBaseArrayT<gcTableTemplate>& Tables(bool saveGame) { return saveGame ? m_saveGameTables : m_tables; }
    const cBaseArrayT<gcTableTemplate>& Tables(bool saveGame) const { return saveGame ? m_saveGameTables : m_tables; }
    const gcGameSettings* GetSettings() const;

    cBaseArrayT<gcTableTemplate> m_tables;
    cBaseArrayT<gcTableTemplate> m_saveGameTables;
};
