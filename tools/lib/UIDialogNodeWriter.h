// Writes the blocks of the dialog and viewport actions (show and hide a dialog, the
// system dialog, the viewport set-up), each field in block order and present from the
// version that brought it.
#pragma once
#include <array>
#include <cstdint>

#include "tools/lib/ScriptNodeWriter.h"

namespace fixture {

namespace ui_node_id {
constexpr uint32_t kDoUIShowDialog = 138;
constexpr uint32_t kDoUIHideDialog = 3381222895u;
constexpr uint32_t kDoSystemUI = 2535442477u;
constexpr uint32_t kDoViewportSetConfig = 169;
}  // namespace ui_node_id

// The interface-template selector (version 1) by primary code and named template.
Embed UITemplateSel(int primary, ObjRef named = {});
// The template-instance selector (version 1) by primary code, relationship and name.
Embed InstanceSel(int primary, int relationship = 0, ObjRef named = {});

// Version 14 only. Unset selectors are written as their defaults.
struct ShowDialogData {
    uint32_t version = 14;
    uint32_t options = 0;
    int placement = 1;
    Embed camera;
    Embed dialogTemplate;
    Embed parent;
    int tempSlot = 0;
    Nodes params;
    Node eventParams;  // null: none
    Nodes handlers;
};
Node UIShowDialog(const ShowDialogData& d);

// Versions 1 and 2 (2 adds the parameters and the event parameters).
struct HideDialogData {
    uint32_t version = 2;
    int target = 0;
    Embed camera;
    Embed dialog;
    Nodes handlers;
    Nodes params;
    Node eventParams;
};
Node UIHideDialog(const HideDialogData& d);

// Versions 2 to 6: 3 adds the user, 4 the two events, 5 the subject; below 6 the
// type is a bool.
struct SystemUIData {
    uint32_t version = 6;
    Node title, message;  // owned string values; null: none
    int optionCount = 1;
    std::array<Node, 3> options{};
    int type = 0;
    bool close = false;
    Node user;
    Nodes shown, hidden;
    Node subject;  // an owned object selector; null: none
};
Node SystemUI(const SystemUIData& d);

// Version 3 only: operation, configuration, the texture's record, the viewport.
Node ViewportSetConfig(int operation, int config, ObjRef texture = {}, const Node& viewport = nullptr,
                       uint32_t version = 3);

}  // namespace fixture
