// The node writers of the entity moves, paths, attractors, messages, sounds and
// activation.
#include "tools/lib/EntityMoveNodeWriter.h"

#include "tools/lib/EntityActionNodeWriter.h"
#include "tools/lib/StateMachineWriter.h"

namespace fixture {

namespace move_writer {

// Writes the move, path, attractor, message, sound and activation actions by passing ActionNode a
// lambda that emits the fields in block order. This helper runs the given embed or, when it is
// null, the fallback, so an optional selector still fills its slot; the fallback itself must not
// be null. Version tests inside the lambdas decide which later fields appear.
void Or(DataFileWriter& w, const Embed& e, const Embed& fallback) { (e ? e : fallback)(w); }

}  // namespace move_writer

using move_writer::Or;

Node EntityMoveTo(const MoveToData& d) {
    return ActionNode(node_id::kDoEntityMoveToPoint, d.version, [=](DataFileWriter& w) {
        Or(w, d.entity, EntitySel(1));
        Or(w, d.point, FamilySel(1, 7));
        Or(w, d.target, EntitySel(2));
        Param(w, d.time);
        Param(w, d.heading);
        Param(w, d.pitch);
        for (const Node& n : d.offset) Param(w, n);
        w.S32(d.targetKind);
        w.S32(d.flags);
        w.Name(d.node);
        Param(w, d.nodeIndex);
        w.U8(d.networked ? 1 : 0);
        // The version checks are cumulative: version 7 has this orientation group and the camera,
        // but neither the rates nor the two orient methods.
        if (d.version >= 6) {
            w.S32(d.orientSource);
            w.S32(d.finalOrientSource);
            Param(w, d.roll);
            for (const Node& n : d.finalAngles) Param(w, n);
        }
        if (d.version >= 7) Or(w, d.camera, CameraSel(6));
        if (d.version >= 8)
            for (const Node& n : d.rates) Param(w, n);
        if (d.version >= 9) w.S32(d.orientMethod).S32(d.finalOrientMethod);
    });
}

Node EntityAssignPath(const AssignPathData& d) {
    return ActionNode(node_id::kDoEntityAssignPath, d.version, [=](DataFileWriter& w) {
        // Flags come before the entity in this block, unlike in the other actions here that have
        // flags or masks.
        w.U32(d.flags);
        Or(w, d.entity, EntitySel(1));
        Or(w, d.path, FamilySel(1, 7));
        Param(w, d.start);
        Param(w, d.end);
        Event(w, 2, d.onCompleted);
        // In version 2 the block ends with the completion event, and both channel values are
        // dropped.
        if (d.version >= 3) {
            Param(w, d.startChannel);
            Param(w, d.endChannel);
        }
    });
}

Node EntitySetAttractor(const SetAttractorData& d) {
    return ActionNode(node_id::kDoEntitySetAttractor, d.version, [=](DataFileWriter& w) {
        w.S32(d.operation);
        Or(w, d.entity, EntitySel(0));
        Or(w, d.attractor, EntitySel(0));
        w.Name(d.node);
        Param(w, d.nodeIndex);
    });
}

Node EntitySendMessage(const EntitySendMessageData& d) {
    return ActionNode(node_id::kDoEntitySendMessage, d.version, [=](DataFileWriter& w) {
        Or(w, d.entity, EntitySel(1));
        WriteEntrySel(w, d.message);
        Records(w, d.params);
        Record(w, d.eventParams);
        // A word older blocks carried and nothing reads.
        if (d.version <= 7) w.S32(0x5A5A);
        // Only version 6 stores the mode as a byte, which is 1 for mode 2 and 0 for anything else,
        // so modes 0 and 1 cannot be told apart there. Other versions keep the full integer.
        if (d.version == 6)
            w.U8(d.mode == 2 ? 1 : 0);
        else
            w.S32(d.mode);
    });
}

Node EntityPlaySound(const PlaySoundData& d) {
    return ActionNode(node_id::kDoEntityPlaySound, d.version, [=](DataFileWriter& w) {
        // Below version 5 this lambda adds no fields at all, so everything in d except the version
        // is ignored.
        if (d.version < 5) return;
        w.S32(d.operation);
        Or(w, d.entity, EntitySel(1));
        Param(w, d.channel);
        // The default effect selector uses version 2 of the family, while the point and path
        // defaults above use version 1.
        Or(w, d.effect, FamilySel(2, 7));
        if (d.version >= 6) Param(w, d.time);
        Param(w, d.paramIndex);
        Param(w, d.paramValue);
        if (d.version >= 7) w.U8(d.attach ? 1 : 0);
        if (d.version >= 8) Param(w, d.speaker);
    });
}

Node EntityActivate(const ActivateData& d) {
    return ActionNode(node_id::kDoEntityActivate, d.version, [=](DataFileWriter& w) {
        Or(w, d.entity, EntitySel(0));
        w.U32(d.groupMask);
        w.S32(d.operation);
        Param(w, d.time);
        w.S32(d.targetKind);
        // Version 3 ends with targetKind and drops the bit.
        if (d.version >= 4) Param(w, d.bit);
    });
}

}  // namespace fixture
