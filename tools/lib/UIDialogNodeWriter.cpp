// The node writers of the dialog and viewport actions.
#include "tools/lib/UIDialogNodeWriter.h"

namespace fixture {

// The arguments are captured by value, so the returned writer can run long after this call has
// ended.
Embed UITemplateSel(int primary, ObjRef named) {
    return [=](DataFileWriter& w) { WriteDesired(w, 1, primary, named); };
}

Embed InstanceSel(int primary, int relationship, ObjRef named) {
    return [=](DataFileWriter& w) { WriteDesiredTemplateInstance(w, primary, relationship, named); };
}

// The whole description is copied into the node, so later changes to d have no effect. Defaults
// for unset selectors are chosen when the node is written.
Node UIShowDialog(const ShowDialogData& d) {
    return ActionNode(ui_node_id::kDoUIShowDialog, d.version, [=](DataFileWriter& w) {
        w.U32(d.options).S32(d.placement);
        (d.camera ? d.camera : CameraSel(0, EntitySel(0)))(w);
        (d.dialogTemplate ? d.dialogTemplate : UITemplateSel(1))(w);
        (d.parent ? d.parent : InstanceSel(1))(w);
        w.S32(d.tempSlot);
        Records(w, d.params);
        Record(w, d.eventParams);
        Records(w, d.handlers);
    });
}

Node UIHideDialog(const HideDialogData& d) {
    return ActionNode(ui_node_id::kDoUIHideDialog, d.version, [=](DataFileWriter& w) {
        w.S32(d.target);
        (d.camera ? d.camera : CameraSel(0, EntitySel(0)))(w);
        (d.dialog ? d.dialog : InstanceSel(1))(w);
        Records(w, d.handlers);
        // The two later fields go after the handlers; a version 1 block ends there and drops them
        // even if they are set.
        if (d.version >= 2) {
            Records(w, d.params);
            Record(w, d.eventParams);
        }
    });
}

Node SystemUI(const SystemUIData& d) {
    return ActionNode(ui_node_id::kDoSystemUI, d.version, [=](DataFileWriter& w) {
        Record(w, d.title);
        Record(w, d.message);
        w.S32(d.optionCount);
        // Writes all three places whatever optionCount says, which keeps the position of the
        // fields after them fixed.
        for (const Node& option : d.options) Record(w, option);
        // Below version 6 any nonzero type shrinks to 1, so 3 and 1 give the same bytes.
        if (d.version >= 6)
            w.S32(d.type);
        else
            w.U8(d.type ? 1 : 0);
        w.U8(d.close ? 1 : 0);
        if (d.version >= 3) Param(w, d.user);
        if (d.version >= 4) {
            Event(w, 2, d.shown);
            Event(w, 2, d.hidden);
        }
        if (d.version >= 5) Record(w, d.subject);
    });
}

// The viewport comes in by reference but is copied into the node, so the caller's object need not
// outlive it.
Node ViewportSetConfig(int operation, int config, ObjRef texture, const Node& viewport, uint32_t version) {
    return ActionNode(ui_node_id::kDoViewportSetConfig, version, [=](DataFileWriter& w) {
        w.S32(operation).S32(config);
        WriteObjRef(w, texture);
        Param(w, viewport);
    });
}

}  // namespace fixture
