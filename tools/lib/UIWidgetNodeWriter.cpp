// The node writers of the widget content and behaviour actions.
#include "tools/lib/UIWidgetNodeWriter.h"

namespace fixture {

void WriteUIWidgetRef(DataFileWriter& w, const UIWidgetRef& r, bool bare) {
    // The bare form leaves out instancePrimary, instanceRelationship and namedInstance, so what
    // the caller set there is lost in older blocks.
    if (bare)
        WriteWidgetSelection(w, r.primary, r.secondary, r.widgetTemplate, r.widgetSub);
    else
        WriteDesiredWidget(w, r.primary, r.secondary, r.widgetTemplate, r.widgetSub, 2, r.instancePrimary,
                           r.instanceRelationship, r.namedInstance);
}

Node UISetText(const SetTextData& d) {
    // The capture copies the whole struct although d is a reference, so the caller may change or
    // drop its data before the node is written.
    return ActionNode(ui_widget_node_id::kDoUISetText, d.version, [=](DataFileWriter& w) {
        w.S32(d.source).S32(d.target);
        WriteUIWidgetRef(w, d.widget, d.version < 7);
        WriteStringRef(w, d.string);
        Record(w, d.text);
        Param(w, d.index);
        Record(w, d.table);
        // The two fields are separate and neither is converted into the other. Version 6 writes a
        // bare widget and storedParam, version 7 the full selector and storedParam, version 8 the
        // full selector and param.
        if (d.version >= 8)
            Param(w, d.param);
        else
            w.S32(d.storedParam);
    });
}

Node UISetTextSprite(const UIWidgetRef& widget, const Node& index, const Embed& sprite, uint32_t version) {
    // An unset sprite is replaced by SpriteSel(7), so the block ends with a sprite selector
    // whether or not the caller gives one.
    return ActionNode(ui_widget_node_id::kDoUISetTextSprite, version, [=](DataFileWriter& w) {
        WriteUIWidgetRef(w, widget, version < 2);
        Param(w, index);
        (sprite ? sprite : SpriteSel(7))(w);
    });
}

Node UISetTextColor(const UIWidgetRef& widget, int slot, uint32_t argb, uint32_t version) {
    return ActionNode(ui_widget_node_id::kDoUISetTextColor, version, [=](DataFileWriter& w) {
        WriteUIWidgetRef(w, widget, version < 2);
        w.S32(slot).U32(argb);
    });
}

Node UISetFont(const UIWidgetRef& widget, ObjRef style, uint32_t version) {
    return ActionNode(ui_widget_node_id::kDoUISetFont, version, [=](DataFileWriter& w) {
        WriteUIWidgetRef(w, widget, version < 2);
        WriteObjRef(w, style);
    });
}

Node UISetSprite(const UIWidgetRef& widget, const Embed& sprite, uint32_t version) {
    return ActionNode(ui_widget_node_id::kDoUISetSprite, version, [=](DataFileWriter& w) {
        WriteUIWidgetRef(w, widget, version < 2);
        // The word exists in version 1 only. Without it the sprite selector would start four bytes
        // too early for that layout.
        if (version == 1) w.S32(0x5A5A);
        (sprite ? sprite : SpriteSel(7))(w);
    });
}

Node UISetMaterialVariable(const UIWidgetRef& widget, const Node& value, const Node& blendTime, int variable,
                           uint32_t version) {
    return ActionNode(ui_widget_node_id::kDoUISetMaterialVariable, version, [=](DataFileWriter& w) {
        // The selector is full although the version is 1: the version at which a node gave up the
        // bare form differs from node to node, so the test cannot be shared.
        WriteUIWidgetRef(w, widget);
        Param(w, value);
        Param(w, blendTime);
        w.S32(variable);
    });
}

Node UISetAnchor(const UIWidgetRef& widget, const UIWidgetRef& anchor, int axis, uint8_t ownEdge,
                 uint8_t targetEdge, uint32_t version) {
    return ActionNode(ui_widget_node_id::kDoUISetAnchor, version, [=](DataFileWriter& w) {
        // Both selectors have the same form, so only their order tells the widget from its anchor.
        WriteUIWidgetRef(w, widget);
        WriteUIWidgetRef(w, anchor);
        w.S32(axis).U8(ownEdge).U8(targetEdge);
    });
}

Node UISetPivot(const UIWidgetRef& widget, int origin, uint32_t version) {
    return ActionNode(ui_widget_node_id::kDoUISetPivot, version, [=](DataFileWriter& w) {
        WriteUIWidgetRef(w, widget);
        w.S32(origin);
    });
}

Node UISendMessage(const SendMessageData& d) {
    return ActionNode(ui_widget_node_id::kDoUISendMessage, d.version, [=](DataFileWriter& w) {
        WriteUIWidgetRef(w, d.widget, d.version < 2);
        WriteEntrySel(w, d.message);
        Records(w, d.params);
        Record(w, d.eventParams);
        // The older byte loses detail: recipient 2 is stored as 1 in version 2, but as 2 in the
        // 32-bit field of version 3.
        if (d.version >= 3)
            w.S32(d.recipient);
        else
            w.U8(d.recipient ? 1 : 0);
    });
}

Node UIFade(const FadeData& d) {
    return ActionNode(ui_widget_node_id::kDoUIFade, d.version, [=](DataFileWriter& w) {
        w.S32(d.fader).U32(d.flags);
        // Each added field sits in the middle of the block, not at its end, so the fields after it
        // move. An unset camera is replaced by CameraSel(0, EntitySel(0)).
        if (d.version >= 5) w.S32(d.placement);
        (d.camera ? d.camera : CameraSel(0, EntitySel(0)))(w);
        WriteObjRef(w, d.material);
        Param(w, d.duration);
        if (d.version >= 4) Param(w, d.barFraction);
        // The event is embedded without a type id written here, whereas UIHandler writes one
        // before its event.
        Event(w, 2, d.completed);
        Record(w, d.subject);
        Records(w, d.params);
    });
}

Node UIPlayAnimation(const PlayAnimationData& d) {
    return ActionNode(ui_widget_node_id::kDoUIPlayAnimation, d.version, [=](DataFileWriter& w) {
        (d.instance ? d.instance : [](DataFileWriter& o) { WriteDesiredTemplateInstance(o, 1); })(w);
        // animationPrimary is stored only in the selector form; older blocks keep just the
        // reference.
        if (d.version >= 7)
            WriteDesired(w, 1, d.animationPrimary, d.animation);
        else
            WriteObjRef(w, d.animation);
        Param(w, d.channel);
        Param(w, d.blendTime);
        // The speed goes before the resume byte and the reverse byte after it. Version 4 ends with
        // resume, version 5 with resume and reverse, version 6 with speed, resume and reverse.
        if (d.version >= 6) Param(w, d.speed);
        w.U8(d.resume ? 1 : 0);
        if (d.version >= 5) w.U8(d.reverse ? 1 : 0);
    });
}

Node UIWidgetForEach(const UIWidgetRef& widget, const Nodes& body, uint32_t version) {
    return ActionNode(ui_widget_node_id::kDoUIWidgetForEach, version, [=](DataFileWriter& w) {
        WriteUIWidgetRef(w, widget, version < 2);
        List(w, body);
    });
}

Node UIListBoxOp(const UIWidgetRef& widget, int operation, const Node& value, const Node& second, uint32_t version) {
    return ActionNode(ui_widget_node_id::kDoUIListBoxOp, version, [=](DataFileWriter& w) {
        WriteUIWidgetRef(w, widget, version < 3);
        Param(w, value);
        // The second value goes between the first and the operation, so in versions 2 and 3 the
        // operation follows the first value directly.
        if (version >= 4) Param(w, second);
        w.S32(operation);
    });
}

Node UIEditBoxOp(const UIWidgetRef& widget, int operation, const Node& text, const Node& value, uint32_t version) {
    return ActionNode(ui_widget_node_id::kDoUIEditBoxOp, version, [=](DataFileWriter& w) {
        WriteUIWidgetRef(w, widget, version < 3);
        // The operation comes right after the widget here, while the list box node stores it last.
        w.S32(operation);
        Record(w, text);
        Param(w, value);
    });
}

}  // namespace fixture
