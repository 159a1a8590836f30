// Writes the blocks of the widget values and of the template, text and dialog values,
// each field in block order and present from the version that brought it; older
// blocks hold the widget selection alone where the values once stored it so.
#pragma once
#include <cstdint>

#include "tools/lib/ScriptNodeWriter.h"

namespace fixture {

namespace ui_value_id {
constexpr uint32_t kValUIChecked = 144;
constexpr uint32_t kValUIPosition = 145;
constexpr uint32_t kValUISize = 146;
constexpr uint32_t kValUIEnabled = 147;
constexpr uint32_t kValUIVisible = 148;
constexpr uint32_t kValUIOpacity = 149;
constexpr uint32_t kValUITexCoord = 150;
constexpr uint32_t kValUITextInfo = 151;
constexpr uint32_t kValUIVar = 152;
constexpr uint32_t kValUIListBoxInfo = 497;
constexpr uint32_t kValUIProperty = 735;
constexpr uint32_t kValUIFocus = 581941886;
constexpr uint32_t kValUITimeSince = 1185555767;
constexpr uint32_t kValUIMouseOver = 1354946457;
constexpr uint32_t kValUIScale = 1691024963;
constexpr uint32_t kValUIRotation = 3783325020u;
constexpr uint32_t kValUITimer = 3921700184u;
}  // namespace ui_value_id

// A widget selection: a participant or other code with a relation, or a named widget
// of a template (primary 7) found in the instance that instancePrimary names.
struct ValueWidget {
    int primary = 1;
    int secondary = 0;
    ObjRef widgetTemplate{};
    uint32_t widgetSub = 0;
    int instancePrimary = 1;
};
// The selector in its own form (version 2), or with `bare` its selection block alone.
void WriteValueWidget(DataFileWriter& w, const ValueWidget& widget, bool bare = false);

// Position (version 3), rotation, scale and texture coordinate (version 1) and size
// (version 3): the widget, then the component.
Node UIPosition(const ValueWidget& widget, int component, uint32_t version = 3);
Node UIRotation(const ValueWidget& widget, int component, uint32_t version = 1);
Node UIScale(const ValueWidget& widget, int component, uint32_t version = 1);
Node UISize(const ValueWidget& widget, int component, uint32_t version = 3);
Node UITexCoord(const ValueWidget& widget, int component, uint32_t version = 1);
// Opacity, visible, enabled, checked: versions 2 and 3, the widget alone (bare in 2).
Node UIOpacity(const ValueWidget& widget, uint32_t version = 3);
Node UIVisible(const ValueWidget& widget, uint32_t version = 3);
Node UIEnabled(const ValueWidget& widget, uint32_t version = 3);
Node UIChecked(const ValueWidget& widget, uint32_t version = 3);
// Version 1: the widget and the focusable byte.
Node UIFocus(const ValueWidget& widget, bool focusable, uint32_t version = 1);
// Version 2 stores the pointer mode before the widget; version 1 the widget alone.
Node UIMouseOver(const ValueWidget& widget, int mode, uint32_t version = 2);
// Versions 2 and 3 (bare widget in 2): the widget, the component, the argument.
Node UIListBoxInfo(const ValueWidget& widget, int component, const Node& argument, uint32_t version = 3);

// The template-instance selector (own form) by primary code and relationship.
struct ValueInstance {
    int primary = 1;
    int relationship = 0;
    ObjRef named{};
};
// Timer (version 2) and time since (version 1): the instance, then the clock's entry.
Node UITimer(const ValueInstance& instance, const EntrySel& clock, uint32_t version = 2);
Node UITimeSince(const ValueInstance& instance, const EntrySel& clock, uint32_t version = 1);
// Version 3: the instance, the kind, the variable's entry.
Node UIVar(const ValueInstance& instance, int kind, const EntrySel& variable = {}, uint32_t version = 3);
// Version 4: the widget, the component, the argument; version 3 the bare widget and
// the argument; version 2 the bare widget and `number` in place of the argument.
Node UITextInfo(const ValueWidget& widget, int component, const Node& argument, uint32_t version = 4,
                int32_t number = 0);
// Version 2: the widget, then the property's entry.
Node UIProperty(const ValueWidget& widget, const EntrySel& property, uint32_t version = 2);

}  // namespace fixture
