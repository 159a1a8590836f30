// Live interface objects as scripts reach them: template instances with their
// widget instances and relationship bindings, dialogs attached to dialogs, widget
// instances with their links, and the template widget that hosts a nested instance.
#pragma once
#include "core/cArray.h"
#include "core/cObject.h"
#include "core/cTimeValue.h"
#include "math/mOCS.h"
#include "entity/gcEntity.h"
#include "ui/gcUITemplate.h"

class gcUITemplateWidgetInstance;
class gcUI;
class gcUIDialog;
class gcUIDialogInstance;
class gcMessageHandler;
class eCamera;
class eDrawContext;
struct gcEventParams;
struct gcEventStackData;
template <typename T>
class cBaseArrayT;
class gcUIWidgetInstance;

class gcUITemplateInstance : public cObject {
    cDECLARE_TYPE(gcUITemplateInstance)

    explicit gcUITemplateInstance(cBase* owner) : cObject(owner) {}
    // The widget instances of the table go with the instance.
    ~gcUITemplateInstance() override;
    void AssignCopy(const cBase* source) override;

    gcUITemplate* GetTemplate() const { return m_template.Get(); }
    const cHandleT<gcUITemplate>& GetTemplateHandle() const { return m_template; }
    void SetTemplate(const gcUITemplate* t) { m_template = cHandleT<gcUITemplate>(t); }

    // The template widget instance hosting this one; null for a dialog or a free one.
    gcUITemplateWidgetInstance* GetContainer() const { return m_pContainer; }
    // The live widget of a widget of the template; null when the index lies outside
    // the table or the instance there was made for another sub-handle.
    gcUIWidgetInstance* GetWidget(cSubHandleT<gcUIWidget> widget) const;
    // Takes a widget instance into the table at its data's index, the instance
    // recorded as its owner template instance.
    bool AddWidget(gcUIWidgetInstance* widget);

    bool HasRelationshipSet(const cHandleT<cEnumeration>& set) const;
    // The instance's binding of the entry's set and slot, else the template's
    // default; null when either is missing. The flag is passed through.
    cObject* GetRelationship(const gcEnumEntryPair& entry, bool validate) const;
    // Binds the handle (null unbinds); false when the set or slot is missing.
    bool SetRelationship(const gcEnumEntryPair& entry, const cHandle& handle, bool validate);
    // min(max, slots) objects of the set in slot order, bindings else defaults.
    int GetRelationships(const cHandleT<cEnumeration>& set, int max, cObject** out) const;

private:
    friend class gcUITemplateWidgetInstance;
    // The set index and the slot, or false.
    bool FindSlot(const gcEnumEntryPair& entry, int* set, int* slot) const;
    cObject* GetRelationship(int set, int slot) const;

    cHandleT<gcUITemplate> m_template;
    cArray<gcUIWidgetInstance*> m_widgets;
    gcRelationshipTable m_bindings;
    gcUITemplateWidgetInstance* m_pContainer = nullptr;
};

// An open dialog: a template instance living in one interface layer, in its update
// list (or its parent's children), focus, draw and destroyed rings.
class gcUIDialogInstance : public gcUITemplateInstance {
    cDECLARE_TYPE(gcUIDialogInstance)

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

    // The two links of one ring; both null outside it.
    struct gcLink {
        gcUIDialogInstance* prev = nullptr;
        gcUIDialogInstance* next = nullptr;
    };

    explicit gcUIDialogInstance(cBase* owner) : gcUITemplateInstance(owner) {}
    // Leaves every list and drops its queued draw commands.
    ~gcUIDialogInstance() override;
    void AssignCopy(const cBase* source) override { gcUITemplateInstance::AssignCopy(source); }
    void OnMemPoolReset(const cMemPool* pool, unsigned int flags) override;

    gcUIDialog* GetDialogTemplate() const { return dcast<gcUIDialog*>(GetTemplate()); }
    gcUI* GetUI() const { return m_pUI; }
    gcUIDialogInstance* GetParentDialog() const { return m_pParent; }
    gcUIDialogInstance* GetFirstChild() const { return m_pFirstChild; }
    unsigned int GetDialogFlags() const { return m_nFlags; }
    void SetDialogFlag(unsigned int mask, bool on) { m_nFlags = on ? (m_nFlags | mask) : (m_nFlags & ~mask); }

    // --- Opening, closing, lists ---
    // Stores the layer and attaches the dialog; the open animation and the template
    // instance's opening come with the dialogs.
    void OnOpened(gcUI* ui, gcUIDialogInstance* parent, const cBaseArrayT<gcMessageHandler*>* handlers,
                  const gcEventParams& params, const gcEventStackData& stack);
    // Marks the dialog closing, detaches and destroys it; close animations and the
    // hidden events come with the dialogs.
    void OnClosed(const cBaseArrayT<gcMessageHandler*>* handlers, const gcEventParams& params,
                  const gcEventStackData& stack);
    // Null makes a top-level dialog of its layer.
    void AttachTo(gcUIDialogInstance* parent);
    void Detach();
    void Destroy();
    void MoveToLastUpdate();
    bool CanAddChild(const gcUIDialog* dialogTemplate) const;

    // --- Focus ---
    void OnFocused() {}
    void OnUnfocused() {}
    bool IsFocused() const;
    bool IsFocusable() const;

    // --- Queries ---
    bool IsOpening() const { return (m_nFlags & kOpening) != 0; }
    bool IsClosing() const { return (m_nFlags & kClosing) != 0; }
    bool NeedsDestroy() const { return m_destroyedLink.next != nullptr; }
    bool IsSystemModal() const;
    bool PausesGame() const { return (m_nFlags & kPausesGame) != 0; }
    bool HidesParent() const { return (m_nFlags & kHidesParent) != 0; }
    bool DrawsOverFaders() const;
    bool IsChildOf(const gcUIDialogInstance* dialog) const;
    bool IsParentClosing() const;
    bool IsHiddenByChild() const;
    bool AllFocusableChildrenDestroyed() const;
    gcUIDialogInstance* FindLastNonClosingChild() const;

    // --- Frame ---
    // The dialog's own work (input, state machine, appearance, animations) comes
    // with the dialogs; here it counts its time open and updates its children.
    void Update(cTimeValue dt, cTimeValue gameDt, bool gamePaused);
    virtual void UpdateState();
    void SetDirtySizeRecurse() {}
    void CleanDynamic(unsigned int) {}
    void Draw(eDrawContext&, const eCamera&, const mOCS&, float) const {}
    void RefTextures(eDrawContext&, bool) const {}
    cTimeValue GetTimeOpen() const { return m_timeOpen; }
    bool IsDrawVisible() const { return m_bDrawVisible; }
    void SetDrawVisible(bool visible) { m_bDrawVisible = visible; }

    // Ring links; the rings are gcDialogRing over these members.
    gcLink m_updateLink;
    gcLink m_focusLink;
    gcLink m_destroyedLink;
    gcLink m_drawLink;

private:
    unsigned int m_nFlags = 0;
    gcUI* m_pUI = nullptr;
    gcUIDialogInstance* m_pParent = nullptr;
    gcUIDialogInstance* m_pFirstChild = nullptr;
    int m_nControllerId = -1;
    cTimeValue m_timeOpen{0};
    cTimeValue m_timeWithInput{0};
    bool m_bDrawVisible = true;
};

// A live widget: its parent is its owner when that is a widget instance; children
// form a ring through the sibling links.
class gcUIWidgetInstance : public cBase {
    cDECLARE_TYPE(gcUIWidgetInstance)

    explicit gcUIWidgetInstance(cBase* owner) : cBase(owner) {}
    // Deletes its children.
    ~gcUIWidgetInstance() override;

    cSubHandleT<gcUIWidget> GetHandle() const { return m_handle; }
    gcUIWidget* GetData() const { return m_pData; }
    // Shows the data and takes its sub-handle.
    void SetData(gcUIWidget* data);
    gcUITemplateInstance* GetTemplateInstance() const { return m_pTemplateInstance; }
    void SetTemplateInstance(gcUITemplateInstance* instance) { m_pTemplateInstance = instance; }
    gcUIDialogInstance* GetDialog() const { return m_pDialog; }
    void SetDialog(gcUIDialogInstance* dialog) { m_pDialog = dialog; }

    gcUIWidgetInstance* GetParent() const { return dcast<gcUIWidgetInstance*>(GetOwner()); }
    gcUIWidgetInstance* GetFirstChild() const { return m_pFirstChild; }
    // Null at the ends of the ring.
    gcUIWidgetInstance* GetPrevSibling() const;
    gcUIWidgetInstance* GetNextSibling() const;
    // Appends the child (owned from now on) to the ring.
    void AddChild(gcUIWidgetInstance* child);
    // Axis 0 horizontal, 1 vertical; null outside them.
    gcUIWidgetInstance* GetAnchor(int axis) const { return axis == 0 || axis == 1 ? m_pAnchors[axis] : nullptr; }
    void SetAnchor(int axis, gcUIWidgetInstance* anchor) {
        if (axis == 0 || axis == 1) m_pAnchors[axis] = anchor;
    }
    // The template widget instance hosting this widget's template instance.
    gcUITemplateWidgetInstance* GetContainer() const;

protected:
    void AssignWidgetInstance(const gcUIWidgetInstance& other) {
        m_handle = other.m_handle;
        m_pData = other.m_pData;
    }

private:
    cSubHandleT<gcUIWidget> m_handle;
    gcUIWidget* m_pData = nullptr;
    gcUITemplateInstance* m_pTemplateInstance = nullptr;
    gcUIDialogInstance* m_pDialog = nullptr;
    gcUIWidgetInstance* m_pFirstChild = nullptr;
    gcUIWidgetInstance* m_pPrev = this;
    gcUIWidgetInstance* m_pNext = this;
    gcUIWidgetInstance* m_pAnchors[2] = {};
};

// The live widget that embeds a whole template instance, which it owns.
class gcUITemplateWidgetInstance : public gcUIWidgetInstance {
    cDECLARE_TYPE(gcUITemplateWidgetInstance)

    explicit gcUITemplateWidgetInstance(cBase* owner) : gcUIWidgetInstance(owner) {}
    ~gcUITemplateWidgetInstance() override;
    void AssignCopy(const cBase* source) override;

    gcUITemplateInstance* GetNested() const { return m_pNested; }
    // Takes the instance (the previous one goes); it learns its container.
    void SetNested(gcUITemplateInstance* instance);

private:
    gcUITemplateInstance* m_pNested = nullptr;
};
