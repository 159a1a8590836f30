// String values over texts the running game owns: a text box, a data-table cell, a
// profile's text, a player's, a console user's, a network user's or a session's name, a scoreboard row, the name of a data
// object or an enumeration entry, a language's own name, the build's texts and the
// running event's text. A missing source writes the empty text (or "???" where a
// script author should notice) and writes to it change nothing.
#pragma once
#include "script/gcDesiredEnumerationEntry.h"
#include "script/gcDesiredObject.h"
#include "script/gcDesiredTyped.h"
#include "ui/gcDesiredUI.h"
#include "script/gcExpression.h"
#include "script/gcStringValue.h"
#include "script/gcTableNodes.h"

class gcTableColumn;
class gcUITextBoxInstance;

// The text of a text box, or one of its parameter strings.
class gcUITextString : public gcStringLValue {
    cDECLARE_TYPE(gcUITextString)

    enum gcMode : int { kText = 0, kParameter = 1 };

    explicit gcUITextString(cBase* owner) : gcStringLValue(owner), m_widget(this) {}

    // Versions 2 and 3: the l-value block; the widget selector (in 2 only its widget
    // part, the template instance then being participant 1); mode; parameter index.
    bool Read(cFile& file, cMemPool* pool) override;
    // Replaces the output: the selector, ".Text", and "[i]" for a parameter.
    void GetName(char* out) const override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    void AssignCopy(const cBase* source) override;

    using gcStringLValue::Get;
    using gcStringLValue::Set;
    void Get(wchar_t* out, int size) const override;
    // The reference the box's text comes from; empty for a box with a text of its
    // own or no box. Always true.
    bool Get(gcStringHandle* out) const override;
    void Set(const wchar_t* text) const override;
    // A value naming a table string is kept by the box as a reference.
    void Set(const gcStringValue* value) const override;

    gcUITextBoxInstance* GetTextBox() const;

    gcDesiredUIWidget m_widget;
    int m_nMode = kText;
    int m_nParameter = 0;
};

// A cell of a data table, as text.
class gcTableString : public gcStringLValue {
    cDECLARE_TYPE(gcTableString)

    // The value Set passes texts through a buffer of this many characters.
    static constexpr int kBufferSize = 4096;

    explicit gcTableString(cBase* owner) : gcStringLValue(owner), m_table(this), m_row(this), m_column(this) {}

    // Versions 1 and 2: the l-value block; the table selector (in 1 only the named
    // table's record); row; column.
    bool Read(cFile& file, cMemPool* pool) override;
    // Appends the table part, then "[row, column]".
    void GetName(char* out) const override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    void AssignCopy(const cBase* source) override;

    using gcStringLValue::Get;
    using gcStringLValue::Set;
    void Get(wchar_t* out, int size) const override;
    // A string-table cell's reference; without a cell the reference is left as it
    // is. True in every case but the column's own answer.
    bool Get(gcStringHandle* out) const override;
    // Scripts write with the flag set, so string-table cells stay as they are.
    void Set(const wchar_t* text) const override;
    void Set(const gcStringValue* value) const override;

    // The column of the cell (0 <= row < rows, a column in the slot), or null; the
    // column number is evaluated only for a valid row.
    gcTableColumn* FindCell(int* row) const;

    gcDesiredTableTemplate m_table;
    gcDesiredValue m_row;
    gcDesiredValue m_column;
};

// A text of a player profile, named by an entry of a string set's enumeration.
class gcProfileString : public gcStringLValue {
    cDECLARE_TYPE(gcProfileString)

    explicit gcProfileString(cBase* owner) : gcStringLValue(owner), m_profile(this), m_string(this) {}

    // Version 2 only: the l-value block, the profile number, the entry selector.
    bool Read(cFile& file, cMemPool* pool) override;
    // Replaces the output: "Profile[n].String[entry]".
    void GetName(char* out) const override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    void AssignCopy(const cBase* source) override;

    using gcStringLValue::Get;
    using gcStringLValue::Set;
    void Get(wchar_t* out, int size) const override;
    void Set(const wchar_t* text) const override;

    gcDesiredValue m_profile;
    gcDesiredEnumerationEntry m_string;
};

// A player's name; players 0 to 7.
class gcPlayerStrings : public gcStringLValue {
    cDECLARE_TYPE(gcPlayerStrings)

    explicit gcPlayerStrings(cBase* owner) : gcStringLValue(owner), m_player(this) {}

    // Version 2 only: the l-value block, the player number, the kind.
    bool Read(cFile& file, cMemPool* pool) override;
    // Appends "Player[n].???".
    void GetName(char* out) const override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    void AssignCopy(const cBase* source) override;

    using gcStringLValue::Get;
    using gcStringLValue::Set;
    void Get(wchar_t* out, int size) const override;
    // The player keeps what its name holds (47 characters).
    void Set(const wchar_t* text) const override;

    gcDesiredValue m_player;
    int m_nKind = 0;
};

// A local console user's name; users 0 to 15.
class gcUserStrings : public gcStringValue {
    cDECLARE_TYPE(gcUserStrings)

    explicit gcUserStrings(cBase* owner) : gcStringValue(owner), m_user(this) {}

    // Version 2 only: the value block, the user number, the kind.
    bool Read(cFile& file, cMemPool* pool) override;
    // Appends "User[n].???".
    void GetName(char* out) const override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    void AssignCopy(const cBase* source) override;

    using gcStringValue::Get;
    void Get(wchar_t* out, int size) const override;

    gcDesiredValue m_user;
    int m_nKind = 0;
};

// The name of a user of a network session; the two indices go to the network layer
// as they are.
class gcNetworkUserStrings : public gcStringLValue {
    cDECLARE_TYPE(gcNetworkUserStrings)

    explicit gcNetworkUserStrings(cBase* owner) : gcStringLValue(owner), m_first(this), m_second(this) {}

    // Version 1 only: the l-value block, the first and second index, the kind.
    bool Read(cFile& file, cMemPool* pool) override;
    // Appends "NetworkUser[a][b].???".
    void GetName(char* out) const override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    void AssignCopy(const cBase* source) override;

    using gcStringLValue::Get;
    using gcStringLValue::Set;
    void Get(wchar_t* out, int size) const override;
    void Set(const wchar_t* text) const override;

    gcDesiredValue m_first;
    gcDesiredValue m_second;
    int m_nKind = 0;
};

// A session's name: one the lobby lists, or the current one. Not writable.
class gcSessionStrings : public gcStringLValue {
    cDECLARE_TYPE(gcSessionStrings)

    enum gcSource : int { kListed = 0, kCurrent = 1 };

    explicit gcSessionStrings(cBase* owner) : gcStringLValue(owner), m_session(this) {}

    // Version 1 only: the l-value block, the source, the session index, the kind.
    bool Read(cFile& file, cMemPool* pool) override;
    // Appends "Session[Current].???" or "Session[n].???".
    void GetName(char* out) const override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    void AssignCopy(const cBase* source) override;

    using gcStringLValue::Get;
    using gcStringLValue::Set;
    void Get(wchar_t* out, int size) const override;
    void Set(const wchar_t*) const override {}

    int m_nSource = kListed;
    gcDesiredValue m_session;
    int m_nKind = 0;
};

// The name on a row of a scoreboard: the local user's or the row at an index.
class gcScoreboardStrings : public gcStringValue {
    cDECLARE_TYPE(gcScoreboardStrings)

    enum gcSource : int { kUserRow = 0, kIndexedRow = 1 };

    explicit gcScoreboardStrings(cBase* owner) : gcStringValue(owner), m_scoreboard(this), m_row(this) {}

    // Version 1 only: the value block, the source, the scoreboard selector's blocks,
    // the row index.
    bool Read(cFile& file, cMemPool* pool) override;
    // Appends "Scoreboard[sel][n].???".
    void GetName(char* out) const override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    void AssignCopy(const cBase* source) override;

    using gcStringValue::Get;
    void Get(wchar_t* out, int size) const override;

    gcDesiredScoreboard m_scoreboard;
    gcDesiredValue m_row;
    int m_nSource = kUserRow;
};

// The name of a data object, or of an enumeration entry with or without its
// enumeration's.
class gcObjectStrings : public gcStringValue {
    cDECLARE_TYPE(gcObjectStrings)

    enum gcKind : int { kObjectName = 0, kEntryFullName = 1, kEntryName = 2 };
    // Entry names are composed in this many narrow characters, terminator included.
    static constexpr int kNameSize = 100;

    explicit gcObjectStrings(cBase* owner) : gcStringValue(owner), m_object(this), m_entry(this) {}

    // Versions 1 and 2: the value block, the owned object selector, the kind, and in
    // 2 the entry selector.
    bool Read(cFile& file, cMemPool* pool) override;
    // Appends the selector's text (or "Enum( entry )"), then ".???".
    void GetName(char* out) const override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    void AssignCopy(const cBase* source) override;

    using gcStringValue::Get;
    // "???" when the object or the entry named is not there.
    void Get(wchar_t* out, int size) const override;

    int m_nKind = kObjectName;
    cBasePtrT<gcDesiredObject> m_object;
    gcDesiredEnumerationEntry m_entry;
};

// A language's name in that language itself.
class gcLanguageStrings : public gcStringValue {
    cDECLARE_TYPE(gcLanguageStrings)

    explicit gcLanguageStrings(cBase* owner) : gcStringValue(owner), m_language(this) {}

    // Version 1 only: the value block, the language number.
    bool Read(cFile& file, cMemPool* pool) override;
    // Replaces the output: "LanguageName( n )".
    void GetName(char* out) const override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    void AssignCopy(const cBase* source) override;

    using gcStringValue::Get;
    // "???" for a number outside the fifteen languages.
    void Get(wchar_t* out, int size) const override;

    gcDesiredValue m_language;
};

// The build's date and time (kind 0) or its information field (kind 1).
class gcGameStrings : public gcStringValue {
    cDECLARE_TYPE(gcGameStrings)

    enum gcKind : int { kBuildDateTime = 0, kBuildInfo = 1 };

    explicit gcGameStrings(cBase* owner) : gcStringValue(owner) {}

    // Version 1 only: the value block, the kind.
    bool Read(cFile& file, cMemPool* pool) override;
    // Appends "Game.???".
    void GetName(char* out) const override;
    void AssignCopy(const cBase* source) override;

    using gcStringValue::Get;
    void Get(wchar_t* out, int size) const override;

    int m_nKind = kBuildDateTime;
};

// The text handed to the innermost running event; "???" with no event running.
class gcEventString : public gcStringValue {
    cDECLARE_TYPE(gcEventString)

    explicit gcEventString(cBase* owner) : gcStringValue(owner) {}

    // Version 1 only: the value block.
    bool Read(cFile& file, cMemPool* pool) override;
    // Appends "EventString".
    void GetName(char* out) const override;
    void AssignCopy(const cBase*) override {}

    using gcStringValue::Get;
    void Get(wchar_t* out, int size) const override;
};
