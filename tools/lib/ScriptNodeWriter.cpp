// The node writers of the entity-value, user, player and console nodes.
#include "tools/lib/ScriptNodeWriter.h"

namespace fixture {

// Builds deferred writers: a function here copies its arguments into a closure, and bytes appear
// when that closure is called with a DataFileWriter. Selector functions such as this one return an
// Embed, which writes its own blocks without a type id so that it can sit among another node's
// fields. Node functions hand a field-writing closure to Block, which puts the type id, the
// versioned block and the base header around it. The order of calls inside a field closure is the
// stored order, and a version argument both labels the block and, where fields differ, decides
// which of them are written.
Embed EntitySel(int primary, ObjRef named) {
    return [=](DataFileWriter& w) { WriteDesiredEntity(w, primary, 0, 0, named); };
}

// An empty std::function tests false, so leaving out the entity falls back to EntitySel(1) rather
// than calling an empty function, which would throw.
Embed CameraSel(int mode, const Embed& entity) {
    return [=](DataFileWriter& w) {
        w.Begin(1).S32(mode);
        (entity ? entity : EntitySel(1))(w);
        w.End();
    };
}

// The primary code stays 7 even when an entity is given. An empty entity is passed on as it is,
// and Record turns it into the no-object marker, so the slot is present either way.
Embed TemplateSel(ObjRef named, const Node& entity) {
    return [=](DataFileWriter& w) { WriteDesiredEntityTemplate(w, 7, named, entity); };
}

namespace {

// A node's own block around the header; L-values carry the L-value header.
enum class Header { kAction, kValue, kLValue };

// The type id goes before the block, not inside it. The fields closure runs after the base header
// and before End, so it must close each block it opens, and it must not be empty because it is
// called unchecked.
Node Block(uint32_t id, uint32_t version, Header header, std::function<void(DataFileWriter&)> fields) {
    return [=](DataFileWriter& w) {
        w.Object(id).Begin(version);
        if (header == Header::kAction)
            ActionBase(w);
        else if (header == Header::kValue)
            ValueBase(w);
        else
            LValueBase(w);
        fields(w);
        w.End();
    };
}

// Shared body for nodes that hold a selector followed by an entry selector. The version becomes
// the block's number and changes nothing in the fields.
Node EntityAndEntry(uint32_t id, Header header, const Embed& entity, const EntrySel& entry, uint32_t version) {
    return Block(id, version, header, [=](DataFileWriter& w) {
        entity(w);
        WriteEntrySel(w, entry);
    });
}

}  // namespace

// Uses the L-value header, which wraps the value header in one more block, so this node can't go
// through a kValue block without changing its layout.
Node EntityVariable(const Embed& entity, const EntrySel& variable, int kind, uint32_t version) {
    return Block(node_id::kValEntityVariable, version, Header::kLValue, [=](DataFileWriter& w) {
        entity(w);
        WriteEntrySel(w, variable);
        // At version 2 the kind argument is dropped without notice; at version 3 it follows the
        // entry selector as the last field.
        if (version >= 3) w.S32(kind);
    });
}

Node EntityTimer(const Embed& entity, const EntrySel& timer, uint32_t version) {
    return EntityAndEntry(node_id::kValEntityTimer, Header::kLValue, entity, timer, version);
}

// The timer and time-since values carry the L-value header, while the two matching "has" tests
// below carry the plain value header.
Node EntityTimeSince(const Embed& entity, const EntrySel& entry, uint32_t version) {
    return EntityAndEntry(node_id::kValEntityTimeSince, Header::kLValue, entity, entry, version);
}

Node EntityHasTimer(const Embed& entity, const EntrySel& entry, uint32_t version) {
    return EntityAndEntry(node_id::kValEntityHasTimer, Header::kValue, entity, entry, version);
}

Node EntityHasTimeSince(const Embed& entity, const EntrySel& entry, uint32_t version) {
    return EntityAndEntry(node_id::kValEntityHasTimeSince, Header::kValue, entity, entry, version);
}

// Writes the set as a bare reference record, not as an entry selector, so there is no sub-handle
// or offset after it.
Node EntityHasVariables(const Embed& entity, ObjRef set, uint32_t version) {
    return Block(node_id::kValEntityHasVariables, version, Header::kValue, [=](DataFileWriter& w) {
        entity(w);
        WriteObjRef(w, set);
    });
}

Node EntityTemplateVariable(const Embed& tmpl, const EntrySel& variable, uint32_t version) {
    return EntityAndEntry(node_id::kValEntityTemplateVariable, Header::kValue, tmpl, variable, version);
}

// The version does not choose the selector's kind. A caller asking for version 2 must itself pass
// an entity selector, since whatever is passed gets written unchanged.
Node EntityConstant(const Embed& selector, const EntrySel& constant, uint32_t version) {
    return EntityAndEntry(node_id::kValEntityConstant, Header::kValue, selector, constant, version);
}

// As with EntityConstant, the caller has to match the selector to the version: a template selector
// for 2, an entity selector for 1.
Node EntityHasConstants(const Embed& selector, ObjRef set, uint32_t version) {
    return Block(node_id::kValEntityHasConstants, version, Header::kValue, [=](DataFileWriter& w) {
        selector(w);
        WriteObjRef(w, set);
    });
}

Node UserOp(int operation, const Node& user, uint32_t version) {
    return Block(node_id::kDoUserOp, version, Header::kAction, [=](DataFileWriter& w) {
        w.S32(operation);
        Param(w, user);
    });
}

Node UserStatus(int status, const Node& user, uint32_t version) {
    return Block(node_id::kValUserStatus, version, Header::kValue, [=](DataFileWriter& w) {
        w.S32(status);
        Param(w, user);
    });
}

// The two arguments differ on empty input: Param writes a no-object marker for an empty player,
// but entity is called directly and must hold a function.
Node PlayerSetEntity(const Node& player, const Embed& entity, uint32_t version) {
    return Block(node_id::kDoPlayerSetEntity, version, Header::kAction, [=](DataFileWriter& w) {
        Param(w, player);
        entity(w);
    });
}

Node PlayerSetViewport(const Node& player, const Node& viewport, uint32_t version) {
    return Block(node_id::kDoPlayerSetViewport, version, Header::kAction, [=](DataFileWriter& w) {
        Param(w, player);
        Param(w, viewport);
    });
}

Node PlayerAssignController(int operation, const Node& first, const Node& second, uint32_t version) {
    return Block(node_id::kDoPlayerAssignController, version, Header::kAction, [=](DataFileWriter& w) {
        w.S32(operation);
        Param(w, first);
        Param(w, second);
    });
}

Node PlayerVariable(const Node& player, int variable, uint32_t version) {
    return Block(node_id::kValPlayerVariable, version, Header::kLValue, [=](DataFileWriter& w) {
        Param(w, player);
        w.S32(variable);
    });
}

// The whole struct is copied into the closure, so later changes to the caller's data don't reach
// the node.
Node ConsoleInfo(const ConsoleInfoData& d) {
    return Block(node_id::kValConsoleInfo, d.version, Header::kValue, [=](DataFileWriter& w) {
        w.S32(d.kind);
        // Versions 2 and 3 hold the same fields. Version 4, for example, writes kind, value,
        // parameter, text and parameter2, and leaves out pool.
        if (d.version >= 2) {
            w.S32(d.value);
            Param(w, d.parameter);
            // The text is a bare record slot, without the version-1 block that Param puts around
            // its neighbours.
            Record(w, d.text);
        }
        if (d.version >= 4) Param(w, d.parameter2);
        if (d.version >= 5) w.S32(d.pool);
    });
}

Node DriveStatus(int status, uint32_t version) {
    return Block(node_id::kValDriveStatus, version, Header::kValue, [=](DataFileWriter& w) { w.S32(status); });
}

// --- Controller, mouse and keyboard -------------------------------------------------------------

Node ControllerState(int source, int state, int button, const Embed& entity, const Node& number, uint32_t version) {
    return Block(node_id::kValControllerState, version, Header::kValue, [=](DataFileWriter& w) {
        // Version 3 adds fields at both ends: version 2 stores state, button, entity, and version
        // 3 stores source, state, button, entity, number.
        if (version >= 3) w.S32(source);
        w.S32(state).S32(button);
        entity(w);
        if (version >= 3) Param(w, number);
    });
}

Node MouseState(const Node& mouse, int state, int button, const Node& buttonExpression, uint32_t version) {
    return Block(node_id::kValMouseState, version, Header::kValue, [=](DataFileWriter& w) {
        if (version >= 2) Param(w, mouse);
        w.S32(state).S32(button);
        if (version >= 3) Param(w, buttonExpression);
    });
}

Node KeyboardState(int state, int key, const Node& keyExpression, uint32_t version) {
    return Block(node_id::kValKeyboardState, version, Header::kValue, [=](DataFileWriter& w) {
        w.S32(state).S32(key);
        if (version >= 2) Param(w, keyExpression);
    });
}

Node InputOp(const InputOpData& d) {
    return Block(node_id::kDoInputOp, d.version, Header::kAction, [=](DataFileWriter& w) {
        // The fallback here is primary 0, unlike CameraSel, which falls back to primary 1.
        if (d.entity)
            d.entity(w);
        else
            WriteDesiredEntity(w, 0);
        if (d.version >= 5) w.S32(d.source);
        w.S32(d.operation).S32(d.analog).S32(d.axis).S32(d.axisElement).S32(d.button);
        if (d.version >= 5) Param(w, d.number);
        // The comma joins both calls into one statement, so the version test covers first and
        // second together.
        if (d.version >= 3) Param(w, d.first), Param(w, d.second);
        if (d.version >= 6) Param(w, d.third);
        // Version 4 brought this selector, yet it stays behind the fields of later versions:
        // version 6 writes first, second, third and then the sprite. The 1 is the selector's own
        // block version, not the node's.
        if (d.version >= 4) WriteDesired(w, 1, d.spritePrimary, d.sprite);
    });
}

Node MouseOp(const Node& mouse, int operation, uint32_t colour, ObjRef material, int spritePrimary, ObjRef sprite,
             uint32_t version) {
    return Block(node_id::kDoMouseOp, version, Header::kAction, [=](DataFileWriter& w) {
        if (version >= 3) Param(w, mouse);
        w.S32(operation).U32(colour);
        WriteObjRef(w, material);
        // The selector is appended from version 2, while version 3 puts its new field, the mouse,
        // at the front.
        if (version >= 2) WriteDesired(w, 1, spritePrimary, sprite);
    });
}

}  // namespace fixture
