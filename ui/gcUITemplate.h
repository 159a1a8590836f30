// Interface templates as scripts name them: the table of widget data addressed by
// widget sub-handles (0x7fffffff always the root), and the relationship sets with
// their default objects.
#pragma once
#include "core/cArray.h"
#include "core/cEnumeration.h"
#include "core/cGUID.h"
#include "core/cGroup.h"
#include "core/cNamed.h"
#include "core/cObject.h"
#include "core/cSubHandle.h"
#include "entity/gcEntity.h"

class cMemPool;
class gcUITemplate;

// Widget data: a named node of a template's widget tree with its identity inside
// the template. The kinds of widget derive from it.
class gcUIWidget : public cNamed {
    cDECLARE_TYPE(gcUIWidget)

    // The sub-handle that always names a template's root widget.
    static constexpr unsigned int kRootHandle = 0x7FFFFFFFu;

    explicit gcUIWidget(cBase* owner) : cNamed(owner) {}

    cSubHandleT<gcUIWidget> GetHandle() const { return m_handle; }
    void SetHandle(cSubHandleT<gcUIWidget> handle) { m_handle = handle; }

protected:
    void AssignWidget(const gcUIWidget& other) {
        cNamed::operator=(other);
        m_handle = other.m_handle;
    }

private:
    cSubHandleT<gcUIWidget> m_handle;
};

class gcUITemplate : public cObject {
    cDECLARE_TYPE(gcUITemplate)

    using WidgetPair = cHandlePairT<gcUITemplate, cSubHandleT<gcUIWidget>>;

    explicit gcUITemplate(cBase* owner) : cObject(owner) {}
    // The widgets of the table go with the template.
    ~gcUITemplate() override;
    void AssignCopy(const cBase* source) override;

    // Widget sub-handles: null names nothing, the root handle the root, any other the
    // table entry at its index while that entry carries exactly this sub-handle.
    gcUIWidget* GetSubObject(cSubHandleT<gcUIWidget> sub, int offset) const;
    bool IsValid(cSubHandleT<gcUIWidget> sub, int offset) const { return GetSubObject(sub, offset) != nullptr; }
    gcUIWidget* GetRoot() const { return m_pRoot; }
    int GetNumWidgets() const { return m_widgets.GetSize(); }
    gcUIWidget* GetWidgetAt(int i) const { return i >= 0 && i < m_widgets.GetSize() ? m_widgets[i] : nullptr; }
    // Takes the widget into the table under a fresh sub-handle at the first free
    // index (the root when it is the first widget and asked for); false when full.
    bool AddWidget(gcUIWidget* widget, bool root = false);

    // A run-time instance of this template (a dialog instance for a dialog template)
    // in the dynamic-instance pool, under the given key; null when none can be made.
    cBase* CreateDynamicInstance(const cGUID& guid) const;
    static void FreeDynamicInstance(cBase* instance);

    int FindRelationshipSetIndex(const cEnumeration* set) const;
    int GetNumRelationshipSets() const { return m_relationshipSets.GetSize(); }
    const cEnumeration* GetRelationshipSet(int i) const;
    int GetNumSlots(int set) const;
    // The default of slot j of set i; null outside the table or for a dead handle.
    cObject* GetRelationship(int set, int slot) const { return m_defaults.Get(set, slot).Get(); }
    int AddRelationshipSet(const cEnumeration* set);
    bool SetDefaultRelationship(int set, int slot, const cObject* object);

private:
    cArray<gcUIWidget*> m_widgets;
    gcUIWidget* m_pRoot = nullptr;
    cArray<cHandleT<cEnumeration>> m_relationshipSets;
    gcRelationshipTable m_defaults;
};

// A template that opens on its own as a screen: its flag word says how it pauses,
// takes focus and draws.
class gcUIDialog : public gcUITemplate {
    cDECLARE_TYPE(gcUIDialog)

    enum gcUIDialogFlags : unsigned int {
        kOnlyChild = 0x1,
        kPausesGame = 0x2,
        kNoNetworkPause = 0x4,
        kNoShownEvent = 0x8,
        kNoHiddenEvent = 0x10,
        kNoConfirmEvent = 0x20,
        kNoBackEvent = 0x40,
        kNoFocusChangedEvent = 0x80,
        kNoMultiplayerPause = 0x100,
        kHidesParent = 0x200,
        kSystemModal = 0x400,
        kNeverFocus = 0x800,
        kGameState = 0x1000,
        kDrawOverFaders = 0x2000,
    };

    explicit gcUIDialog(cBase* owner) : gcUITemplate(owner) {}
    void AssignCopy(const cBase* source) override;

    const cType* GetInstanceType() const;
    unsigned int GetDialogFlags() const { return m_nDialogFlags; }
    void SetDialogFlags(unsigned int flags) { m_nDialogFlags = flags; }
    bool IsSystemModal() const { return (m_nDialogFlags & kSystemModal) != 0; }
    bool IsGameState() const { return (m_nDialogFlags & kGameState) != 0; }

private:
    unsigned int m_nDialogFlags = 0;
};

class gcUITemplateGroup : public cGroupT<gcUITemplate> {
    cDECLARE_TYPE(gcUITemplateGroup)
    explicit gcUITemplateGroup(cBase* owner) : cGroupT<gcUITemplate>(owner) {}
};
