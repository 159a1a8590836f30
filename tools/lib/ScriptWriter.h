// Writes script data for tests, benchmarks and fuzz seeds: events and their action lists, and
// script nodes with the chain of base blocks each one carries, stated as a tree:
//   Event(3, {Set(kAdd, Local(0), Num(2)), Return(Local(0))})
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tools/lib/DataFileWriter.h"

namespace fixture {

// Writes one owned node record (type id and blocks) at the writer's position.
using Node = std::function<void(DataFileWriter&)>;
using Nodes = std::vector<Node>;

namespace script_id {
constexpr uint32_t kEvent = 105;
constexpr uint32_t kDoComment = 113;
constexpr uint32_t kValNumber = 114;
constexpr uint32_t kValUnaryOp = 110;
constexpr uint32_t kValBinaryOp = 111;
constexpr uint32_t kValTrinaryOp = 112;
constexpr uint32_t kDoEvaluation = 118;
constexpr uint32_t kDoReturn = 119;
constexpr uint32_t kDoSetValue = 120;
constexpr uint32_t kValEventVar = 159;
constexpr uint32_t kValSwitchCaseRange = 208;
constexpr uint32_t kDoSwitch = 214;
constexpr uint32_t kDoSwitchCase = 215;
constexpr uint32_t kDoBreak = 245;
constexpr uint32_t kDoContinue = 250;
constexpr uint32_t kValRandomNumber = 282;
constexpr uint32_t kDoWhile = 465;
constexpr uint32_t kValNumberArray = 2625379990u;
constexpr uint32_t kDoReturnObject = 3733425430u;
}  // namespace script_id

// The base blocks: expression (v1, empty), action (v3: expression block and the
// commented-out byte), value (v1 around the expression block), l-value (v1 around
// the value block).
void ActionBase(DataFileWriter& w, bool commentedOut = false);
// An action's record: its own block of the version, the action header, then the
// fields the caller writes.
Node ActionNode(uint32_t id, uint32_t version, std::function<void(DataFileWriter&)> fields);
void ValueBase(DataFileWriter& w);
void LValueBase(DataFileWriter& w);

// An action list: a nested version-1 block, the count and the records.
void List(DataFileWriter& w, const Nodes& nodes);
// A numeric parameter: a nested version-1 block holding one record (none for null).
void Param(DataFileWriter& w, const Node& node);

// A record slot: the node, or no node (type id 0xFFFFFFFF) for an empty one.
void Record(DataFileWriter& w, const Node& node);
// A count and that many record slots, with no block around them.
void Records(DataFileWriter& w, const Nodes& nodes);

// No node at all (type id 0xFFFFFFFF).
Node None();
// A record of a type id nothing registers, with a block of some bytes.
Node Unknown(uint32_t typeId = 0x7FFFFF01u);

Node Num(float value);
Node Unary(int op, const Node& x);
Node Binary(int op, const Node& a, const Node& b);
// Version 1 carries an ignored word before the operation.
Node Trinary(int op, const Node& a, const Node& b, const Node& c, uint32_t version = 2);
Node EventVar(int kind, int index);
inline Node Param(int index) { return EventVar(0, index); }
inline Node Local(int index) { return EventVar(1, index); }
Node NumberArray(const Node& index, const Nodes& values);
Node Random(int mode, bool whole, const Node& first, const Node& second);

// Actions; each takes the commented-out flag last.
Node If(const Node& condition, const Nodes& then, const Nodes& otherwise = {}, bool commentedOut = false);
Node While(const Node& condition, const Nodes& body, bool commentedOut = false);
Node Switch(const Node& value, const Nodes& cases, const Nodes& otherwise = {}, bool commentedOut = false);
Node Case(const Nodes& values, const Nodes& body, bool commentedOut = false);
// Version 1: exactly three value slots, no count.
Node CaseV1(const Node& a, const Node& b, const Node& c, const Nodes& body);
Node Range(const Node& minimum, const Node& maximum);
Node Set(int op, const Node& target, const Node& value, bool commentedOut = false);
Node Return(const Node& value, bool commentedOut = false);
Node ReturnObject(const Node& selector);
Node Break(bool commentedOut = false);
Node Continue(bool commentedOut = false);
// Version 2 holds the text alone; version 1 adds the kind word and `tail` bytes.
Node Comment(const std::string& text, uint32_t version = 2, int kind = 0, int tail = 0);
// A node of any type whose own block has the given version around a valid base.
Node Versioned(uint32_t typeId, uint32_t version, bool action);

// --- Object selection ---------------------------------------------------------------------------

namespace select_id {
constexpr uint32_t kValEnumerationEntry = 341;
constexpr uint32_t kDoSetEventEnumParam = 340;
constexpr uint32_t kDesiredEntity = 301;
constexpr uint32_t kDesiredEntityTemplate = 422;
constexpr uint32_t kDesiredPath = 319;
constexpr uint32_t kDesiredPoint = 333;
constexpr uint32_t kDesiredTimer = 303;
constexpr uint32_t kDesiredSoundEffect = 508;
constexpr uint32_t kDesiredEnumeration = 705;
constexpr uint32_t kDesiredUITemplateInstance = 2683910354u;
constexpr uint32_t kDesiredUIWidget = 489;
constexpr uint32_t kValObjectIsValid = 444;
constexpr uint32_t kValObjectHasRelation = 320;
constexpr uint32_t kValObjectHasCategory = 307;
constexpr uint32_t kValObjectCompare = 321;
constexpr uint32_t kDoSetObjectRelationship = 312;
constexpr uint32_t kDoObjectForEachRelationship = 420;
}  // namespace select_id

// A reference record: the object's type id (0 for the null record) and GUID.
struct ObjRef {
    uint32_t type = 0;
    uint32_t a = 0;
    uint32_t b = 0;
};

// An enumeration entry as blocks hold it: the enumeration's record, the entry's
// sub-handle.
struct EntryRef {
    ObjRef enumeration;
    uint32_t sub = 0;
};

void WriteObjRef(DataFileWriter& w, const ObjRef& r);

// An enumeration-entry selector: the resolution record (nested from version 5 on,
// with its own version; older selector blocks hold an s32 primary and the pair in
// place) and the offset.
struct EntrySel {
    int primary = 0;
    int secondary = 0;
    ObjRef enumeration{};
    uint32_t sub = 0;
    Node offset{};
    uint32_t version = 5;
    uint32_t helperVersion = 2;
};
void WriteEntrySel(DataFileWriter& w, const EntrySel& e);

// The selector base block (version 1) with no relationship source.
void DesiredBase(DataFileWriter& w);
// A member of the typed family: its block (the version given), the base block, the
// nested selection (s32 primary, the named object's record).
Node Desired(uint32_t typeId, uint32_t version, int primary, ObjRef named = {});
// The same selector's own blocks without the type id, as a holder embeds them.
void WriteDesired(DataFileWriter& w, uint32_t version, int primary, ObjRef named = {});
// The entity selector (version 3): selection s8 primary, first and second step, the
// named entity; then the relationship to follow.
Node DesiredEntity(int primary, int first = 0, int second = 0, ObjRef named = {}, const EntrySel& follow = {},
                   uint32_t version = 3);
// The same selector's own blocks without the type id, as a holder embeds them.
void WriteDesiredEntity(DataFileWriter& w, int primary, int first = 0, int second = 0, ObjRef named = {},
                        const EntrySel& follow = {}, uint32_t version = 3);
// The entity-template selector (version 2) with an optional owned entity selector.
Node DesiredEntityTemplate(int primary, ObjRef named, const Node& entity);
// Its own blocks without the type id.
void WriteDesiredEntityTemplate(DataFileWriter& w, int primary, ObjRef named, const Node& entity);
// The template-instance selector (version 1); its selection block of helperVersion
// (below 4 an s32 primary and no relationship).
Node DesiredTemplateInstance(int primary, int relationship = 0, ObjRef named = {}, const EntrySel& follow = {},
                             uint32_t helperVersion = 4);
// Its own blocks without the type id, as a holder embeds them.
void WriteDesiredTemplateInstance(DataFileWriter& w, int primary, int relationship = 0, ObjRef named = {},
                                  const EntrySel& follow = {}, uint32_t helperVersion = 4);
// The widget selector: version 2 adds the template-instance selection (s8 primary
// and relationship, null named).
Node DesiredWidget(int primary, int secondary, ObjRef widgetTemplate = {}, uint32_t widgetSub = 0,
                   uint32_t version = 2, int instancePrimary = 1, int instanceRelationship = 0,
                   ObjRef namedInstance = {});
// The widget selector's own blocks, as a holder embeds them.
void WriteDesiredWidget(DataFileWriter& w, int primary, int secondary, ObjRef widgetTemplate = {},
                        uint32_t widgetSub = 0, uint32_t version = 2, int instancePrimary = 1,
                        int instanceRelationship = 0, ObjRef namedInstance = {});
// Its widget part alone (the nested selection block), as older holders stored it.
void WriteWidgetSelection(DataFileWriter& w, int primary, int secondary, ObjRef widgetTemplate = {},
                          uint32_t widgetSub = 0, uint32_t version = 2);

Node ValEnumerationEntry(const EntrySel& e);
// Version 2 carries the parameter number; version 1 does not.
Node SetEventEnumParam(const EntrySel& e, int parameter, uint32_t version = 2);
Node ObjectIsValid(const Node& selector);
Node ObjectHasRelation(const Node& selector, const EntrySel& relationship, bool exact);
Node ObjectHasCategory(const Node& selector, const EntrySel& category);
Node ObjectCompare(const Node& first, const Node& second);
// Version 2 names the set by an entry selector, version 1 by a bare enumeration record.
Node ObjectForEach(const Node& selector, const EntrySel& set, const Nodes& body);
Node ObjectForEachV1(const Node& selector, ObjRef set, const Nodes& body);

// The event block: version 2 or 3 (3 adds a name block, with some names in it).
void Event(DataFileWriter& w, uint32_t version, const Nodes& actions, uint32_t guidA = 0, uint32_t guidB = 0);
// A whole data file holding one event block.
std::vector<uint8_t> EventFile(uint32_t version, const Nodes& actions, uint32_t guidA = 0, uint32_t guidB = 0);

// --- String tables and string values ---------------------------------------------------------

namespace string_id {
constexpr uint32_t kString = 135;
constexpr uint32_t kStringTableGroup = 136;
constexpr uint32_t kFormatString = 234;
constexpr uint32_t kStringTable = 284;
constexpr uint32_t kStringValue = 368;
constexpr uint32_t kStringLValue = 369;
}  // namespace string_id

// A string reference: the table's reference record and the string's sub-handle.
struct StringRef {
    ObjRef table;
    uint32_t sub = 0;
};
void WriteStringRef(DataFileWriter& w, const StringRef& r);

// A string's block. Version 3 stores each character's low byte, 4 and 5 16-bit
// characters; only 5 carries the links and the second text. The terminator is
// stored unless `terminated` is false; an empty text stores no characters at all.
struct StringData {
    uint32_t version = 5;
    std::u16string text;
    bool terminated = true;
    uint32_t sub = 0;
    StringRef first, second;
    std::u16string secondText;
    bool secondTerminated = true;
};
void WriteString(DataFileWriter& w, const StringData& s);

// A table's block: version 1 or 2 (2 adds the option byte); empty slots are nullopt.
struct StringTableData {
    uint32_t version = 2;
    std::string name = "Table";
    std::vector<std::optional<StringData>> strings;
    bool option = true;
};
void WriteStringTable(DataFileWriter& w, const StringTableData& t);
// A table's own file under the GUID.
std::vector<uint8_t> StringTableFile(uint32_t guidA, uint32_t guidB, const StringTableData& t);
// The string-value base block (version 1, empty).
void StringValueBase(DataFileWriter& w);
// A format string (version 1): the pattern's reference, the numeric arguments and
// the string arguments as owned arrays (None() leaves a slot empty).
Node FormatString(const StringRef& format, const Nodes& numbers = {}, const Nodes& strings = {},
                  uint32_t version = 1);

}  // namespace fixture
