// Writes interface data: widget records of every kind (sprite, check box, group,
// border, scroll box) with their trees, and interface templates with their sets and
// root group, for tests, benchmarks and fuzz seeds.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "tools/lib/ScriptWriter.h"

namespace fixture {

namespace ui_id {
constexpr uint32_t kSprite = 513;
constexpr uint32_t kCheckBox = 127;
constexpr uint32_t kGroup = 133;
constexpr uint32_t kBorder = 2855774487u;
constexpr uint32_t kScrollBox = 1635420818u;
constexpr uint32_t kTemplate = 3029170655u;
constexpr uint32_t kDialog = 129;
constexpr uint32_t kMessageHandler = 278;
constexpr uint32_t kTextBox = 512;
constexpr uint32_t kEditBox = 371;
constexpr uint32_t kMarquee = 191;
constexpr uint32_t kAnimation = 2727156593u;
constexpr uint32_t kAnimationNode = 2893139041u;
constexpr uint32_t kTrackFloat = 2302842892u;
constexpr uint32_t kTrackHandle = 3492010328u;
constexpr uint32_t kTrackString = 869844145u;
constexpr uint32_t kListBox = 134;
constexpr uint32_t kRootHandle = 0x7FFFFFFFu;
}  // namespace ui_id

// One widget and its children. `kind` is one of the ids above; the fields of the
// other kinds are not written.
struct WidgetData {
    uint32_t kind = ui_id::kGroup;
    std::string name = "w";
    uint32_t flags = 3;
    uint32_t sub = 0;
    // Each writes one owned handler record (type id and blocks).
    std::vector<std::function<void(DataFileWriter&)>> handlers;
    std::array<uint32_t, 4> neighbors{};
    std::array<uint32_t, 2> anchors{};
    std::array<uint8_t, 2> ownEdges{};
    std::array<uint8_t, 2> targetEdges{};
    uint8_t pivotOrigin = 5;
    std::array<float, 3> position{0, 0, 0}, rotation{0, 0, 0}, scale{1, 1, 1}, pivot{0, 0, 0};
    float opacity = 1.0f;
    std::vector<WidgetData> children;
    // Sprite and check box: the sprite and the size; border: the border sprite.
    ObjRef sprite;
    std::array<float, 2> size{-4.0f, -4.0f};
    // Groups and their kinds: the canvas.
    std::array<float, 2> canvas{0.0f, 0.0f};
    // Text box, edit box and marquee: the text box block.
    uint16_t textFlags = 0;
    uint8_t alignment = 4;
    ObjRef fontStyle;
    ObjRef text;
    uint32_t textSub = 0;
    uint16_t bufferLength = 0;
    uint8_t paramCount = 0;
    uint8_t overflow = 0;
    std::vector<int32_t> paramLengths;
    std::vector<ObjRef> textSprites;
    std::array<float, 2> minSize{0.0f, 0.0f}, maxSize{0.0f, 0.0f};
    // Edit box.
    int32_t blink = 300;
    ObjRef cursorSprite;
    ObjRef allowed;
    uint32_t allowedSub = 0;
    // Marquee.
    uint32_t marqueeFlags = 0;
    int32_t pause = 600;
    int32_t speed = 32;
    // List box: the list flags and the owned source record (none when unset).
    uint32_t listFlags = 0;
    Node listSource;
    // 0: the kind's current version (sprite 9, check box 4, group 10, border 4,
    // scroll box 1, text box 3, edit box 6, marquee 3, list box 3); the widget block is always
    // written as `widgetVersion`, a kind's text box block as version 3.
    uint32_t version = 0;
    uint32_t widgetVersion = 7;
    // The child count as written when set; otherwise the real one.
    std::optional<int32_t> childCount;
    // The record's type id when it is not the kind's (a test's own kind with the
    // kind's blocks).
    uint32_t recordType = 0;
    // Kinds written elsewhere: writes the kind's blocks in place of the switch.
    std::function<void(DataFileWriter&, const WidgetData&)> blocks;
};

// The widget block (version `widgetVersion`) with the children, as every kind's
// block holds it.
void WriteWidgetBaseBlock(DataFileWriter& w, const WidgetData& d);

// The widget's blocks (no type id).
void WriteWidgetBlocks(DataFileWriter& w, const WidgetData& d);
// An owned record: the type id, then the blocks.
void WriteWidget(DataFileWriter& w, const WidgetData& d);

// A message handler record (version 2) that runs an inline event.
std::function<void(DataFileWriter&)> UIHandler(const ObjRef& messages, uint32_t sub, const Nodes& actions);

// The blocks of a template-instance relationship (type 3504797092): its block of
// `version`, the relationship block (version 2) with the entry selector, then the
// instance selection (version 4: s8 primary and relationship, the named record).
constexpr uint32_t kTemplateInstanceRelationship = 3504797092u;
void WriteTemplateInstanceRelationship(DataFileWriter& w, const EntrySel& entry, int primary, int relationship,
                                       uint32_t version = 1);

struct TemplateData {
    uint32_t version = 4;
    std::string name = "Template";
    uint32_t flags = 0;
    uint32_t instanceSize = 0x8000;
    ObjRef stateMachine;
    std::vector<std::function<void(DataFileWriter&)>> handlers;
    std::vector<ObjRef> relationshipSets;
    std::vector<std::vector<ObjRef>> relationshipDefaults;
    // The count as written when set; otherwise the real one.
    std::optional<int32_t> defaultsCount;
    std::vector<ObjRef> timeSinceSets;
    std::vector<ObjRef> timerSets;
    // Owned records (FloatSet and the property writers).
    Nodes variableSets;
    Nodes properties;
    // When not set: one more than the largest sub-handle index in the tree.
    std::optional<int32_t> tableSize;
    WidgetData root;
};

// The template's block (the object's data inside its file).
void WriteTemplate(DataFileWriter& w, const TemplateData& d);

// A dialog template: the template's block inside, then the flag word, the
// first-focus widget and, by version, the open, close, focus and unfocus
// animations (from 12 and 13) and their speeds (from 14).
struct DialogData {
    uint32_t version = 14;
    TemplateData base;
    uint32_t flags = 0;
    uint32_t firstFocus = 0;
    std::array<ObjRef, 4> anims{};
    std::array<float, 4> speeds{1.0f, 1.0f, 1.0f, 1.0f};
};
void WriteDialog(DataFileWriter& w, const DialogData& d);
// One track of an interface animation: float tracks hold a curve (keys, segment
// types, values), handle and string tracks key times with objects or strings.
struct UIAnimTrackData {
    uint32_t kind = ui_id::kTrackFloat;
    int32_t keyType = 0;
    int32_t direction = 0;
    uint32_t trackVersion = 2;
    std::vector<float> keys;
    std::vector<uint8_t> types;  // one per key when empty: linear
    std::vector<float> values;
    bool looping = false;
    std::vector<int32_t> times;
    std::vector<ObjRef> objects;
    std::vector<std::pair<ObjRef, uint32_t>> strings;
};
struct UIAnimNodeData {
    uint32_t widget = 0;
    std::vector<UIAnimTrackData> tracks;
};
struct UIAnimationData {
    std::string name = "Animation";
    uint32_t version = 1;
    uint32_t flags = 0;
    int32_t timeStep = 20;
    std::vector<UIAnimNodeData> nodes;
};

// The animation's block (the object's data inside its file).
void WriteUIAnimation(DataFileWriter& w, const UIAnimationData& d);
// An owned track record: the type id, then the blocks.
void WriteUIAnimTrack(DataFileWriter& w, const UIAnimTrackData& t);

}  // namespace fixture
