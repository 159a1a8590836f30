// The node writers of the controller, vehicle, camera, cinematic and planner values.
#include "tools/lib/ControllerValueWriter.h"

namespace fixture {

namespace {

// An L-value's or a value's own block around its header.
Node LValue(uint32_t id, uint32_t version, std::function<void(DataFileWriter&)> fields) {
    // The lambda holds copies of the id, version and field writer, so a node can run after its
    // builder has returned, and more than once. Nothing is written until it is called.
    return [=](DataFileWriter& w) {
        w.Object(id).Begin(version);
        // The header comes first in the block, so the callbacks passed here write only what
        // follows it.
        LValueBase(w);
        fields(w);
        w.End();
    };
}

// The same wrapping as LValue with the value header in place of the L-value one. A node built with
// the wrong one of the two gets a different header before its fields.
Node Value(uint32_t id, uint32_t version, std::function<void(DataFileWriter&)> fields) {
    return [=](DataFileWriter& w) {
        w.Object(id).Begin(version);
        ValueBase(w);
        fields(w);
        w.End();
    };
}

// The shared shape of the controllers that need only an entity and a variable number. The version
// goes into the block's header and does not change which fields follow.
Node EntityAndVariable(uint32_t id, const Embed& entity, int variable, uint32_t version) {
    return LValue(id, version, [=](DataFileWriter& w) {
        entity(w);
        w.S32(variable);
    });
}

// As EntityAndVariable, with the entry selector between the entity and the variable.
Node EntityEntryVariable(uint32_t id, const Embed& entity, const EntrySel& entry, int variable, uint32_t version) {
    return LValue(id, version, [=](DataFileWriter& w) {
        entity(w);
        WriteEntrySel(w, entry);
        w.S32(variable);
    });
}

}  // namespace

Node EntityControllerVariable(const Embed& entity, int variable, uint32_t version) {
    return EntityAndVariable(node_id::kValEntityControllerVariable, entity, variable, version);
}

Node BipedControllerVariable(const Embed& entity, int variable, uint32_t version) {
    return EntityAndVariable(node_id::kValBipedControllerVariable, entity, variable, version);
}

Node RigidBodyControllerVariable(const Embed& entity, int variable, const std::string& node, const Node& nodeIndex,
                                 int nodeMode, uint32_t version) {
    return LValue(node_id::kValRigidBodyControllerVariable, version, [=](DataFileWriter& w) {
        entity(w);
        w.S32(variable);
        // Each version keeps the earlier fields and appends its own: 1 stops after the variable, 2
        // adds the name, 3 adds the index and mode. Below version 2 the name is ignored, so its
        // length limit is not checked either.
        if (version >= 2) w.Name(node);
        if (version >= 3) {
            Param(w, nodeIndex);
            w.S32(nodeMode);
        }
    });
}

Node ProjectileControllerVariable(const Embed& entity, int variable, uint32_t version) {
    return EntityAndVariable(node_id::kValProjectileControllerVariable, entity, variable, version);
}

Node LookAtControllerVariable(const Embed& entity, const EntrySel& controller, int variable, uint32_t version) {
    return EntityEntryVariable(node_id::kValLookAtControllerVariable, entity, controller, variable, version);
}

Node PartialControllerVariable(const Embed& entity, const EntrySel& controller, int variable, uint32_t version) {
    return EntityEntryVariable(node_id::kValEntityPartialControllerVariable, entity, controller, variable, version);
}

Node SimpleGroundVehicleVariable(const Embed& entity, int variable, uint32_t version) {
    return EntityAndVariable(node_id::kValSimpleGroundVehicleControllerVariable, entity, variable, version);
}

// Writes the support index whatever the version, unlike VehicleVariable, so it cannot share that
// builder's version test.
Node GroundVehicleVariable(const Embed& entity, int variable, const Node& support, uint32_t version) {
    return LValue(node_id::kValGroundVehicleControllerVariable, version, [=](DataFileWriter& w) {
        entity(w);
        w.S32(variable);
        Param(w, support);
    });
}

Node AirVehicleVariable(const Embed& entity, int variable, uint32_t version) {
    return EntityAndVariable(node_id::kValAirVehicleControllerVariable, entity, variable, version);
}

Node VehicleVariable(const Embed& entity, int variable, const Node& support, uint32_t version) {
    return LValue(node_id::kValVehicleControllerVariable, version, [=](DataFileWriter& w) {
        entity(w);
        w.S32(variable);
        // A version 1 block ends at the variable, and a support node passed with it is silently
        // left out.
        if (version >= 2) Param(w, support);
    });
}

Node CameraIsValid(const Embed& camera, uint32_t version) {
    return Value(node_id::kValCameraIsValid, version, [=](DataFileWriter& w) { camera(w); });
}

Node CameraValue(const Embed& camera, int value, uint32_t version) {
    return Value(node_id::kValCameraValue, version, [=](DataFileWriter& w) {
        camera(w);
        w.S32(value);
    });
}

Node CameraVariable(const Embed& camera, bool locked, int variable, uint32_t version) {
    return LValue(node_id::kValCameraVariable, version, [=](DataFileWriter& w) {
        camera(w);
        // The lock takes a single byte and the variable follows it directly. Plain fields are not
        // aligned; only the start and end of a block add padding.
        w.U8(locked ? 1 : 0);
        w.S32(variable);
    });
}

Node CinematicInfo(int query, const Node& group, const Node& entry, uint32_t version) {
    return Value(node_id::kValCinematicInfo, version, [=](DataFileWriter& w) {
        // This leaves only the field callback. Value still closes the block, so version 1 gives a
        // complete node holding just the value header.
        if (version < 2) return;
        w.S32(query);
        Param(w, group);
        Param(w, entry);
    });
}

Node PlannerInfo(int query, const Embed& entity, ObjRef task, uint32_t version) {
    return Value(node_id::kValPlannerInfo, version, [=](DataFileWriter& w) {
        // The query comes before the entity here, while the controller and vehicle nodes start
        // with the entity.
        w.S32(query);
        entity(w);
        WriteObjRef(w, task);
    });
}

}  // namespace fixture
