// The widget behaviour actions.
#include "script-nodes/ui/gcUIWidgetBehaviourNodes.h"

#include "core/cReferenceVisitor.h"
#include "platform/eConfigBase.h"
#include "script-nodes/entity/gcScriptNode.h"
#include "script/gcFunction.h"
#include "script/gcScriptUtil.h"
#include "ui/gcUI.h"
#include "ui/gcUIEditBox.h"
#include "ui/gcUIListBox.h"
#include "ui/gcUITemplateInstance.h"
#include "ui/gcViewport.h"

cDEFINE_TYPE(gcDoUISendMessage, gcAction, 514, "UI Send Message", nullptr, nullptr, 4, 0x180);
cDEFINE_TYPE(gcDoUIFade, gcAction, 353, "UI Fade", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcDoUIPlayAnimation, gcAction, 516, "UI PlayAnimation", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcDoUIWidgetForEach, gcAction, 466, "UI For Each Widget in Group", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcDoUIListBoxOp, gcAction, 478, "UI List Box Op", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcDoUIEditBoxOp, gcAction, 372, "UI EditBox Op", nullptr, nullptr, 4, 0);

namespace {

// One byte is read and any non-zero value counts as true. The byte starts at 0, so a read that
// leaves it untouched gives false.
bool BehaviourNodeBool(cReadBlock& block) {
    unsigned char b = 0;
    block.Read(b);
    return b != 0;
}

// Elements are visited in index order. The caller passes its own node as from, so the callback
// sees the node, not the array, as the holder of each element.
void BehaviourNodeVisitArray(const cBaseArray& array, unsigned int mask, cBase* from, gcVisitCallback callback,
                             void* user, unsigned int options) {
    for (int i = 0; i < array.GetSize(); ++i) cVisitReference(array.Get(i), mask, from, callback, user, options);
}

// The layer of the viewport whose camera this is.
gcUI* BehaviourNodeCameraLayer(const gcCamera* camera) {
    // Without this test a null camera would run through the whole viewport search, although no
    // viewport's camera has a null address.
    if (!camera) return nullptr;
    // The match is by address: a camera that no viewport currently owns gives null, however
    // similar its settings. Null viewport slots are skipped.
    for (int i = 0; i < gcViewport::kNumViewports; ++i)
        if (gcViewport* v = gcViewport::Get(i); v && &v->GetCamera() == camera) return &v->GetUI();
    return nullptr;
}

}  // namespace

// --- Send message ------------------------------------------------------------------------------

gcDoUISendMessage::gcDoUISendMessage(cBase* owner)
    : gcAction(owner), m_widget(this), m_message(this), m_params(this), m_eventParams(this) {}

gcDoUISendMessage::~gcDoUISendMessage() {}

// The read order here is the file layout, so a new field needs a higher version and a version
// test, as with m_nRecipient.
bool gcDoUISendMessage::Read(cFile& file, cMemPool* pool) {
    return gcReadNode<gcAction>(*this, file, pool, 1, 3, [&](cReadBlock& block, unsigned int version) {
        bool ok = m_widget.ReadHelper(block, 2, pool);
        // The read stands to the left of && on purpose: it runs even when an earlier one failed,
        // so the later fields are still read from their own place. Written as ok && Read(), a
        // single failure would skip the rest.
        ok = m_message.Read(file, pool) && ok;
        ok = m_params.Read(block) && ok;
        ok = m_eventParams.Read(block) && ok;
        gcExpression::TrimExpressionArray(m_params);
        // Versions 1 and 2 held only a flag: non-zero becomes kTemplateInstance and zero becomes
        // kWidget. kDialog can therefore come only from version 3.
        if (version >= 3)
            block.Read(m_nRecipient);
        else
            m_nRecipient = BehaviourNodeBool(block) ? kTemplateInstance : kWidget;
        return ok;
    });
}

// A source of another type, or the node itself, changes nothing. A new member must be added here
// as well as in Read, or copies silently lose it.
void gcDoUISendMessage::AssignCopy(const cBase* source) {
    const gcDoUISendMessage* other = dcast<const gcDoUISendMessage*>(source);
    if (!other || other == this) return;
    AssignAction(*other);
    m_widget = other->m_widget;
    m_message = other->m_message;
    m_params = other->m_params;
    m_eventParams = other->m_eventParams;
    m_nRecipient = other->m_nRecipient;
}

// The base class gets the caller's from, while the members get this node as their holder.
// m_nRecipient is a plain number and needs no visit; any new member that can hold a reference
// does.
void gcDoUISendMessage::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                        unsigned int options) {
    gcAction::VisitReferences(mask, from, callback, user, options);
    cVisitReference(&m_widget, mask, this, callback, user, options);
    cVisitReference(&m_message, mask, this, callback, user, options);
    BehaviourNodeVisitArray(m_params, mask, this, callback, user, options);
    cVisitReference(m_eventParams.Get(), mask, this, callback, user, options);
}

// The recipient is resolved first, then the arguments, event parameters and message are built for
// it. The result is whatever Send returns, or 0 when there is no recipient.
float gcDoUISendMessage::Evaluate() const {
    gcUIWidgetInstance* widget = nullptr;
    gcUITemplateInstance* instance = nullptr;
    // At most one of widget and instance is set here, and that choice later decides which Send is
    // called.
    switch (m_nRecipient) {
        case kWidget: widget = m_widget.Get(gcUIWidgetInstance::Type(), true); break;
        case kTemplateInstance: instance = m_widget.GetTemplate(true); break;
        case kDialog: instance = m_widget.GetDialog(true); break;
        default: break;  // names nothing: nothing is sent
    }
    // The cast gives both branches a common type, since the two pointers point to different
    // classes. A null widget falls through to instance, which may be null too.
    cBase* recipient = widget ? static_cast<cBase*>(widget) : instance;
    if (!recipient) return 0.0f;
    gcEventStackData data;
    gcArgumentsToParams(m_params, &data);
    gcEventParams params;
    // The recipient and the transform of the event now running go in before the selector is asked,
    // so the selector receives parameters that are already filled and can change them.
    params.m_pParticipants[0] = recipient;
    if (const gcEventParams* current = gcEvent::GetCurParams()) params.m_pTransform = current->m_pTransform;
    // The buffer belongs to the whole function, not to the if below, so text the selector writes
    // there still exists when Send runs.
    wchar_t text[kEventTextSize] = {};
    if (const gcDesiredEventParams* selector = m_eventParams.Get())
        selector->Get(&params, &data, text, kEventTextSize);
    gcUIWidgetInstance::Message message;
    m_message.GetSubObject(&message);
    return widget ? widget->Send(message, params, data) : instance->Send(message, params, data);
}

// --- Fade --------------------------------------------------------------------------------------

gcDoUIFade::gcDoUIFade(cBase* owner)
    : gcAction(owner),
      m_camera(this),
      m_duration(this),
      m_barFraction(this),
      m_completed(this, "OnCompleted"),
      m_subject(this),
      m_params(this) {}

gcDoUIFade::~gcDoUIFade() {}

bool gcDoUIFade::Read(cFile& file, cMemPool* pool) {
    return gcReadNode<gcAction>(*this, file, pool, 3, 5, [&](cReadBlock& block, unsigned int version) {
        block.Read(m_nFader);
        block.Read(m_nFlags);
        // Before version 5 the placement was a bit in m_nFlags, so the flags must be read first.
        // Old files give only kFullscreen or kCamera, never kDefault.
        if (version >= 5)
            block.Read(m_nPlacement);
        else
            m_nPlacement = GetFlag(kOldFullscreen) ? kFullscreen : kCamera;
        bool ok = m_camera.Read(file, pool);
        m_material.Read(block, pool);
        ok = m_duration.Read(block) && ok;
        // Version 3 has no bar fraction; the member then keeps its constructed state, and the
        // completion event follows the duration directly.
        if (version >= 4) ok = m_barFraction.Read(block) && ok;
        ok = m_completed.Read(file, pool) && ok;
        ok = m_subject.Read(block) && ok;
        ok = m_params.Read(block) && ok;
        gcExpression::TrimExpressionArray(m_params);
        return ok;
    });
}

void gcDoUIFade::AssignCopy(const cBase* source) {
    const gcDoUIFade* other = dcast<const gcDoUIFade*>(source);
    if (!other || other == this) return;
    AssignAction(*other);
    m_nFader = other->m_nFader;
    m_nFlags = other->m_nFlags;
    m_nPlacement = other->m_nPlacement;
    m_camera = other->m_camera;
    m_material = other->m_material;
    m_duration = other->m_duration;
    m_barFraction = other->m_barFraction;
    m_completed = other->m_completed;
    m_subject = other->m_subject;
    m_params = other->m_params;
}

// The material and the completion event are visited along with the expressions. The fader, flags
// and placement are plain numbers and are left out.
void gcDoUIFade::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                 unsigned int options) {
    gcAction::VisitReferences(mask, from, callback, user, options);
    cVisitReference(&m_camera, mask, this, callback, user, options);
    cVisitReference(m_material, mask, this, callback, user, options);
    m_duration.VisitReferences(mask, this, callback, user, options);
    m_barFraction.VisitReferences(mask, this, callback, user, options);
    cVisitReference(&m_completed, mask, this, callback, user, options);
    cVisitReference(m_subject.Get(), mask, this, callback, user, options);
    BehaviourNodeVisitArray(m_params, mask, this, callback, user, options);
}

// Returns 1 once a fade has been handed to a fader. A missing material, layer or fader gives 0
// before any of the expressions is evaluated.
float gcDoUIFade::Evaluate() const {
    if (!m_material.Get()) return 0.0f;
    gcUI* ui = nullptr;
    // An unknown placement leaves ui null, and so does kCamera when the chosen camera belongs to
    // no viewport; both end the action with 0.
    switch (m_nPlacement) {
        case kDefault: ui = gcUI::GetDefaultUI(); break;
        case kFullscreen: ui = &gcUI::s_fullscreenUI; break;
        case kCamera: ui = BehaviourNodeCameraLayer(m_camera.Get(true)); break;
        default: break;
    }
    if (!ui) return 0.0f;
    gcUI::gcFader* fader = nullptr;
    if (m_nFader == kScreen)
        fader = &ui->GetScreenFader();
    else if (m_nFader == kLetterbox)
        fader = &ui->GetLetterboxFader();
    if (!fader) return 0.0f;
    const cTimeValue duration = gcSecondsToTicks(m_duration.Evaluate());
    // The subject is optional: without a selector the handle stays as constructed and the fade
    // still starts.
    cHandle subject;
    if (const gcDesiredObject* selector = m_subject.Get())
        subject = cHandle(dcast<cObject*>(selector->GetObject(true)));
    gcEventStackData data;
    gcArgumentsToParams(m_params, &data);
    // m_completed is passed by address, not copied, so a fader that keeps the pointer depends on
    // this node staying alive until the fade ends.
    fader->Fade(GetFlag(kFadeIn), GetFlag(kRestart), GetFlag(kPauseGame), m_material, m_barFraction.Evaluate(),
                duration, &m_completed, subject, data);
    return 1.0f;
}

// --- Play animation ----------------------------------------------------------------------------

gcDoUIPlayAnimation::gcDoUIPlayAnimation(cBase* owner)
    : gcAction(owner), m_instance(this), m_animation(this), m_channel(this), m_blendTime(this), m_speed(this) {}

gcDoUIPlayAnimation::~gcDoUIPlayAnimation() {}

bool gcDoUIPlayAnimation::Read(cFile& file, cMemPool* pool) {
    return gcReadNode<gcAction>(*this, file, pool, 4, 7, [&](cReadBlock& block, unsigned int version) {
        bool ok = m_instance.Read(file, pool);
        // Both forms end up in m_animation, so Evaluate need not know the file version. For an old
        // file the selection is switched to kNamed and its named part is filled straight from the
        // block.
        if (version >= 7) {
            ok = m_animation.Read(file, pool) && ok;
        } else {
            // The old form named the animation itself.
            m_animation.m_selection.m_primary = gcDesiredObjectHelper::kNamed;
            m_animation.m_selection.m_named.Read(block, pool);
        }
        ok = m_channel.Read(block) && ok;
        ok = m_blendTime.Read(block) && ok;
        // Speed came with version 6 and reverse with version 5. A version 5 file therefore has the
        // reverse flag but no speed, and a version 4 file has neither.
        if (version >= 6) ok = m_speed.Read(block) && ok;
        m_bContinue = BehaviourNodeBool(block);
        if (version >= 5) m_bReverse = BehaviourNodeBool(block);
        return ok;
    });
}

void gcDoUIPlayAnimation::AssignCopy(const cBase* source) {
    const gcDoUIPlayAnimation* other = dcast<const gcDoUIPlayAnimation*>(source);
    if (!other || other == this) return;
    AssignAction(*other);
    m_instance = other->m_instance;
    m_animation = other->m_animation;
    m_channel = other->m_channel;
    m_blendTime = other->m_blendTime;
    m_speed = other->m_speed;
    m_bContinue = other->m_bContinue;
    m_bReverse = other->m_bReverse;
}

void gcDoUIPlayAnimation::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                          unsigned int options) {
    gcAction::VisitReferences(mask, from, callback, user, options);
    cVisitReference(&m_instance, mask, this, callback, user, options);
    cVisitReference(&m_animation, mask, this, callback, user, options);
    m_channel.VisitReferences(mask, this, callback, user, options);
    m_blendTime.VisitReferences(mask, this, callback, user, options);
    m_speed.VisitReferences(mask, this, callback, user, options);
}

// Returns 0 on every path, so a script cannot tell from the value whether an animation was
// started.
float gcDoUIPlayAnimation::Evaluate() const {
    // The animation is played by the dialog that holds the instance, so an instance without a
    // dialog does nothing, just like a missing instance.
    gcUITemplateInstance* instance = m_instance.Get(true);
    gcUIDialogInstance* dialog = instance ? instance->GetDialog() : nullptr;
    if (!dialog) return 0.0f;
    // Blending applies only with m_bContinue; otherwise the count stays 0 and m_blendTime is not
    // evaluated.
    int blendFrames = 0;
    if (m_bContinue) {
        blendFrames = kDefaultBlendFrames;
        // An empty expression means the default count, which differs from an expression that
        // evaluates to 0 and gives no blend frames.
        if (!m_blendTime.IsEmpty()) {
            const int step = static_cast<int>(eConfigBase::s_updateTime);
            const int ticks = static_cast<int>(gcSecondsToTicks(m_blendTime.Evaluate()));
            // Ticks become whole update steps, rounded down: 100 ticks at a step of 16 give 6
            // frames, and a time shorter than one step gives 0. The test avoids dividing by a zero
            // step.
            blendFrames = step > 0 ? ticks / step : 0;
        }
    }
    // An empty speed means normal speed, which is how nodes saved without one keep playing at 1.
    const float speed = m_speed.IsEmpty() ? 1.0f : m_speed.Evaluate();
    const cHandleT<gcUIAnimation> animation(m_animation.Get(true));
    dialog->PlayAnimation(animation, instance, gcTruncate(m_channel.Evaluate()), blendFrames, speed, m_bContinue,
                          m_bReverse);
    return 0.0f;
}

// --- For each widget ---------------------------------------------------------------------------

gcDoUIWidgetForEach::~gcDoUIWidgetForEach() {}

// Versions 1 and 2 share one layout, so the version is ignored. The body is read even when the
// widget failed.
bool gcDoUIWidgetForEach::Read(cFile& file, cMemPool* pool) {
    return gcReadNode<gcAction>(*this, file, pool, 1, 2, [&](cReadBlock& block, unsigned int) {
        const bool ok = m_widget.ReadHelper(block, 2, pool);
        return m_body.Read(block) && ok;
    });
}

void gcDoUIWidgetForEach::AssignCopy(const cBase* source) {
    const gcDoUIWidgetForEach* other = dcast<const gcDoUIWidgetForEach*>(source);
    if (!other || other == this) return;
    AssignAction(*other);
    m_widget = other->m_widget;
    m_body = other->m_body;
}

void gcDoUIWidgetForEach::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                          unsigned int options) {
    gcAction::VisitReferences(mask, from, callback, user, options);
    cVisitReference(&m_widget, mask, this, callback, user, options);
    m_body.VisitReferences(mask, this, callback, user, options);
}

// Runs m_body once for each direct child of the widget; grandchildren are not entered. The result
// is the loop's last value, and with no children it comes from a loop that was never updated.
float gcDoUIWidgetForEach::Evaluate() const {
    gcUIWidgetInstance* widget = m_widget.Get(gcUIWidgetInstance::Type(), true);
    if (!widget) return 0.0f;
    gcEvent::gcLoop loop;
    gcUIWidgetInstance* first = widget->GetFirstChild();
    // The next sibling is null at the end of the ring.
    for (gcUIWidgetInstance* child = first; child;) {
        // The next sibling is fetched before the body runs, because the body may unlink or destroy
        // the current child.
        gcUIWidgetInstance* next = child->GetNextSibling();
        // A false result from Update ends the loop early, leaving the remaining siblings
        // unvisited.
        if (!loop.Update(child, m_body)) break;
        // This also ends the walk if the sibling links lead back to the start. With children A, B
        // and C, the body runs three times whether C's next is null or A; a lone child linked to
        // itself runs once.
        if (next == first) break;
        child = next;
    }
    return loop.GetLastValue();
}

// --- List box ----------------------------------------------------------------------------------

gcDoUIListBoxOp::~gcDoUIListBoxOp() {}

bool gcDoUIListBoxOp::Read(cFile& file, cMemPool* pool) {
    return gcReadNode<gcAction>(*this, file, pool, 2, 4, [&](cReadBlock& block, unsigned int version) {
        bool ok = m_widget.ReadHelper(block, 3, pool);
        ok = m_value.Read(block) && ok;
        // The second value sits between the first value and the operation, so it must be read
        // exactly here for version 4 and skipped for older files.
        if (version >= 4) ok = m_second.Read(block) && ok;
        block.Read(m_nOperation);
        return ok;
    });
}

void gcDoUIListBoxOp::AssignCopy(const cBase* source) {
    const gcDoUIListBoxOp* other = dcast<const gcDoUIListBoxOp*>(source);
    if (!other || other == this) return;
    AssignAction(*other);
    m_widget = other->m_widget;
    m_value = other->m_value;
    m_second = other->m_second;
    m_nOperation = other->m_nOperation;
}

void gcDoUIListBoxOp::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                      unsigned int options) {
    gcAction::VisitReferences(mask, from, callback, user, options);
    cVisitReference(&m_widget, mask, this, callback, user, options);
    m_value.VisitReferences(mask, this, callback, user, options);
    m_second.VisitReferences(mask, this, callback, user, options);
}

float gcDoUIListBoxOp::Evaluate() const {
    // The static_cast relies on Get being asked for the list box type; change the two together.
    auto* box = static_cast<gcUIListBoxInstance*>(m_widget.Get(gcUIListBoxInstance::Type(), true));
    if (!box) return 0.0f;
    // Evaluated once for every operation, even kRemoveAll, which ignores the result, so side
    // effects of the expression happen there too.
    const float v = m_value.Evaluate();
    switch (m_nOperation) {
        case kSelect: box->SelectItem(gcTruncate(v)); break;
        // Adding and removing by data pass the float unchanged, while the index and size
        // operations truncate it. With 2.7, kAdd stores 2.7 but kSelect picks item 2.
        case kAdd: box->AddItem(v); break;
        case kRemoveIndex: box->RemoveItemByIndex(gcTruncate(v)); break;
        case kRemoveAll: box->RemoveAllItems(); break;
        case kSetSize: box->SetSize(gcTruncate(v)); break;
        case kRemoveData: box->RemoveItemByData(v); break;
        // Here m_value is the index and m_second the new data. No other operation evaluates
        // m_second.
        case kSetData: box->SetItemData(gcTruncate(v), m_second.Evaluate()); break;
        default: break;
    }
    // The same 0 as for a missing box, so the result says nothing about success.
    return 0.0f;
}

// --- Edit box ----------------------------------------------------------------------------------

gcDoUIEditBoxOp::~gcDoUIEditBoxOp() {}

// Unlike the list box action, the operation comes before its operands in the file. Both versions
// read the same fields.
bool gcDoUIEditBoxOp::Read(cFile& file, cMemPool* pool) {
    return gcReadNode<gcAction>(*this, file, pool, 2, 3, [&](cReadBlock& block, unsigned int) {
        bool ok = m_widget.ReadHelper(block, 3, pool);
        block.Read(m_nOperation);
        ok = m_text.Read(block) && ok;
        return m_value.Read(block) && ok;
    });
}

void gcDoUIEditBoxOp::AssignCopy(const cBase* source) {
    const gcDoUIEditBoxOp* other = dcast<const gcDoUIEditBoxOp*>(source);
    if (!other || other == this) return;
    AssignAction(*other);
    m_widget = other->m_widget;
    m_nOperation = other->m_nOperation;
    m_text = other->m_text;
    m_value = other->m_value;
}

// The text value is visited through its pointer, the number as a member. Both are visited whatever
// the operation, although Evaluate uses at most one of them.
void gcDoUIEditBoxOp::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                      unsigned int options) {
    gcAction::VisitReferences(mask, from, callback, user, options);
    cVisitReference(&m_widget, mask, this, callback, user, options);
    cVisitReference(m_text.Get(), mask, this, callback, user, options);
    m_value.VisitReferences(mask, this, callback, user, options);
}

// Returns 1 whenever the box exists, even for an unknown operation. The exception is appending or
// inserting with no text value set, which gives 0 and leaves the box alone.
float gcDoUIEditBoxOp::Evaluate() const {
    auto* box = static_cast<gcUIEditBoxInstance*>(m_widget.Get(gcUIEditBoxInstance::Type(), true));
    if (!box) return 0.0f;
    switch (m_nOperation) {
        case kAppend:
        case kInsert: {
            const gcStringValue* value = m_text.Get();
            if (!value) return 0.0f;
            wchar_t text[kTextSize];
            // The size is a count of characters, not bytes, and must match the array above.
            value->Get(text, kTextSize);
            // Append and insert share the fetching of the text and part only here, so a change to
            // the buffer affects both.
            if (m_nOperation == kAppend)
                box->AppendString(text);
            else
                box->InsertString(text, -1);
            break;
        }
        case kDelete: box->DeleteString(1, -1); break;
        case kBackspace: box->Backspace(); break;
        // m_value is evaluated only for the two cursor operations: here it is the position itself,
        // in the next case an offset from the current one.
        case kSetCursor: box->SetCursorPos(gcTruncate(m_value.Evaluate())); break;
        case kMoveCursor: box->DeltaCursorPos(gcTruncate(m_value.Evaluate())); break;
        default: break;
    }
    return 1.0f;
}
