// Interface selectors: template instances (dialogs and embedded templates) from the
// run context or by name, one "Parent" step away, and widget instances from a
// template instance, a widget, or a named widget of a template, with one relation
// (parent, container, child, siblings, anchors) applied.
#pragma once
#include "core/cSubHandle.h"
#include "script/gcDesiredObjectT.h"
#include "ui/gcUITemplate.h"
#include "ui/gcUITemplateInstance.h"

class gcDesiredUITemplateInstanceHelper {
public:
    enum gcRelationship : signed char { kSelf = 0, kParent = 1 };

    // The object of the primary code.
    cBase* GetPrimary() const;
    // The template instance of the selection (a widget stands for its instance).
    gcUITemplateInstance* Get(bool validate) const;
    // The dialog: from a widget its own dialog.
    gcUIDialogInstance* GetDialog(bool validate) const;
    // "Parent": a dialog's parent dialog; any other instance's container's instance,
    // or the instance itself without a container.
    static gcUITemplateInstance* GetRelative(int relationship, gcUITemplateInstance* instance);

    const char* GetPrimaryText(const cBase* node) const;
    static const char* GetRelationshipText(int relationship);
    // The primary text (the named instance's name for code 7), then "." and the
    // relationship's text when there is one.
    void GetText(char* out, const cBase* node) const;

    // The nested block (version 4 current): from version 4 s8 primary and s8
    // relationship, below it an s32 primary; then the named instance's record.
    bool Read(cReadBlock& outer);
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) const;
    void Reset() { *this = gcDesiredUITemplateInstanceHelper(); }

    signed char m_primary = gcDesiredObjectHelper::kParticipant1;
    signed char m_relationship = kSelf;
    cHandle m_named;
};

class gcDesiredUITemplateInstance
    : public gcDesiredObjectT<gcDesiredUITemplateInstance, gcDesiredUITemplateInstanceHelper, gcUITemplateInstance> {
    cDECLARE_TYPE(gcDesiredUITemplateInstance)

    explicit gcDesiredUITemplateInstance(cBase* owner) : gcDesiredObjectT(owner), m_follow(this) {}
    gcDesiredUITemplateInstance& operator=(const gcDesiredUITemplateInstance& other);
    void AssignCopy(const cBase* source) override;
    // Version 1 exactly: the base block, the selection block, the relationship to follow.
    bool Read(cFile& file, cMemPool* pool) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;

    gcUITemplateInstance* Get(bool validate) const;
    gcUIDialogInstance* GetDialog(bool validate) const;
    bool HasRelationship(const gcEnumEntryPair& entry, bool exact) const override;
    int GetRelationships(const cHandleT<cEnumeration>& set, int max, cObject** out) const override;

    gcDesiredEnumerationEntry m_follow;

private:
    // Both forms: the wanted class is the instance's or the dialog's.
    gcUITemplateInstance* Resolve(bool validate, bool dialog) const;
};

class gcDesiredUIWidgetHelper {
public:
    using WidgetPair = gcUITemplate::WidgetPair;

    enum gcSecondary : signed char {
        kSelf = 0,
        kParent = 1,
        kTemplate = 2,
        kContainer = 3,
        kFirstChild = 4,
        kPrevSibling = 5,
        kNextSibling = 6,
        kHorizontalAnchor = 7,
        kVerticalAnchor = 8,
    };

    // The widget instance of the selection, of the wanted type; a named widget is
    // looked up in the given instance only.
    gcUIWidgetInstance* Get(gcUITemplateInstance* instance, const cType* wanted, bool validate) const;
    bool IsNamedWidget() const { return m_primary == gcDesiredObjectHelper::kNamed && m_secondary == kSelf; }
    static const char* GetSecondaryText(int secondary);
    // The widget part of the display text (see gcDesiredUIWidget::GetText).
    void GetText(char* out, const cBase* node) const;

    // The nested block (version 2 current): from version 2 s8 primary and s8
    // secondary, below it an s32 primary; then the named widget's pair.
    bool Read(cReadBlock& outer);

    signed char m_primary = gcDesiredObjectHelper::kParticipant1;
    signed char m_secondary = kSelf;
    WidgetPair m_named;
};

class gcDesiredUIWidget : public gcDesiredObject {
    cDECLARE_TYPE(gcDesiredUIWidget)

    explicit gcDesiredUIWidget(cBase* owner) : gcDesiredObject(owner) {}
    gcDesiredUIWidget& operator=(const gcDesiredUIWidget& other);
    void AssignCopy(const cBase* source) override;
    // Versions 1 and 2: the base block, the widget selection and (version 2) the
    // template-instance selection.
    bool Read(cFile& file, cMemPool* pool) override;
    // Older node data held the widget selection alone: below the minimum version of
    // the enclosing block only that is read and the template instance reset.
    bool ReadHelper(cReadBlock& block, unsigned int minimum, cMemPool* pool);
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;

    // The relationship source is kept but not resolved through.
    gcUIWidgetInstance* Get(const cType* wanted, bool validate) const;
    cBase* GetObject(bool validate) const override { return Get(gcUIWidgetInstance::Type(), validate); }
    const cType* GetDesiredType() const override { return gcUIWidgetInstance::Type(); }
    gcUITemplateInstance* GetTemplate(bool validate) const;
    gcUIDialogInstance* GetDialog(bool validate) const;
    using gcDesiredObject::GetText;
    void GetText(char* out) const;

    gcDesiredUIWidgetHelper m_widget;
    gcDesiredUITemplateInstanceHelper m_template;
};
