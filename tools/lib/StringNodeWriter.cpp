// System string sources, string nodes and string sets.
#include "tools/lib/StringNodeWriter.h"

namespace fixture {

namespace {

// The value kinds hold the string-value block, the l-value kinds the l-value block
// around it.
void LValueStringBase(DataFileWriter& w) {
    // The string-value block must open and close inside this one, because the l-value block
    // encloses it.
    w.Begin(1);
    StringValueBase(w);
    w.End();
}

}  // namespace

// The version decides how the widget is stored, while mode and parameter follow in each case. The
// selection is captured by copy, so the caller's WidgetSel need not outlive the node.
Node UITextString(const WidgetSel& widget, int mode, int parameter, uint32_t version) {
    return [=](DataFileWriter& w) {
        w.Object(string_id::kUITextString).Begin(version);
        LValueStringBase(w);
        if (version >= 3)
            WriteDesiredWidget(w, widget.primary, widget.secondary, widget.widgetTemplate, widget.widgetSub);
        else
            WriteWidgetSelection(w, widget.primary, widget.secondary, widget.widgetTemplate, widget.widgetSub);
        w.S32(mode).S32(parameter).End();
    };
}

Node TableString(int primary, ObjRef table, const Node& row, const Node& column, uint32_t version) {
    return [=](DataFileWriter& w) {
        w.Object(string_id::kTableString).Begin(version);
        LValueStringBase(w);
        // Below version 2 there is no place for the primary code, so `primary` is ignored and the
        // table reference stands alone.
        if (version >= 2)
            WriteDesired(w, 1, primary, table);
        else
            WriteObjRef(w, table);
        Param(w, row);
        Param(w, column);
        w.End();
    };
}

// The version is written as given and changes no field, so a different number yields the same
// layout under another version.
Node ProfileString(const Node& profile, const EntrySel& entry, uint32_t version) {
    return [=](DataFileWriter& w) {
        w.Object(string_id::kProfileString).Begin(version);
        LValueStringBase(w);
        Param(w, profile);
        WriteEntrySel(w, entry);
        w.End();
    };
}

Node PlayerStrings(const Node& player, int kind, uint32_t version) {
    return [=](DataFileWriter& w) {
        w.Object(string_id::kPlayerStrings).Begin(version);
        LValueStringBase(w);
        Param(w, player);
        w.S32(kind).End();
    };
}

// Uses the string-value block directly, where PlayerStrings with the same fields wraps it in the
// l-value block. Swapping the two bases would change the block nesting.
Node UserStrings(const Node& user, int kind, uint32_t version) {
    return [=](DataFileWriter& w) {
        w.Object(string_id::kUserStrings).Begin(version);
        StringValueBase(w);
        Param(w, user);
        w.S32(kind).End();
    };
}

Node NetworkUserStrings(const Node& first, const Node& second, int kind, uint32_t version) {
    return [=](DataFileWriter& w) {
        w.Object(string_id::kNetworkUserStrings).Begin(version);
        LValueStringBase(w);
        Param(w, first);
        Param(w, second);
        w.S32(kind).End();
    };
}

// The source comes before the session parameter and the kind after it; both are plain 32-bit
// integers, so mixing them up would still write a block of the same size.
Node SessionStrings(int source, const Node& session, int kind, uint32_t version) {
    return [=](DataFileWriter& w) {
        w.Object(string_id::kSessionStrings).Begin(version);
        LValueStringBase(w);
        w.S32(source);
        Param(w, session);
        w.S32(kind).End();
    };
}

// The board is stored in the same selector form that TableString uses from version 2, between the
// source and the row.
Node ScoreboardStrings(int source, int primary, ObjRef board, const Node& row, uint32_t version) {
    return [=](DataFileWriter& w) {
        w.Object(string_id::kScoreboardStrings).Begin(version);
        StringValueBase(w);
        w.S32(source);
        WriteDesired(w, 1, primary, board);
        Param(w, row);
        w.End();
    };
}

Node ObjectStrings(int kind, const Node& object, const EntrySel& entry, uint32_t version) {
    return [=](DataFileWriter& w) {
        w.Object(string_id::kObjectStrings).Begin(version);
        StringValueBase(w);
        Record(w, object);
        w.S32(kind);
        // Version 1 ends after the kind, and the entry passed in is ignored.
        if (version >= 2) WriteEntrySel(w, entry);
        w.End();
    };
}

Node LanguageStrings(const Node& language, uint32_t version) {
    return [=](DataFileWriter& w) {
        w.Object(string_id::kLanguageStrings).Begin(version);
        StringValueBase(w);
        Param(w, language);
        w.End();
    };
}

Node GameStrings(int kind, uint32_t version) {
    return [=](DataFileWriter& w) {
        w.Object(string_id::kGameStrings).Begin(version);
        StringValueBase(w);
        w.S32(kind).End();
    };
}

// Has no fields of its own: the block holds just the string-value base.
Node EventString(uint32_t version) {
    return [=](DataFileWriter& w) {
        w.Object(string_id::kEventString).Begin(version);
        StringValueBase(w);
        w.End();
    };
}

// An action, so it starts with the action base, not a string base. The destination record comes
// before the source record.
Node SetString(const Node& destination, const Node& source, uint32_t version) {
    return [=](DataFileWriter& w) {
        w.Object(string_id::kDoSetStringValue).Begin(version);
        ActionBase(w);
        Record(w, destination);
        Record(w, source);
        w.End();
    };
}

// Each version adds around the one before: 1 holds the string reference, 2 the selector in its
// place, 3 puts the source ahead of the selector and the value behind it. Below version 3 `source`
// and `value` are ignored.
Node StringIndex(int source, const StringSel& selector, const Node& value, uint32_t version) {
    return [=](DataFileWriter& w) {
        w.Object(string_id::kValStringIndex).Begin(version);
        ValueBase(w);
        if (version >= 3) w.S32(source);
        if (version >= 2)
            WriteStringSel(w, selector);
        else
            WriteStringRef(w, selector.named);
        if (version >= 3) Record(w, value);
        w.End();
    };
}

Node StringCompare(const Node& first, const Node& second, bool ignoreCase, bool equality, uint32_t version) {
    return [=](DataFileWriter& w) {
        w.Object(string_id::kValStringCompare).Begin(version);
        ValueBase(w);
        Record(w, first);
        Record(w, second);
        w.U8(ignoreCase ? 1 : 0);
        // Version 1 ends after the case byte, so `equality` has no effect there.
        if (version >= 2) w.U8(equality ? 1 : 0);
        w.End();
    };
}

// Writes the block without a type id, unlike the nodes above, and straight to the writer instead
// of returning a node.
void WriteStringSet(DataFileWriter& w, const ObjRef& enumeration, const std::vector<StringRef>& defaults,
                    uint32_t version) {
    w.Begin(version);
    // The inner block stays at version 1 whatever `version` says. It must close before the count,
    // since the defaults belong to the outer block.
    w.Begin(1);
    WriteObjRef(w, enumeration);
    w.End();
    // An empty list writes a count of 0 and nothing more. The defaults keep the order given, and
    // their number is not checked against the enumeration.
    w.S32(static_cast<int32_t>(defaults.size()));
    for (const StringRef& r : defaults) WriteStringRef(w, r);
    w.End();
}

}  // namespace fixture
