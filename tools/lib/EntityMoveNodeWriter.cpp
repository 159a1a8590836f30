// The node writers of the entity moves, paths, attractors, messages, sounds and
// activation.
#include "tools/lib/EntityMoveNodeWriter.h"

#include "tools/lib/EntityActionNodeWriter.h"
#include "tools/lib/StateMachineWriter.h"

namespace fixture {

namespace move_writer {

Node Own(uint32_t id, uint32_t version, std::function<void(DataFileWriter&)> fields) {
    return [=](DataFileWriter& w) {
        w.Object(id).Begin(version);
        ActionBase(w);
        fields(w);
        w.End();
    };
}

void Or(DataFileWriter& w, const Embed& e, const Embed& fallback) { (e ? e : fallback)(w); }

void Records(DataFileWriter& w, const Nodes& nodes) {
    w.S32(static_cast<int32_t>(nodes.size()));
    for (const Node& n : nodes) Record(w, n);
}

}  // namespace move_writer

using move_writer::Or;
using move_writer::Own;

Node EntityMoveTo(const MoveToData& d) {
    return Own(node_id::kDoEntityMoveToPoint, d.version, [=](DataFileWriter& w) {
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
    return Own(node_id::kDoEntityAssignPath, d.version, [=](DataFileWriter& w) {
        w.U32(d.flags);
        Or(w, d.entity, EntitySel(1));
        Or(w, d.path, FamilySel(1, 7));
        Param(w, d.start);
        Param(w, d.end);
        Event(w, 2, d.onCompleted);
        if (d.version >= 3) {
            Param(w, d.startChannel);
            Param(w, d.endChannel);
        }
    });
}

Node EntitySetAttractor(const SetAttractorData& d) {
    return Own(node_id::kDoEntitySetAttractor, d.version, [=](DataFileWriter& w) {
        w.S32(d.operation);
        Or(w, d.entity, EntitySel(0));
        Or(w, d.attractor, EntitySel(0));
        w.Name(d.node);
        Param(w, d.nodeIndex);
    });
}

Node EntitySendMessage(const EntitySendMessageData& d) {
    return Own(node_id::kDoEntitySendMessage, d.version, [=](DataFileWriter& w) {
        Or(w, d.entity, EntitySel(1));
        WriteEntrySel(w, d.message);
        move_writer::Records(w, d.params);
        Record(w, d.eventParams);
        // A word older blocks carried and nothing reads.
        if (d.version <= 7) w.S32(0x5A5A);
        if (d.version == 6)
            w.U8(d.mode == 2 ? 1 : 0);
        else
            w.S32(d.mode);
    });
}

Node EntityPlaySound(const PlaySoundData& d) {
    return Own(node_id::kDoEntityPlaySound, d.version, [=](DataFileWriter& w) {
        if (d.version < 5) return;
        w.S32(d.operation);
        Or(w, d.entity, EntitySel(1));
        Param(w, d.channel);
        Or(w, d.effect, FamilySel(2, 7));
        if (d.version >= 6) Param(w, d.time);
        Param(w, d.paramIndex);
        Param(w, d.paramValue);
        if (d.version >= 7) w.U8(d.attach ? 1 : 0);
        if (d.version >= 8) Param(w, d.speaker);
    });
}

Node EntityActivate(const ActivateData& d) {
    return Own(node_id::kDoEntityActivate, d.version, [=](DataFileWriter& w) {
        Or(w, d.entity, EntitySel(0));
        w.U32(d.groupMask);
        w.S32(d.operation);
        Param(w, d.time);
        w.S32(d.targetKind);
        if (d.version >= 4) Param(w, d.bit);
    });
}

}  // namespace fixture
