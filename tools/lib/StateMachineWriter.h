// Writes state machine data, functions, constants, variables and the nodes that use
// them, and the temp-object actions and event-params selectors, for tests, benchmarks
// and fuzz seeds.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/lib/ScriptWriter.h"

namespace fixture {

namespace machine_id {
constexpr uint32_t kState = 181;
constexpr uint32_t kStateMachine = 182;
constexpr uint32_t kStateFunction = 200;
constexpr uint32_t kStateHandler = 209;
constexpr uint32_t kStateDefaultHandler = 218;
constexpr uint32_t kDoFunction = 115;
constexpr uint32_t kFunction = 116;
constexpr uint32_t kVariable = 121;
constexpr uint32_t kConstant = 123;
constexpr uint32_t kValVariable = 157;
constexpr uint32_t kValConstant = 158;
constexpr uint32_t kExternalVariable = 357;
constexpr uint32_t kValExternalVariable = 358;
constexpr uint32_t kDoSetEventObject = 246;
constexpr uint32_t kDoSetEventObjectArray = 509;
constexpr uint32_t kDoSetEventObjectFromReturn = 516013842u;
constexpr uint32_t kDesiredEventParams = 339;
constexpr uint32_t kDoChangeState = 194;
constexpr uint32_t kDoStateParentHandler = 694;
}  // namespace machine_id

// A state (or state function) reference: the machine's record and the sub-handle.
struct StateRef {
    ObjRef machine;
    uint32_t sub = 0;
};
void WriteStateRef(DataFileWriter& w, const StateRef& r);

// Sub-handle of slot `slot` with salt `salt` (odd for made ones, 1 for "Default").
constexpr uint32_t SubHandle(int slot, uint32_t salt) { return (salt << 16) | static_cast<uint32_t>(slot); }

// A handler record: a plain handler (block version 1) or, with `isDefault`, an old
// default handler (version 2) with its two lists; the base block is version 5.
struct HandlerData {
    ObjRef messageEnum;
    uint32_t messageSub = 0;
    int kind = 4;
    StateRef function;
    Node event;  // a record (Event-type node) or null for none
    StateRef target;
    Node time;
    bool isDefault = false;
    std::vector<StateRef> exclusiveTo, exceptIn;
    uint32_t version = 0;      // 0: the class's own (1 or 2)
    uint32_t baseVersion = 5;
};
void WriteHandler(DataFileWriter& w, const HandlerData& h);
// An owned event record (type 105) of version 2 holding the actions.
Node EventRecord(const Nodes& actions);

struct StateData {
    std::string name = "State";
    uint32_t sub = 0;
    StateRef link;
    bool overrides = false;
    std::vector<std::optional<HandlerData>> handlers;
    uint32_t version = 2;
};
// The state's record (type id and block).
void WriteState(DataFileWriter& w, const StateData& s);

struct StateFunctionData {
    std::string name = "Function";
    uint32_t sub = 0;
    Nodes actions;
};
void WriteStateFunction(DataFileWriter& w, const StateFunctionData& f);

// An entry of the old (version 4) state table.
struct OldTableEntry {
    bool present = true;
    uint32_t sub = 0;
    StateRef link;
};

// A machine block. Version 5 writes the state table from `states` (a slot per
// element, nullopt for an empty one), then the states as an owning array. Versions 3
// and 4 write the states as the old array (in the order given, nullopt for an empty
// record), 4 first the old table; both end with the default handlers.
struct MachineData {
    uint32_t version = 5;
    std::string name = "Machine";
    ObjRef base;
    StateRef initial;
    std::vector<std::optional<StateData>> states;
    std::vector<std::optional<StateFunctionData>> functions;
    std::vector<OldTableEntry> oldTable;
    std::vector<std::optional<HandlerData>> defaultHandlers;
};
void WriteMachine(DataFileWriter& w, const MachineData& m);
std::vector<uint8_t> MachineFile(const MachineData& m);

// Data objects: each its block with the object block first.
void WriteFunction(DataFileWriter& w, const std::string& name, const Nodes& actions);
// A constant or a variable: the same form.
void WriteConstant(DataFileWriter& w, const std::string& name, float value);
void WriteExternalVariable(DataFileWriter& w, const std::string& name, float value, bool sent, uint32_t version = 2);

// Nodes.
Node CallFunction(ObjRef function, const Nodes& arguments, const Node& eventParams = nullptr);
Node ValConstant(ObjRef constant);
Node ValVariable(ObjRef variable, uint32_t typeId = machine_id::kValVariable);
Node SetEventObject(int slot, const Node& selector);
Node SetEventObjectFromReturn(int slot, const Node& call);
Node SetEventObjectArray(int slot, const Nodes& selectors, const Node& index);
// Change State (version 5): the target state, the time (null: none), the arguments and
// the event params record.
Node ChangeState(const StateRef& target, const Node& time = nullptr, const Nodes& arguments = {},
                 const Node& eventParams = nullptr);
// State Next Handler (version 2): the mode (1 skips the base machine's handler), the
// arguments and the event params record.
Node StateNextHandler(int mode = 0, const Nodes& arguments = {}, const Node& eventParams = nullptr);
// Event params: version 3 writes the enumeration selectors as owned records; 1 and 2
// write the first one in place (it must be given); 2 and 3 end with the text record.
Node EventParams(const Nodes& participants, const std::vector<std::optional<EntrySel>>& enums,
                 const Node& text = nullptr, uint32_t version = 3);

}  // namespace fixture
