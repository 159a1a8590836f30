// System string sources: where each kind finds its text, its block and its display name.
#include "script-nodes/world/gcSystemStrings.h"

#include <cstdio>
#include <cstring>

#include "core/cBuildStamp.h"
#include "core/cLanguage.h"
#include "core/cReferenceVisitor.h"
#include "core/cString.h"
#include "game/gcGameSettings.h"
#include "game/gcPlayer.h"
#include "game/gcProfile.h"
#include "network/nwNetworkManager.h"
#include "network/nwScoreboard.h"
#include "network/nwSession.h"
#include "platform/eUser.h"
#include "script/gcEvent.h"
#include "script/gcScriptUtil.h"
#include "script/gcTableTemplate.h"
#include "ui/gcUITextBoxInstance.h"

// Resolves script nodes to text: each node holds selectors, such as a row, a player number or an
// enumeration entry, and looks up its target again whenever the text is asked for. Read fills the
// selectors through the shared ReadKind, AssignCopy and VisitReferences carry them through copying
// and reference walks, and GetName builds a display label. Get evaluates the selectors, finds the
// owning object and writes into the caller's buffer, leaving that buffer untouched when it is null
// or its size is not positive. Nodes that define Set write back through the same selectors, and a
// target that is not found makes Set do nothing.
cDEFINE_TYPE(gcUITextString, gcStringLValue, 378, "UI Text String", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcTableString, gcStringLValue, 537, "Table String", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcProfileString, gcStringLValue, 494, "Profile String", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcPlayerStrings, gcStringLValue, 481, "Players", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcUserStrings, gcStringValue, 163, "Users", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcNetworkUserStrings, gcStringLValue, 2346282875u, "Network User Strings", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcSessionStrings, gcStringLValue, 1908727505u, "Session Strings", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcScoreboardStrings, gcStringValue, 4262525809u, "Scoreboard Strings", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcObjectStrings, gcStringValue, 800, "GameObjects", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcLanguageStrings, gcStringValue, 425, "Language Strings", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcGameStrings, gcStringValue, 460, "Game", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcEventString, gcStringValue, 587, "Event String", nullptr, nullptr, 4, 0);

namespace {

// The text into the caller's buffer under the shared conventions (null: empty).
void Put(wchar_t* out, int size, const wchar_t* text) { cStrCopy(out, text, size); }
void Put(wchar_t* out, int size, const char* text) { cStrCopy(out, text, size); }

// Selectors are expressions and nothing is cached here, so one node can point at a different row,
// player or session from one call to the next. No range check is made: each caller tests the
// number or the result of its lookup.
int Number(const gcDesiredValue& value) { return gcTruncate(value.Evaluate()); }

// The block of a kind with fields after its base block: the base's own block in
// [first, last] opened and read, the fields read by `fields`.
template <typename Base, typename Node, typename Fields>
bool ReadKind(Node& node, cFile& file, cMemPool* pool, unsigned int first, unsigned int last, Fields fields) {
    // The block is opened with the newest version the node knows. When a kind gains a field, its
    // last version has to go up and the new field has to be read only for blocks of that version,
    // as gcObjectStrings does.
    cReadBlock block(file, last);
    // Base is the parent named in the node's cDEFINE_TYPE entry. Its data comes first in the
    // stream, so none of the node's own fields may be read before this succeeds.
    if (!gcReadNodeBase<Base>(node, block, first, last, file, pool)) return false;
    // The fields are read before the damage test, so damage met while reading them also fails the
    // node. Nothing is rolled back on failure: fields already stored keep what was read.
    const bool ok = fields(block);
    return ok && !block.IsDamaged();
}

}  // namespace

// --- Text boxes ----------------------------------------------------------------------------------

bool gcUITextString::Read(cFile& file, cMemPool* pool) {
    // The results are held in locals and combined at the end. Chaining the reads with && would
    // skip the later fields after a first failure, and the order of the reads is the order in the
    // stream.
    return ReadKind<gcStringLValue>(*this, file, pool, 2, 3, [&](cReadBlock& block) {
        const bool widget = m_widget.ReadHelper(block, 3, pool);
        block.Read(m_nMode);
        block.Read(m_nParameter);
        return widget;
    });
}

// The label is started afresh and then extended. In kParameter mode with parameter 2 it ends in
// ".Text[2]"; in other modes it ends in ".Text".
void gcUITextString::GetName(char* out) const {
    out[0] = '\0';
    m_widget.GetText(out);
    strcat(out, ".Text");
    if (m_nMode == kParameter) {
        char part[24];
        snprintf(part, sizeof(part), "[%i]", m_nParameter);
        strcat(out, part);
    }
}

// The base is visited with the caller's from, while the node's own reference is reported with this
// node as its holder. A new member that can hold a reference has to be added here as well as in
// AssignCopy; plain numbers such as m_nMode need no visit.
void gcUITextString::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                     unsigned int options) {
    gcStringLValue::VisitReferences(mask, from, callback, user, options);
    cVisitReference(&m_widget, mask, this, callback, user, options);
}

// A source of another type leaves the node unchanged, because the cast then gives null.
void gcUITextString::AssignCopy(const cBase* source) {
    if (const gcUITextString* other = dcast<const gcUITextString*>(source)) {
        if (other == this) return;
        m_widget = other->m_widget;
        m_nMode = other->m_nMode;
        m_nParameter = other->m_nParameter;
    }
}

// Null when the widget does not resolve to a text box. Each Get and Set of this node goes through
// here and tests for that.
gcUITextBoxInstance* gcUITextString::GetTextBox() const {
    return dcast<gcUITextBoxInstance*>(m_widget.Get(gcUITextBoxInstance::Type(), true));
}

void gcUITextString::Get(wchar_t* out, int size) const {
    if (!out || size <= 0) return;
    // Cleared before the lookup, so a missing text box gives an empty text instead of whatever the
    // buffer held.
    out[0] = L'\0';
    const gcUITextBoxInstance* box = GetTextBox();
    if (!box) return;
    // A parameter outside the box's strings gives null, written as the empty text.
    Put(out, size, m_nMode == kParameter ? box->GetParamString(m_nParameter) : box->GetText());
}

bool gcUITextString::Get(gcStringHandle* out) const {
    if (!out) return true;
    // Emptied first so that a handle from an earlier call does not keep its old text when there is
    // no box. The result is true on each path, so it does not tell whether a box was found.
    out->Empty();
    if (const gcUITextBoxInstance* box = GetTextBox()) box->GetText(out);
    return true;
}

void gcUITextString::Set(const wchar_t* text) const {
    // The box takes a parameter index or -1. With kParameter and m_nParameter 2 it gets 2; in any
    // other mode it gets -1, whatever m_nParameter holds.
    if (gcUITextBoxInstance* box = GetTextBox()) box->SetText(text, m_nMode == kParameter ? m_nParameter : -1);
}

void gcUITextString::Set(const gcStringValue* value) const {
    // The value node itself is handed to the box, not its characters, unlike gcTableString::Set,
    // which turns the value into plain text first.
    if (gcUITextBoxInstance* box = GetTextBox()) box->SetText(value, m_nMode == kParameter ? m_nParameter : -1);
}

// --- Table cells ---------------------------------------------------------------------------------

bool gcTableString::Read(cFile& file, cMemPool* pool) {
    // Table, row and column are all read before the results are combined, so a failed table does
    // not leave the row and column unread.
    return ReadKind<gcStringLValue>(*this, file, pool, 1, 2, [&](cReadBlock& block) {
        const bool table = m_table.ReadHandle(block, 2);
        const bool row = m_row.Read(block);
        const bool column = m_column.Read(block);
        return table && row && column;
    });
}

// Extends what out already holds, so the caller has to pass a terminated string. The table's
// selection text is added only when the table has no source.
void gcTableString::GetName(char* out) const {
    if (!m_table.GetSource()) m_table.m_selection.GetText(out, this);
    strcat(out, "[");
    m_row.GetText(out);
    strcat(out, ", ");
    m_column.GetText(out);
    strcat(out, "]");
}

void gcTableString::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                    unsigned int options) {
    gcStringLValue::VisitReferences(mask, from, callback, user, options);
    cVisitReference(&m_table, mask, this, callback, user, options);
    m_row.VisitReferences(mask, this, callback, user, options);
    m_column.VisitReferences(mask, this, callback, user, options);
}

void gcTableString::AssignCopy(const cBase* source) {
    if (const gcTableString* other = dcast<const gcTableString*>(source)) {
        if (other == this) return;
        m_table = other->m_table;
        m_row = other->m_row;
        m_column = other->m_column;
    }
}

// Shared lookup of the Get and Set methods: returns the column and stores the row through the
// pointer. The stored row is meaningful only when the result is not null, since a row that fails
// the test has already been written.
gcTableColumn* gcTableString::FindCell(int* row) const {
    const gcTableTemplate* table = m_table.Get(true);
    if (!table) return nullptr;
    *row = Number(m_row);
    // Rows count from 0: in a table of 3 rows, 2 passes and 3 is refused. The column number is not
    // tested here; GetColumn's result goes straight to the callers, which check it for null.
    if (*row < 0 || *row >= table->GetNumRows()) return nullptr;
    return table->GetColumn(Number(m_column));
}

void gcTableString::Get(wchar_t* out, int size) const {
    if (!out || size <= 0) return;
    out[0] = L'\0';
    int row = 0;
    // With no matching cell the buffer stays the empty text set above.
    if (const gcTableColumn* column = FindCell(&row)) column->Get(row, out, size);
}

bool gcTableString::Get(gcStringHandle* out) const {
    int row = 0;
    // A null handle skips the lookup, so the row and column expressions are not evaluated for it.
    // With no handle or no cell the answer is true; otherwise it is the column's own.
    const gcTableColumn* column = out ? FindCell(&row) : nullptr;
    return column ? column->Get(row, out) : true;
}

void gcTableString::Set(const wchar_t* text) const {
    int row = 0;
    if (gcTableColumn* column = FindCell(&row)) column->Set(row, text, true);
}

void gcTableString::Set(const gcStringValue* value) const {
    int row = 0;
    // The cell is found before the value is evaluated, so a missing cell costs no text lookup.
    gcTableColumn* column = FindCell(&row);
    if (!column) return;
    // A null value stores the cleared buffer.
    wchar_t text[kBufferSize];
    text[0] = L'\0';
    if (value) value->Get(text, kBufferSize);
    // The column receives characters, not the value node, so the cell holds the text as it was at
    // this moment and does not follow later changes of the value.
    column->Set(row, text, true);
}

// --- Profile texts -------------------------------------------------------------------------------

bool gcProfileString::Read(cFile& file, cMemPool* pool) {
    return ReadKind<gcStringLValue>(*this, file, pool, 2, 2, [&](cReadBlock& block) {
        const bool profile = m_profile.Read(block);
        // The entry reads itself from the file, not through the block, so it has to keep this
        // place in the stream, after the profile number.
        const bool entry = m_string.Read(file, pool);
        return profile && entry;
    });
}

void gcProfileString::GetName(char* out) const {
    // Starts over with strcpy, replacing what out held; gcPlayerStrings and several others append
    // instead.
    strcpy(out, "Profile[");
    m_profile.GetText(out);
    strcat(out, "].String[");
    m_string.GetText(out, true);
    strcat(out, "]");
}

void gcProfileString::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                      unsigned int options) {
    gcStringLValue::VisitReferences(mask, from, callback, user, options);
    m_profile.VisitReferences(mask, this, callback, user, options);
    cVisitReference(&m_string, mask, this, callback, user, options);
}

void gcProfileString::AssignCopy(const cBase* source) {
    if (const gcProfileString* other = dcast<const gcProfileString*>(source)) {
        if (other == this) return;
        m_profile = other->m_profile;
        m_string = other->m_string;
    }
}

namespace {

// Null when the game settings do not exist yet or give no profile for the number. The number is
// passed on without a range test, and both Get and Set check the result.
gcProfile* FindProfile(const gcDesiredValue& number) {
    const gcGameSettings* settings = gcGameSettings::Get();
    return settings ? settings->GetProfile(Number(number)) : nullptr;
}

}  // namespace

void gcProfileString::Get(wchar_t* out, int size) const {
    if (!out || size <= 0) return;
    out[0] = L'\0';
    const gcProfile* profile = FindProfile(m_profile);
    if (!profile) return;
    gcEnumEntryPair entry;
    // The entry is resolved on each call and only once a profile is known; the pair then tells the
    // profile which of its strings is meant.
    m_string.GetSubObject(&entry);
    profile->GetString(entry, out, size);
}

void gcProfileString::Set(const wchar_t* text) const {
    // Uses the same profile and entry lookup as Get, so a text is written where Get would read it.
    // The text is passed on as it came, null included.
    gcProfile* profile = FindProfile(m_profile);
    if (!profile) return;
    gcEnumEntryPair entry;
    m_string.GetSubObject(&entry);
    profile->SetString(entry, text);
}

// --- Players -------------------------------------------------------------------------------------

bool gcPlayerStrings::Read(cFile& file, cMemPool* pool) {
    return ReadKind<gcStringLValue>(*this, file, pool, 2, 2, [&](cReadBlock& block) {
        const bool player = m_player.Read(block);
        block.Read(m_nKind);
        return player;
    });
}

// Appends to out, which has to be terminated already. The part after the bracket is fixed text, so
// the label does not show m_nKind.
void gcPlayerStrings::GetName(char* out) const {
    strcat(out, "Player[");
    m_player.GetText(out);
    strcat(out, "].???");
}

void gcPlayerStrings::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                      unsigned int options) {
    gcStringLValue::VisitReferences(mask, from, callback, user, options);
    m_player.VisitReferences(mask, this, callback, user, options);
}

void gcPlayerStrings::AssignCopy(const cBase* source) {
    if (const gcPlayerStrings* other = dcast<const gcPlayerStrings*>(source)) {
        if (other == this) return;
        m_player = other->m_player;
        m_nKind = other->m_nKind;
    }
}

void gcPlayerStrings::Get(wchar_t* out, int size) const {
    if (!out || size <= 0) return;
    const gcPlayer* player = gcPlayer::Get(Number(m_player));
    // The condition groups as (player && m_nKind == 0), so GetName is called only on a player that
    // was found. A missing player or another kind gives null, which Put writes as the empty text;
    // that is why the buffer is not cleared beforehand.
    Put(out, size, player && m_nKind == 0 ? player->GetName() : nullptr);
}

void gcPlayerStrings::Set(const wchar_t* text) const {
    gcPlayer* player = gcPlayer::Get(Number(m_player));
    // Only kind 0 can be written, matching Get; for other kinds the text is dropped.
    if (player && m_nKind == 0) player->SetName(text);
}

// --- Console users -------------------------------------------------------------------------------

bool gcUserStrings::Read(cFile& file, cMemPool* pool) {
    return ReadKind<gcStringValue>(*this, file, pool, 2, 2, [&](cReadBlock& block) {
        const bool user = m_user.Read(block);
        block.Read(m_nKind);
        return user;
    });
}

void gcUserStrings::GetName(char* out) const {
    strcat(out, "User[");
    m_user.GetText(out);
    strcat(out, "].???");
}

void gcUserStrings::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                    unsigned int options) {
    gcStringValue::VisitReferences(mask, from, callback, user, options);
    m_user.VisitReferences(mask, this, callback, user, options);
}

void gcUserStrings::AssignCopy(const cBase* source) {
    if (const gcUserStrings* other = dcast<const gcUserStrings*>(source)) {
        if (other == this) return;
        m_user = other->m_user;
        m_nKind = other->m_nKind;
    }
}

void gcUserStrings::Get(wchar_t* out, int size) const {
    if (!out || size <= 0) return;
    out[0] = L'\0';
    const int user = Number(m_user);
    // The number has to lie in 0 to kMaxUsers - 1 before the platform is asked. A refused user or
    // another kind leaves the empty text set above.
    if (user >= 0 && user < eUser::kMaxUsers && m_nKind == 0) eUser::GetUserName(user, out, size);
}

// --- Network users -------------------------------------------------------------------------------

bool gcNetworkUserStrings::Read(cFile& file, cMemPool* pool) {
    return ReadKind<gcStringLValue>(*this, file, pool, 1, 1, [&](cReadBlock& block) {
        const bool first = m_first.Read(block);
        const bool second = m_second.Read(block);
        block.Read(m_nKind);
        return first && second;
    });
}

void gcNetworkUserStrings::GetName(char* out) const {
    strcat(out, "NetworkUser[");
    m_first.GetText(out);
    strcat(out, "][");
    m_second.GetText(out);
    strcat(out, "].???");
}

void gcNetworkUserStrings::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                           unsigned int options) {
    gcStringLValue::VisitReferences(mask, from, callback, user, options);
    m_first.VisitReferences(mask, this, callback, user, options);
    m_second.VisitReferences(mask, this, callback, user, options);
}

void gcNetworkUserStrings::AssignCopy(const cBase* source) {
    if (const gcNetworkUserStrings* other = dcast<const gcNetworkUserStrings*>(source)) {
        if (other == this) return;
        m_first = other->m_first;
        m_second = other->m_second;
        m_nKind = other->m_nKind;
    }
}

void gcNetworkUserStrings::Get(wchar_t* out, int size) const {
    if (!out || size <= 0) return;
    // The network layer may leave the buffer alone: it starts empty.
    out[0] = L'\0';
    if (m_nKind != 0) return;
    // Separate statements fix the order of evaluation, second before first; as call arguments C++
    // would leave it open. Set keeps the same order, which matters if evaluating one expression
    // affects the other.
    const int second = Number(m_second);
    const int first = Number(m_first);
    nwUser::GetName(first, second, out, size);
    // Ends the text inside the buffer whatever the network layer wrote: with a size of 32, out[31]
    // becomes the terminator.
    out[size - 1] = L'\0';
}

void gcNetworkUserStrings::Set(const wchar_t* text) const {
    // Tested before the selectors are evaluated, so another kind does nothing at all, just as in
    // Get.
    if (m_nKind != 0) return;
    const int second = Number(m_second);
    const int first = Number(m_first);
    nwUser::SetName(first, second, text);
}

// --- Sessions ------------------------------------------------------------------------------------

bool gcSessionStrings::Read(cFile& file, cMemPool* pool) {
    return ReadKind<gcStringLValue>(*this, file, pool, 1, 1, [&](cReadBlock& block) {
        block.Read(m_nSource);
        const bool session = m_session.Read(block);
        block.Read(m_nKind);
        return session;
    });
}

void gcSessionStrings::GetName(char* out) const {
    strcat(out, "Session[");
    if (m_nSource == kCurrent)
        strcat(out, "Current");
    else
        m_session.GetText(out);
    strcat(out, "].???");
}

void gcSessionStrings::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                       unsigned int options) {
    gcStringLValue::VisitReferences(mask, from, callback, user, options);
    m_session.VisitReferences(mask, this, callback, user, options);
}

void gcSessionStrings::AssignCopy(const cBase* source) {
    if (const gcSessionStrings* other = dcast<const gcSessionStrings*>(source)) {
        if (other == this) return;
        m_nSource = other->m_nSource;
        m_session = other->m_session;
        m_nKind = other->m_nKind;
    }
}

void gcSessionStrings::Get(wchar_t* out, int size) const {
    if (!out || size <= 0) return;
    const wchar_t* name = nullptr;
    // A listed session needs both a lobby and an entry for the number, while the current one comes
    // from the manager directly. Any other source leaves the name null.
    if (m_nSource == kListed) {
        if (const nwLobby* lobby = nwNetworkManager::s_pLobby)
            if (const nwSessionInfo* listed = lobby->GetSessionInfo(Number(m_session))) name = listed->GetName();
    } else if (m_nSource == kCurrent) {
        name = nwNetworkManager::s_session.GetName();
    }
    // The kind is applied last, so for kListed the session expression is still evaluated even when
    // its name is then dropped. A null name becomes the empty text.
    Put(out, size, m_nKind == 0 ? name : nullptr);
}

// --- Scoreboards ---------------------------------------------------------------------------------

bool gcScoreboardStrings::Read(cFile& file, cMemPool* pool) {
    return ReadKind<gcStringValue>(*this, file, pool, 1, 1, [&](cReadBlock& block) {
        block.Read(m_nSource);
        // The scoreboard reads itself from the file between two reads through the block. Moving it
        // would shift where the source and the row are read.
        const bool scoreboard = m_scoreboard.Read(file, pool);
        const bool row = m_row.Read(block);
        return scoreboard && row;
    });
}

void gcScoreboardStrings::GetName(char* out) const {
    strcat(out, "Scoreboard[");
    m_scoreboard.GetText(out);
    strcat(out, "][");
    m_row.GetText(out);
    strcat(out, "].???");
}

void gcScoreboardStrings::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                          unsigned int options) {
    gcStringValue::VisitReferences(mask, from, callback, user, options);
    cVisitReference(&m_scoreboard, mask, this, callback, user, options);
    m_row.VisitReferences(mask, this, callback, user, options);
}

void gcScoreboardStrings::AssignCopy(const cBase* source) {
    if (const gcScoreboardStrings* other = dcast<const gcScoreboardStrings*>(source)) {
        if (other == this) return;
        m_scoreboard = other->m_scoreboard;
        m_row = other->m_row;
        m_nSource = other->m_nSource;
    }
}

void gcScoreboardStrings::Get(wchar_t* out, int size) const {
    if (!out || size <= 0) return;
    const nwScoreboardRow* row = nullptr;
    // The scoreboard only has to resolve; the row itself comes from nwScoreboard's static lookups.
    // The row expression is evaluated for kIndexedRow alone, and any other outcome without a row
    // gives the empty text.
    if (m_scoreboard.Get(true)) {
        if (m_nSource == kUserRow)
            row = nwScoreboard::FindUserRow(0);
        else if (m_nSource == kIndexedRow)
            row = nwScoreboard::GetRow(Number(m_row));
    }
    Put(out, size, row ? row->GetName() : nullptr);
}

// --- Object and entry names ----------------------------------------------------------------------

bool gcObjectStrings::Read(cFile& file, cMemPool* pool) {
    return ReadKind<gcStringValue>(*this, file, pool, 1, 2, [&](cReadBlock& block) {
        const bool object = m_object.Read(block);
        block.Read(m_nKind);
        // Version 1 blocks end without an entry, so there the read counts as successful and
        // m_entry stays as it was. Version 2 blocks have to deliver one.
        const bool entry = block.GetVersion() < 2 || m_entry.Read(file, pool);
        return object && entry;
    });
}

void gcObjectStrings::GetName(char* out) const {
    if (m_nKind == kObjectName) {
        if (const gcDesiredObject* selector = m_object.Get())
            selector->GetText(out, true);
        else
            strcat(out, "<none>");
    } else if ((m_nKind == kEntryFullName || m_nKind == kEntryName) && !m_entry.IsEmpty()) {
        strcat(out, "Enum( ");
        m_entry.GetText(out, true);
        strcat(out, " )");
    }
    strcat(out, ".???");
}

void gcObjectStrings::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                      unsigned int options) {
    gcStringValue::VisitReferences(mask, from, callback, user, options);
    cVisitReference(m_object.Get(), mask, this, callback, user, options);
    cVisitReference(&m_entry, mask, this, callback, user, options);
}

void gcObjectStrings::AssignCopy(const cBase* source) {
    if (const gcObjectStrings* other = dcast<const gcObjectStrings*>(source)) {
        if (other == this) return;
        m_nKind = other->m_nKind;
        m_object = other->m_object;
        m_entry = other->m_entry;
    }
}

void gcObjectStrings::Get(wchar_t* out, int size) const {
    if (!out || size <= 0) return;
    out[0] = L'\0';
    if (m_nKind == kObjectName) {
        const cBase* object = m_object.Get() ? m_object->GetObject(false) : nullptr;
        const cObject* data = dcast<const cObject*>(object);
        Put(out, size, data ? data->GetNameRef().Get() : "???");
        return;
    }
    if (m_nKind != kEntryFullName && m_nKind != kEntryName) return;
    if (m_entry.IsEmpty()) return;
    gcEnumEntryPair pair;
    m_entry.GetSubObject(&pair);
    const cEnumeration* enumeration = pair.Get();
    // The order matters: the pointer is tested before it is used, and names are asked for only
    // once the enumeration is loaded and the pair is valid.
    if (!enumeration || !enumeration->IsLoaded() || !pair.IsValid(0)) {
        Put(out, size, "???");
        return;
    }
    // Composed in scratch large enough for any name, then cut to the narrow buffer's
    // kNameSize - 1 characters.
    char scratch[gcEnumEntryPair::kNameSize];
    // Starts as the empty text, so a name call that writes nothing does not leave stray characters
    // to be copied.
    scratch[0] = '\0';
    if (m_nKind == kEntryFullName)
        pair.GetName(scratch, false, true);
    else
        enumeration->GetEntryName(pair.GetSubObjectIndex(0), scratch);
    char name[kNameSize];
    cStrCopy(name, scratch, kNameSize);
    // The text is cut a second time here, to the caller's size: a size of 8 leaves at most 7
    // characters even if the narrow buffer holds more.
    Put(out, size, name);
}

// --- Languages -----------------------------------------------------------------------------------

bool gcLanguageStrings::Read(cFile& file, cMemPool* pool) {
    return ReadKind<gcStringValue>(*this, file, pool, 1, 1, [&](cReadBlock& block) { return m_language.Read(block); });
}

void gcLanguageStrings::GetName(char* out) const {
    // Replaces what out held, as gcProfileString does, rather than extending it.
    strcpy(out, "LanguageName( ");
    m_language.GetText(out);
    strcat(out, " )");
}

void gcLanguageStrings::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                        unsigned int options) {
    gcStringValue::VisitReferences(mask, from, callback, user, options);
    m_language.VisitReferences(mask, this, callback, user, options);
}

void gcLanguageStrings::AssignCopy(const cBase* source) {
    if (const gcLanguageStrings* other = dcast<const gcLanguageStrings*>(source))
        if (other != this) m_language = other->m_language;
}

void gcLanguageStrings::Get(wchar_t* out, int size) const {
    if (!out || size <= 0) return;
    // The language number is passed on without a range test here; a null name would be written as
    // the empty text.
    Put(out, size, cLanguage::GetLanguageNameLocalized(Number(m_language)));
}

// --- Build texts ---------------------------------------------------------------------------------

bool gcGameStrings::Read(cFile& file, cMemPool* pool) {
    return ReadKind<gcStringValue>(*this, file, pool, 1, 1, [&](cReadBlock& block) {
        block.Read(m_nKind);
        return true;
    });
}

void gcGameStrings::GetName(char* out) const { strcat(out, "Game.???"); }

void gcGameStrings::AssignCopy(const cBase* source) {
    // Copying a single number onto itself changes nothing, so no test for the same node is needed.
    if (const gcGameStrings* other = dcast<const gcGameStrings*>(source)) m_nKind = other->m_nKind;
}

void gcGameStrings::Get(wchar_t* out, int size) const {
    if (!out || size <= 0) return;
    const char* text = m_nKind == kBuildDateTime ? cGetBuildDateTime() : m_nKind == kBuildInfo ? cGetBuildInfo() : "";
    Put(out, size, text);
}

// --- The running event's text --------------------------------------------------------------------

bool gcEventString::Read(cFile& file, cMemPool* pool) {
    // There are no fields, but the block is still opened, so the version range, the base data and
    // the damage test apply as for the other nodes.
    return ReadKind<gcStringValue>(*this, file, pool, 1, 1, [](cReadBlock&) { return true; });
}

void gcEventString::GetName(char* out) const { strcat(out, "EventString"); }

void gcEventString::Get(wchar_t* out, int size) const {
    if (!out || size <= 0) return;
    const gcEventParams* params = gcEvent::GetCurParams();
    Put(out, size, params ? params->m_pText : L"???");
}
