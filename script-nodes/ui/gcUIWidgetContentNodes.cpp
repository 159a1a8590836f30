// The widget content actions.
#include "script-nodes/ui/gcUIWidgetContentNodes.h"

#include "core/cFactory.h"
#include "core/cMemPool.h"
#include "core/cReferenceVisitor.h"
#include "scene/eGeom.h"
#include "script-nodes/entity/gcScriptNode.h"
#include "script/gcScriptUtil.h"
#include "script/gcValNumber.h"
#include "ui/gcUIGeomWidget.h"
#include "ui/gcUITextBoxInstance.h"

// These nodes each pick one live widget through a selector when they are evaluated and then change
// what it shows or how it is laid out. Read fills a node from a versioned block, AssignCopy clones
// it from a node of the same type, and VisitReferences reports the objects it refers to, so a new
// member that holds a reference has to be added to all three. Evaluate resolves the selector
// afresh on every run and keeps no widget pointer between runs. When no fitting widget is found it
// changes nothing and gives 0.0.
cDEFINE_TYPE(gcDoUISetText, gcAction, 253, "UI Set Text", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcDoUISetTextSprite, gcAction, 336, "UI Set Text Sprite", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcDoUISetTextColor, gcAction, 506, "UI Set Text Color", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcDoUISetFont, gcAction, 236, "UI Set Font", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcDoUISetSprite, gcAction, 367, "UI Set Sprite", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcDoUISetMaterialVariable, gcAction, 3598793171u, "UI Set Material Variable", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcDoUISetAnchor, gcAction, 2465962640u, "UI Set Anchor", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcDoUISetPivot, gcAction, 4163275710u, "UI Set Pivot", nullptr, nullptr, 4, 0);

namespace {

// The unchecked static_cast relies on the selector being asked for this very type, with null as
// the answer when there is no such widget. Keep the type argument and the cast in step; callers
// only have to test for null.
gcUITextBoxInstance* ContentNodeTextBox(const gcDesiredUIWidget& widget) {
    return static_cast<gcUITextBoxInstance*>(widget.Get(gcUITextBoxInstance::Type(), true));
}

// Asks for the base widget class, for the actions that work on widgets in general and not just on
// text boxes.
gcUIWidgetInstance* ContentNodeWidget(const gcDesiredUIWidget& widget) {
    return widget.Get(gcUIWidgetInstance::Type(), true);
}

cHandleT<eSprite> ContentNodeSprite(const gcDesiredSprite& selector) {
    return cHandleT<eSprite>(selector.Get(false));
}

// An old block's stored constant as a number node made in the reader's pool; none for 0.
gcExpression* ContentNodeNumber(cMemPool* pool, cBase* owner, int value) {
    // The caller stores the null as an empty parameter instead of a node holding 0.
    if (value == 0) return nullptr;
    // The node is built in place in memory from the pool, so a failed allocation gives null and no
    // constructor runs. The number becomes a float, which is exact for whole numbers up to
    // 16777216; 16777217 would be stored as 16777216.
    void* p = cBase::AllocObject(pool, sizeof(gcValNumber), alignof(gcValNumber));
    return p ? ::new (p) gcValNumber(owner, static_cast<float>(value)) : nullptr;
}

}  // namespace

// --- Set text ----------------------------------------------------------------------------------

gcDoUISetText::gcDoUISetText(cBase* owner)
    : gcAction(owner), m_widget(this), m_text(this), m_index(this), m_table(this), m_param(this) {}

gcDoUISetText::~gcDoUISetText() {}

// Takes versions 6 to 8. The order of the reads is the file layout and must not change. The 7
// given to the selector's ReadHelper is the first version with the full selector, so a version 6
// block goes through its older, bare form.
bool gcDoUISetText::Read(cFile& file, cMemPool* pool) {
    return gcReadNode<gcAction>(*this, file, pool, 6, 8, [&](cReadBlock& block, unsigned int version) {
        block.Read(m_nSource);
        block.Read(m_nTarget);
        bool ok = m_widget.ReadHelper(block, 7, pool);
        m_string.Read(block);
        // The read stands to the left of && so that it runs even when ok is already false. With
        // the operands swapped, one failure would skip the later reads and leave the rest of the
        // block out of step.
        ok = m_text.Read(block) && ok;
        ok = m_index.Read(block) && ok;
        ok = m_table.Read(block) && ok;
        if (version >= 8) {
            ok = m_param.Read(block) && ok;
        } else {
            // Before version 8 the parameter is a plain integer. It is turned into a number node
            // owned by this action, so that Evaluate needs no case for old data: a stored 3
            // becomes a node giving 3.0.
            int n = 0;
            block.Read(n);
            m_param = ContentNodeNumber(pool, this, n);
        }
        return ok;
    });
}

void gcDoUISetText::AssignCopy(const cBase* source) {
    const gcDoUISetText* other = dcast<const gcDoUISetText*>(source);
    // A source of another type, or the node itself, leaves this node as it was. AssignAction then
    // copies the part held by the base class, which the assignments below do not cover.
    if (!other || other == this) return;
    AssignAction(*other);
    m_nSource = other->m_nSource;
    m_nTarget = other->m_nTarget;
    m_widget = other->m_widget;
    m_string = other->m_string;
    m_text = other->m_text;
    m_index = other->m_index;
    m_table = other->m_table;
    m_param = other->m_param;
}

void gcDoUISetText::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                    unsigned int options) {
    // The base class is told who refers to this node (from), while the members below are reported
    // with this node as the referrer. The source and target are plain numbers and have nothing to
    // report.
    gcAction::VisitReferences(mask, from, callback, user, options);
    cVisitReference(&m_widget, mask, this, callback, user, options);
    cVisitReference(m_string.GetHandle(), mask, this, callback, user, options);
    cVisitReference(m_text.Get(), mask, this, callback, user, options);
    m_index.VisitReferences(mask, this, callback, user, options);
    cVisitReference(m_table.Get(), mask, this, callback, user, options);
    m_param.VisitReferences(mask, this, callback, user, options);
}

// Resolves the text box first, so without one none of the expressions is evaluated. The source
// then decides which of the members supplies the text; the others are ignored.
float gcDoUISetText::Evaluate() const {
    gcUITextBoxInstance* box = ContentNodeTextBox(m_widget);
    if (!box) return 0.0f;
    // The parameter number is evaluated just for the parameter target. For any other target -1
    // tells SetText that the main text is meant.
    const int param = m_nTarget == kParamTarget ? gcTruncate(m_param.Evaluate()) : -1;
    switch (m_nSource) {
        case kTableEntry: box->SetText(m_string, gcTruncate(m_index.Evaluate()), param); break;
        case kExpression: box->SetText(m_text.Get(), param); break;
        // The table itself comes from a selector here, so three things can stop the action with
        // 0.0 and the old text kept: no selector, no table, or an index outside the table.
        case kChosenTable: {
            const gcDesiredStringTable* selector = m_table.Get();
            const gcStringTable* table = selector ? selector->Get(true) : nullptr;
            if (!table) return 0.0f;
            const int i = gcTruncate(m_index.Evaluate());
            // A table of 3 strings takes the indices 0 to 2; -1 and 3 both end here, before
            // GetStringHandle is called.
            if (i < 0 || i >= table->GetSize()) return 0.0f;
            // The index has already been used to pick the handle, so SetText gets 0 where the
            // table entry source passes its index.
            box->SetText(table->GetStringHandle(i), 0, param);
            break;
        }
        // An unknown source leaves the text alone, and the result is still 1.0 because the text
        // box was found.
        default: break;
    }
    return 1.0f;
}

// --- Set text sprite ---------------------------------------------------------------------------

gcDoUISetTextSprite::gcDoUISetTextSprite(cBase* owner)
    : gcAction(owner), m_widget(this), m_index(this), m_sprite(this) {}

gcDoUISetTextSprite::~gcDoUISetTextSprite() {}

// The two versions differ in the form of the widget selector alone, which ReadHelper sorts out
// with the 2 it is given; the index and the sprite selector are read the same way for both.
bool gcDoUISetTextSprite::Read(cFile& file, cMemPool* pool) {
    return gcReadNode<gcAction>(*this, file, pool, 1, 2, [&](cReadBlock& block, unsigned int) {
        bool ok = m_widget.ReadHelper(block, 2, pool);
        ok = m_index.Read(block) && ok;
        return m_sprite.Read(file, pool) && ok;
    });
}

void gcDoUISetTextSprite::AssignCopy(const cBase* source) {
    const gcDoUISetTextSprite* other = dcast<const gcDoUISetTextSprite*>(source);
    if (!other || other == this) return;
    AssignAction(*other);
    m_widget = other->m_widget;
    m_index = other->m_index;
    m_sprite = other->m_sprite;
}

void gcDoUISetTextSprite::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                          unsigned int options) {
    gcAction::VisitReferences(mask, from, callback, user, options);
    // The two selectors are objects in their own right and are reported by address, while the
    // index passes the visit on to whatever expression it holds.
    cVisitReference(&m_widget, mask, this, callback, user, options);
    m_index.VisitReferences(mask, this, callback, user, options);
    cVisitReference(&m_sprite, mask, this, callback, user, options);
}

float gcDoUISetTextSprite::Evaluate() const {
    // Without a text box the action ends before the index and the sprite selector are evaluated,
    // so any side effects of the index expression do not happen either.
    gcUITextBoxInstance* box = ContentNodeTextBox(m_widget);
    if (!box) return 0.0f;
    box->SetTextSprite(gcTruncate(m_index.Evaluate()), ContentNodeSprite(m_sprite));
    return 1.0f;
}

// --- Set text colour ---------------------------------------------------------------------------

gcDoUISetTextColor::~gcDoUISetTextColor() {}

bool gcDoUISetTextColor::Read(cFile& file, cMemPool* pool) {
    return gcReadNode<gcAction>(*this, file, pool, 1, 2, [&](cReadBlock& block, unsigned int) {
        const bool ok = m_widget.ReadHelper(block, 2, pool);
        block.Read(m_nSlot);
        // The colour is stored as one 32-bit word and unpacked by SetARGB. The starting value is
        // opaque white, all four channels 255, which matches the default of the member.
        unsigned int argb = 0xFFFFFFFFu;
        block.Read(argb);
        m_color.SetARGB(argb);
        return ok;
    });
}

void gcDoUISetTextColor::AssignCopy(const cBase* source) {
    const gcDoUISetTextColor* other = dcast<const gcDoUISetTextColor*>(source);
    if (!other || other == this) return;
    AssignAction(*other);
    m_widget = other->m_widget;
    m_nSlot = other->m_nSlot;
    m_color = other->m_color;
}

void gcDoUISetTextColor::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                         unsigned int options) {
    gcAction::VisitReferences(mask, from, callback, user, options);
    // The slot and the colour are plain values, so the selector is the one thing this class adds
    // to the visit.
    cVisitReference(&m_widget, mask, this, callback, user, options);
}

float gcDoUISetTextColor::Evaluate() const {
    gcUITextBoxInstance* box = ContentNodeTextBox(m_widget);
    if (!box) return 0.0f;
    // The box refuses a slot outside its five colours; the action still acted.
    box->SetTextColor(static_cast<eFontStyle::eFontColor>(m_nSlot), m_color);
    return 1.0f;
}

// --- Set font ----------------------------------------------------------------------------------

gcDoUISetFont::~gcDoUISetFont() {}

// Both versions begin with the widget selector, so its result is kept before the branch. Version 2
// stores a handle to the style; version 1 needs a lookup.
bool gcDoUISetFont::Read(cFile& file, cMemPool* pool) {
    return gcReadNode<gcAction>(*this, file, pool, 1, 2, [&](cReadBlock& block, unsigned int version) {
        const bool ok = m_widget.ReadHelper(block, 2, pool);
        if (version >= 2) {
            m_style.Read(block, pool);
            return ok;
        }
        // The old form named some object sharing the style's GUID; the style itself is
        // looked up in the data set being read, and its parents.
        cHandle named;
        // The old handle is read into an untyped local, because the object it names need not be a
        // font style. Just its GUID is of use.
        named.Read(block, pool);
        const cObject* object = dcast<const cObject*>(named.Get());
        // Without a pool there is no factory to search, and the style then stays empty.
        const cFactory* factory = pool ? pool->GetFactory() : nullptr;
        // Cleared before the lookup, so that a node read a second time does not keep its former
        // style when nothing is found. A missing style does not make the read fail: ok reflects
        // the widget selector alone.
        m_style = cHandleT<eFontStyle>();
        if (object && factory)
            m_style = cHandleT<eFontStyle>(
                static_cast<eFontStyle*>(factory->FindObject(eFontStyle::Type(), object->GetGUID(), true)));
        return ok;
    });
}

void gcDoUISetFont::AssignCopy(const cBase* source) {
    const gcDoUISetFont* other = dcast<const gcDoUISetFont*>(source);
    if (!other || other == this) return;
    AssignAction(*other);
    m_widget = other->m_widget;
    m_style = other->m_style;
}

void gcDoUISetFont::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                    unsigned int options) {
    gcAction::VisitReferences(mask, from, callback, user, options);
    cVisitReference(&m_widget, mask, this, callback, user, options);
    cVisitReference(m_style, mask, this, callback, user, options);
}

float gcDoUISetFont::Evaluate() const {
    // The style is handed over even when it is empty, as after an old block whose lookup found
    // nothing.
    if (gcUITextBoxInstance* box = ContentNodeTextBox(m_widget)) box->SetFontStyle(m_style);
    return 0.0f;
}

// --- Set sprite --------------------------------------------------------------------------------

gcDoUISetSprite::~gcDoUISetSprite() {}

bool gcDoUISetSprite::Read(cFile& file, cMemPool* pool) {
    return gcReadNode<gcAction>(*this, file, pool, 1, 2, [&](cReadBlock& block, unsigned int version) {
        const bool ok = m_widget.ReadHelper(block, 2, pool);
        // Version 1 has an extra integer between the two selectors. It has to be stepped over
        // here, or the sprite selector would start reading at the wrong place.
        if (version == 1) gcSkipInt(block);
        return m_sprite.Read(file, pool) && ok;
    });
}

void gcDoUISetSprite::AssignCopy(const cBase* source) {
    const gcDoUISetSprite* other = dcast<const gcDoUISetSprite*>(source);
    if (!other || other == this) return;
    AssignAction(*other);
    m_widget = other->m_widget;
    m_sprite = other->m_sprite;
}

void gcDoUISetSprite::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                      unsigned int options) {
    gcAction::VisitReferences(mask, from, callback, user, options);
    cVisitReference(&m_widget, mask, this, callback, user, options);
    cVisitReference(&m_sprite, mask, this, callback, user, options);
}

float gcDoUISetSprite::Evaluate() const {
    // Any kind of widget is accepted, unlike in the text sprite action; what the sprite means is
    // left to the widget's own SetSprite.
    gcUIWidgetInstance* widget = ContentNodeWidget(m_widget);
    if (!widget) return 0.0f;
    widget->SetSprite(ContentNodeSprite(m_sprite));
    return 1.0f;
}

// --- Set material variable ---------------------------------------------------------------------

gcDoUISetMaterialVariable::~gcDoUISetMaterialVariable() {}

// With a single version there is no bare form to handle, so the widget selector reads itself
// directly instead of going through ReadHelper.
bool gcDoUISetMaterialVariable::Read(cFile& file, cMemPool* pool) {
    return gcReadNode<gcAction>(*this, file, pool, 1, 1, [&](cReadBlock& block, unsigned int) {
        bool ok = m_widget.Read(file, pool);
        ok = m_value.Read(block) && ok;
        ok = m_blendTime.Read(block) && ok;
        block.Read(m_nVariable);
        return ok;
    });
}

void gcDoUISetMaterialVariable::AssignCopy(const cBase* source) {
    const gcDoUISetMaterialVariable* other = dcast<const gcDoUISetMaterialVariable*>(source);
    if (!other || other == this) return;
    AssignAction(*other);
    m_widget = other->m_widget;
    m_value = other->m_value;
    m_blendTime = other->m_blendTime;
    m_nVariable = other->m_nVariable;
}

void gcDoUISetMaterialVariable::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback,
                                                void* user, unsigned int options) {
    gcAction::VisitReferences(mask, from, callback, user, options);
    cVisitReference(&m_widget, mask, this, callback, user, options);
    m_value.VisitReferences(mask, this, callback, user, options);
    m_blendTime.VisitReferences(mask, this, callback, user, options);
}

float gcDoUISetMaterialVariable::Evaluate() const {
    // Two filters apply: the widget must be a geom widget, and the geom it shows must be a dynamic
    // one. A geom widget that shows nothing, or another kind of geom, gives 0.0.
    auto* widget = static_cast<gcUIGeomWidgetInstance*>(m_widget.Get(gcUIGeomWidgetInstance::Type(), true));
    eDynamicGeom* geom = widget ? dcast<eDynamicGeom*>(widget->GetGeom()) : nullptr;
    // The value and the blend time, which is in seconds, are evaluated after this test. C++ leaves
    // the order of the two arguments below open, so neither expression may count on the other
    // having run first.
    if (!geom) return 0.0f;
    // The geom ignores an index outside its four variables.
    geom->SetMaterialVariable(m_nVariable, m_value.Evaluate(), gcSecondsToTicks(m_blendTime.Evaluate()));
    return 1.0f;
}

// --- Set anchor --------------------------------------------------------------------------------

gcDoUISetAnchor::~gcDoUISetAnchor() {}

// The order is the widget, its anchor, the axis, then the two edges. The axis is not checked here;
// Evaluate turns away a bad one.
bool gcDoUISetAnchor::Read(cFile& file, cMemPool* pool) {
    return gcReadNode<gcAction>(*this, file, pool, 1, 1, [&](cReadBlock& block, unsigned int) {
        bool ok = m_widget.Read(file, pool);
        ok = m_anchor.Read(file, pool) && ok;
        block.Read(m_nAxis);
        block.Read(m_nOwnEdge);
        block.Read(m_nTargetEdge);
        return ok;
    });
}

void gcDoUISetAnchor::AssignCopy(const cBase* source) {
    const gcDoUISetAnchor* other = dcast<const gcDoUISetAnchor*>(source);
    if (!other || other == this) return;
    AssignAction(*other);
    m_widget = other->m_widget;
    m_anchor = other->m_anchor;
    m_nAxis = other->m_nAxis;
    m_nOwnEdge = other->m_nOwnEdge;
    m_nTargetEdge = other->m_nTargetEdge;
}

void gcDoUISetAnchor::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                      unsigned int options) {
    gcAction::VisitReferences(mask, from, callback, user, options);
    cVisitReference(&m_widget, mask, this, callback, user, options);
    cVisitReference(&m_anchor, mask, this, callback, user, options);
}

float gcDoUISetAnchor::Evaluate() const {
    // The widget has two anchors and two pairs of edges: another axis changes nothing.
    if (m_nAxis != 0 && m_nAxis != 1) return 0.0f;
    // From here on the axis is 0 or 1, which is what makes it a valid index into the edge arrays
    // below.
    gcUIWidgetInstance* widget = ContentNodeWidget(m_widget);
    if (!widget) return 0.0f;
    // No anchor is a valid answer: the null goes on through the checks and, if accepted, replaces
    // the widget's current anchor on this axis.
    gcUIWidgetInstance* anchor = m_anchor.Get(gcUIWidgetInstance::Type(), false);
    // An anchor must belong to the same template instance as the widget. A refusal here or by
    // CanAnchorTo leaves the edges untouched as well.
    if (anchor && anchor->GetTemplateInstance() != widget->GetTemplateInstance()) return 0.0f;
    if (!widget->CanAnchorTo(anchor, m_nAxis)) return 0.0f;
    // The anchor and the two edges are compared one by one, so the layout is marked for an update
    // just when something differs. With the right anchor already set and the own edge going from 1
    // to 2, only the own edge is written.
    if (widget->GetAnchor(m_nAxis) != anchor) {
        widget->SetAnchor(m_nAxis, anchor);
        widget->SetDirtyXformSize();
    }
    if (widget->m_ownEdges[m_nAxis] != m_nOwnEdge) {
        widget->m_ownEdges[m_nAxis] = m_nOwnEdge;
        widget->SetDirtyXformSize();
    }
    if (widget->m_targetEdges[m_nAxis] != m_nTargetEdge) {
        widget->m_targetEdges[m_nAxis] = m_nTargetEdge;
        widget->SetDirtyXformSize();
    }
    return 0.0f;
}

// --- Set pivot ---------------------------------------------------------------------------------

gcDoUISetPivot::~gcDoUISetPivot() {}

bool gcDoUISetPivot::Read(cFile& file, cMemPool* pool) {
    return gcReadNode<gcAction>(*this, file, pool, 1, 1, [&](cReadBlock& block, unsigned int) {
        const bool ok = m_widget.Read(file, pool);
        block.Read(m_nOrigin);
        return ok;
    });
}

void gcDoUISetPivot::AssignCopy(const cBase* source) {
    const gcDoUISetPivot* other = dcast<const gcDoUISetPivot*>(source);
    if (!other || other == this) return;
    AssignAction(*other);
    m_widget = other->m_widget;
    m_nOrigin = other->m_nOrigin;
}

void gcDoUISetPivot::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                     unsigned int options) {
    gcAction::VisitReferences(mask, from, callback, user, options);
    cVisitReference(&m_widget, mask, this, callback, user, options);
}

float gcDoUISetPivot::Evaluate() const {
    gcUIWidgetInstance* widget = ContentNodeWidget(m_widget);
    // The widget stores its pivot origin in one byte, so the number is cut down before it is
    // compared: 5 stays 5, and 261 (0x105) becomes 5 too. Comparing the full number would find a
    // difference on every run.
    const auto origin = static_cast<unsigned char>(m_nOrigin & 0xFF);
    // Setting the origin the widget already has costs no layout update.
    if (widget && widget->m_nPivotOrigin != origin) {
        widget->m_nPivotOrigin = origin;
        widget->SetDirtyXformSize();
    }
    return 0.0f;
}
