// The node writers of the widget, template, text and dialog values.
#include "tools/lib/UIValueNodeWriter.h"

namespace fixture {

namespace {

// Every value here is an l-value but the pointer-over and list-box values.
Node ValueBlock(uint32_t id, uint32_t version, bool assignable, std::function<void(DataFileWriter&)> fields) {
    // The lambda holds copies of id, version and fields, so the node can be run after the call
    // that built it has returned. Nothing is written until then, and a second run writes the same
    // block again.
    return [=](DataFileWriter& w) {
        w.Object(id).Begin(version);
        // The base has to come before the value's own fields, inside the same block. A new value
        // that picks the wrong flag gets the other base ahead of its fields.
        if (assignable)
            LValueBase(w);
        else
            ValueBase(w);
        fields(w);
        w.End();
    };
}

// The version only goes into the block header here. The selector is written in its full form and
// the component follows for whatever number the caller passes.
Node WidgetAndComponent(uint32_t id, const ValueWidget& widget, int component, uint32_t version) {
    return ValueBlock(id, version, true, [=](DataFileWriter& w) {
        WriteValueWidget(w, widget);
        w.S32(component);
    });
}

Node WidgetOnly(uint32_t id, const ValueWidget& widget, uint32_t version) {
    // One number sets both the header and the form of the selector, so the two agree: 2 gives a
    // bare selection, 3 the full selector.
    return ValueBlock(id, version, true, [=](DataFileWriter& w) { WriteValueWidget(w, widget, version < 3); });
}

void WriteValueInstance(DataFileWriter& w, const ValueInstance& i) {
    WriteDesiredTemplateInstance(w, i.primary, i.relationship, i.named);
}

}  // namespace

void WriteValueWidget(DataFileWriter& w, const ValueWidget& widget, bool bare) {
    // A bare selection has no place for instancePrimary, so a value set there is dropped without
    // notice.
    if (bare)
        WriteWidgetSelection(w, widget.primary, widget.secondary, widget.widgetTemplate, widget.widgetSub);
    else
        WriteDesiredWidget(w, widget.primary, widget.secondary, widget.widgetTemplate, widget.widgetSub, 2,
                           widget.instancePrimary);
}

Node UIPosition(const ValueWidget& widget, int component, uint32_t version) {
    return WidgetAndComponent(ui_value_id::kValUIPosition, widget, component, version);
}
Node UIRotation(const ValueWidget& widget, int component, uint32_t version) {
    return WidgetAndComponent(ui_value_id::kValUIRotation, widget, component, version);
}
Node UIScale(const ValueWidget& widget, int component, uint32_t version) {
    return WidgetAndComponent(ui_value_id::kValUIScale, widget, component, version);
}
Node UISize(const ValueWidget& widget, int component, uint32_t version) {
    return WidgetAndComponent(ui_value_id::kValUISize, widget, component, version);
}
Node UITexCoord(const ValueWidget& widget, int component, uint32_t version) {
    return WidgetAndComponent(ui_value_id::kValUITexCoord, widget, component, version);
}

Node UIOpacity(const ValueWidget& widget, uint32_t version) {
    return WidgetOnly(ui_value_id::kValUIOpacity, widget, version);
}
Node UIVisible(const ValueWidget& widget, uint32_t version) {
    return WidgetOnly(ui_value_id::kValUIVisible, widget, version);
}
Node UIEnabled(const ValueWidget& widget, uint32_t version) {
    return WidgetOnly(ui_value_id::kValUIEnabled, widget, version);
}
Node UIChecked(const ValueWidget& widget, uint32_t version) {
    return WidgetOnly(ui_value_id::kValUIChecked, widget, version);
}

Node UIFocus(const ValueWidget& widget, bool focusable, uint32_t version) {
    // Both arguments are copied into the inner lambda, which ValueBlock then copies into the node,
    // so the caller's widget need not outlive this call.
    return ValueBlock(ui_value_id::kValUIFocus, version, true, [=](DataFileWriter& w) {
        WriteValueWidget(w, widget);
        w.U8(focusable ? 1 : 0);
    });
}

Node UIMouseOver(const ValueWidget& widget, int mode, uint32_t version) {
    return ValueBlock(ui_value_id::kValUIMouseOver, version, false, [=](DataFileWriter& w) {
        // The mode goes ahead of the widget, unlike the extra fields of the other widget values.
        // In version 1 the mode passed in is ignored, but the widget still has its full selector.
        if (version >= 2) w.S32(mode);
        WriteValueWidget(w, widget);
    });
}

Node UIListBoxInfo(const ValueWidget& widget, int component, const Node& argument, uint32_t version) {
    return ValueBlock(ui_value_id::kValUIListBoxInfo, version, false, [=](DataFileWriter& w) {
        // Only the selector depends on the version; the component and the argument follow in both
        // forms.
        WriteValueWidget(w, widget, version < 3);
        w.S32(component);
        Param(w, argument);
    });
}

Node UITimer(const ValueInstance& instance, const EntrySel& clock, uint32_t version) {
    // The layout is the same as in UITimeSince; the two differ in type id and default version, so
    // a change to one layout does not reach the other.
    return ValueBlock(ui_value_id::kValUITimer, version, true, [=](DataFileWriter& w) {
        WriteValueInstance(w, instance);
        WriteEntrySel(w, clock);
    });
}

Node UITimeSince(const ValueInstance& instance, const EntrySel& clock, uint32_t version) {
    return ValueBlock(ui_value_id::kValUITimeSince, version, true, [=](DataFileWriter& w) {
        WriteValueInstance(w, instance);
        WriteEntrySel(w, clock);
    });
}

Node UIVar(const ValueInstance& instance, int kind, const EntrySel& variable, uint32_t version) {
    // The entry is written even when the caller leaves it at its default, so the block has its
    // three fields in each case.
    return ValueBlock(ui_value_id::kValUIVar, version, true, [=](DataFileWriter& w) {
        WriteValueInstance(w, instance);
        w.S32(kind);
        WriteEntrySel(w, variable);
    });
}

Node UITextInfo(const ValueWidget& widget, int component, const Node& argument, uint32_t version, int32_t number) {
    return ValueBlock(ui_value_id::kValUITextInfo, version, true, [=](DataFileWriter& w) {
        WriteValueWidget(w, widget, version < 4);
        // The component is left out below version 4 and the number from version 3 on. With version
        // 3, component 5 and number 9, neither reaches the block: it holds the bare widget and the
        // argument.
        if (version >= 4) w.S32(component);
        if (version >= 3)
            Param(w, argument);
        else
            w.S32(number);
    });
}

Node UIProperty(const ValueWidget& widget, const EntrySel& property, uint32_t version) {
    return ValueBlock(ui_value_id::kValUIProperty, version, true, [=](DataFileWriter& w) {
        WriteValueWidget(w, widget);
        WriteEntrySel(w, property);
    });
}

}  // namespace fixture
