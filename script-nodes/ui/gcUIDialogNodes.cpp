// The dialog and viewport actions.
#include "script-nodes/ui/gcUIDialogNodes.h"

#include "core/cReferenceVisitor.h"
#include "render/eOffscreenTexture.h"
#include "script-nodes/entity/gcScriptNode.h"
#include "script/gcFunction.h"
#include "script/gcScriptUtil.h"
#include "ui/gcSystemUI.h"
#include "ui/gcUI.h"
#include "ui/gcUITemplateInstance.h"
#include "ui/gcViewport.h"

// Runs the script actions that open a dialog, close dialogs, drive the shared system dialog and
// change viewport settings. Each action is loaded by Read within a fixed version range, duplicated
// by AssignCopy and walked by VisitReferences; Evaluate then resolves its selectors afresh on
// every run. Showing and hiding a dialog share the helpers below: they build event parameters and
// stack data in local variables, let the optional selector fill them, and hand them to the layer
// together with the node's handlers. A missing target makes an action do nothing rather than fail.
// The value returned by Evaluate is therefore no general sign of success.
cDEFINE_TYPE(gcDoUIShowDialog, gcAction, 138, "UI Show Dialog", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcDoUIHideDialog, gcAction, 3381222895u, "UI Hide Dialog", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcDoSystemUI, gcAction, 2535442477u, "System UI", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcDoViewportSetConfig, gcAction, 169, "Viewport Set Config", nullptr, nullptr, 4, 0);

namespace {

// The layer of the viewport whose camera this is; every camera a selector yields
// belongs to one.
gcUI* DialogNodeCameraLayer(const gcCamera* camera) {
    // The null test lets callers pass a selector's result straight in.
    if (!camera) return nullptr;
    // The match is by address against the camera each viewport holds, so a copy of such a camera
    // finds no layer. Whether the viewport is active plays no part.
    for (int i = 0; i < gcViewport::kNumViewports; ++i)
        if (gcViewport* v = gcViewport::Get(i); v && &v->GetCamera() == camera) return &v->GetUI();
    return nullptr;
}

// Layers keep the handlers they are given without owning them; an empty array hands
// over none. The layer only walks the array as its base.
const cBaseArrayT<gcMessageHandler*>* DialogNodeHandlers(const cBaseArrayT<gcMessageHandler>& handlers) {
    if (handlers.GetSize() == 0) return nullptr;
    return static_cast<const cBaseArrayT<gcMessageHandler*>*>(static_cast<const cBaseArray*>(&handlers));
}

// Passes the elements on one by one in index order. Callers give their own node as from, so the
// elements are reported as references of that node.
void DialogNodeVisitArray(const cBaseArray& array, unsigned int mask, cBase* from, gcVisitCallback callback,
                          void* user, unsigned int options) {
    for (int i = 0; i < array.GetSize(); ++i) cVisitReference(array.Get(i), mask, from, callback, user, options);
}

// The event's parameters filled by the selector, with a text cut to the event-text size.
void DialogNodeFillParams(const gcDesiredEventParams* selector, gcEventParams* params, gcEventStackData* data,
                          wchar_t* text) {
    // Without a selector the parameters stay as the caller prepared them. The stack data and the
    // text buffer belong to the caller, whose locals last until the layer's open or close call has
    // returned.
    if (selector) selector->Get(params, data, text, kEventTextSize);
}

}  // namespace

// --- Show dialog -------------------------------------------------------------------------------

gcDoUIShowDialog::gcDoUIShowDialog(cBase* owner)
    : gcAction(owner), m_camera(this), m_template(this), m_parent(this), m_params(this), m_eventParams(this),
      m_handlers(this) {}

gcDoUIShowDialog::~gcDoUIShowDialog() {}

bool gcDoUIShowDialog::Read(cFile& file, cMemPool* pool) {
    // Minimum and maximum are both 14, so the callback has no use for the version it receives.
    return gcReadNode<gcAction>(*this, file, pool, 14, 14, [&](cReadBlock& block, unsigned int) {
        block.Read(m_nOptions);
        block.Read(m_nPlacement);
        bool ok = m_camera.Read(file, pool);
        // The read stands left of && so that it runs even after an earlier failure. Written the
        // other way round, the first failure would skip the following reads and shift what the
        // later ones see.
        ok = m_template.Read(file, pool) && ok;
        ok = m_parent.Read(file, pool) && ok;
        block.Read(m_nTempSlot);
        ok = m_params.Read(block) && ok;
        ok = m_eventParams.Read(block) && ok;
        ok = m_handlers.Read(block) && ok;
        gcExpression::TrimExpressionArray(m_params);
        return ok;
    });
}

void gcDoUIShowDialog::AssignCopy(const cBase* source) {
    // A source of another type, or the node itself, leaves this node unchanged.
    const gcDoUIShowDialog* other = dcast<const gcDoUIShowDialog*>(source);
    if (!other || other == this) return;
    AssignAction(*other);
    m_nOptions = other->m_nOptions;
    m_nPlacement = other->m_nPlacement;
    m_camera = other->m_camera;
    m_template = other->m_template;
    m_parent = other->m_parent;
    m_nTempSlot = other->m_nTempSlot;
    m_params = other->m_params;
    m_eventParams = other->m_eventParams;
    m_handlers = other->m_handlers;
}

void gcDoUIShowDialog::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                       unsigned int options) {
    // The base gets the caller's from, while the members below name this node as the holder. A new
    // member that can hold references has to be added here as well as in Read and AssignCopy.
    gcAction::VisitReferences(mask, from, callback, user, options);
    cVisitReference(&m_camera, mask, this, callback, user, options);
    cVisitReference(&m_template, mask, this, callback, user, options);
    cVisitReference(&m_parent, mask, this, callback, user, options);
    DialogNodeVisitArray(m_params, mask, this, callback, user, options);
    // This selector is held by pointer and may be absent, hence Get() where the embedded selectors
    // above pass their address.
    cVisitReference(m_eventParams.Get(), mask, this, callback, user, options);
    DialogNodeVisitArray(m_handlers, mask, this, callback, user, options);
}

// Works in the order template, layer, parameters, open, store. Without a template the temp slot is
// cleared; without a layer the method returns before touching it.
float gcDoUIShowDialog::Evaluate() const {
    // A slot outside the five names none: nothing is stored.
    auto store = [this](cBase* dialog) {
        // This is the stack data of the event now running, not the block built below for the new
        // dialog. Storing here lets later actions of the same event pick the dialog up.
        gcEventStackData* running = gcEvent::GetCurStackData();
        if (!IsAssignToTemp() || !running || m_nTempSlot < 0 || m_nTempSlot >= gcEventStackData::kNumTempObjects)
            return;
        running->m_pTempObjects[m_nTempSlot] = dialog;
    };
    gcUITemplate* dialogTemplate = m_template.Get(true);
    if (!dialogTemplate) {
        // Clearing the slot keeps a dialog from an earlier run from being taken for the result of
        // this one.
        store(nullptr);
        return 0.0f;
    }
    gcUI* ui = nullptr;
    gcUIDialogInstance* parent = nullptr;
    // A parent is looked up for kParentDialog alone, and the new dialog then goes into the
    // parent's own layer. The other placements leave parent null.
    switch (m_nPlacement) {
        case kParentDialog:
            parent = m_parent.GetDialog(true);
            ui = parent ? parent->GetUI() : nullptr;
            break;
        case kDefault: ui = gcUI::GetDefaultUI(); break;
        case kFullscreen: ui = &gcUI::s_fullscreenUI; break;
        case kCamera: ui = DialogNodeCameraLayer(m_camera.Get(true)); break;
        default: break;
    }
    // Reached with null for a missing parent, a camera no viewport holds, or an unknown placement.
    // The arguments have not been evaluated by then.
    if (!ui) return 0.0f;
    // A fresh block keeps the dialog's arguments apart from the running event's stack data.
    gcEventStackData data;
    gcArgumentsToParams(m_params, &data);
    gcEventParams params;
    // The new dialog inherits just the first participant and the transform of the running event.
    // Hiding a dialog, in contrast, starts from a copy of all its parameters.
    if (const gcEventParams* current = gcEvent::GetCurParams()) {
        params.m_pParticipants[0] = current->m_pParticipants[0];
        params.m_pTransform = current->m_pTransform;
    }
    wchar_t text[kEventTextSize] = {};
    // Comes after the inherited values are in place, so whatever the selector writes wins over
    // them.
    DialogNodeFillParams(m_eventParams.Get(), &params, &data, text);
    gcUIDialogInstance* dialog = ui->OpenDialog(dialogTemplate, parent, DialogNodeHandlers(m_handlers), params, data);
    // The result is stored as it came, so a null from OpenDialog also replaces the slot's old
    // content.
    store(dialog);
    return 0.0f;
}

// --- Hide dialog -------------------------------------------------------------------------------

gcDoUIHideDialog::gcDoUIHideDialog(cBase* owner)
    : gcAction(owner), m_camera(this), m_dialog(this), m_handlers(this), m_params(this), m_eventParams(this) {}

gcDoUIHideDialog::~gcDoUIHideDialog() {}

bool gcDoUIHideDialog::Read(cFile& file, cMemPool* pool) {
    return gcReadNode<gcAction>(*this, file, pool, 1, 2, [&](cReadBlock& block, unsigned int version) {
        block.Read(m_nTarget);
        bool ok = m_camera.Read(file, pool);
        ok = m_dialog.Read(file, pool) && ok;
        ok = m_handlers.Read(block) && ok;
        // Version 1 blocks end after the handlers. Reading one leaves the expressions and the
        // event parameters as they were in the node.
        if (version >= 2) {
            ok = m_params.Read(block) && ok;
            ok = m_eventParams.Read(block) && ok;
            gcExpression::TrimExpressionArray(m_params);
        }
        return ok;
    });
}

void gcDoUIHideDialog::AssignCopy(const cBase* source) {
    // Same rule as for the show action: a foreign type or the node itself changes nothing.
    const gcDoUIHideDialog* other = dcast<const gcDoUIHideDialog*>(source);
    if (!other || other == this) return;
    AssignAction(*other);
    m_nTarget = other->m_nTarget;
    m_camera = other->m_camera;
    m_dialog = other->m_dialog;
    m_handlers = other->m_handlers;
    m_params = other->m_params;
    m_eventParams = other->m_eventParams;
}

void gcDoUIHideDialog::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                       unsigned int options) {
    gcAction::VisitReferences(mask, from, callback, user, options);
    cVisitReference(&m_camera, mask, this, callback, user, options);
    cVisitReference(&m_dialog, mask, this, callback, user, options);
    DialogNodeVisitArray(m_handlers, mask, this, callback, user, options);
    DialogNodeVisitArray(m_params, mask, this, callback, user, options);
    cVisitReference(m_eventParams.Get(), mask, this, callback, user, options);
}

float gcDoUIHideDialog::Evaluate() const {
    // One dialog is closed with handlers, parameters and stack data; the three layer targets close
    // whole layers and use none of these. An unknown target does nothing.
    switch (m_nTarget) {
        case kDialog: {
            gcUIDialogInstance* dialog = m_dialog.GetDialog(true);
            if (!dialog) break;
            gcEventStackData data;
            gcArgumentsToParams(m_params, &data);
            const gcEventParams* current = gcEvent::GetCurParams();
            // Copies the running event's parameters, or starts from default ones outside an event.
            // Since it is a copy, the selector below cannot alter what the running event's other
            // actions see.
            gcEventParams params = current ? *current : gcEventParams();
            wchar_t text[kEventTextSize] = {};
            DialogNodeFillParams(m_eventParams.Get(), &params, &data, text);
            if (gcUI* ui = dialog->GetUI()) ui->CloseDialog(dialog, DialogNodeHandlers(m_handlers), params, data);
            break;
        }
        case kCurrentLayer:
            // Does nothing while no layer is current.
            if (gcUI* ui = gcUI::s_pCurrent) ui->CloseAllDialogs(false);
            break;
        case kCameraLayer:
            // Unlike kEverything, this also reaches the layer of an inactive viewport, because the
            // camera lookup does not test for activity.
            if (gcUI* ui = DialogNodeCameraLayer(m_camera.Get(true))) ui->CloseAllDialogs(false);
            break;
        case kEverything:
            // Viewports that are missing or inactive are passed over, so dialogs in an inactive
            // viewport's layer stay open.
            for (int i = 0; i < gcViewport::kNumViewports; ++i)
                if (gcViewport* v = gcViewport::Get(i); v && v->IsActive()) v->GetUI().CloseAllDialogs(false);
            // The fullscreen layer is a separate static object that the viewport loop does not
            // cover.
            gcUI::s_fullscreenUI.CloseAllDialogs(false);
            break;
        default: break;
    }
    return 0.0f;
}

// --- System dialog -----------------------------------------------------------------------------

gcDoSystemUI::gcDoSystemUI(cBase* owner)
    : gcAction(owner),
      m_title(this),
      m_message(this),
      m_options{cBasePtrT<gcStringValue>(this), cBasePtrT<gcStringValue>(this), cBasePtrT<gcStringValue>(this)},
      m_user(this),
      m_shown(this, "onShown"),
      m_hidden(this, "onHidden"),
      m_subject(this) {}

gcDoSystemUI::~gcDoSystemUI() {}

bool gcDoSystemUI::Read(cFile& file, cMemPool* pool) {
    return gcReadNode<gcAction>(*this, file, pool, 2, 6, [&](cReadBlock& block, unsigned int version) {
        bool ok = m_title.Read(block);
        ok = m_message.Read(block) && ok;
        block.Read(m_nOptionCount);
        // All three texts are in the block whatever m_nOptionCount says, so the loop must not stop
        // at the count.
        for (cBasePtrT<gcStringValue>& option : m_options) ok = option.Read(block) && ok;
        if (version >= 6) {
            block.Read(m_nType);
        } else {
            // Older blocks store a bool in this place: true becomes type 1 and false type 0. Both
            // are types for which Evaluate passes the option count on.
            bool second = false;
            block.Read(second);
            m_nType = second ? 1 : 0;
        }
        block.Read(m_bClose);
        // From here on each field depends on the version. A version 3 block, for example, brings
        // the user but leaves both events and the subject as they were.
        if (version >= 3) ok = m_user.Read(block) && ok;
        if (version >= 4) {
            ok = m_shown.Read(file, pool) && ok;
            ok = m_hidden.Read(file, pool) && ok;
        }
        if (version >= 5) ok = m_subject.Read(block) && ok;
        return ok;
    });
}

void gcDoSystemUI::AssignCopy(const cBase* source) {
    const gcDoSystemUI* other = dcast<const gcDoSystemUI*>(source);
    if (!other || other == this) return;
    AssignAction(*other);
    m_title = other->m_title;
    m_message = other->m_message;
    m_nOptionCount = other->m_nOptionCount;
    // The option pointers are a plain array, so they are copied one by one, including those beyond
    // the option count.
    for (int i = 0; i < kNumOptionTexts; ++i) m_options[i] = other->m_options[i];
    m_nType = other->m_nType;
    m_bClose = other->m_bClose;
    m_user = other->m_user;
    m_shown = other->m_shown;
    m_hidden = other->m_hidden;
    m_subject = other->m_subject;
}

void gcDoSystemUI::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                   unsigned int options) {
    // The texts and the subject are held by pointer, the two events are embedded, and the user
    // value forwards the visit itself.
    gcAction::VisitReferences(mask, from, callback, user, options);
    cVisitReference(m_title.Get(), mask, this, callback, user, options);
    cVisitReference(m_message.Get(), mask, this, callback, user, options);
    for (const cBasePtrT<gcStringValue>& option : m_options)
        cVisitReference(option.Get(), mask, this, callback, user, options);
    m_user.VisitReferences(mask, this, callback, user, options);
    cVisitReference(&m_shown, mask, this, callback, user, options);
    cVisitReference(&m_hidden, mask, this, callback, user, options);
    cVisitReference(m_subject.Get(), mask, this, callback, user, options);
}

// Closing takes precedence over everything else: with m_bClose set, the other fields are not
// looked at. Otherwise the order is refusal tests, set-up, texts, show.
float gcDoSystemUI::Evaluate() const {
    gcSystemUI& dialog = gcSystemUI::s_instance;
    if (m_bClose) {
        dialog.CloseDialog();
        return 1.0f;
    }
    // A request made while the dialog is running is dropped, not queued. The test comes before any
    // set-up, so the running dialog keeps its texts and events.
    if (dialog.IsRunning()) return 0.0f;
    const int user = gcTruncate(m_user.Evaluate());
    // Accepts -1 to 15 after truncation; 16 is refused before the dialog is touched.
    if (user < -1 || user > 15) return 0.0f;
    // Without a selector the handle keeps its default state and is passed on like that.
    cHandle subject;
    if (const gcDesiredObject* selector = m_subject.Get())
        subject = cHandle(dcast<cObject*>(selector->GetObject(true)));
    // Types above 1 are set up with no options. With type 2 and a count field of 2, the set-up
    // receives 0, yet the loop below still hands over texts 0 and 1.
    const int count = m_nType <= 1 ? m_nOptionCount : 0;
    // The events are passed by address and stay members of this node. Set-up comes before the
    // texts, which are then applied to the prepared dialog.
    dialog.SetupUIOptions(static_cast<gcSystemUI::gcUIType>(m_nType), user, count, &m_shown, &m_hidden, subject);
    // One buffer serves all the texts in turn, so each setter must be called right after its own
    // fill.
    wchar_t text[kTextSize];
    // Returns false for an absent text. The setter is then skipped, and the buffer, which has no
    // initial content, is not read.
    auto hand = [&](const gcStringValue* value) {
        if (!value) return false;
        value->Get(text, kTextSize);
        return true;
    };
    if (hand(m_title.Get())) dialog.SetTitle(text);
    if (hand(m_message.Get())) dialog.SetMessage(text);
    // Texts 2 and 3 follow the count field, whatever count the dialog type set up.
    for (int i = 0; i < kNumOptionTexts; ++i)
        if (m_nOptionCount > i && hand(m_options[i].Get())) dialog.SetOption(i, text);
    // Comes last so that the dialog appears with its set-up and texts in place.
    dialog.Show();
    return 0.0f;
}

// --- Viewport configuration --------------------------------------------------------------------

gcDoViewportSetConfig::~gcDoViewportSetConfig() {}

bool gcDoViewportSetConfig::Read(cFile& file, cMemPool* pool) {
    return gcReadNode<gcAction>(*this, file, pool, 3, 3, [&](cReadBlock& block, unsigned int) {
        // All four fields are stored whatever the operation is; Evaluate picks out those its
        // operation needs.
        block.Read(m_nOperation);
        block.Read(m_nConfig);
        m_texture.Read(block, pool);
        return m_viewport.Read(block);
    });
}

void gcDoViewportSetConfig::AssignCopy(const cBase* source) {
    const gcDoViewportSetConfig* other = dcast<const gcDoViewportSetConfig*>(source);
    if (!other || other == this) return;
    AssignAction(*other);
    m_nOperation = other->m_nOperation;
    m_nConfig = other->m_nConfig;
    m_texture = other->m_texture;
    m_viewport = other->m_viewport;
}

void gcDoViewportSetConfig::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                            unsigned int options) {
    gcAction::VisitReferences(mask, from, callback, user, options);
    cVisitReference(m_texture, mask, this, callback, user, options);
    m_viewport.VisitReferences(mask, this, callback, user, options);
}

float gcDoViewportSetConfig::Evaluate() const {
    // Null when the handle yields no object of this type. The two offscreen operations below take
    // that as having no texture.
    eOffscreenTexture* offscreen = dcast<eOffscreenTexture*>(m_texture.Get());
    switch (m_nOperation) {
        case kSetConfig: gcViewport::SetConfiguration(static_cast<gcViewport::gcConfig>(m_nConfig)); break;
        case kSetOffscreen:
            if (gcViewport* v = gcViewport::Get(kOffscreenViewport)) {
                // The texture decides the state: with one the viewport is switched on and its
                // camera is given to the texture, without one the viewport is switched off.
                v->SetActive(offscreen != nullptr);
                if (offscreen) offscreen->SetCamera(&v->GetCamera().GetUpdateCamera());
            }
            break;
        case kEnable3D:
        case kDisable3D:
        case kEnableOrtho:
        case kDisableOrtho: {
            // Only the six viewports exist: another index does nothing.
            const int index = gcTruncate(m_viewport.Evaluate());
            gcViewport* v = index >= 0 && index < gcViewport::kNumViewports ? gcViewport::Get(index) : nullptr;
            if (!v) break;
            // The four operations form two on/off pairs. Operation 5, kDisable3D, enters this
            // branch and passes false, while 6, kEnableOrtho, goes to the other and passes true.
            if (m_nOperation == kEnable3D || m_nOperation == kDisable3D)
                v->SetEnabled3D(m_nOperation == kEnable3D);
            else
                v->SetOrthoEnabled(m_nOperation == kEnableOrtho);
            break;
        }
        case kClearOffscreen:
            if (gcViewport* v = gcViewport::Get(kOffscreenViewport)) v->SetActive(false);
            // Independent of the viewport lookup above, so the texture lets go of its camera even
            // if that viewport does not exist.
            if (offscreen) offscreen->SetCamera(nullptr);
            break;
        // The operation numbers 1 and 2 have no case and end here, still returning 1.0.
        default: break;
    }
    return 1.0f;
}
