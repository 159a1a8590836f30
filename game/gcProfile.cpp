// A profile: its numbers, its reset to the data's defaults, the body written to and
// read from its file, the check value, the profile file's memory-card operations, and
// its copies of the game's data tables (made from the settings' lists, found by GUID,
// saved in the tables' bit-stream form).
#include "game/gcProfile.h"

#include <cstring>

#include "core/cCRC.h"
#include "core/cListSubscriber.h"
#include "core/cReferenceVisitor.h"
#include "core/cStream.h"
#include "core/cString.h"
#include "game/gcBackgroundSave.h"
#include "game/gcGameSettings.h"
#include "game/gcPlayer.h"
#include "platform/eInputJoystick.h"
#include "script/gcNamedSet.h"
#include "script/gcStringValue.h"
#include "script/gcTableTemplate.h"

// Keeps a profile's numbers and table copies in arrays shaped by the settings' float sets and
// table lists, and moves them through the settings' save buffer. Save packs a header and the body
// into that buffer and hands over a request; Load only hands over a request. The load completion
// resets the profile first, which shapes the arrays, and then lets the stored body fill the
// positions that exist. Both completions record the CRC of the body, which IsDirty later compares
// with a fresh one. The saved-game part runs through the same code as the profile's own part,
// chosen by a flag.
cDEFINE_TYPE(gcProfile, cNamed, 502, "Profile", nullptr, nullptr, 4, 0);

gcProfile::gcProfile(cBase* owner) : cNamed(owner), m_tables(this), m_saveGameTables(this) {}

// The head of the ring is a member, so subscribers still linked are taken out before it goes away.
gcProfile::~gcProfile() { cListSubscriber::UnlinkAll(m_pSaveGameSubscribers); }

void gcProfile::AssignCopy(const cBase* source) {
    const gcProfile* other = dcast<const gcProfile*>(source);
    // A source of another type, a null one or the profile itself changes nothing.
    if (!other || other == this) return;
    cNamed::AssignCopy(other);
    m_variables = other->m_variables;
    m_saveGameVariables = other->m_saveGameVariables;
    m_strings = other->m_strings;
    m_saveGameStrings = other->m_saveGameStrings;
    m_tables = other->m_tables;
    m_saveGameTables = other->m_saveGameTables;
    // The check value goes along with the values it was computed from, so a copy starts out as
    // dirty or as unchanged as its source.
    m_nCheck = other->m_nCheck;
    m_nProfileId = other->m_nProfileId;
    m_saveGameList = other->m_saveGameList;
    m_nListedSaveGames = other->m_nListedSaveGames;
    m_nNewestSaveGame = other->m_nNewestSaveGame;
    // Not the subscriber ring: it stays with the list its subscribers joined.
}

void gcProfile::VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                                unsigned int options) {
    cNamed::VisitReferences(mask, from, callback, user, options);
    for (const cBaseArrayT<gcTableTemplate>* list : {&m_tables, &m_saveGameTables})
        for (int i = 0; i < list->GetSize(); ++i) cVisitReference(list->Get(i), mask, this, callback, user, options);
}

// An owner that is not a settings object leads to the current game's settings. Callers test the
// result for null before using it.
const gcGameSettings* gcProfile::GetSettings() const {
    if (const gcGameSettings* owner = dcast<const gcGameSettings*>(GetOwner())) return owner;
    return gcGameSettings::Get();
}

gcGameSettings* gcProfile::GetSettings() {
    if (gcGameSettings* owner = dcast<gcGameSettings*>(GetOwner())) return owner;
    return gcGameSettings::Get();
}

// --- Numbers -------------------------------------------------------------------------------

const float* gcProfile::FindVariable(const gcEnumEntry& entry) const {
    const gcGameSettings* settings = GetSettings();
    if (!settings || !entry.IsValid(0)) return nullptr;
    const cEnumeration* enumeration = entry.Get();
    const int index = entry.GetSubObjectIndex(0);
    const cBaseArrayT<gcFloatSet>* sets[] = {&settings->m_profileFloatSets, &settings->m_saveGameFloatSets};
    const cArray<cArray<float>>* parts[] = {&m_variables, &m_saveGameVariables};
    for (int part = 0; part < 2; ++part)
        for (int i = 0; i < sets[part]->GetSize(); ++i) {
            const gcFloatSet* set = sets[part]->Get(i);
            if (!set || set->m_enumeration.Get() != enumeration) continue;
            // An entry past the values the profile holds names nothing.
            const cArray<cArray<float>>& values = *parts[part];
            // Returns rather than going on: the first set with the enumeration decides, even if a
            // later set shares it. Position 5 in a set holding 4 values therefore ends the search
            // with null. The test on i covers settings that list more sets than the values were
            // last shaped for.
            if (i >= values.GetSize() || index < 0 || index >= values[i].GetSize()) return nullptr;
            return &values[i][index];
        }
    return nullptr;
}

// A stored 0.0 and an entry that names nothing give the same answer here.
float gcProfile::GetVariable(const gcEnumEntry& entry) const {
    const float* value = FindVariable(entry);
    return value ? *value : 0.0f;
}

void gcProfile::SetVariable(const gcEnumEntry& entry, float value) {
    // The cast only takes off the const that the shared search puts on; this method is not const,
    // so the element may be written.
    if (float* to = const_cast<float*>(FindVariable(entry))) *to = value;
}

void gcProfile::ResetVariables(bool saveGame) {
    const gcGameSettings* settings = GetSettings();
    cArray<cArray<float>>& values = saveGame ? m_saveGameVariables : m_variables;
    // Without settings there is no shape to follow. The emptied part is written as a count of 0,
    // and a read finds no position to fill.
    if (!settings) {
        values.RemoveAll();
        return;
    }
    // Arrays of an unchanged size are refilled in place: the game pool never frees,
    // and a profile is reset at every load.
    const cBaseArrayT<gcFloatSet>& sets = saveGame ? settings->m_saveGameFloatSets : settings->m_profileFloatSets;
    // The loop below indexes the values by the settings' count, so it must not run when the array
    // could not be sized.
    if (!values.SetSize(sets.GetSize(), cArray<float>())) return;
    for (int i = 0; i < sets.GetSize(); ++i) {
        // A set that does not resolve keeps an empty array in its place. With sets A, null, C, the
        // values of C stay at position 2, where FindVariable looks for them.
        const gcFloatSet* set = sets.Get(i);
        if (set)
            values[i] = set->m_values;
        else
            values[i].RemoveAll();
    }
}

// The settings know which player index this profile has, and the player class maps that to a
// controller; -1 means there are no settings to ask.
int gcProfile::GetControllerId() const {
    const gcGameSettings* settings = GetSettings();
    return settings ? gcPlayer::GetPlayerController(settings->GetProfileIndex(this)) : -1;
}

void gcProfile::Reset(bool notify) {
    const int controller = GetControllerId();
    // The id can be -1 or otherwise out of range, so only controllers 0 to 3 are touched.
    if (controller >= 0 && controller <= 3) eInputJoystick::SetRumbleEnabled(controller, true);
    if (gcPlayer* player = gcPlayer::Get(0)) player->SetTimePlayed(cTimeValue(0));
    ResetVariables(false);
    ResetVariables(true);
    ResetStrings();
    ResetTables();
    m_nListedSaveGames = 0;
    m_nNewestSaveGame = -1;
    // The entries are overwritten and not removed, so the list keeps the size SetNumSaveGames gave
    // it.
    for (int i = 0; i < m_saveGameList.GetSize(); ++i) m_saveGameList[i] = gcSaveGameHeader();
    // Listeners run when the values are back at their defaults but before the id is cleared, so
    // GetProfileId still gives them the old id.
    if (notify) gcGameSettings::OnProfileReset(this);
    // No body was saved or loaded for this state, so IsDirty answers true after a reset unless the
    // CRC happens to be 0.
    m_nCheck = 0;
    m_nProfileId = -1;
}

// The tables of both parts, the profile's own numbers and texts, the id and the check value stay
// as they are.
void gcProfile::ResetSaveGame() {
    ResetVariables(true);
    ResetStrings(true);
    if (gcPlayer* player = gcPlayer::Get(0)) player->SetTimePlayed(cTimeValue(0));
}

// A negative count is taken as 0; added entries start as default headers.
void gcProfile::SetNumSaveGames(int n) { m_saveGameList.SetSize(n < 0 ? 0 : n, gcSaveGameHeader()); }

// --- The body ------------------------------------------------------------------------------

namespace {

constexpr int kProfileTextLength = 255;

// Stored as a 16-bit length and that many 16-bit units, with no terminator: "abc" takes 2 + 6 = 8
// bytes. A text of 300 characters is cut, so its stored length is 255.
void WriteProfileText(cOutStream& out, const cStrW& text) {
    const wchar_t* chars = text.Get();
    int length = 0;
    while (length < kProfileTextLength && chars[length]) ++length;
    out.Write(static_cast<unsigned short>(length), 16, false);
    for (int i = 0; i < length; ++i) out.Write(static_cast<unsigned short>(chars[i]), 16, false);
}

// The stored text, kept up to 255 characters; null `to` drops it.
void ReadProfileText(cInStream& in, cStrW* to) {
    unsigned short length = 0;
    in.Read(length, 16, false);
    wchar_t chars[kProfileTextLength + 1];
    int kept = 0;
    // Units past the limit are still read, because the next text starts right after them. A stored
    // length of 300 consumes 300 units and keeps 255.
    for (int i = 0; i < length && !in.IsUnderflow(); ++i) {
        unsigned short c = 0;
        in.Read(c, 16, false);
        if (kept < kProfileTextLength) chars[kept++] = static_cast<wchar_t>(c);
    }
    // A text the stream ended in the middle of is not applied; the target keeps what it had.
    if (to && !in.IsUnderflow()) to->SetText(chars, kept);
}

}  // namespace

// The order of numbers, texts, tables and the width of each count are the file's layout, and
// ReadParts must mirror them. Two float sets with 3 and 1 values are written as 2, 3, a, b, c, 1,
// d.
void gcProfile::WriteParts(cOutStream& out, bool saveGame) const {
    const cArray<cArray<float>>& values = saveGame ? m_saveGameVariables : m_variables;
    out.Write(values.GetSize(), 32, false);
    for (int i = 0; i < values.GetSize(); ++i) {
        out.Write(values[i].GetSize(), 32, false);
        for (int j = 0; j < values[i].GetSize(); ++j) out.Write(values[i][j], false);
    }
    const cArray<cArray<cStrW>>& texts = saveGame ? m_saveGameStrings : m_strings;
    out.Write(texts.GetSize(), 32, false);
    for (int i = 0; i < texts.GetSize(); ++i) {
        out.Write(texts[i].GetSize(), 32, false);
        for (int j = 0; j < texts[i].GetSize(); ++j) WriteProfileText(out, texts[i][j]);
    }
    // Tables come last in the part, so a mismatch that stops the reading of them costs no numbers
    // or texts.
    WriteTables(out, saveGame);
}

// Nothing is resized here: the arrays must already have the shape the settings ask for, as they do
// after a reset. Positions the stream does not supply keep their current values.
void gcProfile::ReadParts(cInStream& in, bool saveGame) {
    // Counts come from the file: each loop ends at the first read the stream refuses,
    // and only positions the current sets have take a value.
    cArray<cArray<float>>& values = saveGame ? m_saveGameVariables : m_variables;
    int sets = 0;
    in.Read(sets, 32, false);
    for (int i = 0; i < sets && !in.IsUnderflow(); ++i) {
        int count = 0;
        in.Read(count, 32, false);
        // Surplus values are read and dropped to keep the stream aligned. With 5 stored values and
        // a current set of 3, the last two are consumed without being kept. A negative count runs
        // no turn at all.
        for (int j = 0; j < count && !in.IsUnderflow(); ++j) {
            float v = 0.0f;
            in.Read(v, false);
            if (!in.IsUnderflow() && i < values.GetSize() && j < values[i].GetSize()) values[i][j] = v;
        }
    }
    cArray<cArray<cStrW>>& texts = saveGame ? m_saveGameStrings : m_strings;
    sets = 0;
    in.Read(sets, 32, false);
    // A text with no place in the current sets goes to ReadProfileText as null, which consumes it
    // all the same.
    for (int i = 0; i < sets && !in.IsUnderflow(); ++i) {
        int count = 0;
        in.Read(count, 32, false);
        for (int j = 0; j < count && !in.IsUnderflow(); ++j)
            ReadProfileText(in, i < texts.GetSize() && j < texts[i].GetSize() ? &texts[i][j] : nullptr);
    }
    // A stored table cannot be stepped over (its form has no length): reading stops
    // at the first one that does not match, and the rest keeps its defaults.
    if (!in.IsUnderflow()) ReadTables(in, saveGame);
}

// The saved-game part is not in this body; it has its own pair of methods below. Since CalcCRC
// uses this one, a change to saved-game values alone does not make the profile dirty.
void gcProfile::Write(cOutStream& out) const { WriteParts(out, false); }
void gcProfile::Read(cInStream& in) { ReadParts(in, false); }
void gcProfile::WriteSaveGameVariables(cOutStream& out) const { WriteParts(out, true); }
void gcProfile::ReadSaveGameVariables(cInStream& in) { ReadParts(in, true); }

// Sums the serialized body, so equality means equal stored bytes. The header is left out: a new id
// or time played alone does not change the result.
uint32_t gcProfile::CalcCRC() const {
    // Main thread only (completions and dirty tests), so one scratch serves.
    alignas(32) static unsigned char s_scratch[gcGameSettings::kMaxProfileSize];
    // Must not exceed kMaxProfileSize, because the clearing, the stream and the sum all take it as
    // the extent of the scratch.
    const int size = gcGameSettings::GetProfileSize();
    // Only the profile-size bytes are written and summed.
    memset(s_scratch, 0, static_cast<size_t>(size));
    cOutStream out(s_scratch, size, false);
    Write(out);
    return cCRC::Calc(s_scratch, size, 0xFFFFFFFFu);
}

// --- The profile file ----------------------------------------------------------------------

namespace {

// The text of a value, at most 63 characters; empty without one.
void TakeSaveText(const gcStringValue* value, wchar_t* out) {
    // Terminated first, so the text is valid and empty when there is no value.
    out[0] = 0;
    if (value) value->Get(out, gcBackgroundSave::kTextSize);
}

int PlayerTimePlayed(int index) {
    const gcPlayer* player = gcPlayer::Get(index);
    return player ? static_cast<int>(player->GetTimePlayed()) : 0;
}

}  // namespace

// Packs everything on the calling side and then hands over the request; the check value is not
// updated until OnSaveComplete.
void gcProfile::Save(int slot, int id, bool overwrite, const gcStringValue* title, const gcStringValue* description) {
    gcBackgroundSave* thread = gcBackgroundSave::Get();
    gcGameSettings* settings = GetSettings();
    char name[gcGameSettings::kFileNameSize];
    // The busy test has to come before any write, because the save buffer belongs to the settings
    // and other operations use it too. Each refusal here is silent: no request is made.
    if (thread->IsAsyncBusy() || !settings || !settings->GetSaveBuffer() ||
        !gcGameSettings::GetFilename(name, gcGameSettings::kFileProfile, id, 0))
        return;
    // Remembered because saved-game files are named by the profile's id, as SaveGameDelete shows.
    m_nProfileId = id;
    const int index = settings->GetProfileIndex(this);
    const int size = gcGameSettings::GetProfileSize();
    gcProfileHeader header;
    header.m_nId = id;
    header.m_nTimePlayed = PlayerTimePlayed(index);
    // A few values are repeated in the header so that a profile listing can show them without the
    // body. A header value that names nothing is stored as 0.0.
    for (int k = 0; k < gcGameSettings::kNumHeaderValues; ++k)
        header.m_values[k] = GetVariable(settings->GetProfileHeaderValue(k));
    uint8_t raw[gcProfileHeader::kSize];
    header.Write(raw);
    // The limit counts the header as well, which leaves the body size minus kSize bytes.
    cOutStream out(settings->GetSaveBuffer(), size, false);
    out.WriteRaw(gcProfileHeader::kSize, raw);
    Write(out);
    // A cut body would be saved as a good file and read back wrong.
    if (out.IsOverflow()) return;

    wchar_t titleText[gcBackgroundSave::kTextSize];
    wchar_t descriptionText[gcBackgroundSave::kTextSize];
    TakeSaveText(title, titleText);
    TakeSaveText(description, descriptionText);
    gcBackgroundSave::gcRequest request;
    request.m_nSlot = slot;
    // The name, title and description point at arrays local to this call, so these pointers are
    // good only until it returns.
    request.m_pFileName = name;
    request.m_nProfileIndex = index;
    request.m_pTitle = titleText;
    request.m_pDescription = descriptionText;
    request.m_params = eMemCard::eSaveParams(slot, nullptr, nullptr, nullptr, gcGameSettings::GetSaveId(),
                                             settings->GetSaveBuffer(), static_cast<uint32_t>(size), overwrite, true);
    request.m_nBufferSize = static_cast<uint32_t>(settings->GetSaveBufferBytes());
    thread->Request(gcBackgroundSave::kProfileSave, request);
}

// Takes the current body as the saved state, so IsDirty answers false until the body changes.
void gcProfile::OnSaveComplete(gcBackgroundSave& save) {
    if (gcProfile* profile = save.GetProfile()) profile->m_nCheck = profile->CalcCRC();
}

// The profile itself is untouched here; its values are replaced in OnLoadComplete, once the data
// is in the save buffer.
void gcProfile::Load(int slot, int id) {
    gcBackgroundSave* thread = gcBackgroundSave::Get();
    gcGameSettings* settings = GetSettings();
    char name[gcGameSettings::kFileNameSize];
    if (thread->IsAsyncBusy() || !settings || !settings->GetSaveBuffer() ||
        !gcGameSettings::GetFilename(name, gcGameSettings::kFileProfile, id, 0))
        return;
    gcBackgroundSave::gcRequest request;
    request.m_nSlot = slot;
    request.m_pFileName = name;
    request.m_nProfileIndex = settings->GetProfileIndex(this);
    request.m_params = eMemCard::eSaveParams(slot, nullptr, gcGameSettings::GetSaveId(), settings->GetSaveBuffer(),
                                             static_cast<uint32_t>(gcGameSettings::GetProfileSize()));
    request.m_nBufferSize = static_cast<uint32_t>(settings->GetSaveBufferBytes());
    thread->Request(gcBackgroundSave::kProfileLoad, request);
}

void gcProfile::OnLoadComplete(gcBackgroundSave& save) {
    gcProfile* profile = save.GetProfile();
    gcGameSettings* settings = gcGameSettings::Get();
    if (!profile || !settings || !settings->GetSaveBuffer()) return;
    // Has to precede the reading: it shapes the arrays and supplies the defaults for whatever the
    // file lacks. It also sets the id to -1, so the id from the header is stored afterwards.
    profile->Reset(true);
    const int size = gcGameSettings::GetProfileSize();
    cInStream in(settings->GetSaveBuffer(), size);
    // Zeroed so that the header is never decoded from uninitialised bytes.
    uint8_t raw[gcProfileHeader::kSize] = {};
    in.ReadRaw(gcProfileHeader::kSize, raw);
    gcProfileHeader header;
    header.Read(raw);
    profile->m_nProfileId = header.m_nId;
    if (gcPlayer* player = gcPlayer::Get(0)) player->SetTimePlayed(cTimeValue(header.m_nTimePlayed));
    // A stream that could not supply the header has no body to offer; the defaults from the reset
    // then stay.
    if (!in.IsUnderflow()) profile->Read(in);
    gcGameSettings::OnProfileLoaded(profile);
    // Computed after the loaded notification, so changes made by its listeners count as part of
    // the loaded state and do not make the profile dirty.
    profile->m_nCheck = profile->CalcCRC();
}

// Null can mean a position out of range or one left empty by a table that did not resolve.
gcTableTemplate* gcProfile::GetTable(int i, bool saveGame) const {
    const cBaseArrayT<gcTableTemplate>& list = Tables(saveGame);
    return i >= 0 && i < list.GetSize() ? list.Get(i) : nullptr;
}

// The handle names the data's table, not the copy. The search works because ResetTables gives each
// copy the GUID of its source.
gcTableTemplate* gcProfile::FindTable(const cHandleT<gcTableTemplate>& handle) const {
    const gcTableTemplate* table = handle.Get();
    if (!table) return nullptr;
    for (const cBaseArrayT<gcTableTemplate>* list : {&m_tables, &m_saveGameTables})
        for (int i = 0; i < list->GetSize(); ++i) {
            gcTableTemplate* copy = list->Get(i);
            if (copy && copy->GetGUID() == table->GetGUID()) return copy;
        }
    return nullptr;
}

void gcProfile::ResetTables() {
    const gcGameSettings* settings = GetSettings();
    // Unlike the numbers, the copies are kept as they are when there are no settings.
    if (!settings) return;
    // New copies are made in the pool the profile itself lives in.
    cMemPool* pool = cMemPool::GetPoolFromPtr(this);
    const cArray<cHandleT<gcTableTemplate>>* sources[] = {&settings->m_profileTables, &settings->m_saveGameTables};
    cBaseArrayT<gcTableTemplate>* copies[] = {&m_tables, &m_saveGameTables};
    for (int part = 0; part < 2; ++part) {
        const cArray<cHandleT<gcTableTemplate>>& list = *sources[part];
        cBaseArrayT<gcTableTemplate>& own = *copies[part];
        own.SetSize(list.GetSize());
        for (int i = 0; i < list.GetSize(); ++i) {
            const gcTableTemplate* table = list[i].Get();
            if (!table) {
                // The position stays, only its copy goes, so later tables keep the index their
                // source has in the settings' list.
                own.DeleteItem(i);
                continue;
            }
            gcTableTemplate* copy = own.Get(i);
            // A copy of the same table is reused, so pointers from FindTable stay good over a
            // reset and nothing new is allocated.
            if (!copy || copy->GetGUID() != table->GetGUID()) {
                copy = static_cast<gcTableTemplate*>(gcTableTemplate::New(pool, this));
                if (!copy) {
                    // When no copy can be made, the old one for a different table must not remain
                    // in this position.
                    own.DeleteItem(i);
                    continue;
                }
                // The next reset and FindTable recognise the copy by this GUID.
                copy->SetGUID(table->GetGUID());
                own.Set(i, copy);
            }
            *copy = *table;
        }
    }
}

void gcProfile::WriteTables(cOutStream& out, bool saveGame) const {
    const cBaseArrayT<gcTableTemplate>& list = Tables(saveGame);
    out.Write(list.GetSize(), 32, true);
    for (int i = 0; i < list.GetSize(); ++i) {
        const gcTableTemplate* table = list.Get(i);
        // An empty position still takes its bit: a list of table, nothing, table is written as 3,
        // true, its form, false, true, its form.
        out.Write(table != nullptr);
        if (table) table->Write(out);
    }
}

bool gcProfile::ReadTables(cInStream& in, bool saveGame) {
    cBaseArrayT<gcTableTemplate>& list = Tables(saveGame);
    int count = 0;
    in.Read(count, 32, true);
    // Checked before any copy is touched: 4 stored tables against 3 current ones change nothing.
    if (in.IsUnderflow() || count != list.GetSize()) return false;
    for (int i = 0; i < count; ++i) {
        bool present = false;
        in.Read(present);
        gcTableTemplate* table = list.Get(i);
        // A stored form without a copy cannot be consumed, and a copy without a stored form has
        // nothing to read, so either difference ends the reading.
        if (in.IsUnderflow() || present != (table != nullptr)) return false;
        if (table && !table->Read(in)) return false;
    }
    return true;
}
