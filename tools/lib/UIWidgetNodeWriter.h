// Writes the blocks of the widget content and behaviour actions (text, sprites,
// colours, fonts, material variables, anchors, pivots; messages, fades, animations,
// for-each, list and edit box operations), each field in block order and present
// from the version that brought it.
#pragma once
#include <cstdint>

#include "tools/lib/EntityQueryNodeWriter.h"
#include "tools/lib/ScriptNodeWriter.h"

namespace fixture {

namespace ui_widget_node_id {
constexpr uint32_t kDoUISetText = 253;
constexpr uint32_t kDoUISetTextSprite = 336;
constexpr uint32_t kDoUISetTextColor = 506;
constexpr uint32_t kDoUISetFont = 236;
constexpr uint32_t kDoUISetSprite = 367;
constexpr uint32_t kDoUISetMaterialVariable = 3598793171u;
constexpr uint32_t kDoUISetAnchor = 2465962640u;
constexpr uint32_t kDoUISetPivot = 4163275710u;
constexpr uint32_t kDoUISendMessage = 514;
constexpr uint32_t kDoUIFade = 353;
constexpr uint32_t kDoUIPlayAnimation = 516;
constexpr uint32_t kDoUIWidgetForEach = 466;
constexpr uint32_t kDoUIListBoxOp = 478;
constexpr uint32_t kDoUIEditBoxOp = 372;
}  // namespace ui_widget_node_id

// A widget selector: the widget selection (primary, secondary, named widget) and the
// template-instance selection its named widget is looked up in.
struct UIWidgetRef {
    int primary = 1;
    int secondary = 0;
    ObjRef widgetTemplate;
    uint32_t widgetSub = 0;
    int instancePrimary = 1;
    int instanceRelationship = 0;
    ObjRef namedInstance;
};
// The selector's own blocks; `bare` writes only its widget selection, as blocks older
// than the node's selector version held it.
void WriteUIWidgetRef(DataFileWriter& w, const UIWidgetRef& r, bool bare = false);

// Versions 6 to 8: below 7 the widget is bare; below 8 the parameter is stored as a
// number (`storedParam`), from 8 as an expression.
struct SetTextData {
    uint32_t version = 8;
    int source = 0;
    int target = 0;
    UIWidgetRef widget;
    StringRef string;
    Node text;   // owned string value; null: none
    Node index;
    Node table;  // owned string-table selector record (DesiredStringTable); null: none
    Node param;
    int storedParam = 0;
};
Node UISetText(const SetTextData& d);

// Versions 1 and 2 (1: bare widget).
Node UISetTextSprite(const UIWidgetRef& widget, const Node& index, const Embed& sprite, uint32_t version = 2);
Node UISetTextColor(const UIWidgetRef& widget, int slot, uint32_t argb, uint32_t version = 2);
// Version 2 holds the style's record; version 1 the record of any object sharing its GUID.
Node UISetFont(const UIWidgetRef& widget, ObjRef style, uint32_t version = 2);
// Version 1 adds a dropped word before the sprite.
Node UISetSprite(const UIWidgetRef& widget, const Embed& sprite, uint32_t version = 2);
// Version 1 only.
Node UISetMaterialVariable(const UIWidgetRef& widget, const Node& value, const Node& blendTime, int variable,
                           uint32_t version = 1);
Node UISetAnchor(const UIWidgetRef& widget, const UIWidgetRef& anchor, int axis, uint8_t ownEdge = 1,
                 uint8_t targetEdge = 1, uint32_t version = 1);
Node UISetPivot(const UIWidgetRef& widget, int origin, uint32_t version = 1);

// Versions 1 to 3: 1 bare widget; below 3 the recipient is a bool (non-zero: 1).
struct SendMessageData {
    uint32_t version = 3;
    UIWidgetRef widget;
    EntrySel message;
    Nodes params;
    Node eventParams;
    int recipient = 0;
};
Node UISendMessage(const SendMessageData& d);

// Versions 3 to 5: 4 adds the bar fraction, 5 the placement.
struct FadeData {
    uint32_t version = 5;
    int fader = 0;
    uint32_t flags = 0x2;
    int placement = 0;
    Embed camera;
    ObjRef material;
    Node duration;
    Node barFraction;
    Nodes completed;
    Node subject;  // owned object selector record; null: none
    Nodes params;
};
Node UIFade(const FadeData& d);

// Versions 4 to 7: 7 holds an animation selector, older ones the animation's record;
// 5 adds reverse, 6 speed.
struct PlayAnimationData {
    uint32_t version = 7;
    Embed instance;
    int animationPrimary = 7;
    ObjRef animation;
    Node channel;
    Node blendTime;
    Node speed;
    bool resume = true;
    bool reverse = false;
};
Node UIPlayAnimation(const PlayAnimationData& d);

// Versions 1 and 2 (1: bare widget).
Node UIWidgetForEach(const UIWidgetRef& widget, const Nodes& body, uint32_t version = 2);
// Versions 2 to 4 (2: bare widget; 4 adds the second value).
Node UIListBoxOp(const UIWidgetRef& widget, int operation, const Node& value, const Node& second = nullptr,
                 uint32_t version = 4);
// Versions 2 and 3 (2: bare widget). `text` is an owned string value; null: none.
Node UIEditBoxOp(const UIWidgetRef& widget, int operation, const Node& text, const Node& value = nullptr,
                 uint32_t version = 3);

}  // namespace fixture
