// State machine, function and event-context data in their stored forms.
#include "tools/lib/StateMachineWriter.h"

namespace fixture {

using namespace machine_id;

namespace {

// Type id put before each selector that EventParams writes as an owned record in version 3.
constexpr uint32_t kDesiredEnumerationEntry = 421;

// A version 1 block holding just the name. State and state function records use it where the data
// objects below call WriteObjectBlock.
void Named(DataFileWriter& w, const std::string& name) { w.Begin(1).Name(name).End(); }

}  // namespace

void WriteStateRef(DataFileWriter& w, const StateRef& r) {
    WriteObjRef(w, r.machine);
    w.U32(r.sub);
}

// The lambda copies the actions, so the node can outlive the caller's list. Nothing is written
// until the node is called with a writer; the other node builders here work the same way.
Node EventRecord(const Nodes& actions) {
    return [=](DataFileWriter& w) {
        w.Object(script_id::kEvent);
        Event(w, 2, actions);
    };
}

// Both handler kinds share one base block nested in the kind's own block. A default handler adds
// its lists after the base block closes, so they belong to the outer block.
void WriteHandler(DataFileWriter& w, const HandlerData& h) {
    w.Object(h.isDefault ? kStateDefaultHandler : kStateHandler);
    // Version 0 picks the kind's own number: 2 for a default handler, 1 for a plain one. Any other
    // value is written as given and does not change which fields follow.
    w.Begin(h.version ? h.version : (h.isDefault ? 2u : 1u));
    w.Begin(h.baseVersion);
    WriteObjRef(w, h.messageEnum);
    w.U32(h.messageSub).S32(h.kind);
    WriteStateRef(w, h.function);
    Record(w, h.event);
    WriteStateRef(w, h.target);
    Param(w, h.time);
    w.End();
    if (h.isDefault) {
        // The order is fixed: exclusiveTo, then exceptIn. Each list has its own count, so an empty
        // one still writes a 0.
        for (const std::vector<StateRef>* list : {&h.exclusiveTo, &h.exceptIn}) {
            w.S32(static_cast<int32_t>(list->size()));
            for (const StateRef& r : *list) WriteStateRef(w, r);
        }
    }
    w.End();
}

void WriteState(DataFileWriter& w, const StateData& s) {
    w.Object(kState).Begin(s.version);
    Named(w, s.name);
    w.U32(s.sub);
    WriteStateRef(w, s.link);
    // The count includes empty slots. Each of those writes a no-object record below, which keeps
    // the count true and the later handlers at their index.
    w.S32(static_cast<int32_t>(s.handlers.size()));
    for (const auto& h : s.handlers) {
        if (h)
            WriteHandler(w, *h);
        else
            w.NoObject();
    }
    // A version 1 state ends after its handlers, and its overrides value is dropped.
    if (s.version >= 2) w.U8(s.overrides ? 1 : 0);
    w.End();
}

void WriteStateFunction(DataFileWriter& w, const StateFunctionData& f) {
    w.Object(kStateFunction).Begin(1);
    Named(w, f.name);
    w.U32(f.sub);
    Event(w, 2, f.actions);
    w.End();
}

// Writes the object block, a state table that depends on the version, the base machine and initial
// state, then the state and function records. Versions 4 and 5 have a table, version 3 has none,
// and versions below 5 end with default handlers.
void WriteMachine(DataFileWriter& w, const MachineData& m) {
    w.Begin(m.version);
    WriteObjectBlock(w, m.name);
    // The table repeats sub, link and overrides from the same StateData that the records below
    // use, so the two copies agree. States {A, none, B} give count 3, then 1 with A's fields, a
    // lone 0, and 1 with B's fields.
    if (m.version == 5) {
        w.S32(static_cast<int32_t>(m.states.size()));
        for (const auto& s : m.states) {
            w.U8(s ? 1 : 0);
            if (!s) continue;
            w.U32(s->sub);
            WriteStateRef(w, s->link);
            w.U8(s->overrides ? 1 : 0);
        }
    } else if (m.version == 4) {
        // This table comes from oldTable, not from states, and the two are not compared. The
        // caller must keep them consistent. Entries here carry no overrides byte.
        w.S32(static_cast<int32_t>(m.oldTable.size()));
        for (const OldTableEntry& e : m.oldTable) {
            w.U8(e.present ? 1 : 0);
            if (!e.present) continue;
            w.U32(e.sub);
            WriteStateRef(w, e.link);
        }
    }
    WriteObjRef(w, m.base);
    WriteStateRef(w, m.initial);
    w.S32(static_cast<int32_t>(m.states.size()));
    for (const auto& s : m.states) {
        if (s)
            WriteState(w, *s);
        else
            w.NoObject();
    }
    w.S32(static_cast<int32_t>(m.functions.size()));
    for (const auto& f : m.functions) {
        if (f)
            WriteStateFunction(w, *f);
        else
            w.NoObject();
    }
    // Version 5 writes no default handlers, so any in the data are dropped.
    if (m.version < 5) {
        w.S32(static_cast<int32_t>(m.defaultHandlers.size()));
        for (const auto& h : m.defaultHandlers) {
            if (h)
                WriteHandler(w, *h);
            else
                w.NoObject();
        }
    }
    w.End();
}

// Finish comes after WriteMachine has closed its outer block, so the file holds one complete
// machine.
std::vector<uint8_t> MachineFile(const MachineData& m) {
    DataFileWriter w;
    WriteMachine(w, m);
    return w.Finish();
}

// Unlike WriteStateFunction, this writes no type id and no sub-handle: the block starts directly
// and the name goes in the object block.
void WriteFunction(DataFileWriter& w, const std::string& name, const Nodes& actions) {
    w.Begin(1);
    WriteObjectBlock(w, name);
    Event(w, 2, actions);
    w.End();
}

void WriteConstant(DataFileWriter& w, const std::string& name, float value) {
    w.Begin(1);
    WriteObjectBlock(w, name);
    w.F32(value).End();
}

void WriteExternalVariable(DataFileWriter& w, const std::string& name, float value, bool sent, uint32_t version) {
    w.Begin(version);
    WriteObjectBlock(w, name);
    w.F32(value);
    // The sent byte exists in version 2 alone; with another version the block ends after the value
    // and `sent` is ignored.
    if (version == 2) w.U8(sent ? 1 : 0);
    w.End();
}

Node CallFunction(ObjRef function, const Nodes& arguments, const Node& eventParams) {
    return [=](DataFileWriter& w) {
        w.Object(kDoFunction).Begin(2);
        ActionBase(w);
        WriteObjRef(w, function);
        Records(w, arguments);
        Record(w, eventParams);
        w.End();
    };
}

// The time goes through Param while the event params go through Record, so the two are not
// interchangeable even though both are passed as nodes.
Node ChangeState(const StateRef& target, const Node& time, const Nodes& arguments, const Node& eventParams) {
    return [=](DataFileWriter& w) {
        w.Object(kDoChangeState).Begin(5);
        ActionBase(w);
        WriteStateRef(w, target);
        Param(w, time);
        Records(w, arguments);
        Record(w, eventParams);
        w.End();
    };
}

Node StateNextHandler(int mode, const Nodes& arguments, const Node& eventParams) {
    return [=](DataFileWriter& w) {
        w.Object(kDoStateParentHandler).Begin(2);
        ActionBase(w);
        w.S32(mode);
        Records(w, arguments);
        Record(w, eventParams);
        w.End();
    };
}

Node ValConstant(ObjRef constant) {
    return [=](DataFileWriter& w) {
        w.Object(kValConstant).Begin(1);
        ValueBase(w);
        WriteObjRef(w, constant);
        w.End();
    };
}

// The type id is a parameter because external variables have their own id for this same block. It
// uses the l-value base, where ValConstant uses the plain value base.
Node ValVariable(ObjRef variable, uint32_t typeId) {
    return [=](DataFileWriter& w) {
        w.Object(typeId).Begin(1);
        LValueBase(w);
        WriteObjRef(w, variable);
        w.End();
    };
}

Node SetEventObject(int slot, const Node& selector) {
    return [=](DataFileWriter& w) {
        w.Object(kDoSetEventObject).Begin(4);
        ActionBase(w);
        w.S32(slot);
        Record(w, selector);
        w.End();
    };
}

Node SetEventObjectFromReturn(int slot, const Node& call) {
    return [=](DataFileWriter& w) {
        w.Object(kDoSetEventObjectFromReturn).Begin(1);
        ActionBase(w);
        w.S32(slot);
        Record(w, call);
        w.End();
    };
}

// The selectors are written as a list and the index as a parameter after them; the slot number is
// written as given, without a range check.
Node SetEventObjectArray(int slot, const Nodes& selectors, const Node& index) {
    return [=](DataFileWriter& w) {
        w.Object(kDoSetEventObjectArray).Begin(1);
        ActionBase(w);
        w.S32(slot);
        Records(w, selectors);
        Param(w, index);
        w.End();
    };
}

Node EventParams(const Nodes& participants, const std::vector<std::optional<EntrySel>>& enums, const Node& text,
                 uint32_t version) {
    return [=](DataFileWriter& w) {
        w.Object(kDesiredEventParams).Begin(version);
        Records(w, participants);
        if (version == 3) {
            w.S32(static_cast<int32_t>(enums.size()));
            for (const auto& e : enums) {
                // An unset selector still takes its place in the counted list, as a no-object
                // record.
                if (!e) {
                    w.NoObject();
                    continue;
                }
                w.Object(kDesiredEnumerationEntry);
                WriteEntrySel(w, *e);
            }
        } else {
            // Older versions have room for one selector: {x, y} writes x and drops y. The empty
            // test must come first, since enums[0] on an empty vector is undefined. A missing
            // first selector is written as a default EntrySel.
            WriteEntrySel(w, enums.empty() || !enums[0] ? EntrySel{} : *enums[0]);
        }
        // Version 1 ends after its selector, so the text is dropped there.
        if (version >= 2) Record(w, text);
        w.End();
    };
}

}  // namespace fixture
