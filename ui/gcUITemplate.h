// Interface templates: the widget tree under the root group "Main" with the table
// that widget sub-handles index (0x7fffffff always the root), the handlers, the
// optional state machine and the variable, relationship, time-since and timer sets
// that each instance gets its own values of.
#pragma once
#include "core/cArray.h"
#include "core/cBaseArray.h"
#include "core/cEnumeration.h"
#include "core/cGUID.h"
#include "core/cGroup.h"
#include "core/cObject.h"
#include "core/cSubHandle.h"
#include "entity/gcEntity.h"
#include "ui/gcUIWidget.h"

class cGUID;
class gcFloatSet;
class gcMessageHandler;
class gcStateMachine;
class gcUIGroup;
class gcUITemplateInstance;
class gcUIAnimation;
class gcUIProperty;

class gcUITemplate : public cObject {
    cDECLARE_TYPE(gcUITemplate)

    using WidgetPair = cHandlePairT<gcUITemplate, cSubHandleT<gcUIWidget>>;
    using Message = gcUIWidget::Message;

    enum : unsigned int { kKeepDefaultRelationships = 0x1 };
    // Widget sub-handles index the table in 16 bits.
    static constexpr int kMaxWidgets = 0x10000;

    explicit gcUITemplate(cBase* owner);
    ~gcUITemplate() override;
    bool Read(cFile& file, cMemPool* pool) override;
    void Reset(cMemPool* pool, bool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                         unsigned int options) override;

    // The virtual interface added here.
    virtual const cType* GetInstanceType() const;

    // One block of the template's instance size in the dynamic-instance pool holds
    // the instance and its widgets; null when any part cannot be had.
    gcUITemplateInstance* CreateDynamicInstance(const cGUID& guid) const;
    static void FreeDynamicInstance(gcUITemplateInstance* instance);
    // The pool dynamic instances come from: the game's unless one is set here.
    static cMemPool* s_pDynamicInstancePool;

    // Widget sub-handles: null names nothing, the root handle the root, any other the
    // table entry at its index while that entry carries exactly this sub-handle.
    gcUIWidget* GetSubObject(cSubHandleT<gcUIWidget> sub, int offset) const;
    bool IsValid(cSubHandleT<gcUIWidget> sub, int offset) const { return GetSubObject(sub, offset) != nullptr; }
    gcUIGroup* GetRoot() const { return m_pRoot; }
    int GetNumWidgets() const { return m_widgets.GetSize(); }
    gcUIWidget* GetWidgetAt(int i) const { return i >= 0 && i < m_widgets.GetSize() ? m_widgets[i] : nullptr; }
    // Enters the widget in the table: at its sub-handle's index, or under a fresh
    // sub-handle at the first free index when it has none, names the root or names
    // an index another widget holds. False when the table is full.
    bool AddWidget(gcUIWidget* widget);
    void RemoveWidget(gcUIWidget* widget);

    int FindVariablesIndex(const cEnumeration* set) const;
    int FindRelationshipSetIndex(const cEnumeration* set) const;
    int FindTimeSinceSetIndex(const cEnumeration* set) const;
    int FindTimerSetIndex(const cEnumeration* set) const;
    int GetNumRelationshipSets() const { return m_relationshipSets.GetSize(); }
    const cEnumeration* GetRelationshipSet(int i) const;
    int GetNumSlots(int set) const;
    // The default of slot j of set i; null outside the table or for a dead handle.
    cObject* GetRelationship(int set, int slot) const { return m_defaults.Get(set, slot).Get(); }
    int AddRelationshipSet(const cEnumeration* set);
    bool SetDefaultRelationship(int set, int slot, const cObject* object);

    // The first property named by the entry; null when none.
    const gcUIProperty* FindProperty(const gcEnumEntryPair& name) const;
    const cBaseArrayT<gcUIProperty>& GetPropertyList() const { return m_properties; }

    bool ProcessesMessage(const Message& message) const;
    bool HasUpdateFocused() const;
    bool HasUpdateAppearance() const;
    // The template's first handler for the message, or null.
    const gcMessageHandler* FindHandler(const Message& message) const;
    cBaseArrayT<gcUIProperty>& EditUIProperties() { return m_properties; }

    unsigned int GetFlags() const { return m_nFlags; }
    unsigned int GetInstanceSize() const { return m_nInstanceSize; }
    void SetInstanceSize(unsigned int size) { m_nInstanceSize = size; }
    const cHandleT<gcStateMachine>& GetStateMachine() const { return m_stateMachine; }
    const cBaseArrayT<gcMessageHandler>& GetHandlers() const { return m_handlers; }
    const cBaseArrayT<gcFloatSet>& GetVariableSets() const { return m_variableSets; }
    const cArray<cHandleT<cEnumeration>>& GetTimeSinceSets() const { return m_timeSinceSets; }
    const cArray<cHandleT<cEnumeration>>& GetTimerSets() const { return m_timerSets; }
    cArray<cHandleT<cEnumeration>>& EditTimerSets() { return m_timerSets; }
    void SetStateMachine(const gcStateMachine* machine);

private:
    unsigned int m_nFlags = 0;
    unsigned int m_nInstanceSize = 0;
    cHandleT<gcStateMachine> m_stateMachine;
    cBaseArrayT<gcMessageHandler> m_handlers;
    cBaseArrayT<gcFloatSet> m_variableSets;
    cArray<cHandleT<cEnumeration>> m_relationshipSets;
    gcRelationshipTable m_defaults;
    cArray<cHandleT<cEnumeration>> m_timeSinceSets;
    cArray<cHandleT<cEnumeration>> m_timerSets;
    cBaseArrayT<gcUIProperty> m_properties;
    cArray<gcUIWidget*> m_widgets;
    gcUIGroup* m_pRoot = nullptr;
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

    // The four animations and their speeds, in this order.
    enum gcAnimationSlot : int { kOpenAnim = 0, kCloseAnim, kFocusAnim, kUnfocusAnim, kNumAnims };

    explicit gcUIDialog(cBase* owner) : gcUITemplate(owner) {}
    // The template's block, then the flag word, the first-focus widget and, by
    // version, the animations and their speeds.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                         unsigned int options) override;

    const cType* GetInstanceType() const override;
    unsigned int GetDialogFlags() const { return m_nDialogFlags; }
    void SetDialogFlags(unsigned int flags) { m_nDialogFlags = flags; }
    bool IsSystemModal() const { return (m_nDialogFlags & kSystemModal) != 0; }
    bool IsGameState() const { return (m_nDialogFlags & kGameState) != 0; }
    cSubHandleT<gcUIWidget> GetFirstFocus() const { return m_firstFocus; }
    void SetFirstFocus(cSubHandleT<gcUIWidget> widget) { m_firstFocus = widget; }
    const cHandleT<gcUIAnimation>& GetAnimation(int slot) const { return m_anims[slot]; }
    void SetAnimation(int slot, const cHandleT<gcUIAnimation>& anim) { m_anims[slot] = anim; }
    float GetAnimationSpeed(int slot) const { return m_fSpeeds[slot]; }

private:
    unsigned int m_nDialogFlags = 0;
    cSubHandleT<gcUIWidget> m_firstFocus;
    cHandleT<gcUIAnimation> m_anims[kNumAnims];
    float m_fSpeeds[kNumAnims] = {1.0f, 1.0f, 1.0f, 1.0f};
};

class gcUITemplateGroup : public cGroupT<gcUITemplate> {
    cDECLARE_TYPE(gcUITemplateGroup)
    explicit gcUITemplateGroup(cBase* owner) : cGroupT<gcUITemplate>(owner) {}
};
