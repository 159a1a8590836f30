// Script values over numbers that live in template instances, dialogs and text boxes:
// a template's timers and time-since clocks, its variables and a set of dialog
// states, a text box's measurements, password switch and numeric parameters, and
// the numeric properties a nested template publishes.
#pragma once
#include "script/gcDesiredEnumerationEntry.h"
#include "ui/gcDesiredUI.h"
#include "script/gcExpression.h"

class gcUIProperty;
class gcUITextBoxInstance;

class gcValUITimer : public gcLValue {
    cDECLARE_TYPE(gcValUITimer)

    explicit gcValUITimer(cBase* owner) : gcLValue(owner), m_instance(this), m_clock(this) {}
    // Version 2 only.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    // Seconds left.
    float Evaluate() const override;
    // A positive time shorter than a tick still arms the timer for one.
    void Set(float seconds) override;

    gcDesiredUITemplateInstance m_instance;
    gcDesiredEnumerationEntry m_clock;
};

class gcValUITimeSince : public gcLValue {
    cDECLARE_TYPE(gcValUITimeSince)

    explicit gcValUITimeSince(cBase* owner) : gcLValue(owner), m_instance(this), m_clock(this) {}
    // Version 1 only.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    float Evaluate() const override;
    void Set(float seconds) override;

    gcDesiredUITemplateInstance m_instance;
    gcDesiredEnumerationEntry m_clock;
};

class gcValUIVar : public gcLValue {
    cDECLARE_TYPE(gcValUIVar)

    enum gcKind : int {
        kVariable = 0,
        kTimeOpen = 1,
        kInitialized = 2,
        kFocused = 3,
        kControllerId = 4,
        kTimeWithInput = 5,
        kClosing = 6,
        kPausesGame = 7,
        kHidesParent = 8,
        kWantsPointer = 9,
    };

    explicit gcValUIVar(cBase* owner) : gcLValue(owner), m_instance(this), m_variable(this) {}
    // Version 3 only.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    float Evaluate() const override;
    void Set(float value) override;
    // Kinds 1 and 3 to 9 read the dialog that holds the instance.
    bool NeedsDialog() const { return m_nKind == kTimeOpen || (m_nKind >= kFocused && m_nKind <= kWantsPointer); }

    gcDesiredUITemplateInstance m_instance;
    int m_nKind = kVariable;
    gcDesiredEnumerationEntry m_variable;
};

class gcValUITextInfo : public gcLValue {
    cDECLARE_TYPE(gcValUITextInfo)

    enum gcComponent : int {
        kLength = 0,
        kMinWidth = 1,
        kMinHeight = 2,
        kMaxWidth = 3,
        kMaxHeight = 4,
        kPassword = 5,
        kParam = 6,
    };

    explicit gcValUITextInfo(cBase* owner) : gcLValue(owner), m_widget(this), m_argument(this) {}
    // Versions 2 to 4: below 4 the widget selection alone and always the numeric
    // parameters; 3 holds the argument, 2 a whole number in its place.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    float Evaluate() const override;
    void Set(float value) override;
    // Whether the box has a numeric parameter of that index.
    bool ValidateTextParam(const gcUITextBoxInstance* box, int index) const;

    gcDesiredUIWidget m_widget;
    int m_nComponent = kParam;
    gcDesiredValue m_argument;
};

class gcValUIProperty : public gcLValue {
    cDECLARE_TYPE(gcValUIProperty)

    explicit gcValUIProperty(cBase* owner) : gcLValue(owner), m_widget(this), m_property(this) {}
    // Version 2 only.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    float Evaluate() const override;
    // The property tells its template instance when the value changed.
    void Set(float value) override;
    // The nested instance of the template widget and its property; both null when a
    // step fails.
    gcUITemplateInstance* GetTemplateInstanceAndProperty(const gcUIProperty** property) const;

    gcDesiredUIWidget m_widget;
    gcDesiredEnumerationEntry m_property;
};
