// Live interface objects: template instances with their widget tree, values and
// optional state machine runtime; dialogs attached to dialogs; and the template
// widget that hosts a nested instance.
#pragma once
#include "core/cArray.h"
#include "core/cDynamicMemAllocator.h"
#include "core/cGroup.h"
#include "core/cObject.h"
#include "core/cTimeValue.h"
#include "math/mOCS.h"
#include "entity/gcEntity.h"
#include "ui/gcUIAnimationHandler.h"
#include "ui/gcUIGroup.h"
#include "ui/gcUITemplate.h"
#include "ui/gcUIWidgetInstance.h"

class gcStateInfo;
class gcUITemplateWidgetInstance;
class gcUI;
class gcUIDialog;
class gcUIDialogInstance;
class gcMessageHandler;
class eCamera;
class eDrawContext;
class gcUIAnimation;

// While it lives, an instance that lives in its memory block may free and replace
// its parts: freed parts inside the closed block stay where they are (they go with
// the block), new parts come from the pool. A nested instance uses the block of the
// instance holding it; nothing for an instance made otherwise.
class gcUIInstanceMemoryScope {
public:
    explicit gcUIInstanceMemoryScope(const gcUITemplateInstance* instance);
    ~gcUIInstanceMemoryScope();
    gcUIInstanceMemoryScope(const gcUIInstanceMemoryScope&) = delete;
    gcUIInstanceMemoryScope& operator=(const gcUIInstanceMemoryScope&) = delete;

private:
    alignas(cMemBlockAllocation) unsigned char m_storage[sizeof(cMemBlockAllocation)];
    bool m_bOpen = false;
};

class gcUITemplateInstance : public cObject {
    cDECLARE_TYPE(gcUITemplateInstance)

    using Message = gcUIWidget::Message;

    enum gcTemplateFlags : unsigned int {
        kNeedsInitialUpdate = 0x1,
        kHasUpdateFocused = 0x2,
        kHasUpdateAppearance = 0x4,
        kResetsBlocked = 0x8,
    };

    explicit gcUITemplateInstance(cBase* owner);
    // The widget tree, the values and the state machine runtime go with the instance.
    ~gcUITemplateInstance() override;
    void AssignCopy(const cBase* source) override;
    // Builds or rebuilds the values and the live widget tree from the template.
    void Reset(cMemPool* pool, bool) override;

    // The virtual interface added here.
    virtual void UpdateState();
    virtual void OnAnimationEvent(cHandleT<gcUIAnimation> animation, int channel, const Message& message);

    void OnSpawned(const gcUITemplate* t, cMemPool* pool);
    void OnOpened();
    void OnClosed();
    void AddToWorld(eWorld* world) { m_root.OnAddedToWorld(world); }
    void RemoveFromWorld() { m_root.OnRemoveFromWorld(); }

    gcUITemplate* GetTemplate() const { return m_template.Get(); }
    const cHandleT<gcUITemplate>& GetTemplateHandle() const { return m_template; }
    void SetTemplate(const gcUITemplate* t) { m_template = cHandleT<gcUITemplate>(t); }
    unsigned int GetTemplateFlags() const { return m_nFlags; }
    void SetTemplateFlag(int flags, bool on);
    bool NeedsInitialUpdate() const { return (m_nFlags & kNeedsInitialUpdate) != 0; }
    bool StateMachineNeedsUpdate() const;
    gcStateInfo* GetStateInfo() const { return m_pStateInfo; }
    // The size of the memory block the instance lives in; 0 when made otherwise.
    unsigned int GetBlockSize() const { return m_nBlockSize; }
    void SetBlockSize(unsigned int size) { m_nBlockSize = size; }

    // The template widget instance hosting this one; null for a dialog or a free one.
    gcUITemplateWidgetInstance* GetContainer() const { return m_pContainer; }
    gcUIDialogInstance* GetDialog() const;
    gcUIGroupInstance& GetRoot() { return m_root; }
    const gcUIGroupInstance& GetRoot() const { return m_root; }
    // The live widget of a widget of the template: the root for the root handle;
    // null when the index lies outside the table or the instance there was made for
    // another sub-handle.
    gcUIWidgetInstance* GetWidget(cSubHandleT<gcUIWidget> widget) const;
    // Takes a widget instance into the table at its sub-handle's index, the instance
    // recorded as its template instance.
    bool AddWidget(gcUIWidgetInstance* widget);
    void RemoveWidget(gcUIWidgetInstance* widget);
    int GetNumWidgetSlots() const { return m_widgets.GetSize(); }

    // The reference form: a bit, the outermost instance's handle, then a bit and a
    // template widget's sub-handle per nesting level, then a 0 bit; null is one 0 bit.
    static void Write(cOutStream& out, const gcUITemplateInstance* instance);
    // False when the stream ran short; an unresolved chain gives null.
    static bool Read(cInStream& in, gcUITemplateInstance*& instance);
    void WriteTemplateChain(cOutStream& out) const;
    // The state form: flags, the values that differ from the template's, the
    // relationships, times, the state machine runtime and the widget tree. Nothing
    // at all while the template is gone.
    using cObject::Read;
    void Write(cOutStream& out) const;
    bool Read(cInStream& in);

    // Per-frame steps.
    void UpdateFocused(cTimeValue dt, const gcEventStackData& stack);
    void UpdateAppearance(cTimeValue dt, bool recurse, const gcEventStackData& stack);
    void UpdateTimeSinces(cTimeValue dt);
    void UpdateTimers(cTimeValue dt);
    void UpdateStateMachine(cTimeValue dt, const gcEventStackData& stack);
    void UpdateSize();

    // The reaction's number: through the state machine runtime when there is one,
    // else the template's first handler; 0.0 when nothing handles it.
    float Send(const Message& message, const gcEventParams& params, const gcEventStackData& stack);

    // Timers by entry: a get of an undeclared set gives 0, a set of one does nothing.
    void SetTimer(const gcEnumEntryPair& entry, cTimeValue value);
    cTimeValue GetTimer(const gcEnumEntryPair& entry) const;
    void SetTimeSince(const gcEnumEntryPair& entry, cTimeValue value);
    cTimeValue GetTimeSince(const gcEnumEntryPair& entry) const;
    // The variable of the entry; false when the set is missing.
    bool GetVariable(const gcEnumEntryPair& entry, float* out) const;
    // Stores the value in the entry's variable; whether it changed (false when the
    // set is missing).
    bool SetVariable(const gcEnumEntryPair& entry, float value);
    // The template's index of the set whose enumeration is the entry's (-1 when none
    // or without template) and the entry's index in it (-1 when the set is missing).
    // The flag is passed through.
    void FindVariable(const gcEnumEntryPair& entry, bool validate, int* set, int* slot) const;
    void FindRelationshipSet(const gcEnumEntryPair& entry, bool validate, int* set, int* slot) const;
    void FindTimeSinceSet(const gcEnumEntryPair& entry, bool validate, int* set, int* slot) const;
    void FindTimerSet(const gcEnumEntryPair& entry, bool validate, int* set, int* slot) const;
    // A property of the template changed: the containing template widget hears it,
    // else this instance.
    void OnPropertyChanged(const Message& entry);

    bool HasRelationshipSet(const cHandleT<cEnumeration>& set) const;
    // The instance's override of the entry's set and slot, else the template's
    // default; null when either is missing. The flag is passed through.
    cObject* GetRelationship(const gcEnumEntryPair& entry, bool validate) const;
    cObject* GetRelationship(int set, int slot) const;
    // Stores the override when the set exists and the value differs; whether it
    // changed.
    bool SetRelationship(const gcEnumEntryPair& entry, const cHandle& handle, bool validate);
    // min(max, slots) objects of the set in slot order, overrides else defaults.
    int GetRelationships(const cHandleT<cEnumeration>& set, int max, cObject** out) const;
    // Whether slot j of set i holds an override.
    bool HasOverride(int set, int slot) const { return !m_overrides.Get(set, slot).IsNull(); }

private:
    friend class gcUITemplateWidgetInstance;
    void SendSelf(int systemMessage);

    unsigned int m_nFlags = 0;
    cHandleT<gcUITemplate> m_template;
    cArray<gcUIWidgetInstance*> m_widgets;
    gcUIGroupInstance m_root;
    cArray<cArray<float>> m_variables;
    cArray<cArray<cTimeValue>> m_timeSinces;
    cArray<cArray<cTimeValue>> m_timers;
    gcRelationshipTable m_overrides;
    gcStateInfo* m_pStateInfo = nullptr;
    gcUITemplateWidgetInstance* m_pContainer = nullptr;
    unsigned int m_nBlockSize = 0;
};

class gcUITemplateInstanceGroup : public cGroupT<gcUITemplateInstance> {
    cDECLARE_TYPE(gcUITemplateInstanceGroup)
    explicit gcUITemplateInstanceGroup(cBase* owner) : cGroupT<gcUITemplateInstance>(owner) {}
};

// An open dialog: a template instance living in one interface layer, in its update
// list (or its parent's children), focus, draw and destroyed rings. It takes focus,
// reads input, pauses the game when its template says so and tells scripts when it
// shows and hides.
class gcUIDialogInstance : public gcUITemplateInstance {
    cDECLARE_TYPE(gcUIDialogInstance)

    using Handlers = cBaseArrayT<gcMessageHandler*>;

    enum gcUIDialogInstanceFlags : unsigned int {
        kOpening = 0x1,
        kClosing = 0x2,
        kInUpdate = 0x4,
        kSkipInput = 0x8,
        kFocusChanging = 0x10,
        kNoMemCardReplicate = 0x20,
        kWantsMouse = 0x40,
        kHideParamsValid = 0x80,
        kPausesGame = 0x100,
        kFocusFirstWidget = 0x200,
        kWantsPause = 0x400,
        kHidesParent = 0x800,
        kFocusChangedSuppressed = 0x1000,
    };
    // The bits a saved game keeps: opening, closing, skip input, wants mouse, pauses
    // game, wants pause and hides parent.
    static constexpr unsigned int kSavedFlags = 0xd4b;

    // Children one update takes (a snapshot); a parent takes no more live ones.
    static constexpr int kMaxChildren = 58;
    // Room for the longest stream forms of an event parameter record (four
    // participants, a transform, a full text) and a stack data record.
    static constexpr int kHideParamsSize = 512;

    // What one pointer does over the dialog: the widget it is over, the widget the
    // widget pass found under it this frame with the hit in that widget's space, and
    // the widget button 1 went down on.
    struct gcMouseOver {
        gcUIWidgetInstance* current = nullptr;
        gcUIWidgetInstance* next = nullptr;
        gcUIWidgetInstance* pressed = nullptr;
        mVec3 hit{0.0f, 0.0f, 0.0f};
    };
    // The mouse's record, then one per controller 0 to 3.
    static constexpr int kNumMouseOver = 5;

    // The two links of one ring; both null outside it.
    struct gcLink {
        gcUIDialogInstance* prev = nullptr;
        gcUIDialogInstance* next = nullptr;
    };

    // Sets an instance flag for the length of a scope; leaving puts back what it found,
    // so a nested scope of the same bit keeps the outer one's.
    class gcSetDialogFlag {
    public:
        gcSetDialogFlag(gcUIDialogInstance* dialog, unsigned int bit)
            : m_pDialog(dialog), m_nBit(bit), m_bWasSet((dialog->m_nFlags & bit) != 0) {
            dialog->m_nFlags |= bit;
        }
        ~gcSetDialogFlag() {
            if (!m_bWasSet) m_pDialog->m_nFlags &= ~m_nBit;
        }
        gcSetDialogFlag(const gcSetDialogFlag&) = delete;
        gcSetDialogFlag& operator=(const gcSetDialogFlag&) = delete;

    private:
        gcUIDialogInstance* m_pDialog;
        unsigned int m_nBit;
        bool m_bWasSet;
    };

    // The records of a close, with room of their own for the text and the transform.
    struct gcHideRecords {
        gcHideRecords() {
            params.m_pText = text;
            params.m_pTransform = &transform;
        }
        gcHideRecords(const gcHideRecords&) = delete;
        gcHideRecords& operator=(const gcHideRecords&) = delete;
        wchar_t text[gcEventParams::kTextSize] = {};
        mOCS transform;
        gcEventParams params;
        gcEventStackData stack;
    };

    // Makes a dialog current for the length of a scope.
    class gcSetCurrent {
    public:
        explicit gcSetCurrent(gcUIDialogInstance* d) : m_pPrev(s_pCurrent) { s_pCurrent = d; }
        ~gcSetCurrent() { s_pCurrent = m_pPrev; }
        gcSetCurrent(const gcSetCurrent&) = delete;
        gcSetCurrent& operator=(const gcSetCurrent&) = delete;

    private:
        gcUIDialogInstance* m_pPrev;
    };

    explicit gcUIDialogInstance(cBase* owner) : gcUITemplateInstance(owner) { m_drawBounds.SetEmpty(); }
    // Leaves every list and drops its queued draw commands.
    ~gcUIDialogInstance() override;
    void AssignCopy(const cBase* source) override { gcUITemplateInstance::AssignCopy(source); }
    void Reset(cMemPool* pool, bool full) override;
    void OnMemPoolReset(const cMemPool* pool, unsigned int flags) override;
    void OnAnimationEvent(cHandleT<gcUIAnimation> animation, int channel, const Message& message) override;

    gcUIDialog* GetDialogTemplate() const { return dcast<gcUIDialog*>(GetTemplate()); }
    gcUI* GetUI() const { return m_pUI; }
    gcUIDialogInstance* GetParentDialog() const { return m_pParent; }
    gcUIDialogInstance* GetFirstChild() const { return m_pFirstChild; }
    unsigned int GetDialogFlags() const { return m_nFlags; }
    void SetDialogFlag(unsigned int mask, bool on) { m_nFlags = on ? (m_nFlags | mask) : (m_nFlags & ~mask); }
    void SetHidesParent(bool hides);
    void HandlePausesGame();
    bool NoMemCardReplicate() const { return (m_nFlags & kNoMemCardReplicate) != 0; }

    // --- Saved games ---
    // Saved dialogs nest no deeper than this; a stream that says more is damaged.
    static constexpr int kMaxSavedDepth = 200;
    // A template, not marked as not saved, and the same for every parent.
    bool IsSaved() const;
    // Pass 0: the template, the object key and the children's forms.
    void WriteDynamic(cOutStream& out) const;
    // Recreates the dialog in the layer under the parent, or takes the dialog already
    // registered under its key; then its children. Opens nothing and sends nothing.
    // Null when nothing was made; a registered object that is not a dialog of that
    // template, or nesting past kMaxSavedDepth, marks the stream short.
    static gcUIDialogInstance* ReadDynamic(cInStream& in, gcUI* ui, gcUIDialogInstance* parent);
    // Pass 1: the template instance's state, flags, clocks, the focused widget, the
    // hide parameters, the animations and the children's states.
    using gcUITemplateInstance::Write;
    using gcUITemplateInstance::Read;
    void Write(cOutStream& out) const;
    bool Read(cInStream& in);
    // Whether the system-modal count holds this dialog.
    bool IsCountedModal() const { return m_bCountedModal; }

    // --- Opening, closing, lists ---
    void OnOpened(gcUI* ui, gcUIDialogInstance* parent, const Handlers* handlers, const gcEventParams& params,
                  const gcEventStackData& stack);
    void OnClosed(const Handlers* handlers, const gcEventParams& params, const gcEventStackData& stack);
    void OnFinalClosed(const gcEventParams& params, const gcEventStackData& stack);
    void Close();
    void OnShown(const gcEventParams& params, const gcEventStackData& stack);
    void OnHidden(const gcEventParams& params, const gcEventStackData& stack);
    // Null makes a top-level dialog of its layer.
    void AttachTo(gcUIDialogInstance* parent);
    void Detach();
    void Destroy();
    void MoveToLastUpdate();
    bool CanAddChild(const gcUIDialog* dialogTemplate) const;
    void PlayAnimation(cHandleT<gcUIAnimation> animation, gcUITemplateInstance* target, int channel, int blend,
                       float speed, bool resume, bool reverse);
    gcUIAnimationHandler& GetAnimationHandler() { return m_animHandler; }

    // Hide parameters: the close's records kept while its animation plays.
    void SetHideParams(const gcEventParams& params, const gcEventStackData& stack);
    // The text and transform are read into the caller's params' own storage when set.
    void GetHideParams(gcEventParams* params, gcEventStackData* stack) const;
    bool HideParamsValid() const { return (m_nFlags & kHideParamsValid) != 0; }

    // --- Focus ---
    void Focus();
    void Unfocus();
    void OnFocused();
    void OnUnfocused();
    bool IsFocused() const;
    bool IsFocusable() const;

    // --- Input, focus inside the dialog, pointers ---
    bool CanUpdate() const;
    bool IsConfirmPressed() const;
    bool IsBackPressed() const;
    int CheckNavigation() const;
    bool IsPointerDriven() const;
    bool HandleConfirm(bool clicked);
    bool HandleBack();
    bool HandleMouse();
    bool HandleMouse(int pointer);
    // Confirm pressed by something other than a controller whose pointer pressed a
    // focusable widget with that same button this frame (that press confirms as a
    // click at its release).
    bool IsConfirmPressedApartFromPointers() const;
    gcUIWidgetInstance* HandleMouseExit(int pointer, gcUIWidgetInstance* oldWidget, gcUIWidgetInstance* newWidget);
    void HandleMouseEnter(int pointer, gcUIWidgetInstance* newWidget, gcUIWidgetInstance* stop);
    bool IsNextMouseOver(gcUIWidgetInstance* widget, int pointer) const;
    float SendMouseMessage(int pointer, int message, gcUIWidgetInstance* widget, bool recursive);
    bool FocusWidget(gcUIWidgetInstance* widget);
    bool FocusFirstWidget();
    bool FocusNextWidget(int direction, gcUIWidgetInstance* from);
    bool FocusNearestWidget(gcUIWidgetInstance* widget);
    void OnFocusChanged(gcUIWidgetInstance* newWidget, gcUIWidgetInstance* oldWidget);
    // A widget's focusable, visible or enabled state changed.
    void OnWidgetChanged(gcUIWidgetInstance* widget, unsigned int oldFlags, unsigned int newFlags);
    static float SendToHandlers(const Handlers* handlers, const Message& message, const gcEventParams& params,
                                const gcEventStackData& stack);
    gcUIWidgetInstance* GetFocusedWidget() const { return m_pFocused; }
    gcUIWidgetInstance* GetRememberedWidget() const { return m_pRemembered; }

    // --- Queries ---
    bool IsOpening() const { return (m_nFlags & kOpening) != 0; }
    bool IsGeom() const;
    bool WantsMouse() const { return (m_nFlags & kWantsMouse) != 0; }
    // 0 to 3 one controller; -1 any of them, -2 the players' controllers. A dialog's
    // own -1 stands for the local player's controller, read at every query.
    int GetControllerId() const;
    void SetControllerId(int id) { m_nControllerId = id; }
    // The id as stored, -1 unresolved.
    int GetStoredControllerId() const { return m_nControllerId; }
    // Pointer -1 the mouse, 0 to 3 a controller; null otherwise.
    gcMouseOver* GetMouseOver(int pointer) {
        return pointer >= -1 && pointer <= 3 ? &m_mouseOver[pointer + 1] : nullptr;
    }
    const gcMouseOver* GetMouseOver(int pointer) const {
        return pointer >= -1 && pointer <= 3 ? &m_mouseOver[pointer + 1] : nullptr;
    }
    bool IsClosing() const { return (m_nFlags & kClosing) != 0; }
    bool NeedsDestroy() const { return m_destroyedLink.next != nullptr; }
    bool IsSystemModal() const;
    bool PausesGame() const { return (m_nFlags & kPausesGame) != 0; }
    bool HidesParent() const { return (m_nFlags & kHidesParent) != 0; }
    bool DrawsOverFaders() const;
    bool IsChildOf(const gcUIDialogInstance* dialog) const;
    bool IsParentClosing() const;
    bool IsHiddenByChild() const;
    bool AllChildrenDestroyed() const;
    bool AllFocusableChildrenDestroyed() const;
    gcUIDialogInstance* FindLastNonClosingChild() const;
    int GetNumChildren() const;

    // --- Frame ---
    void Update(cTimeValue dt, cTimeValue gameDt, bool gamePaused);
    // Sizes, then copies the tree, then the child dialogs'.
    void UpdateState() override;
    // The layer's copy to draw state has work.
    void SetDirtyState();
    // The root's sizes, then every child dialog's.
    void SetDirtySizeRecurse();
    void CleanDynamic(unsigned int flags);
    // The root's drawing; nothing while a child hides this dialog.
    void Draw(eDrawContext& dc, const eCamera& camera, const mOCS& frame, float opacity);
    // The dialog alone over the whole buffer, as the full-screen layer places it.
    void Draw(eDrawContext& dc);
    void RefTextures(eDrawContext& dc, bool on) const;
    cTimeValue GetTimeOpen() const { return m_timeOpen; }
    cTimeValue GetTimeWithInput() const { return m_timeWithInput; }
    bool IsDrawVisible() const { return m_bDrawVisible; }
    // The root widget's bounds as of the last copy to draw state.
    const mBox& GetDrawBounds() const { return m_drawBounds; }
    void SetDrawVisible(bool visible) { m_bDrawVisible = visible; }

    // The dialog being updated.
    static gcUIDialogInstance* s_pCurrent;

    // Ring links; the rings are gcDialogRing over these members.
    gcLink m_updateLink;
    gcLink m_focusLink;
    gcLink m_destroyedLink;
    gcLink m_drawLink;

private:
    bool InputStep(bool acted) const { return !acted || CanUpdate(); }
    static gcUIDialogInstance* ReadDynamicAt(cInStream& in, gcUI* ui, gcUIDialogInstance* parent, int depth);
    bool ReadAt(cInStream& in, int depth);
    void RunGameEvent(int gameEvent, const gcEventParams& params, const gcEventStackData& stack) const;

    unsigned int m_nFlags = 0;
    gcUI* m_pUI = nullptr;
    gcUIDialogInstance* m_pParent = nullptr;
    gcUIDialogInstance* m_pFirstChild = nullptr;
    int m_nControllerId = -1;
    cTimeValue m_timeOpen{0};
    cTimeValue m_timeWithInput{0};
    gcUIAnimationHandler m_animHandler;
    bool m_bDrawVisible = true;
    // What AttachTo counted, undone by Detach whatever became of the template.
    bool m_bCountedModal = false;
    mBox m_drawBounds;
    gcUIWidgetInstance* m_pFocused = nullptr;
    gcUIWidgetInstance* m_pRemembered = nullptr;
    const Handlers* m_pOpenHandlers = nullptr;
    const Handlers* m_pCloseHandlers = nullptr;
    unsigned char m_hideParams[kHideParamsSize] = {};
    gcMouseOver m_mouseOver[kNumMouseOver];
    // Bit c: controller c's button 1 pressed a focusable widget in this frame's
    // pointer pass.
    unsigned int m_nPointerPresses = 0;
};

// Template widgets embed instances; units that reach them through instances see them.
#include "ui/gcUITemplateWidget.h"
