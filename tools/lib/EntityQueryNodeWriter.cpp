// The node writers of the entity predicates, geometry values and decal actions.
#include "tools/lib/EntityQueryNodeWriter.h"

namespace fixture {

namespace query_writer {

// Writes entity predicates, direction, distance and velocity values, and decal actions. The
// enumerator picks which base header a node starts with, and Own puts the object id, version block
// and that header around the fields supplied by a lambda. Nodes whose only field is an entity go
// through EntityOnly. Nothing is written until the returned Node is run. The struct-based writers
// replace null selectors with defaults, while those taking an entity argument run it directly and
// need it set.
enum class Head { kAction, kValue, kLValue };

// A node's own block around its header.
Node Own(uint32_t id, uint32_t version, Head head, std::function<void(DataFileWriter&)> fields) {
    return [=](DataFileWriter& w) {
        w.Object(id).Begin(version);
        // The base header must come first inside the block, before the node's own fields. A Head
        // value other than kAction and kValue ends up with the LValue header.
        if (head == Head::kAction)
            ActionBase(w);
        else if (head == Head::kValue)
            ValueBase(w);
        else
            LValueBase(w);
        fields(w);
        w.End();
    };
}

void Embedded(DataFileWriter& w, const Embed& e, const Embed& fallback) { (e ? e : fallback)(w); }

// The entity is run with no fallback, so passing a null embed is not an option for the nodes built
// on this.
Node EntityOnly(uint32_t id, Head head, const Embed& entity, uint32_t version) {
    return Own(id, version, head, [=](DataFileWriter& w) { entity(w); });
}

}  // namespace query_writer

using query_writer::Head;
using query_writer::Own;

Embed PointSel(int primary, ObjRef named) {
    return [=](DataFileWriter& w) { WriteDesired(w, 1, primary, named); };
}

// Writes the same layout as PointSel, a version 1 selector. What tells the two apart is the slot
// they are written into.
Embed SpriteSel(int primary, ObjRef named) {
    return [=](DataFileWriter& w) { WriteDesired(w, 1, primary, named); };
}

// --- Predicates ---------------------------------------------------------------------------------

Node EntityIsValid(const Embed& entity, const Embed& tmpl, bool checkTemplate, uint32_t version) {
    // The template selector is written even when checkTemplate is false, so tmpl must be set in
    // both cases.
    return Own(node_id::kValEntityIsValid, version, Head::kValue, [=](DataFileWriter& w) {
        entity(w);
        tmpl(w);
        w.U8(checkTemplate ? 1 : 0);
    });
}

Node EntityIsActive(const Embed& entity, uint32_t version) {
    return query_writer::EntityOnly(node_id::kValEntityIsActive, Head::kValue, entity, version);
}

Node EntityIsLocallyControlled(const Embed& entity, uint32_t version) {
    return query_writer::EntityOnly(node_id::kValEntityIsLocallyControlled, Head::kValue, entity, version);
}

Node EntityIsInFluid(const Embed& entity, const std::string& node, uint32_t version) {
    return Own(node_id::kValEntityIsInFluid, version, Head::kValue, [=](DataFileWriter& w) {
        entity(w);
        w.Name(node);
    });
}

Node EntityIsControllerActive(const Embed& entity, const EntrySel& controller, uint32_t version) {
    return Own(node_id::kValEntityIsControllerActive, version, Head::kValue, [=](DataFileWriter& w) {
        entity(w);
        WriteEntrySel(w, controller);
    });
}

Node EntityHasPartialController(const Embed& entity, const EntrySel& controller, bool checkActive, uint32_t version) {
    return Own(node_id::kValHasPartialController, version, Head::kValue, [=](DataFileWriter& w) {
        entity(w);
        WriteEntrySel(w, controller);
        w.U8(checkActive ? 1 : 0);
    });
}

// Uses the LValue header, as EntityMeshState does, while the predicates above use the Value
// header.
Node EntityNetClientId(const Embed& entity, uint32_t version) {
    return query_writer::EntityOnly(node_id::kValEntityNetClientId, Head::kLValue, entity, version);
}

Node EntityMeshState(const Embed& entity, uint32_t version) {
    return query_writer::EntityOnly(node_id::kValEntityMeshState, Head::kLValue, entity, version);
}

// --- Direction, distance, velocity --------------------------------------------------------------

Node EntityDirection(const DirectionData& d) {
    return Own(node_id::kValEntityDirection, d.version, Head::kValue, [=](DataFileWriter& w) {
        // Serves as the default for source and target and also as the entity inside the default
        // camera selector.
        const Embed noEntity = EntitySel(0);
        w.S32(d.result);
        query_writer::Embedded(w, d.source, noEntity);
        query_writer::Embedded(w, d.target, noEntity);
        w.Name(d.sourceNode);
        w.Name(d.targetNode);
        Param(w, d.targetNodeIndex);
        w.S32(d.leadTarget);
        Param(w, d.projectileSpeed);
        Param(w, d.gravityScale);
        w.S32(d.targetKind);
        query_writer::Embedded(w, d.point, PointSel(7));
        // Up to version 11 three options are separate bytes at two places in the block; from 12
        // they are absent and a flags word is written near the end. Nothing converts one into the
        // other, so the caller must set the members that match the version.
        if (d.version <= 11) w.U8(d.inSourceFrameByte ? 1 : 0);
        Param(w, d.offset);
        if (d.version <= 11) w.U8(d.lobHighByte ? 1 : 0).U8(d.lobAverageByte ? 1 : 0);
        w.S32(d.offsetMode);
        Param(w, d.offsetAngle);
        if (d.version >= 10) query_writer::Embedded(w, d.camera, CameraSel(6, noEntity));
        // The source node index comes late and only from version 11, although the target node
        // index is near the start in every version.
        if (d.version >= 11) Param(w, d.sourceNodeIndex);
        if (d.version >= 12) w.U32(d.flags);
        if (d.version >= 13) Param(w, d.leadBlend);
        if (d.version >= 14) Param(w, d.maxTurn);
        if (d.version >= 15) Param(w, d.turnFraction);
    });
}

Node EntityDistance(const DistanceData& d) {
    return Own(node_id::kValEntityDistance, d.version, Head::kValue, [=](DataFileWriter& w) {
        const Embed noEntity = EntitySel(0);
        query_writer::Embedded(w, d.source, noEntity);
        query_writer::Embedded(w, d.target, noEntity);
        query_writer::Embedded(w, d.point, PointSel(7));
        w.S32(d.targetKind);
        w.Name(d.sourceNode);
        w.Name(d.targetNode);
        // The two bytes exist in version 7 alone and stand on either side of measure. Version 8
        // has neither, and ends with the camera and flags instead.
        if (d.version == 7) w.U8(d.squaredByte ? 1 : 0);
        w.S32(d.measure);
        if (d.version == 7) w.U8(d.inSourceFrameByte ? 1 : 0);
        Param(w, d.sourceNodeIndex);
        Param(w, d.targetNodeIndex);
        if (d.version >= 8) {
            query_writer::Embedded(w, d.camera, CameraSel(6, noEntity));
            w.U32(d.flags);
        }
    });
}

Node EntityVelocity(const Embed& entity, int component, uint32_t version) {
    return Own(node_id::kValEntityVelocity, version, Head::kValue, [=](DataFileWriter& w) {
        entity(w);
        w.S32(component);
    });
}

// --- Decals -------------------------------------------------------------------------------------

Node DecalSpawn(const DecalSpawnData& d) {
    return Own(node_id::kDoDecalSpawn, d.version, Head::kAction, [=](DataFileWriter& w) {
        w.U8(d.randomRotation ? 1 : 0);
        // Version 3 holds just randomRotation, oldForm, sprite and rotation. Version 4 drops
        // oldForm and adds width, the two times and the angle group.
        if (d.version >= 4) Param(w, d.width);
        // Height goes directly after width, so in versions 4 to 6 the lifetime follows width.
        if (d.version >= 7) Param(w, d.height);
        if (d.version >= 4) w.S32(d.lifetime).S32(d.secondTime);
        if (d.version == 3) w.U32(d.oldForm);
        if (d.version >= 5) w.U32(d.mask);
        // A null sprite is written as primary 7 with whatever reference SpriteSel defaults to.
        query_writer::Embedded(w, d.sprite, SpriteSel(7));
        Param(w, d.rotation);
        if (d.version >= 4) {
            w.U8(d.decalFlag ? 1 : 0).U8(d.useAngles ? 1 : 0);
            Param(w, d.heading);
            Param(w, d.pitch);
            w.U8(d.onStatic ? 1 : 0).U8(d.onDynamic ? 1 : 0);
        }
        // Version 6 is the first to end with this byte; version 5 ends with onDynamic.
        if (d.version >= 6) w.U8(d.permanent ? 1 : 0);
    });
}

Node EntityDestroyDecals(const Embed& entity, uint32_t version) {
    return query_writer::EntityOnly(node_id::kDoEntityDestroyDecals, Head::kAction, entity, version);
}

}  // namespace fixture
