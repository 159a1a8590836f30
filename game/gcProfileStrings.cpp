// A profile's texts: one 256-character text per entry of each of the settings'
// string sets, found by the entry's enumeration and started from the sets' defaults.
#include "core/cString.h"
#include "game/gcGameSettings.h"
#include "game/gcProfile.h"
#include "script/gcStringSet.h"

namespace {

using gcTextParts = cArray<cArray<cStrW>>;

// The text of the entry in the first set (profile sets, then saved-game sets) whose
// enumeration is the entry's; null when the entry is not valid, no set matches or
// the profile holds no text there. Parts is the profile's text arrays, const or not.
// Reading goes by the entry's position, writing by its numeric value (byValue).
template <typename Parts>
auto FindText(const gcGameSettings* settings, Parts& strings, Parts& saveGameStrings,
              const gcProfile::gcEnumEntry& entry, bool byValue) -> decltype(&strings[0][0]) {
    if (!settings || !entry.IsValid(0)) return nullptr;
    const cEnumerationEntry* named = entry.GetSubObject(0);
    if (byValue && !named) return nullptr;
    const cEnumeration* enumeration = entry.Get();
    const cBaseArrayT<gcStringSet>* sets[] = {&settings->m_profileStringSets, &settings->m_saveGameStringSets};
    Parts* parts[] = {&strings, &saveGameStrings};
    for (int part = 0; part < 2; ++part) {
        for (int i = 0; i < sets[part]->GetSize(); ++i) {
            const gcStringSet* set = sets[part]->Get(i);
            if (!set || set->m_enumeration.Get() != enumeration) continue;
            Parts& texts = *parts[part];
            const int index = byValue ? named->GetValue() : entry.GetSubObjectIndex(0);
            if (i >= texts.GetSize() || index < 0 || index >= texts[i].GetSize()) return nullptr;
            return &texts[i][index];
        }
    }
    return nullptr;
}

// Stores the text, cut to the 255 characters a profile text holds.
void Store(cStrW& to, const wchar_t* text) { to.SetText(text ? text : L"", cStrLength(text)); }

}  // namespace

void gcProfile::GetString(const gcEnumEntry& entry, wchar_t* out, int size) const {
    if (const cStrW* text = FindText(GetSettings(), m_strings, m_saveGameStrings, entry, false))
        cStrCopy(out, text->Get(), size);
}

void gcProfile::SetString(const gcEnumEntry& entry, const wchar_t* text) {
    if (cStrW* to = FindText(GetSettings(), m_strings, m_saveGameStrings, entry, true)) Store(*to, text);
}

void gcProfile::ResetStrings() {
    ResetStrings(false);
    ResetStrings(true);
}

void gcProfile::ResetStrings(bool saveGame) {
    const gcGameSettings* settings = GetSettings();
    if (!settings) return;
    const cBaseArrayT<gcStringSet>* sets[] = {&settings->m_profileStringSets, &settings->m_saveGameStringSets};
    gcTextParts* const parts[2] = {&m_strings, &m_saveGameStrings};
    for (int part = saveGame ? 1 : 0; part < (saveGame ? 2 : 1); ++part) {
        gcTextParts& texts = *parts[part];
        const int count = sets[part]->GetSize();
        // Arrays of an unchanged size keep their storage: the game pool never frees.
        if (!texts.SetSize(count, cArray<cStrW>())) continue;
        for (int i = 0; i < count; ++i) {
            const gcStringSet* set = sets[part]->Get(i);
            if (!set) {
                texts[i].RemoveAll();
                continue;
            }
            if (!texts[i].SetSize(set->GetSize(), cStrW())) continue;
            for (int j = 0; j < set->GetSize(); ++j) {
                const gcString* s = set->Get(j).GetSubObject(0);
                Store(texts[i][j], s ? s->Get() : nullptr);
            }
        }
    }
}
