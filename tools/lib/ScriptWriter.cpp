// Script data in its stored form: every node is its type id, then its own block
// around the chain of its base classes' blocks.
#include "tools/lib/ScriptWriter.h"

namespace fixture {

using namespace script_id;

// Turns a tree of script nodes into stored bytes. Most builders return a Node, a closure holding
// copies of its arguments; nothing is written until a parent, Event or another holder calls it,
// and children are then written depth first. A typical node writes its type id, opens its
// versioned block, writes a base header such as this one, then its fields, and closes the block.
// The writer's position and open blocks are the state shared by these calls, so each helper closes
// what it opens. Record, Param and List decide how a child is framed, and the Write functions
// produce selector, string and table blocks that a holder can embed without a type id.
void ActionBase(DataFileWriter& w, bool commentedOut) {
    w.Begin(3).Begin(1).End().U8(commentedOut ? 1 : 0).End();
}

// Two nested version-1 blocks with nothing in them; the inner one is the empty expression block
// that ActionBase also carries.
void ValueBase(DataFileWriter& w) { w.Begin(1).Begin(1).End().End(); }

// Adds one level around the value header, giving three nested blocks in all. Swapping it for
// ValueBase would shift every field that follows.
void LValueBase(DataFileWriter& w) {
    w.Begin(1);
    ValueBase(w);
    w.End();
}

void List(DataFileWriter& w, const Nodes& nodes) {
    w.Begin(1).S32(static_cast<int32_t>(nodes.size()));
    // Entries are called directly, so an empty std::function throws here, after the count is
    // already written. Use None() for a vacant entry.
    for (const Node& n : nodes) n(w);
    w.End();
}

// Same framing as the local builders, for callers that bring their own fields. The commented-out
// byte is always 0 here.
Node ActionNode(uint32_t id, uint32_t version, std::function<void(DataFileWriter&)> fields) {
    return [=](DataFileWriter& w) {
        w.Object(id).Begin(version);
        ActionBase(w);
        fields(w);
        w.End();
    };
}

// The count includes empty entries, because Record writes a marker for each of them and the number
// of slots still matches.
void Records(DataFileWriter& w, const Nodes& nodes) {
    w.S32(static_cast<int32_t>(nodes.size()));
    for (const Node& n : nodes) Record(w, n);
}

// Testing the function first is what lets callers leave a Node unset: the slot is filled with the
// no-object marker, and the fields after it keep their place.
void Record(DataFileWriter& w, const Node& node) {
    if (node)
        node(w);
    else
        w.NoObject();
}

// The block is written even for an empty node, so an absent parameter is a version-1 block around
// the no-object marker, not a missing field.
void Param(DataFileWriter& w, const Node& node) {
    w.Begin(1);
    Record(w, node);
    w.End();
}

// Unlike a default Node, this is a callable closure, so it also works in List, which doesn't test
// its entries.
Node None() {
    return [](DataFileWriter& w) { w.NoObject(); };
}

// Has no base header: the block holds two plain integers straight after its version.
Node Unknown(uint32_t typeId) {
    return [=](DataFileWriter& w) { w.Object(typeId).Begin(1).S32(1).S32(2).End(); };
}

Node Num(float value) {
    return [=](DataFileWriter& w) {
        w.Object(kValNumber).Begin(1);
        ValueBase(w);
        w.F32(value).End();
    };
}

Node Unary(int op, const Node& x) {
    return [=](DataFileWriter& w) {
        w.Object(kValUnaryOp).Begin(1);
        ValueBase(w);
        w.S32(op);
        Record(w, x);
        w.End();
    };
}

Node Binary(int op, const Node& a, const Node& b) {
    return [=](DataFileWriter& w) {
        w.Object(kValBinaryOp).Begin(1);
        ValueBase(w);
        w.S32(op);
        Record(w, a);
        Record(w, b);
        w.End();
    };
}

Node Trinary(int op, const Node& a, const Node& b, const Node& c, uint32_t version) {
    return [=](DataFileWriter& w) {
        w.Object(kValTrinaryOp).Begin(version);
        ValueBase(w);
        // Sits between the header and the operation in version 1 alone; version 2 starts with the
        // operation directly.
        if (version == 1) w.U32(0xDEADBEEFu);
        w.S32(op);
        Record(w, a);
        Record(w, b);
        Record(w, c);
        w.End();
    };
}

Node EventVar(int kind, int index) {
    return [=](DataFileWriter& w) {
        w.Object(kValEventVar).Begin(1);
        LValueBase(w);
        w.S32(kind).S32(index).End();
    };
}

// The index is framed by Param's block, but the values are a bare count and records. An empty list
// still writes a count of 0.
Node NumberArray(const Node& index, const Nodes& values) {
    return [=](DataFileWriter& w) {
        w.Object(kValNumberArray).Begin(1);
        ValueBase(w);
        Param(w, index);
        w.S32(static_cast<int32_t>(values.size()));
        for (const Node& v : values) Record(w, v);
        w.End();
    };
}

Node Random(int mode, bool whole, const Node& first, const Node& second) {
    return [=](DataFileWriter& w) {
        w.Object(kValRandomNumber).Begin(1);
        ValueBase(w);
        w.S32(mode).U8(whole ? 1 : 0);
        Param(w, first);
        Param(w, second);
        w.End();
    };
}

// The condition is a bare record and each branch is a List block. With no else branch, the second
// list is still written with a count of 0, so both are present in the stored form.
Node If(const Node& condition, const Nodes& then, const Nodes& otherwise, bool commentedOut) {
    return [=](DataFileWriter& w) {
        w.Object(kDoEvaluation).Begin(1);
        ActionBase(w, commentedOut);
        Record(w, condition);
        List(w, then);
        List(w, otherwise);
        w.End();
    };
}

Node While(const Node& condition, const Nodes& body, bool commentedOut) {
    return [=](DataFileWriter& w) {
        w.Object(kDoWhile).Begin(1);
        ActionBase(w, commentedOut);
        Record(w, condition);
        List(w, body);
        w.End();
    };
}

// The cases go through List like ordinary actions, so each should be a Case or CaseV1 node, and
// the default branch follows as a second list.
Node Switch(const Node& value, const Nodes& cases, const Nodes& otherwise, bool commentedOut) {
    return [=](DataFileWriter& w) {
        w.Object(kDoSwitch).Begin(1);
        ActionBase(w, commentedOut);
        Record(w, value);
        List(w, cases);
        List(w, otherwise);
        w.End();
    };
}

// The stored order is the reverse of the parameters: the body comes first, then the values.
// Case({Num(1), Num(2)}, {Break()}) writes a list of one action, then the count 2, then two number
// records.
Node Case(const Nodes& values, const Nodes& body, bool commentedOut) {
    return [=](DataFileWriter& w) {
        w.Object(kDoSwitchCase).Begin(2);
        ActionBase(w, commentedOut);
        List(w, body);
        w.S32(static_cast<int32_t>(values.size()));
        for (const Node& v : values) Record(w, v);
        w.End();
    };
}

// With no count in this version, three slots must be written each time. A case with one value
// passes empty nodes for the others, and they become no-object markers.
Node CaseV1(const Node& a, const Node& b, const Node& c, const Nodes& body) {
    return [=](DataFileWriter& w) {
        w.Object(kDoSwitchCase).Begin(1);
        ActionBase(w);
        List(w, body);
        Record(w, a);
        Record(w, b);
        Record(w, c);
        w.End();
    };
}

Node Range(const Node& minimum, const Node& maximum) {
    return [=](DataFileWriter& w) {
        w.Object(kValSwitchCaseRange).Begin(1);
        ValueBase(w);
        Record(w, minimum);
        Record(w, maximum);
        w.End();
    };
}

// The target comes before the value, both as bare records. An empty node for either keeps its slot
// as a marker.
Node Set(int op, const Node& target, const Node& value, bool commentedOut) {
    return [=](DataFileWriter& w) {
        w.Object(kDoSetValue).Begin(2);
        ActionBase(w, commentedOut);
        w.S32(op);
        Record(w, target);
        Record(w, value);
        w.End();
    };
}

// A return without a value is made with an empty node, which still stores a record slot.
Node Return(const Node& value, bool commentedOut) {
    return [=](DataFileWriter& w) {
        w.Object(kDoReturn).Begin(1);
        ActionBase(w, commentedOut);
        Record(w, value);
        w.End();
    };
}

Node ReturnObject(const Node& selector) {
    return [=](DataFileWriter& w) {
        w.Object(kDoReturnObject).Begin(1);
        ActionBase(w);
        Record(w, selector);
        w.End();
    };
}

namespace {

// Shared by the actions whose whole content is the action header; the type id and the
// commented-out byte are the only things that vary.
Node Flag(uint32_t typeId, bool commentedOut) {
    return [=](DataFileWriter& w) {
        w.Object(typeId).Begin(1);
        ActionBase(w, commentedOut);
        w.End();
    };
}

}  // namespace

Node Break(bool commentedOut) { return Flag(kDoBreak, commentedOut); }
Node Continue(bool commentedOut) { return Flag(kDoContinue, commentedOut); }

Node Comment(const std::string& text, uint32_t version, int kind, int tail) {
    return [=](DataFileWriter& w) {
        w.Object(kDoComment).Begin(version);
        // Stored not commented out: reading marks it so anyway.
        ActionBase(w, false);
        // The length counts bytes and no terminator is added: "abc" gives the count 3 and then
        // three bytes. An empty text leaves just a count of 0.
        w.S32(static_cast<int32_t>(text.size())).Raw(text.data(), text.size());
        if (version == 1) {
            w.S32(kind);
            // The number of tail bytes is not stored, so only the end of the block shows where
            // they stop. A tail of 0 or less adds none.
            for (int i = 0; i < tail; ++i) w.U8(0x5A);
        }
        w.End();
    };
}

// The type id and version are free, but the body is fixed filler that does not follow the layout
// of the type. The action flag must match the type for the base header to be the right one.
Node Versioned(uint32_t typeId, uint32_t version, bool action) {
    return [=](DataFileWriter& w) {
        w.Object(typeId).Begin(version);
        if (action)
            ActionBase(w);
        else
            ValueBase(w);
        w.S32(1).S32(-1).U32(0xFFFFFFFFu).End();
    };
}

// Writes no type id, unlike a node; the event is a bare block. The two GUID words come after the
// actions, not before them.
void Event(DataFileWriter& w, uint32_t version, const Nodes& actions, uint32_t guidA, uint32_t guidB) {
    w.Begin(version);
    List(w, actions);
    w.U32(guidA).U32(guidB);
    if (version == 3) {
        // The editor's names: whatever it holds, a reader steps over it.
        w.Begin(1).S32(2).Str("Player").Str("Door").End();
    }
    w.End();
}

// Finish comes after Event has closed its block, so the returned bytes hold one complete event.
std::vector<uint8_t> EventFile(uint32_t version, const Nodes& actions, uint32_t guidA, uint32_t guidB) {
    DataFileWriter w;
    Event(w, version, actions, guidA, guidB);
    return w.Finish();
}

// --- Object selection ---------------------------------------------------------------------------

void WriteObjRef(DataFileWriter& w, const ObjRef& r) { w.Reference(r.type, r.a, r.b); }

void WriteEntrySel(DataFileWriter& w, const EntrySel& e) {
    w.Begin(e.version);
    // This choice follows the selector's own version, not that of the node holding it. Below 5,
    // the secondary code and helperVersion are not written at all.
    if (e.version >= 5) {
        // The codes narrow to one byte here, so -1 is stored as 255 and 256 as 0. The older form
        // below keeps the primary as a full 32-bit integer.
        w.Begin(e.helperVersion).U8(static_cast<uint8_t>(e.primary)).U8(static_cast<uint8_t>(e.secondary));
        WriteObjRef(w, e.enumeration);
        w.U32(e.sub).End();
    } else {
        w.S32(e.primary);
        WriteObjRef(w, e.enumeration);
        w.U32(e.sub);
    }
    // The offset follows in both forms, and an unset one still writes its block with a marker
    // inside.
    Param(w, e.offset);
    w.End();
}

void DesiredBase(DataFileWriter& w) { w.Begin(1).NoObject().End(); }

// Three levels: the selector's block takes the given version, while the base block and the nested
// selection keep their own fixed versions, 1 and 3. The last two End calls close the selection and
// then the selector.
void WriteDesired(DataFileWriter& w, uint32_t version, int primary, ObjRef named) {
    w.Begin(version);
    DesiredBase(w);
    w.Begin(3).S32(primary);
    WriteObjRef(w, named);
    w.End().End();
}

// The type id is the one difference from WriteDesired, so a record and an embedded selector share
// the same blocks.
Node Desired(uint32_t typeId, uint32_t version, int primary, ObjRef named) {
    return [=](DataFileWriter& w) {
        w.Object(typeId);
        WriteDesired(w, version, primary, named);
    };
}

void WriteDesiredEntity(DataFileWriter& w, int primary, int first, int second, ObjRef named, const EntrySel& follow,
                        uint32_t version) {
    w.Begin(version);
    DesiredBase(w);
    // Each of the three codes keeps its low byte only. The nested block stays at version 2
    // whatever version the selector has.
    w.Begin(2).U8(static_cast<uint8_t>(primary)).U8(static_cast<uint8_t>(first)).U8(static_cast<uint8_t>(second));
    WriteObjRef(w, named);
    w.End();
    // The relationship is written even when the caller gives none: a default EntrySel still
    // produces its full block, with primary 0, a null reference and an empty offset.
    WriteEntrySel(w, follow);
    w.End();
}

Node DesiredEntity(int primary, int first, int second, ObjRef named, const EntrySel& follow, uint32_t version) {
    return [=](DataFileWriter& w) {
        w.Object(select_id::kDesiredEntity);
        WriteDesiredEntity(w, primary, first, second, named, follow, version);
    };
}

// The optional entity is a full record with its own type id, so a node from DesiredEntity fits
// here, and the output of WriteDesiredEntity, which lacks the id, does not.
void WriteDesiredEntityTemplate(DataFileWriter& w, int primary, ObjRef named, const Node& entity) {
    w.Begin(2);
    DesiredBase(w);
    w.Begin(3).S32(primary);
    WriteObjRef(w, named);
    w.End();
    Record(w, entity);
    w.End();
}

Node DesiredEntityTemplate(int primary, ObjRef named, const Node& entity) {
    return [=](DataFileWriter& w) {
        w.Object(select_id::kDesiredEntityTemplate);
        WriteDesiredEntityTemplate(w, primary, named, entity);
    };
}

namespace {

// From version 4 the two codes are single bytes. Below that the primary is a 32-bit integer and
// the relationship is dropped, whatever the caller passed.
void InstanceSelection(DataFileWriter& w, int primary, int relationship, const ObjRef& named, uint32_t version) {
    w.Begin(version);
    if (version >= 4)
        w.U8(static_cast<uint8_t>(primary)).U8(static_cast<uint8_t>(relationship));
    else
        w.S32(primary);
    WriteObjRef(w, named);
    w.End();
}

}  // namespace

// helperVersion reaches the nested selection alone; the selector's own block stays at version 1.
void WriteDesiredTemplateInstance(DataFileWriter& w, int primary, int relationship, ObjRef named,
                                  const EntrySel& follow, uint32_t helperVersion) {
    w.Begin(1);
    DesiredBase(w);
    InstanceSelection(w, primary, relationship, named, helperVersion);
    WriteEntrySel(w, follow);
    w.End();
}

Node DesiredTemplateInstance(int primary, int relationship, ObjRef named, const EntrySel& follow,
                             uint32_t helperVersion) {
    return [=](DataFileWriter& w) {
        w.Object(select_id::kDesiredUITemplateInstance);
        WriteDesiredTemplateInstance(w, primary, relationship, named, follow, helperVersion);
    };
}

void WriteWidgetSelection(DataFileWriter& w, int primary, int secondary, ObjRef widgetTemplate, uint32_t widgetSub,
                          uint32_t version) {
    // Maps the holder's version to the two known forms of this block: 1 and below give 1, and 2
    // and above give 2. The same test picks the byte or 32-bit codes, so the number and the layout
    // agree.
    w.Begin(version >= 2 ? 2 : 1);
    if (version >= 2)
        w.U8(static_cast<uint8_t>(primary)).U8(static_cast<uint8_t>(secondary));
    else
        w.S32(primary);
    WriteObjRef(w, widgetTemplate);
    w.U32(widgetSub).End();
}

void WriteDesiredWidget(DataFileWriter& w, int primary, int secondary, ObjRef widgetTemplate, uint32_t widgetSub,
                        uint32_t version, int instancePrimary, int instanceRelationship, ObjRef namedInstance) {
    w.Begin(version);
    DesiredBase(w);
    WriteWidgetSelection(w, primary, secondary, widgetTemplate, widgetSub, version);
    // The nested instance selection is fixed at version 4, so its codes take the byte form. In
    // version 1 the three instance arguments are ignored.
    if (version >= 2) InstanceSelection(w, instancePrimary, instanceRelationship, namedInstance, 4);
    w.End();
}

Node DesiredWidget(int primary, int secondary, ObjRef widgetTemplate, uint32_t widgetSub, uint32_t version,
                   int instancePrimary, int instanceRelationship, ObjRef namedInstance) {
    return [=](DataFileWriter& w) {
        w.Object(select_id::kDesiredUIWidget);
        WriteDesiredWidget(w, primary, secondary, widgetTemplate, widgetSub, version, instancePrimary,
                           instanceRelationship, namedInstance);
    };
}

Node ValEnumerationEntry(const EntrySel& e) {
    return [=](DataFileWriter& w) {
        w.Object(select_id::kValEnumerationEntry).Begin(1);
        ValueBase(w);
        WriteEntrySel(w, e);
        w.End();
    };
}

// At version 1 the parameter number is accepted but not written.
Node SetEventEnumParam(const EntrySel& e, int parameter, uint32_t version) {
    return [=](DataFileWriter& w) {
        w.Object(select_id::kDoSetEventEnumParam).Begin(version);
        ActionBase(w);
        WriteEntrySel(w, e);
        if (version >= 2) w.S32(parameter);
        w.End();
    };
}

Node ObjectIsValid(const Node& selector) {
    return [=](DataFileWriter& w) {
        w.Object(select_id::kValObjectIsValid).Begin(1);
        ValueBase(w);
        Record(w, selector);
        w.End();
    };
}

// Relation nodes put the exact byte after the whole entry selector, as the last field of the
// block.
Node ObjectHasRelation(const Node& selector, const EntrySel& relationship, bool exact) {
    return [=](DataFileWriter& w) {
        w.Object(select_id::kValObjectHasRelation).Begin(3);
        ValueBase(w);
        Record(w, selector);
        WriteEntrySel(w, relationship);
        w.U8(exact ? 1 : 0).End();
    };
}

Node ObjectHasCategory(const Node& selector, const EntrySel& category) {
    return [=](DataFileWriter& w) {
        w.Object(select_id::kValObjectHasCategory).Begin(3);
        ValueBase(w);
        Record(w, selector);
        WriteEntrySel(w, category);
        w.End();
    };
}

Node ObjectCompare(const Node& first, const Node& second) {
    return [=](DataFileWriter& w) {
        w.Object(select_id::kValObjectCompare).Begin(3);
        ValueBase(w);
        Record(w, first);
        Record(w, second);
        w.End();
    };
}

// Must stay at version 2, since the set is written as an entry selector block. ObjectForEachV1
// writes a bare reference in the same position, and the block version is what tells the two apart.
Node ObjectForEach(const Node& selector, const EntrySel& set, const Nodes& body) {
    return [=](DataFileWriter& w) {
        w.Object(select_id::kDoObjectForEachRelationship).Begin(2);
        ActionBase(w);
        Record(w, selector);
        WriteEntrySel(w, set);
        List(w, body);
        w.End();
    };
}

Node ObjectForEachV1(const Node& selector, ObjRef set, const Nodes& body) {
    return [=](DataFileWriter& w) {
        w.Object(select_id::kDoObjectForEachRelationship).Begin(1);
        ActionBase(w);
        Record(w, selector);
        WriteObjRef(w, set);
        List(w, body);
        w.End();
    };
}

// --- String tables and string values ---------------------------------------------------------

namespace {

void Chars(DataFileWriter& w, const std::u16string& text, bool terminated, bool bytes) {
    // The count includes the terminator: a two-character text gives 3, or 2 without termination.
    // An empty text gives 0 even if termination is asked for, so no lone terminator is stored.
    const size_t n = text.empty() ? 0 : text.size() + (terminated ? 1 : 0);
    w.S32(static_cast<int32_t>(n));
    for (size_t i = 0; i < n; ++i) {
        // When the terminator is counted, the last index equals text.size(), so the bounds test
        // supplies the zero instead of reading the text.
        const char16_t c = i < text.size() ? text[i] : u'\0';
        // The byte form keeps the low half of each 16-bit unit, so U+0141 becomes 0x41. The count
        // is in units in both forms, not in bytes.
        if (bytes)
            w.U8(static_cast<uint8_t>(c));
        else
            w.U16(static_cast<uint16_t>(c));
    }
}

}  // namespace

void WriteStringRef(DataFileWriter& w, const StringRef& r) {
    WriteObjRef(w, r.table);
    w.U32(r.sub);
}

// The version selects the character width: 3 gives bytes, any other value gives 16-bit units. The
// sub-handle comes after the text in each version.
void WriteString(DataFileWriter& w, const StringData& s) {
    w.Begin(s.version);
    Chars(w, s.text, s.terminated, s.version == 3);
    w.U32(s.sub);
    if (s.version >= 5) {
        WriteStringRef(w, s.first);
        WriteStringRef(w, s.second);
        // This branch needs version 5 or more, so the second text is 16-bit, and it has a
        // termination flag of its own.
        Chars(w, s.secondText, s.secondTerminated, false);
    }
    w.End();
}

void WriteStringTable(DataFileWriter& w, const StringTableData& t) {
    w.Begin(t.version);
    w.ObjectBlock(t.name);
    // Counts empty slots as well, and each of them writes a marker below, so a string keeps its
    // index in the table.
    w.S32(static_cast<int32_t>(t.strings.size()));
    for (const std::optional<StringData>& s : t.strings) {
        if (!s) {
            w.NoObject();
            continue;
        }
        // WriteString leaves out the type id so that it can be used alone; the table adds it for
        // each string present.
        w.Object(string_id::kString);
        WriteString(w, *s);
    }
    if (t.version >= 2) w.U8(t.option ? 1 : 0);
    w.End();
}

std::vector<uint8_t> StringTableFile(uint32_t guidA, uint32_t guidB, const StringTableData& t) {
    // The callback holds t by reference, so it must run before this function returns. The name is
    // used twice, once for the file and once inside the table's own block.
    return ObjectFileBytes(false, string_id::kStringTable, guidA, guidB, t.name, 0,
                           [&](DataFileWriter& w) { WriteStringTable(w, t); });
}

// One empty block, with no expression block nested in it, so it is not interchangeable with
// ValueBase.
void StringValueBase(DataFileWriter& w) { w.Begin(1).End(); }

// Two counted arrays follow the pattern's reference, numbers before strings. Both counts are
// written even at 0, and an empty argument keeps its position through a marker.
Node FormatString(const StringRef& format, const Nodes& numbers, const Nodes& strings, uint32_t version) {
    return [=](DataFileWriter& w) {
        w.Object(string_id::kFormatString).Begin(version);
        StringValueBase(w);
        WriteStringRef(w, format);
        w.S32(static_cast<int32_t>(numbers.size()));
        for (const Node& n : numbers) Record(w, n);
        w.S32(static_cast<int32_t>(strings.size()));
        for (const Node& n : strings) Record(w, n);
        w.End();
    };
}

}  // namespace fixture
