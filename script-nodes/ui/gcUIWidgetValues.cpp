// The widget values.
#include "script-nodes/ui/gcUIWidgetValues.h"

#include <cstring>

#include "core/cFile.h"
#include "core/cReferenceVisitor.h"
#include "script-nodes/entity/gcScriptNode.h"
#include "script/gcScriptUtil.h"
#include "ui/gcUIListBox.h"
#include "ui/gcUIPropertyInitializer.h"
#include "ui/gcUISprite.h"
#include "ui/gcUITemplateInstance.h"

// These nodes expose single properties of a live widget to scripts as numbers. Those built on
// gcLValue can be read with Evaluate and written with Set, while the pointer and list box nodes
// can just be read. Both directions resolve the widget selector on the spot; without a fitting
// widget a read gives 0.0 and a write does nothing. Nodes with several numbers to offer choose one
// by a component read from the file. Writes compare before they store, so that an unchanged value
// does not trigger an update of the widget.
cDEFINE_TYPE(gcValUIPosition, gcLValue, 145, "UI Position", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcValUIRotation, gcLValue, 3783325020u, "UI Rotation", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcValUIScale, gcLValue, 1691024963u, "UI Scale", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcValUISize, gcLValue, 146, "UI Size", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcValUITexCoord, gcLValue, 150, "UI TexCoord", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcValUIOpacity, gcLValue, 149, "UI Opacity", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcValUIVisible, gcLValue, 148, "UI Visible", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcValUIEnabled, gcLValue, 147, "UI Enabled", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcValUIChecked, gcLValue, 144, "UI Checked", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcValUIFocus, gcLValue, 581941886, "UI Focus", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcValUIMouseOver, gcValue, 1354946457, "UI MouseOver", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcValUIListBoxInfo, gcValue, 497, "UI List Box Info", nullptr, nullptr, 4, 0);

namespace {

// The widget of the selection when it is of the class.
gcUIWidgetInstance* WidgetValueGet(const gcDesiredUIWidget& selector, const cType* type) {
    // Callers cast the result to a derived class without a further check, so the type passed here
    // has to be the one they cast to.
    return selector.Get(type, true);
}

// Sizes, anchor offsets and pivots brought up to date before a read of the layout.
void WidgetValueSize(gcUIWidgetInstance* widget) {
    // The update is run by the template instance the widget belongs to, not by the widget. A
    // widget without an instance is read as it stands.
    if (gcUITemplateInstance* instance = widget->GetTemplateInstance()) instance->UpdateSize();
}

// Stores the number in a member of the widget; whether it changed.
bool WidgetValueStore(float& member, float value) {
    // The comparison is exact, with no tolerance. Callers use the result to decide whether to mark
    // the widget for an update, so a script that writes the same number every frame causes no
    // work.
    if (member == value) return false;
    member = value;
    return true;
}

// The readers of the widget-and-component values and of the widget-only values.
template <typename Node>
bool WidgetValueReadComponent(Node& node, cFile& file, cMemPool* pool, unsigned int version) {
    // The one version is passed as both the lowest and the highest, so a block of any other
    // version is not accepted. The component is stored unchecked; the Evaluate and Set methods
    // have to cope with unknown numbers.
    return gcReadNode<gcLValue>(node, file, pool, version, version, [&](cReadBlock& block, unsigned int) {
        const bool ok = node.m_widget.Read(file, pool);
        block.Read(node.m_nComponent);
        return ok;
    });
}

// For the nodes whose whole state is the widget selector. Version 2 holds the selector in its bare
// form and version 3 in full, which is what the 3 given to ReadHelper separates.
template <typename Node>
bool WidgetValueReadWidget(Node& node, cFile& file, cMemPool* pool) {
    return gcReadNode<gcLValue>(node, file, pool, 2, 3, [&](cReadBlock& block, unsigned int) {
        return node.m_widget.ReadHelper(block, 3, pool);
    });
}

// Serves the nodes with nothing but a selector to copy. A node that gains another member needs its
// own AssignCopy, as the component nodes have.
template <typename Node>
void WidgetValueCopyWidget(Node& node, const cBase* source) {
    const Node* other = dcast<const Node*>(source);
    if (other && other != &node) node.m_widget = other->m_widget;
}

// Shared by the nodes built on gcLValue; those built on gcValue make the same two steps
// themselves.
template <typename Node>
void WidgetValueVisit(Node& node, unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                      unsigned int options) {
    // The class name in the call bypasses virtual dispatch. A plain node.VisitReferences would
    // land in the node's own override, which calls this function again without end.
    node.gcLValue::VisitReferences(mask, from, callback, user, options);
    cVisitReference(&node.m_widget, mask, &node, callback, user, options);
}

}  // namespace

// --- Position ---------------------------------------------------------------------------------

bool gcValUIPosition::Read(cFile& file, cMemPool* pool) { return WidgetValueReadComponent(*this, file, pool, 3); }

void gcValUIPosition::AssignCopy(const cBase* source) {
    const gcValUIPosition* other = dcast<const gcValUIPosition*>(source);
    if (!other || other == this) return;
    m_widget = other->m_widget;
    m_nComponent = other->m_nComponent;
}

void gcValUIPosition::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                      unsigned int options) {
    WidgetValueVisit(*this, mask, from, callback, user, options);
}

// Reads one number out of the widget's local position, world position, scroll position, draw
// offset or draw order. The layout is refreshed first because anchors and sizes can move a widget
// after the last update.
float gcValUIPosition::Evaluate() const {
    gcUIWidgetInstance* w = WidgetValueGet(m_widget, gcUIWidgetInstance::Type());
    if (!w) return 0.0f;
    WidgetValueSize(w);
    switch (m_nComponent) {
        case kX: return w->m_position.x;
        case kZ: return w->m_position.z;
        case kWorldX: return w->GetLocalToWorld().position.x;
        case kWorldZ: return w->GetLocalToWorld().position.z;
        case kScrollX: return w->GetScrollPos().x;
        case kScrollY: return w->GetScrollPos().y;
        // The draw order is an integer and is widened to the float that scripts work with; Set
        // turns it back with gcTruncate.
        case kDrawOrder: return static_cast<float>(w->GetDrawOrder());
        case kDrawOffsetX: return w->m_drawPositionOffset.x;
        case kDrawOffsetZ: return w->m_drawPositionOffset.z;
        case kDrawOffsetY: return w->m_drawPositionOffset.y;
        case kY: return w->m_position.y;
        case kWorldY: return w->GetLocalToWorld().position.y;
        default: return 0.0f;
    }
}

// The position and draw offset cases just point at the float to change and share the store at the
// end. Scroll and draw order go through setters of the widget and return early. The world
// components have no case here, so writing to them does nothing.
void gcValUIPosition::Set(float value) {
    gcUIWidgetInstance* w = WidgetValueGet(m_widget, gcUIWidgetInstance::Type());
    if (!w) return;
    float* member = nullptr;
    switch (m_nComponent) {
        case kX: member = &w->m_position.x; break;
        case kZ: member = &w->m_position.z; break;
        case kY: member = &w->m_position.y; break;
        case kDrawOffsetX: member = &w->m_drawPositionOffset.x; break;
        case kDrawOffsetZ: member = &w->m_drawPositionOffset.z; break;
        case kDrawOffsetY: member = &w->m_drawPositionOffset.y; break;
        case kScrollX:
        case kScrollY: {
            // The scroll position is changed in a copy, so SetScrollPos gets both axes and the
            // other one keeps its value. From (0, 40), writing 60 to kScrollY passes on (0, 60),
            // and writing 40 returns without a call.
            mVec2 scroll = w->GetScrollPos();
            if (!WidgetValueStore(m_nComponent == kScrollX ? scroll.x : scroll.y, value)) return;
            w->SetScrollPos(scroll);
            return;
        }
        case kDrawOrder: {
            const int order = gcTruncate(value);
            // The order is applied just to a widget that has a parent, and just when it differs
            // from the present one.
            if (w->GetParent() && order != w->GetDrawOrder()) w->SetDrawOrder(order);
            return;
        }
        default: return;
    }
    // The pointer is set here, since every case that leaves it null has returned. A move marks the
    // transform alone, where a change of layout rotation or scale marks the size as well.
    if (WidgetValueStore(*member, value)) w->SetDirtyXform();
}

// --- Rotation and scale ------------------------------------------------------------------------

namespace {

// Components 0 to 2 of the first vector change the layout; 3 to 5 of the second only
// how the widget is drawn.
float WidgetValueVectorGet(const mVec3& layout, const mVec3& draw, int component) {
    // Component 1 reads layout[1] and component 4 reads draw[1], because the second group starts
    // at 3. Anything outside 0 to 5 gives 0.0.
    if (component >= 0 && component < 3) return layout[component];
    if (component >= 3 && component < 6) return draw[component - 3];
    return 0.0f;
}

void WidgetValueVectorSet(gcUIWidgetInstance* w, mVec3& layout, mVec3& draw, int component, float value) {
    // The group decides how much has to be worked out again: a layout component marks transform
    // and size, a draw component the transform alone. An unknown component changes nothing.
    if (component >= 0 && component < 3) {
        if (WidgetValueStore(layout[component], value)) w->SetDirtyXformSize();
    } else if (component >= 3 && component < 6) {
        if (WidgetValueStore(draw[component - 3], value)) w->SetDirtyXform();
    }
}

}  // namespace

bool gcValUIRotation::Read(cFile& file, cMemPool* pool) { return WidgetValueReadComponent(*this, file, pool, 1); }

void gcValUIRotation::AssignCopy(const cBase* source) {
    const gcValUIRotation* other = dcast<const gcValUIRotation*>(source);
    if (!other || other == this) return;
    m_widget = other->m_widget;
    m_nComponent = other->m_nComponent;
}

void gcValUIRotation::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                      unsigned int options) {
    WidgetValueVisit(*this, mask, from, callback, user, options);
}

// Unlike position, scale and size, the rotation is returned as stored, without bringing the layout
// up to date first.
float gcValUIRotation::Evaluate() const {
    gcUIWidgetInstance* w = WidgetValueGet(m_widget, gcUIWidgetInstance::Type());
    return w ? WidgetValueVectorGet(w->m_rotation, w->m_drawRotationOffset, m_nComponent) : 0.0f;
}

// The layout rotation and the draw offset are handed over by reference, so the helper writes
// straight into the widget.
void gcValUIRotation::Set(float value) {
    if (gcUIWidgetInstance* w = WidgetValueGet(m_widget, gcUIWidgetInstance::Type()))
        WidgetValueVectorSet(w, w->m_rotation, w->m_drawRotationOffset, m_nComponent, value);
}

bool gcValUIScale::Read(cFile& file, cMemPool* pool) { return WidgetValueReadComponent(*this, file, pool, 1); }

void gcValUIScale::AssignCopy(const cBase* source) {
    const gcValUIScale* other = dcast<const gcValUIScale*>(source);
    if (!other || other == this) return;
    m_widget = other->m_widget;
    m_nComponent = other->m_nComponent;
}

void gcValUIScale::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                   unsigned int options) {
    WidgetValueVisit(*this, mask, from, callback, user, options);
}

// The layout is refreshed even for the draw components 3 to 5, as the update comes before the
// component is looked at.
float gcValUIScale::Evaluate() const {
    gcUIWidgetInstance* w = WidgetValueGet(m_widget, gcUIWidgetInstance::Type());
    if (!w) return 0.0f;
    WidgetValueSize(w);
    return WidgetValueVectorGet(w->m_scale, w->m_drawScale, m_nComponent);
}

// The number is stored as given, without a clamp, so zero and negative scales reach the widget
// too.
void gcValUIScale::Set(float value) {
    if (gcUIWidgetInstance* w = WidgetValueGet(m_widget, gcUIWidgetInstance::Type()))
        WidgetValueVectorSet(w, w->m_scale, w->m_drawScale, m_nComponent, value);
}

// --- Size --------------------------------------------------------------------------------------

bool gcValUISize::Read(cFile& file, cMemPool* pool) { return WidgetValueReadComponent(*this, file, pool, 3); }

void gcValUISize::AssignCopy(const cBase* source) {
    const gcValUISize* other = dcast<const gcValUISize*>(source);
    if (!other || other == this) return;
    m_widget = other->m_widget;
    m_nComponent = other->m_nComponent;
}

void gcValUISize::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                  unsigned int options) {
    WidgetValueVisit(*this, mask, from, callback, user, options);
}

// The local size is a pair with its height in y, while the other size is a vector with its height
// in z. The two heights therefore come from different fields.
float gcValUISize::Evaluate() const {
    gcUIWidgetInstance* w = WidgetValueGet(m_widget, gcUIWidgetInstance::Type());
    if (!w) return 0.0f;
    WidgetValueSize(w);
    switch (m_nComponent) {
        case kLocalWidth: return w->GetLocalSize().x;
        case kLocalHeight: return w->GetLocalSize().y;
        case kWidth: return w->GetSize().x;
        case kHeight: return w->GetSize().z;
        default: return 0.0f;
    }
}

void gcValUISize::Set(float value) {
    gcUIWidgetInstance* w = WidgetValueGet(m_widget, gcUIWidgetInstance::Type());
    // Width and height from GetSize can be read but not written; a write to them, or to an unknown
    // component, ends here.
    if (!w || (m_nComponent != kLocalWidth && m_nComponent != kLocalHeight)) return;
    // Works on a copy so that SetLocalSize receives both numbers: from (100, 20), writing 30 to
    // the height passes on (100, 30). Nothing is marked here, as the change goes through the
    // widget's setter.
    mVec2 size = w->GetLocalSize();
    if (WidgetValueStore(m_nComponent == kLocalWidth ? size.x : size.y, value)) w->SetLocalSize(size);
}

// --- Texture coordinates -----------------------------------------------------------------------

bool gcValUITexCoord::Read(cFile& file, cMemPool* pool) { return WidgetValueReadComponent(*this, file, pool, 1); }

void gcValUITexCoord::AssignCopy(const cBase* source) {
    const gcValUITexCoord* other = dcast<const gcValUITexCoord*>(source);
    if (!other || other == this) return;
    m_widget = other->m_widget;
    m_nComponent = other->m_nComponent;
}

void gcValUITexCoord::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                      unsigned int options) {
    WidgetValueVisit(*this, mask, from, callback, user, options);
}

// The four components are laid out in pairs: 0 and 1 are x and y of the first coordinate, 2 and 3
// those of the second. Component 3 thus picks the second coordinate, and 3 % 2 = 1 picks its y.
float gcValUITexCoord::Evaluate() const {
    auto* s = static_cast<gcUISpriteInstance*>(WidgetValueGet(m_widget, gcUISpriteInstance::Type()));
    // The range check has to come before the pair is chosen. Without it -1 would pass as part of
    // the first coordinate, and 7 as the y of the second.
    if (!s || m_nComponent < 0 || m_nComponent > 3) return 0.0f;
    const mVec2& t = m_nComponent < 2 ? s->GetSpriteTexCoord1() : s->GetSpriteTexCoord2();
    return m_nComponent % 2 == 0 ? t.x : t.y;
}

void gcValUITexCoord::Set(float value) {
    auto* s = static_cast<gcUISpriteInstance*>(WidgetValueGet(m_widget, gcUISpriteInstance::Type()));
    if (!s || m_nComponent < 0 || m_nComponent > 3) return;
    // Taken by value, not by reference as in Evaluate, because it is about to be changed. The
    // sprite itself is touched only by the setters below.
    mVec2 t = m_nComponent < 2 ? s->GetSpriteTexCoord1() : s->GetSpriteTexCoord2();
    // The same parity rule as in Evaluate chooses x or y, so a number written to a component is
    // the one read back from it.
    if (!WidgetValueStore(m_nComponent % 2 == 0 ? t.x : t.y, value)) return;
    // The coordinate must go back to the slot it was copied from, so this test has to match the
    // one that chose the copy.
    if (m_nComponent < 2)
        s->SetSpriteTexCoord1(t);
    else
        s->SetSpriteTexCoord2(t);
}

// --- Opacity, visible, enabled, checked --------------------------------------------------------

bool gcValUIOpacity::Read(cFile& file, cMemPool* pool) { return WidgetValueReadWidget(*this, file, pool); }

// The selector is the whole state of this node and of the visible, enabled and checked nodes, so
// all four share the same reader, copier and visitor.
void gcValUIOpacity::AssignCopy(const cBase* source) { WidgetValueCopyWidget(*this, source); }

void gcValUIOpacity::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                     unsigned int options) {
    WidgetValueVisit(*this, mask, from, callback, user, options);
}

bool gcValUIVisible::Read(cFile& file, cMemPool* pool) { return WidgetValueReadWidget(*this, file, pool); }

void gcValUIVisible::AssignCopy(const cBase* source) { WidgetValueCopyWidget(*this, source); }

void gcValUIVisible::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                     unsigned int options) {
    WidgetValueVisit(*this, mask, from, callback, user, options);
}

bool gcValUIEnabled::Read(cFile& file, cMemPool* pool) { return WidgetValueReadWidget(*this, file, pool); }

void gcValUIEnabled::AssignCopy(const cBase* source) { WidgetValueCopyWidget(*this, source); }

void gcValUIEnabled::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                     unsigned int options) {
    WidgetValueVisit(*this, mask, from, callback, user, options);
}

bool gcValUIChecked::Read(cFile& file, cMemPool* pool) { return WidgetValueReadWidget(*this, file, pool); }

void gcValUIChecked::AssignCopy(const cBase* source) { WidgetValueCopyWidget(*this, source); }

void gcValUIChecked::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                     unsigned int options) {
    WidgetValueVisit(*this, mask, from, callback, user, options);
}

float gcValUIOpacity::Evaluate() const {
    const gcUIWidgetInstance* w = WidgetValueGet(m_widget, gcUIWidgetInstance::Type());
    // Gives the opacity stored in the widget itself; nothing from a parent is mixed in.
    return w ? w->m_fOpacity : 0.0f;
}

void gcValUIOpacity::Set(float value) {
    gcUIWidgetInstance* w = WidgetValueGet(m_widget, gcUIWidgetInstance::Type());
    if (!w) return;
    // Limits the number to the range 0 to 1: -0.2 becomes 0 and 1.5 becomes 1.
    const float clamped = value <= 0.0f ? 0.0f : (value >= 1.0f ? 1.0f : value);
    // The clamped number is the one compared, so writing 1.5 to a widget already at 1 changes
    // nothing. Opacity has no effect on placement, so the state is marked and not the transform.
    if (WidgetValueStore(w->m_fOpacity, clamped)) w->SetDirtyState();
}

float gcValUIVisible::Evaluate() const {
    const gcUIWidgetInstance* w = WidgetValueGet(m_widget, gcUIWidgetInstance::Type());
    // The result is 0.0 both for a hidden widget and for no widget at all; a script cannot tell
    // the two apart from this value.
    return w && w->IsVisible() ? 1.0f : 0.0f;
}

void gcValUIVisible::Set(float value) {
    // Every number other than zero shows the widget, negative ones and fractions such as 0.5
    // included.
    if (gcUIWidgetInstance* w = WidgetValueGet(m_widget, gcUIWidgetInstance::Type())) w->Show(value != 0.0f, false);
}

float gcValUIEnabled::Evaluate() const {
    const gcUIWidgetInstance* w = WidgetValueGet(m_widget, gcUIWidgetInstance::Type());
    return w && w->IsEnabled() ? 1.0f : 0.0f;
}

void gcValUIEnabled::Set(float value) {
    // Follows the same rule as visibility: zero disables, any other number enables. No comparison
    // with the present state is made here.
    if (gcUIWidgetInstance* w = WidgetValueGet(m_widget, gcUIWidgetInstance::Type())) w->Enable(value != 0.0f, false);
}

float gcValUIChecked::Evaluate() const {
    // The selector is asked for a check box, so any other kind of widget counts as missing and
    // reads as 0.0.
    const auto* c = static_cast<const gcUICheckBoxInstance*>(WidgetValueGet(m_widget, gcUICheckBoxInstance::Type()));
    return c && c->IsChecked() ? 1.0f : 0.0f;
}

void gcValUIChecked::Set(float value) {
    // A selection that is not a check box is left alone, as the lookup then gives null.
    if (auto* c = static_cast<gcUICheckBoxInstance*>(WidgetValueGet(m_widget, gcUICheckBoxInstance::Type())))
        c->Check(value != 0.0f);
}

// --- Focus -------------------------------------------------------------------------------------

bool gcValUIFocus::Read(cFile& file, cMemPool* pool) {
    // Has its own reader because a flag follows the selector, where the shared readers expect a
    // component or nothing at all.
    return gcReadNode<gcLValue>(*this, file, pool, 1, 1, [&](cReadBlock& block, unsigned int) {
        const bool ok = m_widget.Read(file, pool);
        // The flag is read into a byte and compared with zero, so any stored value other than 0
        // counts as true. Reading straight into the bool could leave it with a value that is
        // neither true nor false.
        unsigned char focusable = 0;
        block.Read(focusable);
        m_bFocusable = focusable != 0;
        return ok;
    });
}

void gcValUIFocus::AssignCopy(const cBase* source) {
    const gcValUIFocus* other = dcast<const gcValUIFocus*>(source);
    if (!other || other == this) return;
    m_widget = other->m_widget;
    m_bFocusable = other->m_bFocusable;
}

void gcValUIFocus::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                   unsigned int options) {
    WidgetValueVisit(*this, mask, from, callback, user, options);
}

float gcValUIFocus::Evaluate() const {
    const gcUIWidgetInstance* w = WidgetValueGet(m_widget, gcUIWidgetInstance::Type());
    if (!w) return 0.0f;
    // The flag read from the file decides what the node stands for: whether the widget can take
    // the focus, or whether it has it now.
    return (m_bFocusable ? w->IsFocusable() : w->IsFocused()) ? 1.0f : 0.0f;
}

// In the focusable mode this changes a property of the widget and needs no dialog. Otherwise it
// moves the focus, which is held by the dialog.
void gcValUIFocus::Set(float value) {
    gcUIWidgetInstance* w = WidgetValueGet(m_widget, gcUIWidgetInstance::Type());
    if (!w) return;
    if (m_bFocusable) {
        w->SetFocusable(value != 0.0f);
        return;
    }
    gcUIDialogInstance* dialog = w->GetDialog();
    // A widget outside any dialog has nothing that could give it the focus, so the write is
    // dropped.
    if (!dialog) return;
    // Zero clears the focus just when this widget holds it. Without that test, writing 0 to one
    // edit box would take the focus away from another.
    if (value != 0.0f)
        dialog->FocusWidget(w);
    else if (dialog->GetFocusedWidget() == w)
        dialog->FocusWidget(nullptr);
}

// --- Pointer over ------------------------------------------------------------------------------

bool gcValUIMouseOver::Read(cFile& file, cMemPool* pool) {
    return gcReadNode<gcValue>(*this, file, pool, 1, 2, [&](cReadBlock& block, unsigned int version) {
        // A block without the mode asks for the pointer flag, also in a node read again.
        m_nMode = kPointerOver;
        // From version 2 on the mode comes before the selector, so it has to be read first.
        if (version >= 2) block.Read(m_nMode);
        return m_widget.Read(file, pool);
    });
}

void gcValUIMouseOver::AssignCopy(const cBase* source) {
    const gcValUIMouseOver* other = dcast<const gcValUIMouseOver*>(source);
    if (!other || other == this) return;
    m_nMode = other->m_nMode;
    m_widget = other->m_widget;
}

void gcValUIMouseOver::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                       unsigned int options) {
    // The base is called directly, because the shared visitor is written for gcLValue and this
    // node derives from gcValue.
    gcValue::VisitReferences(mask, from, callback, user, options);
    cVisitReference(&m_widget, mask, this, callback, user, options);
}

float gcValUIMouseOver::Evaluate() const {
    const gcUIWidgetInstance* w = WidgetValueGet(m_widget, gcUIWidgetInstance::Type());
    if (!w) return 0.0f;
    // The mode comes unchecked from the file; one that is not known reads as 0.0.
    switch (m_nMode) {
        case kPointerOver: return w->IsMouseOver() ? 1.0f : 0.0f;
        case kWantsPointer: return w->WantsMouse() ? 1.0f : 0.0f;
        default: return 0.0f;
    }
}

// --- List box information ----------------------------------------------------------------------

bool gcValUIListBoxInfo::Read(cFile& file, cMemPool* pool) {
    // Both versions hold the same three parts and differ in the form of the selector, which is why
    // the lambda has no use for the version.
    return gcReadNode<gcValue>(*this, file, pool, 2, 3, [&](cReadBlock& block, unsigned int) {
        bool ok = m_widget.ReadHelper(block, 3, pool);
        block.Read(m_nComponent);
        // The argument is read before ok is looked at, so a failed selector does not stop it from
        // being loaded.
        ok = m_argument.Read(block) && ok;
        return ok;
    });
}

void gcValUIListBoxInfo::AssignCopy(const cBase* source) {
    const gcValUIListBoxInfo* other = dcast<const gcValUIListBoxInfo*>(source);
    if (!other || other == this) return;
    m_widget = other->m_widget;
    m_nComponent = other->m_nComponent;
    // The argument is copied for every component, though just the two datum components evaluate
    // it.
    m_argument = other->m_argument;
}

void gcValUIListBoxInfo::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                         unsigned int options) {
    gcValue::VisitReferences(mask, from, callback, user, options);
    cVisitReference(&m_widget, mask, this, callback, user, options);
    // The argument can hold an expression with references of its own, so the visit is passed on to
    // it.
    m_argument.VisitReferences(mask, this, callback, user, options);
}

float gcValUIListBoxInfo::Evaluate() const {
    const auto* box = static_cast<const gcUIListBoxInstance*>(WidgetValueGet(m_widget, gcUIListBoxInstance::Type()));
    // A list box need not have a source. Both a missing box and a box without a source give 0.0,
    // the same number as an empty list or a selection of index 0.
    const cListSubscriber* source = box ? box->GetSource() : nullptr;
    if (!source) return 0.0f;
    switch (m_nComponent) {
        case kNumItems: return static_cast<float>(source->GetNumItems());
        case kSelected: return static_cast<float>(source->GetSelected());
        case kFirstVisible: return static_cast<float>(source->GetFirstVisible());
        case kNumVisible: return static_cast<float>(source->GetNumVisible());
        // The argument is the index of the item here, whereas for kDatumIndex it is the datum to
        // look for.
        case kItemDatum: {
            // Items hold their datum's float bits.
            const uint32_t bits = gcListItemBits(source->GetItem(gcTruncate(m_argument.Evaluate())));
            // The bits are copied, not converted. A datum of 1.0 is held as 0x3F800000; a cast
            // from the integer would give 1065353216.0 instead. Going through memcpy also avoids
            // reading an integer through a float pointer, which C++ does not allow.
            float datum;
            std::memcpy(&datum, &bits, sizeof datum);
            return datum;
        }
        // The reverse of kItemDatum: the argument is turned into its bit pattern, so 2.0 is looked
        // up as 0x40000000, and the index found comes back as a float.
        case kDatumIndex:
            return static_cast<float>(source->GetIndex(gcListItem(cFloatToIntBits(m_argument.Evaluate()))));
        default: return 0.0f;
    }
}
