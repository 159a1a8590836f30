// Interface properties: named values a template publishes so that scripts and an
// enclosing template can read and write them without knowing its inside. A property
// stands for a widget value (by animation key type), a variable, a relationship or
// a property of a template embedded in one of its widgets; a write that changes
// something can tell the instance under the property's name.
#pragma once
#include "core/cHandle.h"
#include "core/cReadBlock.h"
#include "core/cSubHandle.h"
#include "script/gcDesiredEnumerationEntry.h"
#include "ui/gcDesiredUI.h"
#include "script/gcStringValue.h"
#include "ui/gcUIAnimation.h"
#include "ui/gcUITemplate.h"

class gcUITemplateInstance;
class gcUIWidgetInstance;

// Properties and their initializers are named by an entry: a version-1 block holding
// the pair. A refused block is skipped.
bool gcUIReadNameBlock(cFile& file, gcEnumEntryPair& name);
// A named kind's own version-1 block around its base's block, its fields read by
// `fields`.
template <typename Base, typename Node, typename F>
bool gcUIReadNamedKind(Node& node, cFile& file, cMemPool* pool, F fields) {
    cReadBlock block(file, 1);
    if (block.GetVersion() != 1 || !node.Base::Read(file, pool)) {
        block.Skip();
        return false;
    }
    fields(block);
    return !block.IsDamaged();
}

class gcUIProperty : public cBase {
    cDECLARE_TYPE(gcUIProperty)

    using WidgetPair = gcUITemplate::WidgetPair;

    explicit gcUIProperty(cBase* owner) : cBase(owner) {}

    // Version 1 only: the name pair. A refused block is skipped.
    bool Read(cFile& file, cMemPool* pool) override;
    // The name entry's name.
    void GetName(char* out) const override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;

    // The virtual interface added here, in slot order. The bool of every setter
    // asks for the instance to be told of a change.
    virtual const cType* GetInitializerType() const = 0;
    virtual int GetPropertyTypeId() const { return -1; }
    virtual int GetPropertyParams() const { return 0; }
    virtual float GetFloat(const gcUITemplateInstance*) const { return 0.0f; }
    virtual bool SetFloat(gcUITemplateInstance*, float, bool) const { return false; }
    virtual cHandle GetHandle(const gcUITemplateInstance*) const { return cHandle(); }
    virtual bool SetHandle(gcUITemplateInstance*, cHandle, bool) const { return false; }
    // An empty text (a terminator when the size is above 0) and false.
    virtual bool GetString(const gcUITemplateInstance*, wchar_t* out, int size) const;
    // An emptied reference and false.
    virtual bool GetString(const gcUITemplateInstance*, gcStringHandle* out) const;
    virtual bool SetString(gcUITemplateInstance*, const wchar_t*, bool) const { return false; }
    virtual bool SetString(gcUITemplateInstance*, const gcStringValue*, bool) const { return false; }
    virtual bool SetString(gcUITemplateInstance*, gcStringHandle, bool) const { return false; }

    // The live widget for the pair's widget when the instance's template accepts the
    // sub-handle and the widget is of the class; null otherwise. The pair's template
    // and the flag are not consulted.
    static gcUIWidgetInstance* GetWidget(const gcUITemplateInstance* instance, const WidgetPair& widget,
                                         const cType* wanted, bool validate);
    // The initializer kind a widget value of the key type takes; null above 32.
    static const cType* GetInitializerTypeFor(int keyType);

    gcEnumEntryPair m_name;

protected:
    // A change asked to be told goes to the instance under the property's name.
    bool Notify(gcUITemplateInstance* instance, bool changed, bool notify) const;
    void AssignProperty(const gcUIProperty& other) { m_name = other.m_name; }
};

class gcUIPropertyWidget : public gcUIProperty {
    cDECLARE_TYPE(gcUIPropertyWidget)

    explicit gcUIPropertyWidget(cBase* owner) : gcUIProperty(owner) {}
    // Version 1: the base block, the key type, the widget pair.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;

    const cType* GetInitializerType() const override { return GetInitializerTypeFor(m_nKeyType); }
    float GetFloat(const gcUITemplateInstance* instance) const override;
    bool SetFloat(gcUITemplateInstance* instance, float value, bool notify) const override;
    cHandle GetHandle(const gcUITemplateInstance* instance) const override;
    bool SetHandle(gcUITemplateInstance* instance, cHandle value, bool notify) const override;
    bool GetString(const gcUITemplateInstance* instance, wchar_t* out, int size) const override;
    bool GetString(const gcUITemplateInstance* instance, gcStringHandle* out) const override;
    bool SetString(gcUITemplateInstance* instance, const wchar_t* text, bool notify) const override;
    bool SetString(gcUITemplateInstance* instance, const gcStringValue* value, bool notify) const override;
    bool SetString(gcUITemplateInstance* instance, gcStringHandle value, bool notify) const override;

    // The widget of the pair, of the class the key type needs.
    gcUIWidgetInstance* GetWidget(const gcUITemplateInstance* instance, bool validate) const;

    int m_nKeyType = gcUIAnimationTrack::kPositionX;
    WidgetPair m_widget;

private:
    gcUIAnimationTrack::gcKeyType KeyType() const { return static_cast<gcUIAnimationTrack::gcKeyType>(m_nKeyType); }
};

class gcUIPropertyPassThrough : public gcUIProperty {
    cDECLARE_TYPE(gcUIPropertyPassThrough)

    enum gcValueKind : int { kNumber = 0, kObject = 1, kByKeyType = 2 };

    explicit gcUIPropertyPassThrough(cBase* owner) : gcUIProperty(owner) {}
    // Version 1: the base block, the value kind, the key type, the inner name, the
    // template widget pair.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;

    const cType* GetInitializerType() const override;
    float GetFloat(const gcUITemplateInstance* instance) const override;
    bool SetFloat(gcUITemplateInstance* instance, float value, bool notify) const override;
    cHandle GetHandle(const gcUITemplateInstance* instance) const override;
    bool SetHandle(gcUITemplateInstance* instance, cHandle value, bool notify) const override;
    bool GetString(const gcUITemplateInstance* instance, wchar_t* out, int size) const override;
    bool GetString(const gcUITemplateInstance* instance, gcStringHandle* out) const override;
    bool SetString(gcUITemplateInstance* instance, const wchar_t* text, bool notify) const override;
    bool SetString(gcUITemplateInstance* instance, const gcStringValue* value, bool notify) const override;
    bool SetString(gcUITemplateInstance* instance, gcStringHandle value, bool notify) const override;

    // The embedded instance and its property of the inner name; false when any is
    // missing.
    bool FindInner(const gcUITemplateInstance* instance, gcUITemplateInstance** inner,
                   const gcUIProperty** property) const;

    int m_nValueKind = kNumber;
    int m_nKeyType = gcUIAnimationTrack::kPositionX;
    gcEnumEntryPair m_inner;
    WidgetPair m_templateWidget;
};

class gcUIPropertyVariable : public gcUIProperty {
    cDECLARE_TYPE(gcUIPropertyVariable)

    explicit gcUIPropertyVariable(cBase* owner) : gcUIProperty(owner) {}
    // Version 1: the base block, the variable's name pair.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;

    const cType* GetInitializerType() const override;
    float GetFloat(const gcUITemplateInstance* instance) const override;
    bool SetFloat(gcUITemplateInstance* instance, float value, bool notify) const override;

    gcEnumEntryPair m_variable;
};

class gcUIPropertyRelationship : public gcUIProperty {
    cDECLARE_TYPE(gcUIPropertyRelationship)

    explicit gcUIPropertyRelationship(cBase* owner) : gcUIProperty(owner) {}
    // Version 1: the base block, the relationship's name pair.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;

    const cType* GetInitializerType() const override;
    cHandle GetHandle(const gcUITemplateInstance* instance) const override;
    bool SetHandle(gcUITemplateInstance* instance, cHandle value, bool notify) const override;

    gcEnumEntryPair m_relationship;
};

// A string l-value over a property of the template shown in a template widget.
class gcUIPropertyString : public gcStringLValue {
    cDECLARE_TYPE(gcUIPropertyString)

    explicit gcUIPropertyString(cBase* owner) : gcStringLValue(owner), m_widget(this), m_property(this) {}
    // Version 1 only: the l-value block, the widget selector, the name selector.
    bool Read(cFile& file, cMemPool* pool) override;
    // The widget selector's text and ".<property name>".
    void GetName(char* out) const override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;

    using gcStringValue::Get;
    void Get(wchar_t* out, int size) const override;
    // Without a property the reference is emptied and the answer is true.
    bool Get(gcStringHandle* out) const override;
    void Set(const wchar_t* text) const override;
    void Set(const gcStringValue* value) const override;

    // The embedded instance and its property; null when any step fails.
    gcUITemplateInstance* GetTemplateInstanceAndProperty(const gcUIProperty** property) const;

    gcDesiredUIWidget m_widget;
    gcDesiredEnumerationEntry m_property;
};

// The template widget's embedded instance and the property of the entry there; the
// script adapters share it. Null when any step fails.
gcUITemplateInstance* gcFindEmbeddedProperty(const gcDesiredUIWidget& widget, const gcDesiredEnumerationEntry& name,
                                             const gcUIProperty** property);
