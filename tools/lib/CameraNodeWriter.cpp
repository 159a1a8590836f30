// The node writers of the camera nodes and the path and screen values.
#include "tools/lib/CameraNodeWriter.h"

namespace fixture {

namespace camera_writer {

// Builds script nodes as deferred writers: each public function copies its arguments into a
// closure, and bytes appear only when that closure is called with a DataFileWriter. Own and
// ModeNode supply the frame (type id, versioned block, leading base or mode block and the closing
// End), and the lambda handed to them writes the remaining fields. Selectors left null are
// replaced by defaults at writing time, so their places in the block stay filled. Field order and
// the version tests together define the layout.
enum class Head { kAction, kValue };

// The callback runs after the base and before End, so it must write only its own fields and leave
// block nesting balanced. Capturing by value lets the node outlive the arguments it was built
// from.
Node Own(uint32_t id, uint32_t version, Head head, std::function<void(DataFileWriter&)> fields) {
    return [=](DataFileWriter& w) {
        w.Object(id).Begin(version);
        if (head == Head::kAction)
            ActionBase(w);
        else
            ValueBase(w);
        fields(w);
        w.End();
    };
}

// The choice is made when the block is written; the fallback is built by the caller even if it
// goes unused.
void Or(DataFileWriter& w, const Embed& e, const Embed& fallback) { (e ? e : fallback)(w); }

// The default shared by mode blocks, camera operations and screen values when their camera is
// null.
Embed ViewportZero() { return CameraSel(1); }

void ModeBlock(DataFileWriter& w, const CameraModeData& m) {
    w.Begin(m.version);
    // The action base goes inside the mode block, which has a version separate from that of the
    // node around it.
    ActionBase(w);
    Or(w, m.camera, ViewportZero());
    Param(w, m.blend);
    w.U8(m.locked ? 1 : 0);
    if (m.version >= 2) w.U8(m.restartBlend ? 1 : 0);
    w.End();
}

// A mode node: its own block holding the mode block first, then its fields.
Node ModeNode(uint32_t id, uint32_t version, const CameraModeData& mode, std::function<void(DataFileWriter&)> fields) {
    return [=](DataFileWriter& w) {
        w.Object(id).Begin(version);
        // A mode node does not go through Own, because that would write a second action base at
        // the outer level.
        ModeBlock(w, mode);
        fields(w);
        w.End();
    };
}

}  // namespace camera_writer

using camera_writer::Head;
using camera_writer::Or;
using camera_writer::Own;

Embed PathSel(int primary, ObjRef named) {
    return [=](DataFileWriter& w) { WriteDesired(w, 1, primary, named); };
}

// --- Path and screen values ---------------------------------------------------------------------

Node EntityPathDirection(const PathDirectionData& d) {
    return Own(node_id::kValEntityPathDirection, d.version, Head::kValue, [=](DataFileWriter& w) {
        Or(w, d.entity, EntitySel(1));
        // The new and old layouts share only the entity, so this branch returns before the old
        // fields. Of the old forms, version 2 stops at the destination and version 3 adds a value.
        if (d.version >= 4) {
            w.S32(d.result).U32(d.flags).S32(d.positionA);
            Param(w, d.valueA);
            w.S32(d.positionB);
            Param(w, d.valueB);
            if (d.version >= 5) w.S32(d.frameKind);
            return;
        }
        w.S32(d.oldKind).U32(d.oldFlags).S32(d.oldDestination);
        if (d.version == 3) Param(w, d.oldValue);
    });
}

Node PathDistance(const PathDistanceData& d) {
    return Own(node_id::kValPathDistance, d.version, Head::kValue, [=](DataFileWriter& w) {
        Or(w, d.entity, EntitySel(1));
        // Version 1 has no from location or from value; both members are ignored here.
        if (d.version == 1) {
            w.U32(0xA5A5A5A5u).S32(d.measure).S32(d.to);
            Param(w, d.toValue);
            return;
        }
        // Mind the order: the locations go to then from, but their values go from then to.
        w.S32(d.measure).S32(d.to).S32(d.from);
        Param(w, d.fromValue);
        Param(w, d.toValue);
        if (d.version >= 3) {
            Or(w, d.path, PathSel(7));
            w.U8(d.useEntityPath ? 1 : 0);
            Param(w, d.channel);
        }
    });
}

Node EntityScreenValue(const ScreenValueData& d) {
    return Own(node_id::kValEntityScreenValue, d.version, Head::kValue, [=](DataFileWriter& w) {
        Or(w, d.entity, EntitySel(1));
        w.Name(d.node);
        if (d.version >= 6) Param(w, d.nodeIndex);
        Or(w, d.camera, camera_writer::ViewportZero());
        w.S32(d.result).S32(d.leadTarget);
        Param(w, d.projectileSpeed);
        Param(w, d.unused);
        // These two come before the up value, which all versions hold: version 7 writes up alone,
        // version 8 writes right, forward, up.
        if (d.version >= 8) {
            Param(w, d.right);
            Param(w, d.forward);
        }
        Param(w, d.up);
        // The trailing bytes grow with the version: none in 4, two in 5 and 6, three in 7 and 8,
        // four in 9.
        if (d.version >= 5) w.U8(d.unusedByte ? 1 : 0).U8(d.useCollisionBox ? 1 : 0);
        if (d.version >= 7) w.U8(d.clamp ? 1 : 0);
        if (d.version >= 9) w.U8(d.screenProjection ? 1 : 0);
    });
}

// --- Camera nodes -------------------------------------------------------------------------------

Node CameraOp(const CameraOpData& d) {
    return Own(node_id::kDoCameraOp, d.version, Head::kAction, [=](DataFileWriter& w) {
        Or(w, d.camera, camera_writer::ViewportZero());
        w.S32(d.operation).U8(d.locked ? 1 : 0);
        Param(w, d.value);
        Param(w, d.time);
        w.U32(d.mask);
        // The dropped word sits between the mask and the effect, so it can't be moved to the end.
        // Version 1 stops after the effect, version 3 has the word, the entity and the variable,
        // and version 4 has the last two without the word.
        if (d.version <= 3) w.U32(d.dropped);
        WriteObjRef(w, d.effect);
        if (d.version >= 2) Or(w, d.entity, EntitySel(1));
        if (d.version >= 3) WriteEntrySel(w, d.variable);
    });
}

Node CameraLookFromPath(const LookFromPathData& d) {
    // No field below depends on the node's version; the mode's version affects only the nested
    // mode block.
    return camera_writer::ModeNode(node_id::kDoCameraLookFromPath, d.version, d.mode, [=](DataFileWriter& w) {
        Or(w, d.tracked, EntitySel(1));
        Or(w, d.lookAt, EntitySel(1));
        Or(w, d.path, PathSel(7));
        w.S32(d.kind);
        Param(w, d.start);
        Param(w, d.end);
        Param(w, d.channel);
        w.U8(d.startAtClosest ? 1 : 0).U8(d.lookAtEntity ? 1 : 0);
    });
}

Node CameraLookFromPoint(const CameraModeData& mode, const Embed& point, const Embed& lookAt, uint32_t version) {
    return camera_writer::ModeNode(node_id::kDoCameraLookFromPoint, version, mode, [=](DataFileWriter& w) {
        Or(w, point, PathSel(0));  // the point selector has the path selector's form
        // The fallback is selector 0, not the 1 used for the other entities here, so a null
        // look-at means no entity.
        Or(w, lookAt, EntitySel(0));
    });
}

Node CameraLookFromEntityNode(const LookFromEntityNodeData& d) {
    return camera_writer::ModeNode(node_id::kDoCameraLookFromEntityNode, d.version, d.mode, [=](DataFileWriter& w) {
        Or(w, d.entity, EntitySel(1));
        w.Name(d.node);
        // Version 1 ends with the node name; version 2 adds this byte and version 3 the index
        // after it.
        if (d.version >= 2) w.U8(d.nearOffset ? 1 : 0);
        if (d.version >= 3) Param(w, d.nodeIndex);
    });
}

Node CameraFollowEntity(const CameraModeData& mode, const Embed& entity, int kind, uint32_t version) {
    return camera_writer::ModeNode(node_id::kDoCameraFollowEntity, version, mode, [=](DataFileWriter& w) {
        Or(w, entity, EntitySel(1));
        // With version 1 the kind argument is ignored.
        if (version >= 2) w.S32(kind);
    });
}

Node CameraAttachListener(const CameraModeData& mode, const Embed& entity, const std::string& node,
                          const Node& nodeIndex, uint32_t version) {
    // The version is only stored: passing another number leaves the fields unchanged.
    return camera_writer::ModeNode(node_id::kDoCameraAttachListenerToEntityNode, version, mode,
                                   [=](DataFileWriter& w) {
                                       Or(w, entity, EntitySel(1));
                                       w.Name(node);
                                       Param(w, nodeIndex);
                                   });
}

}  // namespace fixture
