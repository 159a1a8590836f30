// Writers of the world-operation, save-game and settings nodes.
#include "tools/lib/WorldOpNodeWriter.h"

namespace fixture {

namespace {

// Builds action and value nodes as callables that keep copies of their arguments and do their
// writing when run. Each one opens an object of its type id and a block of the given version,
// writes the base fields of its kind, then its own fields in stored order, and closes the block.
// The base must come before the node's own fields. Where an action takes an entity and the caller
// gave none, the helper here writes the selector for participant 1 instead, so that field is
// present either way.
void EntityOr(DataFileWriter& w, const Embed& entity) { (entity ? entity : EntitySel(1))(w); }

}  // namespace

Node LightOp(const LightOpData& d) {
    return [=](DataFileWriter& w) {
        w.Object(worldop_id::kDoLightOp).Begin(d.version);
        ActionBase(w);
        // Version 3 alone has this selector ahead of the mask, and its block ends after target.
        // The entity, graph and color settings are ignored below version 4.
        if (d.version == 3) WriteDesired(w, 1, 1);
        w.U32(d.lightMask).S32(d.operation);
        Param(w, d.time);
        w.S32(d.target);
        if (d.version >= 4) {
            EntityOr(w, d.entity);
            Param(w, d.subGeom);
            WriteDesired(w, 1, d.graphPrimary, d.graph);
            Param(w, d.graphSpeed);
            Param(w, d.graphScale);
            Param(w, d.intensity);
            w.U32(d.color);
            // Only version 4 has a byte between color and the randomStart flag; in version 5 the
            // flag follows color directly.
            if (d.version == 4) w.U8(0x5A);
            w.U8(d.randomStart ? 1 : 0);
        }
        w.End();
    };
}

Node EnvironmentOp(const EnvironmentOpData& d) {
    return [=](DataFileWriter& w) {
        w.Object(worldop_id::kDoEnvironmentOp).Begin(d.version);
        ActionBase(w);
        (d.camera ? d.camera : CameraSel(6))(w);
        w.S32(d.operation).U8(d.locked ? 1 : 0);
        Param(w, d.value);
        Param(w, d.time);
        w.U32(d.color);
        // The environment keeps its place but changes form: a selector with its primary code from
        // version 6, a plain reference before, where environmentPrimary is ignored.
        if (d.version >= 6)
            WriteDesired(w, 1, d.environmentPrimary, d.environment);
        else
            WriteObjRef(w, d.environment);
        if (d.version >= 2) WriteObjRef(w, d.sky);
        if (d.version >= 3) w.U8(d.invalidateMaps ? 1 : 0);
        // Version 4 alone ends with an empty reference after the invalidateMaps flag; versions 3
        // and 5 stop at the flag.
        if (d.version == 4) WriteObjRef(w, {});
        w.End();
    };
}

Node NavMeshOp(const NavMeshOpData& d) {
    return [=](DataFileWriter& w) {
        w.Object(worldop_id::kDoNavMeshOp).Begin(d.version);
        ActionBase(w);
        w.U32(d.flags);
        EntityOr(w, d.entity);
        if (d.version >= 2) {
            Param(w, d.radius);
            Param(w, d.height);
        }
        w.S32(d.operation).S32(d.startKind).S32(d.endKind);
        // Start and end are written in every form (record, node name, index and fraction) whatever
        // startKind and endKind say, so the layout does not depend on the kinds.
        Record(w, d.start);
        Record(w, d.end);
        w.Name(d.startNode);
        w.Name(d.endNode);
        Param(w, d.startIndex);
        Param(w, d.endIndex);
        Param(w, d.startFraction);
        Param(w, d.endFraction);
        Event(w, 2, d.completed);
        w.End();
    };
}

Node PhysicsOp(int operation, const Node& value, uint32_t version) {
    return [=](DataFileWriter& w) {
        w.Object(worldop_id::kDoPhysicsOp).Begin(version);
        ActionBase(w);
        w.S32(operation);
        Param(w, value);
        w.End();
    };
}

Node PortalActivate(bool activate, int primary, ObjRef portal, uint32_t version) {
    return [=](DataFileWriter& w) {
        w.Object(worldop_id::kDoPortalActivate).Begin(version);
        ActionBase(w);
        w.U8(activate ? 1 : 0);
        WriteDesired(w, 1, primary, portal);
        w.End();
    };
}

Node PlannerOp(const PlannerOpData& d) {
    return [=](DataFileWriter& w) {
        w.Object(worldop_id::kDoPlannerOp).Begin(d.version);
        ActionBase(w);
        w.S32(d.operation);
        EntityOr(w, d.entity);
        // Up to version 3 an empty reference stands before the task. Version 3 thus gives empty,
        // task, time, participant, priority, and version 4 the same without the first.
        if (d.version <= 3) WriteObjRef(w, {});
        WriteObjRef(w, d.task);
        Param(w, d.time);
        if (d.version >= 2) Record(w, d.participant);
        if (d.version >= 3) w.S32(d.priority);
        if (d.version >= 5) w.U8(d.preplan ? 1 : 0);
        w.End();
    };
}

Node SaveGameOp(const SaveGameOpData& d) {
    return [=](DataFileWriter& w) {
        w.Object(worldop_id::kDoSaveGameOp).Begin(d.version);
        ActionBase(w);
        // The operation does not choose the fields: the four parameters and both text records are
        // written for each one, and the version changes only the block header.
        w.S32(d.operation);
        Param(w, d.user);
        Param(w, d.profile);
        Param(w, d.slot);
        Param(w, d.number);
        Record(w, d.title);
        Record(w, d.description);
        w.End();
    };
}

Node SaveGameInfo(int kind, const Node& first, const Node& second, const Node& third, uint32_t version) {
    return [=](DataFileWriter& w) {
        w.Object(worldop_id::kValSaveGame).Begin(version);
        ValueBase(w);
        w.S32(kind);
        // All three parameter slots are written even when the second and third are left at null,
        // which keeps the block's shape the same for each kind.
        Param(w, first);
        Param(w, second);
        Param(w, third);
        w.End();
    };
}

Node MemCardStatus(int kind, int status, const Node& device, uint32_t version) {
    return [=](DataFileWriter& w) {
        w.Object(worldop_id::kValMemCardStatus).Begin(version);
        ValueBase(w);
        w.S32(kind).S32(status);
        if (version >= 3) Param(w, device);
        w.End();
    };
}

Node GameSetting(const Node& profile, int setting, const EntrySel& variable, uint32_t version) {
    return [=](DataFileWriter& w) {
        w.Object(worldop_id::kValGameSetting).Begin(version);
        // This node starts with LValueBase where the other value nodes here use ValueBase.
        LValueBase(w);
        Param(w, profile);
        w.S32(setting);
        WriteEntrySel(w, variable);
        if (version < 4) w.S32(0x1234);
        w.End();
    };
}

}  // namespace fixture
